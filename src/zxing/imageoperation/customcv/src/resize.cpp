// Resizing of 8-bit and float images: nearest, linear, cubic, area and
// Lanczos-4. The SSE2 loops reproduce the scalar formulas bit for bit; every
// routine keeps its scalar form (Vec = false) for comparison.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VYN_RESIZE_SSE2 1
#else
// The macro is defined as 0 or 1 on every platform. Where it is 0 the vector blocks vanish and Vec
// = true runs the same scalar loops as Vec = false.
#define VYN_RESIZE_SSE2 0
#endif

#include "zxing/common/FloatToInt.h"
#include "zxing/imageoperation/customcv/include/resize.h"

namespace vyn {

namespace {

// Consistency checks of the area tables: they hold for every input that
// reaches them, and a broken one stops the process in every build type.
[[noreturn]] void consistencyFailure(const char* expr, int line, const char* func) {
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", "zxing/imageoperation/customcv/include/resize", line,
                 func, expr);
    std::fflush(stderr);
    std::abort();
}
// Unlike the standard assert, the condition is evaluated whether or not NDEBUG is defined.
#define VYN_CONSISTENCY(expr) ((expr) ? static_cast<void>(0) : consistencyFailure(#expr, __LINE__, __func__))

using zxing::common::truncateToInt;

// Rounding half away from zero in the precision of the argument.
inline int roundD(double v) { return truncateToInt(v >= 0 ? v + 0.5 : v - 0.5); }
// Adds the half in single precision, so it can round differently from roundD on a widened value.
// 2.5 gives 3 and -2.5 gives -3.
inline int roundF(float v) { return truncateToInt(v >= 0 ? v + 0.5f : v - 0.5f); }

// floor: round, then step down when the single-precision difference is negative.
inline int floorD(double v) {
    // For -1.2 the rounded value is -1 and the difference -0.2 is negative, so the result steps
    // down to -2. For 2.7 it goes from 3 to 2. The INT32_MIN test stops the step from overflowing.
    const int i = roundD(v);
    const float diff = static_cast<float>(v - i);
    return (diff < 0 && i > INT32_MIN) ? i - 1 : i;
}
inline int floorF(float v) {
    const int i = roundF(v);
    const float diff = v - static_cast<float>(i);
    return (diff < 0 && i > INT32_MIN) ? i - 1 : i;
}
// Mirror image of floorD: 2.3 rounds to 2, the difference is negative, and the result steps up to
// 3.
inline int ceilD(double v) {
    const int i = roundD(v);
    const float diff = static_cast<float>(i - v);
    return (diff < 0 && i < INT32_MAX) ? i + 1 : i;
}

inline short sat16(int v) { return static_cast<short>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Rounds n up to a multiple of a, which must be a power of two for the mask to work. alignUp(17,
// 16) is 32 & -16 = 32.
inline int alignUp(int n, int a) { return (n + a - 1) & -a; }

// Weight storage: 11-bit fixed point for bytes, the value itself for floats.
template <typename AT>
inline AT storeWeight(float w);
// A weight of 0.25 is stored as 512 on the 2048 scale. Each weight is rounded by itself, so the
// stored weights of one position need not add up to exactly 2048.
template <>
inline short storeWeight<short>(float w) {
    return sat16(roundF(w * static_cast<float>(INTER_RESIZE_COEF_SCALE)));
}
template <>
inline float storeWeight<float>(float w) {
    return w;
}

// Weights of the four taps around a position that lies x past the second tap, for x in [0, 1). At
// x = 0 they are 0, 1, 0, 0, and at x = 0.5 they are -0.09375, 0.59375, 0.59375, -0.09375.
void interpolateCubic(float x, float* coeffs) {
    const float t = x + 1.f;
    coeffs[0] = ((-0.75f * t + 3.75f) * t - 6.f) * t + 3.f;
    coeffs[1] = ((1.25f * x - 2.25f) * x) * x + 1.f;
    const float u = 1.f - x;
    coeffs[2] = ((1.25f * u - 2.25f) * u) * u + 1.f;
    // Taken as the remainder, so the four weights add up to 1 apart from float rounding and flat
    // areas keep their value.
    coeffs[3] = ((1.f - coeffs[0]) - coeffs[1]) - coeffs[2];
}

template <typename T>
inline const T* rowPtr(const Mat_<T, 1>& m, int r) {
    return m.ptr(r);
}

#if VYN_RESIZE_SSE2
// Reads two neighbouring bytes with memcpy, which is valid at any alignment. On x86 the first byte
// lands in the low half, the order gatherPairs relies on.
inline int load2(const uchar* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Eight pairs (S[xofs[dx + i]], S[xofs[dx + i] + 1]) as 16-bit lanes, in two vectors.
inline void gatherPairs(const uchar* S, const int* xofs, __m128i& lo, __m128i& hi) {
    // Loads two bytes per position, so nothing beyond the second tap is read. Unpacking with zero
    // widens the bytes to (left, right) pairs of 16-bit lanes, the layout _mm_madd_epi16 needs
    // against interleaved weights.
    const __m128i z = _mm_setzero_si128();
    const __m128i packed =
        _mm_setr_epi16(static_cast<short>(load2(S + xofs[0])), static_cast<short>(load2(S + xofs[1])),
                       static_cast<short>(load2(S + xofs[2])), static_cast<short>(load2(S + xofs[3])),
                       static_cast<short>(load2(S + xofs[4])), static_cast<short>(load2(S + xofs[5])),
                       static_cast<short>(load2(S + xofs[6])), static_cast<short>(load2(S + xofs[7])));
    lo = _mm_unpacklo_epi8(packed, z);
    hi = _mm_unpackhi_epi8(packed, z);
}

// Low 32 bits of the lane-wise product (SSE2 has no 32-bit multiply).
inline __m128i mullo32(__m128i a, __m128i b) {
    // _mm_mul_epu32 multiplies lanes 0 and 2 only, so the odd lanes are shifted down for a second
    // multiply. The low 32 bits of a product are the same for signed and unsigned operands, which
    // makes this valid for negative weights too.
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// sat8((v + 2^21) >> 22) for 8 sums, stored as 8 bytes.
inline void storeFixed22(uchar* d, __m128i v0, __m128i v1) {
    // Half of 2^22, added so the shift rounds to nearest. The two packs then clamp: a sum that
    // shifts to 300 is stored as 255 and a negative one as 0.
    const __m128i half = _mm_set1_epi32(1 << 21);
    v0 = _mm_srai_epi32(_mm_add_epi32(v0, half), 22);
    v1 = _mm_srai_epi32(_mm_add_epi32(v1, half), 22);
    const __m128i w = _mm_packs_epi32(v0, v1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(w, w));
}

// round half away from zero and saturate 8 floats to bytes, as
// sat8(truncateToInt(v +- 0.5f)); NaN gives 0.
inline void storeRoundSat8(uchar* d, __m128 v0, __m128 v1) {
    const __m128 signMask = _mm_set1_ps(-0.f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 hi = _mm_set1_ps(256.f), lo = _mm_set1_ps(-1.f);
    // Values outside [-1, 256] saturate the same way after clamping; NaN
    // stays NaN (second operand) and converts to INT_MIN, i.e. 0.
    v0 = _mm_max_ps(lo, _mm_min_ps(hi, v0));
    v1 = _mm_max_ps(lo, _mm_min_ps(hi, v1));
    // v >= 0 (including -0) adds 0.5, v < 0 subtracts it.
    const __m128 neg0 = _mm_cmplt_ps(v0, _mm_setzero_ps());
    const __m128 neg1 = _mm_cmplt_ps(v1, _mm_setzero_ps());
    // Or-ing the sign bit into 0.5 where the value is negative gives -0.5 there. The truncating
    // conversion below then rounds half away from zero.
    const __m128 r0 = _mm_add_ps(v0, _mm_or_ps(half, _mm_and_ps(neg0, signMask)));
    const __m128 r1 = _mm_add_ps(v1, _mm_or_ps(half, _mm_and_ps(neg1, signMask)));
    const __m128i i0 = _mm_cvttps_epi32(r0), i1 = _mm_cvttps_epi32(r1);
    const __m128i w = _mm_packs_epi32(i0, i1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(w, w));
}
#endif

}  // namespace

// ---------------------------------------------------------------- weights

template <>
void interpolateLanczos4<float>(float x, float* coeffs) {
    // Successive taps lie pi/4 apart, so sin(y) for each tap comes from one sine and one cosine by
    // the angle-addition formula. The rows of cs hold those factors with alternating sign, which
    // accounts for sin(pi * x) changing sign from tap to tap.
    static const double s45 = 0.7071067811865476;
    static const double cs[8][2] = {{1, 0},     {-s45, -s45}, {0, 1},  {s45, -s45},
                                    {-1, 0},    {s45, s45},   {0, -1}, {-s45, s45}};
    // At a whole position the fourth tap has y = 0 and the formula would divide by zero. The
    // source pixel is taken unchanged instead.
    if (x < FLT_EPSILON) {
        for (int i = 0; i < 8; ++i) coeffs[i] = 0;
        coeffs[3] = 1;
        return;
    }
    const double pi = 3.141592653589793;
    const float t0 = x + 3.f;
    const double y0 = (-static_cast<double>(t0)) * pi * 0.25;
    const double s0 = std::sin(y0), c0 = std::cos(y0);
    float sum = 0;
    for (int i = 0; i < 8; ++i) {
        const float ti = t0 - static_cast<float>(i);
        const double y = (-static_cast<double>(ti)) * pi * 0.25;
        // The factor shared by all eight taps is left out here, because the normalisation below
        // cancels it.
        coeffs[i] = static_cast<float>((cs[i][0] * s0 + cs[i][1] * c0) / (y * y));
        sum += coeffs[i];
    }
    // Scales the weights to add up to 1 so that a flat area keeps its brightness.
    const float q = 1.f / sum;
    for (int i = 0; i < 8; ++i) coeffs[i] *= q;
}

// Lists, for each destination cell, the source pixels it covers and their share of it. For 5 to 2
// pixels the scale is 2.5: cell 0 takes pixels 0, 1, 2 with 0.4, 0.4, 0.2, and cell 1 takes pixels
// 2, 3, 4 with 0.2, 0.4, 0.4. Entries come out in rising di order, which the users of the table
// depend on. Returns the number of entries.
template <>
int computeResizeAreaTab<int>(int ssize, int dsize, int cn, double scale, DecimateAlpha* tab) {
    int k = 0;
    for (int dx = 0; dx < dsize; dx++) {
        const double fsx1 = dx * scale;
        const double fsx2 = fsx1 + scale;
        // A cell reaching past the end of the source is measured by the part inside it, so its
        // weights still add up to about 1.
        const double cellWidth = std::min(scale, ssize - fsx1);
        int sx1 = ceilD(fsx1), sx2 = floorD(fsx2);
        // Keeps sx2 a valid pixel index. When the cell ends exactly at the source edge, the last
        // pixel is then added by the right-edge branch, where the share is capped at one whole
        // pixel.
        sx2 = std::min(sx2, ssize - 1);
        sx1 = std::min(sx1, sx2);
        // Pixel sx1 - 1 is covered only from fsx1 to sx1. Slivers of up to a thousandth of a
        // pixel, such as rounding leaves behind, are dropped.
        if (sx1 - fsx1 > 1e-3) {
            // The caller reserves 2 * ssize entries per axis. The test comes before the write, so
            // the process stops rather than run past the table.
            VYN_CONSISTENCY(k < ssize * 2);
            tab[k].di = dx * cn;
            tab[k].si = (sx1 - 1) * cn;
            tab[k++].alpha = static_cast<float>((sx1 - fsx1) / cellWidth);
        }
        for (int sx = sx1; sx < sx2; sx++) {
            VYN_CONSISTENCY(k < ssize * 2);
            tab[k].di = dx * cn;
            tab[k].si = sx * cn;
            tab[k++].alpha = static_cast<float>(1.0 / cellWidth);
        }
        if (fsx2 - sx2 > 1e-3) {
            VYN_CONSISTENCY(k < ssize * 2);
            tab[k].di = dx * cn;
            tab[k].si = sx2 * cn;
            tab[k++].alpha = static_cast<float>(std::min(std::min(fsx2 - sx2, 1.), cellWidth) / cellWidth);
        }
    }
    return k;
}

namespace detail {

// Records where the entries of each destination row begin, with the end of the table as a final
// mark, so tabofs needs dstRows + 1 slots. Entries with di 0, 0, 0, 1, 1, 1 give 0, 3, 6.
void groupAreaRows(const DecimateAlpha* ytab, int ytabSize, int dstRows, int* tabofs) {
    int k = 0, dy = 0;
    for (; k < ytabSize; k++) {
        if (k == 0 || ytab[k].di != ytab[k - 1].di) {
            // A new group must belong to the next row in order, so a skipped or unsorted
            // destination row stops the process here.
            VYN_CONSISTENCY(ytab[k].di == dy);
            VYN_CONSISTENCY(dy < dstRows);
            tabofs[dy++] = k;
        }
    }
    tabofs[dy] = ytabSize;
}

// Computes the first tap and the weights for each destination column element and each destination
// row. The columns in [xmin, xmax), counted in pixels, have all their taps inside the source, and
// the passes treat the rest as edges.
template <typename AT>
ResizeTables<AT> buildResizeTables(int srcRows, int srcCols, int dstRows, int dstCols, int cn, int interpolation) {
    ResizeTables<AT> t;
    const double inv_scale_x = static_cast<double>(dstCols) / srcCols;
    const double inv_scale_y = static_cast<double>(dstRows) / srcRows;
    const double scale_x = 1. / inv_scale_x, scale_y = 1. / inv_scale_y;
    const bool area = interpolation == INTER_AREA;
    // The linear pass reads its taps without a range test, so its edge positions are pinned here.
    // Cubic and Lanczos keep the raw position, because hresizeTaps folds their outlying taps back
    // into the row.
    const bool clampTaps = area || interpolation == INTER_LINEAR;
    const int ksize = interpolation == INTER_CUBIC ? 4 : interpolation == INTER_LANCZOS4 ? 8 : 2;
    const int ksize2 = ksize / 2;
    t.ksize = ksize;
    t.xofs.resize(static_cast<size_t>(dstCols) * cn);
    t.alpha.resize(static_cast<size_t>(dstCols) * cn * ksize);
    t.yofs.resize(dstRows);
    t.beta.resize(static_cast<size_t>(dstRows) * ksize);
    t.xmin = 0;
    t.xmax = dstCols;

    float cbuf[8] = {0};
    // Leaves the ksize weights for fraction f in cbuf, from where both loops below store them in
    // the format of AT.
    auto weights = [&](float f) {
        if (interpolation == INTER_CUBIC)
            interpolateCubic(f, cbuf);
        else if (interpolation == INTER_LANCZOS4)
            interpolateLanczos4(f, cbuf);
        else {
            cbuf[0] = 1.f - f;
            cbuf[1] = f;
        }
    };

    // Source position of destination index d: its first tap and the
    // fraction past it (area mode: the share of the next source pixel).
    auto sourcePosition = [area](int d, double scale, double inv_scale, int& sd, float& fd) {
        if (!area) {
            // Aligns pixel centres. Going from 4 to 8 pixels the scale is 0.5: d = 1 maps to 0.25,
            // so tap 0 with fraction 0.25, while d = 0 maps to -0.25, so tap -1 with fraction
            // 0.75.
            fd = static_cast<float>((d + 0.5) * scale - 0.5);
            sd = floorF(fd);
            fd -= static_cast<float>(sd);
        } else {
            sd = floorD(d * scale);
            // Enlarging 2 pixels to 3 has inv_scale 1.5. Destination 1 starts in source pixel 0
            // and gets 2 - 1.5 = 0.5 of pixel 1, while destinations 0 and 2 lie inside one source
            // pixel and get fraction 0.
            fd = static_cast<float>((d + 1) - (sd + 1) * inv_scale);
            fd = fd <= 0 ? 0.f : fd - static_cast<float>(floorF(fd));
        }
    };

    for (int dx = 0; dx < dstCols; dx++) {
        int sx;
        float fx;
        sourcePosition(dx, scale_x, inv_scale_x, sx, fx);
        // The kernel has ksize2 - 1 taps to the left of the base tap. While they do not fit, xmin
        // moves past this column, so it ends just after the last left-edge column.
        if (sx < ksize2 - 1) {
            t.xmin = dx + 1;
            if (clampTaps) {
                sx = 0;
                fx = 0;
            }
        }
        // The rightmost tap is sx + ksize2. The first column where it falls outside sets xmax, and
        // min keeps that value for the columns after it.
        if (sx + ksize2 >= srcCols) {
            t.xmax = std::min(t.xmax, dx);
            if (clampTaps) {
                sx = srcCols - 1;
                fx = 0;
            }
        }
        weights(fx);
        // Each channel gets its own offset and its own copy of the weights, so the passes can
        // index by element. With three channels, channel 1 of pixel 2 is element 7.
        for (int k = 0; k < cn; k++) {
            const size_t e = static_cast<size_t>(dx) * cn + k;
            t.xofs[e] = sx * cn + k;
            for (int j = 0; j < ksize; j++) t.alpha[e * ksize + j] = storeWeight<AT>(cbuf[j]);
        }
    }
    for (int dy = 0; dy < dstRows; dy++) {
        int sy;
        float fy;
        sourcePosition(dy, scale_y, inv_scale_y, sy, fy);
        // Row positions may lie outside the source here. resizeGeneric clamps them when it picks
        // the rows.
        t.yofs[dy] = sy;
        weights(fy);
        for (int j = 0; j < ksize; j++) t.beta[static_cast<size_t>(dy) * ksize + j] = storeWeight<AT>(cbuf[j]);
    }
    return t;
}

// Short weights serve byte images and float weights serve float images.
template ResizeTables<short> buildResizeTables<short>(int, int, int, int, int, int);
template ResizeTables<float> buildResizeTables<float>(int, int, int, int, int, int);

}  // namespace detail

// ---------------------------------------------------------------- horizontal passes

namespace {

// Finishes a row from dx onward, so it can continue where a vector loop stopped. Columns from xmax
// on have no right neighbour and use one pixel times ONE, which puts them on the same scale as two
// weighted taps.
template <typename T, typename WT, typename AT>
inline void hlinearRow(const T* S, WT* D, int dx, const int* xofs, const AT* alpha, int dwidth, int cn, int xmax,
                       int ONE) {
    for (; dx < xmax; dx++) {
        const int sx = xofs[dx];
        D[dx] = S[sx] * alpha[dx * 2] + S[sx + cn] * alpha[dx * 2 + 1];
    }
    for (; dx < dwidth; dx++) D[dx] = S[xofs[dx]] * static_cast<WT>(ONE);
}

}  // namespace

// Horizontal two-tap pass. Rows are taken in pairs so that the offsets and weights are loaded once
// for both, and a last odd row goes through its own loop.
template <typename T, typename WT, typename AT, bool Vec>
void HResizeLinear<T, WT, AT, Vec>::operator()(const T** src, WT** dst, int count, const int* xofs, const AT* alpha,
                                               int /*swidth*/, int dwidth, int cn, int /*xmin*/, int xmax,
                                               int ONE) const {
    int k = 0;
    for (; k <= count - 2; k += 2) {
        const T *S0 = src[k], *S1 = src[k + 1];
        WT *D0 = dst[k], *D1 = dst[k + 1];
        int dx = 0;
#if VYN_RESIZE_SSE2
        if constexpr (Vec && std::is_same_v<T, uchar>) {
            // gatherPairs takes adjacent bytes as the two taps, which holds for one channel alone.
            if (cn == 1) {
                for (; dx <= xmax - 8; dx += 8) {
                    // Eight outputs use sixteen interleaved weights (left, right), eight per
                    // register, in step with the byte pairs.
                    __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + dx * 2));
                    __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + dx * 2 + 8));
                    __m128i lo, hi;
                    gatherPairs(S0, xofs + dx, lo, hi);
                    // Multiplies each pair by its two weights and adds the products, giving the
                    // same 32-bit sums as the scalar loop.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(D0 + dx), _mm_madd_epi16(lo, a0));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(D0 + dx + 4), _mm_madd_epi16(hi, a1));
                    gatherPairs(S1, xofs + dx, lo, hi);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(D1 + dx), _mm_madd_epi16(lo, a0));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(D1 + dx + 4), _mm_madd_epi16(hi, a1));
                }
            }
        }
#endif
        // Takes what the vector loop left over, or the whole interior when it did not run.
        for (; dx < xmax; dx++) {
            const int sx = xofs[dx];
            const AT a0 = alpha[dx * 2], a1 = alpha[dx * 2 + 1];
            D0[dx] = S0[sx] * a0 + S0[sx + cn] * a1;
            D1[dx] = S1[sx] * a0 + S1[sx + cn] * a1;
        }
        for (; dx < dwidth; dx++) {
            const int sx = xofs[dx];
            D0[dx] = S0[sx] * static_cast<WT>(ONE);
            D1[dx] = S1[sx] * static_cast<WT>(ONE);
        }
    }
    // Runs at most once, for the last row of an odd count. A request for a single row comes
    // straight here.
    for (; k < count; k++) {
        const T* S = src[k];
        WT* D = dst[k];
        int dx = 0;
#if VYN_RESIZE_SSE2
        if constexpr (Vec && std::is_same_v<T, uchar>) {
            if (cn == 1) {
                for (; dx <= xmax - 8; dx += 8) {
                    __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + dx * 2));
                    __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + dx * 2 + 8));
                    __m128i lo, hi;
                    gatherPairs(S, xofs + dx, lo, hi);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + dx), _mm_madd_epi16(lo, a0));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + dx + 4), _mm_madd_epi16(hi, a1));
                }
            }
        }
