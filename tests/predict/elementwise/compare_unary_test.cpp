/*
 * Checks elementwise operators end to end: a test builds tensors and an operator, writes the
 * inputs, allocates the output, executes, then compares values or a status. RunBinary, RunUnary
 * and RunCast wrap that sequence and report a null operator as -100, which separates a refusal at
 * creation from a failure returned by Execute. Tests that look at formats, logs or constant
 * operands go through the steps themselves. Order matters: creation settles the output shape and
 * can change an input's layout, so output memory and most input data come after it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <cstring>

#include "predict/elementwise/op_test_util.h"

namespace tessaloom::predict::test {
namespace elementwise_compare_unary_test {
namespace {

// Runs a two-input operator on 1-D operands (b may have one element).
template <typename T>
std::vector<T> RunBinary(OpT type, DataType dt, const std::vector<T>& a, const std::vector<T>& b, int* status) {
    // Both operands start without data, so the operator is created from types and shapes alone and
    // the values arrive through Fill.
    auto ta = MakeTensor<T>(dt, {static_cast<int64_t>(a.size())}, {});
    auto tb = MakeTensor<T>(dt, {static_cast<int64_t>(b.size())}, {});
    auto out = EmptyTensor(dt);
    auto op = Create(type, {}, {ta.get(), tb.get()}, {out.get()}, 2);
    // A null operator means creation refused the request. The -100 is set here and not by Execute,
    // so callers can tell the two stages apart.
    if (op == nullptr) {
        *status = -100;
        return {};
    }
    Fill(ta.get(), a);
    Fill(tb.get(), b);
    // The output has no shape until creation has worked it out, so its memory can only be
    // allocated at this point.
    out->MallocData(nullptr);
    *status = op->Execute({ta.get(), tb.get()}, {out.get()});
    // The output is read back even when Execute failed, so a caller expecting a failure should
    // look at the status only.
    return Values<T>(out.get());
}

TEST(MinMaxCompareLogical, ElementRulesPerType) {
    int s = 0;
    // The single 3 is broadcast over both elements: max(1, 3) is 3 and max(5, 3) is 5.
    EXPECT_EQ(RunBinary<float>(OpT_Maximum, DataType_DT_FLOAT, {1, 5}, {3}, &s), (std::vector<float>{3, 5}));
    EXPECT_EQ(RunBinary<float>(OpT_Minimum, DataType_DT_FLOAT, {1, 5}, {3}, &s), (std::vector<float>{1, 3}));
    // 200 has the top bit set. Read as a signed byte it would be -56, and 100 would win instead.
    EXPECT_EQ(RunBinary<uint8_t>(OpT_Maximum, DataType_DT_UINT8, {200}, {100}, &s), (std::vector<uint8_t>{200}));
    EXPECT_EQ(RunBinary<int32_t>(OpT_Minimum, DataType_DT_INT32, {-56}, {100}, &s), (std::vector<int32_t>{-56}));
    // Comparison results come back in the operand type as 1 or 0, not as a bool tensor.
    EXPECT_EQ(RunBinary<float>(OpT_LessEqual, DataType_DT_FLOAT, {1, 2, 3}, {2, 2, 2}, &s),
              (std::vector<float>{1, 1, 0}));
    EXPECT_EQ(RunBinary<uint8_t>(OpT_LessEqual, DataType_DT_UINT8, {200}, {100}, &s), (std::vector<uint8_t>{0}));
    EXPECT_EQ(RunBinary<int32_t>(OpT_LessEqual, DataType_DT_INT32, {-5}, {3}, &s), (std::vector<int32_t>{1}));
    // Any nonzero operand counts as true. The pair 3 and 4 tells a logical from a bitwise AND,
    // since 3 & 4 is 0 while the expected result is 1.
    EXPECT_EQ(RunBinary<int32_t>(OpT_LogicalAnd, DataType_DT_INT32, {0, 2, 3}, {1, 0, 4}, &s),
              (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(RunBinary<int32_t>(OpT_LogicalOr, DataType_DT_INT32, {0, 2, 3}, {1, 0, 4}, &s),
              (std::vector<int32_t>{1, 1, 1}));
    // 0.5 must count as true; converting the operand to an integer first would turn it into 0.
    EXPECT_EQ(RunBinary<float>(OpT_LogicalAnd, DataType_DT_FLOAT, {0, 0.5f}, {1, 2}, &s), (std::vector<float>{0, 1}));
    EXPECT_EQ(RunBinary<int32_t>(OpT_SquaredDifference, DataType_DT_INT32, {3}, {-2}, &s),
              (std::vector<int32_t>{25}));
    EXPECT_EQ(RunBinary<float>(OpT_SquaredDifference, DataType_DT_FLOAT, {0.5f}, {2}, &s),
              (std::vector<float>{2.25f}));
    EXPECT_EQ(s, 0);
}

TEST(FloorDivMod, SignOfTheDivisorAndZero) {
    int s = 0;
    // The quotient rounds down, not towards zero: -7 / 2 is -3.5 and gives -4, where truncation
    // would give -3. A zero divisor yields 0 instead of infinity.
    EXPECT_EQ(RunBinary<float>(OpT_FloorDiv, DataType_DT_FLOAT, {-7, 7, 7}, {2, -2, 0}, &s),
              (std::vector<float>{-4, -4, 0}));
    // The remainder takes the divisor's sign: -7 - (-4 * 2) is 1 and 7 - (-4 * -2) is -1.
    // std::fmod would give the opposite signs.
    EXPECT_EQ(RunBinary<float>(OpT_FloorMod, DataType_DT_FLOAT, {-7, 7, 7}, {2, -2, 0}, &s),
              (std::vector<float>{1, -1, 0}));
    EXPECT_EQ(s, 0);
}

// Counts matches by resuming the search one character after the start of the last one, so
// overlapping matches count too.
size_t Occurrences(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

// Departure: a zero divisor is logged once a run rather than once an
// element (found by fuzzing model files: 33 million zero divisors spent
// more than 30 s writing the same line under the sanitizers).
TEST(FloorDivMod, ZeroDivisorsAreLoggedOnceARun) {
    for (OpT type : {OpT_FloorDiv, OpT_FloorMod}) {
        auto a = MakeTensor<float>(DataType_DT_FLOAT, {300}, {});
        auto b = MakeTensor<float>(DataType_DT_FLOAT, {300}, {});
        auto out = EmptyTensor();
        // Three threads are requested, so a message written once per thread would also break the
        // count of one.
        auto op = Create(type, {}, {a.get(), b.get()}, {out.get()}, 3);
        ASSERT_NE(op, nullptr);
        Fill(a.get(), std::vector<float>(300, 5.0f));
        Fill(b.get(), std::vector<float>(300, 0.0f));
        out->MallocData(nullptr);
        // The second run shows that the limit is per run: a flag kept for the operator's lifetime
        // would leave this log empty.
        for (int run = 0; run < 2; ++run) {
            ::testing::internal::CaptureStdout();
            // Only Execute runs under the capture, and the capture is closed before the next loop
            // pass because gtest allows one stdout capture at a time.
            const int status = op->Execute({a.get(), b.get()}, {out.get()});
            const std::string log = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(status, 0);
            EXPECT_EQ(Occurrences(log, "divisor is 0"), 1u) << "run " << run;
            EXPECT_EQ(Values<float>(out.get()), std::vector<float>(300, 0.0f));
        }
    }
}

TEST(CompareCreation, TypesOutsideTheListAreRefusedInt8AndUint32Compute) {
    int s = 0;
    // Unsupported operator and type pairs are turned down at creation, hence -100 and no run.
    RunBinary<uint8_t>(OpT_SquaredDifference, DataType_DT_UINT8, {1}, {1}, &s);
    EXPECT_EQ(s, -100);
    RunBinary<int32_t>(OpT_FloorDiv, DataType_DT_INT32, {1}, {1}, &s);
    EXPECT_EQ(s, -100);
    // int8 and uint32 comparisons are built, so they compute.
    EXPECT_EQ(RunBinary<int8_t>(OpT_Maximum, DataType_DT_INT8, {1, -7}, {2, -8}, &s), (std::vector<int8_t>{2, -7}));
    EXPECT_EQ(s, 0);
    // 3000000000 does not fit in int32. Read as signed it would be negative, hence below 2, and
    // the second result would be 1.
    EXPECT_EQ(RunBinary<uint32_t>(OpT_LessEqual, DataType_DT_UINT32, {1, 3000000000u}, {2, 2}, &s),
              (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(s, 0);
}

// With a blocked format, x must already be packed and dims must be given, because the storage can
// hold more elements than the shape: {1, 3, 2, 2} has 12 elements but 16 stored floats.
template <typename T>
std::vector<T> RunUnary(OpT type, DataType dt, const std::vector<T>& x, int* status, Format format = Format_NCHW,
                        std::vector<int64_t> dims = {}) {
    // Without explicit dims the input is a 1-D tensor as long as x.
    if (dims.empty()) {
        dims = {static_cast<int64_t>(x.size())};
    }
    auto in = MakeTensor<T>(dt, dims, {}, format);
    auto out = EmptyTensor(dt);
    auto op = Create(type, {}, {in.get()}, {out.get()}, 3);
    if (op == nullptr) {
        *status = -100;
        return {};
    }
    Fill(in.get(), x);
    out->MallocData(nullptr);
    *status = op->Execute({in.get()}, {out.get()});
    return Values<T>(out.get());
}

TEST(UnaryOps, ElementFunctions) {
    int s = 0;
    // Halves round away from zero: 0.5 becomes 1 and -2.5 becomes -3. Rounding halves to even
    // would give 0 and -2.
    EXPECT_EQ(RunUnary<float>(OpT_Round, DataType_DT_FLOAT, {0.5f, 1.5f, -0.5f, -2.5f, 2.4f}, &s),
              (std::vector<float>{1, 2, -1, -3, 2}));
    EXPECT_EQ(RunUnary<float>(OpT_Floor, DataType_DT_FLOAT, {-1.5f}, &s), std::vector<float>{-2});
    EXPECT_EQ(RunUnary<float>(OpT_Ceil, DataType_DT_FLOAT, {-1.5f}, &s), std::vector<float>{-1});
    for (OpT type : {OpT_Floor, OpT_Ceil, OpT_Round}) {
        EXPECT_EQ(RunUnary<uint8_t>(type, DataType_DT_UINT8, {7, 200}, &s), (std::vector<uint8_t>{7, 200}));
    }
    EXPECT_EQ(RunUnary<float>(OpT_Square, DataType_DT_FLOAT, {-3}, &s), std::vector<float>{9});
    const auto absZero = RunUnary<float>(OpT_Abs, DataType_DT_FLOAT, {-0.0f}, &s);
    // -0.0 compares equal to 0.0, so only the sign bit shows that Abs cleared it.
    EXPECT_FALSE(std::signbit(absZero[0]));
    EXPECT_EQ(RunUnary<float>(OpT_Log, DataType_DT_FLOAT, {1, 0}, &s), (std::vector<float>{0, -INFINITY}));
    EXPECT_EQ(RunUnary<float>(OpT_Exp, DataType_DT_FLOAT, {0}, &s), std::vector<float>{1});
    // NaN is unequal even to itself, so an equality check could not confirm this result.
    EXPECT_TRUE(std::isnan(RunUnary<float>(OpT_Sqrt, DataType_DT_FLOAT, {-1}, &s)[0]));
    EXPECT_FLOAT_EQ(RunUnary<float>(OpT_Sin, DataType_DT_FLOAT, {0.5f}, &s)[0], std::sin(0.5f));
    EXPECT_FLOAT_EQ(RunUnary<float>(OpT_Cos, DataType_DT_FLOAT, {0.5f}, &s)[0], std::cos(0.5f));
    EXPECT_EQ(RunUnary<float>(OpT_LogicalNot, DataType_DT_FLOAT, {0, 2.5f, -1}, &s), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(RunUnary<uint8_t>(OpT_LogicalNot, DataType_DT_UINT8, {0, 7}, &s), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(s, 0);
    // Blocked data is processed as stored, padding lanes included.
    const std::vector<int64_t> dims = {1, 3, 2, 2};
    // The inputs run from -5.5 to 5.5 without a zero, so both signs are covered. Three channels
    // are padded to four, which makes 16 stored floats for 12 values.
    std::vector<float> x(12);
    for (int i = 0; i < 12; ++i) {
        x[i] = static_cast<float>(i) - 5.5f;
    }
    const auto got = RunUnary<float>(OpT_Abs, DataType_DT_FLOAT, PackC4(x, dims), &s, Format_NC4HW4, dims);
    const auto unpacked = UnpackC4(got, dims);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(unpacked[i], std::fabs(x[i]));
    }
}

TEST(UnaryOps, RefusalsAndRunTimeFailuresIntegerLogicalNotComputes) {
    int s = 0;
    // Exp and Floor take no int32 input and are refused at creation.
    RunUnary<int32_t>(OpT_Exp, DataType_DT_INT32, {1}, &s);
    EXPECT_EQ(s, -100);
    RunUnary<int32_t>(OpT_Floor, DataType_DT_INT32, {1}, &s);
    EXPECT_EQ(s, -100);
}

// LogicalNot was built for int8, int32 and uint32 and then failed every run.
TEST(UnaryOps, LogicalNotOfEveryBuiltType) {
    int s = 0;
    EXPECT_EQ(RunUnary<int8_t>(OpT_LogicalNot, DataType_DT_INT8, {0, -1, 5}, &s), (std::vector<int8_t>{1, 0, 0}));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(RunUnary<int32_t>(OpT_LogicalNot, DataType_DT_INT32, {0, 1, -70000}, &s),
              (std::vector<int32_t>{1, 0, 0}));
    EXPECT_EQ(s, 0);
    // 4000000000 lies above the int32 range and must still count as nonzero.
    EXPECT_EQ(RunUnary<uint32_t>(OpT_LogicalNot, DataType_DT_UINT32, {4000000000u, 0}, &s),
              (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(s, 0);
}

TEST(Rsqrt, ValuesAndFailures) {
    int s = 0;
    // 1 / sqrt(4) is 0.5 and 1 / sqrt(0.25) is 2. Zero is accepted and gives infinity with a
    // status of 0.
    EXPECT_EQ(RunUnary<float>(OpT_Rsqrt, DataType_DT_FLOAT, {4, 0.25f, 0}, &s), (std::vector<float>{0.5f, 2, INFINITY}));
    EXPECT_EQ(s, 0);
    // One negative element among valid ones fails the whole run. The operator was created, so the
    // status is -1 and not -100.
    RunUnary<float>(OpT_Rsqrt, DataType_DT_FLOAT, {4, -1, 9}, &s);
    EXPECT_EQ(s, -1);
    // NaN is rejected at run time just as a negative value is.
    RunUnary<float>(OpT_Rsqrt, DataType_DT_FLOAT, {std::nanf("")}, &s);
    EXPECT_EQ(s, -1);
    RunUnary<int32_t>(OpT_Rsqrt, DataType_DT_INT32, {4}, &s);
    EXPECT_EQ(s, -100);
    // The blocked layout is refused even though four channels fill the block exactly and leave no
    // padding.
    RunUnary<float>(OpT_Rsqrt, DataType_DT_FLOAT, std::vector<float>(16, 1.0f), &s, Format_NC4HW4, {1, 4, 2, 2});
    EXPECT_EQ(s, -100);
}

// The numbers are captured by value, so the returned function stays valid after this call and can
// be run once a builder exists.
AttrFn CastAttr(int src, int dst) {
    return [src, dst](flatbuffers::FlatBufferBuilder& fbb) { return CreateCast(fbb, src, dst).Union(); };
}

// S is the type of the stored elements and D the type read back. The pair the operator works with
// comes from src and dst, which may deliberately disagree with inType.
template <typename S, typename D>
std::vector<D> RunCast(int src, int dst, DataType inType, const std::vector<S>& x, int* status) {
    // Unlike the helpers above, the input carries its data before the operator is created.
    auto in = MakeTensor<S>(inType, {static_cast<int64_t>(x.size())}, x);
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = CastAttr(src, dst);
    auto op = Create(OpT_Cast, setup, {in.get()}, {out.get()});
    if (op == nullptr) {
        *status = -100;
        return {};
    }
    out->MallocData(nullptr);
    *status = op->Execute({in.get()}, {out.get()});
    return Values<D>(out.get());
}

TEST(Cast, ListedPairs) {
    int s = 0;
    // Fractions are cut towards zero, so 2.5 gives 2 and -1.7 gives -1. Values outside the int32
    // range clamp to its limits, and NaN becomes 0.
    EXPECT_EQ((RunCast<float, int32_t>(0, 3, DataType_DT_FLOAT, {1.7f, -1.7f, 2.5f, 3.0e10f, -3.0e10f, NAN}, &s)),
              (std::vector<int32_t>{1, -1, 2, INT_MAX, INT_MIN, 0}));
    EXPECT_EQ((RunCast<uint8_t, float>(4, 0, DataType_DT_UINT8, {0, 255}, &s)), (std::vector<float>{0, 255}));
    // 2^24 + 1 is 16777217, which a float cannot hold exactly, so it rounds to 16777216.
    EXPECT_EQ((RunCast<int32_t, float>(3, 0, DataType_DT_INT32, {(1 << 24) + 1, -3}, &s)),
              (std::vector<float>{16777216.0f, -3.0f}));
    EXPECT_EQ((RunCast<int32_t, int32_t>(3, 3, DataType_DT_INT32, {7, -8}, &s)), (std::vector<int32_t>{7, -8}));
    EXPECT_EQ(s, 0);
}

TEST(Cast, UnlistedPairsAndMismatchesFail) {
    int s = 0;
    // An unsupported pair still creates an operator and is only reported by Execute, hence -1.
    RunCast<float, uint8_t>(0, 4, DataType_DT_FLOAT, {1.0f}, &s);
    EXPECT_EQ(s, -1);
    // An int32 source read from a byte tensor would run past its end.
    RunCast<uint8_t, float>(3, 0, DataType_DT_UINT8, {1, 2, 3}, &s);
    EXPECT_EQ(s, -1);
    auto a = MakeFloat({2}, {1, 2});
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = CastAttr(0, 3);
    // Cast takes a single input; a second one is refused at creation.
    EXPECT_EQ(Create(OpT_Cast, setup, {a.get(), a.get()}, {out.get()}), nullptr);
}

// The pair comes from the attributes: the input is read as the source type
// whatever type it declares, so long as its elements have that width.
TEST(Cast, InputOfAnotherTypeOfTheSameWidthIsReadAsTheSource) {
    int s = 0;
    int32_t bits = 0;
    const float half = 0.5f;
    // Copies the bit pattern; a plain assignment would convert 0.5 to 0 and lose it.
    std::memcpy(&bits, &half, sizeof bits);
    // float bits carried by an int32 tensor (a model's declared type).
    EXPECT_EQ((RunCast<int32_t, int32_t>(0, 3, DataType_DT_INT32, {bits}, &s)), (std::vector<int32_t>{0}));
    EXPECT_EQ(s, 0);
    EXPECT_EQ((RunCast<uint32_t, float>(3, 0, DataType_DT_UINT32, {7u}, &s)), (std::vector<float>{7.0f}));
    EXPECT_EQ(s, 0);
    // The byte for -1 is 0xFF, which reads as 255 when the source is uint8.
    EXPECT_EQ((RunCast<int8_t, float>(4, 0, DataType_DT_INT8, {-1}, &s)), (std::vector<float>{255.0f}));
    EXPECT_EQ(s, 0);
    // 1.0f has the bits 0x3F800000, which is 1065353216 as an int32 and is exact as a float.
    EXPECT_EQ((RunCast<float, float>(3, 0, DataType_DT_FLOAT, {1.0f}, &s)), (std::vector<float>{1065353216.0f}));
    EXPECT_EQ(s, 0);
    // A float source in a byte tensor would be read past its end.
    RunCast<uint8_t, int32_t>(0, 3, DataType_DT_UINT8, {1, 2, 3, 4}, &s);
    EXPECT_EQ(s, -1);
}

TEST(AddN, SumsEveryInput) {
    // Five elements do not divide evenly between 2 or 4 threads, so a lost or repeated element at
    // a split would show. Each input fills its own decimal digit, so a skipped input shows as
    // well.
    for (int threads : {1, 2, 4}) {
        auto a = MakeFloat({5}), b = MakeFloat({5}), c = MakeFloat({5});
        auto out = EmptyTensor();
        auto op = Create(OpT_AddN, {}, {a.get(), b.get(), c.get()}, {out.get()}, threads);
        // The output shape comes from the shape rule before Init compares.
        ASSERT_NE(op, nullptr);
        Fill(a.get(), std::vector<float>{1, 2, 3, 4, 5});
        Fill(b.get(), std::vector<float>{10, 20, 30, 40, 50});
        Fill(c.get(), std::vector<float>{100, 200, 300, 400, 500});
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({a.get(), b.get(), c.get()}, {out.get()}), 0);
        EXPECT_EQ(Values<float>(out.get()), (std::vector<float>{111, 222, 333, 444, 555}));
    }
    auto a = MakeFloat({2, 3}), b = MakeFloat({3, 2});
    auto out = EmptyTensor();
    // Both shapes hold six elements, but AddN compares the shapes themselves and does not
    // broadcast.
    EXPECT_EQ(Create(OpT_AddN, {}, {a.get(), b.get()}, {out.get()}), nullptr);
    // A single input is refused too.
    EXPECT_EQ(Create(OpT_AddN, {}, {a.get()}, {out.get()}), nullptr);
}

AttrFn EltwiseAttr(int mode) {
    return [mode](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateEltwise(fbb, static_cast<uint8_t>(mode)).Union();
    };
}

TEST(Eltwise, ProductSumAndRefusedModes) {
    const std::vector<int64_t> dims = {1, 5, 2, 3};
    const auto x = RandomFloats(30, -1, 1, 81), y = RandomFloats(30, -1, 1, 82);
    // Mode 0 multiplies and mode 1 adds. Five channels take two blocks of four, so the 30 values
    // occupy 48 stored floats.
    for (int mode : {0, 1}) {
        auto a = MakeFloat(dims), b = MakeFloat(dims);
        auto out = EmptyTensor();
        OpDefSetup setup;
        setup.attr = EltwiseAttr(mode);
        auto op = Create(OpT_Eltwise, setup, {a.get(), b.get()}, {out.get()}, 3);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(a->GetFormat(), Format_NC4HW4);  // relabelled
        // Packing has to follow creation, which is what switched the operands to the blocked
        // layout.
        Fill(a.get(), PackC4(x, dims));
        Fill(b.get(), PackC4(y, dims));
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0);
        const auto got = UnpackC4(Values<float>(out.get()), dims);
        for (size_t i = 0; i < 30; ++i) {
            EXPECT_FLOAT_EQ(got[i], mode == 0 ? x[i] * y[i] : x[i] + y[i]);
        }
    }
    // These modes are accepted at creation and fail only in Execute.
    for (int mode : {2, 3}) {
        auto a = MakeFloat({3}), b = MakeFloat({3});
        auto out = EmptyTensor();
        OpDefSetup setup;
        setup.attr = EltwiseAttr(mode);
        auto op = Create(OpT_Eltwise, setup, {a.get(), b.get()}, {out.get()});
        ASSERT_NE(op, nullptr);
        Fill(a.get(), std::vector<float>{1, 2, 3});
        Fill(b.get(), std::vector<float>{4, 5, 6});
        out->MallocData(nullptr);
        EXPECT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), -1) << mode;
    }
    auto nhwc = MakeFloat({1, 2, 2, 3}, {}, Format_NHWC);
    auto a = MakeFloat({3});
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = EltwiseAttr(1);
    // Eltwise needs two operands.
    EXPECT_EQ(Create(OpT_Eltwise, setup, {a.get()}, {out.get()}), nullptr);
    auto nhwc2 = MakeFloat({1, 2, 2, 3}, {}, Format_NHWC);
    // Operands that are both NHWC keep their layout. Only creation is checked, and the operator is
    // discarded straight away.
    ASSERT_NE(Create(OpT_Eltwise, setup, {nhwc.get(), nhwc2.get()}, {out.get()}), nullptr);
    EXPECT_EQ(nhwc->GetFormat(), Format_NHWC);
}

// Found by fuzzing model files (fuzz/corpus/model/regress-eltwise-constant-layout):
// a constant operand was relabelled blocked while its data stayed planar, so
// the kernel read the 12 planar values as 16 blocked ones, past the end of
// the constant. A 4-D constant is now packed with its relabelling; another
// rank keeps its data, and is refused when the blocked size would be larger.
TEST(Eltwise, ConstantOperandTakesTheBlockedLayoutWithItsData) {
    const std::vector<int64_t> dims = {1, 3, 2, 2};
    const auto x = RandomFloats(12, -1, 1, 83), y = RandomFloats(12, -1, 1, 84);
    OpDefSetup setup;
    setup.attr = EltwiseAttr(1);
    auto a = MakeFloat(dims);
    // Passing y makes b a constant with data at creation time, while a stays an ordinary input to
    // be filled later.
    auto b = MakeFloat(dims, y);
    auto out = EmptyTensor();
    auto op = Create(OpT_Eltwise, setup, {a.get(), b.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(b->GetFormat(), Format_NC4HW4);
    // An assertion, not an expectation: the kernel reads 16 floats from b, so the test must stop
    // here if the storage is smaller.
    ASSERT_EQ(b->GetDataSize(), 16 * sizeof(float));
    Fill(a.get(), PackC4(x, dims));
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({a.get(), b.get()}, {out.get()}), 0);
    const auto got = UnpackC4(Values<float>(out.get()), dims);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(got[i], x[i] + y[i]) << i;
    }
    struct Case {
        std::vector<int64_t> dims;
        bool accepted;
    };
    // With the second dimension rounded up to a multiple of four, {2, 4} needs the 8 floats it
    // has, {2, 3} needs 8 but has 6, and {1, 5, 2} needs 16 but has 10.
    const Case others[] = {{{2, 4}, true}, {{8}, true}, {{2, 3}, false}, {{1, 5, 2}, false}};
    for (const Case& c : others) {
        auto p = MakeFloat(c.dims);
        auto q = MakeFloat(c.dims, std::vector<float>(16, 1.0f));
        auto o = EmptyTensor();
        EXPECT_EQ(Create(OpT_Eltwise, setup, {p.get(), q.get()}, {o.get()}) != nullptr, c.accepted)
            << ::testing::PrintToString(c.dims);
    }
}

AttrFn PowerAttr(float power, float scale, float shift) {
    return [=](flatbuffers::FlatBufferBuilder& fbb) { return CreatePower(fbb, power, scale, shift).Union(); };
}

TEST(Power, ScaledShiftedPowerForCaffeModels) {
    struct Case {
        bool withAttr;
        float power, scale, shift, x, y;
    };
    // The result is (scale * x + shift) ^ power: (3 * 2 + 1) ^ 2 is 49, and the square root of 9
    // is 3. Without an attribute the operator is still created, and 5 gives 1.
    const Case cases[] = {{true, 2, 3, 1, 2, 49}, {true, 0.5f, 1, 0, 9, 3}, {false, 0, 0, 0, 5, 1}};
    for (const Case& c : cases) {
        auto in = MakeFloat({1});
        auto out = EmptyTensor();
        OpDefSetup setup;
        // Creation depends on this value; the last check in this test leaves it at its default and
        // gets no operator.
        setup.fmk = 1;
        setup.withAttr = c.withAttr;
        setup.attr = PowerAttr(c.power, c.scale, c.shift);
        auto op = Create(OpT_Power, setup, {in.get()}, {out.get()});
        ASSERT_NE(op, nullptr);
        Fill(in.get(), std::vector<float>{c.x});
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
        EXPECT_FLOAT_EQ(Values<float>(out.get())[0], c.y);
    }
    auto in = MakeFloat({1});
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = PowerAttr(2, 1, 0);
    EXPECT_EQ(Create(OpT_Power, setup, {in.get()}, {out.get()}), nullptr);  // fmk 0
}

}  // namespace
}  // namespace elementwise_compare_unary_test
}  // namespace tessaloom::predict::test
