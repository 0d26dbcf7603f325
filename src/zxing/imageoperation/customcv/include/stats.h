#pragma once
// Whole-image statistics and min-max normalisation. All of them read views
// through their row step.
//   double lo, hi; vyn::Point at;
//   vyn::minMaxLoc(img, &lo, &hi, nullptr, &at);
//   vyn::normalize(floatImg, byteImg, 0, 255, vyn::NORM_MINMAX);

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn {

enum NormTypes { NORM_INF = 1, NORM_L1 = 2, NORM_L2 = 4, NORM_MINMAX = 32 };

// Smallest and largest value with their first positions (column, row), over
// the pixels whose mask byte is non-zero when a mask is given (it must have
// src's size). minVal is required; the others may be null. Without any
// visited pixel: min 2147483647, max -2147483648, locations (-1, -1).
template <typename T, int cn>
int minMaxLoc(const Mat_<T, cn>& src, double* minVal, double* maxVal = nullptr, Point_<int>* minLoc = nullptr,
              Point_<int>* maxLoc = nullptr, const Mat_<unsigned char, 1>& mask = Mat_<unsigned char, 1>());

// dst = src scaled to [min(alpha, beta), max(alpha, beta)] (NORM_MINMAX only);
// with a mask only the masked elements of dst are written.
template <typename ST, typename DT, int cn>
int normalize(const Mat_<ST, cn>& src, Mat_<DT, cn>& dst, double alpha = 1, double beta = 0,
              int normType = NORM_MINMAX, const Mat_<unsigned char, 1>& mask = Mat_<unsigned char, 1>());

}  // namespace vyn

// Mean and population standard deviation of a grey image (NaN for no pixels).
void meanStdDev(vyn::Mat_<unsigned char, 1>& src, double& mean, double& stddev);

namespace vyn {
using ::meanStdDev;
}  // namespace vyn
