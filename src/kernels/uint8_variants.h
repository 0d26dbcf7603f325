#pragma once
// Portable and AVX2 forms of the int8 gemm (see routine_variants.h).

#include <cstddef>
#include <cstdint>

namespace qx {

namespace portable {
void Gemmint8to32(int32_t* dst, const int8_t* tile, const int8_t* weight, const int32_t* offsets, size_t groups,
                  size_t dstStepBytes, size_t outBlocks);
}  // namespace portable

namespace avx2 {
void Gemmint8to32(int32_t* dst, const int8_t* tile, const int8_t* weight, const int32_t* offsets, size_t groups,
                  size_t dstStepBytes, size_t outBlocks);
}  // namespace avx2

}  // namespace qx
