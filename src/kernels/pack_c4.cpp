/*
 * Rearranges planar channels into blocks of four interleaved channels, filling the missing lanes
 * of the last block with zeros.
 */
#include "kernels/vector_routines.h"

#include <cstring>

// dst needs room for channels rounded up to a multiple of four, times plane, and must not overlap
// src.
extern "C" void QXPackC4(float* dst, const float* src, size_t plane, size_t channels) {
    if (plane == 0 || channels == 0) {
        return;
    }
    const size_t fullBlocks = channels / 4;
    for (size_t b = 0; b < fullBlocks; ++b) {
        const float* s0 = src + (4 * b) * plane;
        const float* s1 = s0 + plane;
        const float* s2 = s1 + plane;
        const float* s3 = s2 + plane;
        float* d = dst + b * plane * 4;
        for (size_t p = 0; p < plane; ++p) {
            d[4 * p + 0] = s0[p];
            d[4 * p + 1] = s1[p];
            d[4 * p + 2] = s2[p];
            d[4 * p + 3] = s3[p];
        }
    }
    const size_t rest = channels % 4;
    if (rest != 0) {
        const float* s = src + fullBlocks * 4 * plane;
        float* d = dst + fullBlocks * plane * 4;
        for (size_t p = 0; p < plane; ++p) {
            for (size_t lane = 0; lane < 4; ++lane) {
                // With 6 channels, rest is 2, so lanes 2 and 3 become 0 without reading past src.
                d[4 * p + lane] = lane < rest ? s[lane * plane + p] : 0.0f;
            }
        }
    }
}
