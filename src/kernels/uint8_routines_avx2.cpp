// AVX2 forms of the int8 gemm and the requantisation. The gemm adds each
// pair of products (value i, value i + 8 of a group) exactly with a 16-bit
// multiply-add and then corrects the one case where the reference's 16-bit
// lane wraps (both products (-128) x (-128)), so results are identical.
#include <immintrin.h>

#include <cstring>
#include <vector>

#include "kernels/uint8_variants.h"
#include "kernels/vector_routines.h"

// Enables the instructions per function, so the rest of the program needs no AVX2 build flag.
// Helpers need the attribute as well, or they could not be inlined into their callers. These
// functions may run only after the CPU check in the dispatching routines.
#define QX_AVX2 __attribute__((target("avx2,fma")))

namespace qx::avx2 {

namespace {

// 16 signed bytes reordered to (v0, v8, v1, v9, ...) and widened, so that a
// multiply-add of adjacent 16-bit lanes forms the pairs (i, i + 8).
QX_AVX2 inline __m256i PairedWiden(const int8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The reordering happens while the values are still bytes in one 128-bit register, since a
    // 256-bit byte shuffle could not move them across its halves.
    const __m128i order = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    return _mm256_cvtepi8_epi16(_mm_shuffle_epi8(v, order));
}

}  // namespace

// For each output channel, four accumulators run side by side, one per point, against the same
// widened weights. Their lanes are then summed into four totals, and the offsets are subtracted at
// the end.
QX_AVX2 void Gemmint8to32(int32_t* dst, const int8_t* tile, const int8_t* weight, const int32_t* offsets,
                          size_t groups, size_t dstStepBytes, size_t outBlocks) {
    // The tile, widened once for all output blocks: [group][point] 16 lanes.
    thread_local std::vector<int16_t> widened;
    // The buffer belongs to the thread and only grows, so later calls with no more groups than
    // before allocate nothing. Old contents beyond the current groups are not read.
    if (widened.size() < groups * 64) {
        widened.resize(groups * 64);
    }
    for (size_t g = 0; g < groups; ++g) {
        #pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(widened.data() + (g * 4 + p) * 16),
                                PairedWiden(tile + g * 64 + p * 16));
        }
    }
    // 2 x 16384, the one pair sum that does not fit a signed 16-bit lane.
    const __m256i wrapValue = _mm256_set1_epi32(32768);
    const __m256i minByte = _mm256_set1_epi16(-128);
    const __m256i ones16 = _mm256_set1_epi16(1);
    // A matching weight compares as -1, so a pair sums to -2 exactly when both of its weights are
    // -128.
    const __m256i bothMin = _mm256_set1_epi32(-2);
    for (size_t o = 0; o < outBlocks; ++o) {
        auto* out = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(dst) + o * dstStepBytes);
        const int8_t* w = weight + o * groups * 64;
        // Collected as [point][channel], because the loop below yields four points for one channel
        // at a time while the output wants four channels per point.
        int32_t result[4][4];
        #pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                              _mm256_setzero_si256()};
            // Per 32-bit lane, minus the number of wrapped pairs, since a true comparison adds -1.
            __m256i wraps[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                                _mm256_setzero_si256()};
            for (size_t g = 0; g < groups; ++g) {
                const __m256i wv = PairedWiden(w + g * 64 + c * 16);
                const int16_t* xg = widened.data() + g * 64;
                __m256i xv[4];
                #pragma GCC unroll 4
                for (int p = 0; p < 4; ++p) {
                    xv[p] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xg + p * 16));
                }
                // A pair reaches 2 x 16384 only where both weights are -128.
                const __m256i pairMin = _mm256_madd_epi16(_mm256_cmpeq_epi16(wv, minByte), ones16);
                // The test is true when no lane is set, meaning no weight pair is entirely -128.
                // No sum can then reach 32768, whatever the tile holds, and the wrap count can be
                // skipped.
                if (_mm256_testz_si256(_mm256_cmpeq_epi32(pairMin, bothMin), _mm256_cmpeq_epi32(pairMin, bothMin))) {
                    #pragma GCC unroll 4
                    for (int p = 0; p < 4; ++p) {
                        acc[p] = _mm256_add_epi32(acc[p], _mm256_madd_epi16(xv[p], wv));
                    }
                } else {
                    #pragma GCC unroll 4
                    for (int p = 0; p < 4; ++p) {
                        const __m256i m = _mm256_madd_epi16(xv[p], wv);
                        acc[p] = _mm256_add_epi32(acc[p], m);
                        wraps[p] = _mm256_add_epi32(wraps[p], _mm256_cmpeq_epi32(m, wrapValue));
                    }
                }
            }
            // Each wrapped pair counts 65536 less, as in a 16-bit lane.
            #pragma GCC unroll 4
            for (int p = 0; p < 4; ++p) {
                // A single wrap leaves -1 in the lane, which shifted by 16 is -65536: 32768 -
                // 65536 = -32768, the value the reference gets from its int16 cast.
                acc[p] = _mm256_add_epi32(acc[p], _mm256_slli_epi32(wraps[p], 16));
            }
            // Two rounds of horizontal adds leave, in each 128-bit half, one partial sum per point
            // in the order 0 to 3. Adding the halves completes the four totals.
            const __m256i s01 = _mm256_hadd_epi32(acc[0], acc[1]);
            const __m256i s23 = _mm256_hadd_epi32(acc[2], acc[3]);
            const __m256i s = _mm256_hadd_epi32(s01, s23);
            const __m128i r = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), r);
            #pragma GCC unroll 4
            for (int p = 0; p < 4; ++p) {
                result[p][c] = lanes[p];
            }
        }
        #pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            #pragma GCC unroll 4
            for (int c = 0; c < 4; ++c) {
                out[p * 4 + c] = static_cast<int32_t>(static_cast<uint32_t>(result[p][c]) -
                                                      static_cast<uint32_t>(offsets[p]));
            }
        }
    }
}

