// Affine warp, remap and their kernel tables.

#include "zxing/imageoperation/customcv/include/warp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "zxing/imageoperation/customcv/include/border.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VYN_WARP_SSE2 1
#else
#define VYN_WARP_SSE2 0
#endif

namespace vyn {

// Weights for 32 x 32 sub-pixel positions, indexed by ty * 32 + tx and then by kernel row and
// column. They hold zeros until initInterTab2D fills them, so get them through that function
// rather than reading them directly.
alignas(16) float BilinearTab_f[1024][2][2];
alignas(16) short BilinearTab_i[1024][2][2];
alignas(16) float BicubicTab_f[1024][4][4];
alignas(16) short BicubicTab_i[1024][4][4];
alignas(16) float Lanczos4Tab_f[1024][8][8];
alignas(16) short Lanczos4Tab_i[1024][8][8];

namespace {

constexpr int kInterBits = 5;
constexpr int kTabSize = 1 << kInterBits;  // sub-pixel steps per axis
constexpr int kCoefScale = 32768;          // 15-bit fixed-point weights

// Process-wide switch between the SSE2 and scalar loops. Both use the same integer arithmetic, and
// a change in one has to be repeated in the other to keep their results equal.
bool g_vectorPaths = VYN_WARP_SSE2 != 0;

// Weighted sum of 15-bit weights to a byte: round, then saturate.
inline uchar castWeighted(int s) { return sat8((s + (1 << 14)) >> 15); }

// Clamps as _mm_packs_epi32 does, so the scalar tail of buildMapRow matches its vector part.
inline short sat16(int v) { return static_cast<short>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Wrapping 32-bit addition (defined for any inputs, like the vector adds).
inline int wrapAdd(int a, int b) {
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// ------------------------------------------------------------------ tables

void kernelLinear(float t, float* k) {
    k[0] = 1.f - t;
    k[1] = t;
}

// The four taps lie at distances 1 + t, t, 1 - t and 2 - t from the sample point. The last weight
// is the remainder to 1, so no normalising is needed. For t = 0.5 the weights are -0.09375,
// 0.59375, 0.59375, -0.09375.
void kernelCubic(float t, float* k) {
    const float A = -0.75f;
    const float t1 = t + 1;
    const float u = 1.f - t;
    k[0] = ((A * t1 - 5 * A) * t1 + 8 * A) * t1 - 4 * A;
    k[1] = ((A + 2) * t - (A + 3)) * (t * t) + 1;
    k[2] = ((A + 2) * u - (A + 3)) * (u * u) + 1;
    k[3] = 1.f - k[0] - k[1] - k[2];
}

void kernelLanczos4(float t, float* k) {
    // At t = 0 the distance d of tap 3 is zero and the formula below would divide by zero. Tap 3
    // is the integer position itself, so it takes the whole weight.
    if (t < 1.1920929e-7f) {
        for (int i = 0; i < 8; ++i) k[i] = 0;
        k[3] = 1;
        return;
    }
    const double pi = 3.141592653589793;
    float sum = 0;
    for (int i = 0; i < 8; ++i) {
        const double d = static_cast<double>(t) + 3 - i;
        // A windowed sinc without its constant factor 4 / (pi * pi), which cancels in the division
        // by sum.
        k[i] = static_cast<float>(std::sin(pi * d) * std::sin(pi * d / 4) / (d * d));
        sum += k[i];
    }
    // Weights that sum to 1 keep a flat area at its own brightness.
    for (int i = 0; i < 8; ++i) k[i] /= sum;
}

// Each table is built on its first use (about 500 KB in all, which a
// program that never warps should not pay for at start).
std::once_flag g_tableBuilt[5];

// Fills both tables for one kernel. Each 2-D weight is the product of a vertical and a horizontal
// 1-D weight, stored as float and as a 15-bit integer. The arrays must have room for 1024 * ksize
// * ksize values.
void buildTables(int ksize, void (*kernel)(float, float*), float* ftab, short* itab) {
    float ky[8], kx[8];
    for (int ty = 0; ty < kTabSize; ++ty) {
        kernel(ty * (1.f / kTabSize), ky);
        for (int tx = 0; tx < kTabSize; ++tx) {
            kernel(tx * (1.f / kTabSize), kx);
            // The same index layout as in buildMapRow, y step in the high five bits: ty = 3 and tx
            // = 5 give 101. Changing one without the other would pick wrong weights.
            const int a = ty * kTabSize + tx;
            float* fw = ftab + a * ksize * ksize;
            short* iw = itab + a * ksize * ksize;
            int sum = 0;
            bool saturated = false;
            for (int k1 = 0; k1 < ksize; ++k1) {
                for (int k2 = 0; k2 < ksize; ++k2) {
                    const float v = ky[k1] * kx[k2];
                    fw[k1 * ksize + k2] = v;
                    const float s = v * kCoefScale;
                    int r = static_cast<int>(s >= 0 ? s + 0.5f : s - 0.5f);
                    // A weight of 1.0 scales to 32768, one more than a short can hold. With 32767
                    // a pixel of 255 still comes out as 255, since (255 * 32767 + 16384) >> 15 is
                    // 255.
                    if (r > 32767 || r < -32768) {
                        r = r > 32767 ? 32767 : -32768;
                        saturated = true;
                    }
                    iw[k1 * ksize + k2] = static_cast<short>(r);
                    sum += r;
                }
            }
            // Only the unit weight of index 0 saturates; its one-step shortfall
            // is kept (see the header), so nothing is added to a neighbour.
            if (sum == kCoefScale || saturated || ksize < 4) continue;
            // Only the 4- and 8-tap kernels get here. Bilinear products are whole multiples of 32
            // after scaling, so their sum is already exact.
            const int diff = sum - kCoefScale;
            const int k0 = ksize / 2;
            int mk1 = k0, mk2 = k0, Mk1 = k0, Mk2 = k0;
            // The correction goes to one of the four cells at rows and columns ksize / 2 and ksize
            // / 2 + 1: the largest if the sum is short, the smallest if it is over.
            for (int k1 = k0; k1 < k0 + 2; ++k1) {
                for (int k2 = k0; k2 < k0 + 2; ++k2) {
                    const short w = iw[k1 * ksize + k2];
                    if (w < iw[mk1 * ksize + mk2]) {
                        mk1 = k1;
                        mk2 = k2;
                    } else if (w > iw[Mk1 * ksize + Mk2]) {
                        Mk1 = k1;
                        Mk2 = k2;
                    }
                }
            }
            // A sum of 32766 gives diff = -2, and subtracting it raises the largest cell by 2,
            // which brings the total to 32768.
            if (diff < 0)
                iw[Mk1 * ksize + Mk2] = static_cast<short>(iw[Mk1 * ksize + Mk2] - diff);
            else
                iw[mk1 * ksize + mk2] = static_cast<short>(iw[mk1 * ksize + mk2] - diff);
        }
    }
}


// ------------------------------------------------------------------ kernels

// One destination pixel whose K x K kernel is not wholly inside the source:
// every tap goes through the border rule (-1 from the constant rule reads the
// border value).
template <int K>
uchar borderPixel(const Mat_<uchar, 1>& src, int sx, int sy, const short* w, int type, uchar bval) {
    // The tap with index K/2 - 1 sits on the integer position, so K = 4 covers sx - 1 to sx + 2.
    constexpr int off = K / 2 - 1;
    int xs[K];
    // Column positions are the same for each kernel row, so they are resolved once.
    for (int k = 0; k < K; ++k) xs[k] = borderInterpolate<int>(sx - off + k, src.cols, type);
    int sum = 0;
    for (int k1 = 0; k1 < K; ++k1) {
        const int y = borderInterpolate<int>(sy - off + k1, src.rows, type);
        // A row of -1 has no memory to point at; the null pointer makes all its taps read bval.
        const uchar* row = y >= 0 ? src.ptr(y) : nullptr;
        for (int k2 = 0; k2 < K; ++k2) {
            const int v = (row && xs[k2] >= 0) ? row[xs[k2]] : bval;
            sum += w[k1 * K + k2] * v;
        }
    }
    return castWeighted(sum);
}

// Computes pixels x0 to x1 - 1 without bounds checks. The caller must have established, through
// insideRunEnd, that every tap of these pixels lies in the source.
template <int K>
void insideRunScalar(const uchar* S0, size_t sstep, const short* XY, const ushort* FXY, const short* wtab, uchar* D,
                     int x0, int x1) {
    constexpr int off = K / 2 - 1;
    for (int x = x0; x < x1; ++x) {
        const int sx = XY[2 * x], sy = XY[2 * x + 1];
        // The mask keeps the index within the 1024 table entries. Without a sub-pixel map, entry 0
        // is used, which means no sub-pixel shift.
        const int a = FXY ? (FXY[x] & 1023) : 0;
        const short* w = wtab + a * K * K;
        const uchar* p = S0 + static_cast<ptrdiff_t>(sy - off) * static_cast<ptrdiff_t>(sstep) + (sx - off);
        int sum = 0;
        for (int k1 = 0; k1 < K; ++k1, p += sstep)
            for (int k2 = 0; k2 < K; ++k2) sum += w[k1 * K + k2] * p[k2];
        D[x] = castWeighted(sum);
    }
}

#if VYN_WARP_SSE2

// The first step adds the upper two lanes onto the lower two, the second adds the two partial
// sums, and the total is read from lane 0.
inline int horizontalSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

// The 2x2 taps of one pixel as bytes p00 p01 p10 p11 (the weights' order).
inline __m128i load2x2(const uchar* p, size_t sstep) {
    // Two bytes are copied per row, so a pixel at the right or bottom edge reads nothing past its
    // four taps, and no alignment is needed.
    uint16_t top, bottom;
    std::memcpy(&top, p, 2);
    std::memcpy(&bottom, p + sstep, 2);
    return _mm_cvtsi32_si128(static_cast<int>(static_cast<uint32_t>(top) | (static_cast<uint32_t>(bottom) << 16)));
}

// Taps (in the low 32 bits) and weights (in the low 64 bits) of pixel x.
template <bool HasIndex>
inline void bilinearPixel(const uchar* S0, size_t sstep, const short* XY, const ushort* FXY, const short* wtab, int x,
                          __m128i& taps, __m128i& weights) {
    const int sx = XY[2 * x], sy = XY[2 * x + 1];
    taps = load2x2(S0 + static_cast<ptrdiff_t>(sy) * static_cast<ptrdiff_t>(sstep) + sx, sstep);
    // HasIndex is known at compile time, so the choice costs nothing per pixel. When it is false,
    // FXY may be null.
    const int a = HasIndex ? (FXY[x] & 1023) : 0;
    weights = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wtab + a * 4));
}

// Bilinear, four pixels per step: each pixel's four taps and weights are
// multiplied as 16-bit values (exact) and summed in 32 bits.
template <bool HasIndex>
void bilinearRunSSE2(const uchar* S0, size_t sstep, const short* XY, const ushort* FXY, const short* wtab, uchar* D,
                     int x0, int x1) {
    int x = x0;
    // The same rounding term as in castWeighted, so that both paths give equal bytes.
    const __m128i delta = _mm_set1_epi32(1 << 14);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= x1; x += 4) {
        __m128i t0, t1, t2, t3, w0, w1, w2, w3;
        bilinearPixel<HasIndex>(S0, sstep, XY, FXY, wtab, x, t0, w0);
        bilinearPixel<HasIndex>(S0, sstep, XY, FXY, wtab, x + 1, t1, w1);
        bilinearPixel<HasIndex>(S0, sstep, XY, FXY, wtab, x + 2, t2, w2);
        bilinearPixel<HasIndex>(S0, sstep, XY, FXY, wtab, x + 3, t3, w3);
        // Pixels 0, 1 and 2, 3 as 16-bit taps p00 p01 p10 p11 each.
        const __m128i t01 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(t0, t1), zero);
        const __m128i t23 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(t2, t3), zero);
        // [p0 row0, p0 row1, p1 row0, p1 row1] and the same for p2, p3.
        const __m128i s01 = _mm_madd_epi16(t01, _mm_unpacklo_epi64(w0, w1));
        const __m128i s23 = _mm_madd_epi16(t23, _mm_unpacklo_epi64(w2, w3));
        // Row sums per pixel land in lanes 0 and 2.
        const __m128i r01 = _mm_add_epi32(s01, _mm_srli_epi64(s01, 32));
        // The 64-bit shift moves the sum of row 1 down onto the sum of row 0. The odd lanes keep
        // leftovers, which the next shuffle leaves out.
        const __m128i r23 = _mm_add_epi32(s23, _mm_srli_epi64(s23, 32));
        __m128i sum = _mm_unpacklo_epi64(_mm_shuffle_epi32(r01, _MM_SHUFFLE(3, 1, 2, 0)),
                                         _mm_shuffle_epi32(r23, _MM_SHUFFLE(3, 1, 2, 0)));
        sum = _mm_srai_epi32(_mm_add_epi32(sum, delta), 15);
        // Two saturating packs, first to signed 16 bits and then to unsigned 8, clamp the values
        // to 0..255 as the scalar path does.
        sum = _mm_packs_epi32(sum, sum);
        sum = _mm_packus_epi16(sum, sum);
        const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
        std::memcpy(D + x, &out, 4);
    }
    // The zero to three pixels left over go through the scalar loop.
    insideRunScalar<2>(S0, sstep, XY, FXY, wtab, D, x, x1);
}

