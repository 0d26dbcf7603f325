/*
 * Exercises operators that select, place or number elements: Gather, GatherNd, ScatterNd, Where,
 * OneHot and Unique. A test builds tensors in a Pool, creates the operator from a Def, checks the
 * inferred output shape, then runs it and compares values. Refusals come at two moments: creation
 * gives nullptr when shapes, types or input counts don't fit, while a bad coordinate found in the
 * data makes the run return -1. Whether a tensor holds data at creation matters, because an
 * operator with constant inputs may compute its result, or fail, right there.
 */
#include <gtest/gtest.h>

#include "predict/shapeops/shape_test_util.h"

namespace tessaloom::predict {
namespace shapeops_index_test {
namespace {

using test::Def;
using test::Pool;

// Both settings are captured by value, because the builder function is called only after this
// helper has returned.
test::AttrFn GatherAttr(int axis, int batchDims = 0) {
    return [axis, batchDims](flatbuffers::FlatBufferBuilder& b) { return CreateGather(b, axis, batchDims).Union(); };
}

// A null function stands for a node without an attribute table.
test::AttrFn NoTable() { return nullptr; }

// Three ways to the result: data that arrives after creation, inputs constant from the start, and
// indices stored as floats.
TEST(Gather, TakesSlicesAlongTheAxis) {
    Pool pool;
    const std::vector<float> params = test::Iota(12);
    {
        Tensor* p = pool.F({3, 4});
        Tensor* idx = pool.I({2}, {2, 0});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Gather, GatherAttr(0)), {p, idx}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{2, 4}));
        // The values are filled in only after creation, so the operator has to do its work in the
        // run rather than fold it. Index 2 takes the row 8 to 11, index 0 the row 0 to 3.
        p->MallocData(nullptr, 0);
        std::memcpy(p->GetData(), params.data(), 12 * sizeof(float));
        ASSERT_EQ(test::Run(op.get(), {p, idx}, {out}), 0);
        EXPECT_EQ(test::Floats(out), (std::vector<float>{8, 9, 10, 11, 0, 1, 2, 3}));
    }
    {
        Tensor* p = pool.F({3, 4}, params);
        // The index shape replaces the gathered axis: {3, 4} with {2, 2} on axis 1 gives {3, 2,
        // 2}. Row 1 holds 4 to 7, so indices 0, 3, 1, 1 give 4, 7, 5, 5.
        Tensor* idx = pool.I({2, 2}, {0, 3, 1, 1});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Gather, GatherAttr(1)), {p, idx}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{3, 2, 2}));
        std::vector<float> expected;
        for (int i = 0; i < 3; ++i) {
            for (int k : {0, 3, 1, 1}) {
                expected.push_back(params[static_cast<size_t>(i * 4 + k)]);
            }
        }
        EXPECT_EQ(test::Floats(out), expected);  // folded: both inputs constant
    }
    {
        Tensor* p = pool.F({3, 4}, params);
        // Float indices are cut towards zero: 1.7 takes row 1 and 0.2 takes row 0. No run is
        // needed, as both inputs are constant.
        Tensor* idx = pool.F({2}, {1.7f, 0.2f});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Gather, GatherAttr(0)), {p, idx}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(test::Floats(out), (std::vector<float>{4, 5, 6, 7, 0, 1, 2, 3}));
    }
}

// The axis has size 3, so 3 is the first index past the end, and -1 is refused too rather than
// counted from the end. The index has no data at creation, which is why creation succeeds and the
// refusal comes from the run.
TEST(Gather, IndicesOutsideTheAxisAreRefusedWithoutReading) {
    Pool pool;
    for (int32_t bad : {3, -1, 1000000}) {
        Tensor* p = pool.F({3, 4});
        Tensor* idx = pool.I({1});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Gather, GatherAttr(0)), {p, idx}, {out});
        ASSERT_NE(op, nullptr);
        p->MallocData(nullptr, 0);
        idx->MallocData(nullptr, 0);
        *static_cast<int32_t*>(idx->GetData()) = bad;
        EXPECT_EQ(test::Run(op.get(), {p, idx}, {out}), -1) << bad;
    }
    // A constant bad index fails creation.
    EXPECT_EQ(
        test::Create(Def(OpT_Gather, GatherAttr(0)), {pool.F({3, 4}, test::Iota(12)), pool.I({1}, {3})}, {pool.Out()}),
        nullptr);
    // Refused by shape or attribute alone: a batch dimension count of 1, an axis equal to the rank
    // of the parameters, and an index tensor without dimensions.
    EXPECT_EQ(test::Create(Def(OpT_Gather, GatherAttr(0, 1)), {pool.F({3, 4}), pool.I({1})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Gather, GatherAttr(2)), {pool.F({3, 4}), pool.I({1})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Gather, GatherAttr(0)),
                           {pool.F({3, 4}), pool.Make<int32_t>(DataType_DT_INT32, {}, {})}, {pool.Out()}),
              nullptr);
}

