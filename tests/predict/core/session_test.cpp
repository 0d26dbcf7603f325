#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "predict/src/session.h"
#include "predict/support/model_builder.h"
#include "predict/support/test_ops.h"

namespace tessaloom::predict {
namespace {

using test::ModelBuilder;

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RegisterTestOp();
        test::TestOpRunLog().clear();
        ctx.threadNum = 1;
        ctx.cpuBindMode = 0;
    }
    Context ctx;
};

std::shared_ptr<Session> Create(const std::vector<uint8_t>& model, const Context& ctx) {
    return CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
}

TEST_F(SessionTest, RunsAChainAndReturnsTheOutput) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 2, 1, 2});
    const uint32_t mid = b.AddTensor();
    const uint32_t out = b.AddTensor();
    b.AddOp("a", test::kTestOpType, {in}, {mid});
    b.AddOp("b", test::kTestOpType, {mid}, {out});
    b.MarkOutput(out);
    auto session = Create(b.Finish(), ctx);
    ASSERT_NE(session, nullptr);
    std::vector<Tensor*> inputs = session->GetInput();
    ASSERT_EQ(inputs.size(), 1u);
    std::vector<float> data = {1, 2, 3, 4};
    inputs[0]->SetData(data.data());
    ASSERT_EQ(session->Run(inputs), 0);
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    std::vector<Tensor*> outputs = session->GetOutput("b");
    ASSERT_EQ(outputs.size(), 1u);
    const auto* result = static_cast<const float*>(outputs[0]->GetData());
    EXPECT_EQ(std::vector<float>(result, result + 4), (std::vector<float>{3, 4, 5, 6}));
    delete outputs[0];
}

}  // namespace
}  // namespace tessaloom::predict
