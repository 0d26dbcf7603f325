/*
 * Compares slice and strided-slice operators with a naive reference that computes each source
 * index on its own. The parameterized cases pair the raw request with its hand-resolved begin,
 * step and count on the input's axes, so both the resolving and the copying are checked. Inputs
 * are mostly created without data and filled after creation, which leaves the copying to the run;
 * tests that supply the data up front exercise slicing at creation instead. Refusals show as a
 * null operator, or as a nonzero run result where the problem appears only then.
 */
#include <gtest/gtest.h>

#include "predict/shapeops/shape_test_util.h"

namespace tessaloom::predict {
namespace shapeops_slice_test {
namespace {

using test::Def;
using test::Pool;

// Elements at begin + k * step per axis, k < count, in row-major order.
std::vector<float> RefSlice(const std::vector<float>& in, const std::vector<int64_t>& dims,
                            const std::vector<int64_t>& begin, const std::vector<int64_t>& step,
                            const std::vector<int64_t>& count) {
    // A count of 0 on any axis makes the total 0 and the result empty, so the divisions by inner
    // below never meet a zero.
    int64_t total = 1;
    for (int64_t c : count) {
        total *= c;
    }
    std::vector<float> out;
    for (int64_t o = 0; o < total; ++o) {
        // Peels one coordinate k per axis off the output index and folds it into the source index.
        // For dims {4, 6}, begin {1, 2}, unit steps and count {2, 3}, output 4 gives k = 1 on both
        // axes, so src is 1 + 1 = 2, then 2 * 6 + 2 + 1 = 15.
        int64_t rest = o, src = 0;
        for (size_t i = 0; i < dims.size(); ++i) {
            int64_t inner = 1;
            for (size_t j = i + 1; j < dims.size(); ++j) {
                inner *= count[j];
            }
            const int64_t k = rest / inner;
            rest %= inner;
            // A negative step needs no special handling as long as begin is the element visited
            // first.
            src = src * dims[i] + begin[i] + k * step[i];
        }
        out.push_back(in[static_cast<size_t>(src)]);
    }
    return out;
}

// Both lists are captured by value, so the function stays usable after the arguments are gone.
test::AttrFn SliceAttr(std::vector<int32_t> begin, std::vector<int32_t> size) {
    return [begin, size](flatbuffers::FlatBufferBuilder& b) {
        return CreateSlice(b, 0, b.CreateVector(begin), b.CreateVector(size)).Union();
    };
}

// One slice request as written in the attribute, with the range it should resolve to. The lists
// may be shorter than the rank, while the resolved ones cover each axis.
struct SliceCase {
    std::string name;
    std::vector<int64_t> dims;
    std::vector<int32_t> begin;
    std::vector<int32_t> size;
    std::vector<int64_t> refBegin;  // resolved, one per axis
    std::vector<int64_t> refCount;
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

class SliceAttrForm : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SliceAttrForm, MatchesTheReference) {
    const SliceCase& c = GetParam();
    Pool pool;
    int64_t n = 1;
    for (int64_t d : c.dims) {
        n *= d;
    }
    const std::vector<float> values = test::Iota(static_cast<size_t>(n));
    // Left without data so that creation works out the shape but cannot slice yet.
    Tensor* in = pool.F(c.dims);
    Tensor* out = pool.Out();
    auto op = test::Create(Def(OpT_Slice, SliceAttr(c.begin, c.size)), {in}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), c.refCount);
    in->MallocData(nullptr, 0);
    std::memcpy(in->GetData(), values.data(), values.size() * sizeof(float));
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    // Slice has no stride, so the reference is given a step of 1 on each axis.
    EXPECT_EQ(test::Floats(out),
              RefSlice(values, c.dims, c.refBegin, std::vector<int64_t>(c.dims.size(), 1), c.refCount));
}

// Size -1 means the rest of the axis: from 2 in an extent of 5 that is 3. A begin of -2 counts
// from the end and becomes 3. Axes beyond a short list are taken whole, so {5, 3, 4, 4} with one
// entry changes axis 0 alone. A size of 0 is accepted and gives an output without elements.
INSTANTIATE_TEST_SUITE_P(
    Lists, SliceAttrForm,
    ::testing::Values(SliceCase{"Rank3", {2, 3, 4}, {0, 1, 1}, {2, 2, 3}, {0, 1, 1}, {2, 2, 3}},
                      SliceCase{"RestOfAxis", {5}, {2}, {-1}, {2}, {3}},
                      SliceCase{"NegativeBegin", {5}, {-2}, {2}, {3}, {2}},
                      SliceCase{"LeadingAxesOnly", {5, 3, 4, 4}, {1}, {2}, {1, 0, 0, 0}, {2, 3, 4, 4}},
                      SliceCase{"Rank6", {2, 2, 1, 3, 2, 3}, {1, 0, 0, 1, 0, 1}, {1, 2, 1, 2, 2, 2},
                                {1, 0, 0, 1, 0, 1}, {1, 2, 1, 2, 2, 2}},
                      SliceCase{"EmptySize", {4, 3}, {1, 0}, {0, 3}, {1, 0}, {0, 3}}),
    [](const ::testing::TestParamInfo<SliceCase>& info) { return info.param.name; });

TEST(Slice, InputFormTakesBeginAndSizeFromTensors) {
    Pool pool;
    Tensor* in = pool.F({3, 4});
    Tensor* begin = pool.I({2}, {1, 1});
    // The -1 resolves to 4 - 1 = 3 columns. Rows 1 and 2 from column 1 on are then 5, 6, 7 and 9,
    // 10, 11.
    Tensor* size = pool.I({2}, {2, -1});
    Tensor* out = pool.Out();
    auto op = test::Create(Def(OpT_Slice, nullptr), {in, begin, size}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{2, 3}));
    in->MallocData(nullptr, 0);
    std::memcpy(in->GetData(), test::Iota(12).data(), 12 * sizeof(float));
    ASSERT_EQ(test::Run(op.get(), {in, begin, size}, {out}), 0);
    EXPECT_EQ(test::Floats(out), (std::vector<float>{5, 6, 7, 9, 10, 11}));
}

// A constant input is sliced at creation; running the folded node again
// keeps its lists instead of looking for inputs it does not have.
TEST(Slice, AFoldedSliceRunsAgain) {
    Pool pool;
    Tensor* in = pool.F({4}, {1, 2, 3, 4});
    Tensor* out = pool.Out();
    auto op = test::Create(Def(OpT_Slice, SliceAttr({1}, {2})), {in}, {out});
    ASSERT_NE(op, nullptr);
    // Read before any run, so these values can only come from creation.
    EXPECT_EQ(test::Floats(out), (std::vector<float>{2, 3}));
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), (std::vector<float>{2, 3}));
}