// The last index dimension says how many leading axes a row addresses, and the remaining axes are
// copied as a block.
TEST(GatherNd, TakesTheBlocksTheRowsAddress) {
    Pool pool;
    const std::vector<float> params = test::Iota(6);
    struct Case {
        std::vector<int64_t> idxDims;
        std::vector<int32_t> idx;
        std::vector<int64_t> outDims;
        std::vector<float> expected;
    };
    // On {2, 3} parameters holding 0 to 5, rows (1, 0) and (0, 2) address the single values 3 and
    // 2. The one-coordinate row (1) takes the whole row 3, 4, 5. Rows with no coordinates address
    // the entire tensor, so two of them give two copies.
    for (const Case& c : {Case{{2, 2}, {1, 0, 0, 2}, {2}, {3, 2}}, Case{{1, 1}, {1}, {1, 3}, {3, 4, 5}},
                          Case{{2, 0}, {}, {2, 2, 3}, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}}}) {
        Tensor* p = pool.F({2, 3}, params);
        Tensor* idx = pool.Make<int32_t>(DataType_DT_INT32, c.idxDims, c.idx);
        // A {2, 0} index has no values to hand over, so its buffer is requested explicitly.
        if (c.idx.empty()) {
            idx->MallocData(nullptr, 0);
        }
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_GatherNd, NoTable()), {p, idx}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetDims(), c.outDims);
        ASSERT_EQ(test::Run(op.get(), {p, idx}, {out}), 0);
        EXPECT_EQ(test::Floats(out), c.expected);
    }
    Tensor* p = pool.F({2, 3}, params);
    Tensor* out = pool.Out();
    // Row 2 lies outside the first axis of size 2. Though this index is constant, creation
    // succeeds and the run reports the error, unlike the constant bad index of Gather.
    Tensor* bad = pool.I({1, 2}, {2, 0});
    auto op = test::Create(Def(OpT_GatherNd, NoTable()), {p, bad}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(test::Run(op.get(), {p, bad}, {out}), -1);
    // Three coordinates can't address parameters of rank 2.
    EXPECT_EQ(test::Create(Def(OpT_GatherNd, NoTable()), {p, pool.I({1, 3}, {0, 0, 0})}, {pool.Out()}), nullptr);
}

TEST(ScatterNd, PlacesUpdateRowsIntoZeros) {
    Pool pool;
    {
        // Index row i names the output row that receives update row i: the first update goes to
        // row 2, the second to row 0, and rows 1 and 3 stay zero.
        Tensor* idx = pool.I({2, 1}, {2, 0});
        Tensor* upd = pool.F({2, 3}, {1, 2, 3, 4, 5, 6});
        Tensor* shape = pool.I({2}, {4, 3});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Scatter, NoTable()), {idx, upd, shape}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{4, 3}));
        ASSERT_EQ(test::Run(op.get(), {idx, upd, shape}, {out}), 0);
        EXPECT_EQ(test::Floats(out), (std::vector<float>{4, 5, 6, 0, 0, 0, 1, 2, 3, 0, 0, 0}));
    }
    {
        // Both updates aim at row 1. The later one overwrites the earlier, giving 3, 4 and not the
        // sum 4, 6.
        Tensor* idx = pool.I({2, 1}, {1, 1});
        Tensor* upd = pool.F({2, 2}, {1, 2, 3, 4});
        Tensor* shape = pool.I({2}, {2, 2});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Scatter, NoTable()), {idx, upd, shape}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {idx, upd, shape}, {out}), 0);
        EXPECT_EQ(test::Floats(out), (std::vector<float>{0, 0, 3, 4}));
    }
    {
        // Full coordinates place single values: in a {4, 5} output, (1, 2) is element 1 * 5 + 2 =
        // 7 and (3, 0) is element 15. The output shape is accepted as floats here.
        Tensor* idx = pool.I({2, 2}, {1, 2, 3, 0});
        Tensor* upd = pool.F({2}, {7, 8});
        Tensor* shape = pool.F({2}, {4, 5});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Scatter, NoTable()), {idx, upd, shape}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {idx, upd, shape}, {out}), 0);
        std::vector<float> expected(20, 0.0f);
        expected[7] = 7;
        expected[15] = 8;
        EXPECT_EQ(test::Floats(out), expected);
    }
}

