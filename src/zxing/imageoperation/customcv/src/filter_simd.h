#pragma once
// Inner loops of the linear and morphology filters, in scalar form and in
// SSE2 and AVX2 forms that compute exactly the same values (same operations
// in the same order, no fused multiply-add). Each vector loop handles a
// prefix of the row and returns how many outputs it wrote; the caller
// finishes the rest with the scalar loop.

#include <cstdint>

namespace vyn::simd {

typedef unsigned char uchar;

// dst[x] = k[0] src[x] + k[1] src[x + cn] + ... for x in [0, n).
int rowLinearSse2(const uchar* src, float* dst, int n, int cn, const float* k, int ksize);
int rowLinearAvx2(const uchar* src, float* dst, int n, int cn, const float* k, int ksize);

// dst[x] = delta + k[0] S[0][x] + k[1] S[1][x] + ...
int colLinearSse2(const float* const* S, float* dst, int n, const float* k, int ksize, float delta);
int colLinearAvx2(const float* const* S, float* dst, int n, const float* k, int ksize, float delta);

// Three-row forms of the symmetric and antisymmetric column filters.
enum Symm3Mode {
    SYMM3_GENERAL = 0,    // delta + (e (S0 + S2) + c S1)
    SYMM3_121 = 1,        // delta + (S0 + 2 S1 + S2)
    SYMM3_1M21 = 2,       // delta + (S0 - 2 S1 + S2)
    ASYMM3_GENERAL = 3,   // delta + e (S2 - S0)
    ASYMM3_PLUS = 4,      // delta + (S2 - S0)
    ASYMM3_MINUS = 5      // delta + (S0 - S2)
};
int colSymm3Sse2(const float* S0, const float* S1, const float* S2, float* dst, int n, int mode, float c, float e,
                 float delta);
int colSymm3Avx2(const float* S0, const float* S1, const float* S2, float* dst, int n, int mode, float c, float e,
                 float delta);

// Morphology: dst[x] = max (or min) over src[x + i cn], i < ksize.
int rowMorphSse2(const uchar* src, uchar* dst, int n, int cn, int ksize, bool isMax);
int rowMorphAvx2(const uchar* src, uchar* dst, int n, int cn, int ksize, bool isMax);
// dst[x] = max (or min) over rows[i][x + ofs[i]], i < count (ofs may be null).
int colMorphSse2(const uchar* const* rows, const int* ofs, int count, uchar* dst, int n, bool isMax);
int colMorphAvx2(const uchar* const* rows, const int* ofs, int count, uchar* dst, int n, bool isMax);

}  // namespace vyn::simd
