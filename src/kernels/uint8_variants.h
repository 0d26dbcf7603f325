/*
 * Declares matching portable and AVX2 forms of three 8-bit kernels: the gemm, the requantisation
 * and a line of depthwise convolution. Each pair shares one signature, so a dispatching routine
 * can pass the same arguments to either, and a change to one form has to be made to both.
 */
#pragma once
// Portable and AVX2 forms of the int8 gemm (see routine_variants.h).

#include <cstddef>
#include <cstdint>

namespace qx {

}  // namespace qx

// Declared outside qx because the struct is defined at global scope; inside the namespace this
// would name a different type.
struct DwConvParam;

namespace qx {

namespace portable {
void ConvRunForLineDepthWiseUint8(uint8_t* dst, const int16_t* src, const int16_t* weight, size_t points,
                                  const DwConvParam* param, const int32_t* bias);
void QuanToDestUint8(uint8_t* dst, const int32_t* src, const int32_t* bias, size_t outBlocks, size_t points,
                     size_t dstBlockBytes, size_t srcBlockBytes, const int32_t* param);
void Gemmint8to32(int32_t* dst, const int8_t* tile, const int8_t* weight, const int32_t* offsets, size_t groups,
                  size_t dstStepBytes, size_t outBlocks);
}  // namespace portable

namespace avx2 {
void ConvRunForLineDepthWiseUint8(uint8_t* dst, const int16_t* src, const int16_t* weight, size_t points,
                                  const DwConvParam* param, const int32_t* bias);
// param: multiplier, leftShift, rightShift, outputMin, outputMax, outputZeroPoint.
void QuanToDestUint8(uint8_t* dst, const int32_t* src, const int32_t* bias, size_t outBlocks, size_t points,
                     size_t dstBlockBytes, size_t srcBlockBytes, const int32_t* param);
void Gemmint8to32(int32_t* dst, const int8_t* tile, const int8_t* weight, const int32_t* offsets, size_t groups,
                  size_t dstStepBytes, size_t outBlocks);
}  // namespace avx2

}  // namespace qx
