#pragma once
// Helpers shared by the convolution and deconvolution kernels.

#include <cstdint>
#include <vector>

#include "predict/src/tensor.h"

namespace tessaloom::predict {

// A zeroed bias tensor of dims (int32 for uint8 inputs, float for float
// inputs) holding input 2's values when there are three inputs; null for
// other input types. The caller owns it.
Tensor* MallocBias(const std::vector<Tensor*>& inputs, const std::vector<int64_t>& dims);

// dst = scale * (src - zeroPoint) with the source's first quantisation
// record, for int8, int32 or uint8 sources; a non-float destination is left
// alone. 0, -1 (shape, type or scale error) or -2 (null tensor or data).
int InverseQuantization(const Tensor* src, Tensor* dst);

}  // namespace tessaloom::predict