// Bicubic, one pixel per step: two rows of four taps per multiply-add.
void bicubicRunSSE2(const uchar* S0, size_t sstep, const short* XY, const ushort* FXY, const short* wtab, uchar* D,
                    int x0, int x1) {
    const __m128i zero = _mm_setzero_si128();
    for (int x = x0; x < x1; ++x) {
        const int sx = XY[2 * x], sy = XY[2 * x + 1];
        const int a = FXY ? (FXY[x] & 1023) : 0;
        const short* w = wtab + a * 16;
        // The first tap is one row above and one column left of the integer position.
        const uchar* p = S0 + static_cast<ptrdiff_t>(sy - 1) * static_cast<ptrdiff_t>(sstep) + (sx - 1);
        uint32_t r[4];
        // Exactly four bytes per row are read; a wider load could run past the end of the image at
        // the last row.
        for (int k = 0; k < 4; ++k) std::memcpy(&r[k], p + k * sstep, 4);
        const __m128i r01 = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(r[1]), static_cast<int>(r[0])), zero);
        const __m128i r23 = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(r[3]), static_cast<int>(r[2])), zero);
        const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
        const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
        // Each multiply-add yields sums of two neighbouring taps. The bytes were widened to 16
        // bits first because the instruction takes signed 16-bit inputs.
        const __m128i s = _mm_add_epi32(_mm_madd_epi16(r01, w01), _mm_madd_epi16(r23, w23));
        D[x] = castWeighted(horizontalSum(s));
    }
}