#endif
        hlinearRow(S, D, dx, xofs, alpha, dwidth, cn, xmax, ONE);
    }
}

namespace {

// Separable horizontal pass with ksize taps starting `before` taps left of the
// base tap; edge elements take the nearest element of the same channel.
// Interior sums of cubic floats are formed without a leading zero.
template <typename T, typename WT, typename AT, int ksize, int before, bool zeroFirstInterior>
void hresizeTaps(const T** src, WT** dst, int count, const int* xofs, const AT* alpha, int swidth, int dwidth,
                 int cn, int xmin, int xmax) {
    for (int k = 0; k < count; k++) {
        const T* S = src[k];
        WT* D = dst[k];
        // The outer loop runs the edge code twice around the interior code: first up to xmin,
        // then, after the interior, from xmax to dwidth. If xmin is at or past xmax on a small
        // source, the interior loop does nothing.
        int dx = 0, limit = xmin;
        for (;;) {
            for (; dx < limit; dx++) {
                const AT* a = alpha + static_cast<size_t>(dx) * ksize;
                const int sx = xofs[dx] - before * cn;
                WT v = 0;
                for (int j = 0; j < ksize; j++) {
                    int sxj = sx + j * cn;
                    // The unsigned comparison catches negative and too large offsets in one test.
                    // Stepping by cn keeps the channel: with swidth 12 and cn 3, -2 becomes 1 and
                    // 13 becomes 10.
                    if (static_cast<unsigned>(sxj) >= static_cast<unsigned>(swidth)) {
                        while (sxj < 0) sxj += cn;
                        while (sxj >= swidth) sxj -= cn;
                    }
                    v += S[sxj] * a[j];
                }
                D[dx] = v;
            }
            // The second edge run is finished, or the left edge already covered the whole row.
            if (limit == dwidth) break;
            for (; dx < xmax; dx++) {
                const AT* a = alpha + static_cast<size_t>(dx) * ksize;
                // No range test is needed between xmin and xmax, since buildResizeTables put only
                // columns with all taps inside the source there.
                const T* s = S + xofs[dx] - before * cn;
                // Starting from zero turns a first product of -0 into +0, so the two forms can
                // differ in the sign of a zero result.
                if constexpr (zeroFirstInterior) {
                    WT v = 0;
                    for (int j = 0; j < ksize; j++) v += s[j * cn] * a[j];
                    D[dx] = v;
                } else {
                    WT v = s[0] * a[0];
                    for (int j = 1; j < ksize; j++) v += s[j * cn] * a[j];
                    D[dx] = v;
                }
            }
            limit = dwidth;
        }
    }
}

}  // namespace

