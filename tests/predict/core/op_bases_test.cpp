/*
 * Checks the shape, attribute and broadcast logic that operators share, without building a model
 * or a session. OpDefHolder serialises a small operator definition, the fixture supplies the
 * context, and the tests build tensors by hand and call InferShape on them. Tensors have no data
 * until MallocData is called, which several cases rely on. In these tests success is 0, a refused
 * input gives -1 and a null tensor gives -2.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "predict/src/op/op_activation.h"
#include "predict/src/op/op_arithmetic.h"
#include "predict/src/op/op_shape_bases.h"

namespace tessaloom::predict {
namespace {

// An OpDef of the given type and attribute table, with index lists.
class OpDefHolder {
public:
    // A null attr stores no attribute table. The inputs are numbered from 0 and the single output
    // is always 9.
    OpDefHolder(OpT type, std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)> attr,
                int32_t frameworkType = 0, size_t inputs = 1) {
        std::vector<uint32_t> in(inputs), out = {9};
        for (size_t i = 0; i < inputs; ++i) {
            in[i] = static_cast<uint32_t>(i);
        }
        // The attribute table has to be complete before CreateOpDef starts, because FlatBuffers
        // does not allow one table to be built inside another.
        auto table = attr ? attr(fbb_) : 0;
        fbb_.Finish(CreateOpDef(fbb_, fbb_.CreateString("op"), frameworkType, type, table, fbb_.CreateVector(in),
                                fbb_.CreateVector(out)));
    }
    // The pointer leads into fbb_, so it is valid just as long as the holder lives.
    const OpDef* Get() const { return flatbuffers::GetRoot<OpDef>(fbb_.GetBufferPointer()); }

private:
    flatbuffers::FlatBufferBuilder fbb_;
};

class OpBasesTest : public ::testing::Test {
protected:
    // Three threads is a value that the arithmetic test later finds again on the operator.
    OpBasesTest() : ctx(Context()) { ctx.threadNum = 3; }
    InnerContext ctx;
};

TEST_F(OpBasesTest, ActivationTypeComesFromItsOwnTable) {
    OpDefHolder def(OpT_Activation, [](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateActivation(fbb, 12).Union();
    });
    Tensor in(DataType_DT_UINT8, {1, 2, 3, 4}, Format_NC4HW4, nullptr);
    // The output starts with another type, another format and no dimensions, so the checks below
    // show that InferShape overwrites all three from the input.
    Tensor out(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    OpActivation op({&in}, {&out}, def.Get(), &ctx);
    EXPECT_EQ(op.activationType, 12);
    ASSERT_EQ(op.InferShape({&in}, {&out}), 0);
    EXPECT_EQ(out.GetDims(), in.GetDims());
    EXPECT_EQ(out.GetFormat(), Format_NC4HW4);
    EXPECT_EQ(out.GetDataType(), DataType_DT_UINT8);
    EXPECT_EQ(op.InferShape({&in, &in}, {&out}), -1);
    // No kernel stands behind this base, so Execute reports failure even for tensors that
    // InferShape accepted.
    EXPECT_EQ(op.Execute({&in}, {&out}), -1);
    // A table of another type reads as absent.
    OpDefHolder mismatched(OpT_SoftMax, [](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateActivation(fbb, 12).Union();
    });
    EXPECT_EQ(OpActivation({&in}, {&out}, mismatched.Get(), &ctx).activationType, 0);
}

TEST_F(OpBasesTest, SoftmaxReadsAxisAndFrameworkType) {
    OpDefHolder def(
        OpT_SoftMax, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateSoftMax(fbb, 2).Union(); }, 1);
    Tensor in(DataType_DT_FLOAT, {1, 5}, Format_NHWC, nullptr);
    Tensor out(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    OpSoftmax op({&in}, {&out}, def.Get(), &ctx);
    EXPECT_EQ(op.axis, 2);
    EXPECT_EQ(op.frameworkType, 1);
    ASSERT_EQ(op.InferShape({&in}, {&out}), 0);
    // InferShape changes the input as well: it arrived as NHWC and now carries the same NCHW
    // format as the output.
    EXPECT_EQ(in.GetFormat(), Format_NCHW);
    EXPECT_EQ(out.GetFormat(), Format_NCHW);
    EXPECT_EQ(op.InferShape({}, {&out}), -1);
}

TEST_F(OpBasesTest, ArithmeticBroadcastsAndTiles) {
    OpDefHolder def(OpT_Add, nullptr, 0, 2);
    Tensor a(DataType_DT_UINT8, {1, 3, 1, 4}, Format_NCHW, nullptr);
    Tensor b(DataType_DT_UINT8, {4}, Format_NCHW, nullptr);
    Tensor out(DataType_DT_UINT8, {}, Format_NCHW, nullptr);
    OpAdd<unsigned char> op({&a, &b}, {&out}, def.Get(), &ctx, OpDesc{CPU, OpT_Add});
    EXPECT_EQ(op.threadNum, 3);
    EXPECT_EQ(op.name, "op");
    ASSERT_EQ(op.InferShape({&a, &b}, {&out}), 0);
    EXPECT_TRUE(op.isBroadcast);
    // The shorter shape is filled up with leading ones to the rank of the other, so {4} becomes
    // {1, 1, 1, 4}.
    EXPECT_EQ(op.inShape1, (std::vector<int64_t>{1, 1, 1, 4}));
    EXPECT_EQ(out.GetDims(), (std::vector<int64_t>{1, 3, 1, 4}));
    ASSERT_EQ(a.MallocData(), 0);
    ASSERT_EQ(b.MallocData(), 0);
    for (int i = 0; i < 12; ++i) {
        static_cast<uint8_t*>(a.GetData())[i] = static_cast<uint8_t>(i);
    }
    const uint8_t bytes[4] = {10, 20, 30, 40};
    std::memcpy(b.GetData(), bytes, 4);
    ASSERT_EQ(op.InitTileParam(), 0);
    // Each factor is the output dimension divided by the padded input dimension: {1, 3, 1, 4} over
    // {1, 1, 1, 4} gives {1, 3, 1, 1}.
    EXPECT_EQ(op.multiples1, (std::vector<int64_t>{1, 3, 1, 1}));
    std::vector<uint8_t> tiledA(12), tiledB(12), sum(12);
    ASSERT_EQ(op.TileA(tiledA.data(), &a), 0);
    ASSERT_EQ(op.TileB(tiledB.data(), &b), 0);
    // A factor of 3 on the second axis repeats the four bytes three times, which matches the 12
    // elements of the first input.
    EXPECT_EQ(tiledB, (std::vector<uint8_t>{10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40}));
    ASSERT_EQ(op.ElementCal(tiledA.data(), tiledB.data(), sum.data(), 12), 0);
    // Element 5 of the first input is 5 and the tiled second input holds 20 there.
    EXPECT_EQ(sum[5], 25);
    // A tensor too small for its shape is refused instead of read past.
    Tensor small(DataType_DT_UINT8, {2}, Format_NCHW, nullptr);
    // Two bytes are allocated, while the shape known to the operator since InferShape needs four.
    ASSERT_EQ(small.MallocData(), 0);
    EXPECT_EQ(op.TileB(tiledB.data(), &small), -1);
}

TEST_F(OpBasesTest, ArithmeticRefusesIncompatibleInputs) {
    OpDefHolder def(OpT_Add, nullptr, 0, 2);
    Tensor a(DataType_DT_UINT8, {2, 3}, Format_NCHW, nullptr);
    Tensor b(DataType_DT_UINT8, {2, 4}, Format_NCHW, nullptr);
    Tensor f(DataType_DT_FLOAT, {2, 3}, Format_NCHW, nullptr);
    Tensor c4(DataType_DT_UINT8, {1, 2, 3, 4}, Format_NC4HW4, nullptr);
    Tensor nchw(DataType_DT_UINT8, {1, 2, 3, 4}, Format_NCHW, nullptr);
    Tensor out(DataType_DT_UINT8, {}, Format_NCHW, nullptr);
    // InferShape judges the tensors passed to it, so one operator serves all the combinations
    // below.
    OpArithmetic<unsigned char> op({&a, &b}, {&out}, def.Get(), &ctx, OpDesc{});
    // 3 against 4 cannot be broadcast, as neither of them is 1.
    EXPECT_EQ(op.InferShape({&a, &b}, {&out}), -1);
    // The shapes agree here; the element types do not.
    EXPECT_EQ(op.InferShape({&a, &f}, {&out}), -1);
    // Equal shapes and types are still refused when one side is blocked and the other planar.
    EXPECT_EQ(op.InferShape({&c4, &nchw}, {&out}), -1);
    EXPECT_EQ(op.InferShape({&a}, {&out}), -1);
    EXPECT_EQ(op.InferShape({&a, nullptr}, {&out}), -2);
    Tensor scalar(DataType_DT_UINT8, {1}, Format_NCHW, nullptr);
    // Broadcasting works from the first input too: {1} stretches to the full shape of the second.
    ASSERT_EQ(op.InferShape({&scalar, &nchw}, {&out}), 0);
    EXPECT_EQ(out.GetDims(), nchw.GetDims());
}

TEST_F(OpBasesTest, ConcatSumsTheAxisAndChecksTheRest) {
    OpDefHolder def(
        OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateConcat(fbb, -3).Union(); }, 0, 2);
    Tensor a(DataType_DT_FLOAT, {1, 2, 3, 4}, Format_NCHW, nullptr);
    Tensor b(DataType_DT_FLOAT, {1, 5, 3, 4}, Format_NCHW, nullptr);
    Tensor out(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    OpConcat op({&a, &b}, {&out}, def.Get(), &ctx);
    // A negative axis counts from the end: -3 + 4 = 1, the channel axis of NCHW.
    EXPECT_EQ(op.axis, 1);
    ASSERT_EQ(op.InferShape({&a, &b}, {&out}), 0);
    // The axis dimension is the sum 2 + 5 = 7; the others are taken over unchanged.
    EXPECT_EQ(out.GetDims(), (std::vector<int64_t>{1, 7, 3, 4}));
    // Differs in height, which is not the concatenation axis, so it must match.
    Tensor wrong(DataType_DT_FLOAT, {1, 5, 2, 4}, Format_NCHW, nullptr);
    EXPECT_EQ(op.InferShape({&a, &wrong}, {&out}), -1);
    Tensor ints(DataType_DT_INT32, {1, 5, 3, 4}, Format_NCHW, nullptr);
    EXPECT_EQ(op.InferShape({&a, &ints}, {&out}), -1);
    EXPECT_EQ(op.InferShape({&a, &b}, {}), -1);
    // An axis beyond the rank of the inputs is refused.
    OpDefHolder far(
        OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateConcat(fbb, 7).Union(); }, 0, 2);
    OpConcat beyond({&a, &b}, {&out}, far.Get(), &ctx);
    EXPECT_EQ(beyond.InferShape({&a, &b}, {&out}), -1);
    // NHWC numbering for framework type 4.
    OpDefHolder nhwc(
        OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateConcat(fbb, 3).Union(); }, 4, 2);
    OpConcat tf({&a, &b}, {&out}, nhwc.Get(), &ctx);
    ASSERT_EQ(tf.InferShape({&a, &b}, {&out}), 0);
    // Axis 3 means channels in NHWC and is mapped to 1 for the NCHW tensors. Taken literally it
    // would join along the width, where 2 and 5 channels do not match.
    EXPECT_EQ(tf.axisInUse, 1);
}

TEST_F(OpBasesTest, ReshapeResolvesTheNewShape) {
    std::vector<int64_t> shape = {3, -1};
    // The -1 stands for whatever is left: 12 / 3 = 4.
    EXPECT_EQ(OpReshape::CalNewShape(12, &shape), 0);
    EXPECT_EQ(shape, (std::vector<int64_t>{3, 4}));
    // Two open dimensions have no single solution.
    std::vector<int64_t> two = {-1, -1};
    EXPECT_EQ(OpReshape::CalNewShape(12, &two), -1);
    std::vector<int64_t> mismatch = {5};
    EXPECT_EQ(OpReshape::CalNewShape(12, &mismatch), -1);
    // The product is 12 and would match the element count, so the negative values must be refused
    // for themselves.
    std::vector<int64_t> negative = {-3, -4};
    EXPECT_EQ(OpReshape::CalNewShape(12, &negative), -1);

    OpDefHolder def(OpT_Reshape, [](flatbuffers::FlatBufferBuilder& fbb) {
        std::vector<int64_t> s = {2, -1};
        return CreateReshape(fbb, 0, fbb.CreateVector(s)).Union();
    });
    Tensor in(DataType_DT_FLOAT, {1, 3, 1, 2}, Format_NC4HW4, nullptr);
    Tensor out(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    OpReshape op({&in}, {&out}, def.Get(), &ctx);
    ASSERT_EQ(op.InferShape({&in}, {&out}), 0);
    // The input holds 1 * 3 * 1 * 2 = 6 elements, so {2, -1} resolves to {2, 3}.
    EXPECT_EQ(out.GetDims(), (std::vector<int64_t>{2, 3}));
    // This is the format after InferShape alone; Execute sets NCHW, as checked further down.
    EXPECT_EQ(out.GetFormat(), Format_NHWC);
    ASSERT_EQ(in.MallocData(), 0);
    ASSERT_EQ(out.MallocData(), 0);
    // Blocked input: the planar values come out in order.
    const float blocked[8] = {1, 3, 5, 0, 2, 4, 6, 0};
    // Three channels are padded to four lanes, which makes 8 floats for 6 values. The first block
    // 1, 3, 5, 0 holds the three channels at the first position.
    std::memcpy(in.GetData(), blocked, sizeof blocked);
    ASSERT_EQ(op.Execute({&in}, {&out}), 0);
    const auto* v = static_cast<const float*>(out.GetData());
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(out.GetFormat(), Format_NCHW);

    // Without a table shape the second input's data gives it.
    OpDefHolder fromInput(OpT_Reshape, nullptr, 1, 2);
    Tensor data(DataType_DT_FLOAT, {2, 3}, Format_NCHW, nullptr);
    Tensor shapeTensor(DataType_DT_INT32, {2}, Format_NCHW, nullptr);
    // The dimensions are read during InferShape, so the shape tensor needs its data before that
    // call and not just before Execute.
    ASSERT_EQ(shapeTensor.MallocData(), 0);
    const int32_t dims[2] = {3, 2};
    std::memcpy(shapeTensor.GetData(), dims, sizeof dims);
    OpReshape dynamic({&data, &shapeTensor}, {&out}, fromInput.Get(), &ctx);
    ASSERT_EQ(dynamic.InferShape({&data, &shapeTensor}, {&out}), 0);
    EXPECT_EQ(out.GetDims(), (std::vector<int64_t>{3, 2}));
    // Neither the table nor a second input gives a shape.
    EXPECT_EQ(dynamic.InferShape({&data}, {&out}), -1);
    // Has a shape but no MallocData call, so there are no values to read and the call fails.
    Tensor noData(DataType_DT_INT32, {2}, Format_NCHW, nullptr);
    EXPECT_EQ(dynamic.InferShape({&data, &noData}, {&out}), -1);
}

}  // namespace
}  // namespace tessaloom::predict
