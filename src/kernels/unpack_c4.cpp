/*
 * Turns C4 blocks back into planar float channels, reading channel c from lane c % 4 of block c /
 * 4.
 */
#include "kernels/vector_routines.h"

extern "C" void QXUnpackC4(float* dst, const float* src, size_t plane, size_t channels) {
    if (plane == 0 || channels == 0) {
        return;
    }
    for (size_t c = 0; c < channels; ++c) {
        const float* s = src + (c / 4) * plane * 4 + (c % 4);
        float* d = dst + c * plane;
        for (size_t p = 0; p < plane; ++p) {
            d[p] = s[4 * p];
        }
    }
}
