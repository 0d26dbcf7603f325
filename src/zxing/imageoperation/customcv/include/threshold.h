#pragma once
// Fixed and automatic thresholds of grey and float images.
//   vyn::threshold(src, dst, 127, 255, vyn::THRESH_BINARY);
//   vyn::threshold(src, dst, 0, 255, vyn::THRESH_BINARY | vyn::THRESH_OTSU);  // grey images only

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn {

enum ThresholdTypes {
    THRESH_BINARY = 0,      // maxval when s > t, else 0
    THRESH_BINARY_INV = 1,  // maxval when s <= t, else 0
    THRESH_TRUNC = 2,       // t when s > t, else s
    THRESH_TOZERO = 3,      // s when s > t, else 0
    THRESH_TOZERO_INV = 4,  // s when s <= t, else 0
    THRESH_MASK = 7,
    THRESH_OTSU = 8,        // t from the histogram (Otsu)
    THRESH_TRIANGLE = 16    // t from the histogram (triangle method)
};

// dst = src thresholded. dst must be empty (it is then created at src's size)
// or of src's size. The byte version returns the integer threshold when the
// result is uniform or a copy, otherwise 0; the float version returns 0.
template <typename T, int cn>
double threshold(const Mat_<T, cn>& src, Mat_<T, cn>& dst, double thresh, double maxval, int type);

template <>
double threshold<unsigned char, 1>(const Mat_<unsigned char, 1>& src, Mat_<unsigned char, 1>& dst, double thresh,
                                   double maxval, int type);
template <>
double threshold<float, 1>(const Mat_<float, 1>& src, Mat_<float, 1>& dst, double thresh, double maxval, int type);

}  // namespace vyn