TEST(Slice, RefusesRangesOutsideTheInput) {
    Pool pool;
    // The refusals here: 3 + 3 = 6 passes the extent 5; -7 + 5 = -2 is still negative; the two
    // lists differ in length; there are three entries for rank 2; and there is neither an
    // attribute nor a begin and size input.
    EXPECT_EQ(test::Create(Def(OpT_Slice, SliceAttr({3}, {3})), {pool.F({5})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Slice, SliceAttr({-7}, {1})), {pool.F({5})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Slice, SliceAttr({0, 0}, {1})), {pool.F({5, 2})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Slice, SliceAttr({0, 0, 0}, {1, 1, 1})), {pool.F({5, 2})}, {pool.Out()}),
              nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Slice, nullptr), {pool.F({5})}, {pool.Out()}), nullptr);
    // The three-input form with non-constant lists is checked when it runs.
    Tensor* in = pool.F({5}, {});
    Tensor* begin = pool.I({1});
    Tensor* size = pool.I({1});
    Tensor* out = pool.Out();
    auto op = test::Create(Def(OpT_Slice, nullptr), {in, begin, size}, {out});
    // Creation has to succeed here because the list values do not exist yet.
    ASSERT_NE(op, nullptr);
    in->MallocData(nullptr, 0);
    begin->MallocData(nullptr, 0);
    size->MallocData(nullptr, 0);
    *static_cast<int32_t*>(begin->GetData()) = 4;
    *static_cast<int32_t*>(size->GetData()) = 3;
    // The values written after creation ask for 4 + 3 = 7 elements of an axis of 5, so the run has
    // to return an error instead of copying.
    EXPECT_NE(test::Run(op.get(), {in, begin, size}, {out}), 0);
}