// Four taps, one of them left of the base tap.
template <typename T, typename WT, typename AT, bool Vec>
void HResizeCubic<T, WT, AT, Vec>::operator()(const T** src, WT** dst, int count, const int* xofs, const AT* alpha,
                                              int swidth, int dwidth, int cn, int xmin, int xmax) const {
    hresizeTaps<T, WT, AT, 4, 1, false>(src, dst, count, xofs, alpha, swidth, dwidth, cn, xmin, xmax);
}

// Eight taps, three of them left of the base tap. Its interior sums do start from zero.
template <typename T, typename WT, typename AT, bool Vec>
void HResizeLanczos4<T, WT, AT, Vec>::operator()(const T** src, WT** dst, int count, const int* xofs,
                                                 const AT* alpha, int swidth, int dwidth, int cn, int xmin,
                                                 int xmax) const {
    hresizeTaps<T, WT, AT, 8, 3, true>(src, dst, count, xofs, alpha, swidth, dwidth, cn, xmin, xmax);
}

// ---------------------------------------------------------------- vertical passes

template <typename T, typename WT, typename AT, class CastOp, bool Vec>
void VResizeLinear<T, WT, AT, CastOp, Vec>::operator()(const WT** src, T* dst, const AT* beta, int width) const {
    // Blends two horizontally resized rows into one output row. The byte version uses its own
    // reduced-precision formula and does not go through CastOp.
    const WT *S0 = src[0], *S1 = src[1];
    int x = 0;
    if constexpr (std::is_same_v<T, uchar>) {
        const int b0 = beta[0], b1 = beta[1];
#if VYN_RESIZE_SSE2
        if constexpr (Vec) {
            // The arithmetic fits 16-bit lanes. A full white sum is 255 * 2048 = 522240, and
            // shifting right by 4 gives 32640, still below 32767. Multiplying by 2048 and keeping
            // the high half gives 1020, and (1020 + 2) >> 2 is 255.
            const __m128i vb0 = _mm_set1_epi16(static_cast<short>(b0)), vb1 = _mm_set1_epi16(static_cast<short>(b1));
            const __m128i two = _mm_set1_epi16(2);
            auto half = [&](int off) {
                const __m128i* p0 = reinterpret_cast<const __m128i*>(S0 + x + off);
                const __m128i* p1 = reinterpret_cast<const __m128i*>(S1 + x + off);
                __m128i s0 = _mm_packs_epi32(_mm_srai_epi32(_mm_loadu_si128(p0), 4),
                                             _mm_srai_epi32(_mm_loadu_si128(p0 + 1), 4));
                __m128i s1 = _mm_packs_epi32(_mm_srai_epi32(_mm_loadu_si128(p1), 4),
                                             _mm_srai_epi32(_mm_loadu_si128(p1 + 1), 4));
                // Each product is cut to its high 16 bits before the addition. Adding first and
                // cutting afterwards could give a different last bit from the scalar loop.
                __m128i r = _mm_add_epi16(_mm_mulhi_epi16(s0, vb0), _mm_mulhi_epi16(s1, vb1));
                return _mm_srai_epi16(_mm_add_epi16(r, two), 2);
            };
            for (; x <= width - 16; x += 16) {
                const __m128i lo = half(0), hi = half(8);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
            }
        }
#endif
        // Same steps as the vector code, in the same order: shift by 4, cut each product, add,
        // then round away the last two bits.
        for (; x < width; x++)
            dst[x] = static_cast<uchar>((((b0 * (S0[x] >> 4)) >> 16) + ((b1 * (S1[x] >> 4)) >> 16) + 2) >> 2);
    } else {
        const AT b0 = beta[0], b1 = beta[1];
#if VYN_RESIZE_SSE2
        if constexpr (Vec) {
            const __m128 vb0 = _mm_set1_ps(b0), vb1 = _mm_set1_ps(b1);
            for (; x <= width - 4; x += 4) {
                // Each row is multiplied before the addition, as in the scalar expression below.
                const __m128 r = _mm_add_ps(_mm_mul_ps(vb0, _mm_loadu_ps(S0 + x)), _mm_mul_ps(vb1, _mm_loadu_ps(S1 + x)));
                _mm_storeu_ps(dst + x, r);
            }
        }
#endif
        const CastOp castOp;
        for (; x < width; x++) dst[x] = castOp(b0 * S0[x] + b1 * S1[x]);
    }
}

