// AVX2+FMA forms of the float routines. Every function carries its own
// target attribute, so the rest of the program keeps the default x86-64
// instruction set and these run only after the processor check. Each keeps
// the portable form's order of operations per output, so results are
// bit-identical.
#include <immintrin.h>

#include "kernels/routine_variants.h"

// Computes matrix multiply, bias with clamping, and convolution kernels over float data laid out
// as points of four lanes, with steps counted in floats. GemmFloat and ConvSlideWindowMiddle cut
// their points into batches for templated helpers that keep one register of sums per point. Points
// below runningPoints add their products into one sum; later ones use two partial sums joined at
// the end, and the two forms can round differently. In the F23 pair, the source transform writes
// sixteen-float units in the layout the multiply step reads. Nothing is kept between calls, and
// the loads and stores need no alignment.
#define QX_AVX2 __attribute__((target("avx2,fma")))

namespace qx::avx2 {

namespace {

// The cast leaves the upper half undefined, which is fine because the insert overwrites it with
// the four floats at hi. The two addresses need not be related.
QX_AVX2 inline __m256 LoadPair(const float* lo, const float* hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
}

QX_AVX2 inline void StorePair(float* lo, float* hi, __m256 v) {
    _mm_storeu_ps(lo, _mm256_castps256_ps128(v));
    _mm_storeu_ps(hi, _mm256_extractf128_ps(v, 1));
}

// NP points with one running sum each, for two output blocks at once (the
// low half of each register is block w0, the high half block w1).
template <int NP>
QX_AVX2 inline void GemmPairRunning(float* d0, float* d1, const float* src, size_t srcDepthStep, const float* w0,
                                    const float* w1, size_t depth) {
    // With NP = 14 the sums and the current weight register take 15 of the 16 vector registers
    // AVX2 offers, so a larger batch would start spilling to the stack.
    __m256 acc[NP];
#pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        acc[p] = _mm256_setzero_ps();
    }
    // A depth of zero skips this loop, and the outputs are then written as zeros.
    for (size_t d = 0; d < depth; ++d) {
        const float* s = src + d * srcDepthStep;
        const float* a = w0 + 16 * d;
        const float* b = w1 + 16 * d;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            // A weight block is 16 floats: group j holds the four factors that source lane j
            // contributes to the four output lanes, so output lane k gains s[j] * w[4 * j + k].
            // Each group is loaded once and reused for the NP points.
            const __m256 w = LoadPair(a + 4 * j, b + 4 * j);
#pragma GCC unroll 16
            for (int p = 0; p < NP; ++p) {
                // The sum goes through j = 0, 1, 2, 3 within each depth step. Float addition is
                // order dependent, so swapping the loops over d and j would change the low bits.
                acc[p] = _mm256_fmadd_ps(w, _mm256_broadcast_ss(s + 4 * p + j), acc[p]);
            }
        }
    }
#pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        StorePair(d0 + 4 * p, d1 + 4 * p, acc[p]);
    }
}

// Same sums as GemmPairRunning for a lone output block, in 128-bit registers. A fused multiply-add
// rounds per lane, so the register width does not affect the value.
template <int NP>
QX_AVX2 inline void GemmOneRunning(float* d0, const float* src, size_t srcDepthStep, const float* w0, size_t depth) {
    __m128 acc[NP];
#pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        acc[p] = _mm_setzero_ps();
    }
    for (size_t d = 0; d < depth; ++d) {
        const float* s = src + d * srcDepthStep;
        const float* a = w0 + 16 * d;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const __m128 w = _mm_loadu_ps(a + 4 * j);
#pragma GCC unroll 16
            for (int p = 0; p < NP; ++p) {
                acc[p] = _mm_fmadd_ps(w, _mm_broadcast_ss(s + 4 * p + j), acc[p]);
            }
        }
    }
#pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        _mm_storeu_ps(d0 + 4 * p, acc[p]);
    }
}

// Source lanes 0 and 2 feed a0, lanes 1 and 3 feed a1, and the two are added once after the last
// depth step. That grouping is part of the result: replacing it with GemmPairRunning<1> would
// round differently.
QX_AVX2 inline void GemmPairSingle(float* d0, float* d1, const float* src, size_t srcDepthStep, const float* w0,
                                   const float* w1, size_t depth) {
    __m256 a0 = _mm256_setzero_ps();
    __m256 a1 = _mm256_setzero_ps();
    for (size_t d = 0; d < depth; ++d) {
        const float* s = src + d * srcDepthStep;
        const float* a = w0 + 16 * d;
        const float* b = w1 + 16 * d;
        a0 = _mm256_fmadd_ps(LoadPair(a, b), _mm256_broadcast_ss(s), a0);
        a1 = _mm256_fmadd_ps(LoadPair(a + 4, b + 4), _mm256_broadcast_ss(s + 1), a1);
        a0 = _mm256_fmadd_ps(LoadPair(a + 8, b + 8), _mm256_broadcast_ss(s + 2), a0);
        a1 = _mm256_fmadd_ps(LoadPair(a + 12, b + 12), _mm256_broadcast_ss(s + 3), a1);
    }
    StorePair(d0, d1, _mm256_add_ps(a0, a1));
}

