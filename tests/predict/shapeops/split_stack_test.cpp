/*
 * Runs the operators that split, stack, unstack, tile, reverse and crop tensors on small inputs
 * and compares the result with values worked out by index arithmetic in the test itself. A helper
 * such as SplitAttr packs the attributes, Create turns them into an operator and sets the output
 * shapes, and Run fills the outputs. Inputs mostly hold 0, 1, 2 and so on, so a wrong value names
 * the position it was read from. Refusals show up in two places: as a null operator from Create,
 * or as -1 from Run when the problem lies in the data or element type met there.
 */
#include <gtest/gtest.h>

#include "predict/shapeops/shape_test_util.h"

namespace tessaloom::predict {
namespace shapeops_split_stack_test {
namespace {

using test::Def;
using test::Pool;

// The lambda copies count, sizes and axis, because it is called with a builder after this function
// has returned. CreateVector is an argument of CreateSplit and so finishes before the table is
// started; FlatBuffers does not allow a vector to be built inside an open table. The other
// attribute helpers follow the same pattern.
test::AttrFn SplitAttr(int count, std::vector<int32_t> sizes, int axis) {
    return [count, sizes, axis](flatbuffers::FlatBufferBuilder& b) {
        return CreateSplit(b, count, b.CreateVector(sizes), axis).Union();
    };
}

TEST(Split, CutsBySizesAndIntoEqualParts) {
    struct Case {
        std::vector<int32_t> sizes;
        int count;
        std::vector<int64_t> extents;
    };
    // Empty sizes mean count equal parts of the 10 columns. With count 3 each part gets 10 / 3 = 3
    // columns and column 9 lands in no output; with count 2 the parts of 5 use up the axis.
    for (const Case& c : {Case{{2, 5, 3}, 3, {2, 5, 3}}, Case{{}, 3, {3, 3, 3}}, Case{{}, 2, {5, 5}}}) {
        Pool pool;
        const std::vector<float> values = test::Iota(20);
        Tensor* in = pool.F({2, 10}, values);
        std::vector<Tensor*> outs;
        for (int i = 0; i < c.count; ++i) {
            outs.push_back(pool.Out());
        }
        auto op = test::Create(Def(OpT_Split, SplitAttr(c.count, c.sizes, 1)), {in}, outs);
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {in}, outs), 0);
        // Where the current part starts on the split axis. It grows by the extent of each finished
        // part, so the outputs must be checked in order.
        int64_t offset = 0;
        for (int i = 0; i < c.count; ++i) {
            ASSERT_EQ(outs[i]->GetDims(), (std::vector<int64_t>{2, c.extents[i]}));
            std::vector<float> expected;
            for (int64_t row = 0; row < 2; ++row) {
                for (int64_t k = 0; k < c.extents[i]; ++k) {
                    // For sizes {2, 5, 3}, part 1 starts at offset 2, so its first element in row
                    // 1 is values[1 * 10 + 2 + 0] = 12.
                    expected.push_back(values[static_cast<size_t>(row * 10 + offset + k)]);
                }
            }
            EXPECT_EQ(test::Floats(outs[i]), expected);
            offset += c.extents[i];
        }
    }
}

TEST(Split, RefusesIntsAndPartsThatDoNotFit) {
    Pool pool;
    // Two equal parts of 4 would fit, so the integer element type alone is what gets this refused.
    EXPECT_EQ(test::Create(Def(OpT_Split, SplitAttr(2, {}, 0)), {pool.I({4})}, {pool.Out(), pool.Out()}), nullptr);
    // The sizes add up to 3 + 3 = 6 on an axis of 4.
    EXPECT_EQ(test::Create(Def(OpT_Split, SplitAttr(2, {3, 3}, 0)), {pool.F({4})}, {pool.Out(), pool.Out()}), nullptr);
    // Three parts are asked for but only two outputs are given.
    EXPECT_EQ(test::Create(Def(OpT_Split, SplitAttr(3, {}, 0)), {pool.F({4})}, {pool.Out(), pool.Out()}), nullptr);
    // A rank 1 input has no axis 1.
    EXPECT_EQ(test::Create(Def(OpT_Split, SplitAttr(2, {}, 1)), {pool.F({4})}, {pool.Out(), pool.Out()}), nullptr);
    // Split takes no negative axis, unlike Stack and Unstack, which accept one in the tests below.
    EXPECT_EQ(test::Create(Def(OpT_Split, SplitAttr(2, {}, -1)), {pool.F({4})}, {pool.Out(), pool.Out()}), nullptr);
}

test::AttrFn StackAttr(int axis, int n) {
    return [axis, n](flatbuffers::FlatBufferBuilder& b) { return CreateStack(b, axis, n).Union(); };
}

TEST(Stack, JoinsAlongANewAxis) {
    struct Case {
        int axis;
        std::vector<int64_t> dims;
    };
    // The dims for axes 1, -1 and 2 are the same {2, 3, 3}, so the shape check cannot tell them
    // apart; only the element check further down does.
    for (const Case& c : {Case{0, {3, 2, 3}}, Case{1, {2, 3, 3}}, Case{-1, {2, 3, 3}}, Case{2, {2, 3, 3}}}) {
        Pool pool;
        std::vector<Tensor*> ins;
        for (int j = 0; j < 3; ++j) {
            // No values are given yet, so Create has to find the output shape from the dims alone
            // and has nothing to fold. The constant case is tested separately below.
            ins.push_back(pool.F({2, 3}));
        }
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Stack, StackAttr(c.axis, 3)), ins, {out});
        ASSERT_NE(op, nullptr) << c.axis;
        EXPECT_EQ(out->GetDims(), c.dims) << c.axis;
        for (int j = 0; j < 3; ++j) {
            ins[j]->MallocData(nullptr, 0);
            // Input j holds 10j to 10j + 5. The ranges do not overlap, so a value tells both its
            // input and its place in it.
            std::memcpy(ins[j]->GetData(), test::Iota(6, 10.0f * j).data(), 6 * sizeof(float));
        }
        ASSERT_EQ(test::Run(op.get(), ins, {out}), 0);
        const std::vector<float> got = test::Floats(out);
        // A negative axis counts back from the input rank of 2, not from the output rank of 3, so
        // -1 means 1 here and the inputs land in the middle, not at the end.
        const int axis = c.axis < 0 ? 1 : c.axis;
        // out[..j..] with j at the new axis is input j's element.
        for (int j = 0; j < 3; ++j) {
            for (int a = 0; a < 2; ++a) {
                for (int b = 0; b < 3; ++b) {
                    // The row-major index in the output, with j placed at the new axis. For axis
                    // 1, a = 1, j = 2, b = 0 it is (1 * 3 + 2) * 3 + 0 = 15, and the value there
                    // must be 10 * 2 + 1 * 3 + 0 = 23.
                    size_t idx = axis == 0   ? (j * 2 + a) * 3 + b
                                 : axis == 1 ? (a * 3 + j) * 3 + b
                                             : (a * 3 + b) * 3 + j;
                    EXPECT_EQ(got[idx], 10.0f * j + a * 3 + b);
                }
            }
        }
    }
}

