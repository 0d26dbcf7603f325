#pragma once
// Separable linear filtering of one-channel 8-bit images into float images,
// derivatives and the box mean.
//
//   vyn::Mat_<float, 1> gx(img.rows, img.cols);
//   vyn::Sobel(img, gx, 1, 0, 0, vyn::BORDER_REFLECT_101);   // 3-tap Scharr-weighted x derivative
//   vyn::sepFilter2D(img, out, kx, ky, vyn::Point(-1, -1), 0.0, vyn::BORDER_REPLICATE);
//   blur(img, img, 5);                                       // rounded 5x5 mean, in place
//
// Destinations must already have the source's size. Failed preconditions
// throw VYNAssertException; an unknown border mode VYNErrorException.

#include <cstddef>

#include "zxing/imageoperation/customcv/include/filterengine.h"

namespace vyn {

// Pixel type codes: depth in bits 0-2, channel count - 1 in bits 3-11.
enum { VYN_8U = 0, VYN_16S = 3, VYN_32S = 4, VYN_32F = 5 };
inline int typeDepth(int type) { return type & 7; }
inline int typeChannels(int type) { return ((type & 0xFF8) >> 3) + 1; }
inline int makeType(int depth, int cn) { return (depth & 7) + ((cn - 1) << 3); }

// Kernel classification flags.
enum KernelTypes { KERNEL_SYMMETRICAL = 1, KERNEL_ASYMMETRICAL = 2, KERNEL_SMOOTH = 4, KERNEL_INTEGER = 8 };

int getKernelType(const Mat_<float, 1>& kernel, Point_<int> anchor);

// Empty vector-operation tags (the loops pick their vector code at run time).
struct RowNoVec {};
struct SymmColumnSmallNoVec {};

// dst[x] = k[0] src[x] + k[1] src[x + cn] + ..., summed in kernel order.
template <typename ST, typename DT, typename VecOp>
class RowFilter : public BaseRowFilter {
public:
    RowFilter(const Mat_<float, 1>& kernel, int anchor, const VecOp& vecOp = VecOp());
    void operator()(const uchar* src, uchar* dst, int width, int cn) override;
    Mat_<float, 1> kernel;
    VecOp vecOp;
};

// out = delta + k[0] S0 + k[1] S1 + ..., summed in kernel order.
template <typename CastOp, typename VecOp>
class ColumnFilter : public BaseColumnFilter {
public:
    ColumnFilter(const Mat_<float, 1>& kernel, int anchor, double delta, const CastOp& castOp = CastOp(),
                 const VecOp& vecOp = VecOp());
    void operator()(const uchar** src, uchar* dst, int dststep, int count, int width) override;
    Mat_<float, 1> kernel;
    float delta;
    CastOp castOp0;
    VecOp vecOp;
};

template <typename CastOp, typename VecOp>
class SymmColumnFilter : public ColumnFilter<CastOp, VecOp> {
public:
    SymmColumnFilter(const Mat_<float, 1>& kernel, int anchor, double delta, int symmetryType,
                     const CastOp& castOp = CastOp(), const VecOp& vecOp = VecOp())
        : ColumnFilter<CastOp, VecOp>(kernel, anchor, delta, castOp, vecOp), symmetryType(symmetryType) {}
    int symmetryType;
};

// Three-tap symmetric or antisymmetric column filter without multiplications
// for the coefficients 1, -1 and 2.
template <typename CastOp, typename VecOp>
class SymmColumnSmallFilter : public SymmColumnFilter<CastOp, VecOp> {
public:
    SymmColumnSmallFilter(const Mat_<float, 1>& kernel, int anchor, double delta, int symmetryType,
                          const CastOp& castOp = CastOp(), const VecOp& vecOp = VecOp());
    void operator()(const uchar** src, uchar* dst, int dststep, int count, int width) override;
};

Ptr<BaseRowFilter> getLinearRowFilter(int srcType, int bufType, const Mat_<float, 1>& kernel, int anchor,
                                      int symmetryType);
Ptr<BaseColumnFilter> getLinearColumnFilter(int bufType, int dstType, const Mat_<float, 1>& kernel, int anchor,
                                            int symmetryType, double delta = 0, int bits = 0);
Ptr<FilterEngine<uchar, float, float, 1, 1, 1>> createSeparableLinearFilter(
    int srcType, int dstType, const Mat_<float, 1>& rowKernel, const Mat_<float, 1>& columnKernel,
    Point_<int> anchor, double delta, int rowBorderType, int columnBorderType, const Scalar_<double>& borderValue);

// Filters a width x height 8-bit image (rows srcStep bytes apart) into a float
// image (rows dstStep bytes apart) with a row and a column kernel. The pixels
// around the image are synthesised by borderType, never read.
void ocvSepFilter(int stype, int dtype, int ktype, uchar* srcData, size_t srcStep, uchar* dstData, size_t dstStep,
                  int width, int height, int fullWidth, int fullHeight, int offsetX, int offsetY,
                  uchar* kernelXData, int kernelXLen, uchar* kernelYData, int kernelYLen, int anchorX, int anchorY,
                  double delta, int borderType);

// dst = src filtered by kernelX along rows and kernelY along columns, plus delta.
void sepFilter2D(const Mat_<uchar, 1>& src, Mat_<float, 1>& dst, const Mat_<float, 1>& kernelX,
                 const Mat_<float, 1>& kernelY, Point_<int> anchor, double delta, int borderType);

// First derivative (dx, dy) = (1, 0) or (0, 1): (-1, 0, 1) along the
// derivative, (3, 10, 3) across it, unnormalised, plus delta.
void Sobel(const Mat_<uchar, 1>& src, Mat_<float, 1>& dst, int dx, int dy, double delta = 0,
           int borderType = BORDER_REFLECT_101);

}  // namespace vyn

// Rounded mean over the ksize x ksize window (odd, >= 3) with replicated
// borders; src and dst may be the same image. Returns 1.
int blur(vyn::Mat_<unsigned char, 1>& src, vyn::Mat_<unsigned char, 1>& dst, int ksize);
