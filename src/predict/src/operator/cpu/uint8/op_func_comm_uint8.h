#pragma once
// Quantisation parameters of 8-bit kernels and the requantisation multiplier.

#include <memory>
#include <vector>

#include "predict/src/tensor.h"

namespace tessaloom::predict {

// One record per input, then per output: a copy of each tensor's first
// scale and zero point (numBits 0). Empty when a tensor is null or carries
// no quantisation parameters.
std::vector<std::shared_ptr<QuantArg>> GetQuantParams(const std::vector<Tensor*>& inputs,
                                                       const std::vector<Tensor*>& outputs);

// realMultiplier = multiplier / 2^31 * 2^exponent with multiplier in
// [2^30, 2^31); zero gives zeros. singlePrecision takes the float's bits.
void QuantizeMultiplier(double realMultiplier, bool singlePrecision, int32_t* multiplier, int32_t* exponent);

// Output bounds of a fused activation (1 ReLU, 3 ReLU6, 7 ReLU1).
void ActivationBounds(int32_t activationType, float outputScale, int32_t zeroPoint, int32_t* lo, int32_t* hi);

}  // namespace tessaloom::predict
