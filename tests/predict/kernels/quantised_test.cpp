// 8-bit routines (vector form against the reference, fixed cases) and the
// 8-bit convolutions through sessions against an exact integer reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "kernels/cpu_dispatch.h"
#include "kernels/uint8_variants.h"
#include "kernels/vector_routines.h"
#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_quantised_test {
namespace {

using test::ModelBuilder;

// The same seed gives the same bytes on each run, so a failure can be repeated. Callers use
// different seeds for data and weights to keep the two from being the same sequence.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(0, 255);
    std::vector<uint8_t> v(n);
    for (auto& x : v) {
        x = static_cast<uint8_t>(dist(rng));
    }
    return v;
}

TEST(Int8Gemm, VectorFormMatchesReferenceIncludingWrappedPairs) {
    // The AVX2 form is called directly below, and its instructions would fault on a processor that
    // lacks them.
    if (!qx::CpuHasAvx2Fma()) {
        GTEST_SKIP() << "processor without AVX2";
    }
    // Each group takes 64 tile bytes, and each block has its own 64 weight bytes per group: 320
    // tile bytes and 960 weight bytes here.
    const size_t groups = 5, blocks = 3;
    auto tileBytes = RandomBytes(groups * 64, 71);
    auto weightBytes = RandomBytes(blocks * groups * 64, 72);
    std::vector<int8_t> tile(tileBytes.begin(), tileBytes.end());
    std::vector<int8_t> weight(weightBytes.begin(), weightBytes.end());
    // Point 0, channel 0: both values of pair 0 are (-128)(-128), whose sum
    // wraps in the 16-bit lane.
    tile[0] = tile[8] = -128;
    weight[0] = weight[8] = -128;
    // 100000 does not fit in 16 bits, so it comes out right only if the offsets are added in
    // 32-bit arithmetic.
    const int32_t offsets[4] = {5, -7, 100000, 0};
    // Each block yields 16 results. The four extra values start at 1 in both buffers and are part
    // of the comparison, so a write past the end by just one form shows up.
    std::vector<int32_t> a(blocks * 16 + 4, 1), b(blocks * 16 + 4, 1);
    qx::portable::Gemmint8to32(a.data(), tile.data(), weight.data(), offsets, groups, 64, blocks);
    qx::avx2::Gemmint8to32(b.data(), tile.data(), weight.data(), offsets, groups, 64, blocks);
    EXPECT_EQ(a, b);
}

// The two values of a pair lie eight bytes apart, at 0 and 8. Each product (-128)(-128) is 16384,
// and their sum 32768 is one more than a signed 16-bit lane can hold, so it becomes -32768.
TEST(Int8Gemm, PairOfMostNegativeProductsWraps) {
    std::vector<int8_t> tile(64, 0), weight(64, 0);
    tile[0] = tile[8] = -128;
    weight[0] = weight[8] = -128;
    const int32_t offsets[4] = {0, 0, 0, 0};
    std::vector<int32_t> out(16, 9);
    QXGemmint8to32_8x4_Unit(out.data(), tile.data(), weight.data(), offsets, 1, 64, 1);
    EXPECT_EQ(out[0], -32768);
    // Now the second product is 127 * -128 = -16256 and the sum 128 fits. out is not cleared
    // between the calls, so this also shows that results replace the old contents instead of
    // adding to them.
    tile[8] = 127;
    QXGemmint8to32_8x4_Unit(out.data(), tile.data(), weight.data(), offsets, 1, 64, 1);
    EXPECT_EQ(out[0], 16384 - 16256);
}

