#pragma once
// Affine warping and remapping of grey images in fixed point.
//
// The warp turns every destination pixel into an integer source position and
// a 10-bit sub-pixel index (5 bits per axis, 32 steps) and hands these maps,
// block by block, to remap, which reads the source through precomputed 15-bit
// kernel tables (nearest, bilinear, bicubic, Lanczos-4) and the border rule.
//
// Interpolation (low three bits of the warp flags, method of remap):
//   0 nearest, 1 bilinear, 2 bicubic, 3 area (done as bilinear), 4 Lanczos-4.
// Warp flag 16: M already maps destination to source (otherwise it is inverted).
// Border types: 0 constant, 1 replicate, 2 reflect, 3 wrap, 4 reflect without
// repeating the edge, 5 transparent (pixels whose kernel leaves the source keep
// their previous value).
//
// Usage:
//   vyn::Mat_<double, 1> M(2, 3);
//   vyn::getRotationMatrix2D(vyn::Point_<float>(cx, cy), angleDegrees, 1.0, M);
//   vyn::Mat_<unsigned char, 1> out(h, w, 0);
//   vyn::warpAffine<unsigned char, double, 1, 1>(src, out, M, 1, 0, vyn::Scalar_<double>(0));
//
// Fixed-point weights are scaled by 32768. A weight of exactly 1.0 (the
// integer-position entry, index 0) does not fit 16 bits and is stored as
// 32767: (32767*v + 16384) >> 15 == v for every byte v, so integer positions
// still copy pixels exactly. Every other entry sums to exactly 32768.

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn {

// Kernel tables: entry A = 32*(y fraction in 32nds) + (x fraction in 32nds);
// each entry is ksize x ksize weights, row tap outer, column tap inner.
extern float BilinearTab_f[1024][2][2];
extern short BilinearTab_i[1024][2][2];
extern float BicubicTab_f[1024][4][4];
extern short BicubicTab_i[1024][4][4];
extern float Lanczos4Tab_f[1024][8][8];
extern short Lanczos4Tab_i[1024][8][8];

// Builds (once, on first use, from any thread) and returns the table of a
// method (1, 2 or 4): the 16-bit one when fixedPoint, else the float one.
// Other methods throw VYNErrorException. The tables above hold their values
// only after this was called for their method.
template <typename T>
const void* initInterTab2D(int method, bool fixedPoint);
template <>
const void* initInterTab2D<unsigned char>(int method, bool fixedPoint);

// The 2x3 matrix of a rotation by angle degrees (counter-clockwise in image
// coordinates with y down) and a scaling about center. M must be 2x3. Returns 0.
int getRotationMatrix2D(Point_<float> center, double angle, double scale, Mat_<double, 1>& M);

// dst (already of the output size) = src mapped through the 2x3 matrix M.
// Returns 0; throws VYNAssertException on a broken precondition.
template <typename T, typename MT, int cn, int mcn>
int warpAffine(const Mat_<T, cn>& src, Mat_<T, cn>& dst, const Mat_<MT, mcn>& M, int flags, int borderType,
               const Scalar_<double>& borderValue);
template <>
int warpAffine<unsigned char, double, 1, 1>(const Mat_<unsigned char, 1>& src, Mat_<unsigned char, 1>& dst,
                                            const Mat_<double, 1>& M, int flags, int borderType,
                                            const Scalar_<double>& borderValue);

// dst (of map1's size) = src read at map1's integer (x, y) positions with the
// sub-pixel indices of map2 (low 10 bits used). Returns 0, or -1 for a method
// outside 0..4 (dst untouched). map2 ignored by nearest; an empty map2 means
// index 0 for the other methods.
int remap(const Mat_<unsigned char, 1>& src, Mat_<unsigned char, 1>& dst, const Mat_<short, 2>& map1,
          const Mat_<unsigned short, 1>& map2, int method, int borderType, const Scalar_<double>& borderValue);
// The same with a float map2, which must be empty (integer positions only).
int remap(const Mat_<unsigned char, 1>& src, Mat_<unsigned char, 1>& dst, const Mat_<short, 2>& map1,
          const Mat_<float, 1>& map2, int method, int borderType, const Scalar_<double>& borderValue);

// Kernel routines over one block: dst, map1 and map2 have the same size.
void remapNearest(const Mat_<unsigned char, 1>& src, Mat_<unsigned char, 1>& dst, const Mat_<short, 2>& map1,
                  int borderType, const Scalar_<double>& borderValue);
void remapBilinear(const Mat_<unsigned char, 1>& src, Mat_<unsigned char, 1>& dst, const Mat_<short, 2>& map1,
                   const Mat_<unsigned short, 1>& map2, const short* wtab, int borderType,
                   const Scalar_<double>& borderValue);
void remapBicubic(const Mat_<unsigned char, 1>& src, Mat_<unsigned char, 1>& dst, const Mat_<short, 2>& map1,
                  const Mat_<unsigned short, 1>& map2, const short* wtab, int borderType,
                  const Scalar_<double>& borderValue);
void remapLanczos4(const Mat_<unsigned char, 1>& src, Mat_<unsigned char, 1>& dst, const Mat_<short, 2>& map1,
                   const Mat_<unsigned short, 1>& map2, const short* wtab, int borderType,
                   const Scalar_<double>& borderValue);

// Switches the 128-bit vector paths of the warp and remap on or off (they are
// on by default where the processor has them); both paths give identical
// results. Returns the previous setting. For tests and benchmarks.
bool setWarpVectorization(bool enable);

}  // namespace vyn
