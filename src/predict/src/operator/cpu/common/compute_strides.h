#pragma once
// Row-major strides of a shape, and the repetition of a tensor along its
// axes, shared by the broadcasting and tiling operators.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaloom::predict {

// The element stride of every axis: the last is 1, each earlier one the
// product of all later extents. An empty shape gives no strides.
std::vector<uint64_t> ComputeStrides(const std::vector<int64_t>& shape);

// Writes src (extents inShape, row-major, elements of width bytes) repeated
// multiples[i] times along every axis i into dst, which holds the product of
// inShape[i] * multiples[i] elements. Nothing is written when that product
// is 0. The slices of an axis are written once and then doubled by copies
// of themselves, so a small operand repeated into a large output costs a
// few large copies instead of one small copy per repetition.
// False (nothing written) for a rank mismatch or a negative extent or
// multiple.
bool TileBytes(const uint8_t* src, uint8_t* dst, const std::vector<int64_t>& inShape,
               const std::vector<int64_t>& multiples, std::size_t width);

}  // namespace tessaloom::predict
