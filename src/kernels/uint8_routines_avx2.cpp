// AVX2 form of the int8 gemm. Products of two signed bytes fit 16 bits;
// each pair (value i, value i + 8 of a group) is added in a 16-bit lane with
// wrap-around, as the reference defines, before widening to 32 bits.
#include <immintrin.h>

#include "kernels/uint8_variants.h"

#define QX_AVX2 __attribute__((target("avx2,fma")))

namespace qx::avx2 {

QX_AVX2 void Gemmint8to32(int32_t* dst, const int8_t* tile, const int8_t* weight, const int32_t* offsets,
                          size_t groups, size_t dstStepBytes, size_t outBlocks) {
    for (size_t o = 0; o < outBlocks; ++o) {
        auto* out = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(dst) + o * dstStepBytes);
        const int8_t* w = weight + o * groups * 64;
        // acc[p][c] holds eight partial sums of point p, channel c.
        __m256i acc[4][4];
        for (auto& row : acc) {
            for (auto& a : row) {
                a = _mm256_setzero_si256();
            }
        }
        for (size_t g = 0; g < groups; ++g) {
            __m256i wv[4];
            for (int c = 0; c < 4; ++c) {
                wv[c] = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + g * 64 + c * 16)));
            }
            for (int p = 0; p < 4; ++p) {
                const __m256i xv =
                    _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tile + g * 64 + p * 16)));
                for (int c = 0; c < 4; ++c) {
                    const __m256i prod = _mm256_mullo_epi16(xv, wv[c]);
                    const __m128i pair =
                        _mm_add_epi16(_mm256_castsi256_si128(prod), _mm256_extracti128_si256(prod, 1));
                    acc[p][c] = _mm256_add_epi32(acc[p][c], _mm256_cvtepi16_epi32(pair));
                }
            }
        }
        for (int p = 0; p < 4; ++p) {
            // Horizontal sums of the four channels of point p.
            const __m256i s01 = _mm256_hadd_epi32(acc[p][0], acc[p][1]);
            const __m256i s23 = _mm256_hadd_epi32(acc[p][2], acc[p][3]);
            const __m256i s = _mm256_hadd_epi32(s01, s23);
            __m128i r = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
            r = _mm_sub_epi32(r, _mm_set1_epi32(offsets[p]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p * 4), r);
        }
    }
}

}  // namespace qx::avx2