TEST(Requantisation, VectorFormMatchesReference) {
    if (!qx::CpuHasAvx2Fma()) {
        GTEST_SKIP() << "processor without AVX2";
    }
    std::mt19937 rng(91);
    // Three blocks of seven points with four values each. The 28 values of a block are not a
    // multiple of the eight 32-bit lanes in an AVX2 register, so the vector form also has to
    // handle a remainder.
    std::vector<int32_t> src(3 * 7 * 4);
    for (auto& v : src) {
        v = static_cast<int32_t>(rng());
    }
    // Extreme accumulators: a positive bias takes INT32_MAX out of the 32-bit range, a negative
    // one does so for INT32_MIN, and both forms must still agree.
    src[0] = INT32_MAX;
    src[1] = INT32_MIN;
    src[2] = -1;
    src[3] = 1 << 20;
    std::vector<int32_t> bias(12);
    for (auto& v : bias) {
        // The remainder is cast to a signed type before the subtraction, which gives -100000 to
        // 100000; in unsigned arithmetic the lower half would wrap.
        v = static_cast<int32_t>(rng() % 200001) - 100000;
    }
    // multiplier, leftShift, rightShift, min, max, zero point
    const int32_t params[][6] = {{1 << 30, 0, 0, 0, 255, 0},
                                 {1518500250, 0, -7, 0, 255, 128},
                                 {1073741824, 3, 0, 10, 200, 77},
                                 {2147483647, 31, 0, 0, 255, 0},
                                 {1234567890, 0, -31, 0, 255, 255},
                                 {0, 0, 0, 0, 255, 3}};
    // Multipliers are fractions of 2^31 and right shifts are negative numbers. The second row is
    // therefore about 0.7071 / 128 = 0.0055. The others cover a plain half, a left shift with
    // narrow limits, the largest shifts each way and a zero multiplier.
    for (const auto& q : params) {
        std::vector<uint8_t> a(3 * 7 * 4, 1), b(3 * 7 * 4, 1);
        // The strides are in bytes: a block of 7 * 4 values takes 28 bytes in the destination and
        // 112 in the 32-bit source.
        qx::portable::QuanToDestUint8(a.data(), src.data(), bias.data(), 3, 7, 28, 112, q);
        qx::avx2::QuanToDestUint8(b.data(), src.data(), bias.data(), 3, 7, 28, 112, q);
        EXPECT_EQ(a, b) << "multiplier " << q[0] << " shifts " << q[1] << "/" << q[2];
    }
}

TEST(DepthwiseUint8Line, VectorFormMatchesReference) {
    if (!qx::CpuHasAvx2Fma()) {
        GTEST_SKIP() << "processor without AVX2";
    }
    std::mt19937 rng(93);
    // Wide enough for the furthest read: at stride 2 the last of 17 points starts at column 32 and
    // its kernel ends at column 34.
    const size_t inW = 40, rows = 6;
    std::vector<int16_t> src(inW * rows * 4);
    for (auto& v : src) {
        // -255 to 255 is the full range of a byte minus a zero point that is itself a byte.
        v = static_cast<int16_t>(static_cast<int>(rng() % 511) - 255);
    }
    std::vector<int16_t> w(3 * 3 * 4);
    for (auto& v : w) {
        v = static_cast<int16_t>(static_cast<int>(rng() % 511) - 255);
    }
    const int32_t bias[4] = {1000, -2000, 0, 77};
    for (int stride : {1, 2}) {
        for (int32_t left : {0, 2}) {
            DwConvParam p{};
            p.kernelWidth = 3;
            p.kernelHeight = 3;
            // Steps are in bytes, and one point is four 16-bit channels, hence the factor 8 here
            // and in the fields below.
            p.weightRowBytes = 3 * 8;
            p.dilationXBytes = 8;
            p.dilationYBytes = inW * 8;
            p.strideXBytes = stride * 8;
            p.multiplier = 1518500250;
            p.leftShift = left;
            p.rightShift = -9;
            p.outputZeroPoint = 100;
            // Limits tighter than 0 to 255 make the clamp visible, because plain saturation to a
            // byte would give other values.
            p.outputMin = 3;
            p.outputMax = 250;
            // An odd count leaves one point over for a form that takes two, four or eight at a
            // time.
            const size_t points = 17;
            std::vector<uint8_t> a(points * 4), b(points * 4);
            qx::portable::ConvRunForLineDepthWiseUint8(a.data(), src.data(), w.data(), points, &p, bias);
            qx::avx2::ConvRunForLineDepthWiseUint8(b.data(), src.data(), w.data(), points, &p, bias);
            EXPECT_EQ(a, b) << "stride " << stride << " left shift " << left;
        }
    }
}

TEST(Requantisation, HalfMultiplierRoundsHalvesUpAndClamps) {
    // Shifts and zero point stay 0 from the value initialisation, so the multiplier alone scales
    // by one half. 3 becomes 1.5 and rounds up to 2; -3 becomes -1.5, rounds up to -1 and is
    // clamped to 0; 1000 becomes 500 and is clamped to 255.
    ConvQuantParam q{};
    q.multiplier = 1 << 30;
    q.outputMin = 0;
    q.outputMax = 255;
    const int32_t src[4] = {3, -3, 1000, 0};
    const int32_t bias[4] = {0, 0, 0, 0};
    uint8_t dst[4] = {};
    QXQuanToDestUint8(dst, src, bias, 1, 1, 4, 16, &q);
    EXPECT_EQ(dst[0], 2);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[2], 255);
    EXPECT_EQ(dst[3], 0);
}

