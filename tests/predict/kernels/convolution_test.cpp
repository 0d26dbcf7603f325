// Float convolution, depthwise convolution, pooling, fully connected and
// MatMul through sessions, against naive references with double sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "kernels/cpu_dispatch.h"
#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_convolution_test {
namespace {

using test::ModelBuilder;
using test::RandomValues;

// Filled by position in the tables below. padMode 1 derives the pads from the input size and
// ignores pad. act 1 cuts results off below 0, act 3 limits them to 0 through 6, and 0 leaves them
// alone. A depthwise case needs ic equal to oc, because the input is sized by one and the weights
// by the other.
struct ConvCase {
    int ic, oc, h, w, k, stride, pad, dilation, padMode, act, threads;
    bool bias;
    bool depthwise;
};

// The name must be unique within a suite and contain only letters, digits and underscores, so a
// negative field could not be printed this way. The second case of the first table becomes
// conv_c5to13_5x5_k1_s2_p0_d1_act1_t1_bias. A new field that tells two cases apart has to be added
// here too.
std::string ConvName(const ::testing::TestParamInfo<ConvCase>& info) {
    const ConvCase& c = info.param;
    std::string s = std::string(c.depthwise ? "dw" : "conv") + "_c" + std::to_string(c.ic) + "to" +
                    std::to_string(c.oc) + "_" + std::to_string(c.h) + "x" + std::to_string(c.w) + "_k" +
                    std::to_string(c.k) + "_s" + std::to_string(c.stride) + "_p" + std::to_string(c.pad) + "_d" +
                    std::to_string(c.dilation) + (c.padMode == 1 ? "_same" : "") + "_act" + std::to_string(c.act) +
                    "_t" + std::to_string(c.threads) + (c.bias ? "_bias" : "");
    return s;
}

// Wraps the case in a TestParamInfo to reuse ConvName, which does not look at the index, so 0 will
// do.
void PrintTo(const ConvCase& c, std::ostream* os) { *os << ConvName({c, 0}); }

// The pads are those before the first row and column. They may be negative, which moves the first
// window into the input.
struct Geometry {
    int outH, outW, padH, padW;
};

// Computes the expected output size and leading pads independently of the operator, so that the
// test can check the shape as well as the values.
Geometry OutputGeometry(const ConvCase& c) {
    Geometry g{};
    if (c.padMode == 1) {
        // The input size divided by the stride, rounded up: 17 rows with stride 2 give 9.
        g.outH = (c.h + c.stride - 1) / c.stride;
        g.outW = (c.w + c.stride - 1) / c.stride;
        // Rounded toward zero, and kept when negative: the windows then
        // start inside the input (a 1x1 kernel, stride 3 on 9 columns: -1).
        g.padH = ((g.outH - 1) * c.stride + (c.k - 1) * c.dilation - c.h + 1) / 2;
        // The sum is the extent covered by all windows minus the input size, and half of it goes
        // in front. With k = 3 and stride 5, 15 rows give (10 + 2 - 15 + 1) / 2 = -1, while 14
        // columns give -1 / 2 = 0, so one case can have different pads in the two directions.
        g.padW = ((g.outW - 1) * c.stride + (c.k - 1) * c.dilation - c.w + 1) / 2;
    } else {
        g.padH = g.padW = c.pad;
        // The padded size less the kernel's reach of (k - 1) * dilation, divided by the stride and
        // rounded up. For h = 15, k = 3, stride 2, pad 1 this is (2 + 15 - 2 + 1) / 2 = 8.
        g.outH = (2 * c.pad + c.h - (c.k - 1) * c.dilation + c.stride - 1) / c.stride;
        g.outW = (2 * c.pad + c.w - (c.k - 1) * c.dilation + c.stride - 1) / c.stride;
    }
    return g;
}

// Direct sum over the kernel window for every output, in double. Weights are indexed as
// [o][i][ky][kx]. In the depthwise case groupIn is 1, so i stays 0, the weight index reduces to
// [o][ky][kx] and output channel o reads input channel o alone. The bias vector is always passed
// but read only when the case has a bias.
std::vector<double> ReferenceConv(const ConvCase& c, const Geometry& g, const std::vector<float>& in,
                                  const std::vector<float>& w, const std::vector<float>& bias) {
    std::vector<double> out(static_cast<size_t>(c.oc) * g.outH * g.outW);
    const int groupIn = c.depthwise ? 1 : c.ic;
    for (int o = 0; o < c.oc; ++o) {
        for (int y = 0; y < g.outH; ++y) {
            for (int x = 0; x < g.outW; ++x) {
                double s = c.bias ? bias[o] : 0.0;
                for (int i = 0; i < groupIn; ++i) {
                    const int channel = c.depthwise ? o : i;
                    for (int ky = 0; ky < c.k; ++ky) {
                        for (int kx = 0; kx < c.k; ++kx) {
                            // With a pad of -1 the first window starts at row 1. With a pad of 1
                            // it starts at row -1, which is skipped below.
                            const int iy = y * c.stride - g.padH + ky * c.dilation;
                            const int ix = x * c.stride - g.padW + kx * c.dilation;
                            // Positions outside the input add nothing, which amounts to padding
                            // with zeros.
                            if (iy < 0 || iy >= c.h || ix < 0 || ix >= c.w) {
                                continue;
                            }
                            s += static_cast<double>(in[(channel * c.h + iy) * c.w + ix]) *
                                 w[((o * groupIn + i) * c.k + ky) * c.k + kx];
                        }
                    }
                }
                // The activation applies to the finished sum, bias included. Both limits are
                // needed for act 3: the lower one here, the upper one below.
                if (c.act == 1 || c.act == 3) {
                    s = std::max(s, 0.0);
                }
                if (c.act == 3) {
                    s = std::min(s, 6.0);
                }
                out[(o * g.outH + y) * g.outW + x] = s;
            }
        }
    }
    return out;
}

// The case is copied into the returned function, which therefore does not depend on the argument's
// lifetime. The pads are written even for padMode 1, where the reference does not use them.
test::AttrBuilder ConvAttr(const ConvCase& c) {
    return [c](flatbuffers::FlatBufferBuilder& fbb) -> flatbuffers::Offset<void> {
        if (c.depthwise) {
            return CreateDepthwiseConv2D(fbb, 0, c.ic, 1, c.k, c.k, c.stride, c.stride,
                                         static_cast<uint8_t>(c.padMode), c.pad, c.pad, c.pad, c.pad, c.dilation,
                                         c.dilation, c.bias, static_cast<uint8_t>(c.act))
                .Union();
        }
        return CreateConv2D(fbb, 0, 1, c.ic, c.oc, c.k, c.k, c.stride, c.stride, static_cast<uint8_t>(c.padMode),
                            c.pad, c.pad, c.pad, c.pad, c.dilation, c.dilation, c.bias, static_cast<uint8_t>(c.act))
            .Union();
    };
}

class ConvolutionOps : public ::testing::TestWithParam<ConvCase> {
protected:
    // The flag is global to the process. Resetting it here, and not at the end of Check, also
    // covers a failed ASSERT, which leaves Check early. Otherwise later tests would run with the
    // portable routines.
    void TearDown() override { qx::gPortableOnly = false; }

