// 8-bit routines: widening, tile loading, the int8 gemm and requantisation.
#include <cstring>

#include "kernels/cpu_dispatch.h"
#include "kernels/fixed_point.h"
#include "kernels/uint8_variants.h"
#include "kernels/vector_routines.h"

namespace qx::portable {

// Each output block holds four points of four channels. The tile is laid out as [group][point][16
// values] and the weights as [block][group][channel][16 values], both 64 bytes a group, so point p
// and channel c meet over matching runs of 16 bytes. All four points are computed whatever the
// tile was filled with, so each block needs room for 16 int32 results. With zero groups the
// results are the negated offsets.
void Gemmint8to32(int32_t* dst, const int8_t* tile, const int8_t* weight, const int32_t* offsets, size_t groups,
                  size_t dstStepBytes, size_t outBlocks) {
    for (size_t o = 0; o < outBlocks; ++o) {
        auto* out = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(dst) + o * dstStepBytes);
        const int8_t* w = weight + o * groups * 64;
        for (size_t p = 0; p < 4; ++p) {
            for (size_t c = 0; c < 4; ++c) {
                // Unsigned, so that a long sum wraps modulo 2^32 instead of running into undefined
                // signed overflow.
                uint32_t acc = 0;
                for (size_t g = 0; g < groups; ++g) {
                    const int8_t* x = tile + g * 64 + p * 16;
                    const int8_t* wr = w + g * 64 + c * 16;
                    // Only a pair of two (-128) x (-128) products leaves the 16-bit range: 16384 +
                    // 16384 = 32768 becomes -32768. The next largest sum, 16384 + 16256 = 32640,
                    // still fits.
                    for (size_t i = 0; i < 8; ++i) {
                        // The pair shares a 16-bit lane before widening.
                        const auto pair = static_cast<int16_t>(static_cast<uint16_t>(
                            static_cast<int32_t>(x[i]) * wr[i] + static_cast<int32_t>(x[i + 8]) * wr[i + 8]));
                        acc += static_cast<uint32_t>(static_cast<int32_t>(pair));
                    }
                }
                // The offset belongs to the point, so its four channels subtract the same value.
                out[p * 4 + c] = static_cast<int32_t>(acc - static_cast<uint32_t>(offsets[p]));
            }
        }
    }
}

// Reference form that the vector one has to match. q holds multiplier, left shift, right shift,
// minimum, maximum and zero point, in that order. The bias has four values per block, shared by
// all points of the block, and both block steps count bytes.
void QuanToDestUint8(uint8_t* dst, const int32_t* src, const int32_t* bias, size_t outBlocks, size_t points,
                     size_t dstBlockBytes, size_t srcBlockBytes, const int32_t* q) {
    for (size_t b = 0; b < outBlocks; ++b) {
        uint8_t* d = dst + b * dstBlockBytes;
        const auto* s = reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(src) + b * srcBlockBytes);
        const int32_t* bb = bias + 4 * b;
        for (size_t p = 0; p < points; ++p) {
            for (size_t c = 0; c < 4; ++c) {
                int32_t v = static_cast<int32_t>(static_cast<uint32_t>(s[4 * p + c]) + static_cast<uint32_t>(bb[c]));
                v = qx::SaturatingShiftLeft(v, q[1]);
                v = qx::RoundingDoublingHighMul(v, q[0]);
                v = qx::RoundingShiftRight(v, q[2]);
                // The zero point goes in before the clamp, so q[3] and q[4] bound the final output
                // value and not the scaled sum.
                v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(q[5]));
                v = qx::Clamp(v, q[3], q[4]);
                d[4 * p + c] = qx::SaturateUint8(qx::SaturateInt16(v));
            }
        }
    }
}

