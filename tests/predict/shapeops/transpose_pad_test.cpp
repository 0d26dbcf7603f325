/*
 * Checks transposing, permuting and padding against slow but simple references: RefTranspose from
 * the test helpers and RefPad defined here. Parameterised tests feed a list of shapes through
 * Create and Run and compare plain values, while separate tests cover byte elements, refused
 * attributes and the blocked channel layout. For blocked tensors the values are packed before the
 * run and unpacked after it, so the same references serve both layouts.
 */
#include <gtest/gtest.h>

#include "predict/shapeops/shape_test_util.h"

namespace tessaloom::predict {
namespace shapeops_transpose_pad_test {
namespace {

using test::Def;
using test::Pool;

// The lambda owns copies of perm and conjugate, as it runs after this function has returned. The
// flag defaults to false, and the only test that sets it expects a refusal.
test::AttrFn Perm(std::vector<int32_t> perm, bool conjugate = false) {
    return [perm, conjugate](flatbuffers::FlatBufferBuilder& b) {
        return CreateTranspose(b, b.CreateVector(perm), conjugate).Union();
    };
}

// The name becomes part of the generated test name, so within a suite it must be unique and made
// of letters, digits or underscores.
struct TransposeCase {
    std::string name;
    std::vector<int64_t> dims;
    std::vector<int32_t> perm;
};

// GoogleTest finds this by argument lookup and prints the case by its name instead of as raw
// bytes. It has to stay in the same namespace as the type.
void PrintTo(const TransposeCase& c, std::ostream* os) { *os << c.name; }

class TransposeFloat : public ::testing::TestWithParam<TransposeCase> {};

TEST_P(TransposeFloat, MatchesTheReference) {
    const TransposeCase& c = GetParam();
    Pool pool;
    int64_t n = 1;
    for (int64_t d : c.dims) {
        n *= d;
    }
    const std::vector<float> values = test::Iota(static_cast<size_t>(n));
    // The input gets its data only after Create, so the output shape must follow from the dims and
    // the permutation alone.
    Tensor* in = pool.F(c.dims);
    Tensor* out = pool.Out();
    auto op = test::Create(Def(OpT_Transpose, Perm(c.perm)), {in}, {out});
    ASSERT_NE(op, nullptr);
    std::vector<int64_t> perm(c.perm.begin(), c.perm.end());
    std::vector<int64_t> expectedDims;
    for (int64_t p : perm) {
        // Output axis i takes the extent of input axis perm[i]: dims {1, 3, 4, 5} with perm {0, 2,
        // 3, 1} become {1, 4, 5, 3}.
        expectedDims.push_back(c.dims[p]);
    }
    EXPECT_EQ(out->GetDims(), expectedDims);
    in->MallocData(nullptr, 0);
    // The case with dims {2, 0, 3} has no elements. Its copy is skipped, since the data pointers
    // may be null then, but the operator must still run and return 0.
    if (!values.empty()) {
        std::memcpy(in->GetData(), values.data(), values.size() * sizeof(float));
    }
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), test::RefTranspose(values, c.dims, perm));
}

INSTANTIATE_TEST_SUITE_P(Perms, TransposeFloat,
                         ::testing::Values(TransposeCase{"ChannelLast", {1, 3, 4, 5}, {0, 2, 3, 1}},
                                           TransposeCase{"ChannelFirst", {2, 4, 5, 3}, {0, 3, 1, 2}},
                                           TransposeCase{"Identity", {2, 3, 4}, {0, 1, 2}},
                                           TransposeCase{"Matrix", {3, 7}, {1, 0}},
                                           TransposeCase{"Rank3", {2, 3, 4}, {2, 0, 1}},
                                           TransposeCase{"Rank5", {2, 1, 3, 2, 2}, {4, 2, 0, 3, 1}},
                                           TransposeCase{"EmptyAxis", {2, 0, 3}, {2, 1, 0}}),
                         [](const ::testing::TestParamInfo<TransposeCase>& info) { return info.param.name; });

TEST(Transpose, MovesBytesAndRefusesOtherTypesBeforeTouchingData) {
    Pool pool;
    Tensor* in = pool.Make<uint8_t>(DataType_DT_UINT8, {2, 3}, {1, 2, 3, 4, 5, 6});
    Tensor* out = pool.Out(DataType_DT_UINT8);
    auto op = test::Create(Def(OpT_Transpose, Perm({1, 0})), {in}, {out});
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    // The rows {1, 2, 3} and {4, 5, 6} are read column by column, one byte at a time.
    EXPECT_EQ(test::Values<uint8_t>(out), (std::vector<uint8_t>{1, 4, 2, 5, 3, 6}));

    Tensor* ints = pool.I({2, 2}, {1, 2, 3, 4});
    // Remembers the input's buffer so that the refused run can be shown to leave it in place.
    void* own = ints->GetData();
    Tensor* outI = pool.Out(DataType_DT_INT32);
    auto opI = test::Create(Def(OpT_Transpose, Perm({1, 0})), {ints}, {outI});
    ASSERT_NE(opI, nullptr);
    // A 32-bit integer input passes Create, which deals with shapes, and is turned down by Run.
    EXPECT_EQ(test::Run(opI.get(), {ints}, {outI}), -1);
    EXPECT_EQ(ints->GetData(), own);
}

TEST(Transpose, ABlockedInputIsReadThroughItsLayout) {
    Pool pool;
    const std::vector<int64_t> dims = {1, 3, 2, 2};
    const std::vector<float> values = test::Iota(12);
    // Three channels in blocks of 4 leave one unused slot per position. Reading the buffer as
    // plain NCHW would pick up those slots and misplace the values.
    Tensor* in = pool.F(dims, test::PackC4(values, dims), Format_NC4HW4);
    Tensor* out = pool.Out(DataType_DT_FLOAT, Format_NCHW);
    auto op = test::Create(Def(OpT_Transpose, Perm({0, 2, 3, 1})), {in}, {out});
    ASSERT_NE(op, nullptr);
    // The output was requested as NCHW but takes the blocked format of the input during Create,
    // which is why the result is unpacked below.
    ASSERT_EQ(out->GetFormat(), Format_NC4HW4);
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    const std::vector<float> blocked(static_cast<const float*>(out->GetData()),
                                     static_cast<const float*>(out->GetData()) + out->GetElementSize());
    EXPECT_EQ(test::UnpackC4(blocked, out->GetDims()), test::RefTranspose(values, dims, {0, 2, 3, 1}));
}

TEST(Transpose, RefusesBadPerms) {
    Pool pool;
    // {0} is a valid permutation of one axis, yet a rank 1 input is refused.
    EXPECT_EQ(test::Create(Def(OpT_Transpose, Perm({0})), {pool.F({3})}, {pool.Out()}), nullptr);
    // The permutation itself is fine; the conjugate flag is what is refused.
    EXPECT_EQ(test::Create(Def(OpT_Transpose, Perm({1, 0}, true)), {pool.F({2, 3})}, {pool.Out()}), nullptr);
    // Index 2 is outside a rank 2 input.
    EXPECT_EQ(test::Create(Def(OpT_Transpose, Perm({0, 2})), {pool.F({2, 3})}, {pool.Out()}), nullptr);
    // Axis 0 is named twice and axis 1 is lost.
    EXPECT_EQ(test::Create(Def(OpT_Transpose, Perm({0, 0})), {pool.F({2, 3})}, {pool.Out()}), nullptr);
    // Two entries cannot order three axes.
    EXPECT_EQ(test::Create(Def(OpT_Transpose, Perm({0, 1})), {pool.F({2, 3, 4})}, {pool.Out()}), nullptr);
    // Transpose takes the permutation from its attributes and accepts no second input.
    EXPECT_EQ(test::Create(Def(OpT_Transpose, Perm({1, 0})), {pool.F({2, 3}), pool.F({2})}, {pool.Out()}),
              nullptr);
}

test::AttrFn Order(std::vector<int64_t> order) {
    return [order](flatbuffers::FlatBufferBuilder& b) { return CreatePermute(b, b.CreateVector(order)).Union(); };
}

TEST(Permute, PermutesShapeAndData) {
    Pool pool;
    const std::vector<int64_t> dims = {1, 3, 4, 5};
    Tensor* in = pool.F(dims, test::Iota(60));
    Tensor* out = pool.Out();
    auto op = test::Create(Def(OpT_Permute, Order({0, 2, 3, 1})), {in}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 4, 5, 3}));
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), test::RefTranspose(test::Iota(60), dims, {0, 2, 3, 1}));
    // The order must name each axis of the input once. These three break that in turn: 4 is past
    // the last axis, two entries are too few for rank 4, and -1 is not counted from the end.
    EXPECT_EQ(test::Create(Def(OpT_Permute, Order({0, 4, 1, 2})), {in}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Permute, Order({0, 1})), {in}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(Def(OpT_Permute, Order({0, -1, 1, 2})), {in}, {pool.Out()}), nullptr);
}