// Lanczos-4, one pixel per step: one row of eight taps per multiply-add.
void lanczos4RunSSE2(const uchar* S0, size_t sstep, const short* XY, const ushort* FXY, const short* wtab, uchar* D,
                     int x0, int x1) {
    const __m128i zero = _mm_setzero_si128();
    for (int x = x0; x < x1; ++x) {
        const int sx = XY[2 * x], sy = XY[2 * x + 1];
        const int a = FXY ? (FXY[x] & 1023) : 0;
        const short* w = wtab + a * 64;
        // Three rows up and three columns left of the integer position, matching K/2 - 1 for eight
        // taps.
        const uchar* p = S0 + static_cast<ptrdiff_t>(sy - 3) * static_cast<ptrdiff_t>(sstep) + (sx - 3);
        __m128i s = _mm_setzero_si128();
        for (int k = 0; k < 8; ++k) {
            // Loads just the eight tap bytes of the row, so the precondition of a wholly inside
            // kernel covers every read.
            const __m128i row = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k * sstep)), zero);
            s = _mm_add_epi32(s, _mm_madd_epi16(row, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * k))));
        }
        D[x] = castWeighted(horizontalSum(s));
    }
}

#endif

// Chooses the loop for one run of inside pixels. K is settled at compile time and the vector
// switch once per run, so neither is tested per pixel. In the vector branch, any K other than 2 or
// 4 is handled as 8.
template <int K>
void insideRun(const uchar* S0, size_t sstep, const short* XY, const ushort* FXY, const short* wtab, uchar* D, int x0,
               int x1) {
#if VYN_WARP_SSE2
    if (g_vectorPaths) {
        if constexpr (K == 2) {
            if (FXY)
                bilinearRunSSE2<true>(S0, sstep, XY, FXY, wtab, D, x0, x1);
            else
                bilinearRunSSE2<false>(S0, sstep, XY, FXY, wtab, D, x0, x1);
        } else if constexpr (K == 4) {
            bicubicRunSSE2(S0, sstep, XY, FXY, wtab, D, x0, x1);
        } else {
            lanczos4RunSSE2(S0, sstep, XY, FXY, wtab, D, x0, x1);
        }
        return;
    }
#endif
    insideRunScalar<K>(S0, sstep, XY, FXY, wtab, D, x0, x1);
}

