// Gradient magnitude and direction.

#include <cmath>

#include "zxing/imageoperation/customcv/include/mathfuncs.h"
#include "zxing/imageoperation/customcv/src/dst_rule.h"

namespace vyn {

// Walks each row as cols * channels separate values, so interleaved channels stay apart. The
// inputs must have equal rows and columns, and the return value is 0.
template <typename T, int cn>
int magnitude(const Mat_<T, cn>& x, const Mat_<T, cn>& y, Mat_<T, cn>& dst) {
    VYN_ASSERT(x.rows == y.rows && x.cols == y.cols);
    detail::prepareDestination(dst, x.rows, x.cols);
    const int n = x.cols * x.channels;
    for (int r = 0; r < x.rows; ++r) {
        const T* px = x.ptr(r);
        const T* py = y.ptr(r);
        T* d = dst.ptr(r);
        for (int i = 0; i < n; ++i) {
            const float a = px[i], b = py[i];
            const float aa = a * a, bb = b * b;
            d[i] = std::sqrt(aa + bb);
        }
    }
    return 0;
}

namespace {
// Polynomial arctangent in degrees, [0, 360).
inline float fastAtan2Deg(float y, float x) {
    // Keeps the quotient defined when both inputs are 0: ax >= ay holds, c becomes 0 / eps = 0,
    // and the angle is 0.
    const float eps = static_cast<float>(2.220446e-16);
    const float p1 = 57.283627f, p3 = -18.667446f, p5 = 8.9140005f, p7 = -2.5397246f;
    const float ax = std::fabs(x), ay = std::fabs(y);
    float a, c, c2;
    // Dividing the smaller magnitude by the larger keeps c between 0 and 1 for the polynomial.
    // Steeper angles are taken as 90 minus the mirrored one.
    if (ax >= ay) {
        c = ay / (ax + eps);
        c2 = c * c;
        a = (((p7 * c2 + p5) * c2 + p3) * c2 + p1) * c;
    } else {
        c = ax / (ay + eps);
        c2 = c * c;
        a = 90.f - (((p7 * c2 + p5) * c2 + p3) * c2 + p1) * c;
    }
    // The two folds must run in this order. For (-1, -1), about 45 becomes 135 here and then 225
    // below.
    if (x < 0) a = 180.f - a;
    if (y < 0) a = 360.f - a;
    return a;
}
}  // namespace

template <typename T, int cn>
int phase(const Mat_<T, cn>& x, const Mat_<T, cn>& y, Mat_<T, cn>& dst, bool angleInDegrees) {
    VYN_ASSERT(x.rows == y.rows && x.cols == y.cols);
    detail::prepareDestination(dst, x.rows, x.cols);
    const int n = x.cols * x.channels;
    // Pi / 180, applied after the angle has been computed in degrees.
    const float toRad = 0.017453292f;
    for (int r = 0; r < x.rows; ++r) {
        const T* px = x.ptr(r);
        const T* py = y.ptr(r);
        T* d = dst.ptr(r);
        for (int i = 0; i < n; ++i) {
            const float a = fastAtan2Deg(py[i], px[i]);
            d[i] = angleInDegrees ? a : a * toRad;
        }
    }
    return 0;
}

template int magnitude<float, 1>(const Mat_<float, 1>&, const Mat_<float, 1>&, Mat_<float, 1>&);
template int phase<float, 1>(const Mat_<float, 1>&, const Mat_<float, 1>&, Mat_<float, 1>&, bool);

}  // namespace vyn
