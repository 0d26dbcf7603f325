// 8-bit sigmoid, hard-swish, hard-sigmoid and softmax on the documented
// fixed-point cases.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "predict/src/operator/cpu/uint8/quant_activation.h"

namespace tessaloom::predict {
namespace kernels_quant_activation_test {
namespace {

// Holds what a kernel creator needs to be called without a session: a serialised operator, one
// input and one output tensor of equal shape, and a context with one thread. The tensors carry
// quantisation but no data until Run.
struct ByteOp {
    std::vector<uint8_t> buffer;
    std::unique_ptr<Tensor> in;
    std::unique_ptr<Tensor> out;
    std::unique_ptr<InnerContext> ctx;

    ByteOp(const std::vector<int64_t>& dims, double inScale, int inZp, double outScale, int outZp) {
        flatbuffers::FlatBufferBuilder fbb;
        const std::vector<uint32_t> i = {0};
        const std::vector<uint32_t> o = {1};
        fbb.Finish(CreateOpDef(fbb, fbb.CreateString("act"), 0, OpT_NONE, 0, fbb.CreateVector(i),
                               fbb.CreateVector(o), 1));
        // The builder ends with the constructor, so its bytes are copied into a member.
        buffer.assign(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
        in = std::make_unique<Tensor>(DataType_DT_UINT8, dims, Format_NCHW, nullptr);
        in->AddQuantParam({inScale, inZp, 8});
        out = std::make_unique<Tensor>(DataType_DT_UINT8, dims, Format_NCHW, nullptr);
        out->AddQuantParam({outScale, outZp, 8});
        Context base;
        base.threadNum = 1;
        ctx = std::make_unique<InnerContext>(base);
    }

    // The reference points into `buffer` and is valid only while this object lives.
    const OpDef& Def() const { return *flatbuffers::GetRoot<OpDef>(buffer.data()); }

    // `values` needs one byte per element of the dims. The kernel is made before any data is
    // attached, and both tensors are detached again because the vectors are local to the call.
    std::vector<uint8_t> Run(OpCreator creator, std::vector<uint8_t> values) {
        std::unique_ptr<OpBase> op(creator({in.get()}, {out.get()}, Def(), ctx.get(), {CPU, OpT_NONE}));
        EXPECT_NE(op, nullptr);
        if (op == nullptr) {
            return {};
        }
        std::vector<uint8_t> result(values.size(), 0);
        in->SetData(values.data());
        out->SetData(result.data());
        EXPECT_EQ(op->Execute({in.get()}, {out.get()}), 0);
        in->SetData(nullptr);
        out->SetData(nullptr);
        return result;
    }
};

TEST(QuantSigmoid, DocumentedValues) {
    ByteOp op({1, 7}, 0.1, 128, 1.0 / 256, 0);
    // Byte 138 is (138 - 128) * 0.1 = 1.0, whose sigmoid 0.731 times 256 rounds to 187. Byte 228
    // is 10.0 and would round to 256, so it saturates at 255.
    const auto r = op.Run(CreateQuantSigmoid, {128, 28, 88, 118, 138, 168, 228});
    EXPECT_EQ(r, (std::vector<uint8_t>{128, 0, 5, 69, 187, 251, 255}));
}

TEST(QuantHswish, DocumentedValues) {
    ByteOp op({1, 6}, 0.05, 128, 0.05, 20);
    // Byte 150 is 1.1, and 1.1 * (1.1 + 3) / 6 = 0.752 is 15 steps of 0.05 above the zero point
    // 20, giving 35. From 3.0 upwards (byte 188) the function returns its input.
    const auto r = op.Run(CreateQuantHswish, {0, 128, 150, 188, 200, 255});
    EXPECT_EQ(r, (std::vector<uint8_t>{20, 20, 35, 80, 92, 147}));
}

TEST(QuantHsigmoid, DocumentedValues) {
    ByteOp op({1, 4}, 0.05, 128, 1.0 / 256, 0);
    // Byte 150 is 1.1, so (1.1 + 3) / 6 = 0.683 times 256 gives 175.
    const auto r = op.Run(CreateQuantHsigmoid, {0, 128, 150, 188});
    EXPECT_EQ(r, (std::vector<uint8_t>{0, 128, 175, 255}));
}

TEST(QuantSoftmax, EqualRowAndDocumentedRow) {
    ByteOp op({2, 4}, 0.05, 0, 1.0 / 256, 0);
    // Rows are normalised apart from each other. Four equal inputs get 0.25 each, or 64. The
    // second row is 10, 5, 2.5 and 0 in real terms, where the first takes 0.993 of the total, or
    // 254.
    const auto r = op.Run(CreateQuantSoftMax, {7, 7, 7, 7, 200, 100, 50, 0});
    EXPECT_EQ(r, (std::vector<uint8_t>{64, 64, 64, 64, 254, 2, 0, 0}));
}

TEST(QuantSoftmax, MissingQuantisationIsRefused) {
    ByteOp op({2, 4}, 0.05, 0, 1.0 / 256, 0);
    // Matches the fixture's input in type and shape and lacks only the quantisation parameters.
    Tensor bare(DataType_DT_UINT8, {2, 4}, Format_NCHW, nullptr);
    std::unique_ptr<OpBase> k(CreateQuantSoftMax({&bare}, {op.out.get()}, op.Def(), op.ctx.get(), {CPU, OpT_NONE}));
    EXPECT_EQ(k, nullptr);
}

}  // namespace
}  // namespace kernels_quant_activation_test
}  // namespace tessaloom::predict
