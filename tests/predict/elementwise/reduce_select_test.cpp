/*
 * Checks the reduce, arg-min/max and top-k operators on small tensors with results worked out by
 * hand or by a plain loop. Each test builds an attribute table, creates the operator on an input
 * without data, then fills the input, allocates the outputs and executes. RunReduce and RunArg
 * wrap that sequence and report the output dims and a status, where -100 means that creation
 * failed and other non-zero values come from Execute. Blocked-layout cases pack the input and
 * unpack the result so that they can be compared in planar order.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "predict/elementwise/op_test_util.h"

namespace tessaloom::predict::test {
namespace elementwise_reduce_select_test {
namespace {

// The mode goes through a signed byte into the unsigned field, so -1 is stored as 255 and can
// serve as an unknown mode.
AttrFn ReduceAttr(std::vector<int32_t> axes, int keep, int mode) {
    return [=](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateReduce(fbb, fbb.CreateVector(axes), keep, static_cast<uint8_t>(static_cast<int8_t>(mode))).Union();
    };
}

// On a failed creation outDims keeps its old content and the result is empty. Otherwise the dims
// are read straight after Create, since creation already infers the shape.
template <typename T>
std::vector<T> RunReduce(DataType dt, const std::vector<int64_t>& dims, const std::vector<T>& x,
                         std::vector<int32_t> axes, int keep, int mode, std::vector<int64_t>* outDims, int* status) {
    auto in = MakeTensor<T>(dt, dims, {});
    auto out = EmptyTensor(dt);
    OpDefSetup setup;
    setup.attr = ReduceAttr(std::move(axes), keep, mode);
    auto op = Create(OpT_Reduce, setup, {in.get()}, {out.get()});
    if (op == nullptr) {
        *status = -100;
        return {};
    }
    *outDims = out->GetDims();
    // The input gets its data after creation, so the operator cannot treat it as a constant when
    // it is built.
    Fill(in.get(), x);
    out->MallocData(nullptr);
    *status = op->Execute({in.get()}, {out.get()});
    return Values<T>(out.get());
}

// The expected values show what each mode computes: 0 mean, 1 and 5 maximum on this data, 2
// minimum, 3 product, 4 sum, and 6 gives 1 if no element is zero, else 0.
TEST(Reduce, AxesKeepDimsAndModes) {
    const std::vector<float> x = {1, 2, 3, 4, 5, 6};
    std::vector<int64_t> dims;
    int s = 0;
    EXPECT_EQ(RunReduce<float>(DataType_DT_FLOAT, {2, 3}, x, {1}, 0, 0, &dims, &s), (std::vector<float>{2, 5}));
    EXPECT_EQ(dims, (std::vector<int64_t>{2}));
    RunReduce<float>(DataType_DT_FLOAT, {2, 3}, x, {1}, 1, 0, &dims, &s);
    EXPECT_EQ(dims, (std::vector<int64_t>{2, 1}));
    // Reducing both axes without keeping them leaves rank 0, which still holds one element, 21.
    // With the keep flag the shape is {1, 1}.
    EXPECT_EQ(RunReduce<float>(DataType_DT_FLOAT, {2, 3}, x, {0, 1}, 0, 4, &dims, &s), (std::vector<float>{21}));
    EXPECT_TRUE(dims.empty());
    RunReduce<float>(DataType_DT_FLOAT, {2, 3}, x, {0, 1}, 1, 4, &dims, &s);
    EXPECT_EQ(dims, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(RunReduce<float>(DataType_DT_FLOAT, {2, 3}, x, {1}, 0, 3, &dims, &s), (std::vector<float>{6, 120}));
    EXPECT_EQ(RunReduce<float>(DataType_DT_FLOAT, {2, 3}, x, {0}, 0, 1, &dims, &s), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(RunReduce<float>(DataType_DT_FLOAT, {2, 3}, x, {0}, 0, 5, &dims, &s), (std::vector<float>{4, 5, 6}));
    // A negative axis counts from the end, so -1 is the row direction here.
    EXPECT_EQ(RunReduce<float>(DataType_DT_FLOAT, {2, 3}, x, {-1}, 0, 2, &dims, &s), (std::vector<float>{1, 4}));
    // An empty axis list reduces the whole tensor. The keep flag has no effect in that case: the
    // dims are empty in the next call too.
    EXPECT_EQ(RunReduce<float>(DataType_DT_FLOAT, {3}, {1, 0, 3}, {}, 0, 6, &dims, &s), (std::vector<float>{0}));
    EXPECT_EQ(RunReduce<float>(DataType_DT_FLOAT, {3}, {1, 2, 3}, {}, 1, 6, &dims, &s), (std::vector<float>{1}));
    EXPECT_TRUE(dims.empty());
    // An integer mean drops the fraction towards zero: -7 / 2 gives -3, not -4.
    EXPECT_EQ(RunReduce<int32_t>(DataType_DT_INT32, {2}, {-3, -4}, {}, 0, 0, &dims, &s), (std::vector<int32_t>{-3}));
    EXPECT_EQ(RunReduce<int32_t>(DataType_DT_INT32, {2}, {-3, -4}, {0}, 0, 0, &dims, &s), (std::vector<int32_t>{-3}));
    // A byte sum wraps: 200 + 100 = 300, and 300 - 256 = 44.
    EXPECT_EQ(RunReduce<uint8_t>(DataType_DT_UINT8, {2}, {200, 100}, {}, 0, 4, &dims, &s), (std::vector<uint8_t>{44}));
    // Repeating an axis reduces it again at length 1.
    EXPECT_EQ(RunReduce<float>(DataType_DT_FLOAT, {2, 3}, x, {1, 1}, 0, 4, &dims, &s), (std::vector<float>{6, 15}));
    EXPECT_EQ(s, 0);
}

// The order of the axes picks the path. {2, 3} on a 4-D byte tensor is averaged in one go and
// rounded, so 1 and 2 give 2; {3, 2} goes axis by axis and truncates, so the same pair gives 1.
TEST(Reduce, ByteSpatialMeanRoundsAndGenericPathTruncates) {
    std::vector<int64_t> dims;
    int s = 0;
    EXPECT_EQ(RunReduce<uint8_t>(DataType_DT_UINT8, {1, 2, 1, 2}, {1, 2, 3, 3}, {2, 3}, 0, 0, &dims, &s),
              (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(RunReduce<uint8_t>(DataType_DT_UINT8, {1, 2, 1, 2}, {1, 2, 3, 3}, {3, 2}, 0, 0, &dims, &s),
              (std::vector<uint8_t>{1, 3}));
    // A byte mean adds in a wide integer: 200 and 100 give 150.
    EXPECT_EQ(RunReduce<uint8_t>(DataType_DT_UINT8, {2}, {200, 100}, {}, 0, 0, &dims, &s),
              (std::vector<uint8_t>{150}));
}

TEST(Reduce, RefusedModesAxesAndTypes) {
    std::vector<int64_t> dims;
    int s = 0;
    // An unknown mode passes creation and fails in Execute with -1, whereas an axis outside the
    // rank or an int8 input already fails creation with -100.
    RunReduce<float>(DataType_DT_FLOAT, {2}, {1, 2}, {0}, 0, 7, &dims, &s);
    EXPECT_EQ(s, -1);
    RunReduce<float>(DataType_DT_FLOAT, {2}, {1, 2}, {0}, 0, -1, &dims, &s);
    EXPECT_EQ(s, -1);
    RunReduce<float>(DataType_DT_FLOAT, {2}, {1, 2}, {3}, 0, 0, &dims, &s);
    EXPECT_EQ(s, -100);
    RunReduce<int8_t>(DataType_DT_INT8, {2}, {1, 2}, {0}, 0, 0, &dims, &s);
    EXPECT_EQ(s, -100);
    auto in = MakeFloat({2});
    auto out = EmptyTensor();
    OpDefSetup none;
    // Without an attribute table the operator can still be created, and Execute then refuses to
    // run.
    none.withAttr = false;
    auto op = Create(OpT_Reduce, none, {in.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    Fill(in.get(), std::vector<float>{1, 2});
    out->MallocData(nullptr);
    EXPECT_EQ(op->Execute({in.get()}, {out.get()}), -1);
}

// Five channels take two groups of four, so three lanes are padding that must not leak into the
// sums. The output keeps the blocked layout, which is why it is unpacked before comparing.
TEST(Reduce, BlockedInputIsReducedAsPlainData) {
    const std::vector<int64_t> dims = {1, 5, 2, 2};
    const auto x = RandomFloats(20, -1, 1, 91);
    auto in = MakeFloat(dims, {}, Format_NC4HW4);
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = ReduceAttr({2, 3}, 1, 4);
    auto op = Create(OpT_Reduce, setup, {in.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{1, 5, 1, 1}));
    Fill(in.get(), PackC4(x, dims));
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
    const auto got = UnpackC4(Values<float>(out.get()), out->GetDims());
    for (int c = 0; c < 5; ++c) {
        // In planar order channel c owns the four values from c * 4, and their sum is the single
        // value kept for it.
        EXPECT_NEAR(got[c], x[c * 4] + x[c * 4 + 1] + x[c * 4 + 2] + x[c * 4 + 3], 1e-5f);
    }
}

// ArgMax and ArgMin have separate attribute tables, so the table built must match the operator
// type that is created.
AttrFn ArgAttr(OpT type, int axis, bool outMax, int k, int axisType) {
    return [=](flatbuffers::FlatBufferBuilder& fbb) {
        return type == OpT_ArgMax ? CreateArgMax(fbb, axis, outMax, k, false, axisType).Union()
                                  : CreateArgMin(fbb, axis, outMax, k, false, axisType).Union();
    };
}

// Results are read as float whether outMax asks for the values or for the positions. Status and
// outDims behave as in RunReduce.
std::vector<float> RunArg(OpT type, const std::vector<int64_t>& dims, const std::vector<float>& x, int axis,
                          bool outMax, int k, int axisType, int fmk, std::vector<int64_t>* outDims, int* status,
                          Format format = Format_NCHW) {
    auto in = MakeFloat(dims, {}, format);
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.fmk = fmk;
    setup.attr = ArgAttr(type, axis, outMax, k, axisType);
    auto op = Create(type, setup, {in.get()}, {out.get()});
    if (op == nullptr) {
        *status = -100;
        return {};
    }
    *outDims = out->GetDims();
    Fill(in.get(), x);
    out->MallocData(nullptr);
    *status = op->Execute({in.get()}, {out.get()});
    return Values<float>(out.get());
}

TEST(ArgMinMax, PositionsValuesAndNaN) {
    std::vector<int64_t> dims;
    int s = 0;
    // Of equal candidates the first one wins, for the maximum and for the minimum.
    EXPECT_EQ(RunArg(OpT_ArgMax, {4}, {1, 3, 3, 2}, 0, false, 1, 0, 0, &dims, &s), std::vector<float>{1});
    EXPECT_EQ(RunArg(OpT_ArgMin, {3}, {2, 1, 1}, 0, false, 1, 0, 0, &dims, &s), std::vector<float>{1});
    const float nan = std::nanf("");
    // In a minimum search NaN takes over the position but not the value to beat: after 2 and NaN,
    // a 3 does not win and position 1 stays, while a later 1 does win. A maximum search passes
    // over NaN.
    EXPECT_EQ(RunArg(OpT_ArgMin, {3}, {2, nan, 3}, 0, false, 1, 0, 0, &dims, &s), std::vector<float>{1});
    EXPECT_EQ(RunArg(OpT_ArgMin, {4}, {2, nan, 3, 1}, 0, false, 1, 0, 0, &dims, &s), std::vector<float>{3});
    EXPECT_EQ(RunArg(OpT_ArgMax, {3}, {1, nan, 0}, 0, false, 1, 0, 0, &dims, &s), std::vector<float>{0});
    // Minus infinity does not beat the lowest finite float, so the value returned is -FLT_MAX and
    // not an element of the input.
    EXPECT_EQ(RunArg(OpT_ArgMax, {2}, {-INFINITY, -INFINITY}, 0, true, 1, 0, 0, &dims, &s),
              std::vector<float>{-FLT_MAX});
    std::vector<float> x(70);
    for (int i = 0; i < 70; ++i) {
        // 71 is prime and i stays below it, so the 70 values are all different and no tie can blur
        // the expected positions.
        x[i] = static_cast<float>((i * 37) % 71);
    }
    const auto byRow = RunArg(OpT_ArgMax, {2, 5, 7}, x, 1, false, 1, 0, 0, &dims, &s);
    EXPECT_EQ(dims, (std::vector<int64_t>{2, 7}));
    for (int o = 0; o < 2; ++o) {
        for (int j = 0; j < 7; ++j) {
            int best = 0;
            for (int k = 1; k < 5; ++k) {
                // Element k of the middle axis sits at (o * 5 + k) * 7 + j, with o the outer and j
                // the inner index; the searched axis vanishes from the output.
                if (x[(o * 5 + k) * 7 + j] > x[(o * 5 + best) * 7 + j]) {
                    best = k;
                }
            }
            EXPECT_EQ(byRow[o * 7 + j], static_cast<float>(best));
        }
    }
    RunArg(OpT_ArgMax, {2, 5, 7}, x, -1, false, 1, 0, 0, &dims, &s);
    EXPECT_EQ(dims, (std::vector<int64_t>{2, 5}));
    // Whole tensor with fmk 1.
    EXPECT_EQ(RunArg(OpT_ArgMin, {2, 3}, {5, 4, 3, 9, 1, 7}, 0, true, 1, 2, 1, &dims, &s), std::vector<float>{1});
    EXPECT_EQ(dims, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(s, 0);
}

TEST(ArgMinMax, BestKInTheBlockedLayout) {
    const std::vector<int64_t> dims = {1, 6, 2, 3};
    const auto x = RandomFloats(36, -1, 1, 101);
    std::vector<int64_t> outDims;
    int s = 0;
    // Takes the three largest of six channels at each of the six plane positions. The channel axis
    // shrinks from 6 to 3, so input and output fill different numbers of groups.
    const auto got = RunArg(OpT_ArgMax, dims, PackC4(x, dims), 1, true, 3, 1, 1, &outDims, &s, Format_NC4HW4);
    ASSERT_EQ(s, 0);
    ASSERT_EQ(outDims, (std::vector<int64_t>{1, 3, 2, 3}));
    const auto values = UnpackC4(got, outDims);
    for (int p = 0; p < 6; ++p) {
        std::vector<float> line;
        for (int c = 0; c < 6; ++c) {
            line.push_back(x[c * 6 + p]);
        }
        std::sort(line.begin(), line.end(), std::greater<float>());
        for (int t = 0; t < 3; ++t) {
            // Rank t of position p is at t * 6 + p, and the ranks must come in falling order.
            EXPECT_EQ(values[t * 6 + p], line[t]);
        }
    }
    // Along the last axis two positions are kept per row, so that axis shrinks from 3 to 2. The
    // check looks at the first of each pair, the position of the row minimum.
    const auto pos = UnpackC4(RunArg(OpT_ArgMin, dims, PackC4(x, dims), 3, false, 2, 1, 1, &outDims, &s,
                                     Format_NC4HW4),
                              {1, 6, 2, 2});
    for (int c = 0; c < 6; ++c) {
        for (int y = 0; y < 2; ++y) {
            const float* row = &x[(c * 2 + y) * 3];
            const int best = static_cast<int>(std::min_element(row, row + 3) - row);
            EXPECT_EQ(pos[(c * 2 + y) * 2], static_cast<float>(best));
        }
    }
}

// Each refusal here happens at creation, so no Execute code is involved.
TEST(ArgMinMax, UnsupportedModesAndAxesFail) {
    std::vector<int64_t> dims;
    int s = 0;
    RunArg(OpT_ArgMax, {2, 3}, {1, 2, 3, 4, 5, 6}, 1, false, 1, 0, 1, &dims, &s);
    EXPECT_EQ(s, -100);  // fmk 1 with axis mode 0
    RunArg(OpT_ArgMax, {2, 3}, {1, 2, 3, 4, 5, 6}, 1, false, 1, 0, 2, &dims, &s);
    EXPECT_EQ(s, -100);  // unknown framework
    // Axis 2 lies outside a tensor of rank 2.
    RunArg(OpT_ArgMax, {2, 3}, {1, 2, 3, 4, 5, 6}, 2, false, 1, 0, 0, &dims, &s);
    EXPECT_EQ(s, -100);
    RunArg(OpT_ArgMax, {1, 2, 2, 2}, std::vector<float>(8, 1.0f), 1, false, 3, 1, 1, &dims, &s);
    EXPECT_EQ(s, -100);  // k beyond the axis
    auto ints = MakeTensor<int32_t>(DataType_DT_INT32, {3}, {});
    auto out = EmptyTensor();
    // An int32 input is refused too, here with an attribute table in which no field is set.
    EXPECT_EQ(Create(OpT_ArgMax, {}, {ints.get()}, {out.get()}), nullptr);
}

AttrFn TopKAttr(int k, bool sorted) {
    return [=](flatbuffers::FlatBufferBuilder& fbb) { return CreateTopK(fbb, k, sorted).Union(); };
}

// Each case runs along the last axis. Sorted picks the largest values in falling order, and of
// equal values the later position comes first, so {3, 1, 3} gives positions {2, 0}. Unsorted picks
// the smallest in rising order with the earlier position first, giving {1, 0}. When k exceeds the
// axis, each row is padded with value 0 and position 0.
TEST(TopK, LargestSmallestAndPadding) {
    struct Case {
        std::vector<int64_t> dims;
        std::vector<float> x;
        int k;
        bool sorted;
        std::vector<float> values;
        std::vector<int32_t> positions;
    };
    const Case cases[] = {
        {{3}, {3, 1, 3}, 2, true, {3, 3}, {2, 0}},
        {{3}, {3, 1, 3}, 2, false, {1, 3}, {1, 0}},
        {{2, 3}, {1, 2, 3, 6, 5, 4}, 4, true, {3, 2, 1, 0, 6, 5, 4, 0}, {2, 1, 0, 0, 0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        auto in = MakeFloat(c.dims);
        auto values = EmptyTensor();
        // Made as float but read as int32 below; both take four bytes, so the element count is the
        // same.
        auto positions = EmptyTensor();
        OpDefSetup setup;
        setup.attr = TopKAttr(c.k, c.sorted);
        setup.outputs = 2;
        auto op = Create(OpT_TopK, setup, {in.get()}, {values.get(), positions.get()});
        ASSERT_NE(op, nullptr);
        Fill(in.get(), c.x);
        values->MallocData(nullptr);
        positions->MallocData(nullptr);
        ASSERT_EQ(op->Execute({in.get()}, {values.get(), positions.get()}), 0);
        EXPECT_EQ(Values<float>(values.get()), c.values);
        EXPECT_EQ(Values<int32_t>(positions.get()), c.positions);
    }
    // Byte input keeps its type in the values, while the positions are still read as int32.
    auto bytes = MakeTensor<uint8_t>(DataType_DT_UINT8, {4}, {});
    auto values = EmptyTensor(DataType_DT_UINT8);
    auto positions = EmptyTensor();
    OpDefSetup setup;
    setup.attr = TopKAttr(2, true);
    setup.outputs = 2;
    auto op = Create(OpT_TopK, setup, {bytes.get()}, {values.get(), positions.get()});
    ASSERT_NE(op, nullptr);
    Fill(bytes.get(), std::vector<uint8_t>{9, 200, 7, 100});
    values->MallocData(nullptr);
    positions->MallocData(nullptr);
    ASSERT_EQ(op->Execute({bytes.get()}, {values.get(), positions.get()}), 0);
    EXPECT_EQ(Values<uint8_t>(values.get()), (std::vector<uint8_t>{200, 100}));
    EXPECT_EQ(Values<int32_t>(positions.get()), (std::vector<int32_t>{1, 3}));
    auto ints = MakeTensor<int32_t>(DataType_DT_INT32, {3}, {});
    // Creation refuses an int32 input, and it also refuses a list with the positions output left
    // out.
    EXPECT_EQ(Create(OpT_TopK, setup, {ints.get()}, {values.get(), positions.get()}), nullptr);
    EXPECT_EQ(Create(OpT_TopK, setup, {bytes.get()}, {values.get()}), nullptr);
}

}  // namespace
}  // namespace elementwise_reduce_select_test
}  // namespace tessaloom::predict::test
