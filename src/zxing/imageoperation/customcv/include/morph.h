#pragma once
// Detection toolbox of the image library: the filter engine, separable linear
// filters (linearfilter.h), grey-level morphology (this header) and point-set
// geometry (geometry.h).
//
// Morphology of one-channel 8-bit images over a structuring element (nonzero
// bytes are members):
//   vyn::Mat_<unsigned char, 1> k(5, 5);
//   vyn::getStructuringElement(k, vyn::MORPH_RECT, vyn::Size(5, 5), vyn::Point(-1, -1));
//   vyn::dilate(mask, closed, k, vyn::Point(-1, -1), 1, vyn::BORDER_CONSTANT, vyn::morphologyDefaultBorderValue());
//   vyn::erode(closed, closed, k, vyn::Point(-1, -1), 1, vyn::BORDER_CONSTANT, vyn::morphologyDefaultBorderValue());
// Rectangles run as a row pass and a column pass; other shapes through a 2-D
// filter. The default border value means "no effect": 0 for dilation, 255 for
// erosion.

#include <vector>

#include "zxing/imageoperation/customcv/include/border.h"
#include "zxing/imageoperation/customcv/include/core.h"
#include "zxing/imageoperation/customcv/include/filterengine.h"
#include "zxing/imageoperation/customcv/include/geometry.h"
#include "zxing/imageoperation/customcv/include/linearfilter.h"

namespace vyn {

enum MorphShapes { MORPH_RECT = 0, MORPH_CROSS = 1, MORPH_ELLIPSE = 2 };
enum MorphTypes { MORPH_ERODE = 0, MORPH_DILATE = 1 };

// Entry i = clamp(i - 256, 0, 255).
extern const uchar icvSaturate8u_cv[768];

// Branch-free minimum and maximum of two bytes through the saturation table.
template <typename T>
struct MinOp;
template <>
struct MinOp<uchar> {
    typedef uchar rtype;
    uchar operator()(uchar a, uchar b) const { return static_cast<uchar>(a - icvSaturate8u_cv[a - b + 256]); }
};
template <typename T>
struct MaxOp;
template <>
struct MaxOp<uchar> {
    typedef uchar rtype;
    uchar operator()(uchar a, uchar b) const { return static_cast<uchar>(a + icvSaturate8u_cv[b - a + 256]); }
};

struct MorphRowNoVec {};
struct MorphColumnNoVec {};
struct MorphNoVec {};

template <typename Op, typename VecOp>
class MorphRowFilter : public BaseRowFilter {
public:
    MorphRowFilter(int ksize_, int anchor_) {
        ksize = ksize_;
        anchor = anchor_;
    }
    void operator()(const uchar* src, uchar* dst, int width, int cn) override;
    VecOp vecOp;
};

template <typename Op, typename VecOp>
class MorphColumnFilter : public BaseColumnFilter {
public:
    MorphColumnFilter(int ksize_, int anchor_) {
        ksize = ksize_;
        anchor = anchor_;
    }
    void operator()(const uchar** src, uchar* dst, int dststep, int count, int width) override;
    VecOp vecOp;
};

template <typename Op, typename VecOp>
class MorphFilter : public BaseFilter {
public:
    MorphFilter(const Mat_<uchar, 1>& kernel, Point_<int> anchor);
    void operator()(const uchar** src, uchar* dst, int dststep, int count, int width, int cn) override;
    std::vector<Point_<int>> coords;
    std::vector<uchar*> ptrs;
    VecOp vecOp;
};

// All four components are the largest double: "the operation's neutral value".
inline Scalar_<double> morphologyDefaultBorderValue() {
    const double v = 1.7976931348623157e308;
    return Scalar_<double>(v, v, v, v);
}

// Fills kernel (already at least size.height x size.width) with a rectangle,
// cross or ellipse of 1s on 0s. Anchor (-1, -1) is the centre. Returns 0.
int getStructuringElement(Mat_<uchar, 1>& kernel, int shape, Size_<int> ksize, Point_<int> anchor = Point_<int>(-1, -1));

// Local maximum (dilate) or minimum (erode) over the element (an empty
// element is a 3 x 3 rectangle). dst is empty (then created) or of src's size;
// dst may be src. Returns 0.
template <typename T, int cn>
int dilate(const Mat_<T, cn>& src, Mat_<T, cn>& dst, const Mat_<uchar, 1>& kernel,
           Point_<int> anchor = Point_<int>(-1, -1), int iterations = 1, int borderType = BORDER_CONSTANT,
           const Scalar_<double>& borderValue = morphologyDefaultBorderValue());
template <typename T, int cn>
int erode(const Mat_<T, cn>& src, Mat_<T, cn>& dst, const Mat_<uchar, 1>& kernel,
          Point_<int> anchor = Point_<int>(-1, -1), int iterations = 1, int borderType = BORDER_CONSTANT,
          const Scalar_<double>& borderValue = morphologyDefaultBorderValue());

// 2-D minimum (op 0) or maximum (op 1) filter over the element's members.
template <typename T, int cn>
Ptr<BaseFilter> getMorphologyFilter(int op, Mat_<uchar, 1> kernel, Point_<int> anchor);

// Member positions (x = column, y = row) and values of the element, row by
// row; an element without members gives the single position (0, 0).
template <typename T, int cn>
void preprocess2DKernel(const Mat_<uchar, 1>& kernel, std::vector<Point_<int>>& coords, std::vector<uchar>& coeffs);
// Only the 8-bit single-channel form exists; declared here so that every
// compiler sees the specialisation before its first use.
template <>
void preprocess2DKernel<uchar, 1>(const Mat_<uchar, 1>& kernel, std::vector<Point_<int>>& coords,
                                  std::vector<uchar>& coeffs);

}  // namespace vyn