// Each point adds kernelHeight x kernelWidth taps of four int16 channels to the bias and
// requantises the four sums. Source steps are in bytes. The weights lie packed, four per tap and
// row after row, so weightRowBytes plays no part here.
void ConvRunForLineDepthWiseUint8(uint8_t* dst, const int16_t* src, const int16_t* weight, size_t points,
                                  const DwConvParam* param, const int32_t* bias) {
    const auto* base = reinterpret_cast<const uint8_t*>(src);
    for (size_t i = 0; i < points; ++i) {
        int32_t acc[4] = {bias[0], bias[1], bias[2], bias[3]};
        // The weights start over for each point and then advance with the taps.
        const int16_t* w = weight;
        for (int64_t ky = 0; ky < param->kernelHeight; ++ky) {
            for (int64_t kx = 0; kx < param->kernelWidth; ++kx, w += 4) {
                const auto* x = reinterpret_cast<const int16_t*>(base + i * param->strideXBytes +
                                                                  ky * param->dilationYBytes +
                                                                  kx * param->dilationXBytes);
                for (int c = 0; c < 4; ++c) {
                    acc[c] = static_cast<int32_t>(static_cast<uint32_t>(acc[c]) +
                                                  static_cast<uint32_t>(static_cast<int32_t>(x[c]) * w[c]));
                }
            }
        }
        for (int c = 0; c < 4; ++c) {
            int32_t v = qx::SaturatingShiftLeft(acc[c], param->leftShift);
            v = qx::RoundingDoublingHighMul(v, param->multiplier);
            v = qx::RoundingShiftRight(v, param->rightShift);
            v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(param->outputZeroPoint));
            const int16_t narrow = qx::SaturateInt16(v);
            dst[4 * i + c] = qx::SaturateUint8(qx::Clamp(narrow, param->outputMin, param->outputMax));
        }
    }
}

}  // namespace qx::portable

extern "C" {

// The difference lies in -255..255 and so fits an int16. Both row steps count bytes, for the int16
// destination too.
void QXUInt8ToInt16WithOffsetC4Fast(int16_t* dst, const uint8_t* src, uint8_t zeroPoint, size_t points,
                                    size_t rows, size_t dstRowBytes, size_t srcRowBytes) {
    for (size_t r = 0; r < rows; ++r) {
        auto* d = reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(dst) + r * dstRowBytes);
        const uint8_t* s = src + r * srcRowBytes;
        for (size_t i = 0; i < points * 4; ++i) {
            d[i] = static_cast<int16_t>(static_cast<int16_t>(s[i]) - static_cast<int16_t>(zeroPoint));
        }
    }
}

// Gathers the channels of a point, four from each source block, into the runs of 16 that the gemm
// reads per group. A point takes 16 bytes of a 64-byte group, so points must not exceed 4: a fifth
// would land on point 0 of the next group. With fewer points the remaining slots keep their old
// contents. All 4 x groups source blocks are read.
void QXLoadU8AndSum(int32_t* sums, int8_t* tile, const uint8_t* src, size_t srcBlockBytes, size_t groups,
                    size_t points, int32_t factor) {
    for (size_t p = 0; p < points; ++p) {
        int32_t sum = 0;
        const uint8_t* s = src + 4 * p;
        for (size_t g = 0; g < groups; ++g) {
            for (size_t k = 0; k < 4; ++k) {
                const uint8_t* block = s + (4 * g + k) * srcBlockBytes;
                for (size_t m = 0; m < 4; ++m) {
                    // Shifts 0..255 to -128..127: 0 becomes -128, 128 becomes 0 and 255 becomes
                    // 127.
                    const auto v = static_cast<int8_t>(static_cast<int32_t>(block[m]) - 128);
                    // For p = 1, g = 2, k = 3 and m = 0 the index is 16 + 128 + 12 = 156.
                    tile[16 * p + 64 * g + 4 * k + m] = v;
                    sum += v;
                }
            }
        }
        // One value per point, the same indexing as the gemm's offsets. The unsigned product wraps
        // on overflow.
        sums[p] = static_cast<int32_t>(static_cast<uint32_t>(sum) * static_cast<uint32_t>(factor));
    }
}

// Both forms give the same integers, including the 16-bit wrap of a pair, so the choice affects
// speed only.
void QXGemmint8to32_8x4_Unit(int32_t* dst, const int8_t* tile, const int8_t* weight, const int32_t* offsets,
                             size_t groups, size_t dstStepBytes, size_t outBlocks) {
    if (qx::UseAvx2()) {
        qx::avx2::Gemmint8to32(dst, tile, weight, offsets, groups, dstStepBytes, outBlocks);
    } else {
        qx::portable::Gemmint8to32(dst, tile, weight, offsets, groups, dstStepBytes, outBlocks);
    }
}

