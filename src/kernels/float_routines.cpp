// Portable float routines: the reference arithmetic of every float routine,
// and the exported entry points that choose the vector form at run time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/cpu_dispatch.h"
#include "kernels/routine_variants.h"
#include "kernels/vector_routines.h"

namespace qx::portable {

// Data is stored in blocks of four channels, all points of one block before the next. The bias
// belongs to the channel, so every point of a block gets the same four values: with 3 points,
// block 1 starts at float 12 and uses bias[4] to bias[7]. The result replaces the input in place.
void AddBias(float* data, const float* bias, size_t points, size_t blocks, int act) {
    for (size_t b = 0; b < blocks; ++b) {
        const float* bb = bias + 4 * b;
        float* d = data + 4 * points * b;
        for (size_t p = 0; p < points; ++p) {
            for (int c = 0; c < 4; ++c) {
                float v = d[4 * p + c] + bb[c];
                // Relu6 passes through both limits, so -1 becomes 0 and 7.5 becomes 6. With v as
                // the first argument of std::max and std::min, a NaN fails the comparison and
                // stays NaN; swapping the arguments would change that.
                if (act == kActRelu || act == kActRelu6) {
                    v = std::max(v, 0.0f);
                }
                if (act == kActRelu6) {
                    v = std::min(v, 6.0f);
                }
                d[4 * p + c] = v;
            }
        }
    }
}

namespace {

// One point, two partial sums (rows 0 and 2, rows 1 and 3).
inline void GemmSinglePoint(float* dst, const float* src, size_t srcDepthStep, const float* w, size_t depth) {
    // The two sums stay apart until the end because float addition rounds: joining them earlier
    // can change the last bits, and the vector forms have to give the same values. A depth of 0
    // writes four zeros.
    float a0[4] = {0, 0, 0, 0};
    float a1[4] = {0, 0, 0, 0};
    for (size_t d = 0; d < depth; ++d) {
        const float* s = src + d * srcDepthStep;
        const float* wb = w + 16 * d;
        for (int c = 0; c < 4; ++c) {
            a0[c] = std::fma(wb[c], s[0], a0[c]);
            a1[c] = std::fma(wb[4 + c], s[1], a1[c]);
            a0[c] = std::fma(wb[8 + c], s[2], a0[c]);
            a1[c] = std::fma(wb[12 + c], s[3], a1[c]);
        }
    }
    for (int c = 0; c < 4; ++c) {
        dst[c] = a0[c] + a1[c];
    }
}

// Adds all four inputs into one sum in the order 0, 1, 2, 3, so its rounding differs from
// GemmSinglePoint. With unit weights and inputs 1e8, 1, -1e8, 1 the first 1 is lost and the result
// is 1, while the split sums give 0 + 2 = 2.
inline void GemmRunningPoint(float* dst, const float* src, size_t srcDepthStep, const float* w, size_t depth) {
    float a[4] = {0, 0, 0, 0};
    for (size_t d = 0; d < depth; ++d) {
        const float* s = src + d * srcDepthStep;
        const float* wb = w + 16 * d;
        for (int j = 0; j < 4; ++j) {
            for (int c = 0; c < 4; ++c) {
                a[c] = std::fma(wb[4 * j + c], s[j], a[c]);
            }
        }
    }
    std::memcpy(dst, a, sizeof a);
}

}  // namespace

// Multiplies blocks of four input channels by 4x4 weight tiles, giving four output channels per
// point and output block. Points below runningPoints use the single running sum and the others the
// split sums, so runningPoints decides rounding, not which products are added.
void GemmFloat(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep, size_t outBlocks,
               size_t points, size_t runningPoints, size_t weightGap) {
    // The source is packed for exactly this number of points, so points is also its stride: with
    // 14 points, one depth step is 56 floats.
    const size_t srcDepthStep = points * 4;
    for (size_t o = 0; o < outBlocks; ++o) {
        // Each output block has 16 weights per depth step, followed by weightGap floats that are
        // skipped. With depth 2 and a gap of 4, block 1 starts at weight 36.
        const float* w = weight + o * (depth * 16 + weightGap);
        float* out = dst + o * dstStep;
        for (size_t p = 0; p < points; ++p) {
            if (p < runningPoints) {
                GemmRunningPoint(out + 4 * p, src + 4 * p, srcDepthStep, w, depth);
            } else {
                GemmSinglePoint(out + 4 * p, src + 4 * p, srcDepthStep, w, depth);
            }
        }
    }
}

// Each channel meets only its own weight, with no mixing between the four. All the step arguments
// count floats, not points, and the same kernel is used for every point and row. dst is
// overwritten, not added to.
void ConvRunForLineDepthwise(float* dst, const float* src, const float* weight, size_t width, size_t strideStep,
                             size_t kernelW, size_t kernelH, size_t dilateXStep, size_t dilateYStep, size_t rows,
                             size_t srcRowStep, size_t dstRowStep) {
    for (size_t r = 0; r < rows; ++r) {
        const float* srcRow = src + r * srcRowStep;
        float* dstRow = dst + r * dstRowStep;
        for (size_t i = 0; i < width; ++i) {
            const float* s = srcRow + i * strideStep;
            float a[4] = {0, 0, 0, 0};
            for (size_t ky = 0; ky < kernelH; ++ky) {
                for (size_t kx = 0; kx < kernelW; ++kx) {
                    const float* sv = s + ky * dilateYStep + kx * dilateXStep;
                    // Weights are dense, four per tap in row order: in a kernel 3 wide, row 1
                    // column 2 is tap 5 and starts at float 20.
                    const float* wv = weight + 4 * (ky * kernelW + kx);
                    for (int c = 0; c < 4; ++c) {
                        a[c] = std::fma(sv[c], wv[c], a[c]);
                    }
                }
            }
            std::memcpy(dstRow + 4 * i, a, sizeof a);
        }
    }
}

// Full convolution for points whose whole window can be read: there is no clipping here, so the
// caller must keep src valid for every tap. Each tap mixes four input channels into four output
// channels through 16 weights.
void ConvSlideWindowMiddle(float* dst, const float* src, const float* weight, size_t width, size_t strideStep,
                           size_t srcBlocks, size_t srcBlockStep, size_t kernelW, size_t kernelH,
                           size_t dilateXStep, size_t dilateYStep, size_t runningPoints) {
    for (size_t i = 0; i < width; ++i) {
        float a0[4] = {0, 0, 0, 0};
        float a1[4] = {0, 0, 0, 0};
        const bool running = i < runningPoints;
        for (size_t b = 0; b < srcBlocks; ++b) {
            for (size_t ky = 0; ky < kernelH; ++ky) {
                for (size_t kx = 0; kx < kernelW; ++kx) {
                    const float* s = src + i * strideStep + b * srcBlockStep + ky * dilateYStep + kx * dilateXStep;
                    // Taps are numbered by source block, then kernel row, then column. For a 3x3
                    // kernel, block 1, row 0, column 2 is tap 11, at weight 176.
                    const float* w = weight + 16 * ((b * kernelH + ky) * kernelW + kx);
                    for (int c = 0; c < 4; ++c) {
                        if (running) {
                            a0[c] = std::fma(w[c], s[0], a0[c]);
                            a0[c] = std::fma(w[4 + c], s[1], a0[c]);
                            a0[c] = std::fma(w[8 + c], s[2], a0[c]);
                            a0[c] = std::fma(w[12 + c], s[3], a0[c]);
                        } else {
                            a0[c] = std::fma(w[c], s[0], a0[c]);
                            a1[c] = std::fma(w[4 + c], s[1], a1[c]);
                            a0[c] = std::fma(w[8 + c], s[2], a0[c]);
                            a1[c] = std::fma(w[12 + c], s[3], a1[c]);
                        }
                    }
                }
            }
        }
        for (int c = 0; c < 4; ++c) {
            // A running point never touches a1, and its a0 already holds the full sum.
            dst[4 * i + c] = running ? a0[c] : a0[c] + a1[c];
        }
    }
}

// Multiplies three transformed source lines by transformed weights, sums them, and turns each unit
// of four products into two output points. Weights g0, g1, g2 must arrive as g0, (g0+g1+g2)/2,
// (g0-g1+g2)/2, g2. For kernel 1, 1, 1 and source 1, 2, 3, 4 the transformed source is -2, 5, 1,
// 2, the products are -2, 7.5, 0.5, 2, and the outputs are 6 and 9.
void ConvDwF23MulTransUnit(float** rows, const float* weight, float* dst, size_t points) {
    const float* r0 = rows[0];
    const float* r1 = rows[1];
    const float* r2 = rows[2];
    for (size_t x = 0; x < points; x += 2) {
        const size_t u = x / 2;
        float m[4][4];
        for (int v = 0; v < 4; ++v) {
            for (int c = 0; c < 4; ++c) {
                // The first product is rounded by itself and the next two are fused. Starting from
                // a fused add to zero, or changing the line order, could break bit equality with
                // the vector form.
                float acc = r0[16 * u + 4 * v + c] * weight[4 * v + c];
                acc = std::fma(r1[16 * u + 4 * v + c], weight[16 + 4 * v + c], acc);
                acc = std::fma(r2[16 * u + 4 * v + c], weight[32 + 4 * v + c], acc);
                m[v][c] = acc;
            }
        }
        for (int c = 0; c < 4; ++c) {
            dst[4 * x + c] = m[0][c] + m[1][c] + m[2][c];
            // With an odd number of points the last unit has only one output to store. For 5
            // points the third unit writes point 4 and must not write past it, though its full 16
            // source floats are still read.
            if (x + 1 < points) {
                dst[4 * x + 4 + c] = m[1][c] - m[2][c] + m[3][c];
            }
        }
    }
}

// Produces the 16-float units that ConvDwF23MulTransUnit reads through rows. Units overlap: each
// reads four points but advances by two, so 3 units read 8 points (32 floats) and write 48 floats.
// dst must not overlap src, since writing unit 0 would destroy input of unit 1.
void ConvDwF23SourceTransUnit(const float* src, float* dst, size_t units) {
    for (size_t u = 0; u < units; ++u) {
        const float* d = src + 8 * u;
        float* t = dst + 16 * u;
        for (int c = 0; c < 4; ++c) {
            const float d0 = d[c], d1 = d[4 + c], d2 = d[8 + c], d3 = d[12 + c];
            t[c] = d0 - d2;
            t[4 + c] = d1 + d2;
            t[8 + c] = d2 - d1;
            t[12 + c] = d3 - d1;
        }
    }
}

}  // namespace qx::portable