    // Runs the case through a session and compares shape and values with the reference. The flag
    // is set first, so that it is in force while the operator is created as well as while it runs.
    void Check(bool portable) {
        qx::gPortableOnly = portable;
        const ConvCase c = GetParam();
        const Geometry g = OutputGeometry(c);
        const int groupIn = c.depthwise ? 1 : c.ic;
        // Input, weights and bias use different seeds, so that none of them repeats the values of
        // another.
        const auto in = RandomValues(static_cast<size_t>(c.ic) * c.h * c.w, 21);
        const auto w = RandomValues(static_cast<size_t>(c.oc) * groupIn * c.k * c.k, 22);
        const auto bias = RandomValues(static_cast<size_t>(c.oc), 23);
        ModelBuilder b;
        b.NewSubGraph();
        const uint32_t x = b.AddInput({1, c.ic, c.h, c.w});
        // Both shapes hold oc * groupIn * k * k values, as many as were generated above. Only the
        // place of the channel count differs.
        const uint32_t wt = c.depthwise ? b.AddConstant({1, c.oc, c.k, c.k}, w) : b.AddConstant({c.oc, c.ic, c.k, c.k}, w);
        std::vector<uint32_t> ins = {x, wt};
        if (c.bias) {
            ins.push_back(b.AddConstant({c.oc}, bias));
        }
        const uint32_t y = b.AddTensor();
        b.AddOp("conv", c.depthwise ? OpT_DepthwiseConv2D : OpT_Conv2D, ins, {y}, 0, ConvAttr(c));
        b.MarkOutput(y);
        const auto r = test::RunSingleInput(b, in, "conv", c.threads);
        ASSERT_TRUE(r.created);
        ASSERT_EQ(r.runCode, 0);
        // The shape is compared before the values, so a wrong pad or rounding shows up as a wrong
        // size and not as a list of differing numbers.
        ASSERT_EQ(r.dims, (std::vector<int64_t>{1, c.oc, g.outH, g.outW}));
        const auto ref = ReferenceConv(c, g, in, w, bias);
        ASSERT_EQ(r.values.size(), ref.size());
        // Rounding errors grow roughly with the square root of the number of products in a sum.
        // For 16 input channels and a 3x3 kernel that is sqrt(144) = 12, a tolerance of 1.2e-3,
        // while a 1x1 depthwise kernel gets 1e-4.
        const double tol = 1e-4 * std::sqrt(static_cast<double>(groupIn * c.k * c.k));
        for (size_t i = 0; i < ref.size(); ++i) {
            ASSERT_NEAR(r.values[i], ref[i], tol) << "at " << i;
        }
    }
};

// Every case runs twice, here with the routines normally chosen for the processor and below with
// the portable ones only, so both have to meet the same tolerance.
TEST_P(ConvolutionOps, MatchesNaiveReference) { Check(false); }
TEST_P(ConvolutionOps, PortableRoutinesMatchNaiveReference) { Check(true); }

// Values follow the field order of ConvCase. The comments name the kernel a shape is meant for,
// but only results are compared. Some shapes sit at an edge: with 6x6, k = 3 and pad 4 the output
// is 12x12, and its first window covers rows -4 to -2, entirely outside the input, so only the
// bias is left there before the activation.
INSTANTIATE_TEST_SUITE_P(
    Conv, ConvolutionOps,
    ::testing::Values(
        // 1x1: direct product, strided and padded gathering, channel splits.
        ConvCase{16, 32, 9, 9, 1, 1, 0, 1, 0, 0, 1, true, false},
        ConvCase{5, 13, 5, 5, 1, 2, 0, 1, 0, 1, 1, true, false},
        ConvCase{5, 13, 5, 5, 1, 2, 1, 1, 0, 3, 2, false, false},
        ConvCase{17, 8, 8, 8, 1, 1, 0, 1, 0, 0, 4, true, false},
        ConvCase{32, 17, 17, 16, 1, 1, 0, 1, 0, 3, 2, true, false},
        ConvCase{3, 4, 16, 16, 1, 1, 0, 1, 1, 1, 2, true, false},
        // General: sliding window (small or few channels) and image-to-column.
        ConvCase{3, 16, 15, 14, 3, 2, 1, 1, 0, 3, 1, true, false},
        ConvCase{1, 5, 7, 8, 3, 1, 1, 1, 0, 0, 1, true, false},
        ConvCase{16, 16, 8, 8, 3, 1, 1, 1, 0, 1, 2, true, false},
        ConvCase{16, 32, 20, 18, 3, 2, 1, 1, 0, 3, 4, true, false},
        ConvCase{13, 17, 13, 13, 5, 1, 2, 1, 0, 0, 2, true, false},
        ConvCase{16, 16, 14, 15, 3, 1, 2, 2, 0, 1, 1, false, false},
        ConvCase{4, 4, 9, 9, 3, 1, 0, 1, 1, 0, 3, true, false},
        ConvCase{16, 16, 17, 17, 3, 2, 0, 1, 1, 1, 2, true, false},
        ConvCase{14, 15, 6, 6, 3, 1, 4, 1, 0, 1, 1, true, false},
        // Winograd: F(2x2, 3x3), 8-point tiles for 3x3, 5x5 and 7x7, 4-point tiles for 2x2.
        ConvCase{16, 16, 4, 4, 3, 1, 1, 1, 0, 1, 1, true, false},
        ConvCase{13, 17, 5, 7, 3, 1, 1, 1, 0, 0, 2, true, false},
        ConvCase{16, 16, 30, 30, 3, 1, 1, 1, 0, 3, 1, true, false},
        ConvCase{17, 15, 31, 29, 3, 1, 1, 1, 0, 1, 3, true, false},
        ConvCase{8, 8, 16, 16, 5, 1, 2, 1, 0, 0, 1, true, false},
        ConvCase{8, 12, 19, 17, 7, 1, 3, 1, 0, 0, 2, true, false},
        ConvCase{32, 32, 20, 20, 2, 1, 1, 1, 0, 1, 1, true, false},
        ConvCase{16, 16, 30, 30, 3, 1, 0, 1, 1, 0, 2, true, false},
        // Depthwise: 3x3 stride 1 (F(2,3) rows) with every padding, and the general kernel.
        ConvCase{16, 16, 9, 9, 3, 1, 1, 1, 0, 3, 2, true, true},
        ConvCase{5, 5, 5, 5, 3, 1, 1, 1, 0, 0, 1, true, true},
        ConvCase{13, 13, 8, 7, 3, 1, 0, 1, 0, 1, 3, true, true},
        ConvCase{3, 3, 1, 6, 3, 1, 2, 1, 0, 0, 1, false, true},
        ConvCase{4, 4, 6, 6, 3, 1, 3, 1, 0, 0, 1, true, true},
        ConvCase{17, 17, 10, 11, 3, 1, 0, 1, 1, 1, 2, true, true},
        ConvCase{14, 14, 9, 9, 5, 2, 2, 1, 0, 0, 1, true, true},
        ConvCase{15, 15, 12, 12, 3, 2, 1, 1, 0, 3, 4, true, true},
        ConvCase{1, 1, 13, 13, 3, 1, 2, 2, 0, 0, 1, true, true},
        ConvCase{16, 16, 30, 30, 3, 1, 1, 1, 0, 1, 4, true, true}),
    ConvName);

// Same padding whose pads come out negative: every window is shifted into
// the input.
INSTANTIATE_TEST_SUITE_P(
    NegativeSamePad, ConvolutionOps,
    ::testing::Values(ConvCase{4, 5, 9, 9, 1, 3, 0, 1, 1, 0, 1, true, false},
                      ConvCase{16, 8, 11, 9, 1, 3, 0, 1, 1, 1, 2, true, false},
                      ConvCase{4, 6, 14, 14, 2, 5, 0, 1, 1, 0, 2, true, false},
                      ConvCase{16, 16, 15, 15, 3, 5, 0, 1, 1, 0, 1, true, false},
                      ConvCase{5, 5, 9, 9, 1, 3, 0, 1, 1, 0, 1, true, true},
                      ConvCase{8, 8, 15, 14, 3, 5, 0, 1, 1, 3, 2, true, true}),
    ConvName);

// Outputs one pixel high or wide with padding: the whole output is border,
// and nothing may be read from before the first input row or column.
INSTANTIATE_TEST_SUITE_P(
    ThinOutput, ConvolutionOps,
    ::testing::Values(ConvCase{4, 4, 2, 2, 3, 2, 1, 1, 0, 0, 1, true, false},
                      ConvCase{3, 5, 1, 1, 3, 1, 1, 1, 0, 1, 1, true, false},
                      ConvCase{4, 8, 1, 6, 3, 1, 1, 1, 0, 0, 2, true, false},
                      ConvCase{4, 4, 7, 1, 3, 1, 1, 1, 0, 0, 1, false, false},
                      ConvCase{5, 4, 2, 9, 3, 2, 1, 1, 0, 0, 1, true, false},
                      ConvCase{4, 4, 1, 1, 5, 1, 2, 1, 0, 0, 1, true, false},
                      ConvCase{4, 4, 1, 8, 5, 1, 2, 1, 0, 3, 1, true, false},
                      ConvCase{4, 8, 1, 5, 1, 2, 1, 1, 0, 0, 1, true, false},
                      ConvCase{16, 16, 1, 16, 3, 1, 1, 1, 0, 0, 2, true, false},
                      ConvCase{16, 16, 16, 1, 3, 1, 1, 1, 0, 0, 2, true, false},
                      ConvCase{4, 4, 2, 2, 3, 2, 1, 1, 0, 0, 1, true, true},
                      ConvCase{8, 8, 1, 1, 3, 1, 1, 1, 0, 0, 1, true, true},
                      ConvCase{5, 5, 1, 7, 3, 1, 1, 1, 0, 1, 2, true, true},
                      ConvCase{4, 4, 9, 1, 3, 1, 1, 1, 0, 0, 1, false, true},
                      ConvCase{4, 4, 2, 10, 3, 2, 1, 1, 0, 0, 1, true, true},
                      ConvCase{4, 4, 1, 1, 5, 1, 2, 1, 0, 0, 1, true, true},
                      ConvCase{4, 4, 1, 9, 5, 2, 2, 1, 0, 0, 1, true, true}),
    ConvName);

// ---- Pooling ----

struct PoolCase {
    // mode 0 takes the maximum, and the reference averages for anything else. When global is set,
    // the window is the whole input and the window field is not used by the reference.
    int c, h, w, window, stride, pad, padMode, mode;
    bool global;
};

// The pooling kind is the max or avg in front, while the number after mode is the pad mode. The
// first case is called max_c5_8x8_k2_s2_p0_mode0.
std::string PoolName(const ::testing::TestParamInfo<PoolCase>& info) {
    const PoolCase& p = info.param;
    return std::string(p.mode == 0 ? "max" : "avg") + "_c" + std::to_string(p.c) + "_" + std::to_string(p.h) + "x" +
           std::to_string(p.w) + "_k" + std::to_string(p.window) + "_s" + std::to_string(p.stride) + "_p" +
           std::to_string(p.pad) + "_mode" + std::to_string(p.padMode) + (p.global ? "_global" : "");
}

void PrintTo(const PoolCase& p, std::ostream* os) { *os << PoolName({p, 0}); }

class PoolingOps : public ::testing::TestWithParam<PoolCase> {};

// Recomputes each output from its window. The two kinds treat positions outside the input
// differently: the maximum repeats the nearest edge pixel, the average leaves them out of both the
// sum and the count.
TEST_P(PoolingOps, MatchesNaiveReference) {
    const PoolCase p = GetParam();
    const auto in = RandomValues(static_cast<size_t>(p.c) * p.h * p.w, 31);
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, p.c, p.h, p.w});
    const uint32_t y = b.AddTensor();
    b.AddOp("pool", OpT_Pooling, {x}, {y}, 0, [p](flatbuffers::FlatBufferBuilder& fbb) {
        return CreatePooling(fbb, 0, static_cast<uint8_t>(p.mode), p.global, p.window, p.window, p.stride, p.stride,
                             static_cast<uint8_t>(p.padMode), p.pad, p.pad, p.pad, p.pad, 0)
            .Union();
    });
    b.MarkOutput(y);
    const auto r = test::RunSingleInput(b, in, "pool", 2);
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    const int kh = p.global ? p.h : p.window;
    const int kw = p.global ? p.w : p.window;
    // Pad mode 2 starts the windows at the input's corner, yet the output size below still counts
    // the pad. For 6 rows, window 2, stride 2 and pad 1 there are 4 output rows starting at 0, 2,
    // 4 and 6, and the last lies wholly outside the input.
    int pad = p.global || p.padMode == 2 ? 0 : p.pad;
    int outH, outW;
    if (p.padMode == 1) {
        outH = (p.h + p.stride - 1) / p.stride;
        outW = (p.w + p.stride - 1) / p.stride;
        // Derived from the rows alone and then used for the columns too, so a case with pad mode 1
        // needs equal pads in both directions. The one in the table is 9x9 with window 3 and
        // stride 2: 5 outputs and a pad of (3 + 8 - 9) / 2 = 1.
        pad = std::max(0, (kh + (outH - 1) * p.stride - p.h) / 2);
    } else {
        // Equal to (h + 2 * pad - kh) / stride rounded down, plus 1. For h = 9, window 3, stride
        // 2, pad 1 this is 10 / 2 = 5. A global window with stride 1 and no pad gives 1.
        outH = (p.h + 1 + 2 * p.pad - kh + p.stride - 1) / p.stride;
        outW = (p.w + 1 + 2 * p.pad - kw + p.stride - 1) / p.stride;
    }
    ASSERT_EQ(r.dims, (std::vector<int64_t>{1, p.c, outH, outW}));
    for (int c = 0; c < p.c; ++c) {
        for (int j = 0; j < outH; ++j) {
            for (int k = 0; k < outW; ++k) {
                const int y0 = j * p.stride - pad;
                const int x0 = k * p.stride - pad;
                double ref;
                if (p.mode == 0) {
                    // The most negative finite float, so that the first sample of the window
                    // replaces it even when all samples are negative.
                    ref = -3.4028235e38;
                    for (int a = 0; a < kh; ++a) {
                        for (int bb = 0; bb < kw; ++bb) {
                            // Clamping repeats the border: a window over rows -1 to 1 reads rows
                            // 0, 0 and 1. Padding with zeros would give 0 wherever the real
                            // samples are all negative.
                            const int yy = std::clamp(y0 + a, 0, p.h - 1);
                            const int xx = std::clamp(x0 + bb, 0, p.w - 1);
                            ref = std::max(ref, static_cast<double>(in[(c * p.h + yy) * p.w + xx]));
                        }
                    }
                } else {
                    double s = 0;
                    // Counts only the positions inside the input. A 3x3 window with pad 1 averages
                    // 4 samples at a corner of a large input, and on a 1x1 input it returns the
                    // pixel itself.
                    int n = 0;
                    for (int a = 0; a < kh; ++a) {
                        for (int bb = 0; bb < kw; ++bb) {
                            const int yy = y0 + a, xx = x0 + bb;
                            if (yy >= 0 && yy < p.h && xx >= 0 && xx < p.w) {
                                s += in[(c * p.h + yy) * p.w + xx];
                                ++n;
                            }
                        }
                    }
                    // A window without any input pixel, as pad mode 2 can produce at the end, is
                    // expected to give 0 and not the result of a division by zero.
                    ref = n > 0 ? s / n : 0.0;
                }
                ASSERT_NEAR(r.values[(c * outH + j) * outW + k], ref, 1e-5) << c << "," << j << "," << k;
            }
        }
    }
}

