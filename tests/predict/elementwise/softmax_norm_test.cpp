/*
 * Checks the softmax, batch normalization, scale and local response normalization operators of the
 * CPU predictor against references computed in the tests. A typical test makes the input tensors,
 * lets Create build the operator from a type and an attribute function, fills in the data,
 * allocates the output and runs Execute. The output memory has to wait until Create has returned,
 * because Create gives the output tensor its shape. References work in plain channel order, so
 * data for the blocked layout is packed before the run and the result is unpacked before it is
 * compared. Malformed inputs are expected to make Create return null.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "predict/elementwise/op_test_util.h"
#include "predict/src/operator/cpu/creator/normalization.h"
#include "predict/src/operator/cpu/creator/softmax.h"

namespace tessaloom::predict::test {
namespace elementwise_softmax_norm_test {
namespace {

// The axis is captured by value, so the returned function stays valid after this call and builds
// the attribute table whenever it is given a builder.
AttrFn SoftmaxAttr(int axis) {
    return [axis](flatbuffers::FlatBufferBuilder& fbb) { return CreateSoftMax(fbb, axis).Union(); };
}

// Views the tensor as outer x len x inner around the axis and normalizes each run of len values.
// For dims {2, 5, 3, 3} and axis 1 that is outer 2, len 5, inner 9, and element (o, i, k) lies at
// (o * 5 + i) * 9 + k. A negative axis counts from the end, so -1 on three dims becomes 2. The
// axis must lie in [-rank, rank), because dims is indexed with it unchecked.
std::vector<float> SoftmaxReference(const std::vector<float>& x, const std::vector<int64_t>& dims, int axis) {
    const int rank = static_cast<int>(dims.size());
    axis = axis < 0 ? axis + rank : axis;
    int64_t outer = 1, inner = 1;
    for (int i = 0; i < axis; ++i) {
        outer *= dims[i];
    }
    for (int i = axis + 1; i < rank; ++i) {
        inner *= dims[i];
    }
    const int64_t len = dims[axis];
    std::vector<float> y(x.size());
    for (int64_t o = 0; o < outer; ++o) {
        for (int64_t k = 0; k < inner; ++k) {
            // Subtracting the maximum makes the largest exponent 0, so no term overflows and the
            // sum is at least 1, which keeps the division below well defined. Both are doubles so
            // that the reference is more precise than the float operator.
            double m = -INFINITY, s = 0;
            for (int64_t i = 0; i < len; ++i) {
                m = std::max(m, static_cast<double>(x[(o * len + i) * inner + k]));
            }
            for (int64_t i = 0; i < len; ++i) {
                s += std::exp(x[(o * len + i) * inner + k] - m);
            }
            for (int64_t i = 0; i < len; ++i) {
                y[(o * len + i) * inner + k] = static_cast<float>(std::exp(x[(o * len + i) * inner + k] - m) / s);
            }
        }
    }
    return y;
}

// The dims are given in logical order even when the format is blocked. The name becomes part of
// the gtest name, so it must be unique in the table and use only letters, digits and underscores.
struct SoftmaxCase {
    std::string name;
    std::vector<int64_t> dims;
    int axis;
    int threads;
    Format format;
};

// gtest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SoftmaxCase& c, std::ostream* os) { *os << c.name; }

class SoftmaxTest : public ::testing::TestWithParam<SoftmaxCase> {};

TEST_P(SoftmaxTest, MatchesReference) {
    const SoftmaxCase& c = GetParam();
    int64_t n = 1;
    for (int64_t d : c.dims) {
        n *= d;
    }
    const auto x = RandomFloats(static_cast<size_t>(n), -6, 6, 21);
    // Only the shape, type and format are needed to create the operator. The values follow through
    // Fill, after Create.
    auto in = MakeFloat(c.dims, {}, c.format);
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = SoftmaxAttr(c.axis);
    auto op = Create(OpT_SoftMax, setup, {in.get()}, {out.get()}, c.threads);
    ASSERT_NE(op, nullptr);
    const bool blocked = c.format == Format_NC4HW4;
    // The reference reads x in plain order, so the blocked input has to be packed here and the
    // output unpacked again below. Without both steps, equal positions would stand for different
    // elements.
    Fill(in.get(), blocked ? PackC4(x, c.dims) : x);
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
    auto got = Values<float>(out.get());
    if (blocked) {
        got = UnpackC4(got, c.dims);
    }
    const auto expected = SoftmaxReference(x, c.dims, c.axis);
    for (size_t i = 0; i < expected.size(); ++i) {
        // The bound is relative, with a small absolute part for results close to zero: an expected
        // 0.2 may be off by about 1e-4, an expected 0 by 1e-7.
        ASSERT_NEAR(got[i], expected[i], 5e-4f * expected[i] + 1e-7f) << i;
    }
}

// Besides the position of the axis, the cases vary how the work divides. FewElementsManyTasks has
// 3 values for 8 threads, OddTotalTwoTasks a single run of 9 values for 2 threads, and
// ChannelsBlocked 6 channels, which do not fill the second block of four.
const SoftmaxCase kSoftmaxCases[] = {
    {"DetectorClasses", {1, 2034, 6}, -1, 4, Format_NCHW},
    {"LastAxisByIndex", {3, 5}, 1, 2, Format_NCHW},
    {"Channels", {2, 5, 3, 3}, 1, 3, Format_NCHW},
    {"ChannelsBlocked", {1, 6, 2, 3}, 1, 2, Format_NC4HW4},
    {"FirstAxis", {4, 3, 2}, 0, 2, Format_NCHW},
    {"TrailingOnes", {2, 7, 1, 1}, 1, 2, Format_NCHW},
    {"FewElementsManyTasks", {3, 1}, 0, 8, Format_NCHW},
    {"OddTotalTwoTasks", {9, 1, 1}, 0, 2, Format_NCHW},
};

INSTANTIATE_TEST_SUITE_P(Axes, SoftmaxTest, ::testing::ValuesIn(kSoftmaxCases),
                         [](const auto& info) { return info.param.name; });

TEST(SoftmaxEdges, EqualRowsFarValuesAndBadInputs) {
    auto in = MakeFloat({2, 4});
    auto out = EmptyTensor();
    OpDefSetup setup;
    setup.attr = SoftmaxAttr(-1);
    auto op = Create(OpT_SoftMax, setup, {in.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    // Four equal values must give 1/4 each, whatever their size. In the second row the -100 lands
    // at flat index 5, the one checked for being above zero.
    Fill(in.get(), std::vector<float>{3, 3, 3, 3, 0, -100, 0, 0});
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
    const auto got = Values<float>(out.get());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], 0.25f, 1e-6f);
    }
    EXPECT_GT(got[5], 0.0f);  // e^-87 rather than 0
    auto a = MakeFloat({2});
    // The axis -1 is valid for a tensor of rank 1, so it is the second input that has to cause the
    // refusal.
    EXPECT_EQ(Create(OpT_SoftMax, setup, {a.get(), a.get()}, {out.get()}), nullptr);
    OpDefSetup far;
    // Axis 3 does not exist in the one-dimensional tensor a.
    far.attr = SoftmaxAttr(3);
    EXPECT_EQ(Create(OpT_SoftMax, far, {a.get()}, {out.get()}), nullptr);
    // fmk 1 gives NCHW whatever the input said.
    auto nhwc = MakeFloat({1, 2, 2, 3}, {}, Format_NHWC);
    OpDefSetup caffe;
    caffe.attr = SoftmaxAttr(1);
    caffe.fmk = 1;
    // Nothing is executed here: the format is already set on the output when Create returns.
    ASSERT_NE(Create(OpT_SoftMax, caffe, {nhwc.get()}, {out.get()}), nullptr);
    EXPECT_EQ(out->GetFormat(), Format_NCHW);
}

AttrFn FusedAttr(float eps) {
    return [eps](flatbuffers::FlatBufferBuilder& fbb) { return CreateFusedBatchNorm(fbb, eps).Union(); };
}

// The dims hold 5 channels of 6 pixels. With r = 1 / sqrt(epsilon + var), the fused operator gives
// (x - mean) * scale * r + offset and the Caffe one stops at (x - mean) * r. In channel 1, x = 1
// gives r = 1 / sqrt(4.001) = 0.49994 and a fused result of 1.2 * 2 * 0.49994 + 1 = 2.19985.
TEST(BatchNorm, FusedAndCaffeInPlainAndBlockedLayouts) {
    const std::vector<int64_t> dims = {1, 5, 3, 2};
    const auto x = RandomFloats(30, -2, 2, 31);
    const std::vector<float> scale = {1, 2, 0.5f, -1, 3}, offset = {0, 1, -1, 2, 0.5f};
    const std::vector<float> mean = {0.1f, -0.2f, 0.3f, 0, 1}, var = {1, 4, 0.25f, 2, 9};
    for (Format format : {Format_NCHW, Format_NC4HW4}) {
        for (bool fused : {true, false}) {
            auto in = MakeFloat(dims, {}, format);
            auto s = MakeFloat({5}, scale), o = MakeFloat({5}, offset), m = MakeFloat({5}, mean),
                 v = MakeFloat({5}, var);
            auto out = EmptyTensor();
            OpDefSetup setup;
            std::unique_ptr<OpBase> op;
            // Raw pointers into the tensors above, which must outlive them. The order matters:
            // data, scale, offset, mean, variance for the fused operator, but data, mean, variance
            // for the Caffe one. The same list goes to Create and Execute.
            std::vector<Tensor*> inputs;
            if (fused) {
                setup.attr = FusedAttr(0.001f);
                inputs = {in.get(), s.get(), o.get(), m.get(), v.get()};
                op = Create(OpT_FusedBatchNorm, setup, inputs, {out.get()});
            } else {
                setup.attr = [](flatbuffers::FlatBufferBuilder& fbb) {
                    return CreateCaffeBatchNorm(fbb, 0.001f).Union();
                };
                inputs = {in.get(), m.get(), v.get()};
                op = Create(OpT_CaffeBatchNorm, setup, inputs, {out.get()});
            }
            ASSERT_NE(op, nullptr);
            Fill(in.get(), format == Format_NC4HW4 ? PackC4(x, dims) : x);
            out->MallocData(nullptr);
            ASSERT_EQ(op->Execute(inputs, {out.get()}), 0);
            auto got = Values<float>(out.get());
            if (format == Format_NC4HW4) {
                got = UnpackC4(got, dims);
            }
            for (size_t i = 0; i < x.size(); ++i) {
                // Each channel holds 3 * 2 = 6 consecutive values in plain order, so index 13
                // belongs to channel 2. This holds for the blocked layout only because the result
                // has been unpacked.
                const size_t c = i / 6;
                const float r = 1.0f / std::sqrt(0.001f + var[c]);
                const float want = fused ? (x[i] - mean[c]) * scale[c] * r + offset[c] : (x[i] - mean[c]) * r;
                ASSERT_NEAR(got[i], want, 1e-5f) << i;
            }
        }
    }
}

TEST(BatchNorm, DefaultEpsilonBytesAndRefusals) {
    auto in = MakeFloat({1, 2});
    auto one = MakeFloat({2}, {1, 1}), zero = MakeFloat({2}, {0, 0});
    auto out = EmptyTensor();
    OpDefSetup setup;  // a table without fields: epsilon 1e-5
    auto op = Create(OpT_FusedBatchNorm, setup, {in.get(), one.get(), zero.get(), zero.get(), one.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    Fill(in.get(), std::vector<float>{2, -3});
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({in.get(), one.get(), zero.get(), zero.get(), one.get()}, {out.get()}), 0);
    // The epsilon shifts the result from 2 to about 1.99999, some 84 float steps, while
    // EXPECT_FLOAT_EQ tolerates 4, so an epsilon of zero would be noticed.
    EXPECT_FLOAT_EQ(Values<float>(out.get())[0], 2.0f / std::sqrt(1.0f + 1e-5f));
    // Bytes: 300 stored as 44, -1 as 255.
    auto xb = MakeTensor<uint8_t>(DataType_DT_UINT8, {1, 2}, {});
    auto sb = MakeTensor<uint8_t>(DataType_DT_UINT8, {2}, {100, 1});
    auto ob = MakeTensor<uint8_t>(DataType_DT_UINT8, {2}, {0, 0});
    auto mb = MakeTensor<uint8_t>(DataType_DT_UINT8, {2}, {0, 1});
    auto vb = MakeTensor<uint8_t>(DataType_DT_UINT8, {2}, {1, 1});
    auto outb = EmptyTensor(DataType_DT_UINT8);
    OpDefSetup eps0;
    // With epsilon 0 and variance 1 the root is exactly 1, which leaves whole numbers: (3 - 0) *
    // 100 = 300 and (0 - 1) * 1 = -1. Both are expected to wrap modulo 256 and not to saturate.
    eps0.attr = FusedAttr(0.0f);
    std::vector<Tensor*> bins = {xb.get(), sb.get(), ob.get(), mb.get(), vb.get()};
    auto opb = Create(OpT_FusedBatchNorm, eps0, bins, {outb.get()});
    ASSERT_NE(opb, nullptr);
    Fill(xb.get(), std::vector<uint8_t>{3, 0});
    outb->MallocData(nullptr);
    ASSERT_EQ(opb->Execute(bins, {outb.get()}), 0);
    EXPECT_EQ(Values<uint8_t>(outb.get()), (std::vector<uint8_t>{44, 255}));
    // Batch 2, channel mismatch, wrong count.
    auto batch2 = MakeFloat({2, 2, 1, 1});
    // The statistics have two elements for two channels, so the channel count agrees and the batch
    // of 2 is what differs.
    EXPECT_EQ(Create(OpT_CaffeBatchNorm, {}, {batch2.get(), one.get(), one.get()}, {out.get()}), nullptr);
    auto three = MakeFloat({3}, {1, 1, 1});
    EXPECT_EQ(Create(OpT_CaffeBatchNorm, {}, {in.get(), three.get(), one.get()}, {out.get()}), nullptr);
    EXPECT_EQ(Create(OpT_CaffeBatchNorm, {}, {in.get(), one.get()}, {out.get()}), nullptr);
}

TEST(Scale, PerChannelWithAndWithoutOffset) {
    const std::vector<int64_t> dims = {1, 3, 2, 2};
    const auto x = RandomFloats(12, -1, 1, 41);
    for (Format format : {Format_NCHW, Format_NC4HW4}) {
        // A scale of shape {3} and one of shape {1, 3} carry the same three factors and must give
        // the same result.
        for (const std::vector<int64_t>& scaleDims : {std::vector<int64_t>{3}, std::vector<int64_t>{1, 3}}) {
            for (bool withOffset : {false, true}) {
                auto in = MakeFloat(dims, {}, format);
                auto s = MakeFloat(scaleDims, {2, -1, 0.5f});
                auto o = MakeFloat({3}, {1, 2, 3});
                auto out = EmptyTensor();
                std::vector<Tensor*> inputs = {in.get(), s.get()};
                if (withOffset) {
                    inputs.push_back(o.get());
                }
                auto op = Create(OpT_Scale, {}, inputs, {out.get()});
                if (scaleDims.size() == 2) {
                    // [1, 3] against [1, 3, 2, 2]: the check passes, S = 3.
                    ASSERT_NE(op, nullptr);
                }
                ASSERT_NE(op, nullptr);
                Fill(in.get(), format == Format_NC4HW4 ? PackC4(x, dims) : x);
                out->MallocData(nullptr);
                ASSERT_EQ(op->Execute(inputs, {out.get()}), 0);
                auto got = Values<float>(out.get());
                if (format == Format_NC4HW4) {
                    got = UnpackC4(got, dims);
                }
                const float sc[3] = {2, -1, 0.5f}, of[3] = {1, 2, 3};
                for (size_t i = 0; i < 12; ++i) {
                    // Each channel has 4 pixels, so i = 5 is in channel 1 and expects -x, or -x +
                    // 2 with the offset.
                    ASSERT_FLOAT_EQ(got[i], sc[i / 4] * x[i] + (withOffset ? of[i / 4] : 0.0f)) << i;
                }
            }
        }
    }
    auto in = MakeFloat({1, 3, 2, 2});
    // Four factors cannot be matched with the three channels of the input.
    auto bad = MakeFloat({1, 4}, {1, 1, 1, 1});
    auto out = EmptyTensor();
    EXPECT_EQ(Create(OpT_Scale, {}, {in.get(), bad.get()}, {out.get()}), nullptr);
    auto s = MakeFloat({3}, {1, 1, 1});
    // The offset must be as long as the scale, and here it has 2 elements against 3.
    auto shortOffset = MakeFloat({2}, {1, 1});
    EXPECT_EQ(Create(OpT_Scale, {}, {in.get(), s.get(), shortOffset.get()}, {out.get()}), nullptr);
    EXPECT_EQ(Create(OpT_Scale, {}, {in.get()}, {out.get()}), nullptr);
}

// The smaller tensor comes first here, yet the output takes the shape of the larger one. The two
// factors run along axis 0, so the first row is multiplied by 10 and the second by 100: 4 becomes
// 400.
TEST(Scale, DataInSecondPositionIsReadAsData) {
    auto s = MakeFloat({2}, {10, 100});
    auto x = MakeFloat({2, 3});
    auto out = EmptyTensor();
    auto op = Create(OpT_Scale, {}, {s.get(), x.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(out->GetDims(), (std::vector<int64_t>{2, 3}));
    Fill(x.get(), std::vector<float>{1, 2, 3, 4, 5, 6});
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({s.get(), x.get()}, {out.get()}), 0);
    EXPECT_EQ(Values<float>(out.get()), (std::vector<float>{10, 20, 30, 400, 500, 600}));
}

// Every value is divided by (2 + 0.5 * s) ^ 0.75, where s sums the squares of the channel and its
// direct neighbours. For channels 1, 0, -1 in a pixel, channel 0 has s = 1 and gives 1 / 2.5 ^
// 0.75, about 0.503.
TEST(LocalResponseNorm, NeighbouringChannels) {
    auto attr = [](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateLocalResponseNormalization(fbb, 1, 2.0f, 0.5f, 0.75f).Union();
    };
    const std::vector<int64_t> nhwc = {1, 2, 2, 3};
    const auto x = RandomFloats(12, -1, 1, 51);
    for (Format format : {Format_NHWC, Format_NCHW}) {
        auto in = MakeFloat(format == Format_NHWC ? nhwc : std::vector<int64_t>{1, 3, 2, 2}, {}, format);
        auto out = EmptyTensor();
        OpDefSetup setup;
        setup.attr = attr;
        auto op = Create(OpT_LocalResponseNormalization, setup, {in.get()}, {out.get()});
        ASSERT_NE(op, nullptr);
        // Same logical values: pixel p, channel k.
        std::vector<float> data(12);
        for (int p = 0; p < 4; ++p) {
            for (int k = 0; k < 3; ++k) {
                // x stays in channel-last order and only the operator's input is rearranged. Pixel
                // 2, channel 1 is x[7], which goes to index 7 for NHWC and to 1 * 4 + 2 = 6 for
                // NCHW. The check below maps the output in the same way.
                data[format == Format_NHWC ? p * 3 + k : k * 4 + p] = x[p * 3 + k];
            }
        }
        Fill(in.get(), data);
        out->MallocData(nullptr);
        ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
        const auto got = Values<float>(out.get());
        for (int p = 0; p < 4; ++p) {
            for (int k = 0; k < 3; ++k) {
                float s = 0;
                // The window is cut off at the first and last channel: channel 0 sums two squares,
                // channel 1 three.
                for (int j = std::max(k - 1, 0); j <= std::min(k + 1, 2); ++j) {
                    s += x[p * 3 + j] * x[p * 3 + j];
                }
                const float want = x[p * 3 + k] / std::pow(0.5f * s + 2.0f, 0.75f);
                EXPECT_NEAR(got[format == Format_NHWC ? p * 3 + k : k * 4 + p], want, 1e-6f);
            }
        }
    }
    // No attributes: x unchanged.
    auto in = MakeFloat({1, 1, 1, 2});
    auto out = EmptyTensor();
    auto op = Create(OpT_LocalResponseNormalization, {}, {in.get()}, {out.get()});
    ASSERT_NE(op, nullptr);
    Fill(in.get(), std::vector<float>{1.5f, -2});
    out->MallocData(nullptr);
    ASSERT_EQ(op->Execute({in.get()}, {out.get()}), 0);
    EXPECT_EQ(Values<float>(out.get()), (std::vector<float>{1.5f, -2}));
}

}  // namespace
}  // namespace elementwise_softmax_norm_test
}  // namespace tessaloom::predict::test