namespace {

// Vertical pass with n taps: integer sums through the 22-bit cast for bytes,
// left-to-right float sums for floats.
template <int n, typename T, typename WT, typename AT, class CastOp, bool Vec>
void vresizeTaps(const WT** src, T* dst, const AT* beta, int width) {
    int x = 0;
    const CastOp castOp;
#if VYN_RESIZE_SSE2
    if constexpr (Vec && std::is_same_v<T, uchar>) {
        __m128i b[n];
        // The weights are widened to 32 bits because row sums for bytes can reach 522240, too
        // large for a 16-bit multiply.
        for (int k = 0; k < n; k++) b[k] = _mm_set1_epi32(beta[k]);
        for (; x <= width - 8; x += 8) {
            __m128i s0 = _mm_setzero_si128(), s1 = _mm_setzero_si128();
            for (int k = 0; k < n; k++) {
                const __m128i* p = reinterpret_cast<const __m128i*>(src[k] + x);
                // Integer addition has no rounding, so starting from zero does not affect the
                // result. The float branch starts from the first product instead, as the scalar
                // loop does.
                s0 = _mm_add_epi32(s0, mullo32(_mm_loadu_si128(p), b[k]));
                s1 = _mm_add_epi32(s1, mullo32(_mm_loadu_si128(p + 1), b[k]));
            }
            storeFixed22(dst + x, s0, s1);
        }
    } else if constexpr (Vec && std::is_same_v<T, float>) {
        __m128 b[n];
        for (int k = 0; k < n; k++) b[k] = _mm_set1_ps(beta[k]);
        for (; x <= width - 4; x += 4) {
            __m128 s = _mm_mul_ps(b[0], _mm_loadu_ps(src[0] + x));
            for (int k = 1; k < n; k++) s = _mm_add_ps(s, _mm_mul_ps(b[k], _mm_loadu_ps(src[k] + x)));
            _mm_storeu_ps(dst + x, s);
        }
    }
#endif
    // Finishes the row, or does all of it when no vector branch applies.
    for (; x < width; x++) {
        WT s = beta[0] * src[0][x];
        for (int k = 1; k < n; k++) s += beta[k] * src[k][x];
        dst[x] = castOp(s);
    }
}

}  // namespace