// The amounts are flat pairs, before and after, one pair for each axis from the outermost in, so
// the list is twice as long as the rank.
test::AttrFn Paddings(std::vector<int32_t> pads) {
    return [pads](flatbuffers::FlatBufferBuilder& b) { return CreatePad(b, 0, b.CreateVector(pads)).Union(); };
}

// The padded tensor, element by element.
std::vector<float> RefPad(const std::vector<float>& in, const std::vector<int64_t>& dims,
                          const std::vector<int32_t>& pads) {
    std::vector<int64_t> out = dims;
    for (size_t i = 0; i < dims.size(); ++i) {
        out[i] += pads[2 * i] + pads[2 * i + 1];
    }
    int64_t total = 1;
    for (int64_t d : out) {
        total *= d;
    }
    // Starts with zeros, so positions outside the input need no further work.
    std::vector<float> result(static_cast<size_t>(total), 0.0f);
    for (size_t o = 0; o < result.size(); ++o) {
        int64_t rest = static_cast<int64_t>(o), src = 0;
        bool inside = true;
        for (size_t i = 0; i < out.size(); ++i) {
            int64_t stride = 1;
            for (size_t j = i + 1; j < out.size(); ++j) {
                stride *= out[j];
            }
            // Splits the flat position into one coordinate per axis and moves it into the input's
            // frame. It is negative in the padding before the data and at least dims[i] in the
            // padding after.
            const int64_t coord = rest / stride - pads[2 * i];
            rest %= stride;
            inside = inside && coord >= 0 && coord < dims[i];
            // Meaningful only while inside holds. With dims {2, 3} and pads {1, 1, 0, 2} the
            // output is {4, 5}: position 7 maps to {0, 2} and src 2, while position 8 maps to
            // column 3, which is outside and stays 0.
            src = src * dims[i] + coord;
        }
        if (inside) {
            result[o] = in[static_cast<size_t>(src)];
        }
    }
    return result;
}

