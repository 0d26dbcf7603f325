// Whole-image statistics and min-max normalisation.

#include <cmath>
#include <cstdio>

#include "zxing/imageoperation/customcv/include/stats.h"
#include "zxing/imageoperation/customcv/src/dst_rule.h"

namespace vyn {

// Scans the elements in row order and keeps one minimum and one maximum across all channels, not
// one pair per channel. The comparisons are strict, so the first of several equal extremes
// supplies the location, and a NaN element fails both tests and is passed over. minVal is
// required; the other three outputs may be null.
template <typename T, int cn>
int minMaxLoc(const Mat_<T, cn>& src, double* minVal, double* maxVal, Point_<int>* minLoc, Point_<int>* maxLoc,
              const Mat_<uchar, 1>& mask) {
    VYN_ASSERT(minVal != nullptr);
    // If no element is visited, because src is empty or the mask is all zero, these starting
    // values are returned along with locations of (-1, -1).
    double mn = 2147483647.0, mx = -2147483648.0;
    Point_<int> mnAt(-1, -1), mxAt(-1, -1);
    const bool masked = !mask.empty();
    if (masked) VYN_ASSERT(mask.rows == src.rows && mask.cols == src.cols);
    const int n = src.cols * src.channels;
    for (int r = 0; r < src.rows && src.data != nullptr; ++r) {
        const T* p = src.ptr(r);
        const uchar* m = masked ? mask.ptr(r) : nullptr;
        for (int i = 0; i < n; ++i) {
            // The mask holds one entry per pixel, so the element index is divided by the channel
            // count: with 3 channels, elements 3 to 5 all consult column 1.
            if (m != nullptr && m[i / src.channels] == 0) continue;
            const double v = static_cast<double>(p[i]);
            if (v < mn) {
                mn = v;
                mnAt = Point_<int>(i / src.channels, r);
            }
            if (v > mx) {
                mx = v;
                mxAt = Point_<int>(i / src.channels, r);
            }
        }
    }
    *minVal = mn;
    if (maxVal != nullptr) *maxVal = mx;
    if (minLoc != nullptr) *minLoc = mnAt;
    if (maxLoc != nullptr) *maxLoc = mxAt;
    return 0;
}

// Maps the range found by minMaxLoc linearly onto the range between alpha and beta. Only
// NORM_MINMAX gets that far; other norm types throw, after dst has already been prepared.
template <typename ST, typename DT, int cn>
int normalize(const Mat_<ST, cn>& src, Mat_<DT, cn>& dst, double alpha, double beta, int normType,
              const Mat_<uchar, 1>& mask) {
    detail::prepareDestination(dst, src.rows, src.cols);
    if (normType == NORM_INF || normType == NORM_L1 || normType == NORM_L2) {
        std::fputs("Error: normalize norm no impl\n", stderr);
        throw VYNAssertException();
    }
    if (normType != NORM_MINMAX) throw VYNErrorException();

    double smin = 0, smax = 0;
    minMaxLoc(src, &smin, &smax, nullptr, nullptr, mask);
    // Sorting the bounds lets alpha and beta come in either order.
    const double lo = std::min(alpha, beta), hi = std::max(alpha, beta);
    const double range = smax - smin;
    // A flat image gets scale 0, which avoids dividing by zero and sends each written element to
    // lo.
    const double scale = range > 2.220446049250313e-16 ? (hi - lo) / range : 0.0;
    // For source values 50 to 150 and bounds 0 and 255, scale is 2.55 and shift is -127.5, so 50
    // maps to 0 and 150 to 255.
    const double shift = lo - smin * scale;

    const bool masked = !mask.empty();
    if (masked) VYN_ASSERT(mask.rows >= dst.rows && mask.cols >= dst.cols);
    // Written through dst's own row step, so a view destination keeps its
    // memory; masked-out elements keep their values.
    const int n = src.cols * src.channels;
    for (int r = 0; r < src.rows; ++r) {
        const ST* s = src.ptr(r);
        DT* d = dst.ptr(r);
        const uchar* m = masked ? mask.ptr(r) : nullptr;
        for (int i = 0; i < n; ++i) {
            if (m != nullptr && m[i / src.channels] == 0) continue;
            const double prod = scale * static_cast<double>(s[i]);
            d[i] = saturateCast<DT>(shift + prod);
        }
    }
    return 0;
}

template int minMaxLoc<float, 1>(const Mat_<float, 1>&, double*, double*, Point_<int>*, Point_<int>*,
                                 const Mat_<uchar, 1>&);
template int minMaxLoc<uchar, 1>(const Mat_<uchar, 1>&, double*, double*, Point_<int>*, Point_<int>*,
                                 const Mat_<uchar, 1>&);
template int normalize<float, float, 1>(const Mat_<float, 1>&, Mat_<float, 1>&, double, double, int,
                                        const Mat_<uchar, 1>&);
template int normalize<float, uchar, 1>(const Mat_<float, 1>&, Mat_<uchar, 1>&, double, double, int,
                                        const Mat_<uchar, 1>&);

}  // namespace vyn

// Takes two passes because the squared deviations need the finished mean. The divisor is the full
// pixel count, not one less: pixels 2 and 4 give mean 3 and stddev 1.
void meanStdDev(vyn::Mat_<unsigned char, 1>& src, double& mean, double& stddev) {
    // Row by row through the step, so views give the statistics of their own pixels.
    const double n = static_cast<double>(src.rows) * src.cols;
    double sum = 0;
    for (int r = 0; r < src.rows && src.data != nullptr; ++r) {
        const unsigned char* p = src.ptr(r);
        for (int c = 0; c < src.cols; ++c) sum += p[c];
    }
    mean = sum / n;
    double sq = 0;
    for (int r = 0; r < src.rows && src.data != nullptr; ++r) {
        const unsigned char* p = src.ptr(r);
        for (int c = 0; c < src.cols; ++c) {
            const double d = p[c] - mean;
            sq += d * d;
        }
    }
    stddev = std::sqrt(sq / n);
}