namespace {

// The choice is made again at each call, so a change of gPortableOnly takes effect at once; the
// processor query behind it is cached. Both arguments must have the same signature for the
// conditional to compile.
template <typename Portable, typename Vector>
inline auto Pick(Portable portable, Vector vector) {
    return qx::UseAvx2() ? vector : portable;
}

// The gemm has a third form for processors with AVX-512.
using GemmFunc = void (*)(float*, const float*, const float*, size_t, size_t, size_t, size_t, size_t, size_t);
// AVX-512 is asked first because UseAvx512 implies UseAvx2, and the reverse order would never
// reach the wider form. Setting gPortableOnly rules out both.
inline GemmFunc PickGemm() {
    if (qx::UseAvx512()) {
        return qx::avx512::GemmFloat;
    }
    return qx::UseAvx2() ? qx::avx2::GemmFloat : qx::portable::GemmFloat;
}

}  // namespace

extern "C" {

// The three bias entry points share one routine and differ only in the activation code passed.
void QXAddBias(float* data, const float* bias, size_t points, size_t blocks) {
    Pick(qx::portable::AddBias, qx::avx2::AddBias)(data, bias, points, blocks, qx::kActNone);
}

void QXAddBiasRelu(float* data, const float* bias, size_t points, size_t blocks) {
    Pick(qx::portable::AddBias, qx::avx2::AddBias)(data, bias, points, blocks, qx::kActRelu);
}

void QXAddBiasRelu6(float* data, const float* bias, size_t points, size_t blocks) {
    Pick(qx::portable::AddBias, qx::avx2::AddBias)(data, bias, points, blocks, qx::kActRelu6);
}

// The slope is per channel and shared by all points of a block: with slope 0.25, -2 becomes -0.5.
// NaN fails the comparison and is copied unchanged. dst may equal src, as each value is read
// before its place is written.
void QXReluWithSlopeChannel(float* dst, const float* src, const float* slope, size_t points, size_t blocks) {
    for (size_t b = 0; b < blocks; ++b) {
        for (size_t p = 0; p < points; ++p) {
            for (int c = 0; c < 4; ++c) {
                const float x = src[4 * (b * points + p) + c];
                dst[4 * (b * points + p) + c] = x <= 0.0f ? x * slope[4 * b + c] : x;
            }
        }
    }
}

// Steps count floats and may exceed 4, which gathers or spreads groups of four channels; the
// floats between groups in dst are left alone.
void QXCopyC4WithStride(const float* src, float* dst, size_t srcStep, size_t dstStep, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(dst + i * dstStep, src + i * srcStep, 4 * sizeof(float));
    }
}

