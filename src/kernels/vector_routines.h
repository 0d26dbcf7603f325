#pragma once
// Hand-written vector routines of the inference kernels. They take only
// pointers and counts, keep no state and report nothing: their contract is
// what they read and write.

#include <cstddef>
#include <cstdint>

extern "C" {

// Planar float channels (plane floats apart) to C4 blocks; lanes past the
// channel count are zero. Nothing happens when plane * channels is 0.
void QXPackC4(float* dst, const float* src, size_t plane, size_t channels);
// The inverse of QXPackC4: padding lanes are read and dropped.
void QXUnpackC4(float* dst, const float* src, size_t plane, size_t channels);

// dst[i] = e^(-src[i]) for groups * 8 floats. constants: ln 2, 1 / ln 2, then
// the six polynomial coefficients c0..c5.
void QXExpC8(float* dst, const float* src, const float* constants, size_t groups);

}

extern "C" {

// ---- Bias and activation on C4 blocks (in place) ----
void QXAddBias(float* data, const float* bias, size_t points, size_t blocks);
void QXAddBiasRelu(float* data, const float* bias, size_t points, size_t blocks);
void QXAddBiasRelu6(float* data, const float* bias, size_t points, size_t blocks);
void QXReluWithSlopeChannel(float* dst, const float* src, const float* slope, size_t points, size_t blocks);

// ---- Layout moves ----
void QXCopyC4WithStride(const float* src, float* dst, size_t srcStep, size_t dstStep, size_t count);

// ---- Strided matrix arithmetic over C4 vectors ----
void QXMatrixAdd(float* dst, const float* a, const float* b, size_t width, size_t dstStride, size_t aStride,
                 size_t bStride, size_t rows);
void QXMatrixSub(float* dst, const float* a, const float* b, size_t width, size_t dstStride, size_t aStride,
                 size_t bStride, size_t rows);
void QXMatrixProd(float* dst, const float* a, const float* b, size_t width, size_t dstStride, size_t aStride,
                  size_t bStride, size_t rows);
void QXMatrixAddCommon(float* dst, const float* a, const float* b, size_t width, size_t dstStride,
                       size_t aStride, size_t bStride, size_t rows);
void QXMatrixProdCommon(float* dst, const float* a, const float* b, size_t width, size_t dstStride,
                        size_t aStride, size_t bStride, size_t rows);
void StrassenMergeCFunction(float* c11, float* c12, float* c21, float* c22, const float* x, size_t stride,
                            size_t width, size_t rows);

// ---- Float C4 gemm family ----
void QXGemmFloatUnit_4(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,
                       size_t outBlocks, size_t weightGap);
void QXGemmFloatOne_4(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,
                      size_t outBlocks, size_t weightGap);
void QXGemmFloatCommon_4(float* dst, const float* src, const float* weight, size_t depth, size_t dstStep,
                         size_t outBlocks, size_t points, size_t weightGap);

// ---- Float depthwise convolution and deconvolution ----
void QXConvRunForLineDepthwise(float* dst, const float* src, const float* weight, size_t width,
                               size_t strideStep, size_t kernelW, size_t kernelH, size_t dilateXStep,
                               size_t dilateYStep, size_t rows, size_t srcRowStep, size_t dstRowStep);
void QXConvRunForUnitDepthWise(float* dst, const float* src, const float* weight, size_t taps, size_t kernelRows,
                               size_t weightRowStep, size_t dilateXStep, size_t dilateYStep);
void QXConvDwF23SourceTransUnit(const float* src, float* dst, size_t units);
void QXConvDwF23MulTransUnit(float** rows, const float* weight, float* dst, size_t points);
void QXDeconvRunForUnitDepthWise(const float* src, float* dst, const float* weight, size_t taps,
                                 size_t kernelRows, size_t weightRowStep, size_t dilateXStep,
                                 size_t dilateYStep);
void QXDeconvRunForLineDepthwise(const float* src, float* dst, const float* weight, size_t points,
                                 size_t dstStep, size_t kernelW, size_t kernelH, size_t dilateXStep,
                                 size_t dilateYStep);

// ---- Float direct (sliding-window) convolution ----
void QXConvSlideWindowMiddle(float* dst, const float* src, const float* weight, size_t width, size_t strideStep,
                             size_t srcBlocks, size_t srcBlockStep, size_t kernelW, size_t kernelH,
                             size_t dilateXStep, size_t dilateYStep);
void QXConvSlideWindowBorder(float* dst, const float* src, const float* weight, size_t srcBlocks,
                             size_t srcBlockStep, size_t taps, size_t kernelRows, size_t weightRowStep,
                             size_t weightBlockStep, size_t dilateXStep, size_t dilateYStep);

}

// ---- 8-bit routines ----

// Requantisation record of the 8-bit convolution; QXQuanToDestUint8 reads
// the first six fields.
struct ConvQuantParam {
    int32_t multiplier;
    int32_t leftShift;
    int32_t rightShift;
    int32_t outputMin;
    int32_t outputMax;
    int32_t outputZeroPoint;
    int32_t weightOffset;
    int32_t inputOffset;
    int32_t offsetProduct;
};

// Geometry and requantisation record of the 8-bit depthwise convolution.
struct DwConvParam {
    int64_t kernelWidth;
    int64_t kernelHeight;
    int64_t weightRowBytes;
    int64_t dilationXBytes;
    int64_t dilationYBytes;
    int64_t strideXBytes;
    int32_t multiplier;
    int32_t leftShift;
    int32_t rightShift;
    int32_t outputZeroPoint;
    int32_t outputMin;
    int32_t outputMax;
};

extern "C" {

void QXUInt8ToInt16WithOffsetC4Fast(int16_t* dst, const uint8_t* src, uint8_t zeroPoint, size_t points,
                                    size_t rows, size_t dstRowBytes, size_t srcRowBytes);
void QXLoadU8AndSum(int32_t* sums, int8_t* tile, const uint8_t* src, size_t srcBlockBytes, size_t groups,
                    size_t points, int32_t factor);
void QXGemmint8to32_8x4_Unit(int32_t* dst, const int8_t* tile, const int8_t* weight, const int32_t* offsets,
                             size_t groups, size_t dstStepBytes, size_t outBlocks);
void QXQuanToDestUint8(uint8_t* dst, const int32_t* src, const int32_t* bias, size_t outBlocks, size_t points,
                       size_t dstBlockBytes, size_t srcBlockBytes, const ConvQuantParam* param);
void QXConvRunForLineDepthWiseUint8(uint8_t* dst, const int16_t* src, const int16_t* weight, size_t points,
                                    const DwConvParam* param, const int32_t* bias);
void QXConvRunForUnitDepthWiseUint8(uint8_t* dst, const int16_t* src, const int16_t* weight, size_t taps,
                                    size_t kernelRows, const DwConvParam* param, const int32_t* bias);

}
