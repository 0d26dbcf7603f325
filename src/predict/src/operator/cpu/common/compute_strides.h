#pragma once
// Row-major strides of a shape, shared by the broadcasting and tiling operators.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaloom::predict {

// The element stride of every axis: the last is 1, each earlier one the
// product of all later extents. An empty shape gives no strides.
std::vector<uint64_t> ComputeStrides(const std::vector<int64_t>& shape);

}  // namespace tessaloom::predict
