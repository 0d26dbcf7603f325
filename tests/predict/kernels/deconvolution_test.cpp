// General and depthwise deconvolution through sessions against a naive
// scatter reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_deconvolution_test {
namespace {

using test::ModelBuilder;
using test::RandomValues;

// Runs deconvolution operators through a session and compares each output value with a reference
// computed in the test. A case supplies shapes and attributes, from which the test builds a
// one-operator model, runs it on generated input and checks the status and dimensions before the
// values. The reference spreads every input point over the output through the kernel, then adds
// bias and applies the activation.
struct DeconvCase {
    std::string name;
    int ic, oc, h, w, kh, kw, stride, pad, dilation, act, threads;
    bool bias, depthwise;
};

void PrintTo(const DeconvCase& c, std::ostream* os) { *os << c.name; }

class DeconvolutionOps : public ::testing::TestWithParam<DeconvCase> {};

TEST_P(DeconvolutionOps, MatchesNaiveScatter) {
    const DeconvCase c = GetParam();
    const int outH = (c.h - 1) * c.stride + c.kh - 2 * c.pad;
    const int outW = (c.w - 1) * c.stride + c.kw - 2 * c.pad;
    // Depthwise cases map each channel to itself, so the oc field of the row is ignored in favour
    // of ic.
    const int oc = c.depthwise ? c.ic : c.oc;
    const auto in = RandomValues(static_cast<size_t>(c.ic) * c.h * c.w, 61);
    // The count has to match the constant's shape below: k3_s2_overlap needs 16 * 13 * 3 * 3 =
    // 1872 values, while dw_3x5 needs one plane per channel, 6 * 3 * 5 = 90.
    const size_t wCount = static_cast<size_t>(c.ic) * (c.depthwise ? 1 : oc) * c.kh * c.kw;
    const auto w = RandomValues(wCount, 62);
    const auto bias = RandomValues(static_cast<size_t>(oc), 63);
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, c.ic, c.h, c.w});
    const uint32_t wt = c.depthwise ? b.AddConstant({1, c.ic, c.kh, c.kw}, w) : b.AddConstant({c.ic, oc, c.kh, c.kw}, w);
    std::vector<uint32_t> ins = {x, wt};
    if (c.bias) {
        ins.push_back(b.AddConstant({oc}, bias));
    }
    const uint32_t y = b.AddTensor();
    // The lambda copies c and oc, so it does not depend on when the builder calls it.
    b.AddOp("deconv", c.depthwise ? OpT_DeDepthwiseConv2D : OpT_DeConv2D, ins, {y}, 0,
            [c, oc](flatbuffers::FlatBufferBuilder& fbb) -> flatbuffers::Offset<void> {
                if (c.depthwise) {
                    // Kernel width goes before height here, although the weight shape is height
                    // first. Only dw_3x5 has unequal sides, so it is the one row that would notice
                    // a swap.
                    return CreateDeDepthwiseConv2D(fbb, 0, c.ic, 1, c.kw, c.kh, c.stride, c.stride, 0, c.pad, c.pad,
                                                   c.pad, c.pad, c.dilation, c.dilation, c.bias,
                                                   static_cast<uint8_t>(c.act))
                        .Union();
                }
                return CreateDeConv2D(fbb, 0, 1, c.ic, oc, c.kw, c.kh, c.stride, c.stride, 0, c.pad, c.pad, c.pad,
                                      c.pad, c.dilation, c.dilation, c.bias, static_cast<uint8_t>(c.act))
                    .Union();
            });
    b.MarkOutput(y);
    const auto r = test::RunSingleInput(b, in, "deconv", c.threads);
    ASSERT_TRUE(r.created);
    ASSERT_EQ(r.runCode, 0);
    // The dimensions are asserted before any value is read, because the comparison loop indexes
    // r.values using outH and outW.
    ASSERT_EQ(r.dims, (std::vector<int64_t>{1, oc, outH, outW}));
    // Sums are kept in double so that rounding in the reference stays far below the 1e-4
    // tolerance.
    std::vector<double> ref(static_cast<size_t>(oc) * outH * outW, 0.0);
    for (int i = 0; i < c.ic; ++i) {
        for (int o = 0; o < oc; ++o) {
            if (c.depthwise && o != i) {
                continue;
            }
            for (int yy = 0; yy < c.h; ++yy) {
                for (int xx = 0; xx < c.w; ++xx) {
                    for (int ky = 0; ky < c.kh; ++ky) {
                        for (int kx = 0; kx < c.kw; ++kx) {
                            // In k3_s2_overlap, input row 3 with ky 2 lands on 3 * 2 - 1 + 2 = 7,
                            // and input row 4 with ky 0 lands on 4 * 2 - 1 + 0 = 7 as well. Such
                            // overlaps are why the contributions are added up.
                            const int oy = yy * c.stride - c.pad + ky * c.dilation;
                            const int ox = xx * c.stride - c.pad + kx * c.dilation;
                            // Padding crops the result: with pad 1, input row 0 and ky 0 give row
                            // -1, which is dropped.
                            if (oy < 0 || oy >= outH || ox < 0 || ox >= outW) {
                                continue;
                            }
                            const float wv = c.depthwise ? w[(i * c.kh + ky) * c.kw + kx]
                                                         : w[((i * oc + o) * c.kh + ky) * c.kw + kx];
                            ref[(o * outH + oy) * outW + ox] += static_cast<double>(wv) * in[(i * c.h + yy) * c.w + xx];
                        }
                    }
                }
            }
        }
    }
    for (int o = 0; o < oc; ++o) {
        for (int p = 0; p < outH * outW; ++p) {
            // Bias and clamping wait until all contributions are summed; clamping partial sums
            // would lose negative terms and change the result.
            double v = ref[o * outH * outW + p] + (c.bias ? bias[o] : 0.0);
            // Codes 1 and 3 both cut off negative values, and 3 also caps at 6. Other codes leave
            // the value as it is.
            if (c.act == 1 || c.act == 3) {
                v = std::max(v, 0.0);
            }
            if (c.act == 3) {
                v = std::min(v, 6.0);
            }
            ASSERT_NEAR(r.values[o * outH * outW + p], v, 1e-4) << "channel " << o << " point " << p;
        }
    }
}