// Values follow the field order of PoolCase. The two global cases set window and stride to 1, and
// the output is still expected to be a single pixel per channel.
INSTANTIATE_TEST_SUITE_P(Pool, PoolingOps,
                         ::testing::Values(PoolCase{5, 8, 8, 2, 2, 0, 0, 0, false},
                                           PoolCase{13, 9, 7, 3, 2, 1, 0, 0, false},
                                           PoolCase{4, 9, 9, 3, 2, 0, 1, 1, false},
                                           PoolCase{17, 7, 10, 3, 1, 1, 0, 1, false},
                                           PoolCase{3, 6, 5, 2, 2, 1, 2, 1, false},
                                           PoolCase{16, 5, 6, 1, 1, 0, 0, 0, true},
                                           PoolCase{15, 5, 6, 1, 1, 0, 0, 1, true}),
                         PoolName);

// Outputs one pixel high or wide with padding.
INSTANTIATE_TEST_SUITE_P(ThinOutput, PoolingOps,
                         ::testing::Values(PoolCase{4, 2, 2, 3, 2, 1, 0, 0, false},
                                           PoolCase{4, 2, 2, 3, 2, 1, 0, 1, false},
                                           PoolCase{5, 1, 6, 3, 1, 1, 0, 0, false},
                                           PoolCase{5, 6, 1, 3, 1, 1, 0, 1, false},
                                           PoolCase{4, 1, 1, 3, 1, 1, 0, 1, false},
                                           PoolCase{4, 1, 9, 5, 2, 2, 0, 0, false},
                                           PoolCase{4, 2, 7, 5, 2, 2, 0, 1, false}),
                         PoolName);