void QXQuanToDestUint8(uint8_t* dst, const int32_t* src, const int32_t* bias, size_t outBlocks, size_t points,
                       size_t dstBlockBytes, size_t srcBlockBytes, const ConvQuantParam* param) {
    // The order is fixed by the index: both forms read q[0] to q[5] by position, so a change here
    // has to be made in them as well.
    const int32_t q[6] = {param->multiplier, param->leftShift, param->rightShift,
                          param->outputMin,  param->outputMax, param->outputZeroPoint};
    // The vector form relies on a non-negative multiplier (always so for a
    // derived one) and shifts within 0..31.
    if (qx::UseAvx2() && q[0] >= 0 && q[1] >= 0 && q[1] < 32 && q[2] <= 0 && q[2] > -32) {
        qx::avx2::QuanToDestUint8(dst, src, bias, outBlocks, points, dstBlockBytes, srcBlockBytes, q);
    } else {
        qx::portable::QuanToDestUint8(dst, src, bias, outBlocks, points, dstBlockBytes, srcBlockBytes, q);
    }
}

void QXConvRunForLineDepthWiseUint8(uint8_t* dst, const int16_t* src, const int16_t* weight, size_t points,
                                    const DwConvParam* param, const int32_t* bias) {
    // The vector form clamps before narrowing, which is the same for byte
    // bounds; shifts must stay within the 32-bit lanes.
    const bool vectorOk = param->multiplier >= 0 && param->leftShift >= 0 && param->leftShift < 32 &&
                          param->rightShift <= 0 && param->rightShift > -32 && param->outputMin >= 0 &&
                          param->outputMax <= 255 && param->outputMin <= param->outputMax;
    // The conditions depend on param alone, so one check covers the whole line of points.
    if (qx::UseAvx2() && vectorOk) {
        qx::avx2::ConvRunForLineDepthWiseUint8(dst, src, weight, points, param, bias);
    } else {
        qx::portable::ConvRunForLineDepthWiseUint8(dst, src, weight, points, param, bias);
    }
}

// Computes a single output point from a kernel window of taps x kernelRows, which may be smaller
// than the full kernel. That is why the weight rows are found through weightRowBytes instead of
// being read back to back as in the line form.
void QXConvRunForUnitDepthWiseUint8(uint8_t* dst, const int16_t* src, const int16_t* weight, size_t taps,
                                    size_t kernelRows, const DwConvParam* param, const int32_t* bias) {
    const auto* base = reinterpret_cast<const uint8_t*>(src);
    const auto* wbase = reinterpret_cast<const uint8_t*>(weight);
    int32_t acc[4] = {bias[0], bias[1], bias[2], bias[3]};
    for (size_t ky = 0; ky < kernelRows; ++ky) {
        const auto* w = reinterpret_cast<const int16_t*>(wbase + ky * param->weightRowBytes);
        for (size_t kx = 0; kx < taps; ++kx) {
            const auto* x =
                reinterpret_cast<const int16_t*>(base + ky * param->dilationYBytes + kx * param->dilationXBytes);
            for (int c = 0; c < 4; ++c) {
                acc[c] = static_cast<int32_t>(static_cast<uint32_t>(acc[c]) +
                                              static_cast<uint32_t>(static_cast<int32_t>(x[c]) * w[4 * kx + c]));
            }
        }
    }
    for (int c = 0; c < 4; ++c) {
        int32_t v = qx::RoundingDoublingHighMul(acc[c], param->multiplier);
        v = qx::SaturatingShiftLeft(v, param->leftShift);
        v = qx::RoundingShiftRight(v, param->rightShift);
        v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(param->outputZeroPoint));
        // Clamped at 32 bits, after the zero point, so the bounds apply to the output value.
        v = qx::Clamp(v, param->outputMin, param->outputMax);
        dst[c] = qx::SaturateUint8(v);
    }
}

}  // extern "C"