TEST(Slice, RefusesRanksAndTypesItDoesNotServe) {
    Pool pool;
    // This tensor has no data, so creation gets by with the shape alone; the element type is
    // refused by the run, which returns -1.
    Tensor* half = pool.Make<uint16_t>(DataType_DT_FLOAT16, {4}, {});
    Tensor* out = pool.Out(DataType_DT_FLOAT16);
    auto op = test::Create(Def(OpT_Slice, SliceAttr({1}, {2})), {half}, {out});
    ASSERT_NE(op, nullptr);
    half->MallocData(nullptr, 0);
    EXPECT_EQ(test::Run(op.get(), {half}, {out}), -1);
    // Nine axes are refused even though the requested range itself fits and the input has data.
    Tensor* rank9 = pool.F({1, 1, 1, 1, 1, 1, 1, 1, 2}, {1, 2});
    EXPECT_EQ(test::Create(Def(OpT_Slice, SliceAttr({0}, {1})), {rank9}, {pool.Out()}), nullptr);
}

// One strided request with its expected output shape and the resolved ranges. outDims and the ref
// lists can differ in length: a new axis appears only in outDims, and a shrunk axis only in the
// ref lists, with a count of 1.
struct StridedCase {
    std::string name;
    std::vector<int64_t> dims;
    std::vector<int32_t> begin, end, stride;
    // Bit i of a mask refers to entry i of the lists, not to input axis i. The two drift apart
    // once an ellipsis or a new axis comes earlier.
    int beginMask, endMask, ellipsisMask, newAxisMask, shrinkMask;
    std::vector<int64_t> outDims;
    std::vector<int64_t> refBegin, refStep, refCount;  // on the input's own axes
};

void PrintTo(const StridedCase& c, std::ostream* os) { *os << c.name; }

class StridedSliceCases : public ::testing::TestWithParam<StridedCase> {};

TEST_P(StridedSliceCases, MatchesTheReference) {
    const StridedCase& c = GetParam();
    Pool pool;
    int64_t n = 1;
    for (int64_t d : c.dims) {
        n *= d;
    }
    const std::vector<float> values = test::Iota(static_cast<size_t>(n));
    Tensor* in = pool.F(c.dims);
    Tensor* out = pool.Out();
    // Capturing by reference is enough because the Def constructor calls the function at once and
    // does not keep it.
    Def def(OpT_StridedSlice, [&c](flatbuffers::FlatBufferBuilder& b) {
        return CreateStridedSlice(b, c.beginMask, c.endMask, c.ellipsisMask, c.newAxisMask, c.shrinkMask,
                                  b.CreateVector(c.begin), b.CreateVector(c.end), b.CreateVector(c.stride))
            .Union();
    });
    auto op = test::Create(def, {in}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), c.outDims);
    in->MallocData(nullptr, 0);
    std::memcpy(in->GetData(), values.data(), values.size() * sizeof(float));
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), RefSlice(values, c.dims, c.refBegin, c.refStep, c.refCount));
    // The dims are checked again because the run must not leave the output in the input's own
    // axes, for example {1, 6} where a shrunk axis calls for {6}.
    EXPECT_EQ(out->GetDims(), c.outDims);
}