// Mode 7 is neither maximum nor average. The operator may refuse it at creation or fail when it
// runs, and the test accepts either. Only a run reported as successful is wrong.
TEST(PoolingOps, UnknownModeFailsTheRun) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, 4, 4, 4});
    const uint32_t y = b.AddTensor();
    b.AddOp("pool", OpT_Pooling, {x}, {y}, 0, [](flatbuffers::FlatBufferBuilder& fbb) {
        return CreatePooling(fbb, 0, 7, false, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0).Union();
    });
    b.MarkOutput(y);
    const auto r = test::RunSingleInput(b, std::vector<float>(64, 1.0f), "pool", 1);
    EXPECT_FALSE(r.created && r.runCode == 0);
}

// The output size is a quotient by the stride, so a zero has to be caught when the operator is
// created, before any shape is computed from it.
TEST(PoolingOps, ZeroStrideIsRefused) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, 4, 4, 4});
    const uint32_t y = b.AddTensor();
    b.AddOp("pool", OpT_Pooling, {x}, {y}, 0, [](flatbuffers::FlatBufferBuilder& fbb) {
        return CreatePooling(fbb, 0, 0, false, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0).Union();
    });
    b.MarkOutput(y);
    EXPECT_FALSE(test::RunSingleInput(b, std::vector<float>(64, 1.0f), "pool", 1).created);
}