TEST(Stack, ConstantScalarsFoldAndBadAxesAreRefused) {
    Pool pool;
    // Both inputs have empty dims and hold their value before Create, which is what lets the
    // operator compute its result early.
    Tensor* a = pool.Make<int32_t>(DataType_DT_INT32, {}, {4});
    Tensor* b = pool.Make<int32_t>(DataType_DT_INT32, {}, {7});
    Tensor* out = pool.Out(DataType_DT_INT32);
    auto op = test::Create(Def(OpT_Stack, StackAttr(0, 2)), {a, b}, {out});
    ASSERT_NE(op, nullptr);
    // A scalar is stacked as if it had dims {1}, which gives {2, 1} and not {2}.
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{2, 1}));
    // Run has not been called: the values must already be in the output once Create returns.
    EXPECT_EQ(test::Values<int32_t>(out), (std::vector<int32_t>{4, 7}));
    // Inputs of rank 2 leave room for a new axis at 0, 1 or 2, so 3 is out of range.
    EXPECT_EQ(test::Create(Def(OpT_Stack, StackAttr(3, 2)), {pool.F({2, 3}), pool.F({2, 3})}, {pool.Out()}), nullptr);
    // The attribute promises three inputs and two are passed.
    EXPECT_EQ(test::Create(Def(OpT_Stack, StackAttr(0, 3)), {pool.F({2, 3}), pool.F({2, 3})}, {pool.Out()}), nullptr);
    // Both inputs hold 6 elements, but their dims differ, and stacking needs equal dims.
    EXPECT_EQ(test::Create(Def(OpT_Stack, StackAttr(0, 2)), {pool.F({2, 3}), pool.F({3, 2})}, {pool.Out()}), nullptr);
}