// End of the run of wholly-inside pixels that starts at x (exclusive), for
// limits as in remapKernel.
inline int insideRunEnd(const short* XY, int x, int cols, int off, unsigned xLim, unsigned yLim) {
#if VYN_WARP_SSE2
    // A zero limit means that the source is smaller than the kernel, so no pixel can be inside;
    // the scalar loop below then stops at once.
    if (g_vectorPaths && xLim > 0 && yLim > 0) {
        // Four positions per step: 0 <= p - off < lim for x and y alike.
        const __m128i offv = _mm_set1_epi32(off);
        const __m128i minus1 = _mm_set1_epi32(-1);
        // SSE2 has only signed 32-bit compares, hence the separate test against -1 and the cap at
        // INT32_MAX. The lanes alternate x and y like the map entries.
        const __m128i lim = _mm_set_epi32(static_cast<int>(std::min<unsigned>(yLim, INT32_MAX)),
                                          static_cast<int>(std::min<unsigned>(xLim, INT32_MAX)),
                                          static_cast<int>(std::min<unsigned>(yLim, INT32_MAX)),
                                          static_cast<int>(std::min<unsigned>(xLim, INT32_MAX)));
        for (; x + 4 <= cols; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(XY + 2 * x));
            // Unpacking v with itself and shifting right by 16 sign-extends each short to 32 bits,
            // so negative positions stay negative.
            const __m128i lo = _mm_sub_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), offv);
            const __m128i hi = _mm_sub_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16), offv);
            const __m128i okLo = _mm_and_si128(_mm_cmpgt_epi32(lo, minus1), _mm_cmplt_epi32(lo, lim));
            const __m128i okHi = _mm_and_si128(_mm_cmpgt_epi32(hi, minus1), _mm_cmplt_epi32(hi, lim));
            // At least one of the four positions is outside; the scalar loop below finds exactly
            // which one ends the run.
            if (_mm_movemask_epi8(_mm_and_si128(okLo, okHi)) != 0xFFFF) break;
        }
    }
