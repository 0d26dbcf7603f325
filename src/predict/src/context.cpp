/*
 * Builds session settings and the session's own copy of them, which shares the caller's allocator
 * instead of creating a new one.
 */
#include "predict/src/context.h"

#include "predict/common/log.h"

namespace tessaloom::predict {

Context::Context() : allocator(Allocator::Create()) {}

Context::Context(int threadNum, std::shared_ptr<Allocator> allocator, DeviceContext deviceCtx)
    : deviceCtx(std::move(deviceCtx)), threadNum(threadNum), allocator(std::move(allocator)) {}

Context::~Context() = default;

InnerContext::InnerContext(const Context& ctx) : Context(ctx.threadNum, ctx.allocator, ctx.deviceCtx) {
    // The base constructor takes neither field; without these copies they would stay at -1 and 0.
    cpuBindMode = ctx.cpuBindMode;
    contextId = ctx.contextId;
#if defined(__aarch64__)
    QXLOGD("Hw cap support FP16 on ios");
    supportFp16 = true;
    supportOptGemm = true;
#endif
}

InnerContext::~InnerContext() = default;

}  // namespace tessaloom::predict
