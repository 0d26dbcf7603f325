/*
 * Builds concat operators from small tensors and compares the joined result with a plain
 * reference. A test makes tensors in a Pool, describes the node with a Def and passes both to
 * Create, which checks the inputs and sets the output's shape. When the inputs already hold data
 * at that point, the join is done during creation and the output can be read at once. Otherwise
 * the buffers must be allocated and filled after Create and before Run. Values are chosen so that
 * an element tells which input it came from.
 */
#include <gtest/gtest.h>

#include <string>

#include "predict/shapeops/shape_test_util.h"

namespace tessaloom::predict {
namespace shapeops_concat_test {
namespace {

using test::Def;
using test::Pool;

// The axis is captured by value, so the closure may be called after this function has returned.
test::AttrFn ConcatAxis(int axis) {
    return [axis](flatbuffers::FlatBufferBuilder& b) { return CreateConcat(b, axis).Union(); };
}

// The axis is given twice, because the attribute may count from the end: "NegativeAxis" stores -1,
// which on rank 4 means axis 3, and the reference is given the resolved number.
struct ConcatCase {
    std::string name;
    std::vector<std::vector<int64_t>> dims;
    int attrAxis;
    int axis;  // the axis the result is joined on
};

void PrintTo(const ConcatCase& c, std::ostream* os) { *os << c.name; }

class ConcatPlain : public ::testing::TestWithParam<ConcatCase> {};

TEST_P(ConcatPlain, MatchesTheReference) {
    const ConcatCase& c = GetParam();
    Pool pool;
    std::vector<Tensor*> ins;
    std::vector<std::vector<float>> values;
    float start = 0;
    for (const auto& d : c.dims) {
        int64_t n = 1;
        for (int64_t e : d) {
            n *= e;
        }
        values.push_back(test::Iota(static_cast<size_t>(n), start));
        // Input i starts at 1000 * i, well apart from its neighbours, so a value in the wrong
        // place reveals its source.
        start += 1000;
        ins.push_back(pool.F(d));
    }
    Tensor* out = pool.Out();
    Def def(OpT_Concat, ConcatAxis(c.attrAxis));
    auto op = test::Create(def, ins, {out});
    ASSERT_NE(op, nullptr);
    for (size_t i = 0; i < ins.size(); ++i) {
        // Memory is given only after Create. Filled earlier, the inputs would count as constants
        // and be joined at creation, and the run-time path would go untested.
        ins[i]->MallocData(nullptr, 0);
        // "EmptyInput" has a {2, 0, 3} tensor with no values. The data pointer of an empty vector
        // may be null, and memcpy must not be given null even for zero bytes.
        if (!values[i].empty()) {
            std::memcpy(ins[i]->GetData(), values[i].data(), values[i].size() * sizeof(float));
        }
    }
    ASSERT_EQ(test::Run(op.get(), ins, {out}), 0);
    EXPECT_EQ(test::Floats(out), test::RefConcat(values, c.dims, c.axis));
}

// In "EmptyInput" the joined axis is 0 + 2 = 2, so the result equals the second input.
// "SingleInput" makes the join a plain copy.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ConcatPlain,
    ::testing::Values(ConcatCase{"Rank1", {{3}, {5}}, 0, 0}, ConcatCase{"Rank2Axis1", {{2, 3}, {2, 1}}, 1, 1},
                      ConcatCase{"Rank3Middle", {{2, 3, 4}, {2, 5, 4}, {2, 1, 4}}, 1, 1},
                      ConcatCase{"Rank4Channels", {{1, 2, 3, 3}, {1, 3, 3, 3}}, 1, 1},
                      ConcatCase{"Rank4Last", {{2, 2, 2, 3}, {2, 2, 2, 1}}, 3, 3},
                      ConcatCase{"NegativeAxis", {{2, 2, 2, 3}, {2, 2, 2, 1}}, -1, 3},
                      ConcatCase{"Rank5", {{1, 2, 1, 2, 3}, {1, 2, 1, 2, 2}}, 4, 4},
                      ConcatCase{"EmptyInput", {{2, 0, 3}, {2, 2, 3}}, 1, 1},
                      ConcatCase{"SingleInput", {{2, 3}}, 0, 0}),
    [](const ::testing::TestParamInfo<ConcatCase>& info) { return info.param.name; });

// The node says axis 3, but the tensors are stored with channels on axis 1. The join must happen
// there: 2 + 3 = 5 channels, with both 2x2 planes unchanged. Joining on the stored axis 3 would be
// refused or give another shape.
TEST(Concat, NhwcAxisOfFrameworkFourMapsToChannels) {
    Pool pool;
    Tensor* a = pool.F({1, 2, 2, 2}, test::Iota(8));
    Tensor* b = pool.F({1, 3, 2, 2}, test::Iota(12, 100));
    Tensor* out = pool.Out();
    Def def(OpT_Concat, ConcatAxis(3), 4);
    auto op = test::Create(def, {a, b}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 5, 2, 2}));
}