#endif
    // As unsigned, a negative difference becomes a huge number, so one comparison covers both ends
    // of the range.
    while (x < cols && static_cast<unsigned>(XY[2 * x] - off) < xLim && static_cast<unsigned>(XY[2 * x + 1] - off) < yLim)
        ++x;
    return x;
}

// The K x K kernel routine over one block. Taps of a pixel at (sx, sy) are
// sx - off .. sx - off + K - 1 (and the same in y), off = K/2 - 1.
template <int K>
void remapKernel(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<short, 2>& map1,
                 const Mat_<ushort, 1>& map2, const short* wtab, int type, const Scalar_<double>& value) {
    constexpr int off = K / 2 - 1;
    const int C = src.cols, R = src.rows;
    const uchar bval = saturateCast<uchar>(value.val[0]);
    // Wholly inside: 0 <= sx - off <= C - K (the same in y).
    const unsigned xLim = C - K + 1 > 0 ? static_cast<unsigned>(C - K + 1) : 0u;
    // For R = 10 and K = 4 the limit is 7: sy - 1 may be 0 to 6, so sy runs from 1 to 7 and the
    // taps stay in rows 0 to 9.
    const unsigned yLim = R - K + 1 > 0 ? static_cast<unsigned>(R - K + 1) : 0u;
    const uchar* S0 = src.ptr(0);
    const size_t sstep = static_cast<size_t>(src.step);
    const int cols = dst.cols;

    for (int dy = 0; dy < dst.rows; ++dy) {
        const short* XY = map1.ptr(dy);
        const ushort* FXY = map2.data ? map2.ptr(dy) : nullptr;
        uchar* D = dst.ptr(dy);
        int dx = 0;
        // Alternates between a run of inside pixels, done without checks, and a single pixel that
        // needs the border rule. Each pass moves dx forward by at least one.
        while (dx < cols) {
            const int x1 = insideRunEnd(XY, dx, cols, off, xLim, yLim);
            if (x1 > dx) {
                insideRun<K>(S0, sstep, XY, FXY, wtab, D, dx, x1);
                dx = x1;
                if (dx >= cols) break;
            }
            const int sx = XY[2 * dx], sy = XY[2 * dx + 1];
            const short* w = wtab + (FXY ? (FXY[dx] & 1023) : 0) * K * K;
            if (type == 5) {
                // Transparent: bilinear keeps every pixel that is not wholly
                // inside; the wider kernels still compute pixels whose integer
                // position is inside, reflecting their outside taps.
                if (K > 2 && static_cast<unsigned>(sx) < static_cast<unsigned>(C) &&
                    static_cast<unsigned>(sy) < static_cast<unsigned>(R))
                    D[dx] = borderPixel<K>(src, sx, sy, w, 4, bval);
            } else if (type == 0 && (sx - off + K - 1 < 0 || sy - off + K - 1 < 0 || sx - off >= C || sy - off >= R)) {
                // With the constant border, a kernel that lies fully outside needs no sum. For K =
                // 4 and sx = -3 the last tap is at column -1, so the pixel is just the border
                // value.
                D[dx] = bval;
            } else {
                D[dx] = borderPixel<K>(src, sx, sy, w, type, bval);
            }
            ++dx;
        }
    }
}

// Shared body of both remap overloads. It checks the images, fetches the weight table once and
// then hands dst over in blocks. An unknown method returns -1 before any pixel is written.
int remapImpl(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<short, 2>& map1,
              const Mat_<ushort, 1>& map2, int method, int type, const Scalar_<double>& value) {
    VYN_ASSERT(map1.data != nullptr && map1.rows > 0 && map1.cols > 0);
    VYN_ASSERT(map2.data == nullptr || (map2.rows == map1.rows && map2.cols == map1.cols));
    // The kernels read the source through its size and write dst at map1's
    // positions, so both must be real images of the expected sizes.
    VYN_ASSERT(src.data != nullptr && src.rows > 0 && src.cols > 0);
    VYN_ASSERT(dst.data != nullptr && dst.rows == map1.rows && dst.cols == map1.cols);
    // Output written into the source would be read again as input for later pixels.
    VYN_ASSERT(src.datastart != dst.datastart);
    if (method < 0 || method > 4) return -1;

    const short* tab = nullptr;
    // Method 3 runs as bilinear, and initInterTab2D throws for it, so it is mapped to 1 here. The
    // table must be the fixed-point one, since the kernels read it as short.
    if (method != 0) tab = static_cast<const short*>(initInterTab2D<uchar>(method == 3 ? 1 : method, true));

    // Keeps a block to at most 16384 pixels. The row count is worked out again after the width, so
    // narrow images get taller blocks: 5000 rows by 20 columns gives blocks 20 wide and 819 high.
    int brows = std::min(128, dst.rows);
    const int bcols = std::min(16384 / brows, dst.cols);
    brows = std::min(16384 / bcols, dst.rows);
    for (int y = 0; y < dst.rows; y += brows) {
        const int bh = std::min(brows, dst.rows - y);
        for (int x = 0; x < dst.cols; x += bcols) {
            const int bw = std::min(bcols, dst.cols - x);
            // The same rectangle cuts dst and the maps, so they stay aligned. src is passed whole
            // because the map holds absolute source positions.
            const Rect_<int> r(x, y, bw, bh);
            Mat_<uchar, 1> dpart(dst, r);
            const Mat_<short, 2> m1(map1, r);
            const Mat_<ushort, 1> m2 = map2.data ? Mat_<ushort, 1>(map2, r) : Mat_<ushort, 1>();
            switch (method) {
                case 0:
                    remapNearest(src, dpart, m1, type, value);
                    break;
                case 1:
                case 3:
                    remapBilinear(src, dpart, m1, m2, tab, type, value);
                    break;
                case 2:
                    remapBicubic(src, dpart, m1, m2, tab, type, value);
                    break;
                default:
                    remapLanczos4(src, dpart, m1, m2, tab, type, value);
                    break;
            }
        }
    }
    return 0;
}

