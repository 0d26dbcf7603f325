#pragma once
// Hand-written vector routines of the inference kernels. They take only
// pointers and counts, keep no state and report nothing: their contract is
// what they read and write.

#include <cstddef>

extern "C" {

// Planar float channels (plane floats apart) to C4 blocks; lanes past the
// channel count are zero. Nothing happens when plane * channels is 0.
void QXPackC4(float* dst, const float* src, size_t plane, size_t channels);
// The inverse of QXPackC4: padding lanes are read and dropped.
void QXUnpackC4(float* dst, const float* src, size_t plane, size_t channels);

// dst[i] = e^(-src[i]) for groups * 8 floats. constants: ln 2, 1 / ln 2, then
// the six polynomial coefficients c0..c5.
void QXExpC8(float* dst, const float* src, const float* constants, size_t groups);

}