// ---- Fully connected and MatMul ----

struct FcCase {
    // m input rows of k values each give m rows of n outputs.
    int m, k, n, threads;
    bool bias;
};

std::string FcName(const ::testing::TestParamInfo<FcCase>& info) {
    const FcCase& f = info.param;
    return "m" + std::to_string(f.m) + "_k" + std::to_string(f.k) + "_n" + std::to_string(f.n) + "_t" +
           std::to_string(f.threads) + (f.bias ? "_bias" : "");
}

void PrintTo(const FcCase& f, std::ostream* os) { *os << FcName({f, 0}); }

class FullConnectionOps : public ::testing::TestWithParam<FcCase> {};

// The weights are stored as n rows of k values, one row per output, so output (i, j) is the dot
// product of input row i and weight row j, plus bias j if there is one.
TEST_P(FullConnectionOps, MatchesNaiveReference) {
    const FcCase f = GetParam();
    const auto in = RandomValues(static_cast<size_t>(f.m) * f.k, 41);
    const auto w = RandomValues(static_cast<size_t>(f.n) * f.k, 42);
    const auto bias = RandomValues(static_cast<size_t>(f.n), 43);
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({f.m, f.k});
    std::vector<uint32_t> ins = {x, b.AddConstant({f.n, f.k}, w)};
    if (f.bias) {
        ins.push_back(b.AddConstant({f.n}, bias));
    }
    const uint32_t y = b.AddTensor();
    b.AddOp("fc", OpT_FullConnection, ins, {y}, 0, [f](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateFullConnection(fbb, f.bias, 1).Union();
    });
    b.MarkOutput(y);
    const auto r = test::RunSingleInput(b, in, "fc", f.threads);
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    ASSERT_EQ(r.dims, (std::vector<int64_t>{f.m, f.n}));
    for (int i = 0; i < f.m; ++i) {
        for (int j = 0; j < f.n; ++j) {
            double s = f.bias ? bias[j] : 0.0;
            for (int d = 0; d < f.k; ++d) {
                // For k = 16, output (1, 2) pairs in[16 + d] with w[32 + d].
                s += static_cast<double>(in[i * f.k + d]) * w[j * f.k + d];
            }
            // Scaled with the number of products as for convolution: k = 64 allows 8e-4.
            ASSERT_NEAR(r.values[i * f.n + j], s, 1e-4 * std::sqrt(f.k)) << i << "," << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fc, FullConnectionOps,
                         ::testing::Values(FcCase{1, 1, 1, 1, true}, FcCase{1, 17, 13, 2, true},
                                           FcCase{3, 16, 5, 1, false}, FcCase{15, 14, 16, 4, true},
                                           FcCase{16, 64, 33, 3, true}),
                         FcName);

// Each output is computed as on one thread, however the output blocks are
// shared out: 1 to 4 threads give the same bits (M = 15, K = 64, N = 24 had
// 40 of 360 outputs differ between 1 and 2 threads).
TEST(FullConnectionOps, ThreadCountChangesNoBit) {
    // The thread field stays 0 because the loop below supplies the count. FcName therefore prints
    // t0 in a failure message, and the real count follows it.
    const FcCase shapes[] = {{15, 64, 24, 0, true}, {16, 64, 33, 0, true}, {40, 20, 17, 0, false},
                             {3, 16, 5, 0, true}};
    for (const FcCase& f : shapes) {
        const auto in = RandomValues(static_cast<size_t>(f.m) * f.k, 44);
        const auto w = RandomValues(static_cast<size_t>(f.n) * f.k, 45);
        ModelBuilder b;
        b.NewSubGraph();
        const uint32_t x = b.AddInput({f.m, f.k});
        std::vector<uint32_t> ins = {x, b.AddConstant({f.n, f.k}, w)};
        if (f.bias) {
            ins.push_back(b.AddConstant({f.n}, RandomValues(static_cast<size_t>(f.n), 46)));
        }
        const uint32_t y = b.AddTensor();
        b.AddOp("fc", OpT_FullConnection, ins, {y}, 0, [f](flatbuffers::FlatBufferBuilder& fbb) {
            return CreateFullConnection(fbb, f.bias, 1).Union();
        });
        b.MarkOutput(y);
        // The run on one thread is the baseline. Model and input stay the same for the later runs,
        // so the number of threads is the only thing that changes.
        const auto one = test::RunSingleInput(b, in, "fc", 1);
        ASSERT_TRUE(one.created);
        ASSERT_EQ(one.runCode, 0);
        ASSERT_EQ(one.values.size(), static_cast<size_t>(f.m) * f.n);
        for (int threads = 2; threads <= 4; ++threads) {
            const auto r = test::RunSingleInput(b, in, "fc", threads);
            ASSERT_EQ(r.runCode, 0);
            ASSERT_EQ(r.values.size(), one.values.size());
            int differing = 0;
            for (size_t i = 0; i < r.values.size(); ++i) {
                // Compares the bytes, not the values: a tolerance would hide a different order of
                // additions, and == would treat 0 and -0 as equal. Differences are counted, so
                // that a failure shows how many outputs are affected.
                differing += std::memcmp(&r.values[i], &one.values[i], sizeof(float)) != 0 ? 1 : 0;
            }
            EXPECT_EQ(differing, 0) << FcName({f, 0}) << " with " << threads << " threads";
        }
    }
}

// Each weight row has 7 values for 8 inputs. The failure must come back as an operator that was
// not created, with the process still running to report it.
TEST(FullConnectionOps, BadWeightShapeIsAnErrorNotAnExit) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, 8});
    const uint32_t w = b.AddConstant({4, 7}, std::vector<float>(28, 1.0f));
    const uint32_t y = b.AddTensor();
    b.AddOp("fc", OpT_FullConnection, {x, w}, {y}, 0,
            [](flatbuffers::FlatBufferBuilder& fbb) { return CreateFullConnection(fbb, false, 1).Union(); });
    b.MarkOutput(y);
    EXPECT_FALSE(test::RunSingleInput(b, std::vector<float>(8, 1.0f), "fc", 1).created);
}

