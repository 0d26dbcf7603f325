// AVX-512 form of the float C4 gemm: four output blocks per register (one
// 128-bit quarter each), the source values broadcast from memory. The order
// of operations per output is the reference's, so results are identical.
#include <immintrin.h>

#include "kernels/routine_variants.h"

// Multiplies packed four-lane source points by 4x4 weight blocks, taking output blocks in eights,
// then fours, and passing the last one to three to the AVX2 routine. Within a group, points go
// through batches of shrinking size, first those with one running sum and then those with two
// partial sums. The choice between the two sums depends on the point index alone, so it agrees
// across block groupings. All state is local to a call.
#define QX_AVX512 __attribute__((target("avx512f,avx2,fma")))

namespace qx::avx512 {

namespace {

// Quarter k comes from w + k * step, so step must be the distance between the weights of
// neighbouring output blocks.
QX_AVX512 inline __m512 LoadQuad(const float* w, size_t step) {
    __m512 v = _mm512_zextps128_ps512(_mm_loadu_ps(w));
    v = _mm512_insertf32x4(v, _mm_loadu_ps(w + step), 1);
    v = _mm512_insertf32x4(v, _mm_loadu_ps(w + 2 * step), 2);
    return _mm512_insertf32x4(v, _mm_loadu_ps(w + 3 * step), 3);
}

QX_AVX512 inline void StoreQuad(float* d, size_t step, __m512 v) {
    // The mask 0xF selects all four lanes, so nothing is zeroed and each quarter is stored whole.
    _mm_storeu_ps(d, _mm512_maskz_extractf32x4_ps(0xF, v, 0));
    _mm_storeu_ps(d + step, _mm512_maskz_extractf32x4_ps(0xF, v, 1));
    _mm_storeu_ps(d + 2 * step, _mm512_maskz_extractf32x4_ps(0xF, v, 2));
    _mm_storeu_ps(d + 3 * step, _mm512_maskz_extractf32x4_ps(0xF, v, 3));
}

template <int NP>
QX_AVX512 inline void GemmQuadRunning(float* dst, size_t dstStep, const float* src, size_t srcDepthStep,
                                      const float* w, size_t wStep, size_t depth) {
    __m512 acc[NP];
#pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        acc[p] = _mm512_setzero_ps();
    }
    for (size_t d = 0; d < depth; ++d) {
        const float* s = src + d * srcDepthStep;
        const float* wd = w + 16 * d;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            // Gathering a quad costs four loads, so it is done once per source lane and shared by
            // the NP points.
            const __m512 wv = LoadQuad(wd + 4 * j, wStep);
#pragma GCC unroll 16
            for (int p = 0; p < NP; ++p) {
                acc[p] = _mm512_fmadd_ps(wv, _mm512_set1_ps(s[4 * p + j]), acc[p]);
            }
        }
    }
#pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        StoreQuad(dst + 4 * p, dstStep, acc[p]);
    }
}

// Two quads (eight output blocks) at once: each broadcast source value
// feeds two multiply-adds.
template <int NP>
QX_AVX512 inline void GemmOctRunning(float* dst, size_t dstStep, const float* src, size_t srcDepthStep,
                                     const float* w, size_t wStep, size_t depth) {
    // For NP = 14 there are 28 sums, two weight registers and one broadcast value, which makes 31
    // of the 32 vector registers.
    __m512 lo[NP];
    __m512 hi[NP];
#pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        lo[p] = _mm512_setzero_ps();
        hi[p] = _mm512_setzero_ps();
    }
    // The upper quad's weights begin four whole block steps on, gaps included.
    const float* w4 = w + 4 * wStep;
    for (size_t d = 0; d < depth; ++d) {
        const float* s = src + d * srcDepthStep;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const __m512 wa = LoadQuad(w + 16 * d + 4 * j, wStep);
            const __m512 wb = LoadQuad(w4 + 16 * d + 4 * j, wStep);
#pragma GCC unroll 16
            for (int p = 0; p < NP; ++p) {
                const __m512 sv = _mm512_set1_ps(s[4 * p + j]);
                lo[p] = _mm512_fmadd_ps(wa, sv, lo[p]);
                hi[p] = _mm512_fmadd_ps(wb, sv, hi[p]);
            }
        }
    }
#pragma GCC unroll 16
    for (int p = 0; p < NP; ++p) {
        StoreQuad(dst + 4 * p, dstStep, lo[p]);
        StoreQuad(dst + 4 * dstStep + 4 * p, dstStep, hi[p]);
    }
}

