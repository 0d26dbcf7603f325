#include <gtest/gtest.h>

#include <cmath>

#include "predict/src/session.h"
#include "predict/support/model_builder.h"

namespace tessaloom::predict {
namespace {

// The operators reach a session through the library's registration: a
// small detector head (Add of a constant bias, then sigmoid) runs end to end.
TEST(ElementwiseSession, AddThenSigmoidThroughASession) {
    test::ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 2, 1, 3});
    const uint32_t bias = b.AddConstant({2}, {1.0f, -1.0f});
    const uint32_t sum = b.AddTensor();
    const uint32_t out = b.AddTensor();
    b.AddOp("add", OpT_Add, {in, bias}, {sum});
    b.AddOp("sigmoid", OpT_Activation, {sum}, {out}, 0, [](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateActivation(fbb, 2).Union();
    });
    b.MarkOutput(out);
    const auto model = b.Finish();
    Context ctx;
    ctx.threadNum = 2;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    ASSERT_NE(session, nullptr);
    std::vector<Tensor*> inputs = session->GetInput();
    ASSERT_EQ(inputs.size(), 1u);
    std::vector<float> data = {0, 1, 2, 0, 1, 2};
    inputs[0]->SetData(data.data());
    ASSERT_EQ(session->Run(inputs), 0);
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    std::vector<Tensor*> outputs = session->GetOutput("sigmoid");
    ASSERT_EQ(outputs.size(), 1u);
    const auto* y = static_cast<const float*>(outputs[0]->GetData());
    for (int i = 0; i < 6; ++i) {
        const float x = data[i] + (i < 3 ? 1.0f : -1.0f);
        EXPECT_NEAR(y[i], 1.0f / (1.0f + std::exp(-x)), 1e-4f) << i;
    }
    delete outputs[0];
}

}  // namespace
}  // namespace tessaloom::predict