// Four rows, blended with the weights of one destination row.
template <typename T, typename WT, typename AT, class CastOp, bool Vec>
void VResizeCubic<T, WT, AT, CastOp, Vec>::operator()(const WT** src, T* dst, const AT* beta, int width) const {
    vresizeTaps<4, T, WT, AT, CastOp, Vec>(src, dst, beta, width);
}

// Eight rows, otherwise the same as the cubic pass.
template <typename T, typename WT, typename AT, class CastOp, bool Vec>
void VResizeLanczos4<T, WT, AT, CastOp, Vec>::operator()(const WT** src, T* dst, const AT* beta, int width) const {
    vresizeTaps<8, T, WT, AT, CastOp, Vec>(src, dst, beta, width);
}

// ---------------------------------------------------------------- 2x2 block means

template <typename T, bool Vec>
ResizeAreaFastVec<T, Vec>::ResizeAreaFastVec(int scale_x_, int scale_y_, int cn_, int step_)
    : scale_x(scale_x_),
      scale_y(scale_y_),
      cn(cn_),
      fast_mode(scale_x_ == 2 && scale_y_ == 2 && (cn_ == 1 || cn_ == 3 || cn_ == 4)),
      step(step_) {}

// Averages 2x2 blocks of two byte rows and returns how many elements of D it wrote. The caller
// continues from that index, so 0 means that nothing was done.
template <typename T, bool Vec>
int ResizeAreaFastVec<T, Vec>::operator()(const T* S, T* D, int w) const {
    if constexpr (!Vec || !std::is_same_v<T, uchar>) {
        (void)S;
        (void)D;
        (void)w;
        return 0;
    } else {
        // Other block sizes and channel counts are left entirely to the caller's general loop.
        if (!fast_mode) return 0;
        const uchar* S0 = S;
        // The second source row lies step bytes further on. T is uchar in this branch, so bytes
        // and elements agree.
        const uchar* S1 = S0 + step;
        int dx = 0;
        if (cn == 1) {
#if VYN_RESIZE_SSE2
            // The mask selects the even bytes and a shift the odd ones, so horizontal neighbours
            // are added in 16-bit lanes. Four bytes total at most 1020, which cannot overflow.
            const __m128i lowBytes = _mm_set1_epi16(0x00FF), two = _mm_set1_epi16(2);
            auto sums = [&](const uchar* a, const uchar* b) {
                const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
                const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
                __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(r0, lowBytes), _mm_srli_epi16(r0, 8)),
                                          _mm_add_epi16(_mm_and_si128(r1, lowBytes), _mm_srli_epi16(r1, 8)));
                return _mm_srli_epi16(_mm_add_epi16(s, two), 2);
            };
            // Sixteen outputs consume 32 bytes from each of the two source rows.
            for (; dx <= w - 16; dx += 16) {
                const __m128i lo = sums(S0 + dx * 2, S1 + dx * 2);
                const __m128i hi = sums(S0 + dx * 2 + 16, S1 + dx * 2 + 16);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(D + dx), _mm_packus_epi16(lo, hi));
            }
#endif
            for (; dx < w; dx++) {
                const int i = dx * 2;
                // Adding 2 before the shift rounds halves up: 1, 2, 3, 4 add up to 10, and 12 >> 2
                // is 3.
                D[dx] = static_cast<uchar>((S0[i] + S0[i + 1] + S1[i] + S1[i + 1] + 2) >> 2);
            }
        } else {
            // Whole pixels: channel k of pixel p averages channel k of source pixels 2p, 2p + 1.
            for (; dx < w; dx += cn) {
                for (int k = 0; k < cn; k++) {
                    const int i = dx * 2 + k;
                    D[dx + k] = static_cast<uchar>((S0[i] + S0[i + cn] + S1[i] + S1[i + cn] + 2) >> 2);
                }
            }
        }
        return dx;
    }
}

// ---------------------------------------------------------------- row pass