test::AttrFn UnstackAttr(int num, int axis) {
    return [num, axis](flatbuffers::FlatBufferBuilder& b) { return CreateUnstack(b, num, axis).Union(); };
}

TEST(Unstack, CutsOneOutputPerIndex) {
    // On a rank 3 input, -2 is 3 - 2 = 1, so both passes must give the same outputs.
    for (int axis : {1, -2}) {
        Pool pool;
        const std::vector<float> values = test::Iota(24);
        Tensor* in = pool.F({2, 3, 4}, values);
        std::vector<Tensor*> outs = {pool.Out(), pool.Out(), pool.Out()};
        auto op = test::Create(Def(OpT_Unstack, UnstackAttr(3, axis)), {in}, outs);
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {in}, outs), 0);
        for (int i = 0; i < 3; ++i) {
            // The cut axis disappears from the output: {2, 3, 4} becomes {2, 4}, not {2, 1, 4}.
            ASSERT_EQ(outs[i]->GetDims(), (std::vector<int64_t>{2, 4}));
            std::vector<float> expected;
            for (int a = 0; a < 2; ++a) {
                for (int b = 0; b < 4; ++b) {
                    // Output i takes the run of 4 elements at index i of the middle axis. For i =
                    // 2, a = 1, b = 0 that is values[(1 * 3 + 2) * 4] = values[20].
                    expected.push_back(values[static_cast<size_t>((a * 3 + i) * 4 + b)]);
                }
            }
            EXPECT_EQ(test::Floats(outs[i]), expected);
        }
    }
    Pool pool;
    // The number of outputs must equal the extent of the axis, which is 3 here, so two outputs are
    // refused even though both could be filled.
    EXPECT_EQ(test::Create(Def(OpT_Unstack, UnstackAttr(2, 1)), {pool.F({2, 3, 4})}, {pool.Out(), pool.Out()}),
              nullptr);
    // Axis 3 is one past the last axis of a rank 3 input.
    EXPECT_EQ(test::Create(Def(OpT_Unstack, UnstackAttr(2, 3)), {pool.F({2, 3, 4})}, {pool.Out(), pool.Out()}),
              nullptr);
}

test::AttrFn TileAttr(std::vector<int32_t> m) {
    return [m](flatbuffers::FlatBufferBuilder& b) { return CreateTile(b, b.CreateVector(m)).Union(); };
}

TEST(Tile, RepeatsBlocks) {
    struct Case {
        std::vector<int32_t> multiples;
        std::vector<int64_t> dims;
        std::vector<float> expected;
    };
    // Repeating axis 0 appends the whole block again, while repeating axis 1 doubles each row
    // before the next one starts. A multiple of 0 is accepted: the output has dims {0, 3}, Run
    // still returns 0 and there are no elements.
    for (const Case& c : {Case{{2, 1}, {4, 3}, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}},
                          Case{{1, 2}, {2, 6}, {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5}}, Case{{0, 1}, {0, 3}, {}}}) {
        Pool pool;
        Tensor* in = pool.F({2, 3}, test::Iota(6));
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Tile, TileAttr(c.multiples)), {in}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetDims(), c.dims);
        ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
        EXPECT_EQ(test::Floats(out), c.expected);
    }
    Pool pool;
    Tensor* half = pool.Make<uint16_t>(DataType_DT_FLOAT16, {2}, {1, 2});
    Tensor* out = pool.Out(DataType_DT_FLOAT16);
    auto op = test::Create(Def(OpT_Tile, TileAttr({2})), {half}, {out});
    ASSERT_NE(op, nullptr);
    // The half type passes Create, which only needs the shape, and is refused when the data would
    // be copied.
    EXPECT_EQ(test::Run(op.get(), {half}, {out}), -1);
    // One multiple is given for two axes; there must be one for each.
    EXPECT_EQ(test::Create(Def(OpT_Tile, TileAttr({2})), {pool.F({2, 3})}, {pool.Out()}), nullptr);
}