// One row of warp maps: integer positions (saturated to 16 bits) and, when
// fxy is given, the sub-pixel indices.
void buildMapRow(short* xy, ushort* fxy, const int* adelta, const int* bdelta, int X0, int Y0, int n) {
    // X0 and Y0 hold the row's share of the source position and the deltas hold the column's
    // share, all with 10 fractional bits. The top bits after the shift are the pixel position, and
    // the next five are the sub-pixel step.
    int x = 0;
#if VYN_WARP_SSE2
    if (g_vectorPaths) {
        const __m128i vX0 = _mm_set1_epi32(X0), vY0 = _mm_set1_epi32(Y0);
        const __m128i mask = _mm_set1_epi32(kTabSize - 1);
        for (; x + 8 <= n; x += 8) {
            const __m128i xa = _mm_add_epi32(vX0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(adelta + x)));
            const __m128i xb = _mm_add_epi32(vX0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(adelta + x + 4)));
            const __m128i ya = _mm_add_epi32(vY0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bdelta + x)));
            const __m128i yb = _mm_add_epi32(vY0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bdelta + x + 4)));
            // The arithmetic shift rounds toward minus infinity, and the pack clamps far-off
            // positions to 16 bits, so they stay outside instead of wrapping round into the image.
            const __m128i sx = _mm_packs_epi32(_mm_srai_epi32(xa, 10), _mm_srai_epi32(xb, 10));
            const __m128i sy = _mm_packs_epi32(_mm_srai_epi32(ya, 10), _mm_srai_epi32(yb, 10));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(xy + 2 * x), _mm_unpacklo_epi16(sx, sy));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(xy + 2 * x + 8), _mm_unpackhi_epi16(sx, sy));
            if (fxy) {
                const __m128i fa = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(_mm_srai_epi32(ya, 5), mask), 5),
                                                _mm_and_si128(_mm_srai_epi32(xa, 5), mask));
                const __m128i fb = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(_mm_srai_epi32(yb, 5), mask), 5),
                                                _mm_and_si128(_mm_srai_epi32(xb, 5), mask));
                // Indices are at most 31 * 32 + 31 = 1023, so the signed pack cannot clip them.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(fxy + x), _mm_packs_epi32(fa, fb));
            }
        }
    }
#endif
    // Finishes the last columns, or does the whole row when the vector path is off. X = 2592 gives
    // position 2 and step 17, that is 2.53125; X = -256 gives -1 and step 24, that is -1 + 0.75.
    for (; x < n; ++x) {
        const int X = wrapAdd(X0, adelta[x]);
        const int Y = wrapAdd(Y0, bdelta[x]);
        xy[2 * x] = sat16(X >> 10);
        xy[2 * x + 1] = sat16(Y >> 10);
        if (fxy) fxy[x] = static_cast<ushort>(((Y >> 5) & (kTabSize - 1)) * kTabSize + ((X >> 5) & (kTabSize - 1)));
    }
}

}  // namespace

// Returns the previous setting so that a caller can restore it. In a build without SSE2 the switch
// stays false whatever is asked.
bool setWarpVectorization(bool enable) {
    const bool old = g_vectorPaths;
    g_vectorPaths = enable && VYN_WARP_SSE2;
    return old;
}

// ------------------------------------------------------------------ tables