// Byte 128 maps to 0 in the signed tile. The tile starts at 5 and the sums at 1, so both must be
// overwritten, and sums of 0 show that the argument 77 is not simply added.
TEST(LoadU8AndSum, MidpointBytesGiveZeroTileAndSums) {
    std::vector<uint8_t> src(4 * 4 * 8, 128);
    std::vector<int8_t> tile(64, 5);
    int32_t sums[4] = {1, 1, 1, 1};
    QXLoadU8AndSum(sums, tile.data(), src.data(), 32, 1, 4, 77);
    EXPECT_EQ(tile, std::vector<int8_t>(64, 0));
    EXPECT_EQ(std::vector<int32_t>(sums, sums + 4), std::vector<int32_t>(4, 0));
}

// ---- 8-bit convolutions through sessions ----

// The documented requantisation, written out independently.
int32_t Requantise(int64_t acc, double realMultiplier, int32_t zp, int32_t lo, int32_t hi, bool unitOrder) {
    int exp = 0;
    // frexp splits the multiplier into a fraction from 0.5 up to 1 and a power of two. 0.05 * 0.02
    // / 0.15 is about 0.00667, or 0.8533 * 2^-7; with an output scale of 0.0003 it is 3.33, or
    // 0.8333 * 2^2.
    const double frac = std::frexp(realMultiplier, &exp);
    int64_t m = std::llround(frac * 2147483648.0);
    // A fraction just under 1 can round to 2^31, which does not fit a signed 32-bit multiplier.
    // Halving it and raising the exponent keeps the value.
    if (m == 2147483648LL) {
        m = 1LL << 30;
        ++exp;
    }
    // Computes v * m / 2^31 with halves rounded up. v must lie within 32 bits, or 2 * v * m could
    // overflow 64 bits; the cast and satl see to that.
    auto high = [&](int64_t v) { return (2 * v * m + (1LL << 31)) >> 32; };
    // Only a positive exponent shifts left. The result saturates at the 32-bit limits instead of
    // wrapping.
    auto satl = [&](int64_t v) {
        const int64_t s = exp > 0 ? v * (1LL << exp) : v;
        return std::clamp<int64_t>(s, INT32_MIN, INT32_MAX);
    };
    int64_t v = static_cast<int32_t>(acc);
    // The order changes the result. With multiplier 3.33 and v = 1, multiplying first rounds 0.83
    // to 1 and the shift makes it 4; shifting first gives 4 * 0.83 = 3.33, which rounds to 3.
    v = unitOrder ? satl(high(v)) : high(satl(v));
    if (exp < 0) {
        // Adding half of the divisor first rounds halves up: for exponent -7 it adds 64 and then
        // shifts by 7.
        v = (v + (1LL << (-exp - 1))) >> -exp;
    }
    v += zp;
    return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

struct QConvCase {
    std::string name;
    // oc is not read for depthwise cases, where the output has as many channels as the input. act
    // 1 sets a lower limit and act 3 limits both sides.
    int ic, h, w, oc, k, stride, pad, act;
    bool depthwise;
    double outScale = 0.15;
    // Same padding: the pads derive from the sizes (pad is not read).
    bool same = false;
};

void PrintTo(const QConvCase& c, std::ostream* os) { *os << c.name; }

class QuantisedConvolution : public ::testing::TestWithParam<QConvCase> {};

// Builds a one-node model, runs it through a session and recomputes each output byte with plain
// loops and Requantise. The comparison is exact, so rounding and the order of shifts have to match
// too.
TEST_P(QuantisedConvolution, MatchesExactIntegerReference) {
    const QConvCase c = GetParam();
    const int oc = c.depthwise ? c.ic : c.oc;
    const double inS = 0.05, wS = 0.02, outS = c.outScale;
    const int inZp = 120, wZp = 131, outZp = 100;
    const auto in = RandomBytes(static_cast<size_t>(c.ic) * c.h * c.w, 81);
    const auto w = RandomBytes(static_cast<size_t>(c.k) * c.k * (c.depthwise ? 1 : c.ic) * oc, 82);
    std::vector<int32_t> bias(static_cast<size_t>(oc));
    std::mt19937 rng(83);
    for (auto& b : bias) {
        b = static_cast<int32_t>(rng() % 2001) - 1000;
    }
    std::vector<uint8_t> biasBytes(bias.size() * 4);
    std::memcpy(biasBytes.data(), bias.data(), biasBytes.size());

    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, c.ic, c.h, c.w}, DataType_DT_UINT8);
    b.Current().tensors->at(x).quant = {{inS, inZp, 8}};
    // The dims list output channels, input channels, height and width, but the bytes are arranged
    // differently, as the indexing in the reference loop shows.
    const uint32_t wt = c.depthwise
                            ? b.AddRawConstant({1, oc, c.k, c.k}, DataType_DT_UINT8, w, {{wS, wZp, 8}})
                            : b.AddRawConstant({oc, c.ic, c.k, c.k}, DataType_DT_UINT8, w, {{wS, wZp, 8}});
    // With scale inS * wS and zero point 0, a bias value is in the same unit as a product of input
    // and weight, so the reference starts its sum from it unchanged.
    const uint32_t bi = b.AddRawConstant({oc}, DataType_DT_INT32, biasBytes, {{inS * wS, 0, 32}});
    const uint32_t y = b.AddTensor(DataType_DT_UINT8);
    b.Current().tensors->at(y).quant = {{outS, outZp, 8}};
    b.AddOp("qconv", c.depthwise ? OpT_DepthwiseConv2D : OpT_Conv2D, {x, wt, bi}, {y}, 0,
            [c, oc](flatbuffers::FlatBufferBuilder& fbb) -> flatbuffers::Offset<void> {
                const uint8_t mode = c.same ? 1 : 0;
                if (c.depthwise) {
                    return CreateDepthwiseConv2D(fbb, 0, c.ic, 1, c.k, c.k, c.stride, c.stride, mode, c.pad, c.pad,
                                                 c.pad, c.pad, 1, 1, true, static_cast<uint8_t>(c.act))
                        .Union();
                }
                return CreateConv2D(fbb, 0, 1, c.ic, oc, c.k, c.k, c.stride, c.stride, mode, c.pad, c.pad, c.pad,
                                    c.pad, 1, 1, true, static_cast<uint8_t>(c.act))
                    .Union();
            });
    b.Current().nodes->back().quantType = 1;
    b.MarkOutput(y);

    const std::vector<uint8_t> model = b.Finish();
    Context ctx;
    ctx.threadNum = 2;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    ASSERT_NE(session, nullptr);
    std::vector<Tensor*> inputs = session->GetInput();
    ASSERT_EQ(inputs.size(), 1u);
    // SetData gets a separate copy, which leaves in as it was for the reference loop.
    std::vector<uint8_t> data = in;
    inputs[0]->SetData(data.data());
    ASSERT_EQ(session->Run(inputs), 0);
    // The buffer belongs to the local vector, so the pointer is taken back before the tensor is
    // deleted. The test deletes the tensors it gets from GetInput and GetOutput itself.
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    std::vector<Tensor*> outputs = session->GetOutput("qconv");
    ASSERT_EQ(outputs.size(), 1u);
    // Integer division rounds down: height 9, kernel 3, stride 2 and pad 1 give (2 + 9 - 3 + 2) /
    // 2 = 5.
    int outH = (2 * c.pad + c.h - c.k + c.stride) / c.stride;
    int outW = (2 * c.pad + c.w - c.k + c.stride) / c.stride;
    int padH = c.pad, padW = c.pad;
    if (c.same) {
        // Rounded toward zero and kept when negative.
        outH = (c.h + c.stride - 1) / c.stride;
        outW = (c.w + c.stride - 1) / c.stride;
        // For height 15, kernel 3 and stride 5, outH is 3 and the pad is (10 + 3 - 1 - 15 + 1) / 2
        // = -1, so the first window starts at row 1. For width 14 it is -1 / 2 = 0.
        padH = ((outH - 1) * c.stride + c.k - 1 - c.h + 1) / 2;
        padW = ((outW - 1) * c.stride + c.k - 1 - c.w + 1) / 2;
    }
    ASSERT_EQ(outputs[0]->GetDims(), (std::vector<int64_t>{1, oc, outH, outW}));
    const auto* got = static_cast<const uint8_t*>(outputs[0]->GetData());
    int32_t lo = 0, hi = 255;
    // Real zero is stored as outZp, so that is the lower limit for both activations. For act 3 the
    // upper limit is 6 / 0.15 = 40 steps higher, at 140.
    if (c.act == 1) {
        lo = outZp;
    } else if (c.act == 3) {
        lo = outZp;
        hi = std::min(255, outZp + static_cast<int32_t>(std::round(6.0f / static_cast<float>(outS))));
    }
    const int groupIn = c.depthwise ? 1 : c.ic;
    for (int o = 0; o < oc; ++o) {
        for (int yy = 0; yy < outH; ++yy) {
            for (int xx = 0; xx < outW; ++xx) {
                int64_t acc = bias[o];
                for (int i = 0; i < groupIn; ++i) {
                    const int ch = c.depthwise ? o : i;
                    for (int ky = 0; ky < c.k; ++ky) {
                        for (int kx = 0; kx < c.k; ++kx) {
                            const int iy = yy * c.stride - padH + ky;
                            const int ix = xx * c.stride - padW + kx;
                            // Skipping a position outside the input equals padding with the
                            // input's zero point, whose term in the sum would be 0.
                            if (iy < 0 || iy >= c.h || ix < 0 || ix >= c.w) {
                                continue;
                            }
                            // Weights are stored kernel row, kernel column, input channel, output channel.
                            const int wv = c.depthwise ? w[(ky * c.k + kx) * oc + o]
                                                       : w[((ky * c.k + kx) * c.ic + i) * oc + o];
                            acc += static_cast<int64_t>(wv - wZp) * (in[(ch * c.h + iy) * c.w + ix] - inZp);
                        }
                    }
                }
                // A depthwise window that reaches outside the input is requantised in the other
                // order, multiply before left shift. The flag changes the result only when the
                // multiplier is 1 or more, because otherwise there is no left shift.
                const bool border = c.depthwise && (yy * c.stride - padH < 0 || xx * c.stride - padW < 0 ||
                                                    yy * c.stride - padH + c.k > c.h ||
                                                    xx * c.stride - padW + c.k > c.w);
                const int32_t ref = Requantise(acc, inS * wS / outS, outZp, lo, hi, border);
                ASSERT_EQ(got[(o * outH + yy) * outW + xx], ref) << "channel " << o << " at " << yy << "," << xx;
            }
        }
    }
    delete outputs[0];
}