test::AttrFn ReverseAttr(std::vector<int32_t> axes) {
    return [axes](flatbuffers::FlatBufferBuilder& b) { return CreateReverse(b, b.CreateVector(axes)).Union(); };
}

TEST(Reverse, ReversesAlongTheListedAxes) {
    struct Case {
        std::vector<int32_t> axes;
        std::vector<float> expected;
    };
    // The axes are applied one after another, so listing axis 1 twice reverses the rows and then
    // restores them.
    for (const Case& c : {Case{{1}, {2, 1, 0, 5, 4, 3}}, Case{{0, 1}, {5, 4, 3, 2, 1, 0}},
                          Case{{1, 1}, {0, 1, 2, 3, 4, 5}}, Case{{0}, {3, 4, 5, 0, 1, 2}}}) {
        Pool pool;
        Tensor* in = pool.F({2, 3}, test::Iota(6));
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Reverse, ReverseAttr(c.axes)), {in}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
        EXPECT_EQ(test::Floats(out), c.expected);
    }
    Pool pool;
    EXPECT_EQ(test::Create(Def(OpT_Reverse, ReverseAttr({2})), {pool.F({2, 3})}, {pool.Out()}), nullptr);
}

// Row-major coordinates of element i in dims.
std::vector<int64_t> Coordinates(int64_t i, const std::vector<int64_t>& dims) {
    std::vector<int64_t> coord(dims.size());
    // Peels off the innermost axis first, since it varies fastest. With dims {2, 3, 4}, i = 17
    // gives 17 % 4 = 1, then 4 % 3 = 1, then 1, so {1, 1, 1}. The extents must not be 0, as each
    // one is a divisor. The test sits before the decrement because k is unsigned and could never
    // be below 0.
    for (size_t k = dims.size(); k-- > 0;) {
        coord[k] = i % dims[k];
        i /= dims[k];
    }
    return coord;
}

// The inverse of Coordinates. {1, 1, 1} in dims {2, 3, 4} gives (1 * 3 + 1) * 4 + 1 = 17. Both
// vectors must have the same length.
int64_t Offset(const std::vector<int64_t>& coord, const std::vector<int64_t>& dims) {
    int64_t at = 0;
    for (size_t k = 0; k < dims.size(); ++k) {
        at = at * dims[k] + coord[k];
    }
    return at;
}

// Ranks 3 to 5, repeats on inner and outer axes at once.
TEST(Tile, EveryRankFromThreeToFive) {
    struct Case {
        std::vector<int64_t> dims;
        std::vector<int32_t> multiples;
    };
    for (const Case& c : {Case{{2, 3, 2}, {2, 1, 3}}, Case{{1, 2, 3, 2}, {3, 2, 1, 2}},
                          Case{{2, 1, 2, 1, 3}, {1, 3, 2, 2, 1}}}) {
        SCOPED_TRACE(c.dims.size());
        Pool pool;
        int64_t count = 1;
        std::vector<int64_t> outDims;
        for (size_t k = 0; k < c.dims.size(); ++k) {
            count *= c.dims[k];
            outDims.push_back(c.dims[k] * c.multiples[k]);
        }
        const std::vector<float> values = test::Iota(static_cast<size_t>(count));
        Tensor* in = pool.F(c.dims, values);
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Tile, TileAttr(c.multiples)), {in}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(out->GetDims(), outDims);
        ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
        const std::vector<float> got = test::Floats(out);
        // Ties the number of values read back to the shape, so the loop below covers the full
        // output and cannot pass on a short one.
        ASSERT_EQ(got.size(), static_cast<size_t>(out->GetShapeSize()));
        for (size_t i = 0; i < got.size(); ++i) {
            std::vector<int64_t> coord = Coordinates(static_cast<int64_t>(i), outDims);
            for (size_t k = 0; k < coord.size(); ++k) {
                // Wraps each output coordinate back into the input. With dims {2, 3, 2} and
                // multiples {2, 1, 3} the output is {4, 3, 6}; element 47 sits at {2, 1, 5}, which
                // wraps to {0, 1, 1} and so must equal values[3].
                coord[k] %= c.dims[k];
            }
            ASSERT_EQ(got[i], values[static_cast<size_t>(Offset(coord, c.dims))]) << "at " << i;
        }
    }
}