// Begin mask 2 sets bit 1, so axis 1 starts at 0 and keeps 5 elements. In NewAxis, entry 0 adds
// the extent 1 and entry 1 moves on to input axis 0. StepTwo visits 1, 3, 5 and 0, 3. Reversed
// starts at -1 + 5 = 4 and stops before 0, visiting 4 and 2. In ReversedWhole the masks open both
// ends, and under a negative stride that means from the last element through the first, a range an
// end of 0 could not express.
INSTANTIATE_TEST_SUITE_P(
    Entries, StridedSliceCases,
    ::testing::Values(
        StridedCase{"Plain", {4, 6}, {1, 2}, {3, 5}, {1, 1}, 0, 0, 0, 0, 0, {2, 3}, {1, 2}, {1, 1}, {2, 3}},
        StridedCase{"BeginMask", {4, 6}, {1, 2}, {3, 5}, {1, 1}, 2, 0, 0, 0, 0, {2, 5}, {1, 0}, {1, 1}, {2, 5}},
        StridedCase{"EndMask", {4, 6}, {1, 2}, {3, 5}, {1, 1}, 0, 1, 0, 0, 0, {3, 3}, {1, 2}, {1, 1}, {3, 3}},
        StridedCase{"ShrinkRow", {4, 6}, {2, 0}, {3, 6}, {1, 1}, 0, 0, 0, 0, 1, {6}, {2, 0}, {1, 1}, {1, 6}},
        StridedCase{"Ellipsis", {4, 6}, {1, 2}, {3, 5}, {1, 1}, 0, 0, 1, 0, 0, {4, 3}, {0, 2}, {1, 1}, {4, 3}},
        StridedCase{"NewAxis", {2, 3}, {0, 0}, {1, 2}, {1, 1}, 0, 0, 0, 1, 0, {1, 2, 3}, {0, 0}, {1, 1}, {2, 3}},
        StridedCase{"StepTwo", {7, 4}, {1, 0}, {7, 4}, {2, 3}, 0, 0, 0, 0, 0, {3, 2}, {1, 0}, {2, 3}, {3, 2}},
        StridedCase{"Reversed", {5}, {-1}, {0}, {-2}, 0, 0, 0, 0, 0, {2}, {4}, {-2}, {2}},
        StridedCase{"ReversedWhole", {4}, {0}, {0}, {-1}, 1, 1, 0, 0, 0, {4}, {3}, {-1}, {4}},
        StridedCase{"NegativeIndices", {6}, {-4}, {-1}, {1}, 0, 0, 0, 0, 0, {3}, {2}, {1}, {3}},
        StridedCase{"EndPastTheAxisIsClamped", {3, 2}, {1, 0}, {9, 2}, {1, 1}, 0, 0, 0, 0, 0, {2, 2}, {1, 0},
                    {1, 1}, {2, 2}},
        StridedCase{"ShortListsTakeTrailingAxesWhole", {3, 2, 2}, {1}, {3}, {1}, 0, 0, 0, 0, 0, {2, 2, 2},
                    {1, 0, 0}, {1, 1, 1}, {2, 2, 2}}),
    [](const ::testing::TestParamInfo<StridedCase>& info) { return info.param.name; });

TEST(StridedSlice, RefusesAZeroStrideAndTwoInputs) {
    Pool pool;
    // The range 0 to 4 fits the input, so each refusal comes from what varies: a stride of 0, a
    // second input, or a stride list shorter than begin and end.
    auto attr = [](std::vector<int32_t> stride) {
        return [stride](flatbuffers::FlatBufferBuilder& b) {
            return CreateStridedSlice(b, 0, 0, 0, 0, 0, b.CreateVector(std::vector<int32_t>{0}),
                                      b.CreateVector(std::vector<int32_t>{4}), b.CreateVector(stride))
                .Union();
        };
    };
    EXPECT_EQ(test::Create(Def(OpT_StridedSlice, attr({0})), {pool.F({4})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_StridedSlice, attr({1})), {pool.F({4}), pool.F({4})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_StridedSlice, attr({})), {pool.F({4})}, {pool.Out()}), nullptr);
}

TEST(StridedSlice, AConstantInputIsSlicedAtCreation) {
    Pool pool;
    Tensor* in = pool.I({5}, {10, 11, 12, 13, 14});
    Tensor* out = pool.Out(DataType_DT_INT32);
    Def def(OpT_StridedSlice, [](flatbuffers::FlatBufferBuilder& b) {
        return CreateStridedSlice(b, 0, 0, 0, 0, 0, b.CreateVector(std::vector<int32_t>{0}),
                                  b.CreateVector(std::vector<int32_t>{5}), b.CreateVector(std::vector<int32_t>{2}))
            .Union();
    });
    auto op = test::Create(def, {in}, {out});
    ASSERT_NE(op, nullptr);
    // The input had data, so indices 0, 2 and 4 are already copied without a run. The buffers are
    // INT32, which shows that slicing is not limited to floats.
    EXPECT_EQ(test::Values<int32_t>(out), (std::vector<int32_t>{10, 12, 14}));
    // A second inference gives the same shape.
    ASSERT_EQ(op->InferShape({in}, {out}), 0);
    // The output already has dims and data when it is inferred again, and the count must still
    // come from the input: 5 elements at stride 2 round up to 3.
    EXPECT_EQ(out->GetDims(), std::vector<int64_t>{3});
}

}  // namespace
}  // namespace shapeops_slice_test
}  // namespace tessaloom::predict
