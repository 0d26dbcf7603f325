/*
 * Checks how execution settings are defaulted, copied and applied, and how callbacks steer a
 * session. The allocator of a context comes either from the caller or from the allocator factory,
 * which asks a registered module before making its own. The callback test builds a small model,
 * runs it through a session and compares the nodes the callback saw with those that really ran.
 * The module registry, run log and thread pools are shared by the process, so tests clear or
 * restore what they depend on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "predict/src/context.h"
#include "predict/src/runtime/module_registry.h"
#include "predict/src/runtime/thread_pool.h"
#include "predict/src/session.h"
#include "predict/support/model_builder.h"
#include "predict/support/test_ops.h"

namespace tessaloom::predict {
namespace core_context_test {
namespace {

TEST(ContextTest, Defaults) {
    Context ctx;
    EXPECT_EQ(ctx.contextId, 0);
    EXPECT_EQ(ctx.deviceCtx.type, 0);
    EXPECT_EQ(ctx.deviceCtx.name, "default");
    EXPECT_EQ(ctx.threadNum, 2);
    EXPECT_NE(ctx.allocator, nullptr);
    EXPECT_EQ(ctx.cpuBindMode, -1);
    // The three-argument form sets the thread count, allocator and device; the context id and bind
    // mode keep their defaults.
    Context three(5, nullptr, DeviceContext{2, "npu"});
    EXPECT_EQ(three.contextId, 0);
    EXPECT_EQ(three.cpuBindMode, -1);
    EXPECT_EQ(three.threadNum, 5);
    EXPECT_EQ(three.deviceCtx.name, "npu");
}

TEST(ContextTest, InnerContextCopiesAndSharesTheAllocator) {
    Context ctx;
    ctx.contextId = 3;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    InnerContext inner(ctx);
    EXPECT_EQ(inner.contextId, 3);
    EXPECT_EQ(inner.threadNum, 1);
    EXPECT_EQ(inner.cpuBindMode, 0);
    // The settings are copied by value but the allocator pointer is the same, so memory from one
    // context can be returned through the other.
    EXPECT_EQ(inner.allocator, ctx.allocator);
}

// Returns whatever allocator the test has put in the field, including null, which stands for a
// module that has none to offer.
class FixedAllocatorModule : public ModuleBase {
public:
    std::shared_ptr<Allocator> CreateAllocator() override { return allocator; }
    std::shared_ptr<Allocator> allocator;
};

TEST(ContextTest, RegisteredAllocatorModuleIsAskedFirst) {
    FixedAllocatorModule module;
    module.allocator = std::make_shared<DefaultAllocator>();
    GetRegistryInstance()->Register(MODULE_REG_NAME_ALLOCATOR, &module);
    EXPECT_EQ(Allocator::Create(), module.allocator);
    // A module without an allocator falls back to a new default one.
    module.allocator.reset();
    auto fallback = Allocator::Create();
    EXPECT_NE(fallback, nullptr);
    // The module is a local object and the registry holds its raw address, so it must be
    // unregistered before the test ends.
    GetRegistryInstance()->Register(MODULE_REG_NAME_ALLOCATOR, nullptr);
}

TEST(CallbackTest, BeforeCallbackCanSkipANode) {
    test::RegisterTestOp();
    test::TestOpRunLog().clear();
    test::ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({2});
    const uint32_t mid = b.AddTensor(), out = b.AddTensor();
    b.AddOp("a", test::kTestOpType, {in}, {mid});
    b.AddOp("b", test::kTestOpType, {mid}, {out});
    b.MarkOutput(out);
    const std::vector<uint8_t> model = b.Finish();
    Context ctx;
    ctx.threadNum = 1;
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    ASSERT_NE(session, nullptr);
    std::vector<float> data = {1, 2};
    Tensor input(DataType_DT_FLOAT, {2}, Format_NCHW, data.data());
    std::vector<std::string> seen;
    auto before = [&seen](std::vector<Tensor*>*, std::vector<Tensor*>*, const CallBackParam& param) {
        seen.push_back(param.nodeType + ":" + param.nodeName);
        // Returning false skips the node's execution but not the run: "a" is seen by the callback
        // yet missing from the run log, and "b" still follows.
        return param.nodeName != "a";
    };
    // The false returned here does not turn the run into a failure.
    auto after = [](std::vector<Tensor*>*, std::vector<Tensor*>*, const CallBackParam&) { return false; };
    EXPECT_EQ(session->RunWithCallback({&input}, before, after), 0);
    // The vector owns the floats, so the tensor lets go of them before it is destroyed.
    input.SetData(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"Neg:a", "Neg:b"}));
    EXPECT_EQ(test::TestOpRunLog(), (std::vector<std::string>{"b"}));
    std::vector<Tensor*> outputs = session->GetOutput("b");
    ASSERT_EQ(outputs.size(), 1u);
    delete outputs[0];
}

TEST(CallbackTest, ConfigEnvConfiguresOnce) {
    Context ctx;
    ctx.contextId = 3;
    ctx.threadNum = 3;
    ctx.cpuBindMode = 0;
    ConfigEnv(ctx);
    // The same context id with another thread count: the second call leaves the pool at 3 threads.
    Context other = ctx;
    other.threadNum = 5;
    ConfigEnv(other);
    EXPECT_EQ(ThreadPool::GetInstance(3)->ConfiguredThreadCount(), 3);
}

}  // namespace
}  // namespace core_context_test
}  // namespace tessaloom::predict