// A full tile of 14 points, all with the running sum. The same tile sent through
// QXGemmFloatCommon_4 would use split sums for its last two points and could differ there in the
// last bits.
void QXGemmFloatUnit_4(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,
                       size_t outBlocks, size_t weightGap) {
    PickGemm()(dst, src, weight, depth, dstStep, outBlocks, 14, 14,
                                                        weightGap);
}

// One point with split sums, since runningPoints is 0. A depth of 0 returns with dst untouched.
void QXGemmFloatOne_4(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,
                      size_t outBlocks, size_t weightGap) {
    if (depth == 0) {
        return;
    }
    PickGemm()(dst, src, weight, depth, dstStep, outBlocks, 1, 0,
                                                        weightGap);
}

void QXGemmFloatCommon_4(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,
                         size_t outBlocks, size_t points, size_t weightGap) {
    // Rounding down to a multiple of four gives the running sum to whole groups of four points and
    // split sums to the remainder: of 7 points, 0 to 3 run and 4 to 6 split.
    PickGemm()(dst, src, weight, depth, dstStep, outBlocks, points,
                                                        points & ~static_cast<size_t>(3), weightGap);
}

void QXConvRunForLineDepthwise(float* dst, const float* src, const float* weight, size_t width, size_t strideStep,
                               size_t kernelW, size_t kernelH, size_t dilateXStep, size_t dilateYStep, size_t rows,
                               size_t srcRowStep, size_t dstRowStep) {
    Pick(qx::portable::ConvRunForLineDepthwise, qx::avx2::ConvRunForLineDepthwise)(
        dst, src, weight, width, strideStep, kernelW, kernelH, dilateXStep, dilateYStep, rows, srcRowStep,
        dstRowStep);
}