TEST(ScatterNd, RefusesShapesAndCoordinatesOutsideTheOutput) {
    Pool pool;
    // An update row must be as wide as an output row, here 3 and not 4.
    EXPECT_EQ(test::Create(Def(OpT_Scatter, NoTable()), {pool.I({2, 1}, {0, 1}), pool.F({2, 4}), pool.I({2}, {4, 3})},
                           {pool.Out()}),
              nullptr);
    // A shape tensor of 8-bit values is refused, as is a node without the shape input below.
    EXPECT_EQ(test::Create(Def(OpT_Scatter, NoTable()),
                           {pool.I({2, 1}, {0, 1}), pool.F({2, 3}), pool.Make<uint8_t>(DataType_DT_UINT8, {2}, {4, 3})},
                           {pool.Out()}),
              nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Scatter, NoTable()), {pool.I({2, 1}, {0, 1}), pool.F({2, 3})}, {pool.Out()}),
              nullptr);
    // Rows run from 0 to 3, so 4 is one too far and -1 is not wrapped. The shapes fit, so only the
    // run can notice.
    for (int32_t bad : {4, -1}) {
        Tensor* idx = pool.I({2, 1}, {0, bad});
        Tensor* upd = pool.F({2, 3}, test::Iota(6));
        Tensor* shape = pool.I({2}, {4, 3});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Scatter, NoTable()), {idx, upd, shape}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(test::Run(op.get(), {idx, upd, shape}, {out}), -1) << bad;
    }
}

TEST(Where, PicksByTheCondition) {
    Pool pool;
    {
        // Being nonzero is not enough to pick x: 1.0 takes 1 from x, while 2.0 takes 9 from y just
        // as 0.0 takes 8.
        Tensor* cond = pool.F({3}, {1.0f, 0.0f, 2.0f});
        Tensor* x = pool.F({3}, {1, 2, 3});
        Tensor* y = pool.F({3}, {7, 8, 9});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Where, NoTable()), {cond, x, y}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {cond, x, y}, {out}), 0);
        EXPECT_EQ(test::Floats(out), (std::vector<float>{1, 8, 9}));
    }
    {
        // A condition of three values is applied to each row of the {2, 3} inputs: the first
        // column comes from y, the other two from x.
        Tensor* cond = pool.F({3}, {0.0f, 1.0f, 1.0f});
        Tensor* x = pool.I({2, 3}, {1, 2, 3, 4, 5, 6});
        Tensor* y = pool.I({2, 3}, {-1, -2, -3, -4, -5, -6});
        Tensor* out = pool.Out(DataType_DT_INT32);
        auto op = test::Create(Def(OpT_Where, NoTable()), {cond, x, y}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {cond, x, y}, {out}), 0);
        EXPECT_EQ(test::Values<int32_t>(out), (std::vector<int32_t>{-1, 2, 3, -4, 5, 6}));
    }
    {
        // With the condition alone the output is an int32 table. The condition holds no data, so
        // only shape and type are checked: 6 matches its element count, and there are 3 columns
        // although its rank is 2.
        Tensor* cond = pool.F({2, 3});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Where, NoTable()), {cond}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{6, 3}));
        EXPECT_EQ(out->GetDataType(), DataType_DT_INT32);
    }
    // Refused in turn: a condition with only one of the two value inputs, a condition of 2 against
    // values of 3, and value inputs of different sizes.
    EXPECT_EQ(test::Create(Def(OpT_Where, NoTable()), {pool.F({3}), pool.F({3})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Where, NoTable()), {pool.F({2}), pool.F({3}), pool.F({3})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Where, NoTable()), {pool.F({3}), pool.F({3}), pool.F({4})}, {pool.Out()}), nullptr);
}

test::AttrFn OneHotAttr(int axis) {
    return [axis](flatbuffers::FlatBufferBuilder& b) { return CreateOneHot(b, axis).Union(); };
}

