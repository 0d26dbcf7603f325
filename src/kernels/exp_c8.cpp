/*
 * Fills dst with exponentials in groups of eight, each lane on its own: range reduction, a
 * polynomial with coefficients from constants, then an exponent adjustment.
 */
#include "kernels/vector_routines.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// e^(-x) for one lane, in the order of operations of the 8-wide routine.
float ExpNegLane(float x, const float* c) {
    // std::fmax would turn a NaN into -87, so NaN has to leave before the clamp.
    if (std::isnan(x)) {
        return x;
    }
    const float clamped = std::fmin(std::fmax(x, -87.0f), 87.0f);
    const float y = -clamped;
    const float k = std::trunc(y * c[1]);
    const float r = std::fma(-k, c[0], y);
    float p = std::fma(r, c[7], c[6]);
    p = std::fma(r, p, c[5]);
    p = std::fma(r, p, c[4]);
    p = std::fma(r, p, c[3]);
    p = std::fma(r, p, c[2]);
    uint32_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    // Adding k at bit 23, the lowest exponent bit, multiplies p by 2^k.
    bits += static_cast<uint32_t>(static_cast<int32_t>(k) * (1 << 23));
    std::memcpy(&p, &bits, sizeof p);
    return p;
}

}  // namespace

extern "C" void QXExpC8(float* dst, const float* src, const float* constants, size_t groups) {
    for (size_t g = 0; g < groups; ++g) {
        for (size_t lane = 0; lane < 8; ++lane) {
            dst[8 * g + lane] = ExpNegLane(src[8 * g + lane], constants);
        }
    }
}
