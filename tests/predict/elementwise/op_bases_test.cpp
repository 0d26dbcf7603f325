// The operator bases that the elementwise kernels (and the 8-bit kernels
// handed quantised nodes) derive from: activation, softmax and the
// broadcasting binary base, as the runtime runs them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "predict/elementwise/op_test_util.h"
#include "predict/src/operator/cpu/common/arithmetic_op.h"
#include "predict/src/operator/cpu/creator/activation.h"
#include "predict/src/operator/cpu/creator/arithmetic_ops.h"
#include "predict/src/operator/cpu/creator/softmax.h"

namespace tessaloom::predict {
namespace elementwise_op_bases_test {
namespace {

using test::OpDefHolder;
using test::OpDefSetup;

// The output starts as an empty float NCHW tensor, unlike the input in type, shape and layout, so
// the checks after InferShape show that all three were taken over from the input.
TEST(OpBasesTest, ActivationTypeComesFromItsOwnTable) {
    const InnerContext ctx = test::MakeContext(3);
    // The definition and the context are declared before the operator and so outlive it, which
    // matters if the operator keeps references to them.
    OpDefHolder def(OpDefSetup{OpT_Activation, [](flatbuffers::FlatBufferBuilder& fbb) {
                                   return CreateActivation(fbb, 12).Union();
                               }});
    Tensor in(DataType_DT_UINT8, {1, 2, 3, 4}, Format_NC4HW4, nullptr);
    Tensor out(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    OpActivation op({&in}, {&out}, def.def(), &ctx, {CPU, OpT_Activation});
    EXPECT_EQ(op.type, 12);
    ASSERT_EQ(op.InferShape({&in}, {&out}), 0);
    EXPECT_EQ(out.GetDims(), in.GetDims());
    EXPECT_EQ(out.GetFormat(), Format_NC4HW4);
    EXPECT_EQ(out.GetDataType(), DataType_DT_UINT8);
    // The error codes tell the cases apart: -1 for a wrong number of inputs, -2 for a missing
    // output.
    EXPECT_EQ(op.InferShape({&in, &in}, {&out}), -1);
    EXPECT_EQ(op.InferShape({&in}, {}), -2);
    // The base computes nothing.
    EXPECT_EQ(op.Execute({&in}, {&out}), -1);
    // A table of another type reads as absent.
    OpDefHolder mismatched(OpDefSetup{OpT_SoftMax, [](flatbuffers::FlatBufferBuilder& fbb) {
                                          return CreateActivation(fbb, 12).Union();
                                      }});
    // The table has the activation layout but is labelled as softmax. The operator must go by the
    // label and fall back to type 0 instead of reading 12.
    EXPECT_EQ(OpActivation({&in}, {&out}, mismatched.def(), &ctx, {CPU, OpT_Activation}).type, 0);
}

// The axis is stored as given: 2 is accepted here although the input has two dimensions, so
// InferShape of the base does not check it against the rank.
TEST(OpBasesTest, SoftmaxReadsAxisAndFrameworkType) {
    const InnerContext ctx = test::MakeContext(1);
    OpDefSetup setup{OpT_SoftMax, [](flatbuffers::FlatBufferBuilder& fbb) { return CreateSoftMax(fbb, 2).Union(); }};
    setup.fmk = 1;
    OpDefHolder def(setup);
    Tensor in(DataType_DT_FLOAT, {1, 5}, Format_NHWC, nullptr);
    Tensor out(DataType_DT_FLOAT, {}, Format_NCHW, nullptr);
    OpSoftmax op({&in}, {&out}, def.def(), &ctx, {CPU, OpT_SoftMax});
    EXPECT_EQ(op.axis, 2);
    EXPECT_EQ(op.fmk, 1);
    // InferShape also changes its input: the tensor was made as NHWC and is relabelled, and the
    // output then follows it.
    ASSERT_EQ(op.InferShape({&in}, {&out}), 0);
    // Framework type 1 works on NCHW.
    EXPECT_EQ(in.GetFormat(), Format_NCHW);
    EXPECT_EQ(out.GetFormat(), Format_NCHW);
    EXPECT_EQ(out.GetDims(), in.GetDims());
    EXPECT_EQ(op.InferShape({}, {&out}), -1);
    EXPECT_EQ(op.Execute({&in}, {&out}), -1);
}

// Follows one addition through the order InferShape, Init, Execute. InferShape settles the
// broadcast shapes, Init derives the loop and the task split, and Execute walks that loop. The
// output needs its shape before it can be allocated.
TEST(OpBasesTest, ArithmeticBroadcastsAndWalksOperandsInPlace) {
    const InnerContext ctx = test::MakeContext(3);
    OpDefSetup setup{OpT_Add, nullptr};
    setup.inputs = 2;
    OpDefHolder def(setup);
    Tensor a(DataType_DT_UINT8, {1, 3, 1, 4}, Format_NCHW, nullptr);
    Tensor b(DataType_DT_UINT8, {4}, Format_NCHW, nullptr);
    Tensor out(DataType_DT_UINT8, {}, Format_NCHW, nullptr);
    OpAdd<unsigned char> op({&a, &b}, {&out}, def.def(), &ctx, OpDesc{CPU, OpT_Add});
    EXPECT_EQ(op.name, "node");
    ASSERT_EQ(op.InferShape({&a, &b}, {&out}), 0);
    EXPECT_TRUE(op.needBroadcast);
    // The 1-D operand goes to the first axis of its extent.
    EXPECT_EQ(op.inShape1, (std::vector<int64_t>{1, 1, 1, 4}));
    EXPECT_EQ(out.GetDims(), (std::vector<int64_t>{1, 3, 1, 4}));
    ASSERT_EQ(a.MallocData(), 0);
    ASSERT_EQ(out.MallocData(), 0);
    for (int i = 0; i < 12; ++i) {
        static_cast<uint8_t*>(a.GetData())[i] = static_cast<uint8_t>(i);
    }
    // A constant operand is copied once, at its own size.
    ASSERT_EQ(b.MallocData(), 0);
    const uint8_t bytes[4] = {10, 20, 30, 40};
    std::memcpy(b.GetData(), bytes, 4);
    // Both operands hold data by now, and the test expects Init to mark both as constant. Just b
    // needs repeating, since a already has the output shape.
    ASSERT_EQ(op.Init({&a, &b}, {&out}), 0);
    EXPECT_TRUE(op.constA);
    EXPECT_TRUE(op.constB);
    EXPECT_TRUE(op.needTileB);
    EXPECT_FALSE(op.needTileA);
    // Axes of length 1 drop out of the loop, so 1x3x1x4 becomes 3 rows of 4. Stride 0 on the outer
    // axis makes b start again at each row.
    EXPECT_EQ(op.loopShape, (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(op.loopStridesB, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(op.elementCount, 12);
    // Three tasks fit both the three threads of the context and the three outer rows.
    EXPECT_EQ(op.taskNum, 3);
    ASSERT_EQ(op.Execute({&a, &b}, {&out}), 0);
    const auto* sum = static_cast<const uint8_t*>(out.GetData());
    // Element 5 is row 1, column 1, so it takes b[1] = 20; element 11 is row 2, column 3, and
    // takes b[3] = 40.
    EXPECT_EQ(sum[5], 5 + 20);
    EXPECT_EQ(sum[11], 11 + 40);
}

// The cases use one operator and pass other tensors to InferShape, so each call is judged by its
// arguments and not by the tensors given at construction.
TEST(OpBasesTest, ArithmeticRefusesIncompatibleInputs) {
    const InnerContext ctx = test::MakeContext(1);
    OpDefSetup setup{OpT_Add, nullptr};
    setup.inputs = 2;
    OpDefHolder def(setup);
    Tensor a(DataType_DT_UINT8, {2, 3}, Format_NCHW, nullptr);
    Tensor b(DataType_DT_UINT8, {2, 4}, Format_NCHW, nullptr);
    Tensor f(DataType_DT_FLOAT, {2, 3}, Format_NCHW, nullptr);
    Tensor c4(DataType_DT_UINT8, {1, 2, 3, 4}, Format_NC4HW4, nullptr);
    Tensor nchw(DataType_DT_UINT8, {1, 2, 3, 4}, Format_NCHW, nullptr);
    Tensor out(DataType_DT_UINT8, {}, Format_NCHW, nullptr);
    OpAdd<unsigned char> op({&a, &b}, {&out}, def.def(), &ctx, OpDesc{CPU, OpT_Add});
    // In order: lengths 3 and 4 on the same axis, different data types, different layouts with
    // equal dims, and a missing second input.
    EXPECT_EQ(op.InferShape({&a, &b}, {&out}), -1);
    EXPECT_EQ(op.InferShape({&a, &f}, {&out}), -1);
    EXPECT_EQ(op.InferShape({&c4, &nchw}, {&out}), -1);
    EXPECT_EQ(op.InferShape({&a}, {&out}), -1);
    // A null tensor in a list of the right length has its own code, -2.
    EXPECT_EQ(op.InferShape({&a, nullptr}, {&out}), -2);
    // [2, 3] with [4]: no axis of extent 4, so [1, 4], which does not broadcast.
    Tensor four(DataType_DT_UINT8, {4}, Format_NCHW, nullptr);
    EXPECT_EQ(op.InferShape({&a, &four}, {&out}), -1);
    Tensor scalar(DataType_DT_UINT8, {1}, Format_NCHW, nullptr);
    // A single element broadcasts from the first position too, and the output takes the dims of
    // the larger operand.
    ASSERT_EQ(op.InferShape({&scalar, &nchw}, {&out}), 0);
    EXPECT_EQ(out.GetDims(), nchw.GetDims());
}

}  // namespace
}  // namespace elementwise_op_bases_test
}  // namespace tessaloom::predict
