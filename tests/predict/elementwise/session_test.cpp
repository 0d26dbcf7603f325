#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "predict/src/session.h"
#include "predict/support/model_builder.h"

namespace tessaloom::predict {
namespace elementwise_session_test {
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

// A new input shape that an operator refuses fails the session's resize,
// which goes back to the shapes before: runs go on as they did.
TEST(ElementwiseSession, ResizeToAnOutputTheAddRefusesFailsAndKeepsTheShapes) {
    for (OpT type : {OpT_Add, OpT_Maximum}) {
        test::ModelBuilder b;
        b.NewSubGraph();
        const uint32_t in = b.AddInput({1, 2, 1, 3});
        const uint32_t two = b.AddConstant({1}, {2.0f});
        const uint32_t out = b.AddTensor();
        b.AddOp("op", type, {in, two}, {out});
        b.MarkOutput(out);
        const auto model = b.Finish();
        Context ctx;
        ctx.threadNum = 2;
        ctx.cpuBindMode = 0;
        auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
        ASSERT_NE(session, nullptr);
        // 2^31 elements: beyond the element count of the binary operators.
        Tensor huge(DataType_DT_FLOAT, {1, int64_t{1} << 16, 1, int64_t{1} << 15}, Format_NCHW, nullptr);
        EXPECT_NE(session->Resize({&huge}), 0);
        std::vector<Tensor*> inputs = session->GetInput();
        ASSERT_EQ(inputs.size(), 1u);
        EXPECT_EQ(inputs[0]->GetDims(), (std::vector<int64_t>{1, 2, 1, 3}));
        std::vector<float> data = {0, 1, 2, 3, 4, 5};
        inputs[0]->SetData(data.data());
        ASSERT_EQ(session->Run(inputs), 0);
        inputs[0]->SetData(nullptr);
        delete inputs[0];
        std::vector<Tensor*> outputs = session->GetOutput("op");
        ASSERT_EQ(outputs.size(), 1u);
        const auto* y = static_cast<const float*>(outputs[0]->GetData());
        EXPECT_EQ(std::vector<float>(y, y + 6), type == OpT_Add ? (std::vector<float>{2, 3, 4, 5, 6, 7})
                                                               : (std::vector<float>{2, 2, 2, 3, 4, 5}));
        delete outputs[0];
    }
}

}  // namespace
}  // namespace elementwise_session_test
}  // namespace tessaloom::predict