template <>
const void* initInterTab2D<unsigned char>(int method, bool fixedPoint) {
    float* ftab;
    short* itab;
    int ksize;
    void (*kernel)(float, float*);
    switch (method) {
        case 1:
            ftab = &BilinearTab_f[0][0][0];
            itab = &BilinearTab_i[0][0][0];
            ksize = 2;
            kernel = kernelLinear;
            break;
        case 2:
            ftab = &BicubicTab_f[0][0][0];
            itab = &BicubicTab_i[0][0][0];
            ksize = 4;
            kernel = kernelCubic;
            break;
        case 4:
            ftab = &Lanczos4Tab_f[0][0][0];
            itab = &Lanczos4Tab_i[0][0][0];
            ksize = 8;
            kernel = kernelLanczos4;
            break;
        default:
            // Nearest (0) has no weights, and 3 has to be mapped to 1 by the caller beforehand.
            throw VYNErrorException();
    }
    // Threads that arrive during the first build wait until it is complete, so none sees a
    // half-filled table. The flag is chosen by method number, which the switch has limited to 1, 2
    // or 4.
    std::call_once(g_tableBuilt[method], [&] { buildTables(ksize, kernel, ftab, itab); });
    // One build fills both forms. The caller must cast the pointer to short for the fixed-point
    // form and to float otherwise.
    return fixedPoint ? static_cast<const void*>(itab) : static_cast<const void*>(ftab);
}

// ------------------------------------------------------------------ rotation matrix

int getRotationMatrix2D(Point_<float> center, double angle, double scale, Mat_<double, 1>& M) {
    // The result is written into storage that the caller provides; M is not allocated here.
    VYN_ASSERT(M.data != nullptr && M.rows == 2 && M.cols == 3);
    const double r = angle * 0.017453292519943295;
    const double alpha = std::cos(r) * scale;
    const double beta = std::sin(r) * scale;
    const double cx = center.x, cy = center.y;
    double* m0 = M.ptr(0);
    double* m1 = M.ptr(1);
    m0[0] = alpha;
    m0[1] = beta;
    // The shift is chosen so that the center maps to itself. For 90 degrees, scale 1 and center
    // (10, 20), the shifts are -10 and 30, and the center goes to (20 - 10, -10 + 30) = (10, 20).
    m0[2] = (1 - alpha) * cx - beta * cy;
    m1[0] = -beta;
    m1[1] = alpha;
    m1[2] = beta * cx + (1 - alpha) * cy;
    return 0;
}

// ------------------------------------------------------------------ remap

void remapNearest(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<short, 2>& map1, int type,
                  const Scalar_<double>& value) {
    const int C = src.cols, R = src.rows;
    const uchar bval = saturateCast<uchar>(value.val[0]);
    for (int dy = 0; dy < dst.rows; ++dy) {
        const short* XY = map1.ptr(dy);
        uchar* D = dst.ptr(dy);
        for (int dx = 0; dx < dst.cols; ++dx) {
            const int sx = XY[2 * dx], sy = XY[2 * dx + 1];
            // The unsigned comparison rejects negative positions together with those past the end.
            if (static_cast<unsigned>(sx) < static_cast<unsigned>(C) &&
                static_cast<unsigned>(sy) < static_cast<unsigned>(R)) {
                D[dx] = src.ptr(sy)[sx];
            } else if (type != 5) {
                // Border type 5 never gets here, so its outside pixels keep what dst held before.
                // For other types, a -1 from either axis selects the border value.
                const int ix = borderInterpolate<int>(sx, C, type);
                const int iy = borderInterpolate<int>(sy, R, type);
                D[dx] = (ix < 0 || iy < 0) ? bval : src.ptr(iy)[ix];
            }
        }
    }
}

void remapBilinear(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<short, 2>& map1,
                   const Mat_<ushort, 1>& map2, const short* wtab, int type, const Scalar_<double>& value) {
    // wtab must be the 2 x 2 table: the kernel steps through it by K * K values per index, so a
    // table of another size would give wrong weights.
    remapKernel<2>(src, dst, map1, map2, wtab, type, value);
}

void remapBicubic(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<short, 2>& map1,
                  const Mat_<ushort, 1>& map2, const short* wtab, int type, const Scalar_<double>& value) {
    // Needs the 4 x 4 table.
    remapKernel<4>(src, dst, map1, map2, wtab, type, value);
}

void remapLanczos4(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<short, 2>& map1,
                   const Mat_<ushort, 1>& map2, const short* wtab, int type, const Scalar_<double>& value) {
    // Needs the 8 x 8 table.
    remapKernel<8>(src, dst, map1, map2, wtab, type, value);
}

int remap(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<short, 2>& map1, const Mat_<ushort, 1>& map2,
          int method, int borderType, const Scalar_<double>& borderValue) {
    return remapImpl(src, dst, map1, map2, method, borderType, borderValue);
}

// Accepts only an empty second map, for callers that have integer positions alone. An empty ushort
// map is passed on, so interpolating methods would use table entry 0 for each pixel.
int remap(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<short, 2>& map1, const Mat_<float, 1>& map2,
          int method, int borderType, const Scalar_<double>& borderValue) {
    VYN_ASSERT(map2.data == nullptr);
    return remapImpl(src, dst, map1, Mat_<ushort, 1>(), method, borderType, borderValue);
}

// ------------------------------------------------------------------ warp

