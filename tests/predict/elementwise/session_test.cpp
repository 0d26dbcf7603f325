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

namespace tessaloom::predict {
namespace {

// Resize relabels its graph input as blocked; the session packs the caller's
// plain data and unpacks the output again.
TEST(ElementwiseSession, ResizeOfAGraphInput) {
    test::ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 3, 2, 2});
    const uint32_t out = b.AddTensor();
    b.AddOp("resize", OpT_Resize, {in}, {out}, 0, [](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateResize(fbb, 0, 1, 4, 4).Union();  // nearest, 4 x 4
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
    std::vector<float> data(12);
    for (int i = 0; i < 12; ++i) {
        data[i] = static_cast<float>(i);
    }
    inputs[0]->SetData(data.data());
    ASSERT_EQ(session->Run(inputs), 0);
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    std::vector<Tensor*> outputs = session->GetOutput("resize");
    ASSERT_EQ(outputs.size(), 1u);
    ASSERT_EQ(outputs[0]->GetDims(), (std::vector<int64_t>{1, 3, 4, 4}));
    const auto* y = static_cast<const float*>(outputs[0]->GetData());
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(y[(c * 4 + i) * 4 + j], data[c * 4 + (i / 2) * 2 + j / 2]);
            }
        }
    }
    delete outputs[0];
}

}  // namespace
}  // namespace tessaloom::predict