// Lanes 0 and 2 go to a0 and lanes 1 and 3 to a1, joined after the last depth step. This has to
// match avx2::GemmOneSingle and GemmPairSingle, which compute the same points for leftover blocks.
QX_AVX512 inline void GemmQuadSingle(float* dst, size_t dstStep, const float* src, size_t srcDepthStep,
                                     const float* w, size_t wStep, size_t depth) {
    __m512 a0 = _mm512_setzero_ps();
    __m512 a1 = _mm512_setzero_ps();
    for (size_t d = 0; d < depth; ++d) {
        const float* s = src + d * srcDepthStep;
        const float* wd = w + 16 * d;
        a0 = _mm512_fmadd_ps(LoadQuad(wd, wStep), _mm512_set1_ps(s[0]), a0);
        a1 = _mm512_fmadd_ps(LoadQuad(wd + 4, wStep), _mm512_set1_ps(s[1]), a1);
        a0 = _mm512_fmadd_ps(LoadQuad(wd + 8, wStep), _mm512_set1_ps(s[2]), a0);
        a1 = _mm512_fmadd_ps(LoadQuad(wd + 12, wStep), _mm512_set1_ps(s[3]), a1);
    }
    StoreQuad(dst, dstStep, _mm512_add_ps(a0, a1));
}

}  // namespace

namespace {

// Points p0.. of one quad of output blocks.
QX_AVX512 inline void QuadPoints(float* d, const float* src, const float* w, size_t depth, size_t dstStep,
                                 size_t wStep, size_t srcDepthStep, size_t p, size_t points, size_t runningPoints) {
    // p may start above zero when the caller has already done the earlier points; d and src still
    // refer to point 0, so the offsets stay 4 * p.
    for (; p + 14 <= runningPoints; p += 14) {
        GemmQuadRunning<14>(d + 4 * p, dstStep, src + 4 * p, srcDepthStep, w, wStep, depth);
    }
    for (; p + 8 <= runningPoints; p += 8) {
        GemmQuadRunning<8>(d + 4 * p, dstStep, src + 4 * p, srcDepthStep, w, wStep, depth);
    }
    for (; p + 4 <= runningPoints; p += 4) {
        GemmQuadRunning<4>(d + 4 * p, dstStep, src + 4 * p, srcDepthStep, w, wStep, depth);
    }
    for (; p < runningPoints; ++p) {
        GemmQuadRunning<1>(d + 4 * p, dstStep, src + 4 * p, srcDepthStep, w, wStep, depth);
    }
    for (; p < points; ++p) {
        GemmQuadSingle(d + 4 * p, dstStep, src + 4 * p, srcDepthStep, w, wStep, depth);
    }
}

}  // namespace

QX_AVX512 void GemmFloat(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,
                         size_t outBlocks, size_t points, size_t runningPoints, size_t weightGap) {
    const size_t srcDepthStep = points * 4;
    const size_t wStep = depth * 16 + weightGap;
    size_t o = 0;
    // Only batches of 14 and 8 exist at this width; smaller remainders are left to QuadPoints.
    for (; o + 8 <= outBlocks; o += 8) {
        const float* w = weight + o * wStep;
        float* d = dst + o * dstStep;
        size_t p = 0;
        for (; p + 14 <= runningPoints; p += 14) {
            GemmOctRunning<14>(d + 4 * p, dstStep, src + 4 * p, srcDepthStep, w, wStep, depth);
        }
        for (; p + 8 <= runningPoints; p += 8) {
            GemmOctRunning<8>(d + 4 * p, dstStep, src + 4 * p, srcDepthStep, w, wStep, depth);
        }
        // Finishes the remaining points for the lower and then the upper four blocks. p is passed
        // by value, so both calls start at the same point. With points = 20 and runningPoints =
        // 17, the wide loop does 14, and each call then does three running points and three with
        // split sums.
        if (p < points) {
            QuadPoints(d, src, w, depth, dstStep, wStep, srcDepthStep, p, points, runningPoints);
            QuadPoints(d + 4 * dstStep, src, w + 4 * wStep, depth, dstStep, wStep, srcDepthStep, p, points,
                       runningPoints);
        }
    }
    // Runs at most once, because fewer than eight blocks remain.
    for (; o + 4 <= outBlocks; o += 4) {
        QuadPoints(dst + o * dstStep, src, weight + o * wStep, depth, dstStep, wStep, srcDepthStep, 0, points,
                   runningPoints);
    }
    // The pointers move to the first unfinished block, while depth and weightGap pass unchanged
    // because the callee works out the weight step itself.
    if (o < outBlocks) {
        avx2::GemmFloat(dst + o * dstStep, src, weight + o * wStep, depth, dstStep, outBlocks - o, points,
                        runningPoints, weightGap);
    }
}

}  // namespace qx::avx512
