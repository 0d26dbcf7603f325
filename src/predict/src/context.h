#pragma once
// Session settings: thread pool, thread count, binding, allocator, device.

#include <cstdint>
#include <memory>
#include <string>

#include "predict/src/runtime/allocator.h"

namespace tessaloom::predict {

enum DeviceType : int32_t {
    DT_CPU = 0,
    DT_NPU = 2,
};

struct DeviceContext {
    int32_t type = DT_CPU;
    std::string name = "default";
};

class Context {
public:
    Context();
    Context(int threadNum, std::shared_ptr<Allocator> allocator, DeviceContext deviceCtx);
    virtual ~Context();
    Context(const Context&) = default;
    Context& operator=(const Context&) = default;

    int32_t contextId = 0;  // thread pool 0..3
    DeviceContext deviceCtx;
    int32_t threadNum = 2;
    std::shared_ptr<Allocator> allocator;
    int32_t cpuBindMode = -1;  // 0: no binding
};

// The session's own copy of a Context, with the processor capabilities.
class InnerContext : public Context {
public:
    explicit InnerContext(const Context& ctx);
    ~InnerContext() override;

    bool supportFp16 = false;
    bool supportOptGemm = false;
};

}  // namespace tessaloom::predict