// One-block counterpart of GemmPairSingle; it must keep the same split of lanes between a0 and a1,
// or the last block of an odd count would round differently from the others.
QX_AVX2 inline void GemmOneSingle(float* d0, const float* src, size_t srcDepthStep, const float* w0, size_t depth) {
    __m128 a0 = _mm_setzero_ps();
    __m128 a1 = _mm_setzero_ps();
    for (size_t d = 0; d < depth; ++d) {
        const float* s = src + d * srcDepthStep;
        const float* a = w0 + 16 * d;
        a0 = _mm_fmadd_ps(_mm_loadu_ps(a), _mm_broadcast_ss(s), a0);
        a1 = _mm_fmadd_ps(_mm_loadu_ps(a + 4), _mm_broadcast_ss(s + 1), a1);
        a0 = _mm_fmadd_ps(_mm_loadu_ps(a + 8), _mm_broadcast_ss(s + 2), a0);
        a1 = _mm_fmadd_ps(_mm_loadu_ps(a + 12), _mm_broadcast_ss(s + 3), a1);
    }
    _mm_storeu_ps(d0, _mm_add_ps(a0, a1));
}

}  // namespace

// Overwrites dst; earlier contents are not added in. Output blocks are taken in pairs, then a
// possible odd one alone. Since the running loops are bounded by runningPoints alone, it must not
// exceed points, or they would go past the end of a row.
QX_AVX2 void GemmFloat(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,
                       size_t outBlocks, size_t points, size_t runningPoints, size_t weightGap) {
    // Source points of one depth step lie together, so the same point in the next step is a full
    // row of points * 4 floats away.
    const size_t srcDepthStep = points * 4;
    // Distance between the weights of neighbouring output blocks, including weightGap unused
    // floats after each. For example, depth 3 and a gap of 8 give 56.
    const size_t wStep = depth * 16 + weightGap;
    size_t o = 0;
    // Written as o + 1 < outBlocks because outBlocks - 1 would wrap around for an unsigned zero.
    for (; o + 1 < outBlocks; o += 2) {
        const float* w0 = weight + o * wStep;
        const float* w1 = w0 + wStep;
        float* d0 = dst + o * dstStep;
        float* d1 = d0 + dstStep;
        size_t p = 0;
        // Batches go from widest to narrowest: 27 running points are handled as 14, 8, 4 and 1.
        // Batch size does not alter a point's result, as each point has its own sum.
        for (; p + 14 <= runningPoints; p += 14) {
            GemmPairRunning<14>(d0 + 4 * p, d1 + 4 * p, src + 4 * p, srcDepthStep, w0, w1, depth);
        }
        for (; p + 8 <= runningPoints; p += 8) {
            GemmPairRunning<8>(d0 + 4 * p, d1 + 4 * p, src + 4 * p, srcDepthStep, w0, w1, depth);
        }
        for (; p + 4 <= runningPoints; p += 4) {
            GemmPairRunning<4>(d0 + 4 * p, d1 + 4 * p, src + 4 * p, srcDepthStep, w0, w1, depth);
        }
        for (; p < runningPoints; ++p) {
            GemmPairRunning<1>(d0 + 4 * p, d1 + 4 * p, src + 4 * p, srcDepthStep, w0, w1, depth);
        }
        // p carries on from the running loops, so with points = 20 and runningPoints = 15 the
        // points 15 to 19 land here.
        for (; p < points; ++p) {
            GemmPairSingle(d0 + 4 * p, d1 + 4 * p, src + 4 * p, srcDepthStep, w0, w1, depth);
        }
    }
    // At most one block is left, so w0 and d0 are found from o and no second pointer is formed
    // past the end.
    if (o < outBlocks) {
        const float* w0 = weight + o * wStep;
        float* d0 = dst + o * dstStep;
        size_t p = 0;
        for (; p + 8 <= runningPoints; p += 8) {
            GemmOneRunning<8>(d0 + 4 * p, src + 4 * p, srcDepthStep, w0, depth);
        }
        for (; p + 4 <= runningPoints; p += 4) {
            GemmOneRunning<4>(d0 + 4 * p, src + 4 * p, srcDepthStep, w0, depth);
        }
        for (; p < runningPoints; ++p) {
            GemmOneRunning<1>(d0 + 4 * p, src + 4 * p, srcDepthStep, w0, depth);
        }
        for (; p < points; ++p) {
            GemmOneSingle(d0 + 4 * p, src + 4 * p, srcDepthStep, w0, depth);
        }
    }
}