namespace {

// Runs the two passes over the whole image. The last ksize horizontally resized rows stay in a
// buffer, so a source row shared by neighbouring destination rows is moved down instead of being
// computed again.
template <typename T, typename WT, typename AT, int cn, int ksize, class HResize, class VResize>
void resizeGeneric(const Mat_<T, cn>& src, Mat_<T, cn>& dst, const int* xofs, const AT* alpha, const int* yofs,
                   const AT* beta, int xmin, int xmax, const HResize& hresize, const VResize& vresize,
                   int hresizeOne) {
    const int swidth = src.cols * cn, dwidth = dst.cols * cn;
    // The limits arrive in pixels, while the passes count elements.
    xmin *= cn;
    xmax *= cn;
    const int bufstep = alignUp(dwidth, 16);
    std::vector<WT> buffer(static_cast<size_t>(bufstep) * ksize);
    const T* srows[ksize];
    WT* rows[ksize];
    int prev_sy[ksize];
    for (int k = 0; k < ksize; k++) {
        // Clamped row numbers are never negative, so -1 matches nothing and the first destination
        // row computes all its rows.
        prev_sy[k] = -1;
        rows[k] = buffer.data() + static_cast<size_t>(bufstep) * k;
        srows[k] = nullptr;
    }
    // Taps above the base row: 0 for linear, 1 for cubic and 3 for Lanczos.
    constexpr int before = ksize / 2 - 1;
    for (int dy = 0; dy < dst.rows; dy++) {
        // Held in 64 bits so that adding the tap index cannot overflow before the clamp. Rows
        // outside the source repeat its first or last row.
        const int64_t sy0 = yofs[dy];
        int k0 = ksize, k1 = 0;
        for (int k = 0; k < ksize; k++) {
            const int sy = static_cast<int>(std::clamp<int64_t>(sy0 - before + k, 0, src.rows - 1));
            // The scan resumes where the previous tap stopped, since row numbers do not decrease.
            // If the buffer holds rows 3 and 4 and rows 4 and 5 are needed, row 4 is copied to
            // slot 0, row 5 is not found, k0 becomes 1 and one row is computed.
            for (k1 = std::max(k1, k); k1 < ksize; k1++) {
                if (sy == prev_sy[k1]) {
                    // Copies go from a higher slot to a lower one. The scan does not return to
                    // slots below k1, so no row still to be looked up is overwritten.
                    if (k1 > k) std::memcpy(rows[k], rows[k1], static_cast<size_t>(bufstep) * sizeof(WT));
                    break;
                }
            }
            // From the first miss onward k1 stays at ksize, so all later slots are computed
            // afresh.
            if (k1 == ksize) k0 = std::min(k0, k);
            srows[k] = src.ptr(sy);
            prev_sy[k] = sy;
        }
        // Skipped when every row was found, as happens often when enlarging vertically.
        if (k0 < ksize) {
            // The linear pass takes one more argument than the others, the unit weight for its
            // right edge.
            if constexpr (ksize == 2)
                hresize(srows + k0, rows + k0, ksize - k0, xofs, alpha, swidth, dwidth, cn, xmin, xmax, hresizeOne);
            else
                hresize(srows + k0, rows + k0, ksize - k0, xofs, alpha, swidth, dwidth, cn, xmin, xmax);
        }
        vresize(const_cast<const WT**>(rows), dst.ptr(dy), beta + static_cast<size_t>(dy) * ksize, dwidth);
    }
}

// Ties each pixel type to its intermediate type, weight type, final cast and unit weight, which
// have to agree with one another.
template <typename T>
struct ResizeTypes;
template <>
struct ResizeTypes<uchar> {
    typedef int WT;
    typedef short AT;
    // Both passes multiply by weights scaled by 2^INTER_RESIZE_COEF_BITS, so the final cast must
    // remove twice that many bits.
    typedef FixedPtCast<int, uchar, INTER_RESIZE_COEF_BITS * 2> CastOp;
    static constexpr int ONE = INTER_RESIZE_COEF_SCALE;
};
template <>
struct ResizeTypes<float> {
    typedef float WT;
    typedef float AT;
    typedef Cast<float, float> CastOp;
    // Float weights are stored unscaled, so the unit weight is 1.
    static constexpr int ONE = 1;
};

// Supplies the two-tap passes for the pixel type. Linear mode and enlarging area mode share it and
// differ just in their tables.
template <typename T, int cn, bool Vec>
void resizeLinearRows(const Mat_<T, cn>& src, Mat_<T, cn>& dst, const int* xofs,
                      const typename ResizeTypes<T>::AT* alpha, const int* yofs,
                      const typename ResizeTypes<T>::AT* beta, int xmin, int xmax) {
    typedef ResizeTypes<T> RT;
    typedef typename RT::WT WT;
    typedef typename RT::AT AT;
    resizeGeneric<T, WT, AT, cn, 2>(src, dst, xofs, alpha, yofs, beta, xmin, xmax, HResizeLinear<T, WT, AT, Vec>(),
                                    VResizeLinear<T, WT, AT, typename RT::CastOp, Vec>(), RT::ONE);
}

// ---------------------------------------------------------------- nearest

template <typename T, int cn>
void resizeNearest(const Mat_<T, cn>& src, Mat_<T, cn>& dst, double scale_x, double scale_y) {
    // Source offsets are the same for each row, so they are computed once. No half-pixel shift is
    // applied: 8 columns reduced to 4 take columns 0, 2, 4 and 6. The min stops rounding from
    // reaching past the last column.
    std::vector<int> xOfs(dst.cols);
    for (int dx = 0; dx < dst.cols; dx++) xOfs[dx] = std::min(floorD(dx * scale_x), src.cols - 1) * cn;
    // No source row is -1, so the first destination row is read from the source and the copy below
    // never looks above the image.
    int prevSy = -1;
    for (int dy = 0; dy < dst.rows; dy++) {
        const int sy = std::min(floorD(dy * scale_y), src.rows - 1);
        T* D = dst.ptr(dy);
        if (sy == prevSy) {
            // Same source row as the row above: same bytes.
            std::memcpy(D, dst.ptr(dy - 1), static_cast<size_t>(dst.cols) * cn * sizeof(T));
            continue;
        }
        prevSy = sy;
        const T* S = src.ptr(sy);
        if constexpr (cn == 1) {
            for (int dx = 0; dx < dst.cols; dx++) D[dx] = S[xOfs[dx]];
        } else {
            for (int dx = 0; dx < dst.cols; dx++)
                for (int k = 0; k < cn; k++) D[dx * cn + k] = S[xOfs[dx] + k];
        }
    }
}

// ---------------------------------------------------------------- area

template <typename T>
inline T areaResult(float v);
// Rounds half away from zero and clamps, matching storeRoundSat8 so that the vector loop and its
// tail agree.
template <>
inline uchar areaResult<uchar>(float v) {
    return sat8(roundF(v));
}
template <>
inline float areaResult<float>(float v) {
    return v;
}

// Whole shrink factors: the mean of each iscale_x x iscale_y block.
template <typename T, int cn, bool Vec>
void resizeAreaFast(const Mat_<T, cn>& src, Mat_<T, cn>& dst, int iscale_x, int iscale_y) {
    // Offsets are prepared once, for the elements within a block and for the start of each block,
    // and then added to the row pointer. Both are in bytes because the row step is.
    const int area = iscale_x * iscale_y;
    const int dwidth = dst.cols * cn;
    std::vector<ptrdiff_t> ofs(area);  // byte offsets of the block elements
    std::vector<ptrdiff_t> xofs(dwidth);
    const ptrdiff_t esz = sizeof(T);
    for (int by = 0, k = 0; by < iscale_y; by++)
        for (int bx = 0; bx < iscale_x; bx++) ofs[k++] = static_cast<ptrdiff_t>(by) * src.step + bx * cn * esz;
    for (int dx = 0; dx < dst.cols; dx++)
        for (int k = 0; k < cn; k++) xofs[dx * cn + k] = (static_cast<ptrdiff_t>(dx) * iscale_x * cn + k) * esz;
    const float q = 1.f / static_cast<float>(area);
    const ResizeAreaFastVec<T, Vec> vop(iscale_x, iscale_y, cn, src.step);

    for (int dy = 0; dy < dst.rows; dy++) {
        const T* S = src.ptr(dy * iscale_y);
        T* D = dst.ptr(dy);
        // Continues after the elements the 2x2 kernel has written. For byte images in its fast
        // mode that is the whole row.
        int dx = vop(S, D, dwidth);
        const uchar* Sb = reinterpret_cast<const uchar*>(S);
        for (; dx < dwidth; dx++) {
            const uchar* s = Sb + xofs[dx];
            auto at = [&](int k) { return *reinterpret_cast<const T*>(s + ofs[k]); };
            if constexpr (std::is_same_v<T, uchar>) {
                int sum = 0;
                for (int k = 0; k < area; k++) sum += at(k);
                // The byte sum is exact, so the single multiplication by q and the rounding decide
                // the result.
                D[dx] = sat8(roundF(static_cast<float>(sum) * q));
            } else {
                float total = 0;
                int k = 0;
                // Float addition depends on grouping, so regrouping these terms could change the
                // last bits of the mean.
                for (; k <= area - 4; k += 4) total += ((at(k) + at(k + 1)) + at(k + 2)) + at(k + 3);
                for (; k < area; k++) total += at(k);
                D[dx] = q * total;
            }
        }
    }
}

// Other shrink factors: fractional coverage tables.
template <typename T, int cn, bool Vec>
void resizeAreaTable(const Mat_<T, cn>& src, Mat_<T, cn>& dst, double scale_x, double scale_y) {
    VYN_ASSERT(cn <= 4);
    const int dwidth = dst.cols * cn;
    // One allocation holds both tables: 2 * src.cols entries for x, then 2 * src.rows for y. These
    // are the limits computeResizeAreaTab checks against.
    std::vector<DecimateAlpha> tabs(2 * (static_cast<size_t>(src.cols) + src.rows));
    DecimateAlpha* xtab = tabs.data();
    DecimateAlpha* ytab = xtab + 2 * static_cast<size_t>(src.cols);
    // Passing cn makes the x entries element offsets. The y table passes 1, so its entries are
    // plain row numbers.
    const int xtab_size = computeResizeAreaTab<int>(src.cols, dst.cols, cn, scale_x, xtab);
    const int ytab_size = computeResizeAreaTab<int>(src.rows, dst.rows, 1, scale_y, ytab);
    std::vector<int> tabofs(static_cast<size_t>(dst.rows) + 1);
    // This also checks, before a pixel is written, that the destination rows in ytab follow one
    // another without gaps.
    detail::groupAreaRows(ytab, ytab_size, dst.rows, tabofs.data());

    std::vector<float> bufv(dwidth + 4, 0.f), sumv(dwidth + 4, 0.f);
    float* buf = bufv.data();
    float* sum = sumv.data();

    // Converts the finished sums of one destination row to pixels. It does not clear sum, because
    // the next row overwrites it.
    auto writeRow = [&](int dy) {
        T* D = dst.ptr(dy);
        int x = 0;
#if VYN_RESIZE_SSE2
        if constexpr (Vec && std::is_same_v<T, uchar>) {
            for (; x <= dwidth - 8; x += 8) storeRoundSat8(D + x, _mm_loadu_ps(sum + x), _mm_loadu_ps(sum + x + 4));
        } else if constexpr (Vec) {
            for (; x <= dwidth - 4; x += 4) _mm_storeu_ps(reinterpret_cast<float*>(D + x), _mm_loadu_ps(sum + x));
        }
#endif
        for (; x < dwidth; x++) D[x] = areaResult<T>(sum[x]);
    };

    // Walks the vertical entries in order. buf holds the horizontally reduced current source row,
    // and sum gathers the weighted rows of the current destination row.
    int prevSy = -1, prevDy = -1;
    for (int j = 0; j < ytab_size; j++) {
        const int sy = ytab[j].si, dy = ytab[j].di;
        const float beta = ytab[j].alpha;
        // Neighbouring destination rows can share a source row at their boundary. Reducing 5 rows
        // to 2, source row 2 ends row 0 and starts row 1, and buf is used for both.
        if (sy != prevSy) {
            // The same source row in consecutive entries gives the same row sums.
            const T* S = src.ptr(sy);
            // The entries are added into buf below, so what the previous source row left must be
            // cleared first.
            std::fill(buf, buf + dwidth, 0.f);
            if constexpr (cn == 1) {
                int k = 0;
                while (k < xtab_size) {
                    const int di = xtab[k].di;
                    float v = buf[di];
                    // Entries for one destination element are adjacent, so the sum is kept in a
                    // local and stored once per element.
                    do {
                        v += static_cast<float>(S[xtab[k].si]) * xtab[k].alpha;
                        k++;
                    } while (k < xtab_size && xtab[k].di == di);
                    buf[di] = v;
                }
            } else {
                for (int k = 0; k < xtab_size; k++) {
                    const int dxn = xtab[k].di, sxn = xtab[k].si;
                    const float a = xtab[k].alpha;
                    for (int c = 0; c < cn; c++) buf[dxn + c] += static_cast<float>(S[sxn + c]) * a;
                }
            }
            prevSy = sy;
        }
        int x = 0;
        // For the first entry prevDy is still -1, which would look like a change of row. The j ==
        // 0 test sends it here, where sum is still zero from its construction.
        if (j == 0 || dy == prevDy) {
#if VYN_RESIZE_SSE2
            if constexpr (Vec) {
                const __m128 b = _mm_set1_ps(beta);
                for (; x <= dwidth - 4; x += 4)
                    _mm_storeu_ps(sum + x, _mm_add_ps(_mm_loadu_ps(sum + x), _mm_mul_ps(b, _mm_loadu_ps(buf + x))));
            }
#endif
            for (; x < dwidth; x++) sum[x] += beta * buf[x];
        } else {
            // A new destination row starts, so the finished one is written before its sums are
            // replaced. The assignment below starts the new row without a separate clear.
            writeRow(prevDy);
#if VYN_RESIZE_SSE2
            if constexpr (Vec) {
                const __m128 b = _mm_set1_ps(beta);
                for (; x <= dwidth - 4; x += 4) _mm_storeu_ps(sum + x, _mm_mul_ps(b, _mm_loadu_ps(buf + x)));
            }
#endif
            for (; x < dwidth; x++) sum[x] = beta * buf[x];
        }
        prevDy = dy;
    }
    // The last row has no following entry to trigger its write.
    if (prevDy >= 0) writeRow(prevDy);
}

// Chooses among three methods: block means for whole shrink factors, coverage tables for other
// shrink factors, and two-tap tables as soon as either axis is enlarged.
template <typename T, int cn, bool Vec>
void resizeAreaImpl(const Mat_<T, cn>& src, Mat_<T, cn>& dst) {
    const double inv_scale_x = static_cast<double>(dst.cols) / src.cols;
    const double inv_scale_y = static_cast<double>(dst.rows) / src.rows;
    const double scale_x = 1. / inv_scale_x, scale_y = 1. / inv_scale_y;
    const int iscale_x = roundD(scale_x), iscale_y = roundD(scale_y);
    // The scale comes from two divisions, so a whole factor is recognised within a small tolerance
    // rather than by exact equality.
    const bool isWhole = std::abs(scale_x - iscale_x) < DBL_EPSILON && std::abs(scale_y - iscale_y) < DBL_EPSILON;
    if (scale_x >= 1 && scale_y >= 1) {
        // Whole factors mean the blocks tile the source exactly; the size test
        // only guards the block reads.
        if (isWhole && static_cast<int64_t>(iscale_x) * dst.cols <= src.cols &&
            static_cast<int64_t>(iscale_y) * dst.rows <= src.rows)
            resizeAreaFast<T, cn, Vec>(src, dst, iscale_x, iscale_y);
        else
            resizeAreaTable<T, cn, Vec>(src, dst, scale_x, scale_y);
        return;
    }
    // The area tables give a destination pixel one source pixel, or a mix of two where it
    // straddles their border, and the linear passes can apply that directly.
    const auto t = detail::buildResizeTables<typename ResizeTypes<T>::AT>(src.rows, src.cols, dst.rows, dst.cols, cn,
                                                                          INTER_AREA);
    resizeLinearRows<T, cn, Vec>(src, dst, t.xofs.data(), t.alpha.data(), t.yofs.data(), t.beta.data(), t.xmin,
                                 t.xmax);
}

template <typename T, int cn, bool Vec>
int resizeDispatch(const Mat_<T, cn>& src, Mat_<T, cn>& dst, int interpolation) {
    typedef ResizeTypes<T> RT;
    typedef typename RT::WT WT;
    typedef typename RT::AT AT;
    typedef typename RT::CastOp CastOp;
    // Computed in the same way as in buildResizeTables, so both work from identical scale values.
    const double inv_scale_x = static_cast<double>(dst.cols) / src.cols;
    const double inv_scale_y = static_cast<double>(dst.rows) / src.rows;
    const double scale_x = 1. / inv_scale_x, scale_y = 1. / inv_scale_y;

    switch (interpolation) {
        case INTER_NEAREST:
            resizeNearest(src, dst, scale_x, scale_y);
            return 0;
        case INTER_LINEAR: {
            const int iscale_x = roundD(scale_x), iscale_y = roundD(scale_y);
            // At exactly half size each linear sample lies midway between two pixels on both axes,
            // so it is the mean of a 2x2 block. The faster block code takes over.
            if (iscale_x == 2 && iscale_y == 2 && std::abs(scale_x - 2) < DBL_EPSILON &&
                std::abs(scale_y - 2) < DBL_EPSILON) {
                resizeAreaImpl<T, cn, Vec>(src, dst);
                return 0;
            }
            const auto t = detail::buildResizeTables<AT>(src.rows, src.cols, dst.rows, dst.cols, cn, INTER_LINEAR);
            resizeLinearRows<T, cn, Vec>(src, dst, t.xofs.data(), t.alpha.data(), t.yofs.data(), t.beta.data(),
                                         t.xmin, t.xmax);
            return 0;
        }
        case INTER_CUBIC: {
            const auto t = detail::buildResizeTables<AT>(src.rows, src.cols, dst.rows, dst.cols, cn, INTER_CUBIC);
            resizeGeneric<T, WT, AT, cn, 4>(src, dst, t.xofs.data(), t.alpha.data(), t.yofs.data(), t.beta.data(),
                                            t.xmin, t.xmax, HResizeCubic<T, WT, AT, Vec>(),
                                            VResizeCubic<T, WT, AT, CastOp, Vec>(), RT::ONE);
            return 0;
        }
        case INTER_AREA:
            resizeAreaImpl<T, cn, Vec>(src, dst);
            return 0;
        // resizeImpl admits modes 0 to 4, and the one not named above is Lanczos.
        default: {
            const auto t = detail::buildResizeTables<AT>(src.rows, src.cols, dst.rows, dst.cols, cn, INTER_LANCZOS4);
            resizeGeneric<T, WT, AT, cn, 8>(src, dst, t.xofs.data(), t.alpha.data(), t.yofs.data(), t.beta.data(),
                                            t.xmin, t.xmax, HResizeLanczos4<T, WT, AT, Vec>(),
                                            VResizeLanczos4<T, WT, AT, CastOp, Vec>(), RT::ONE);
            return 0;
        }
    }
}

// Shared checks of every entry point. Sizes below 4 are refused by the
// library's contract; the memory checks keep a malformed header from being
// read or written out of bounds.
template <typename T, int cn>
void checkResizeArgs(const Mat_<T, cn>& src, const Mat_<T, cn>& dst) {
    VYN_ASSERT(src.rows >= 4 && src.cols >= 4 && dst.rows >= 4 && dst.cols >= 4);
    // Row sizes are computed in 64 bits and compared with step, which counts bytes. A step shorter
    // than a row is refused.
    const int64_t srcRow = static_cast<int64_t>(src.cols) * cn * sizeof(T);
    const int64_t dstRow = static_cast<int64_t>(dst.cols) * cn * sizeof(T);
    VYN_ASSERT(src.data != nullptr && dst.data != nullptr && src.step >= srcRow && dst.step >= dstRow);
}

}  // namespace

