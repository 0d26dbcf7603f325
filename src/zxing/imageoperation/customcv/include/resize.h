#pragma once
// Image library chief header: the container (core.h), border, threshold,
// statistics and element-wise functions, and resizing.
//
// Resizing scales a one-channel 8-bit or float image into a destination that
// the caller has already sized and backed with memory:
//   vyn::Mat_<unsigned char, 1> small(450, 800);
//   vyn::resize(frame, small, vyn::INTER_LINEAR);
// Modes: 0 nearest, 1 linear, 2 cubic, 3 area, 4 Lanczos-4. Every side of
// source and destination must be at least 4 (VYNAssertException otherwise).
// The separable modes resample source rows horizontally into 32-bit rows with
// 11-bit fixed-point weights (2048 = 1.0) and combine them vertically; the
// float path uses float weights and does not round or clamp. The SSE2 loops
// give exactly the bytes of the element-by-element formulas; the scalar
// formulas stay callable through detail::resizeImpl for comparison.

#include <cstdint>
#include <vector>

#include "zxing/imageoperation/customcv/include/border.h"
#include "zxing/imageoperation/customcv/include/core.h"
#include "zxing/imageoperation/customcv/include/mathfuncs.h"
#include "zxing/imageoperation/customcv/include/stats.h"
#include "zxing/imageoperation/customcv/include/threshold.h"

namespace vyn {

enum InterpolationFlags {
    INTER_NEAREST = 0,
    INTER_LINEAR = 1,
    INTER_CUBIC = 2,
    INTER_AREA = 3,
    INTER_LANCZOS4 = 4
};

enum { INTER_RESIZE_COEF_BITS = 11, INTER_RESIZE_COEF_SCALE = 1 << INTER_RESIZE_COEF_BITS };

// Scales src into dst (whose size gives the target). Returns 0.
template <typename T, int cn>
int resize(const Mat_<T, cn>& src, Mat_<T, cn>& dst, int interpolation);

// The area mode: block means for whole shrink factors, fractional coverage
// tables for other shrink factors, coverage-weighted linear for growing.
template <typename T, int cn>
int resize_area(const Mat_<T, cn>& src, Mat_<T, cn>& dst);

// One entry of an area decimation table: source element si contributes alpha
// of destination element di.
struct DecimateAlpha {
    int si;
    int di;
    float alpha;
};

// Fills tab (room for 2 * ssize entries) for an axis shrinking by scale (>= 1)
// and returns the number of entries.
template <typename WT>
int computeResizeAreaTab(int ssize, int dsize, int cn, double scale, DecimateAlpha* tab);
template <>
int computeResizeAreaTab<int>(int ssize, int dsize, int cn, double scale, DecimateAlpha* tab);

// The eight Lanczos-4 weights of offset x (0 <= x < 1), summing to 1.
template <typename T>
void interpolateLanczos4(T x, T* coeffs);
template <>
void interpolateLanczos4<float>(float x, float* coeffs);

// Two-tap row pass: linear mode, and area mode when a side grows.
template <typename T, typename DT, typename WT, typename AT, int cn>
void resizeGeneric_Linear(const Mat_<T, cn>& src, Mat_<DT, cn>& dst, const int* xofs, const AT* alpha,
                          const int* yofs, const AT* beta, int xmin, int xmax, bool vectorized = true);

// Horizontal passes: resample count source rows into ring buffers. xmin and
// xmax are the left-border end and right-border start in elements.
template <typename T, typename WT, typename AT, bool Vec = true>
struct HResizeLinear {
    void operator()(const T** src, WT** dst, int count, const int* xofs, const AT* alpha, int swidth, int dwidth,
                    int cn, int xmin, int xmax, int ONE) const;
};
template <typename T, typename WT, typename AT, bool Vec = true>
struct HResizeCubic {
    void operator()(const T** src, WT** dst, int count, const int* xofs, const AT* alpha, int swidth, int dwidth,
                    int cn, int xmin, int xmax) const;
};
template <typename T, typename WT, typename AT, bool Vec = true>
struct HResizeLanczos4 {
    void operator()(const T** src, WT** dst, int count, const int* xofs, const AT* alpha, int swidth, int dwidth,
                    int cn, int xmin, int xmax) const;
};

// Vertical passes: one destination row from the ring buffers and row weights.
template <typename T, typename WT, typename AT, class CastOp, bool Vec = true>
struct VResizeLinear {
    void operator()(const WT** src, T* dst, const AT* beta, int width) const;
};
template <typename T, typename WT, typename AT, class CastOp, bool Vec = true>
struct VResizeCubic {
    void operator()(const WT** src, T* dst, const AT* beta, int width) const;
};
template <typename T, typename WT, typename AT, class CastOp, bool Vec = true>
struct VResizeLanczos4 {
    void operator()(const WT** src, T* dst, const AT* beta, int width) const;
};

// 2x2 block means of one destination row (exact halving). Produces nothing
// unless the block is 2x2 with 1, 3 or 4 channels; returns the number of
// elements written.
template <typename T, bool Vec = true>
struct ResizeAreaFastVec {
    ResizeAreaFastVec(int scale_x, int scale_y, int cn, int step);
    int operator()(const T* S, T* D, int w) const;

    int scale_x;
    int scale_y;
    int cn;
    bool fast_mode;
    int step;
};

namespace detail {

// resize with the vector loops switched on or off (the results are equal).
template <typename T, int cn>
int resizeImpl(const Mat_<T, cn>& src, Mat_<T, cn>& dst, int interpolation, bool vectorized);

// Interpolation tables of the separable modes (and of the area mode's
// growing branch, mode INTER_AREA), as the row pass uses them.
template <typename AT>
struct ResizeTables {
    int ksize = 0;
    std::vector<int> xofs;  // dst.cols * cn element indices of the base taps
    std::vector<AT> alpha;  // ksize weights per entry of xofs
    std::vector<int> yofs;  // base source row per destination row (unclamped)
    std::vector<AT> beta;   // ksize weights per destination row
    int xmin = 0;           // left border end (destination columns)
    int xmax = 0;           // right border start (destination columns)
};
template <typename AT>
ResizeTables<AT> buildResizeTables(int srcRows, int srcCols, int dstRows, int dstCols, int cn, int interpolation);

// Groups a row decimation table by destination row: tabofs[dy] is the first
// entry of row dy and tabofs[dstRows] the table length. Each run must belong
// to the next destination row; a table that breaks this stops the process.
void groupAreaRows(const DecimateAlpha* ytab, int ytabSize, int dstRows, int* tabofs);

}  // namespace detail

}  // namespace vyn