// The constant is stored as 7 rows of 6 and the second flag asks for its transpose, which makes
// the product (5 x 6) * (6 x 7). Without the transpose the inner sizes 6 and 7 would not match.
// Output (i, j) is the dot product of row i of a and row j of bt.
TEST(MatMulOps, TransposedConstantSecondOperand) {
    const int m = 5, k = 6, n = 7;
    const auto a = RandomValues(m * k, 51);
    const auto bt = RandomValues(n * k, 52);
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({m, k});
    const uint32_t w = b.AddConstant({n, k}, bt);
    const uint32_t y = b.AddTensor();
    b.AddOp("mm", OpT_MatMul, {x, w}, {y}, 0,
            [](flatbuffers::FlatBufferBuilder& fbb) { return CreateMatMul(fbb, false, true).Union(); });
    b.MarkOutput(y);
    const auto r = test::RunSingleInput(b, a, "mm", 2);
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    ASSERT_EQ(r.dims, (std::vector<int64_t>{m, n}));
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int d = 0; d < k; ++d) {
                s += static_cast<double>(a[i * k + d]) * bt[j * k + d];
            }
            EXPECT_NEAR(r.values[i * n + j], s, 1e-5);
        }
    }
}

// Both operands carry the batch dimension, and item t multiplies only matrix t of each. Row 1 of
// item 2 starts at (2 * 3 + 1) * 6 = 42 in a, while the rows of bt for that item start at 2 * 5 *
// 6 = 60. Random data makes a mix-up between items visible.
TEST(BatchMatMulOps, EveryItemIsItsOwnProduct) {
    const int batches = 5, m = 3, k = 6, n = 5;
    const auto a = RandomValues(batches * m * k, 53);
    const auto bt = RandomValues(batches * n * k, 54);
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({batches, m, k});
    const uint32_t w = b.AddConstant({batches, n, k}, bt);
    const uint32_t y = b.AddTensor();
    b.AddOp("bmm", OpT_BatchMatMul, {x, w}, {y}, 0,
            [](flatbuffers::FlatBufferBuilder& fbb) { return CreateBatchMatMul(fbb, false, true).Union(); });
    b.MarkOutput(y);
    const auto r = test::RunSingleInput(b, a, "bmm", 2);
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    ASSERT_EQ(r.dims, (std::vector<int64_t>{batches, m, n}));
    for (int t = 0; t < batches; ++t) {
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j) {
                double s = 0;
                for (int d = 0; d < k; ++d) {
                    s += static_cast<double>(a[(t * m + i) * k + d]) * bt[(t * n + j) * k + d];
                }
                EXPECT_NEAR(r.values[(t * m + i) * n + j], s, 1e-5);
            }
        }
    }
}