// Adds four bias values per block in place, then clamps according to act. Values of act other than
// the two tested leave the sum unclamped.
QX_AVX2 void AddBias(float* data, const float* bias, size_t points, size_t blocks, int act) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 six = _mm256_set1_ps(6.0f);
    for (size_t b = 0; b < blocks; ++b) {
        // The block's four biases are repeated in both halves, so one add serves two neighbouring
        // points.
        const __m256 bb = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(bias + 4 * b));
        float* d = data + 4 * points * b;
        size_t p = 0;
        for (; p + 2 <= points; p += 2) {
            __m256 v = _mm256_add_ps(_mm256_loadu_ps(d + 4 * p), bb);
            if (act == kActRelu || act == kActRelu6) {
                // Operand order matters: the max instruction returns its second operand when a
                // lane is NaN, so NaN becomes 0 here.
                v = _mm256_max_ps(v, zero);
            }
            if (act == kActRelu6) {
                // Runs after the lower clamp. A value of 7.5 with bias -1 gives 6.5 and ends as 6;
                // a sum of -2 was already raised to 0.
                v = _mm256_min_ps(v, six);
            }
            _mm256_storeu_ps(d + 4 * p, v);
        }
        // The last point of an odd count uses 128-bit operations, because a 256-bit store would
        // spill into the next block.
        if (p < points) {
            __m128 v = _mm_add_ps(_mm_loadu_ps(d + 4 * p), _mm256_castps256_ps128(bb));
            if (act == kActRelu || act == kActRelu6) {
                v = _mm_max_ps(v, _mm256_castps256_ps128(zero));
            }
            if (act == kActRelu6) {
                v = _mm_min_ps(v, _mm256_castps256_ps128(six));
            }
            _mm_storeu_ps(d + 4 * p, v);
        }
    }
}

// Each lane is convolved only with its own weight lane; nothing is summed across lanes. The
// weights hold four floats per kernel tap in row order and are reused for every row and position.
// dst is overwritten.
QX_AVX2 void ConvRunForLineDepthwise(float* dst, const float* src, const float* weight, size_t width,
                                     size_t strideStep, size_t kernelW, size_t kernelH, size_t dilateXStep,
                                     size_t dilateYStep, size_t rows, size_t srcRowStep, size_t dstRowStep) {
    for (size_t r = 0; r < rows; ++r) {
        const float* srcRow = src + r * srcRowStep;
        float* dstRow = dst + r * dstRowStep;
        size_t i = 0;
        for (; i + 8 <= width; i += 8) {
            // Four registers hold eight output points of four lanes, two points per register.
            __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
            const float* s = srcRow + i * strideStep;
            for (size_t ky = 0; ky < kernelH; ++ky) {
                for (size_t kx = 0; kx < kernelW; ++kx) {
                    const float* sv = s + ky * dilateYStep + kx * dilateXStep;
                    const __m256 w =
                        _mm256_broadcast_ps(reinterpret_cast<const __m128*>(weight + 4 * (ky * kernelW + kx)));
                    // A strideStep of 4 means the input points are adjacent, so one load covers
                    // two of them. Otherwise each half is fetched separately: with strideStep 8
                    // and q = 1, the points come from sv + 16 and sv + 24.
                    if (strideStep == 4) {
#pragma GCC unroll 4
                        for (int q = 0; q < 4; ++q) {
                            acc[q] = _mm256_fmadd_ps(_mm256_loadu_ps(sv + 8 * q), w, acc[q]);
                        }
                    } else {
#pragma GCC unroll 4
                        for (int q = 0; q < 4; ++q) {
                            const __m256 v = LoadPair(sv + 2 * q * strideStep, sv + (2 * q + 1) * strideStep);
                            acc[q] = _mm256_fmadd_ps(v, w, acc[q]);
                        }
                    }
                }
            }
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                _mm256_storeu_ps(dstRow + 4 * i + 8 * q, acc[q]);
            }
        }
        // The up to seven remaining points use the same tap order as the wide loop, so a point's
        // value does not depend on which loop handles it.
        for (; i < width; ++i) {
            __m128 acc = _mm_setzero_ps();
            const float* s = srcRow + i * strideStep;
            for (size_t ky = 0; ky < kernelH; ++ky) {
                for (size_t kx = 0; kx < kernelW; ++kx) {
                    acc = _mm_fmadd_ps(_mm_loadu_ps(s + ky * dilateYStep + kx * dilateXStep),
                                       _mm_loadu_ps(weight + 4 * (ky * kernelW + kx)), acc);
                }
            }
            _mm_storeu_ps(dstRow + 4 * i, acc);
        }
    }
}