// Ranks 3 to 5, one axis or several, first, middle and last.
TEST(Reverse, EveryRankFromThreeToFive) {
    struct Case {
        std::vector<int64_t> dims;
        std::vector<int32_t> axes;
    };
    for (const Case& c : {Case{{2, 3, 4}, {1}}, Case{{2, 3, 4}, {0, 2}}, Case{{2, 2, 3, 2}, {3}},
                          Case{{2, 2, 3, 2}, {0, 1, 2}}, Case{{2, 1, 3, 2, 2}, {2, 4}},
                          Case{{2, 1, 3, 2, 2}, {0}}}) {
        SCOPED_TRACE(::testing::PrintToString(c.dims) + " axes " + ::testing::PrintToString(c.axes));
        Pool pool;
        int64_t count = 1;
        for (int64_t d : c.dims) {
            count *= d;
        }
        const std::vector<float> values = test::Iota(static_cast<size_t>(count));
        Tensor* in = pool.F(c.dims, values);
        Tensor* out = pool.Out();
        auto op = test::Create(Def(OpT_Reverse, ReverseAttr(c.axes)), {in}, {out});
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(out->GetDims(), c.dims);
        ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
        const std::vector<float> got = test::Floats(out);
        ASSERT_EQ(got.size(), values.size());
        for (size_t i = 0; i < got.size(); ++i) {
            std::vector<int64_t> coord = Coordinates(static_cast<int64_t>(i), c.dims);
            for (int32_t axis : c.axes) {
                // Mirrors the coordinate on each listed axis. With dims {2, 3, 4} and axes {0, 2},
                // output element 0 at {0, 0, 0} comes from {1, 0, 3}, which is values[15]. The
                // axis is used directly as an index, so the cases must list non-negative axes.
                coord[axis] = c.dims[axis] - 1 - coord[axis];
            }
            ASSERT_EQ(got[i], values[static_cast<size_t>(Offset(coord, c.dims))]) << "at " << i;
        }
    }
}

test::AttrFn SeqAttr(int seqAxis, int batchAxis) {
    return [seqAxis, batchAxis](flatbuffers::FlatBufferBuilder& b) {
        return CreateReverseSequence(b, seqAxis, batchAxis).Union();
    };
}

TEST(ReverseSequence, ReversesEachBatchEntryByItsLength) {
    Pool pool;
    Tensor* in = pool.F({2, 4}, test::Iota(8));
    Tensor* lengths = pool.I({2}, {3, 1});
    Tensor* out = pool.Out();
    auto op = test::Create(Def(OpT_ReverseSequence, SeqAttr(1, 0)), {in, lengths}, {out});
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(test::Run(op.get(), {in, lengths}, {out}), 0);
    // Row 0 has length 3, so only its first three elements turn round and 3 stays in place. Row 1
    // has length 1 and is unchanged.
    EXPECT_EQ(test::Floats(out), (std::vector<float>{2, 1, 0, 3, 4, 5, 6, 7}));
    // Other lengths on the next run; float lengths are truncated.
    Tensor* floatLengths = pool.F({2}, {2.9f, 4.0f});
    // The same operator is used again without a new Create, so the lengths must be read on each
    // Run. 2.9 becomes 2, which swaps just the first two elements of row 0; 4 reverses all of row
    // 1.
    ASSERT_EQ(test::Run(op.get(), {in, floatLengths}, {out}), 0);
    EXPECT_EQ(test::Floats(out), (std::vector<float>{1, 0, 2, 3, 7, 6, 5, 4}));
    // Within columns when the batch axis is the later one.
    Tensor* cols = pool.F({4, 2}, test::Iota(8));
    Tensor* out2 = pool.Out();
    auto op2 = test::Create(Def(OpT_ReverseSequence, SeqAttr(0, 1)), {cols, lengths}, {out2});
    ASSERT_NE(op2, nullptr);
    ASSERT_EQ(test::Run(op2.get(), {cols, lengths}, {out2}), 0);
    // Column 0 holds 0, 2, 4, 6 and its length of 3 turns it into 4, 2, 0, 6; column 1 has length
    // 1 and stays 1, 3, 5, 7.
    EXPECT_EQ(test::Floats(out2), (std::vector<float>{4, 1, 2, 3, 0, 5, 6, 7}));
}

