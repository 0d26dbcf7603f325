// AVX-512 form of the float C4 gemm: four output blocks per register (one
// 128-bit quarter each), the source values broadcast from memory. The order
// of operations per output is the reference's, so results are identical.
#include <immintrin.h>

#include "kernels/routine_variants.h"

#define QX_AVX512 __attribute__((target("avx512f,avx2,fma")))

namespace qx::avx512 {

namespace {

QX_AVX512 inline __m512 LoadQuad(const float* w, size_t step) {
    __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(w));
    v = _mm512_insertf32x4(v, _mm_loadu_ps(w + step), 1);
    v = _mm512_insertf32x4(v, _mm_loadu_ps(w + 2 * step), 2);
    return _mm512_insertf32x4(v, _mm_loadu_ps(w + 3 * step), 3);
}

QX_AVX512 inline void StoreQuad(float* d, size_t step, __m512 v) {
    _mm_storeu_ps(d, _mm512_castps512_ps128(v));
    _mm_storeu_ps(d + step, _mm512_extractf32x4_ps(v, 1));
    _mm_storeu_ps(d + 2 * step, _mm512_extractf32x4_ps(v, 2));
    _mm_storeu_ps(d + 3 * step, _mm512_extractf32x4_ps(v, 3));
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

QX_AVX512 void GemmFloat(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,
                         size_t outBlocks, size_t points, size_t runningPoints, size_t weightGap) {
    const size_t srcDepthStep = points * 4;
    const size_t wStep = depth * 16 + weightGap;
    size_t o = 0;
    for (; o + 4 <= outBlocks; o += 4) {
        const float* w = weight + o * wStep;
        float* d = dst + o * dstStep;
        size_t p = 0;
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
    if (o < outBlocks) {
        avx2::GemmFloat(dst + o * dstStep, src, weight + o * wStep, depth, dstStep, outBlocks - o, points,
                        runningPoints, weightGap);
    }
}

}  // namespace qx::avx512