// Computes one depthwise point from a window that may be narrower than the kernel. weightRowStep
// is separate from taps for that reason: 2 taps of a kernel 3 wide read 8 weights per row but step
// by 12. An empty window stores zeros.
void QXConvRunForUnitDepthWise(float* dst, const float* src, const float* weight, size_t taps, size_t kernelRows,
                               size_t weightRowStep, size_t dilateXStep, size_t dilateYStep) {
    float a[4] = {0, 0, 0, 0};
    for (size_t ky = 0; ky < kernelRows && taps > 0; ++ky) {
        for (size_t kx = 0; kx < taps; ++kx) {
            const float* s = src + ky * dilateYStep + kx * dilateXStep;
            const float* w = weight + ky * weightRowStep + 4 * kx;
            for (int c = 0; c < 4; ++c) {
                a[c] = std::fma(s[c], w[c], a[c]);
            }
        }
    }
    std::memcpy(dst, a, sizeof a);
}

void QXConvDwF23SourceTransUnit(const float* src, float* dst, size_t units) {
    Pick(qx::portable::ConvDwF23SourceTransUnit, qx::avx2::ConvDwF23SourceTransUnit)(src, dst, units);
}

void QXConvDwF23MulTransUnit(float** rows, const float* weight, float* dst, size_t points) {
    Pick(qx::portable::ConvDwF23MulTransUnit, qx::avx2::ConvDwF23MulTransUnit)(rows, weight, dst, points);
}

// Spreads one source point over the output window, adding to what dst already holds. The caller
// must therefore initialise dst before the first point.
void QXDeconvRunForUnitDepthWise(const float* src, float* dst, const float* weight, size_t taps, size_t kernelRows,
                                 size_t weightRowStep, size_t dilateXStep, size_t dilateYStep) {
    for (size_t ky = 0; ky < kernelRows; ++ky) {
        for (size_t kx = 0; kx < taps; ++kx) {
            float* d = dst + ky * dilateYStep + kx * dilateXStep;
            const float* w = weight + ky * weightRowStep + 4 * kx;
            for (int c = 0; c < 4; ++c) {
                d[c] = std::fma(w[c], src[c], d[c]);
            }
        }
    }
}

void QXDeconvRunForLineDepthwise(const float* src, float* dst, const float* weight, size_t points, size_t dstStep,
                                 size_t kernelW, size_t kernelH, size_t dilateXStep, size_t dilateYStep) {
    // Neighbouring windows can overlap, and their contributions add up in point order. With
    // kernelW 3, dstStep 8 and dilateXStep 4, point 0 reaches columns 0 to 2 and point 1 columns 2
    // to 4, so column 2 receives both.
    for (size_t i = 0; i < points; ++i) {
        QXDeconvRunForUnitDepthWise(src + 4 * i, dst + i * dstStep, weight, kernelW, kernelH, kernelW * 4,
                                    dilateXStep, dilateYStep);
    }
}

void QXConvSlideWindowMiddle(float* dst, const float* src, const float* weight, size_t width, size_t strideStep,
                             size_t srcBlocks, size_t srcBlockStep, size_t kernelW, size_t kernelH,
                             size_t dilateXStep, size_t dilateYStep) {
    // The last argument is the number of running points: for width 10, points 0 to 7 use one sum
    // and points 8 and 9 the split sums.
    Pick(qx::portable::ConvSlideWindowMiddle, qx::avx2::ConvSlideWindowMiddle)(
        dst, src, weight, width, strideStep, srcBlocks, srcBlockStep, kernelW, kernelH, dilateXStep, dilateYStep,
        width & ~static_cast<size_t>(3));
}