TEST(ReverseSequence, RefusesBadLengthsAndAxes) {
    Pool pool;
    Tensor* in = pool.F({2, 4}, test::Iota(8));
    Tensor* out = pool.Out();
    auto op = test::Create(Def(OpT_ReverseSequence, SeqAttr(1, 0)), {in, pool.I({2}, {5, 1})}, {out});
    // Length 5 is more than the 4 elements of the sequence axis, yet Create succeeds: lengths are
    // data and are checked by Run.
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(test::Run(op.get(), {in, pool.I({2}, {5, 1})}, {out}), -1);
    // The batch axis has 2 entries, so 3 lengths do not match it.
    EXPECT_EQ(test::Run(op.get(), {in, pool.I({3}, {1, 1, 1})}, {out}), -1);
    // The lengths are in range, but their byte element type is not accepted.
    EXPECT_EQ(test::Run(op.get(), {in, pool.Make<uint8_t>(DataType_DT_UINT8, {2}, {1, 1})}, {out}), -1);
    // The sequence axis and the batch axis must differ.
    EXPECT_EQ(test::Create(Def(OpT_ReverseSequence, SeqAttr(1, 1)), {in, pool.I({2}, {1, 1})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_ReverseSequence, SeqAttr(2, 0)), {in, pool.I({2}, {1, 1})}, {pool.Out()}), nullptr);
}

test::AttrFn CropAttr(int64_t axis, std::vector<int64_t> offsets) {
    return [axis, offsets](flatbuffers::FlatBufferBuilder& b) {
        return CreateCaffeCrop(b, axis, b.CreateVector(offsets)).Union();
    };
}

TEST(CaffeCrop, CopiesTheWindowInBlocksOverTasks) {
    struct Case {
        std::vector<int64_t> offsets;
        int64_t row, col;
    };
    // A single offset is used for each axis from the crop axis on, two offsets go to rows and
    // columns in turn, and no offsets mean a window starting at 0.
    for (const Case& c : {Case{{2}, 2, 2}, Case{{1, 3}, 1, 3}, Case{{}, 0, 0}}) {
        // The thread count must not change the result, so the same expected values are compared
        // for each.
        for (int threads : {1, 2, 3}) {
            Pool pool;
            // Nine channels fill two blocks of 4 and leave one channel in a third, so a partly
            // used block is covered too.
            const std::vector<int64_t> dims = {2, 9, 10, 10};
            const std::vector<float> values = test::Iota(2 * 9 * 100);
            Tensor* in = pool.F(dims, test::PackC4(values, dims), Format_NC4HW4);
            // Only the shape of this second input matters: it gives the 6 by 6 window and is never
            // filled.
            Tensor* ref = pool.F({2, 9, 6, 6});
            Tensor* out = pool.Out();
            auto op = test::Create(Def(OpT_CaffeCrop, CropAttr(2, c.offsets)), {in, ref}, {out}, threads);
            ASSERT_NE(op, nullptr);
            ASSERT_EQ(test::Run(op.get(), {in, ref}, {out}), 0);
            const std::vector<int64_t> outDims = {2, 9, 6, 6};
            // Copies the stored floats as they lie, in blocked order; UnpackC4 then puts them back
            // in plain order for the comparison.
            const std::vector<float> blocked(static_cast<const float*>(out->GetData()),
                                             static_cast<const float*>(out->GetData()) + out->GetElementSize());
            const std::vector<float> got = test::UnpackC4(blocked, outDims);
            std::vector<float> expected;
            for (int64_t n = 0; n < 2; ++n) {
                for (int64_t ch = 0; ch < 9; ++ch) {
                    for (int64_t y = 0; y < 6; ++y) {
                        for (int64_t x = 0; x < 6; ++x) {
                            // Shifts only rows and columns. With offsets {1, 3}, the first element
                            // of batch 1, channel 8 is ((9 + 8) * 10 + 1) * 10 + 3 = 1713.
                            expected.push_back(
                                values[static_cast<size_t>(((n * 9 + ch) * 10 + y + c.row) * 10 + x + c.col)]);
                        }
                    }
                }
            }
            EXPECT_EQ(got, expected) << threads;
        }
    }
}

