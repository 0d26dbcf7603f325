// Fixed and automatic (Otsu, triangle) thresholds.

#include <cmath>
#include <cstring>

#include "zxing/common/FloatToInt.h"
#include "zxing/imageoperation/customcv/include/threshold.h"
#include "zxing/imageoperation/customcv/src/dst_rule.h"

namespace vyn {

namespace {

// h must hold 256 counters. Rows are reached through ptr(r), so padding bytes between rows are not
// counted.
void histogram(const Mat_<uchar, 1>& src, int h[256]) {
    std::memset(h, 0, 256 * sizeof(int));
    const size_t n = static_cast<size_t>(src.cols) * src.channels;
    for (int r = 0; r < src.rows; ++r) {
        const uchar* p = src.ptr(r);
        for (size_t i = 0; i < n; ++i) h[p[i]]++;
    }
}

// Tries each gray level as the last one of the dark class and keeps the split with the largest
// between-class variance. For four pixels 10, 10, 200, 200, levels 10 to 199 all score 0.25 * 190
// * 190 = 9025; the strict comparison keeps the first, so the result is 10.
double otsuThreshold(const Mat_<uchar, 1>& src) {
    int h[256];
    histogram(src, h);
    const double N = static_cast<double>(src.rows) * src.cols;
    const double scale = 1.0 / N;
    double mu = 0;
    for (int i = 0; i < 256; ++i) mu += i * static_cast<double>(h[i]);
    mu *= scale;
    double q1 = 0, mu1 = 0, best = 0, t = 0;
    for (int i = 0; i < 256; ++i) {
        const double p = h[i] * scale;
        // Turns the mean back into a weighted sum using the old q1, so it has to run before q1
        // takes in bin i.
        mu1 *= q1;
        q1 += p;
        const double q2 = 1.0 - q1;
        // A split with a nearly empty side would divide by about zero. An image of one gray level
        // skips every bin here and yields 0.
        if (std::min(q1, q2) < 1.1920928955078125e-7 || std::max(q1, q2) > 0.9999998807907104) continue;
        mu1 = (mu1 + i * p) / q1;
        const double mu2 = (mu - q1 * mu1) / q2;
        const double sigma = q1 * q2 * (mu1 - mu2) * (mu1 - mu2);
        if (sigma > best) {
            best = sigma;
            t = i;
        }
    }
    return t;
}

double triangleThreshold(const Mat_<uchar, 1>& src) {
    int h[256];
    histogram(src, h);
    int left = 0, right = 0, peak = 0, maxCount = 0;
    for (int i = 0; i < 256; ++i)
        if (h[i] > 0) {
            left = i;
            break;
        }
    // Steps out to an empty bin so that the line to the peak starts at height zero; at bin 0 there
    // is no room for that.
    if (left > 0) left--;
    for (int i = 255; i > 0; --i)
        if (h[i] > 0) {
            right = i;
            break;
        }
    if (right < 255) right++;
    for (int i = 0; i < 256; ++i)
        if (h[i] > maxCount) {
            maxCount = h[i];
            peak = i;
        }
    bool flipped = false;
    // The search below only runs left of the peak, so a longer right tail is mirrored first. Left
    // 10, peak 50, right 200 becomes left 55, peak 205.
    if (peak - left < right - peak) {
        flipped = true;
        for (int i = 0, j = 255; i < j; ++i, --j) std::swap(h[i], h[j]);
        left = 255 - right;
        peak = 255 - peak;
    }
    // 64-bit: counts of large images times a bin index overflow 32 bits.
    const int64_t a = h[peak];
    // a * i + b * h[i] grows with the distance of bin i below the line from (left, 0) to the peak.
    // The constant a * left is dropped, being the same for each bin.
    const int64_t b = left - peak;
    int t = left;
    int64_t best = 0;
    for (int i = left + 1; i <= peak; ++i) {
        const int64_t d = a * i + b * h[i];
        if (d > best) {
            best = d;
            t = i;
        }
    }
    // This step toward the tail comes before mirroring back: 100 becomes 99, then 156 if flipped.
    // With left at 0 and no bin winning, the result is -1, which the caller handles as below the
    // byte range.
    t--;
    if (flipped) t = 255 - t;
    return t;
}

// floor by rounding half away from zero, then stepping down when that overshot.
int floorOf(double v) {
    // For -0.3 this gives 0, which is above v, so the result is -1; 2.7 gives 3 and then 2.
    const int r = zxing::common::truncateToInt(v >= 0 ? v + 0.5 : v - 0.5);
    return static_cast<double>(r) > v ? r - 1 : r;
}

int roundOf(double v) { return zxing::common::truncateToInt(v >= 0 ? v + 0.5 : v - 0.5); }

// Rows that already share memory are skipped, and memmove allows partial overlap. The size comes
// from src, so dst must be at least as large.
void copyImage(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst) {
    const size_t n = static_cast<size_t>(src.cols) * src.channels;
    for (int r = 0; r < src.rows; ++r)
        if (src.ptr(r) != dst.ptr(r)) std::memmove(dst.ptr(r), src.ptr(r), n);
}

void fillImage(Mat_<uchar, 1>& dst, uchar v) {
    const size_t n = static_cast<size_t>(dst.cols) * dst.channels;
    for (int r = 0; r < dst.rows; ++r) std::memset(dst.ptr(r), v, n);
}

}  // namespace

template <>
double threshold<float, 1>(const Mat_<float, 1>& src, Mat_<float, 1>& dst, double thresh, double maxval, int type) {
    detail::prepareDestination(dst, src.rows, src.cols);
    const int automatic = type & ~THRESH_MASK;
    // Float images have no 256-bin histogram, so the automatic modes are refused and only the
    // given threshold works.
    VYN_ASSERT(automatic != 8 && automatic != 16 && automatic != 24);
    VYN_ASSERT(src.rows >= 1 && dst.rows >= 1);
    const int kind = type & THRESH_MASK;
    if (kind > THRESH_TOZERO_INV) throw VYNErrorException();
    const float t = static_cast<float>(thresh);
    const float m = static_cast<float>(maxval);
    const size_t n = static_cast<size_t>(src.cols) * src.channels;
    for (int r = 0; r < src.rows; ++r) {
        const float* s = src.ptr(r);
        float* d = dst.ptr(r);
        for (size_t i = 0; i < n; ++i) {
            const float v = s[i];
            switch (kind) {
                case THRESH_BINARY: d[i] = v > t ? m : 0.f; break;
                // A NaN pixel fails both v > t and v <= t, so it becomes 0 in both binary kinds.
                case THRESH_BINARY_INV: d[i] = v <= t ? m : 0.f; break;
                case THRESH_TRUNC: d[i] = v > t ? t : v; break;
                case THRESH_TOZERO: d[i] = v > t ? v : 0.f; break;
                default: d[i] = v <= t ? v : 0.f; break;
            }
        }
    }
    return 0.0;
}

template <>
double threshold<uchar, 1>(const Mat_<uchar, 1>& src, Mat_<uchar, 1>& dst, double thresh, double maxval, int type) {
    detail::prepareDestination(dst, src.rows, src.cols);
    if (type >= 8 && type <= 15) {
        thresh = otsuThreshold(src);
        type &= THRESH_MASK;
    } else if (type >= 16 && type <= 23) {
        thresh = triangleThreshold(src);
        type &= THRESH_MASK;
    } else if (type >= 24 && type <= 31) {
        throw VYNAssertException();
    }
    const int kind = type & THRESH_MASK;
    // Pixels are integers, so comparing with the floor gives the same answer as comparing with
    // thresh: for 127.6, pixel 128 is above and 127 is not.
    const int it = floorOf(thresh);
    const uchar im = sat8(kind == THRESH_TRUNC ? it : roundOf(maxval));

    // Outside 0..254 all bytes fall on the same side of the threshold, so the result is a constant
    // or a copy and no table is needed.
    if (it < 0 || it >= 255) {
        enum { Zero, Max, Copy } action;
        const bool high = it >= 255;
        switch (kind) {
            case THRESH_BINARY: action = high ? Zero : Max; break;
            case THRESH_BINARY_INV: action = high ? Max : Zero; break;
            case THRESH_TRUNC: action = high ? Copy : Zero; break;
            case THRESH_TOZERO: action = high ? Zero : Copy; break;
            case THRESH_TOZERO_INV: action = high ? Copy : Zero; break;
            default: action = Copy; break;
        }
        if (action == Copy)
            copyImage(src, dst);
        else
            fillImage(dst, action == Max ? im : 0);
        return it;
    }

    if (kind > THRESH_TOZERO_INV) throw VYNErrorException();
    uchar tab[256];
    for (int i = 0; i < 256; ++i) {
        const bool above = i > it;
        switch (kind) {
            case THRESH_BINARY: tab[i] = above ? im : 0; break;
            case THRESH_BINARY_INV: tab[i] = above ? 0 : im; break;
            case THRESH_TRUNC: tab[i] = above ? im : static_cast<uchar>(i); break;
            case THRESH_TOZERO: tab[i] = above ? static_cast<uchar>(i) : 0; break;
            default: tab[i] = above ? 0 : static_cast<uchar>(i); break;
        }
    }
    const size_t n = static_cast<size_t>(src.cols) * src.channels;
    for (int r = 0; r < src.rows; ++r) {
        const uchar* s = src.ptr(r);
        uchar* d = dst.ptr(r);
        for (size_t i = 0; i < n; ++i) d[i] = tab[s[i]];
    }
    return 0.0;
}

}  // namespace vyn