// Channel counts such as 13 and 5 leave partly filled channel blocks. The one-pixel cases get
// their size from the pads: height 2, kernel 3, stride 2 and pad 1 give 3 / 2 = 1.
INSTANTIATE_TEST_SUITE_P(
    Quant, QuantisedConvolution,
    ::testing::Values(QConvCase{"pointwise_16_fast_path", 16, 5, 6, 13, 1, 1, 0, 0, false},
                      QConvCase{"pointwise_5_channels", 5, 4, 4, 4, 1, 1, 0, 1, false},
                      QConvCase{"k3_pad1_relu6", 13, 7, 6, 17, 3, 1, 1, 3, false},
                      QConvCase{"k3_stride2", 4, 9, 9, 8, 3, 2, 1, 0, false},
                      QConvCase{"k5_one_channel", 1, 6, 7, 3, 5, 1, 2, 1, false},
                      QConvCase{"dw_k3_pad1", 13, 7, 8, 13, 3, 1, 1, 0, true},
                      QConvCase{"dw_k3_stride2_relu", 16, 9, 9, 16, 3, 2, 1, 1, true},
                      QConvCase{"dw_k5_small", 5, 4, 4, 5, 5, 1, 2, 3, true},
                      // A multiplier above 1: a left shift, applied in a different order at the border.
                      QConvCase{"dw_k3_left_shift", 6, 6, 6, 6, 3, 1, 1, 0, true, 0.0003},
                      QConvCase{"k3_left_shift", 4, 5, 5, 4, 3, 1, 1, 0, false, 0.0003},
                      // Outputs one pixel high or wide with padding: all border.
                      QConvCase{"k3_stride2_one_pixel", 4, 2, 2, 4, 3, 2, 1, 0, false},
                      QConvCase{"dw_k3_stride2_one_pixel", 8, 2, 2, 8, 3, 2, 1, 0, true},
                      QConvCase{"dw_k3_one_row", 5, 1, 7, 5, 3, 1, 1, 0, true},
                      QConvCase{"dw_k3_stride2_one_column", 4, 9, 2, 4, 3, 2, 1, 0, true},
                      QConvCase{"dw_k5_pad2_one_pixel", 4, 1, 1, 4, 5, 1, 2, 0, true},
                      // Same padding with negative pads (-1): windows shifted into the input.
                      QConvCase{"same_pointwise_stride3", 5, 9, 9, 6, 1, 3, 0, 0, false, 0.15, true},
                      QConvCase{"same_k3_stride5", 4, 15, 15, 8, 3, 5, 0, 0, false, 0.15, true},
                      QConvCase{"same_dw_k3_stride5", 8, 15, 14, 8, 3, 5, 0, 1, true, 0.15, true}),
    [](const ::testing::TestParamInfo<QConvCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kernels_quantised_test
}  // namespace tessaloom::predict