// ---------------------------------------------------------------- entry points

template <typename T, typename DT, typename WT, typename AT, int cn>
void resizeGeneric_Linear(const Mat_<T, cn>& src, Mat_<DT, cn>& dst, const int* xofs, const AT* alpha,
                          const int* yofs, const AT* beta, int xmin, int xmax, bool vectorized) {
    // The caller supplies the tables, which must follow the layout of buildResizeTables: one
    // offset and two weights per element, with xmin and xmax in pixels. No sizes are checked on
    // this path.
    static_assert(std::is_same_v<T, DT>, "source and destination share the element type");
    if (vectorized)
        resizeLinearRows<T, cn, true>(src, dst, xofs, alpha, yofs, beta, xmin, xmax);
    else
        resizeLinearRows<T, cn, false>(src, dst, xofs, alpha, yofs, beta, xmin, xmax);
}

// Always uses area mode. Unlike resizeImpl it has no copy shortcut for equal sizes, which run as
// 1x1 blocks.
template <typename T, int cn>
int resize_area(const Mat_<T, cn>& src, Mat_<T, cn>& dst) {
    checkResizeArgs(src, dst);
    resizeAreaImpl<T, cn, true>(src, dst);
    return 0;
}

namespace detail {

template <typename T, int cn>
int resizeImpl(const Mat_<T, cn>& src, Mat_<T, cn>& dst, int interpolation, bool vectorized) {
    // The unsigned comparison also rejects negative modes.
    VYN_ASSERT(static_cast<unsigned>(interpolation) < 5u);
    checkResizeArgs(src, dst);
    // Equal sizes are copied whatever the mode, so no filter touches the pixels.
    if (src.rows == dst.rows && src.cols == dst.cols) {
        // Row by row into the caller's memory, whatever the two row steps.
        const size_t rowBytes = static_cast<size_t>(src.cols) * cn * sizeof(T);
        // The same data pointer and step mean both headers describe the same pixels, so there is
        // nothing to copy. Otherwise memmove tolerates a source row that overlaps its destination.
        if (src.data != dst.data || src.step != dst.step)
            for (int r = 0; r < src.rows; r++) std::memmove(dst.ptr(r), src.ptr(r), rowBytes);
        return 0;
    }
    // Turns the run-time flag into the template parameter, so the loops below contain no test for
    // it.
    return vectorized ? resizeDispatch<T, cn, true>(src, dst, interpolation)
                      : resizeDispatch<T, cn, false>(src, dst, interpolation);
}

template int resizeImpl<uchar, 1>(const Mat_<uchar, 1>&, Mat_<uchar, 1>&, int, bool);
template int resizeImpl<float, 1>(const Mat_<float, 1>&, Mat_<float, 1>&, int, bool);

}  // namespace detail