TEST(CaffeCrop, RefusesWindowsOutsideTheInput) {
    Pool pool;
    // Without the second input there is no window size.
    EXPECT_EQ(test::Create(Def(OpT_CaffeCrop, CropAttr(2, {2})), {pool.F({1, 4, 10, 10})}, {pool.Out()}), nullptr);
    // Offset 5 plus a window of 6 ends at 11, past the extent of 10.
    EXPECT_EQ(test::Create(Def(OpT_CaffeCrop, CropAttr(2, {5})), {pool.F({1, 4, 10, 10}), pool.F({1, 4, 6, 6})},
                           {pool.Out()}),
              nullptr);
    // The window would fit on each axis (1 + 4 within 8, 1 + 6 within 10), so it is not the size
    // that is refused here but a crop that starts inside the channels.
    EXPECT_EQ(test::Create(Def(OpT_CaffeCrop, CropAttr(1, {1})), {pool.F({1, 8, 10, 10}), pool.F({1, 4, 6, 6})},
                           {pool.Out()}),
              nullptr);
    EXPECT_EQ(test::Create(Def(OpT_CaffeCrop, CropAttr(2, {1})), {pool.I({1, 4, 10, 10}), pool.F({1, 4, 6, 6})},
                           {pool.Out()}),
              nullptr);
}

}  // namespace
}  // namespace shapeops_split_stack_test
}  // namespace tessaloom::predict

namespace tessaloom::predict {
namespace shapeops_split_stack_test {
namespace {

// After the input shape changes, the block sizes follow it.
TEST(Unstack, ResizeRecomputesTheBlocks) {
    test::Pool pool;
    Tensor* in = pool.F({2, 2, 3}, test::Iota(12));
    std::vector<Tensor*> outs = {pool.Out(), pool.Out()};
    auto op = test::Create(test::Def(OpT_Unstack, UnstackAttr(2, 1)), {in}, outs);
    ASSERT_NE(op, nullptr);
    // The old buffer was sized for 12 floats. It is released before the dims change and allocated
    // again after, so that its size follows the new dims.
    in->FreeData();
    in->SetDims({1, 2, 2});
    in->MallocData(nullptr, 0);
    std::memcpy(in->GetData(), test::Iota(4).data(), 4 * sizeof(float));
    // InferShape gives the outputs their new dims first, then ReSize updates what the operator
    // derived from the old ones.
    ASSERT_EQ(op->InferShape({in}, outs), 0);
    ASSERT_EQ(op->ReSize({in}, outs), 0);
    for (Tensor* t : outs) {
        // Output data belonging to the earlier {2, 3} shape must not be carried over into a run
        // that produces {1, 2}.
        t->FreeData();
    }
    ASSERT_EQ(test::Run(op.get(), {in}, outs), 0);
    // One outer step with blocks of 2 floats. Block sizes kept from {2, 2, 3} would be two outer
    // steps of 3 floats, reaching past the 4 floats now in the input.
    EXPECT_EQ(test::Floats(outs[0]), (std::vector<float>{0, 1}));
    EXPECT_EQ(test::Floats(outs[1]), (std::vector<float>{2, 3}));
}

}  // namespace
}  // namespace shapeops_split_stack_test
}  // namespace tessaloom::predict