// No Run here: the output must hold its values right after Create, since both inputs have data.
TEST(Concat, ConstantInputsAreJoinedAtCreation) {
    Pool pool;
    Tensor* a = pool.I({2}, {1, 2});
    Tensor* b = pool.I({1}, {3});
    Tensor* out = pool.Out(DataType_DT_INT32);
    Def def(OpT_Concat, ConcatAxis(0));
    auto op = test::Create(def, {a, b}, {out});
    ASSERT_NE(op, nullptr);
    ASSERT_NE(out->GetData(), nullptr);
    EXPECT_EQ(test::Values<int32_t>(out), (std::vector<int32_t>{1, 2, 3}));
}

// Half floats are written and compared as 16-bit patterns, so any conversion on the way would
// show. Joining on axis 1 interleaves the rows: row 0 gives 0x1234, 0xabcd and row 1 gives 0x5678,
// 0xef01.
TEST(Concat, ByteAndHalfElementsAreMovedWhole) {
    Pool pool;
    Tensor* a = pool.Make<uint16_t>(DataType_DT_FLOAT16, {2, 1}, {0x1234, 0x5678});
    Tensor* b = pool.Make<uint16_t>(DataType_DT_FLOAT16, {2, 1}, {0xabcd, 0xef01});
    Tensor* out = pool.Out(DataType_DT_FLOAT16);
    Def def(OpT_Concat, ConcatAxis(1));
    auto op = test::Create(def, {a, b}, {out});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(test::Values<uint16_t>(out), (std::vector<uint16_t>{0x1234, 0xabcd, 0x5678, 0xef01}));

    Tensor* c = pool.Make<uint8_t>(DataType_DT_UINT8, {3}, {1, 2, 3});
    Tensor* d = pool.Make<uint8_t>(DataType_DT_UINT8, {1}, {9});
    Tensor* out8 = pool.Out(DataType_DT_UINT8);
    Def def8(OpT_Concat, ConcatAxis(0));
    // The one-element tensor goes first, so the result 9, 1, 2, 3 shows that the order of the
    // input list decides, with inputs of unequal length.
    auto op8 = test::Create(def8, {d, c}, {out8});
    ASSERT_NE(op8, nullptr);
    EXPECT_EQ(test::Values<uint8_t>(out8), (std::vector<uint8_t>{9, 1, 2, 3}));
}

// Inputs without element but with a 2^40 outer extent: nothing is walked.
// The copy loops once ran over the outer extent all the same (found by
// fuzzing the 8-bit concat, fuzz/corpus/model/regress-concat-empty-extent).
TEST(Concat, EmptyInputsWithHugeExtentsFinishAtOnce) {
    struct Case {
        DataType type;
        Format layout;
    };
    // Covers planar and blocked floats and planar 32-bit integers, so that more than one copy path
    // meets the huge extent.
    for (const Case c : {Case{DataType_DT_FLOAT, Format_NCHW}, Case{DataType_DT_FLOAT, Format_NC4HW4},
                         Case{DataType_DT_INT32, Format_NCHW}}) {
        SCOPED_TRACE(std::to_string(c.type) + " in layout " + std::to_string(c.layout));
        const DataType type = c.type;
        Pool pool;
        const std::vector<int64_t> dims = {int64_t{1} << 40, 0, 2, 2};
        Tensor* a = pool.Make<float>(type, dims, {}, c.layout);
        Tensor* b = pool.Make<float>(type, dims, {}, c.layout);
        Tensor* out = pool.Out(type, c.layout);
        auto op = test::Create(Def(OpT_Concat, ConcatAxis(1)), {a, b}, {out});
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetDims(), dims);
        // Buffers of their (empty) size are still buffers.
        float one = 0.0f, two = 0.0f, three = 0.0f;
        // The tensors have no elements, so one float on the stack is enough as a non-null address
        // and its type does not matter for the integer case.
        a->SetData(&one);
        b->SetData(&two);
        out->SetData(&three);
        EXPECT_EQ(op->Execute({a, b}, {out}), 0);
        // Taken back before the end of the loop body, so that no tensor keeps the address of a
        // local variable when the pool, declared earlier and so destroyed later, goes away.
        a->SetData(nullptr);
        b->SetData(nullptr);
        out->SetData(nullptr);
    }
}