struct PadCase {
    std::string name;
    std::vector<int64_t> dims;
    std::vector<int32_t> pads;
};

void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class PadFloat : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadFloat, MatchesTheReference) {
    const PadCase& c = GetParam();
    Pool pool;
    int64_t n = 1;
    for (int64_t d : c.dims) {
        n *= d;
    }
    // Values start at 1, so no input element can be mistaken for the zero fill.
    const std::vector<float> values = test::Iota(static_cast<size_t>(n), 1);
    Tensor* in = pool.F(c.dims, values);
    Tensor* out = pool.Out();
    auto op = test::Create(Def(OpT_Pad, Paddings(c.pads)), {in}, {out});
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    EXPECT_EQ(test::Floats(out), RefPad(values, c.dims, c.pads));
}

// The cases pad the last two axes, the channel axis only in front, all four axes unevenly, a rank
// 2 input, and nothing at all, where the output must equal the input.
INSTANTIATE_TEST_SUITE_P(Amounts, PadFloat,
                         ::testing::Values(PadCase{"Spatial", {1, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1}},
                                           PadCase{"Channels", {1, 2, 2, 2}, {0, 0, 2, 0, 0, 0, 0, 0}},
                                           PadCase{"Asymmetric", {2, 3, 2, 3}, {1, 0, 0, 1, 2, 0, 0, 3}},
                                           PadCase{"Rank2", {2, 3}, {1, 1, 0, 2}},
                                           PadCase{"Nothing", {1, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0}}),
                         [](const ::testing::TestParamInfo<PadCase>& info) { return info.param.name; });

TEST(Pad, KeepsByteElementsTheirWidthAndRefusesBadAmounts) {
    Pool pool;
    Tensor* in = pool.Make<uint8_t>(DataType_DT_UINT8, {1, 1, 1, 2}, {7, 9});
    Tensor* out = pool.Out(DataType_DT_UINT8);
    auto op = test::Create(Def(OpT_Pad, Paddings({0, 0, 0, 0, 0, 0, 1, 1})), {in}, {out});
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    // One zero byte on each side. Writing elements as 4-byte floats would not give these four
    // bytes.
    EXPECT_EQ(test::Values<uint8_t>(out), (std::vector<uint8_t>{0, 7, 9, 0}));
    // A rank 4 input needs 8 amounts and gets 4.
    EXPECT_EQ(test::Create(Def(OpT_Pad, Paddings({0, 0, 1, 1})), {pool.F({1, 1, 2, 2})}, {pool.Out()}), nullptr);
    // A negative amount would cut the input, and Pad does not do that.
    EXPECT_EQ(test::Create(Def(OpT_Pad, Paddings({0, 0, -1, 0})), {pool.F({2, 2})}, {pool.Out()}), nullptr);
}

TEST(Pad, ABlockedInputStaysBlocked) {
    Pool pool;
    const std::vector<int64_t> dims = {1, 3, 2, 2};
    const std::vector<float> values = test::Iota(12, 1);
    Tensor* in = pool.F(dims, test::PackC4(values, dims), Format_NC4HW4);
    Tensor* out = pool.Out();
    // One row is added above and one column on the right, so {1, 3, 2, 2} grows to {1, 3, 3, 3}
    // and the channels keep their places in the block.
    const std::vector<int32_t> pads = {0, 0, 0, 0, 1, 0, 0, 1};
    auto op = test::Create(Def(OpT_Pad, Paddings(pads)), {in}, {out});
    ASSERT_NE(op, nullptr);
    // Must hold before the data is read, since the unpacking below relies on the blocked order.
    ASSERT_EQ(out->GetFormat(), Format_NC4HW4);
    ASSERT_EQ(test::Run(op.get(), {in}, {out}), 0);
    const std::vector<float> blocked(static_cast<const float*>(out->GetData()),
                                     static_cast<const float*>(out->GetData()) + out->GetElementSize());
    EXPECT_EQ(test::UnpackC4(blocked, out->GetDims()), RefPad(values, dims, pads));
}

}  // namespace
}  // namespace shapeops_transpose_pad_test
}  // namespace tessaloom::predict