// The depth of 3 adds an axis of that size at the given position, -1 meaning last. Only the place
// matching the index gets the "on" value.
TEST(OneHot, ExpandsIndices) {
    struct Case {
        int axis;
        std::vector<int64_t> idxDims;
        std::vector<int32_t> idx;
        std::vector<int64_t> outDims;
        std::vector<float> expected;
    };
    // The first two cases expect equal values because the index order 0, 2, 1 is its own inverse,
    // so its table is symmetric. In the third case -1 and 3 fall outside 0 to 2; they give rows of
    // "off" values, not an error.
    for (const Case& c : {Case{-1, {3}, {0, 2, 1}, {3, 3}, {1, 0, 0, 0, 0, 1, 0, 1, 0}},
                          Case{0, {3}, {0, 2, 1}, {3, 3}, {1, 0, 0, 0, 0, 1, 0, 1, 0}},
                          Case{-1, {2}, {-1, 3}, {2, 3}, {0, 0, 0, 0, 0, 0}},
                          Case{-1, {2, 2}, {0, 1, 2, 0}, {2, 2, 3}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}}}) {
        Pool pool;
        Tensor* idx = pool.Make<int32_t>(DataType_DT_INT32, c.idxDims, c.idx);
        Tensor* depth = pool.I({1}, {3});
        Tensor* on = pool.F({1}, {1.0f});
        Tensor* off = pool.F({1}, {0.0f});
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_OneHot, OneHotAttr(c.axis)), {idx, depth, on, off}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetDims(), c.outDims);
        ASSERT_EQ(test::Run(op.get(), {idx, depth, on, off}, {out}), 0);
        EXPECT_EQ(test::Floats(out), c.expected);
    }
    Pool pool;
    Tensor* idx = pool.I({2}, {0, 1});
    // All four inputs are needed.
    EXPECT_EQ(test::Create(Def(OpT_OneHot, OneHotAttr(-1)), {idx, pool.I({1}, {3}), pool.F({1}, {1})}, {pool.Out()}),
              nullptr);
    // The depth must hold data at creation, since it sets a size of the output.
    EXPECT_EQ(test::Create(Def(OpT_OneHot, OneHotAttr(-1)), {idx, pool.I({1}), pool.F({1}, {1}), pool.F({1}, {0})},
                           {pool.Out()}),
              nullptr);
    // Indices of rank 1 give an output of rank 2, which has no axis 3.
    EXPECT_EQ(test::Create(Def(OpT_OneHot, OneHotAttr(3)), {idx, pool.I({1}, {3}), pool.F({1}, {1}), pool.F({1}, {0})},
                           {pool.Out()}),
              nullptr);
    // The "on" and "off" values must share one type; here they are float16 and float32.
    EXPECT_EQ(
        test::Create(Def(OpT_OneHot, OneHotAttr(-1)),
                     {idx, pool.I({1}, {3}), pool.Make<uint16_t>(DataType_DT_FLOAT16, {1}, {1}), pool.F({1}, {0})},
                     {pool.Out()}),
        nullptr);
}

// The second output maps each input element to its place in the value list: 3, 1, 3, 2 gives
// values 3, 1, 2 and positions 0, 1, 0, 2. The first case alone would not tell this order from a
// sorted one.
TEST(Unique, ListsValuesInFirstAppearanceOrder) {
    struct Case {
        std::vector<int32_t> in;
        std::vector<int32_t> values;
        std::vector<int32_t> positions;
    };
    for (const Case& c : {Case{{1, 1, 2, 4, 4, 4, 7, 8, 8}, {1, 2, 4, 7, 8}, {0, 0, 1, 2, 2, 2, 3, 4, 4}},
                          Case{{3, 1, 3, 2}, {3, 1, 2}, {0, 1, 0, 2}}, Case{{5}, {5}, {0}}}) {
        Pool pool;
        Tensor* in = pool.I({static_cast<int64_t>(c.in.size())}, c.in);
        Tensor* values = pool.Out(DataType_DT_INT32);
        Tensor* positions = pool.Out(DataType_DT_INT32);
        auto op = test::Create(Def(OpT_Unique, NoTable()), {in}, {values, positions});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {in}, {values, positions}), 0);
        EXPECT_EQ(test::Values<int32_t>(values), c.values);
        EXPECT_EQ(test::Values<int32_t>(positions), c.positions);
    }
    Pool pool;
    // Only rank-1 input is taken, and a third output is refused.
    EXPECT_EQ(test::Create(Def(OpT_Unique, NoTable()), {pool.I({2, 2})}, {pool.Out(), pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Unique, NoTable()), {pool.I({2})}, {pool.Out(), pool.Out(), pool.Out()}), nullptr);
}

// The two zeros compare equal but differ in their sign bit, so comparing raw bytes would list
// three values. The check of the values uses float equality as well and doesn't fix which zero is
// kept.
TEST(Unique, FloatZerosAreOneValue) {
    Pool pool;
    Tensor* in = pool.F({3}, {0.0f, -0.0f, 1.5f});
    Tensor* values = pool.Out();
    Tensor* positions = pool.Out(DataType_DT_INT32);
    auto op = test::Create(Def(OpT_Unique, NoTable()), {in}, {values, positions});
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(test::Run(op.get(), {in}, {values, positions}), 0);
    EXPECT_EQ(test::Floats(values), (std::vector<float>{0.0f, 1.5f}));
    EXPECT_EQ(test::Values<int32_t>(positions), (std::vector<int32_t>{0, 0, 1}));
}

}  // namespace
}  // namespace shapeops_index_test
}  // namespace tessaloom::predict