// Public entry, which asks for the vector loops.
template <typename T, int cn>
int resize(const Mat_<T, cn>& src, Mat_<T, cn>& dst, int interpolation) {
    return detail::resizeImpl(src, dst, interpolation, true);
}

// Just single-channel byte and float images are instantiated, although the templates are written
// for other channel counts too.
template int resize<uchar, 1>(const Mat_<uchar, 1>&, Mat_<uchar, 1>&, int);
template int resize<float, 1>(const Mat_<float, 1>&, Mat_<float, 1>&, int);
template int resize_area<uchar, 1>(const Mat_<uchar, 1>&, Mat_<uchar, 1>&);
template int resize_area<float, 1>(const Mat_<float, 1>&, Mat_<float, 1>&);
template void resizeGeneric_Linear<uchar, uchar, int, short, 1>(const Mat_<uchar, 1>&, Mat_<uchar, 1>&, const int*,
                                                                const short*, const int*, const short*, int, int,
                                                                bool);
template void resizeGeneric_Linear<float, float, float, float, 1>(const Mat_<float, 1>&, Mat_<float, 1>&,
                                                                  const int*, const float*, const int*, const float*,
                                                                  int, int, bool);

// Both settings of Vec are instantiated, so the vector and scalar forms can be linked and
// compared.
template struct HResizeLinear<uchar, int, short, true>;
template struct HResizeLinear<uchar, int, short, false>;
template struct HResizeLinear<float, float, float, true>;
template struct HResizeLinear<float, float, float, false>;
template struct HResizeCubic<uchar, int, short, true>;
template struct HResizeCubic<uchar, int, short, false>;
template struct HResizeCubic<float, float, float, true>;
template struct HResizeCubic<float, float, float, false>;
template struct HResizeLanczos4<uchar, int, short, true>;
template struct HResizeLanczos4<uchar, int, short, false>;
template struct HResizeLanczos4<float, float, float, true>;
template struct HResizeLanczos4<float, float, float, false>;
// The literal 22 must equal INTER_RESIZE_COEF_BITS * 2, the shift used in ResizeTypes<uchar>.
// Otherwise these would be different types from the ones the resize code uses.
template struct VResizeLinear<uchar, int, short, FixedPtCast<int, uchar, 22>, true>;
template struct VResizeLinear<uchar, int, short, FixedPtCast<int, uchar, 22>, false>;
template struct VResizeLinear<float, float, float, Cast<float, float>, true>;
template struct VResizeLinear<float, float, float, Cast<float, float>, false>;
template struct VResizeCubic<uchar, int, short, FixedPtCast<int, uchar, 22>, true>;
template struct VResizeCubic<uchar, int, short, FixedPtCast<int, uchar, 22>, false>;
template struct VResizeCubic<float, float, float, Cast<float, float>, true>;
template struct VResizeCubic<float, float, float, Cast<float, float>, false>;
template struct VResizeLanczos4<uchar, int, short, FixedPtCast<int, uchar, 22>, true>;
template struct VResizeLanczos4<uchar, int, short, FixedPtCast<int, uchar, 22>, false>;
template struct VResizeLanczos4<float, float, float, Cast<float, float>, true>;
template struct VResizeLanczos4<float, float, float, Cast<float, float>, false>;
template struct ResizeAreaFastVec<uchar, true>;
template struct ResizeAreaFastVec<uchar, false>;
template struct ResizeAreaFastVec<float, true>;
template struct ResizeAreaFastVec<float, false>;

}  // namespace vyn