namespace {

template <int NP>
QX_AVX2 inline void SlideRunning(float* dst, const float* src, const float* weight, size_t strideStep,
                                 size_t srcBlocks, size_t srcBlockStep, size_t kernelW, size_t kernelH,
                                 size_t dilateXStep, size_t dilateYStep) {
    __m128 acc[NP];
#pragma GCC unroll 8
    for (int p = 0; p < NP; ++p) {
        acc[p] = _mm_setzero_ps();
    }
    const float* w = weight;
    for (size_t b = 0; b < srcBlocks; ++b) {
        for (size_t ky = 0; ky < kernelH; ++ky) {
            const float* s = src + b * srcBlockStep + ky * dilateYStep;
            // w is not reset between rows or source blocks, so the weights must be stored by
            // source block, then kernel row, then kernel column, 16 floats per tap.
            for (size_t kx = 0; kx < kernelW; ++kx, w += 16, s += dilateXStep) {
                const __m128 w0 = _mm_loadu_ps(w);
                const __m128 w1 = _mm_loadu_ps(w + 4);
                const __m128 w2 = _mm_loadu_ps(w + 8);
                const __m128 w3 = _mm_loadu_ps(w + 12);
#pragma GCC unroll 8
                for (int p = 0; p < NP; ++p) {
                    // The NP windows share the weights and differ only in their start, strideStep
                    // floats apart. With NP = 8, the sums and four weight registers occupy 12 of
                    // 16 registers.
                    const float* sp = s + p * strideStep;
                    acc[p] = _mm_fmadd_ps(w0, _mm_broadcast_ss(sp), acc[p]);
                    acc[p] = _mm_fmadd_ps(w1, _mm_broadcast_ss(sp + 1), acc[p]);
                    acc[p] = _mm_fmadd_ps(w2, _mm_broadcast_ss(sp + 2), acc[p]);
                    acc[p] = _mm_fmadd_ps(w3, _mm_broadcast_ss(sp + 3), acc[p]);
                }
            }
        }
    }
#pragma GCC unroll 8
    for (int p = 0; p < NP; ++p) {
        _mm_storeu_ps(dst + 4 * p, acc[p]);
    }
}

}  // namespace

// Fills one output block of width points. Each window is read in full, so the caller must pass
// only positions whose whole dilated kernel lies inside the source. runningPoints must not exceed
// width.
QX_AVX2 void ConvSlideWindowMiddle(float* dst, const float* src, const float* weight, size_t width,
                                   size_t strideStep, size_t srcBlocks, size_t srcBlockStep, size_t kernelW,
                                   size_t kernelH, size_t dilateXStep, size_t dilateYStep, size_t runningPoints) {
    size_t i = 0;
    for (; i + 8 <= runningPoints; i += 8) {
        SlideRunning<8>(dst + 4 * i, src + i * strideStep, weight, strideStep, srcBlocks, srcBlockStep, kernelW,
                        kernelH, dilateXStep, dilateYStep);
    }
    for (; i + 4 <= runningPoints; i += 4) {
        SlideRunning<4>(dst + 4 * i, src + i * strideStep, weight, strideStep, srcBlocks, srcBlockStep, kernelW,
                        kernelH, dilateXStep, dilateYStep);
    }
    for (; i < runningPoints; ++i) {
        SlideRunning<1>(dst + 4 * i, src + i * strideStep, weight, strideStep, srcBlocks, srcBlockStep, kernelW,
                        kernelH, dilateXStep, dilateYStep);
    }
    for (; i < width; ++i) {
        __m128 a0 = _mm_setzero_ps();
        __m128 a1 = _mm_setzero_ps();
        // The weights start over for each point, since the inner loops move w through the whole
        // set.
        const float* w = weight;
        for (size_t b = 0; b < srcBlocks; ++b) {
            for (size_t ky = 0; ky < kernelH; ++ky) {
                const float* s = src + i * strideStep + b * srcBlockStep + ky * dilateYStep;
                for (size_t kx = 0; kx < kernelW; ++kx, w += 16, s += dilateXStep) {
                    a0 = _mm_fmadd_ps(_mm_loadu_ps(w), _mm_broadcast_ss(s), a0);
                    a1 = _mm_fmadd_ps(_mm_loadu_ps(w + 4), _mm_broadcast_ss(s + 1), a1);
                    a0 = _mm_fmadd_ps(_mm_loadu_ps(w + 8), _mm_broadcast_ss(s + 2), a0);
                    a1 = _mm_fmadd_ps(_mm_loadu_ps(w + 12), _mm_broadcast_ss(s + 3), a1);
                }
            }
        }
        _mm_storeu_ps(dst + 4 * i, _mm_add_ps(a0, a1));
    }
}