namespace {

// Eight lanes of the requantisation: the same steps as the reference.
QX_AVX2 inline __m256i Requantise8(__m256i v, const int32_t* q) {
    const int32_t left = q[1];
    if (left > 0) {
        // Shifting back reveals lost bits. With v = 0x40000000 and left = 1 the lane becomes
        // 0x80000000, which comes back as 0xC0000000 and differs from v, so the lane saturates to
        // 0x7FFFFFFF.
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
    // Halves round upward: with m = 2^30, v = 3 gives 1.5 and becomes 2, while v = -3 gives -1.5
    // and becomes -1. A non-negative multiplier also rules out (-2^31) x (-2^31), whose result
    // would not fit 32 bits.
    const __m256i round = _mm256_set1_epi64x(int64_t{1} << 30);
    // The multiply reads only the low, signed half of each 64-bit lane. A logical shift suffices
    // because only the low 32 bits of the result are kept.
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v, m), round), 31);
    const __m256i odd =
        _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(v, 32), m), round), 31);
    // Odd results move back to the upper halves, and mask 0xAA takes lanes 1, 3, 5 and 7 from
    // them.
    v = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    // The right shift is stored as zero or a negative number, so its sign is turned here.
    const int32_t n = -q[2];
    // Zero has to be skipped: a shift count of n - 1 = -1 would fill the lanes with the sign and
    // add 1 to negative values.
    if (n > 0) {
        // floor((v + 2^(n-1)) / 2^n) without overflow.
        const __m256i bit = _mm256_and_si256(_mm256_srai_epi32(v, n - 1), _mm256_set1_epi32(1));
        // Adding the highest bit shifted out does the rounding: for v = 6 and n = 2, 6 >> 2 = 1
        // plus bit 1 gives 2.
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
        // The four channel biases are repeated in both halves, one half per point.
        const __m256i bb = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + 4 * b)));
        size_t p = 0;
        for (; p + 2 <= points; p += 2) {
            __m256i v = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * p)), bb);
            v = Requantise8(v, q);
            // Packing the two halves as separate 128-bit operands keeps the points in order; a
            // 256-bit pack would interleave them.
            const __m128i w16 = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            const __m128i w8 = _mm_packus_epi16(w16, w16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 4 * p), w8);
        }
        // An odd last point is loaded as 16 bytes and stored as 4, so nothing past the row is read
        // or written. The upper half of v holds no defined value and is not used.
        if (p < points) {
            __m256i v = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * p)));
            v = Requantise8(_mm256_add_epi32(v, bb), q);
            const __m128i w16 = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_castsi256_si128(v));
            const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(w16, w16));
            std::memcpy(d + 4 * p, &four, 4);
        }
    }
}

QX_AVX2 void ConvRunForLineDepthWiseUint8(uint8_t* dst, const int16_t* src, const int16_t* weight, size_t points,
                                          const DwConvParam* param, const int32_t* bias) {
    // The maximum and minimum come before the zero point here, unlike in DwConvParam, because
    // Requantise8 reads q by position.
    const int32_t q[6] = {param->multiplier, param->leftShift, param->rightShift,
                          param->outputMin,  param->outputMax, param->outputZeroPoint};
    const auto* base = reinterpret_cast<const uint8_t*>(src);
    const __m256i b = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bias)));
    size_t i = 0;
    for (; i + 2 <= points; i += 2) {
        __m256i acc = b;
        const int16_t* w = weight;
        for (int64_t ky = 0; ky < param->kernelHeight; ++ky) {
            for (int64_t kx = 0; kx < param->kernelWidth; ++kx, w += 4) {
                const uint8_t* x0 = base + i * param->strideXBytes + ky * param->dilationYBytes +
                                    kx * param->dilationXBytes;
                // Four channels of point i and four of point i + 1, loaded 8 bytes each so that no
                // neighbouring data is touched.
                const __m128i pair = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x0)),
                                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                                            x0 + param->strideXBytes)));
                const __m128i w4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w));
                // (x, sign bits) . (w, 0) = x * w, exactly, per 32-bit lane.
                const __m256i xv = _mm256_cvtepi16_epi32(pair);
                // Zero extension matters: for x = -3 and w = -2 the lane gives 6 + (-1 x 0) = 6,
                // whereas sign-extended weights would add (-1) x (-1) and give 7.
                const __m256i wv = _mm256_cvtepu16_epi32(_mm_unpacklo_epi64(w4, w4));
                acc = _mm256_add_epi32(acc, _mm256_madd_epi16(xv, wv));
            }
        }
        const __m256i v = Requantise8(acc, q);
        const __m128i w16 = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(w16, w16));
    }
    // At most one point is left. The reference computes it with the same result, given the bounds
    // and shifts checked by the dispatching routine.
    if (i < points) {
        portable::ConvRunForLineDepthWiseUint8(dst + 4 * i, reinterpret_cast<const int16_t*>(base + i * param->strideXBytes),
                                               weight, points - i, param, bias);
    }
}

}  // namespace qx::avx2
