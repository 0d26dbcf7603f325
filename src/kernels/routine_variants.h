#pragma once
// The two implementations behind the routines that have an x86 vector form:
// portable (the reference) and AVX2+FMA. The exported QX... routines pick one
// at run time; tests compare both.

#include <cstddef>

namespace qx {

#define QX_VARIANT_DECLS                                                                                        \
    void AddBias(float* data, const float* bias, size_t points, size_t blocks, int act);                        \
    void GemmFloat(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,             \
                   size_t outBlocks, size_t points, size_t runningPoints, size_t weightGap);                                          \
    void ConvRunForLineDepthwise(float* dst, const float* src, const float* weight, size_t width,               \
                                 size_t strideStep, size_t kernelW, size_t kernelH, size_t dilateXStep,         \
                                 size_t dilateYStep, size_t rows, size_t srcRowStep, size_t dstRowStep);        \
    void ConvSlideWindowMiddle(float* dst, const float* src, const float* weight, size_t width,                 \
                               size_t strideStep, size_t srcBlocks, size_t srcBlockStep, size_t kernelW,        \
                               size_t kernelH, size_t dilateXStep, size_t dilateYStep, size_t runningPoints);  \
    void ConvDwF23MulTransUnit(float** rows, const float* weight, float* dst, size_t points);                   \
    void ConvDwF23SourceTransUnit(const float* src, float* dst, size_t units);

namespace portable {
QX_VARIANT_DECLS
}  // namespace portable

namespace avx2 {
QX_VARIANT_DECLS
}  // namespace avx2

namespace avx512 {
void GemmFloat(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep, size_t outBlocks,
               size_t points, size_t runningPoints, size_t weightGap);
}  // namespace avx512

#undef QX_VARIANT_DECLS

// GemmFloat and ConvSlideWindowMiddle compute their first runningPoints
// points with one running sum each and the rest with two partial sums.

// Activation codes of AddBias.
constexpr int kActNone = 0;
constexpr int kActRelu = 1;
constexpr int kActRelu6 = 3;

}  // namespace qx