namespace tessaloom::predict {
namespace elementwise_session_test {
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

// Found by fuzzing model files (kept as fuzz/corpus/model/regress-empty-broadcast):
// Mul then Maximum of a {1, 4, 1, 1} tensor with a graph input declared
// {1912605185, 4, 1, 0}. The output has no element, and tiling the first
// operand used to loop over the 1.9e9 extent all the same. The run ends at
// once, whatever it answers.
const unsigned char kEmptyBroadcastModel[] = {
    0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x0c, 0x00, 0x04, 0x00, 0x00, 0x00, 0x08, 0x00,
    0x0a, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x6d, 0x6f, 0x64, 0x65, 0x6c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
    0x10, 0x00, 0x18, 0x00, 0x04, 0x00, 0x08, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x10, 0x00, 0x14, 0x00,
    0x10, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00,
    0xc4, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x6d, 0x61, 0x69, 0x6e, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00,
    0x48, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x10, 0xff, 0xff, 0xff, 0x14, 0xff, 0xff, 0xff, 0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x04, 0x00,
    0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x10, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
    0xe7, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xe0, 0xff, 0xff, 0xff, 0x08, 0x00, 0x00, 0x00,
    0xe7, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x0a, 0x00, 0x72, 0x04, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x04, 0x00,
    0x00, 0x00, 0x08, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0xe7, 0x03, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0xc8, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x1d, 0x28, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00,
    0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0xb8, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x6d, 0x61, 0x78, 0x00, 0x10, 0x00, 0x18, 0x00, 0x08, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x0c, 0x00, 0x10, 0x00, 0x14, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1a,
    0x2c, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x6d, 0x75, 0x6c, 0x00,
};

TEST(SessionRegression, EmptyBroadcastWithAHugeExtentEndsAtOnce) {
    Context ctx;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(reinterpret_cast<const char*>(kEmptyBroadcastModel), sizeof kEmptyBroadcastModel, ctx);
    ASSERT_NE(session, nullptr);
    std::vector<Tensor*> inputs = session->GetInput();
    std::vector<std::unique_ptr<char[]>> buffers;
    for (Tensor* t : inputs) {
        buffers.emplace_back(new char[t->GetDataSize() + 1]());
        t->SetData(buffers.back().get());
    }
    session->Run(inputs);
    for (auto& entry : session->GetAllOutput()) {
        for (Tensor* t : entry.second) {
            EXPECT_EQ(t->GetDataSize(), 0u);
            delete t;
        }
    }
    for (Tensor* t : inputs) {
        t->SetData(nullptr);
        delete t;
    }
}

// Found by fuzzing model files (fuzz/corpus/model/regress-broadcast-beyond-limit
// and regress-outer-broadcast-beyond-limit): a binary operator broadcast a
// small operand into an output of hundreds of millions of elements, filling
// copies of that size at session creation (gigabytes, and half a minute
// under the sanitizers). No tensor may exceed what one allocation of the
// runtime accepts (kMaxMallocSize); these are one element beyond it.
TEST(SessionRegression, TensorsBeyondTheAllocationLimitAreRefused) {
    struct Case {
        const char* name;
        std::vector<int32_t> a;
        std::vector<int32_t> b;  // empty: a scalar constant
        int32_t dataType;
    };
    const Case cases[] = {
        {"ScalarConstantOverAnInput", {131072001}, {}, DataType_DT_FLOAT},
        {"FloatOuterBroadcast", {1, 11450, 1}, {1, 1, 11450}, DataType_DT_FLOAT},
        {"Uint8OuterBroadcast", {1, 22900, 1}, {1, 1, 22900}, DataType_DT_UINT8},
    };
    for (const Case& c : cases) {
        test::ModelBuilder b;
        b.NewSubGraph();
        const uint32_t x = b.AddInput(c.a, c.dataType);
        const uint32_t y = c.b.empty() ? b.AddConstant({1}, {2.0f}) : b.AddInput(c.b, c.dataType);
        const uint32_t out = b.AddTensor(c.dataType);
        b.AddOp("add", OpT_Add, {x, y}, {out});
        b.MarkOutput(out);
        const auto model = b.Finish();
        Context ctx;
        ctx.threadNum = 1;
        ctx.cpuBindMode = 0;
        EXPECT_EQ(CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx), nullptr) << c.name;
    }
}

// Found by fuzzing model files (fuzz/corpus/model/regress-broadcast-large-input):
// below the limit, a constant added to a large graph input was tiled into a
// copy of the output's size when the session was made (hundreds of MB held
// by the node, and twenty seconds under the sanitizers). A broadcast operand
// is read in place at its own size.
TEST(SessionRegression, BroadcastConstantIsNotCopiedToTheOutputsSize) {
    const int32_t batch = 4000000;  // an output of 192 MB
    test::ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({batch, 3, 2, 2});
    const uint32_t y = b.AddConstant({1, 3, 2, 2}, std::vector<float>(12, 0.5f));
    const uint32_t out = b.AddTensor();
    b.AddOp("add", OpT_Add, {x, y}, {out});
    b.MarkOutput(out);
    const auto model = b.Finish();
    Context ctx;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    // glibc's count of the bytes in use (a sanitizer's heap reports none).
    auto heapInUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const size_t before = heapInUse();
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    ASSERT_NE(session, nullptr);
    const size_t after = heapInUse();
    EXPECT_LT(after - std::min(before, after), size_t{batch} * 12 * sizeof(float) / 8);
}

// The same limit when a resize makes the shapes: the resize is refused and
// the session goes on with the shapes it had.
TEST(SessionRegression, ResizeBeyondTheAllocationLimitIsRefused) {
    test::ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, 4, 1});
    const uint32_t y = b.AddInput({1, 1, 4});
    const uint32_t out = b.AddTensor();
    b.AddOp("add", OpT_Add, {x, y}, {out});
    b.MarkOutput(out);
    const auto model = b.Finish();
    Context ctx;
    ctx.threadNum = 2;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    ASSERT_NE(session, nullptr);
    const std::vector<std::vector<int64_t>> resizes[] = {
        {{1, 11450, 1}, {1, 1, 11450}},  // the output beyond the limit
        {{1, 131072001, 1}, {1, 1, 4}},  // an input beyond it
    };
    for (const auto& shapes : resizes) {
        std::vector<Tensor*> inputs = session->GetInput();
        ASSERT_EQ(inputs.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            inputs[i]->SetDims(shapes[i]);
        }
        EXPECT_NE(session->Resize(inputs), 0) << shapes[0][1];
        for (Tensor* t : inputs) {
            delete t;
        }
        inputs = session->GetInput();
        ASSERT_EQ(inputs[0]->GetDims(), (std::vector<int64_t>{1, 4, 1}));
        std::vector<float> a = {0, 10, 20, 30};
        std::vector<float> c = {1, 2, 3, 4};
        inputs[0]->SetData(a.data());
        inputs[1]->SetData(c.data());
        ASSERT_EQ(session->Run(inputs), 0);
        for (Tensor* t : inputs) {
            t->SetData(nullptr);
            delete t;
        }
        std::vector<Tensor*> outputs = session->GetOutput("add");
        ASSERT_EQ(outputs.size(), 1u);
        ASSERT_EQ(outputs[0]->GetDims(), (std::vector<int64_t>{1, 4, 4}));
        const auto* z = static_cast<const float*>(outputs[0]->GetData());
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(z[i], a[i / 4] + c[i % 4]) << i;
        }
        delete outputs[0];
    }
}

}  // namespace
}  // namespace elementwise_session_test
}  // namespace tessaloom::predict
