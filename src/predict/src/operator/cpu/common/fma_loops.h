#pragma once
// Fused multiply-add loops of the normalisation kernels: one rounding per
// element, as std::fma, but with the processor's instruction where there is
// one (x86 processors without it fall back to the library function).

#include <cstdint>

namespace tessaloom::predict {

// y[i * step] = fma(s, x[i * step], o) for n elements.
void FmaScaleShift(const float* x, float* y, int64_t n, int64_t step, float s, float o);

// y[i * step] = fma((x[i * step] - m) * s, r, o) for n elements.
void FmaCentredScaleShift(const float* x, float* y, int64_t n, int64_t step, float m, float s, float r, float o);

}  // namespace tessaloom::predict