// Computes one point with a window cut to taps by kernelRows. The row and block steps skip the
// weights of the taps cut away, so weight and src must already point at the first tap in use. It
// uses split sums throughout; with no taps or no source blocks the point becomes zero.
void QXConvSlideWindowBorder(float* dst, const float* src, const float* weight, size_t srcBlocks,
                             size_t srcBlockStep, size_t taps, size_t kernelRows, size_t weightRowStep,
                             size_t weightBlockStep, size_t dilateXStep, size_t dilateYStep) {
    float a0[4] = {0, 0, 0, 0};
    float a1[4] = {0, 0, 0, 0};
    for (size_t b = 0; b < srcBlocks && taps > 0; ++b) {
        for (size_t ky = 0; ky < kernelRows; ++ky) {
            for (size_t kx = 0; kx < taps; ++kx) {
                const float* s = src + b * srcBlockStep + ky * dilateYStep + kx * dilateXStep;
                const float* w = weight + b * weightBlockStep + ky * weightRowStep + 16 * kx;
                for (int c = 0; c < 4; ++c) {
                    a0[c] = std::fma(w[c], s[0], a0[c]);
                    a1[c] = std::fma(w[4 + c], s[1], a1[c]);
                    a0[c] = std::fma(w[8 + c], s[2], a0[c]);
                    a1[c] = std::fma(w[12 + c], s[3], a1[c]);
                }
            }
        }
    }
    for (int c = 0; c < 4; ++c) {
        dst[c] = a0[c] + a1[c];
    }
}

// Element-wise arithmetic: exact in any order, so one form serves.
#define QX_MATRIX_OP(NAME, OP)                                                                                 \
    void NAME(float* dst, const float* a, const float* b, size_t width, size_t dstStride, size_t aStride,       \
              size_t bStride, size_t rows) {                                                                   \
        for (size_t r = 0; r < rows; ++r) {                                                                    \
            float* d = dst + r * dstStride;                                                                    \
            const float* x = a + r * aStride;                                                                  \
            const float* y = b + r * bStride;                                                                  \
            for (size_t i = 0; i < 4 * width; ++i) {                                                           \
                d[i] = x[i] OP y[i];                                                                           \
            }                                                                                                  \
        }                                                                                                      \
    }
// For these three, width counts groups of four floats while the strides count single floats: width
// 3 handles 12 floats per row.
QX_MATRIX_OP(QXMatrixAdd, +)
QX_MATRIX_OP(QXMatrixSub, -)
QX_MATRIX_OP(QXMatrixProd, *)
#undef QX_MATRIX_OP

void QXMatrixAddCommon(float* dst, const float* a, const float* b, size_t width, size_t dstStride, size_t aStride,
                       size_t bStride, size_t rows) {
    // Here width counts single floats, unlike QXMatrixAdd, so rows need not be a multiple of four
    // long.
    for (size_t r = 0; r < rows; ++r) {
        for (size_t i = 0; i < width; ++i) {
            dst[r * dstStride + i] = a[r * aStride + i] + b[r * bStride + i];
        }
    }
}

void QXMatrixProdCommon(float* dst, const float* a, const float* b, size_t width, size_t dstStride,
                        size_t aStride, size_t bStride, size_t rows) {
    for (size_t r = 0; r < rows; ++r) {
        for (size_t i = 0; i < width; ++i) {
            dst[r * dstStride + i] = a[r * aStride + i] * b[r * bStride + i];
        }
    }
}

// Combines partial products in place; c11 is only read. The four c blocks share stride, while x is
// packed with 4 * width floats per row.
void StrassenMergeCFunction(float* c11, float* c12, float* c21, float* c22, const float* x, size_t stride,
                            size_t width, size_t rows) {
    for (size_t r = 0; r < rows; ++r) {
        for (size_t i = 0; i < 4 * width; ++i) {
            const size_t k = r * stride + i;
            // The order matters: c12 needs c22 before its update, and c22 needs c21 after its own.
            // With c11, c12, c21, c22, x = 1, 2, 3, 4, 5, t is 7, c21 becomes 10, c12 becomes 12
            // and c22 becomes 14.
            const float t = c12[k] + x[r * 4 * width + i];
            c21[k] = c21[k] + t;
            c12[k] = (t + c22[k]) + c11[k];
            c22[k] = c22[k] + c21[k];
        }
    }
}

}  // extern "C"
