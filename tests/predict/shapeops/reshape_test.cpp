/*
 * Creates reshape, squeeze, expand-dims, shape and rank operators through the shared helpers and
 * checks the shapes, layouts and values they produce. A typical test builds a definition, creates
 * the operator, asserts the output dims that creation has already set, then runs it and compares
 * the elements in row-major order. Tensors belong to a pool that has to outlive the run, since the
 * operator is handed raw pointers. Refusal shows as a null result from creation. The
 * blocked-layout tests pack their input first, so a plain byte copy would come out in the wrong
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "predict/shapeops/shape_test_util.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {
namespace shapeops_reshape_test {
namespace {

using test::Def;
using test::Pool;

// The shape is captured by value because the returned function runs later, inside the Def
// constructor. CreateVector is evaluated as an argument, so the vector is finished before the
// table is started; FlatBuffers does not allow one to be built inside the other.
test::AttrFn ReshapeTo(std::vector<int64_t> shape) {
    return [shape](flatbuffers::FlatBufferBuilder& b) {
        return CreateReshape(b, 0, b.CreateVector(shape)).Union();
    };
}

// Sizes held as floats: a value no 64-bit integer holds, or NaN, is refused
// rather than converted.
TEST(ReadAsInt64, RefusesFloatsNoIntegerHolds) {
    Pool pool;
    std::vector<int64_t> out;
    // Fractions are cut toward zero, so 7.9 reads as 7 and not 8.
    EXPECT_TRUE(ReadAsInt64(pool.F({3}, {1.0f, -1.0f, 7.9f}), &out));
    EXPECT_EQ(out, (std::vector<int64_t>{1, -1, 7}));
    // 1.7e38 is an ordinary finite float but lies far above 2^63, about 9.2e18, and -1e19 lies
    // below -2^63.
    for (float bad : {1.7e38f, -1e19f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        // The valid 2.0 comes first on purpose: it would be left in the list if a refusal kept
        // what had been read so far. In the first round the list also still holds 1, -1, 7 from
        // above, so stale values would show too.
        EXPECT_FALSE(ReadAsInt64(pool.F({2}, {2.0f, bad}), &out)) << bad;
        EXPECT_TRUE(out.empty()) << bad;
    }
}

// One reshape request against an input shape. In a request, 0 copies the input extent at the same
// position and -1 takes whatever element count is left over.
struct ReshapeCase {
    std::string name;
    std::vector<int64_t> in;
    std::vector<int64_t> request;
    std::vector<int64_t> expected;  // empty with ok false: refused
    bool ok;
};

void PrintTo(const ReshapeCase& c, std::ostream* os) { *os << c.name; }

class ReshapeShapes : public ::testing::TestWithParam<ReshapeCase> {};

TEST_P(ReshapeShapes, ResolvesOrRefuses) {
    const ReshapeCase& c = GetParam();
    Pool pool;
    // No values are given, so the target shape has to be resolved from the dims alone.
    Tensor* in = pool.F(c.in);
    Tensor* out = pool.Out();
    Def def(OpT_Reshape, ReshapeTo(c.request));
    auto op = test::Create(def, {in}, {out});
    // A refused case has no operator, so the output is not looked at.
    if (!c.ok) {
        EXPECT_EQ(op, nullptr);
        return;
    }
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), c.expected);
}

// With 24 elements, {0, -1} copies the 2 and leaves 24 / 2 = 12. For {0, 5} the copied extent is
// 0, so there is nothing to divide by, and the open dim is expected to be 0. {3, -1} over 10
// elements leaves a remainder of 1 and is refused, as is a 0 at position 1 of a rank-1 input,
// which has no extent there to copy.
INSTANTIATE_TEST_SUITE_P(
    Requests, ReshapeShapes,
    ::testing::Values(ReshapeCase{"ZeroCopiesAndMinusOneFills", {2, 3, 4}, {0, -1}, {2, 12}, true},
                      ReshapeCase{"Exact", {2, 3, 4}, {4, 6}, {4, 6}, true},
                      ReshapeCase{"EmptyInputExtent", {0, 5}, {0, -1}, {0, 0}, true},
                      ReshapeCase{"TwoOpenDims", {2, 3}, {-1, -1}, {}, false},
                      ReshapeCase{"NegativeDim", {2, 3}, {-2, 6}, {}, false},
                      ReshapeCase{"SizeDiffers", {2, 3, 4}, {4, 5}, {}, false},
                      ReshapeCase{"OpenDimWithRemainder", {2, 5}, {3, -1}, {}, false},
                      ReshapeCase{"ZeroPastTheInputRank", {6}, {2, 0}, {}, false}),
    [](const ::testing::TestParamInfo<ReshapeCase>& info) { return info.param.name; });

TEST(Reshape, CopiesTheElementsAndTakesTheShapeInput) {
    Pool pool;
    Tensor* in = pool.F({2, 3});
    // The attribute asks for {6}, but the shape input takes precedence: 2.9 is cut to 2 and -1
    // becomes 6 / 2 = 3. A result of {6} would mean the input had been ignored.
    Tensor* shape = pool.F({2}, {2.9f, -1.0f});
    Tensor* out = pool.Out();
    Def def(OpT_Reshape, ReshapeTo({6}));
    auto op = test::Create(def, {in, shape}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{2, 3}));
    // The data arrives after creation, so the elements compared below have to be copied by the
    // run.
    in->MallocData(nullptr, 0);
    std::memcpy(in->GetData(), test::Iota(6).data(), 6 * sizeof(float));
    ASSERT_EQ(test::Run(op.get(), {in, shape}, {out}), 0);
    EXPECT_EQ(test::Floats(out), test::Iota(6));
}

TEST(Reshape, LayoutFollowsTheFramework) {
    Pool pool;
    Tensor* out0 = pool.Out();
    // The last argument is fmk. Both inputs and both placeholders start as NCHW, so the NHWC
    // expected for fmk 0 shows that the output layout comes from the definition and not from the
    // input.
    Def nhwc(OpT_Reshape, ReshapeTo({-1}), 0);
    ASSERT_NE(test::Create(nhwc, {pool.F({2, 2})}, {out0}), nullptr);
    EXPECT_EQ(out0->GetFormat(), Format_NHWC);
    Tensor* out2 = pool.Out();
    Def nchw(OpT_Reshape, ReshapeTo({-1}), 2);
    ASSERT_NE(test::Create(nchw, {pool.F({2, 2})}, {out2}), nullptr);
    EXPECT_EQ(out2->GetFormat(), Format_NCHW);
}

TEST(Reshape, ABlockedInputIsWrittenPlain) {
    Pool pool;
    const std::vector<int64_t> dims = {1, 3, 2, 2};
    Tensor* in = pool.F(dims, {}, Format_NC4HW4);
    Tensor* out = pool.Out();
    Def def(OpT_Reshape, ReshapeTo({3, 4}), 2);
    auto op = test::Create(def, {in}, {out});
    ASSERT_NE(op, nullptr);
    in->MallocData(nullptr, 0);
    // Three channels fill one block of four, so 12 elements become 16 floats with a zero in each
    // fourth lane: 0, 4, 8, 0, 1, 5, 9, 0 and so on. The tensor's NC4HW4 buffer has to be sized
    // with the channels rounded up to 4 to hold them.
    const std::vector<float> packed = test::PackC4(test::Iota(12), dims);
    std::memcpy(in->GetData(), packed.data(), packed.size() * sizeof(float));
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(out->GetFormat(), Format_NCHW);
    // The values count up again from 0 to 11, which requires unpacking by channel and dropping the
    // padding before the elements are laid out as {3, 4}.
    EXPECT_EQ(test::Floats(out), test::Iota(12));
}

TEST(Reshape, ShapeInputWithoutDataIsRefused) {
    Pool pool;
    Def def(OpT_Reshape, nullptr);
    // The shape tensor has dims but no values, and there is no attribute to fall back on, so the
    // target shape is unknown at creation.
    EXPECT_EQ(test::Create(def, {pool.F({2, 2}), pool.I({2})}, {pool.Out()}), nullptr);
}

// One squeeze request. An empty axes list asks for every axis of extent 1 to be dropped.
struct SqueezeCase {
    std::string name;
    std::vector<int64_t> in;
    std::vector<int32_t> axes;
    std::vector<int64_t> expected;
};

void PrintTo(const SqueezeCase& c, std::ostream* os) { *os << c.name; }

class SqueezeShapes : public ::testing::TestWithParam<SqueezeCase> {};

TEST_P(SqueezeShapes, DropsTheAxes) {
    const SqueezeCase& c = GetParam();
    Pool pool;
    int64_t n = 1;
    for (int64_t d : c.in) {
        n *= d;
    }
    // Values start at 1 so that an output buffer left at zero differs from the first element on.
    Tensor* in = pool.F(c.in, test::Iota(static_cast<size_t>(n), 1));
    Tensor* out = pool.Out();
    const std::vector<int32_t> axes = c.axes;
    Def def(OpT_Squeeze, [axes](flatbuffers::FlatBufferBuilder& b) {
        return CreateSqueeze(b, b.CreateVector(axes)).Union();
    });
    auto op = test::Create(def, {in}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), c.expected);
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    // The expected length is taken from the output's own shape, so this line checks values and
    // order, while the dims assertion above checks the count.
    EXPECT_EQ(test::Floats(out), test::Iota(static_cast<size_t>(out->GetShapeSize()), 1));
}

// Listed axes behave as if matched in one forward walk: {2, 0} drops axis 2, but axis 0 has been
// passed by then and stays, giving {1, 3, 5}. For {1, 1}, listing both axes keeps one of them and
// gives {1}, whereas the empty list leaves no axis at all.
INSTANTIATE_TEST_SUITE_P(Axes, SqueezeShapes,
                         ::testing::Values(SqueezeCase{"AllOnes", {1, 3, 1, 5}, {}, {3, 5}},
                                           SqueezeCase{"NothingLeft", {1, 1}, {}, {}},
                                           SqueezeCase{"Listed", {1, 3, 1, 5}, {0, 2}, {3, 5}},
                                           SqueezeCase{"OutOfOrderStopsEarly", {1, 3, 1, 5}, {2, 0}, {1, 3, 5}},
                                           SqueezeCase{"DetectorHead", {1, 1, 1, 7}, {1, 2}, {1, 7}},
                                           SqueezeCase{"AllListed", {1, 1}, {0, 1}, {1}}),
                         [](const ::testing::TestParamInfo<SqueezeCase>& info) { return info.param.name; });

test::AttrFn ExpandAt(int dim) {
    return [dim](flatbuffers::FlatBufferBuilder& b) { return CreateExpandDims(b, dim).Union(); };
}

TEST(ExpandDims, InsertsAUnitAxis) {
    struct Case {
        int dim;
        std::vector<int64_t> expected;
    };
    // A negative dim counts from the output rank, which is 3 here: -1 becomes 2 and appends the
    // axis, -3 becomes 0 and puts it in front.
    for (const Case& c : {Case{0, {1, 2, 3}}, Case{2, {2, 3, 1}}, Case{-1, {2, 3, 1}}, Case{-3, {1, 2, 3}}}) {
        Pool pool;
        Tensor* in = pool.F({2, 3}, test::Iota(6));
        Tensor* out = pool.Out();
        Def def(OpT_ExpandDims, ExpandAt(c.dim));
        auto op = test::Create(def, {in}, {out});
        ASSERT_NE(op, nullptr) << c.dim;
        EXPECT_EQ(out->GetDims(), c.expected) << c.dim;
        ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
        EXPECT_EQ(test::Floats(out), test::Iota(6));
    }
}

TEST(ExpandDims, RefusesADimPastTheRank) {
    Pool pool;
    // For rank 2 the accepted dims run from -3 to 2, so 3 and -4 are the nearest values outside on
    // either side. The last case has a valid dim and is refused for its second input.
    EXPECT_EQ(test::Create(Def(OpT_ExpandDims, ExpandAt(3)), {pool.F({2, 3})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_ExpandDims, ExpandAt(-4)), {pool.F({2, 3})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_ExpandDims, ExpandAt(0)), {pool.F({2}), pool.F({2})}, {pool.Out()}), nullptr);
}

// Gives an attribute table that is present but has no fields, unlike an empty AttrFn, which leaves
// the table out.
test::AttrFn EmptyTable(OpT type) {
    return [type](flatbuffers::FlatBufferBuilder& b) {
        const auto start = b.StartTable();
        (void)type;
        return flatbuffers::Offset<void>(b.EndTable(start));
    };
}

TEST(Shape, WritesTheExtentsAtCreation) {
    Pool pool;
    Tensor* out = pool.Out();
    // The input has dims but no data, and nothing is run before the values are read, so they come
    // from creation. The placeholder starts as float, and creation has to switch it to INT32.
    auto op = test::Create(Def(OpT_Shape, EmptyTable(OpT_Shape)), {pool.F({1, 3, 224, 224})}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDataType(), DataType_DT_INT32);
    EXPECT_EQ(test::Values<int32_t>(out), (std::vector<int32_t>{1, 3, 224, 224}));
    EXPECT_EQ(test::Create(Def(OpT_Shape, EmptyTable(OpT_Shape)), {pool.F({1}), pool.F({1})}, {pool.Out()}),
              nullptr);
}

TEST(Rank, WritesTheRank) {
    struct Case {
        std::vector<int64_t> dims;
        int32_t expected;
    };
    // A single element of shape {1} counts as a scalar and gives 0. That exception does not reach
    // {1, 1}, which also holds one element but gives 2.
    for (const Case& c : {Case{{5}, 1}, Case{{1}, 0}, Case{{1, 1}, 2}, Case{{2, 3, 4}, 3}}) {
        Pool pool;
        Tensor* in = pool.F(c.dims);
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Rank, EmptyTable(OpT_Rank)), {in}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
        EXPECT_EQ(test::Values<int32_t>(out), std::vector<int32_t>{c.expected});
    }
}

}  // namespace
}  // namespace shapeops_reshape_test
}  // namespace tessaloom::predict

namespace tessaloom::predict {
namespace shapeops_reshape_test {
namespace {

// The detector's heads squeeze blocked convolution outputs: the data leaves
// the blocks, as only 4-D tensors stay blocked.
TEST(Squeeze, ABlockedInputIsWrittenPlain) {
    test::Pool pool;
    // Six channels take two blocks, and the second has two padding lanes. The packed data reads 0,
    // 2, 4, 6, 1, 3, 5, 7, 8, 10, 0, 0, 9, 11, 0, 0, so copying it straight through would fail the
    // value check.
    const std::vector<int64_t> dims = {1, 6, 1, 2};
    Tensor* in = pool.F(dims, test::PackC4(test::Iota(12), dims), Format_NC4HW4);
    Tensor* out = pool.Out();
    test::Def def(OpT_Squeeze, [](flatbuffers::FlatBufferBuilder& b) {
        return CreateSqueeze(b, b.CreateVector(std::vector<int32_t>{0, 2})).Union();
    });
    auto op = test::Create(def, {in}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{6, 2}));
    // The definition leaves fmk at 0, for which the reshape test expects NHWC; squeezing a blocked
    // input is expected to give NCHW all the same.
    EXPECT_EQ(out->GetFormat(), Format_NCHW);
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), test::Iota(12));
}

TEST(ExpandDims, ABlockedInputIsWrittenPlain) {
    test::Pool pool;
    // Five channels leave one used lane in the second block, so 10 elements occupy 16 packed
    // floats. The new axis makes the output rank 5, which cannot stay blocked.
    const std::vector<int64_t> dims = {1, 5, 1, 2};
    Tensor* in = pool.F(dims, test::PackC4(test::Iota(10), dims), Format_NC4HW4);
    Tensor* out = pool.Out();
    auto op = test::Create(test::Def(OpT_ExpandDims,
                                     [](flatbuffers::FlatBufferBuilder& b) { return CreateExpandDims(b, 0).Union(); }),
                           {in}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetFormat(), Format_NCHW);
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), test::Iota(10));
}

}  // namespace
}  // namespace shapeops_reshape_test
}  // namespace tessaloom::predict

namespace tessaloom::predict {
namespace shapeops_reshape_test {
namespace {

TEST(Shape, OfAScalarIsEmpty) {
    test::Pool pool;
    Tensor* out = pool.Out();
    // A scalar has no extents to list, so the result is one axis of length 0, not an empty dims
    // list. The operator is also created here without an attribute table.
    auto op = test::Create(test::Def(OpT_Shape, nullptr), {pool.F({})}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), std::vector<int64_t>{0});
}

}  // namespace
}  // namespace shapeops_reshape_test
}  // namespace tessaloom::predict
