/*
 * Computes strided scale-and-shift loops with a fused multiply-add per element, choosing at run
 * time between two builds of each loop body. On x86 the public functions ask HasFma and, if it
 * holds, go through a wrapper compiled for the fma target; otherwise they run the plain
 * instantiation.
 */
#include "predict/src/operator/cpu/common/fma_loops.h"

#include <cmath>

namespace tessaloom::predict {

namespace {

// Forced inlining lets the body take the target of the function it lands in, so the fma wrapper
// gets the instruction. The template argument is not read in the body.
template <bool kUnused>
__attribute__((always_inline)) inline void ScaleShiftLoop(const float* x, float* y, int64_t n, int64_t step, float s, float o) {
    for (int64_t i = 0; i < n; ++i) {
        y[i * step] = __builtin_fmaf(s, x[i * step], o);
    }
}

template <bool kUnused>
__attribute__((always_inline)) inline void CentredLoop(const float* x, float* y, int64_t n, int64_t step, float m, float s, float r, float o) {
    // The difference and its product with s are rounded before the fused step; with x 5, m 3, s
    // 0.5, r 2 and o 1 the result is 3.
    for (int64_t i = 0; i < n; ++i) {
        y[i * step] = __builtin_fmaf((x[i * step] - m) * s, r, o);
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("fma"))) void ScaleShiftFma(const float* x, float* y, int64_t n, int64_t step, float s,
                                                  float o) {
    ScaleShiftLoop<true>(x, y, n, step, s, o);
}

__attribute__((target("fma"))) void CentredFma(const float* x, float* y, int64_t n, int64_t step, float m, float s,
                                               float r, float o) {
    CentredLoop<true>(x, y, n, step, m, s, r, o);
}

bool HasFma() {
    static const bool has = __builtin_cpu_supports("fma");
    return has;
}
#endif

}  // namespace

void FmaScaleShift(const float* x, float* y, int64_t n, int64_t step, float s, float o) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasFma()) {
        ScaleShiftFma(x, y, n, step, s, o);
        return;
    }
#endif
    ScaleShiftLoop<false>(x, y, n, step, s, o);
}

void FmaCentredScaleShift(const float* x, float* y, int64_t n, int64_t step, float m, float s, float r, float o) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasFma()) {
        CentredFma(x, y, n, step, m, s, r, o);
        return;
    }
#endif
    CentredLoop<false>(x, y, n, step, m, s, r, o);
}

}  // namespace tessaloom::predict
