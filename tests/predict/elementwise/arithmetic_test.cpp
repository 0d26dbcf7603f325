/*
 * Creates binary operators, runs them and compares the output with scalar references: Broadcast
 * and KindOf for floats, IntegerReference or written-out values for integers. Operands given data
 * before Create count as constant; the others are filled afterwards, once the operator has been
 * planned. The output is allocated after Create, which sets its shape, and before Execute. Further
 * tests cover shapes that creation or ReSize must refuse, blocked layouts, constant folding and
 * running with no threads. A re-size goes through SetDims, InferShape and ReSize, in that order,
 * before the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "predict/elementwise/op_test_util.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/arithmetic_ops.h"
#include "predict/src/runtime/allocator.h"

namespace tessaloom::predict::test {
namespace elementwise_arithmetic_test {
namespace {

// Plain broadcasting over shapes of one rank.
std::vector<float> Broadcast(const std::vector<float>& a, const std::vector<int64_t>& sa, const std::vector<float>& b,
                             const std::vector<int64_t>& sb, std::vector<int64_t>* outShape,
                             const std::function<float(float, float)>& f) {
    // The shorter shape is filled with ones on the left, so {1} against {2, 3, 4} becomes {1, 1,
    // 1}. The operators place a 1-D operand differently, so this reference fits only equal ranks
    // or a single element.
    const size_t rank = std::max(sa.size(), sb.size());
    std::vector<int64_t> ea(rank - sa.size(), 1), eb(rank - sb.size(), 1);
    ea.insert(ea.end(), sa.begin(), sa.end());
    eb.insert(eb.end(), sb.begin(), sb.end());
    std::vector<int64_t> so(rank);
    int64_t total = 1;
    for (size_t i = 0; i < rank; ++i) {
        // Taking the larger extent is right only for shapes that do broadcast, where the two
        // extents are equal or one of them is 1. Nothing is checked here.
        so[i] = std::max(ea[i], eb[i]);
        total *= so[i];
    }
    std::vector<float> out(static_cast<size_t>(total));
    for (int64_t idx = 0; idx < total; ++idx) {
        int64_t rem = idx, ia = 0, ib = 0, stA = 1, stB = 1;
        // Peels the coordinates off the flat index from the last axis to the first. With {2, 3}
        // and {1, 3}, index 4 has coordinates (1, 1), which gives ia = 1 + 1 * 3 = 4 and ib = 1.
        for (size_t k = rank; k-- > 0;) {
            const int64_t coord = rem % so[k];
            rem /= so[k];
            // An axis of extent 1 adds no offset, which repeats its single element along the
            // output axis.
            ia += (ea[k] == 1 ? 0 : coord) * stA;
            ib += (eb[k] == 1 ? 0 : coord) * stB;
            stA *= ea[k];
            stB *= eb[k];
        }
        out[static_cast<size_t>(idx)] = f(a[static_cast<size_t>(ia)], b[static_cast<size_t>(ib)]);
    }
    *outShape = so;
    return out;
}

// Element count of a shape; an empty shape counts as one element.
int64_t Count(const std::vector<int64_t>& s) {
    int64_t n = 1;
    for (int64_t d : s) {
        n *= d;
    }
    return n;
}

// One pair of operand shapes. constB says whether the second operand already holds its data when
// the operator is created, which is what makes it a constant.
struct BroadcastCase {
    std::string name;
    std::vector<int64_t> a;
    std::vector<int64_t> b;
    bool constB;
    int threads;
};

// Lets GoogleTest print the case name in failures rather than the bytes of the struct.
void PrintTo(const BroadcastCase& c, std::ostream* os) { *os << c.name; }

// An operator type together with the scalar rule its output must follow.
struct OpKind {
    OpT type;
    std::function<float(float, float)> f;
};

class FloatBinaryTest : public ::testing::TestWithParam<std::tuple<OpT, BroadcastCase>> {};

// Types other than the four named fall through to the power rule; the suite below passes only
// OpT_Pow that way.
OpKind KindOf(OpT type) {
    switch (type) {
        case OpT_Add:
            return {type, [](float x, float y) { return x + y; }};
        case OpT_Sub:
            return {type, [](float x, float y) { return x - y; }};
        case OpT_Mul:
            return {type, [](float x, float y) { return x * y; }};
        case OpT_RealDiv:
            return {type, [](float x, float y) { return x / y; }};
        default:
            return {type, [](float x, float y) { return std::pow(x, y); }};
    }
}

TEST_P(FloatBinaryTest, MatchesBroadcastReference) {
    const auto& [type, c] = GetParam();
    const OpKind kind = KindOf(type);
    // Values from 0.5 to 2 keep divisors away from zero and the bases of the power positive, with
    // results between 0.25 and 4. Different seeds keep the two operands from being equal.
    const auto va = RandomFloats(static_cast<size_t>(Count(c.a)), 0.5f, 2.0f, 1);
    const auto vb = RandomFloats(static_cast<size_t>(Count(c.b)), 0.5f, 2.0f, 2);
    std::vector<int64_t> shape;
    const auto expected = Broadcast(va, c.a, vb, c.b, &shape, kind.f);
    auto a = MakeFloat(c.a);
    // A constant operand must have its data here, before Create; a variable one gets it only after
    // creation.
    auto b = MakeFloat(c.b, c.constB ? vb : std::vector<float>{});
    auto out = EmptyTensor();
    auto op = Create(type, {}, {a.get(), b.get()}, {out.get()}, c.threads);
    ASSERT_NE(op, nullptr);
    // The shape must be known right after creation, because the allocation further down relies on
    // it.
    ASSERT_EQ(out->GetDims(), shape);
    Fill(a.get(), va);
    if (!c.constB) {
        Fill(b.get(), vb);
    }
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0);
    const auto got = Values<float>(out.get());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // The relative part covers rounding in large results, the absolute part covers results
        // near zero: an expected 4 may be off by 4.1e-5.
        ASSERT_NEAR(got[i], expected[i], 1e-5f * std::fabs(expected[i]) + 1e-6f) << i;
    }
}

// The list covers ranks 1 to 6, either operand or both being broadcast, and constant as well as
// variable second operands. In BothBroadcastTasksSplitRows the output is {2, 3, 3, 5}, 90
// elements, which four tasks cannot share evenly.
const BroadcastCase kBroadcastCases[] = {
    {"Scalar", {2, 3, 4}, {1}, false, 2},
    {"ScalarConst", {2, 3, 4}, {1}, true, 3},
    {"Row", {2, 3, 4}, {1, 1, 4}, false, 2},
    {"Column", {2, 3, 4}, {2, 3, 1}, true, 2},
    {"Full", {2, 3, 5}, {2, 3, 5}, false, 4},
    {"Rank1", {37}, {37}, false, 3},
    {"Rank2", {5, 7}, {1, 7}, false, 1},
    {"Rank4Channel", {1, 3, 4, 5}, {1, 3, 1, 1}, true, 2},
    {"Rank5", {2, 1, 3, 2, 2}, {1, 2, 1, 2, 1}, false, 2},
    {"Rank6", {2, 1, 2, 3, 1, 2}, {1, 2, 1, 3, 2, 1}, false, 3},
    {"Large", {1, 16, 20, 20}, {1, 16, 20, 20}, false, 4},
    {"ChannelVariable", {2, 3, 4, 5}, {1, 3, 1, 1}, false, 3},
    {"FirstOperandBroadcast", {1, 3, 1, 1}, {2, 3, 4, 5}, false, 2},
    {"FirstOperandRow", {1, 1, 6}, {3, 2, 6}, false, 2},
    {"ShortRows", {2, 3, 2}, {2, 3, 1}, false, 2},
    {"BothBroadcast", {4, 1}, {1, 5}, false, 2},
    {"BothBroadcastConst", {3, 1, 4}, {1, 5, 1}, true, 3},
    {"BothBroadcastTasksSplitRows", {2, 1, 3, 1}, {1, 3, 1, 5}, false, 4},
    {"ConstBroadcastOnTheMiddleAxis", {2, 3, 5}, {2, 1, 5}, true, 4},
};

std::string OpName(OpT type) {
    switch (type) {
        case OpT_Add:
            return "Add";
        case OpT_Sub:
            return "Sub";
        case OpT_Mul:
            return "Mul";
        case OpT_RealDiv:
            return "RealDiv";
        default:
            return "Pow";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FloatBinaryTest,
                         ::testing::Combine(::testing::Values(OpT_Add, OpT_Sub, OpT_Mul, OpT_RealDiv, OpT_Pow),
                                            ::testing::ValuesIn(kBroadcastCases)),
                         [](const auto& info) {
                             // Joins operator and shape into names such as Add_Scalar; GoogleTest
                             // needs them to be unique.
                             return OpName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// The 1-D operand goes to the first axis of the same extent.
TEST(BinaryShapeRule, OneDimensionalOperandAlignsToFirstEqualAxis) {
    auto a = MakeFloat({5, 5});
    auto b = MakeFloat({5});
    auto out = EmptyTensor();
    auto op = Create(OpT_Add, {}, {a.get(), b.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    // The cast reaches the concrete operator so that the shape it planned for the second operand
    // can be read.
    auto* add = dynamic_cast<OpArithmetic<float>*>(op.get());
    ASSERT_NE(add, nullptr);
    // {5} fits both axes of {5, 5}. The first one wins, giving {5, 1}, where the usual alignment
    // from the right would give {1, 5}.
    EXPECT_EQ(add->inShape1, (std::vector<int64_t>{5, 1}));
    std::vector<float> va(25, 0.0f);
    Fill(a.get(), va);
    Fill(b.get(), std::vector<float>{0, 1, 2, 3, 4});
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0);
    const auto got = Values<float>(out.get());
    for (int i = 0; i < 25; ++i) {
        // The first operand is zero, so each output is the broadcast value alone. It must be the
        // row number i / 5; alignment from the right would produce i % 5.
        EXPECT_EQ(got[i], static_cast<float>(i / 5));
    }
}

TEST(BinaryShapeRule, MismatchedShapesAndTypesFail) {
    struct Case {
        std::vector<int64_t> a, b;
        DataType ta, tb;
        Format fa, fb;
    };
    // In order: 4 matches no axis of {2, 3}; extents 3 and 2 differ and neither is 1; the element
    // types differ; the shapes agree but the layouts do not.
    const Case cases[] = {
        {{2, 3}, {4}, DataType_DT_FLOAT, DataType_DT_FLOAT, Format_NCHW, Format_NCHW},
        {{1, 3, 4}, {1, 2, 4}, DataType_DT_FLOAT, DataType_DT_FLOAT, Format_NCHW, Format_NCHW},
        {{2, 3}, {2, 3}, DataType_DT_FLOAT, DataType_DT_INT32, Format_NCHW, Format_NCHW},
        {{1, 2, 2, 2}, {1, 2, 2, 2}, DataType_DT_FLOAT, DataType_DT_FLOAT, Format_NCHW, Format_NC4HW4},
    };
    for (const Case& c : cases) {
        for (OpT type : {OpT_Add, OpT_Sub, OpT_Mul, OpT_RealDiv}) {
            auto a = MakeTensor<float>(c.ta, c.a, {}, c.fa);
            auto b = MakeTensor<float>(c.tb, c.b, {}, c.fb);
            auto out = EmptyTensor();
            EXPECT_EQ(Create(type, {}, {a.get(), b.get()}, {out.get()}), nullptr) << OpName(type);
        }
    }
    // Wrong counts.
    auto a = MakeFloat({2});
    auto out = EmptyTensor();
    // One input is too few for a binary operator, and the division below is given one output too
    // many.
    EXPECT_EQ(Create(OpT_Sub, {}, {a.get()}, {out.get()}), nullptr);
    auto b = MakeFloat({2});
    EXPECT_EQ(Create(OpT_RealDiv, {}, {a.get(), b.get()}, {out.get(), out.get()}), nullptr);
}

TEST(BinaryShapeRule, ThreeDimensionalWithBlockedOperandTakesItsLayout) {
    auto a = MakeFloat({3, 4, 4});
    auto b = MakeFloat({1, 3, 4, 4}, {}, Format_NC4HW4);
    auto out = EmptyTensor();
    auto op = Create(OpT_Add, {}, {a.get(), b.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    // The 3-D operand is plain and the 4-D one blocked; the output must follow the blocked one.
    EXPECT_EQ(out->GetFormat(), Format_NC4HW4);
}

// Runs one operator on two 1-D operands of equal length with two threads. status receives what
// Execute returned, or -100 when creation was refused, in which case the result is empty.
template <typename T>
std::vector<T> RunTyped(OpT type, DataType dt, const std::vector<T>& a, const std::vector<T>& b, int* status) {
    const std::vector<int64_t> dims = {static_cast<int64_t>(a.size())};
    auto ta = MakeTensor<T>(dt, dims, {});
    auto tb = MakeTensor<T>(dt, dims, {});
    auto out = EmptyTensor(dt);
    auto op = Create(type, {}, {ta.get(), tb.get()}, {out.get()}, 2);
    if (op == nullptr) {
        *status = -100;
        return {};
    }
    Fill(ta.get(), a);
    Fill(tb.get(), b);
    out->MallocData(nullptr);
    // The fill pattern makes an element the kernel failed to write stand out, instead of passing
    // on a value the buffer happened to hold.
    std::memset(out->GetData(), 0x5a, out->GetDataSize());
    *status = op->Execute({ta.get(), tb.get()}, {out.get()});
    return Values<T>(out.get());
}

TEST(BinaryShapeRule, OutputBeyondSixtyFourBitsIsRefused) {
    // Found by fuzzing model files: extents whose product overflows 64 bits
    // wrapped to a small count (2^70 to 64) and were accepted.
    auto a = MakeFloat({int64_t{1} << 40, int64_t{1} << 30});
    auto b = MakeFloat({int64_t{1} << 40, int64_t{1} << 30});
    for (OpT type : {OpT_Add, OpT_Mul, OpT_Maximum}) {
        auto out = EmptyTensor();
        EXPECT_EQ(Create(type, {}, {a.get(), b.get()}, {out.get()}), nullptr) << OpName(type);
    }
}

TEST(BinaryShapeRule, OutputBeyondTheThirtyTwoBitCountIsRefused) {
    // The element loop counts in 32 bits and an output must fit one
    // allocation of the runtime: an output of 2^31 elements, or one float
    // more than an allocation holds, is refused before a buffer is sized from
    // the count (the operands carry no data, so nothing is allocated here).
    struct Case {
        std::vector<int64_t> a, b;
        bool created;
    };
    // The largest number of floats that fits one allocation; the cases below test this count and
    // the one just above it.
    const int64_t largest = static_cast<int64_t>(tessaloom::predict::kMaxMallocSize / sizeof(float));
    // 2^16 * 2^15 is 2^31, one more than a signed 32-bit count can hold. INT32_MAX elements can
    // still be counted, but as floats they take almost 8 GiB and exceed the allocation limit.
    const Case cases[] = {
        {{int64_t{1} << 16, int64_t{1} << 15}, {int64_t{1} << 16, int64_t{1} << 15}, false},
        {{int64_t{1} << 31}, {1}, false},  // the broadcast operand would be tiled to the count
        {{INT32_MAX}, {INT32_MAX}, false},
        {{largest + 1}, {largest + 1}, false},
        {{largest}, {largest}, true},  // exactly one allocation
    };
    for (const Case& c : cases) {
        auto a = MakeFloat(c.a);
        auto b = MakeFloat(c.b);
        for (OpT type : {OpT_Add, OpT_Mul, OpT_Maximum}) {
            auto out = EmptyTensor();
            // Compares whether an operator was built with what the case expects, so one loop
            // serves both accepted and refused shapes.
            EXPECT_EQ(Create(type, {}, {a.get(), b.get()}, {out.get()}, 3) != nullptr, c.created)
                << OpName(type) << " " << ::testing::PrintToString(c.a);
        }
    }
}

TEST(BinaryShapeRule, ReSizeReportsARefusedShape) {
    // Re-sizing to an output the operator refuses must say so: it used to
    // report success, and the caller then ran a shape that was never set up.
    for (OpT type : {OpT_Add, OpT_Mul, OpT_Maximum}) {
        auto a = MakeFloat({2, 3});
        auto b = MakeFloat({1}, {2.0f});
        auto out = EmptyTensor();
        auto op = Create(type, {}, {a.get(), b.get()}, {out.get()});
        ASSERT_NE(op, nullptr) << OpName(type);
        // The new extents multiply to 2^31 elements, one beyond the 32-bit count.
        a->SetDims({int64_t{1} << 16, int64_t{1} << 15});
        // Shape inference still succeeds, since the shape itself is valid; the refusal has to come
        // from ReSize.
        ASSERT_EQ(op->InferShape({a.get(), b.get()}, {out.get()}), 0) << OpName(type);
        EXPECT_NE(op->ReSize({a.get(), b.get()}, {out.get()}), 0) << OpName(type);
        // Back to a shape it takes, it runs again.
        a->SetDims({2, 3});
        ASSERT_EQ(op->InferShape({a.get(), b.get()}, {out.get()}), 0) << OpName(type);
        ASSERT_EQ(op->ReSize({a.get(), b.get()}, {out.get()}), 0) << OpName(type);
        Fill(a.get(), std::vector<float>{1, 2, 3, 4, 5, 6});
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0) << OpName(type);
        // The last element is 6 and the other operand is 2: 6 + 2 = 8, 6 * 2 = 12, and the maximum
        // is 6.
        EXPECT_EQ(Values<float>(out.get())[5], type == OpT_Add ? 8.0f : type == OpT_Mul ? 12.0f : 6.0f);
    }
}

TEST(BinaryShapeRule, EmptyOutputWithHugeExtentsIsPlannedWithoutOverflow) {
    // Found by fuzzing model files: an output of no element whose other
    // extents multiply beyond 64 bits; planning the broadcast formed that
    // product (undefined behaviour, reported by the sanitizer build).
    auto a = MakeFloat({1, 1, 1}, {2.0f});
    // The first two extents alone multiply to 2^64, which does not fit 64 bits, while the last
    // extent of 0 makes the true element count 0.
    auto b = MakeFloat({int64_t{1} << 33, int64_t{1} << 31, 0});
    for (OpT type : {OpT_Add, OpT_Mul}) {
        auto out = EmptyTensor();
        auto op = Create(type, {}, {a.get(), b.get()}, {out.get()});
        // An output without elements is valid, however large its other extents are, so creation
        // must succeed here.
        ASSERT_NE(op, nullptr) << OpName(type);
        EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{int64_t{1} << 33, int64_t{1} << 31, 0}));
        out->MallocData(nullptr);
        op->Execute({a.get(), b.get()}, {out.get()});  // any answer; no overflow on the way
    }
}

TEST(IntegerArithmetic, WrapsAndFollowsTheIntegerRules) {
    int status = 0;
    // Bytes wrap modulo 256: 200 + 100 = 300 gives 44, 3 - 5 = -2 gives 254, and 16 * 17 = 272
    // gives 16.
    EXPECT_EQ(RunTyped<uint8_t>(OpT_Add, DataType_DT_UINT8, {200}, {100}, &status), std::vector<uint8_t>{44});
    EXPECT_EQ(RunTyped<uint8_t>(OpT_Sub, DataType_DT_UINT8, {3}, {5}, &status), std::vector<uint8_t>{254});
    EXPECT_EQ(RunTyped<uint8_t>(OpT_Mul, DataType_DT_UINT8, {16}, {17}, &status), std::vector<uint8_t>{16});
    EXPECT_EQ(RunTyped<int32_t>(OpT_Add, DataType_DT_INT32, {INT_MAX}, {1}, &status), std::vector<int32_t>{INT_MIN});
    // Division truncates towards zero, so -7 / 2 is -3. A zero divisor gives 0, and INT_MIN / -1,
    // whose true result does not fit, wraps back to INT_MIN.
    EXPECT_EQ(RunTyped<int32_t>(OpT_RealDiv, DataType_DT_INT32, {7, -7, 5, INT_MIN}, {2, 2, 0, -1}, &status),
              (std::vector<int32_t>{3, -3, 0, INT_MIN}));
    EXPECT_EQ(RunTyped<uint8_t>(OpT_RealDiv, DataType_DT_UINT8, {200, 9}, {3, 0}, &status),
              (std::vector<uint8_t>{66, 0}));
    // Powers saturate where the other operators wrap: 2^31 becomes INT_MAX. 2^-1 = 0.5 is cut to
    // 0, 0^-1 gives INT_MAX, and (-2)^3 stays exact at -8.
    EXPECT_EQ(RunTyped<int32_t>(OpT_Pow, DataType_DT_INT32, {2, 2, 2, 0, -2}, {10, 31, -1, -1, 3}, &status),
              (std::vector<int32_t>{1024, INT_MAX, 0, INT_MAX, -8}));
    // Each call overwrites status, so this checks the last run; the earlier ones are judged by
    // their values.
    EXPECT_EQ(status, 0);
}

TEST(IntegerArithmetic, BroadcastReadsEachOperandAtItsOwnSize) {
    // Operands broadcast on both sides, constant or not, split over tasks
    // in the middle of rows.
    struct Case {
        const char* name;
        OpT type;
        std::vector<int64_t> a, b;
        std::vector<int32_t> va, vb;
        bool constB;
        std::vector<int32_t> expected;
    };
    // In the Maximum case {1, 2, 3} and {2, 1, 1} give {2, 2, 3}. The first six outputs compare 1,
    // 5, 9, 2, 6, 4 with 4, and the last six compare the same values with 3.
    const Case cases[] = {
        {"Add", OpT_Add, {3, 1}, {1, 4}, {0, 10, 20}, {1, 2, 3, 4}, false,
         {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24}},
        {"Sub", OpT_Sub, {3, 1}, {1, 4}, {0, 10, 20}, {1, 2, 3, 4}, true,
         {-1, -2, -3, -4, 9, 8, 7, 6, 19, 18, 17, 16}},
        {"Maximum", OpT_Maximum, {1, 2, 3}, {2, 1, 1}, {1, 5, 9, 2, 6, 4}, {4, 3}, true,
         {4, 5, 9, 4, 6, 4, 3, 5, 9, 3, 6, 4}},
        {"Mul", OpT_Mul, {1}, {2, 1, 3}, {3}, {1, 2, 3, 4, 5, 6}, false, {3, 6, 9, 12, 15, 18}},
    };
    for (const Case& c : cases) {
        auto a = MakeTensor<int32_t>(DataType_DT_INT32, c.a, {});
        // A constant operand carries its values into creation; otherwise the tensor stays without
        // data until the fill below.
        auto b = MakeTensor<int32_t>(DataType_DT_INT32, c.b, c.constB ? c.vb : std::vector<int32_t>{});
        auto out = EmptyTensor(DataType_DT_INT32);
        auto op = Create(c.type, {}, {a.get(), b.get()}, {out.get()}, 3);
        ASSERT_NE(op, nullptr) << c.name;
        Fill(a.get(), c.va);
        if (!c.constB) {
            Fill(b.get(), c.vb);
        }
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0) << c.name;
        EXPECT_EQ(Values<int32_t>(out.get()), c.expected) << c.name;
    }
}

TEST(IntegerArithmetic, ResizeFromAnEmptyOutputComputesAgain) {
    // An empty output used to leave the operator with no task, so after a
    // resize to real shapes the output was never written.
    auto a = MakeTensor<int32_t>(DataType_DT_INT32, {0}, {});
    auto b = MakeTensor<int32_t>(DataType_DT_INT32, {0}, {});
    auto out = EmptyTensor(DataType_DT_INT32);
    auto op = Create(OpT_Add, {}, {a.get(), b.get()}, {out.get()}, 2);
    ASSERT_NE(op, nullptr);
    a->SetDims({3});
    b->SetDims({3});
    // InferShape gives the output its three elements before ReSize plans the work for them.
    ASSERT_EQ(op->InferShape({a.get(), b.get()}, {out.get()}), 0);
    ASSERT_EQ(op->ReSize({a.get(), b.get()}, {out.get()}), 0);
    Fill(a.get(), std::vector<int32_t>{1, 2, 3});
    Fill(b.get(), std::vector<int32_t>{10, 20, 30});
    out->MallocData(nullptr);
    // Without this pattern, leftover memory could hide an output that was never written.
    std::memset(out->GetData(), 0x5a, out->GetDataSize());
    ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0);
    EXPECT_EQ(Values<int32_t>(out.get()), (std::vector<int32_t>{11, 22, 33}));
}

// The element rule of each binary operator on integers, wrapping like the
// unsigned type of the same width.
int64_t IntegerReference(OpT type, int64_t a, int64_t b) {
    // Working in 64 bits keeps the results for the narrower types exact; even 4000000000 *
    // 1000000000 = 4e18 fits. The wrapping happens only when the caller casts to its own type.
    switch (type) {
        case OpT_Add:
        case OpT_BiasAdd:
            return a + b;
        case OpT_Sub:
            return a - b;
        case OpT_Mul:
            return a * b;
        case OpT_RealDiv:
            // Guards the reference against dividing by zero and states the rule for it: the
            // quotient is 0.
            return b == 0 ? 0 : a / b;
        case OpT_Maximum:
            return std::max(a, b);
        case OpT_Minimum:
            return std::min(a, b);
        case OpT_LessEqual:
            return a <= b ? 1 : 0;
        case OpT_LogicalAnd:
            return a != 0 && b != 0 ? 1 : 0;
        default:  // LogicalOr
            return a != 0 || b != 0 ? 1 : 0;
    }
}

// Runs ten operators over the same operand pairs and compares each output with IntegerReference.
// Comparisons and logical operators return 0 or 1 in the operand type. Both vectors must have the
// same length.
template <typename T>
void CheckEveryIntegerOperator(DataType dt, const std::vector<T>& a, const std::vector<T>& b) {
    for (OpT type : {OpT_Add, OpT_Sub, OpT_Mul, OpT_RealDiv, OpT_BiasAdd, OpT_Maximum, OpT_Minimum, OpT_LessEqual,
                     OpT_LogicalAnd, OpT_LogicalOr}) {
        int status = 0;
        const auto got = RunTyped<T>(type, dt, a, b, &status);
        ASSERT_EQ(status, 0) << OpName(type) << " type " << dt;
        std::vector<T> expected;
        for (size_t i = 0; i < a.size(); ++i) {
            // The cast does the wrapping: as uint32, 4000000000 + 1000000000 becomes 5000000000 -
            // 2^32 = 705032704.
            expected.push_back(static_cast<T>(IntegerReference(type, a[i], b[i])));
        }
        EXPECT_EQ(got, expected) << OpName(type) << " type " << dt;
    }
}

// int8 and uint32 operators were built and then failed every run (int32
// LogicalNot too): every element type a creator builds is computed.
TEST(IntegerArithmetic, EveryBuiltElementTypeComputes) {
    // 100 + 100 = 200 wraps to -56 in int8, and -128 / -1 = 128 wraps back to -128. The zero in
    // the first operand also exercises the logical operators.
    CheckEveryIntegerOperator<int8_t>(DataType_DT_INT8, {-3, 7, 100, 0, -128}, {2, -2, 100, 5, -1});
    CheckEveryIntegerOperator<int32_t>(DataType_DT_INT32, {-3, 7, 100000, 0, 9}, {2, -2, 100000, 5, 4});
    CheckEveryIntegerOperator<uint32_t>(DataType_DT_UINT32, {3, 7, 4000000000u, 0, 9}, {2, 9, 1000000000u, 5, 4});
    int status = 0;
    RunTyped<uint8_t>(OpT_Pow, DataType_DT_UINT8, {1}, {1}, &status);
    EXPECT_EQ(status, -100);  // no uint8 Pow at all
}

TEST(FloatArithmetic, DivisionAndPowerSpecialValues) {
    int status = 0;
    // Float division by zero keeps the IEEE results, infinity with the sign of the dividend and
    // NaN for 0 / 0, unlike the integer rule of returning 0.
    const auto div = RunTyped<float>(OpT_RealDiv, DataType_DT_FLOAT, {1, -1, 0}, {0, 0, 0}, &status);
    EXPECT_EQ(div[0], INFINITY);
    EXPECT_EQ(div[1], -INFINITY);
    EXPECT_TRUE(std::isnan(div[2]));
    // A negative base with a fractional exponent has no real result and gives NaN, while 0 to the
    // power 0 is 1.
    const auto pw = RunTyped<float>(OpT_Pow, DataType_DT_FLOAT, {-8, 0}, {0.5f, 0}, &status);
    EXPECT_TRUE(std::isnan(pw[0]));
    EXPECT_EQ(pw[1], 1.0f);
}

TEST(AddChannels, OneDimensionalOperandGoesOnTheChannelAxis) {
    for (Format format : {Format_NCHW, Format_NC4HW4}) {
        const std::vector<int64_t> dims = {1, 3, 2, 2};
        auto a = MakeFloat(dims, {}, format);
        auto b = MakeFloat({3}, {10, 20, 30});
        auto out = EmptyTensor();
        auto op = Create(OpT_Add, {}, {a.get(), b.get()}, {out.get()});
        ASSERT_NE(op, nullptr);
        // Creation rewrites the shape of the operand tensor itself, from {3} to {1, 3, 1, 1}, so
        // the caller sees the change.
        EXPECT_EQ(b->GetDims(), (std::vector<int64_t>{1, 3, 1, 1}));
        std::vector<float> va(12);
        for (int i = 0; i < 12; ++i) {
            va[i] = static_cast<float>(i);
        }
        Fill(a.get(), format == Format_NC4HW4 ? PackC4(va, dims) : va);
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0);
        auto got = Values<float>(out.get());
        if (format == Format_NC4HW4) {
            got = UnpackC4(got, dims);
        }
        for (int i = 0; i < 12; ++i) {
            // Each channel has 4 elements: element 5 lies in channel 1 and must be 5 + 20 = 25.
            EXPECT_EQ(got[i], va[i] + 10.0f * static_cast<float>(i / 4 + 1)) << i;
        }
    }
    // A channel mismatch is logged and Add goes on; the shapes then do not broadcast.
    auto a = MakeFloat({1, 3, 2, 2});
    auto b = MakeFloat({4});
    auto out = EmptyTensor();
    // The extent 4 equals no axis of {1, 3, 2, 2}, so creation fails in the end.
    EXPECT_EQ(Create(OpT_Add, {}, {a.get(), b.get()}, {out.get()}), nullptr);
}

TEST(BlockedLayout, SameShapeOperandsCombineInPlace) {
    // Five channels take two blocks of four with a single lane used in the second, so the operands
    // contain padding.
    const std::vector<int64_t> dims = {1, 5, 3, 3};
    const auto va = RandomFloats(45, -1, 1, 3);
    const auto vb = RandomFloats(45, -1, 1, 4);
    for (OpT type : {OpT_Add, OpT_Sub, OpT_Mul, OpT_RealDiv}) {
        auto a = MakeFloat(dims, {}, Format_NC4HW4);
        auto b = MakeFloat(dims, {}, Format_NC4HW4);
        auto out = EmptyTensor();
        auto op = Create(type, {}, {a.get(), b.get()}, {out.get()}, 3);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(out->GetFormat(), Format_NC4HW4);
        Fill(a.get(), PackC4(va, dims));
        Fill(b.get(), PackC4(vb, dims));
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0);
        // Unpacking leaves the padding lanes out, so whatever the kernels compute there does not
        // matter for the comparison.
        const auto got = UnpackC4(Values<float>(out.get()), dims);
        const auto f = KindOf(type).f;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i], f(va[i], vb[i])) << OpName(type) << i;
        }
    }
}

TEST(MulFolding, ConstantOperandsAreMultipliedAtCreation) {
    auto a = MakeFloat({2, 2}, {1, 2, 3, 4});
    auto b = MakeFloat({2}, {10, 100});
    auto out = EmptyTensor();
    // Both operands hold data, so Create computes the product itself. The output is read below
    // without MallocData or Execute having been called.
    auto op = Create(OpT_Mul, {}, {a.get(), b.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    // [2] aligns to axis 0: row i times b[i].
    EXPECT_EQ(Values<float>(out.get()), (std::vector<float>{10, 20, 300, 400}));
    auto c = MakeFloat({2, 3}, {1, 2, 3, 4, 5, 6});
    auto d = MakeFloat({4}, {1, 2, 3, 4});
    auto out2 = EmptyTensor();
    // 4 matches neither axis of {2, 3}. The folding must fail the creation and leave the output
    // without a buffer.
    EXPECT_EQ(Create(OpT_Mul, {}, {c.get(), d.get()}, {out2.get()}), nullptr);
    EXPECT_EQ(out2->GetData(), nullptr);
}

TEST(MulFolding, TypeComesFromTheVariableOperandAndWeightsAreRestored) {
    // With scale 0.5 and zero point 128 the stored bytes stand for (130 - 128) * 0.5 = 1 and (128
    // - 128) * 0.5 = 0.
    auto weight = MakeTensor<uint8_t>(DataType_DT_UINT8, {2}, {130, 128});
    weight->AddQuantParam(QuantArg{0.5, 128, 8});
    auto x = MakeFloat({2});
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.quantType = 2;
    auto op = Create(OpT_Mul, setup, {weight.get(), x.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    // The weight tensor itself is converted during creation, so its type and contents have changed
    // for the caller too.
    EXPECT_EQ(weight->GetDataType(), DataType_DT_FLOAT);
    EXPECT_EQ(Values<float>(weight.get()), (std::vector<float>{1.0f, 0.0f}));
    Fill(x.get(), std::vector<float>{3, 5});
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({weight.get(), x.get()}, {out.get()}), 0);
    // The restored weights 1 and 0 are used: 3 * 1 = 3 and 5 * 0 = 0.
    EXPECT_EQ(Values<float>(out.get()), (std::vector<float>{3, 0}));
}

TEST(QuantisedAdd, HandedToTheEightBitKernelsOrRefused) {
    auto a = MakeTensor<uint8_t>(DataType_DT_UINT8, {4}, {});
    auto b = MakeTensor<uint8_t>(DataType_DT_UINT8, {4}, {});
    auto out = EmptyTensor(DataType_DT_UINT8);
    OpDefSetup setup;
    setup.quantType = 1;
    // Without the 8-bit kernels linked there is nothing to hand over to.
    if (&CreateQuantAdd == nullptr) {
        // Creation must fail rather than fall back to adding the stored bytes.
        EXPECT_EQ(Create(OpT_Add, setup, {a.get(), b.get()}, {out.get()}), nullptr);
    }
    // Mul has no hand-over: the stored bytes are multiplied.
    auto op = Create(OpT_Mul, setup, {a.get(), b.get()}, {out.get()});
    EXPECT_NE(op, nullptr);
}

TEST(BiasAdd, AddsPerChannelInEveryLayout) {
    struct Case {
        std::vector<int64_t> dims;
        Format format;
        int channelAxis;
    };
    // The first three cases put the channels where the layout has them. In the last one the NHWC
    // channel axis would be 3, but axis 1 has the same extent and comes first.
    const Case cases[] = {
        {{1, 16, 8, 8}, Format_NCHW, 1},
        {{1, 8, 8, 16}, Format_NHWC, 3},
        {{1, 6, 3, 3}, Format_NC4HW4, 1},
        {{1, 16, 16, 16}, Format_NHWC, 1},  // aligned to the first extent 16
    };
    for (const Case& c : cases) {
        const int64_t channels = c.dims[static_cast<size_t>(c.channelAxis)];
        std::vector<float> bias(static_cast<size_t>(channels));
        for (size_t i = 0; i < bias.size(); ++i) {
            // A different bias for each channel, starting at 1, reveals a value taken from the
            // wrong channel.
            bias[i] = static_cast<float>(i + 1);
        }
        auto x = MakeFloat(c.dims, {}, c.format);
        auto b = MakeFloat({channels}, bias);
        auto out = EmptyTensor();
        auto op = Create(OpT_BiasAdd, {}, {x.get(), b.get()}, {out.get()});
        ASSERT_NE(op, nullptr);
        const auto vx = RandomFloats(static_cast<size_t>(Count(c.dims)), -1, 1, 5);
        Fill(x.get(), c.format == Format_NC4HW4 ? PackC4(vx, c.dims) : vx);
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({x.get(), b.get()}, {out.get()}), 0);
        auto got = Values<float>(out.get());
        if (c.format == Format_NC4HW4) {
            got = UnpackC4(got, c.dims);
        }
        // inner counts the elements that share one step of the channel axis. For {1, 16, 8, 8} it
        // is 64, so element 130 is in channel 130 / 64 = 2 and gets bias 3.
        int64_t inner = 1;
        for (size_t k = static_cast<size_t>(c.channelAxis) + 1; k < c.dims.size(); ++k) {
            inner *= c.dims[k];
        }
        for (size_t i = 0; i < vx.size(); ++i) {
            const int64_t ch = (static_cast<int64_t>(i) / inner) % channels;
            ASSERT_FLOAT_EQ(got[i], vx[i] + bias[static_cast<size_t>(ch)]) << i;
        }
    }
}

TEST(BiasAdd, ChannelMismatchAndWrappingBytes) {
    auto x = MakeFloat({1, 16, 8, 8});
    auto b = MakeFloat({12});
    auto out = EmptyTensor();
    // Twelve biases match neither the 16 channels nor another axis.
    EXPECT_EQ(Create(OpT_BiasAdd, {}, {x.get(), b.get()}, {out.get()}), nullptr);
    auto x5 = MakeFloat({1, 8, 4, 4, 4});
    auto b5 = MakeFloat({8});
    // Here the bias does match the channel count; the rank of five alone is the reason for the
    // refusal.
    EXPECT_EQ(Create(OpT_BiasAdd, {}, {x5.get(), b5.get()}, {out.get()}), nullptr);
    auto xb = MakeTensor<uint8_t>(DataType_DT_UINT8, {1, 2, 1, 1}, {});
    auto bb = MakeTensor<uint8_t>(DataType_DT_UINT8, {2}, {100, 200});
    auto outb = EmptyTensor(DataType_DT_UINT8);
    auto op = Create(OpT_BiasAdd, {}, {xb.get(), bb.get()}, {outb.get()});
    ASSERT_NE(op, nullptr);
    Fill(xb.get(), std::vector<uint8_t>{200, 100});
    outb->MallocData(nullptr);
    ASSERT_EQ(op->Execute({xb.get(), bb.get()}, {outb.get()}), 0);
    // Both sums are 300, which wraps to 300 - 256 = 44 in a byte.
    EXPECT_EQ(Values<uint8_t>(outb.get()), (std::vector<uint8_t>{44, 44}));
}

TEST(ArithmeticResize, BuffersFollowTheNewShape) {
    auto a = MakeFloat({2, 3});
    auto b = MakeFloat({1, 3}, {1, 2, 3});
    auto out = EmptyTensor();
    auto op = Create(OpT_Add, {}, {a.get(), b.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    // The output grows from 6 to 12 elements, so whatever the operator sized for the constant
    // operand at creation no longer fits and ReSize has to renew it.
    a->SetDims({4, 3});
    ASSERT_EQ(op->InferShape({a.get(), b.get()}, {out.get()}), 0);
    ASSERT_EQ(op->ReSize({a.get(), b.get()}, {out.get()}), 0);
    Fill(a.get(), std::vector<float>(12, 1.0f));
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0);
    // Each of the four rows is 1 + {1, 2, 3}; the rows beyond the original two show that the
    // constant was extended as well.
    EXPECT_EQ(Values<float>(out.get()), (std::vector<float>{2, 3, 4, 2, 3, 4, 2, 3, 4, 2, 3, 4}));
}

}  // namespace
}  // namespace elementwise_arithmetic_test
}  // namespace tessaloom::predict::test

namespace tessaloom::predict::test {
namespace elementwise_arithmetic_test {
namespace {

// A context set to no threads still computes, on the calling thread.
TEST(TaskCount, ZeroThreadsStillWriteTheOutput) {
    auto a = MakeFloat({6});
    auto b = MakeFloat({6});
    auto out = EmptyTensor();
    auto add = Create(OpT_Add, {}, {a.get(), b.get()}, {out.get()}, 0);
    ASSERT_NE(add, nullptr);
    Fill(a.get(), std::vector<float>{1, 2, 3, 4, 5, 6});
    Fill(b.get(), std::vector<float>{1, 1, 1, 1, 1, 1});
    out->MallocData(nullptr);
    ASSERT_EQ(add->Execute({a.get(), b.get()}, {out.get()}), 0);
    EXPECT_EQ(Values<float>(out.get()), (std::vector<float>{2, 3, 4, 5, 6, 7}));
    // The division reuses the output tensor of the addition, which already has the right shape and
    // buffer.
    auto div = Create(OpT_RealDiv, {}, {a.get(), b.get()}, {out.get()}, 0);
    ASSERT_NE(div, nullptr);
    // Clearing removes the sums of the previous run, so a division that writes nothing cannot
    // leave plausible values behind.
    std::memset(out->GetData(), 0, out->GetDataSize());
    ASSERT_EQ(div->Execute({a.get(), b.get()}, {out.get()}), 0);
    EXPECT_EQ(Values<float>(out.get()), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    auto x = MakeFloat({2, 3});
    auto y = EmptyTensor();
    OpDefSetup setup;
    // Axis -1 means the last axis, so softmax works on each row of three.
    setup.attr = [](flatbuffers::FlatBufferBuilder& fbb) { return CreateSoftMax(fbb, -1).Union(); };
    auto softmax = Create(OpT_SoftMax, setup, {x.get()}, {y.get()}, 0);
    ASSERT_NE(softmax, nullptr);
    Fill(x.get(), std::vector<float>{0, 0, 0, 1, 1, 1});
    y->MallocData(nullptr);
    ASSERT_EQ(softmax->Execute({x.get()}, {y.get()}), 0);
    // Values within a row are equal, so each gets a third, and the row of ones gives the same
    // result as the row of zeros.
    for (float v : Values<float>(y.get())) {
        EXPECT_NEAR(v, 1.0f / 3.0f, 1e-6f);
    }
}

}  // namespace
}  // namespace elementwise_arithmetic_test
}  // namespace tessaloom::predict::test

namespace tessaloom::predict::test {
namespace elementwise_arithmetic_test {
namespace {

// A per-channel operand against blocked data, constant or variable, with one
// or several batch items; every float kernel, the padding lanes excepted.
TEST(BlockedLayout, PerChannelOperandAgainstBlockedData) {
    // small is the shape of the per-channel operand. constant gives it data before creation, and
    // smallFirst passes it as the first operand, which matters for Sub and RealDiv.
    struct Case {
        std::string name;
        std::vector<int64_t> small;
        Format smallFormat;
        bool constant;
        bool smallFirst;
    };
    const Case cases[] = {
        {"ConstBias", {6}, Format_NCHW, true, false},
        {"VariableBias", {6}, Format_NCHW, false, false},
        {"PerBatchBlocked", {2, 6, 1, 1}, Format_NC4HW4, false, false},
        {"PerBatchBlockedFirst", {2, 6, 1, 1}, Format_NC4HW4, false, true},
    };
    // Six channels leave half of the second block as padding, and two batch items show whether
    // per-batch values are kept apart. That makes 2 * 6 * 9 = 108 elements.
    const std::vector<int64_t> dims = {2, 6, 3, 3};
    const auto x = RandomFloats(108, 0.5f, 2, 111);
    for (const Case& c : cases) {
        for (OpT type : {OpT_Add, OpT_Sub, OpT_Mul, OpT_RealDiv}) {
            int64_t smallCount = 1;
            for (int64_t d : c.small) {
                smallCount *= d;
            }
            const auto bias = RandomFloats(static_cast<size_t>(smallCount), 0.5f, 2, 112);
            auto data = MakeFloat(dims, {}, Format_NC4HW4);
            auto small = MakeFloat(c.small, c.constant ? bias : std::vector<float>{}, c.smallFormat);
            auto out = EmptyTensor();
            // The same list is used for creation and execution, so the operand order cannot differ
            // between the two.
            const std::vector<Tensor*> in = c.smallFirst ? std::vector<Tensor*>{small.get(), data.get()}
                                                         : std::vector<Tensor*>{data.get(), small.get()};
            auto op = Create(type, {}, in, {out.get()}, 3);
            ASSERT_NE(op, nullptr) << c.name << OpName(type);
            Fill(data.get(), PackC4(x, dims));
            if (!c.constant) {
                // The {2, 6, 1, 1} operand is blocked as well and must be packed with its own
                // shape, not with that of the data.
                Fill(small.get(), c.smallFormat == Format_NC4HW4 ? PackC4(bias, c.small) : bias);
            }
            out->MallocData(nullptr);
            ASSERT_EQ(op->Execute(in, {out.get()}), 0);
            const auto got = UnpackC4(Values<float>(out.get()), dims);
            const auto f = KindOf(type).f;
            for (size_t i = 0; i < got.size(); ++i) {
                // A plane has 3 * 3 = 9 elements and a batch item 6 * 9 = 54. Element 70 is in
                // channel (70 / 9) % 6 = 1 of batch item 1.
                const size_t ch = (i / 9) % 6;
                // Six values are shared by both batch items and indexed by channel alone; twelve
                // hold one set per item, so element 70 uses value 1 * 6 + 1 = 7.
                const size_t b = smallCount == 6 ? ch : (i / 54) * 6 + ch;
                const float want = c.smallFirst ? f(bias[b], x[i]) : f(x[i], bias[b]);
                ASSERT_FLOAT_EQ(got[i], want) << c.name << OpName(type) << i;
            }
        }
    }
}

}  // namespace
}  // namespace elementwise_arithmetic_test
}  // namespace tessaloom::predict::test

namespace tessaloom::predict::test {
namespace elementwise_arithmetic_test {
namespace {

// Both operands constant, the larger one blocked with a partial channel block.
TEST(BlockedLayout, ConstantBlockedOperandWithChannelBias) {
    // Three channels fill one block of four except for one lane, so the constant data includes
    // padding.
    const std::vector<int64_t> dims = {1, 3, 2, 2};
    std::vector<float> x(12);
    for (int i = 0; i < 12; ++i) {
        x[i] = static_cast<float>(i);
    }
    // The data is packed before the tensor is made, because a constant operand must already be in
    // its own layout when the operator is created.
    auto data = MakeFloat(dims, PackC4(x, dims), Format_NC4HW4);
    auto bias = MakeFloat({3}, {100, 200, 300});
    auto out = EmptyTensor();
    auto op = Create(OpT_Add, {}, {data.get(), bias.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({data.get(), bias.get()}, {out.get()}), 0);
    // The output keeps the blocked layout of the larger operand, although the bias is plain.
    EXPECT_EQ(out->GetFormat(), Format_NC4HW4);
}

}  // namespace
}  // namespace elementwise_arithmetic_test
}  // namespace tessaloom::predict::test