// The rows include edge shapes: more_tasks_than_rows gives 8 threads only 2 output rows, and in
// dw_tiny_output only the kernel's centre weight reaches the single output point, since 0 - 1 + 1
// = 0.
INSTANTIATE_TEST_SUITE_P(
    Deconv, DeconvolutionOps,
    ::testing::Values(DeconvCase{"k2_s2_exact_cover", 5, 3, 3, 3, 2, 2, 2, 0, 1, 0, 1, true, false},
                      DeconvCase{"k3_s2_overlap", 16, 13, 7, 6, 3, 3, 2, 1, 1, 1, 2, true, false},
                      DeconvCase{"k4_s2_wide", 17, 8, 5, 9, 4, 4, 2, 1, 1, 3, 4, false, false},
                      DeconvCase{"more_tasks_than_rows", 4, 1, 2, 2, 1, 1, 1, 0, 1, 0, 8, true, false},
                      DeconvCase{"dw_3x3_s2", 13, 13, 6, 6, 3, 3, 2, 1, 1, 1, 1, true, true},
                      DeconvCase{"dw_3x5", 6, 6, 5, 4, 3, 5, 1, 1, 1, 0, 1, true, true},
                      DeconvCase{"dw_tiny_output", 4, 4, 1, 1, 3, 3, 1, 1, 1, 0, 1, false, true},
                      DeconvCase{"dw_dilated", 8, 8, 7, 7, 3, 3, 2, 2, 2, 3, 1, true, true}),
    [](const ::testing::TestParamInfo<DeconvCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kernels_deconvolution_test
}  // namespace tessaloom::predict
