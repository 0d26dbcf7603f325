// The concat and reshape operators the runtime runs, which the 8-bit
// kernels derive from: axis, shape rule and the byte copy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "predict/shapeops/shape_test_util.h"
#include "predict/src/operator/cpu/creator/concat.h"
#include "predict/src/operator/cpu/creator/reshape.h"

namespace tessaloom::predict {
namespace shapeops_op_bases_test {
namespace {

using test::Def;
using test::Pool;

flatbuffers::Offset<void> ConcatAxis(flatbuffers::FlatBufferBuilder& fbb, int axis) {
    return CreateConcat(fbb, axis).Union();
}

TEST(OpBasesTest, ConcatSumsTheAxisAndChecksTheRest) {
    Pool p;
    Tensor* a = p.F({1, 2, 3, 4});
    Tensor* b = p.F({1, 5, 3, 4});
    Tensor* out = p.Out();
    Def def(OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return ConcatAxis(fbb, -3); });
    OpConcat op({a, b}, {out}, def.get(), test::TestContext(), {CPU, OpT_Concat});
    ASSERT_EQ(op.InferShape({a, b}, {out}), 0);
    // -3 counted from the end of a rank-4 input.
    EXPECT_EQ(op.WorkingAxis(), 1);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 7, 3, 4}));
    Tensor* wrong = p.F({1, 5, 2, 4});
    EXPECT_EQ(op.InferShape({a, wrong}, {out}), -1);
    Tensor* ints = p.I({1, 5, 3, 4});
    EXPECT_EQ(op.InferShape({a, ints}, {out}), -1);
    EXPECT_EQ(op.InferShape({a, b}, {}), -1);
    // An axis beyond the rank of the inputs is refused.
    Def far(OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return ConcatAxis(fbb, 7); });
    OpConcat beyond({a, b}, {out}, far.get(), test::TestContext(), {CPU, OpT_Concat});
    EXPECT_EQ(beyond.InferShape({a, b}, {out}), -1);
    // NHWC numbering for framework type 4 on NCHW tensors: axis 3 is the channel.
    Def nhwc(OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return ConcatAxis(fbb, 3); }, 4);
    OpConcat tf({a, b}, {out}, nhwc.get(), test::TestContext(), {CPU, OpT_Concat});
    ASSERT_EQ(tf.InferShape({a, b}, {out}), 0);
    EXPECT_EQ(tf.WorkingAxis(), 1);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 7, 3, 4}));
}

TEST(OpBasesTest, ConcatCopiesAnyElementWidth) {
    Pool p;
    Tensor* a = p.Make<uint8_t>(DataType_DT_UINT8, {2, 1}, {1, 2});
    Tensor* b = p.Make<uint8_t>(DataType_DT_UINT8, {2, 2}, {3, 4, 5, 6});
    Tensor* out = p.Out(DataType_DT_UINT8);
    Def def(OpT_Concat, [](flatbuffers::FlatBufferBuilder& fbb) { return ConcatAxis(fbb, 1); });
    // Both inputs hold data: the output is computed while the shape is inferred.
    OpConcat op({a, b}, {out}, def.get(), test::TestContext(), {CPU, OpT_Concat});
    ASSERT_EQ(op.InferShape({a, b}, {out}), 0);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(test::Values<uint8_t>(out), (std::vector<uint8_t>{1, 3, 4, 2, 5, 6}));
}

TEST(OpBasesTest, ReshapeResolvesTheNewShape) {
    Pool p;
    const Tensor* twelve = p.F({3, 4});
    Def none(OpT_Reshape, nullptr);
    OpReshape resolver({}, {}, none.get(), test::TestContext());
    std::vector<int64_t> shape = {3, -1};
    EXPECT_EQ(resolver.CalNewShape(twelve, &shape), 0);
    EXPECT_EQ(shape, (std::vector<int64_t>{3, 4}));
    std::vector<int64_t> copied = {0, 2, 2};
    EXPECT_EQ(resolver.CalNewShape(twelve, &copied), 0);
    EXPECT_EQ(copied, (std::vector<int64_t>{3, 2, 2}));
    std::vector<int64_t> two = {-1, -1};
    EXPECT_EQ(resolver.CalNewShape(twelve, &two), -1);
    std::vector<int64_t> mismatch = {5};
    EXPECT_EQ(resolver.CalNewShape(twelve, &mismatch), -1);
    std::vector<int64_t> negative = {-3, -4};
    EXPECT_EQ(resolver.CalNewShape(twelve, &negative), -1);
}

TEST(OpBasesTest, ReshapeTakesItsShapeFromTheTableOrTheSecondInput) {
    Pool p;
    Def def(OpT_Reshape, [](flatbuffers::FlatBufferBuilder& fbb) {
        const std::vector<int64_t> s = {2, -1};
        return CreateReshape(fbb, 0, fbb.CreateVector(s)).Union();
    });
    Tensor* in = p.F({1, 3, 1, 2}, {1, 3, 5, 0, 2, 4, 6, 0}, Format_NC4HW4);
    Tensor* out = p.Out();
    OpReshape op({in}, {out}, def.get(), test::TestContext());
    ASSERT_EQ(op.InferShape({in}, {out}), 0);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{2, 3}));
    // Framework type 0 marks the result NHWC.
    EXPECT_EQ(out->GetFormat(), Format_NHWC);
    // Blocked input: the planar values come out in order.
    ASSERT_EQ(test::Run(&op, {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(out->GetFormat(), Format_NCHW);

    // Without a table shape the second input's data gives it.
    Def fromInput(OpT_Reshape, nullptr, 1);
    Tensor* data = p.F({2, 3});
    Tensor* shapeTensor = p.I({2}, {3, 2});
    Tensor* out2 = p.Out();
    OpReshape dynamic({data, shapeTensor}, {out2}, fromInput.get(), test::TestContext());
    ASSERT_EQ(dynamic.InferShape({data, shapeTensor}, {out2}), 0);
    EXPECT_EQ(out2->GetDims(), (std::vector<int64_t>{3, 2}));
    Tensor* noData = p.I({2});
    EXPECT_EQ(dynamic.InferShape({data, noData}, {out2}), -1);
}

}  // namespace
}  // namespace shapeops_op_bases_test
}  // namespace tessaloom::predict