// The same-padding example: a 1x1 kernel with stride 3 on 9 x 9 gives the
// pad -1, so the output samples rows and columns 1, 4 and 7 (with the pad
// clamped to 0 it sampled 0, 3 and 6).
TEST(ConvolutionOps, SamePaddingKeepsANegativePad) {
    for (bool depthwise : {false, true}) {
        SCOPED_TRACE(depthwise ? "depthwise" : "pointwise");
        ModelBuilder b;
        b.NewSubGraph();
        const uint32_t x = b.AddInput({1, 1, 9, 9});
        // A single weight of 1 copies the sampled pixel, so the output shows directly which
        // positions were read.
        const uint32_t w = b.AddConstant({1, 1, 1, 1}, {1.0f});
        const uint32_t y = b.AddTensor();
        b.AddOp("conv", depthwise ? OpT_DepthwiseConv2D : OpT_Conv2D, {x, w}, {y}, 0,
                [depthwise](flatbuffers::FlatBufferBuilder& fbb) -> flatbuffers::Offset<void> {
                    if (depthwise) {
                        return CreateDepthwiseConv2D(fbb, 0, 1, 1, 1, 1, 3, 3, 1, 0, 0, 0, 0, 1, 1, false, 0)
                            .Union();
                    }
                    return CreateConv2D(fbb, 0, 1, 1, 1, 1, 1, 3, 3, 1, 0, 0, 0, 0, 1, 1, false, 0).Union();
                });
        b.MarkOutput(y);
        std::vector<float> in(81);
        // Each pixel holds its own index, row * 9 + column. The expected 10 is therefore row 1,
        // column 1, and 37 is row 4, column 1.
        for (int i = 0; i < 81; ++i) {
            in[i] = static_cast<float>(i);
        }
        const auto r = test::RunSingleInput(b, in, "conv", 1);
        ASSERT_TRUE(r.created);
        ASSERT_EQ(r.runCode, 0);
        ASSERT_EQ(r.dims, (std::vector<int64_t>{1, 1, 3, 3}));
        EXPECT_EQ(r.values, (std::vector<float>{10, 13, 16, 37, 40, 43, 64, 67, 70}));
    }
}

