// AVX2 form of the int8 gemm. Products of two signed bytes fit 16 bits;
// each pair (value i, value i + 8 of a group) is added in a 16-bit lane with
// wrap-around, as the reference defines, before widening to 32 bits.
#include <immintrin.h>

#include <cstring>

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

namespace {

// Eight lanes of the requantisation: the same steps as the reference.
QX_AVX2 inline __m256i Requantise8(__m256i v, const int32_t* q) {
    const int32_t left = q[1];
    if (left > 0) {
        const __m256i shifted = _mm256_slli_epi32(v, left);
        const __m256i back = _mm256_srai_epi32(shifted, left);
        const __m256i overflow = _mm256_xor_si256(_mm256_cmpeq_epi32(back, v), _mm256_set1_epi32(-1));
        // Saturate toward the sign of v where bits were lost.
        const __m256i sat = _mm256_xor_si256(_mm256_set1_epi32(0x7FFFFFFF), _mm256_srai_epi32(v, 31));
        v = _mm256_blendv_epi8(shifted, sat, overflow);
    }
    // (2 v m + 2^31) >> 32 = (v m + 2^30) >> 31, from 64-bit products of the
    // even and the odd lanes.
    const __m256i m = _mm256_set1_epi32(q[0]);
    const __m256i round = _mm256_set1_epi64x(int64_t{1} << 30);
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v, m), round), 31);
    const __m256i odd =
        _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(v, 32), m), round), 31);
    v = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    const int32_t n = -q[2];
    if (n > 0) {
        // floor((v + 2^(n-1)) / 2^n) without overflow.
        const __m256i bit = _mm256_and_si256(_mm256_srai_epi32(v, n - 1), _mm256_set1_epi32(1));
        v = _mm256_add_epi32(_mm256_srai_epi32(v, n), bit);
    }
    v = _mm256_add_epi32(v, _mm256_set1_epi32(q[5]));
    v = _mm256_max_epi32(v, _mm256_set1_epi32(q[3]));
    return _mm256_min_epi32(v, _mm256_set1_epi32(q[4]));
}

}  // namespace

QX_AVX2 void QuanToDestUint8(uint8_t* dst, const int32_t* src, const int32_t* bias, size_t outBlocks, size_t points,
                             size_t dstBlockBytes, size_t srcBlockBytes, const int32_t* q) {
    for (size_t b = 0; b < outBlocks; ++b) {
        uint8_t* d = dst + b * dstBlockBytes;
        const auto* s = reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(src) + b * srcBlockBytes);
        const __m256i bb = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + 4 * b)));
        size_t p = 0;
        for (; p + 2 <= points; p += 2) {
            __m256i v = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * p)), bb);
            v = Requantise8(v, q);
            const __m128i w16 = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            const __m128i w8 = _mm_packus_epi16(w16, w16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 4 * p), w8);
        }
        if (p < points) {
            __m256i v = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * p)));
            v = Requantise8(_mm256_add_epi32(v, bb), q);
            const __m128i w16 = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_castsi256_si128(v));
            const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(w16, w16));
            std::memcpy(d + 4 * p, &four, 4);
        }
    }
}

}  // namespace qx::avx2