// Combines three transformed rows into up to two output points per unit. The weights are 48
// floats, 16 per row, and must already be in transformed form.
QX_AVX2 void ConvDwF23MulTransUnit(float** rows, const float* weight, float* dst, size_t points) {
    const float* r0 = rows[0];
    const float* r1 = rows[1];
    const float* r2 = rows[2];
    const __m256 w01a = _mm256_loadu_ps(weight);
    const __m256 w23a = _mm256_loadu_ps(weight + 8);
    const __m256 w01b = _mm256_loadu_ps(weight + 16);
    const __m256 w23b = _mm256_loadu_ps(weight + 24);
    const __m256 w01c = _mm256_loadu_ps(weight + 32);
    const __m256 w23c = _mm256_loadu_ps(weight + 40);
    for (size_t x = 0; x < points; x += 2) {
        // Two output points share one 16-float unit, so x = 4 reads from offset 32.
        const size_t u = 16 * (x / 2);
        __m256 m01 = _mm256_mul_ps(_mm256_loadu_ps(r0 + u), w01a);
        __m256 m23 = _mm256_mul_ps(_mm256_loadu_ps(r0 + u + 8), w23a);
        // Vertically this is a plain three-tap sum; only the horizontal direction is transformed.
        // Row 0 is multiplied first and the others are fused in, an order that fixes the rounding.
        m01 = _mm256_fmadd_ps(_mm256_loadu_ps(r1 + u), w01b, m01);
        m23 = _mm256_fmadd_ps(_mm256_loadu_ps(r1 + u + 8), w23b, m23);
        m01 = _mm256_fmadd_ps(_mm256_loadu_ps(r2 + u), w01c, m01);
        m23 = _mm256_fmadd_ps(_mm256_loadu_ps(r2 + u + 8), w23c, m23);
        const __m128 m0 = _mm256_castps256_ps128(m01);
        const __m128 m1 = _mm256_extractf128_ps(m01, 1);
        const __m128 m2 = _mm256_castps256_ps128(m23);
        const __m128 m3 = _mm256_extractf128_ps(m23, 1);
        // Taking one row with source 1, 2, 3, 4, the transform gives -2, 5, 1, 2. Transformed
        // weights 1, 1.5, 0.5, 1 yield products -2, 7.5, 0.5, 2, so the outputs are 6 and 9, the
        // sums of three neighbours.
        _mm_storeu_ps(dst + 4 * x, _mm_add_ps(_mm_add_ps(m0, m1), m2));
        // With an odd point count the final unit yields one output, and skipping the second store
        // keeps dst from being overrun. The full source unit is still read.
        if (x + 1 < points) {
            _mm_storeu_ps(dst + 4 * x + 4, _mm_add_ps(_mm_sub_ps(m1, m2), m3));
        }
    }
}

// Units overlap: each reads four points but advances by two, so 3 units read 32 floats and write
// 48. dst must not overlap src, since unit 0 would overwrite input that unit 1 still needs.
QX_AVX2 void ConvDwF23SourceTransUnit(const float* src, float* dst, size_t units) {
    for (size_t u = 0; u < units; ++u) {
        const float* d = src + 8 * u;
        float* t = dst + 16 * u;
        const __m128 d0 = _mm_loadu_ps(d);
        const __m128 d1 = _mm_loadu_ps(d + 4);
        const __m128 d2 = _mm_loadu_ps(d + 8);
        const __m128 d3 = _mm_loadu_ps(d + 12);
        _mm_storeu_ps(t, _mm_sub_ps(d0, d2));
        _mm_storeu_ps(t + 4, _mm_add_ps(d1, d2));
        _mm_storeu_ps(t + 8, _mm_sub_ps(d2, d1));
        _mm_storeu_ps(t + 12, _mm_sub_ps(d3, d1));
    }
}

}  // namespace qx::avx2