// Input and weights both have 144 values, 4 * 6 * 6 and 4 * 4 * 3 * 3, as the attributes require,
// so the stride of 0 is the only thing wrong with the model.
TEST(ConvolutionOps, ZeroStrideIsRefused) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, 4, 6, 6});
    const uint32_t w = b.AddConstant({4, 4, 3, 3}, std::vector<float>(144, 1.0f));
    const uint32_t y = b.AddTensor();
    b.AddOp("conv", OpT_Conv2D, {x, w}, {y}, 0, [](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateConv2D(fbb, 0, 1, 4, 4, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, false, 0).Union();
    });
    b.MarkOutput(y);
    EXPECT_FALSE(test::RunSingleInput(b, std::vector<float>(144, 1.0f), "conv", 1).created);
}

// Malformed geometry from a model file: refused or computed, never a crash
// (the sanitizer build checks the memory accesses).
TEST(ConvolutionOps, MalformedGeometryIsRefusedOrComputedSafely) {
    struct Geo {
        int k, stride, pad, dilation, padMode;
        bool depthwise;
    };
    // Convolution first, then depthwise: negative pads, pads larger than the kernel, kernels of 9
    // on a 6x6 input, dilation 0, and a negative or zero stride. With pad mode 1, a kernel of 3
    // and dilation 5 reaches over 11 rows, more than the input has, and the stride of 7 exceeds
    // the input too.
    const Geo cases[] = {{3, 1, -2, 1, 0, false}, {3, 1, 9, 1, 0, false}, {9, 1, 0, 1, 0, false},
                         {3, 1, 1, 0, 0, false},  {3, -1, 1, 1, 0, false}, {3, 7, 0, 5, 1, false},
                         {3, 1, -1, 1, 0, true},  {3, 1, 8, 1, 0, true},   {9, 2, 0, 1, 0, true},
                         {3, 1, 1, 0, 0, true},   {3, 0, 1, 1, 0, true},   {5, 9, 0, 3, 1, true}};
    for (const Geo& g : cases) {
        const int c = 4;
        ModelBuilder b;
        b.NewSubGraph();
        const uint32_t x = b.AddInput({1, c, 6, 6});
        // The weight shape always matches the kernel size and the channels, so any refusal is due
        // to the geometry and not to the weights.
        const uint32_t w = g.depthwise ? b.AddConstant({1, c, g.k, g.k}, std::vector<float>(c * g.k * g.k, 0.5f))
                                       : b.AddConstant({c, c, g.k, g.k}, std::vector<float>(c * c * g.k * g.k, 0.5f));
        const uint32_t y = b.AddTensor();
        b.AddOp("conv", g.depthwise ? OpT_DepthwiseConv2D : OpT_Conv2D, {x, w}, {y}, 0,
                [g, c](flatbuffers::FlatBufferBuilder& fbb) -> flatbuffers::Offset<void> {
                    if (g.depthwise) {
                        return CreateDepthwiseConv2D(fbb, 0, c, 1, g.k, g.k, g.stride, g.stride,
                                                     static_cast<uint8_t>(g.padMode), g.pad, g.pad, g.pad, g.pad,
                                                     g.dilation, g.dilation, false, 0)
                            .Union();
                    }
                    return CreateConv2D(fbb, 0, 1, c, c, g.k, g.k, g.stride, g.stride, static_cast<uint8_t>(g.padMode),
                                        g.pad, g.pad, g.pad, g.pad, g.dilation, g.dilation, false, 0)
                        .Union();
                });
        b.MarkOutput(y);
        const auto r = test::RunSingleInput(b, std::vector<float>(c * 36, 1.0f), "conv", 2);
        // Both outcomes are accepted, so there is no reference here. If the run succeeds, its
        // values must at least be finite, as sums of ones times 0.5 are.
        if (r.created && r.runCode == 0) {
            for (float v : r.values) {
                EXPECT_TRUE(std::isfinite(v));
            }
        }
    }
}

// The attributes ask for 4 input and 4 output channels, 4 * 4 * 3 * 3 = 144 weights, but the
// constant has 3 input channels and 108 values. A kernel sized by the attributes would read past
// its end, so creation has to fail.
TEST(ConvolutionOps, WeightOfTheWrongSizeIsRefused) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, 4, 6, 6});
    const uint32_t w = b.AddConstant({4, 3, 3, 3}, std::vector<float>(108, 1.0f));
    const uint32_t y = b.AddTensor();
    b.AddOp("conv", OpT_Conv2D, {x, w}, {y}, 0, [](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateConv2D(fbb, 0, 1, 4, 4, 3, 3, 1, 1, 0, 1, 1, 1, 1, 1, 1, false, 0).Union();
    });
    b.MarkOutput(y);
    EXPECT_FALSE(test::RunSingleInput(b, std::vector<float>(144, 1.0f), "conv", 1).created);
}

}  // namespace
}  // namespace kernels_convolution_test
}  // namespace tessaloom::predict
