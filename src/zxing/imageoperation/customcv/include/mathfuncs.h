#pragma once
// Element-wise gradient magnitude and direction of float images.
//   vyn::magnitude(gx, gy, mag);
//   vyn::phase(gx, gy, angle, true);  // degrees in [0, 360)

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn {

// dst = sqrt(x^2 + y^2) in float. x and y must have the same size; dst must be
// empty (then created) or of that size.
template <typename T, int cn>
int magnitude(const Mat_<T, cn>& x, const Mat_<T, cn>& y, Mat_<T, cn>& dst);

// dst = direction of (x, y), by a polynomial arctangent (about 0.01 degree
// accurate), in degrees [0, 360) or radians.
template <typename T, int cn>
int phase(const Mat_<T, cn>& x, const Mat_<T, cn>& y, Mat_<T, cn>& dst, bool angleInDegrees = false);

}  // namespace vyn