// Refused in turn: different ranks, different element types, extents that differ off the joined
// axis (1 against 2 on axis 0), and two outputs. The last node asks for axis 2 of rank 2 tensors,
// where 1 is the highest.
TEST(Concat, RefusesMismatchedInputs) {
    Pool pool;
    Def def(OpT_Concat, ConcatAxis(1));
    EXPECT_EQ(test::Create(def, {pool.F({1, 2, 2, 2}), pool.F({1, 2, 2})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(def, {pool.F({1, 2}), pool.I({1, 2})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(def, {pool.F({1, 2}), pool.F({2, 2})}, {pool.Out()}), nullptr);
    EXPECT_EQ(test::Create(def, {pool.F({1, 2})}, {pool.Out(), pool.Out()}), nullptr);
    Def far(OpT_Concat, ConcatAxis(2));
    EXPECT_EQ(test::Create(far, {pool.F({1, 2}), pool.F({1, 2})}, {pool.Out()}), nullptr);
}

// Creation succeeds because the inputs have no data yet and nothing needs to be copied. The
// unsupported type comes to light when the operator runs, as a return code of -1.
TEST(Concat, RefusesAnUnservedTypeAtExecution) {
    Pool pool;
    Tensor* a = pool.Make<int16_t>(DataType_DT_INT16, {2}, {});
    Tensor* b = pool.Make<int16_t>(DataType_DT_INT16, {2}, {});
    Tensor* out = pool.Out(DataType_DT_INT16);
    Def def(OpT_Concat, ConcatAxis(0));
    auto op = test::Create(def, {a, b}, {out});
    ASSERT_NE(op, nullptr);
    a->MallocData(nullptr, 0);
    b->MallocData(nullptr, 0);
    EXPECT_EQ(test::Run(op.get(), {a, b}, {out}), -1);
}

// The dims must have four extents, since the test multiplies d[0] to d[3]. One axis serves both
// the attribute and the reference, so it has to be non-negative.
struct BlockedCase {
    std::string name;
    std::vector<std::vector<int64_t>> dims;
    int axis;
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }

class ConcatBlocked : public ::testing::TestWithParam<BlockedCase> {};

// Blocked inputs in, blocked output out: compared after unpacking.
TEST_P(ConcatBlocked, MatchesTheReference) {
    const BlockedCase& c = GetParam();
    Pool pool;
    std::vector<Tensor*> ins;
    std::vector<std::vector<float>> values;
    // Starts at 1, not 0, so no real element is zero and data cannot be confused with the zero
    // padding lanes.
    float start = 1;
    for (const auto& d : c.dims) {
        const auto n = static_cast<size_t>(d[0] * d[1] * d[2] * d[3]);
        values.push_back(test::Iota(n, start));
        start += 1000;
        // The tensors get packed data before Create, so the join happens at creation and the
        // output is read below without a Run.
        ins.push_back(pool.F(d, test::PackC4(values.back(), d), Format_NC4HW4));
    }
    Tensor* out = pool.Out(DataType_DT_FLOAT, Format_NC4HW4);
    Def def(OpT_Concat, ConcatAxis(c.axis), 1);
    auto op = test::Create(def, ins, {out});
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(out->GetFormat(), Format_NC4HW4);
    const std::vector<int64_t> outDims = out->GetDims();
    // Copies the padded buffer, not just the real elements. For "ChannelsMisaligned" 3 + 6 = 9
    // channels take three blocks of four lanes, so 2 * 12 * 2 * 2 = 96 floats carry 72 values.
    const std::vector<float> blocked(static_cast<const float*>(out->GetData()),
                                     static_cast<const float*>(out->GetData()) + out->GetElementSize());
    EXPECT_EQ(test::UnpackC4(blocked, outDims), test::RefConcat(values, c.dims, c.axis));
    // Padding lanes of the last block stay zero.
    EXPECT_EQ(test::PackC4(test::UnpackC4(blocked, outDims), outDims), blocked);
}

// With 4 and 8 channels the second input starts on a block border and whole blocks can be moved.
// With 3 and 6 it starts at lane 3 of the first block, so its lanes shift across blocks. The other
// three axes leave the lanes as they are, though 5, 6 and 3 channels still carry padding.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ConcatBlocked,
    ::testing::Values(BlockedCase{"ChannelsAligned", {{1, 4, 2, 3}, {1, 8, 2, 3}}, 1},
                      BlockedCase{"ChannelsMisaligned", {{2, 3, 2, 2}, {2, 6, 2, 2}}, 1},
                      BlockedCase{"Height", {{2, 5, 2, 3}, {2, 5, 1, 3}}, 2},
                      BlockedCase{"Width", {{1, 6, 2, 3}, {1, 6, 2, 2}}, 3},
                      BlockedCase{"Batch", {{1, 3, 2, 2}, {2, 3, 2, 2}}, 0}),
    [](const ::testing::TestParamInfo<BlockedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace shapeops_concat_test
}  // namespace tessaloom::predict

namespace tessaloom::predict {
namespace shapeops_concat_test {
namespace {

// A planar constant joined with a blocked run-time tensor: the constant is
// not re-marked as blocked (its buffer holds only the planar elements).
TEST(Concat, APlanarConstantJoinsABlockedTensor) {
    test::Pool pool;
    const std::vector<int64_t> dimsA = {1, 4, 1, 2};
    const std::vector<int64_t> dimsB = {1, 3, 1, 2};
    // Has no data when the operator is created, so it plays the run-time input; b is filled and
    // plays the constant.
    Tensor* a = pool.F(dimsA, {}, Format_NCHW);
    Tensor* b = pool.F(dimsB, test::Iota(6, 100));
    Tensor* out = pool.Out();
    auto op = test::Create(test::Def(OpT_Concat, ConcatAxis(1), 1), {a, b}, {out});
    ASSERT_NE(op, nullptr);
    // Creation switches the run-time input to the blocked layout but leaves the constant alone.
    // Marked as blocked, b would be read as one full block, 4 * 2 = 8 floats, from a buffer that
    // holds 6.
    EXPECT_EQ(a->GetFormat(), Format_NC4HW4);
    EXPECT_EQ(b->GetFormat(), Format_NCHW);
    // Allocated after Create, once the layout is settled, and then filled in packed form to match
    // it. Four channels fill a block exactly, so the packed copy has 8 floats.
    a->MallocData(nullptr, 0);
    const std::vector<float> packed = test::PackC4(test::Iota(8), dimsA);
    std::memcpy(a->GetData(), packed.data(), packed.size() * sizeof(float));
    ASSERT_EQ(test::Run(op.get(), {a, b}, {out}), 0);
    ASSERT_EQ(out->GetFormat(), Format_NC4HW4);
    const std::vector<float> blocked(static_cast<const float*>(out->GetData()),
                                     static_cast<const float*>(out->GetData()) + out->GetElementSize());
    // The result has 4 + 3 = 7 channels: a fills the first block and b three lanes of the second,
    // so the constant must have been packed on its way into the output.
    EXPECT_EQ(test::UnpackC4(blocked, {1, 7, 1, 2}),
              test::RefConcat({test::Iota(8), test::Iota(6, 100)}, {dimsA, dimsB}, 1));
}

}  // namespace
}  // namespace shapeops_concat_test
}  // namespace tessaloom::predict