template <>
int warpAffine<unsigned char, double, 1, 1>(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, const Mat_<double, 1>& M,
                                            int flags, int borderType, const Scalar_<double>& borderValue) {
    VYN_ASSERT(src.data != nullptr && dst.data != nullptr && M.data != nullptr);
    VYN_ASSERT(src.rows >= 1 && src.cols >= 1 && dst.rows >= 1 && dst.cols >= 1);
    VYN_ASSERT(src.datastart != dst.datastart);
    VYN_ASSERT(M.rows == 2 && M.cols == 3);

    // The matrix is copied because it may be inverted in place below; the caller's M stays as it
    // was.
    double m[6];
    Mat_<double, 1> local(2, 3, m);
    M.convertTo(local, 1.0, Scalar_<double>(0));

    // The loops need a matrix from dst to src. Flag 16 says that M already is one; otherwise it is
    // inverted here.
    if (!(flags & 16)) {
        double D = m[0] * m[4] - m[1] * m[3];
        // A matrix that cannot be inverted becomes all zeros, so each dst pixel samples source
        // position (0, 0) instead of dividing by zero.
        D = D != 0 ? 1. / D : 0.;
        const double A11 = m[4] * D, A22 = m[0] * D;
        const double A12 = -m[1] * D, A21 = -m[3] * D;
        // The inverse shift is minus the inverse matrix times the old shift. Doubling with a shift
        // of 10 inverts to 0.5 and -5, so dst column 10 comes from source column 0.
        const double b1 = -A11 * m[2] - A12 * m[5];
        const double b2 = -A21 * m[2] - A22 * m[5];
        m[0] = A11;
        m[1] = A12;
        m[2] = b1;
        m[3] = A21;
        m[4] = A22;
        m[5] = b2;
    }

    int method = flags & 7;
    if (method == 3) method = 1;
    // In units of 1/1024 these are half a pixel and half a step: 2.5 is 2560, plus 512 is 3072,
    // and the shift by 10 gives 3.
    const int d = method == 0 ? 512 : 16;  // rounds to the nearest pixel, or to the nearest 32nd

    const int cols = dst.cols, rows = dst.rows;
    std::unique_ptr<int[]> heapDelta;
    int stackDelta[264];
    int* adelta = stackDelta;
    // One buffer holds the x deltas followed by the y deltas. Up to 132 columns fit on the stack.
    if (cols * 2 > 264) {
        heapDelta.reset(new int[static_cast<size_t>(cols) * 2]);
        adelta = heapDelta.get();
    }
    int* bdelta = adelta + cols;
    for (int x = 0; x < cols; ++x) {
        // The column's share of the position is the same in each row, so it is computed once, and
        // a row only adds its own X0 and Y0.
        adelta[x] = saturateCast<int>(m[0] * x * 1024);
        bdelta[x] = saturateCast<int>(m[3] * x * 1024);
    }

    constexpr int kBlock = 4096;
    int bh0 = std::min(32, rows);
    // A block must not exceed kBlock pixels, or XY and A would overflow. For 50 columns by 480
    // rows the width is 50 and the height becomes 4096 / 50 = 81, which is 4050 pixels.
    const int bw0 = std::min(kBlock / bh0, cols);
    bh0 = std::min(kBlock / bw0, rows);

    alignas(16) short XY[kBlock * 2];
    alignas(16) ushort A[kBlock];

    for (int y = 0; y < rows; y += bh0) {
        const int bh = std::min(bh0, rows - y);
        for (int x = 0; x < cols; x += bw0) {
            const int bw = std::min(bw0, cols - x);
            for (int y1 = 0; y1 < bh; ++y1) {
                const double yy = y + y1;
                // A value saturated at the int limit would overflow when d is added, which is
                // undefined for signed ints; wrapAdd keeps it defined.
                const int X0 = wrapAdd(saturateCast<int>((m[1] * yy + m[2]) * 1024), d);
                const int Y0 = wrapAdd(saturateCast<int>((m[4] * yy + m[5]) * 1024), d);
                // Rows are packed bw entries apart with no gap, which is the layout the map1 and
                // map2 wrappers below are built on. Nearest needs no sub-pixel index, so it passes
                // null.
                buildMapRow(XY + y1 * bw * 2, method == 0 ? nullptr : A + y1 * bw, adelta + x, bdelta + x, X0, Y0,
                            bw);
            }
            Mat_<uchar, 1> dpart(dst, Rect_<int>(x, y, bw, bh));
            const Mat_<short, 2> map1(bh, bw, XY);
            if (method == 0) {
                // The empty float map selects the overload that works from integer positions
                // alone.
                remap(src, dpart, map1, Mat_<float, 1>(), method, borderType, borderValue);
            } else {
                const Mat_<ushort, 1> map2(bh, bw, A);
                remap(src, dpart, map1, map2, method, borderType, borderValue);
            }
        }
    }
    return 0;
}

}  // namespace vyn
