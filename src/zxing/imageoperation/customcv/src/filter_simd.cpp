// SSE2 and AVX2 loops of the filters. The AVX2 functions carry a target
// attribute and are only called after a run-time check of the processor, so
// the library still runs on any x86-64. They use no library templates, so no
// AVX2 code can leak into shared inline functions.

#include "zxing/imageoperation/customcv/src/filter_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VYN_FILTER_X86 1
#endif

namespace vyn::simd {

#if VYN_FILTER_X86

namespace {
inline int load4(const uchar* p) {
    int v;
    __builtin_memcpy(&v, p, 4);
    return v;
}
inline __m128 bytes4ToFloat(const uchar* p) {
    const __m128i z = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(load4(p));
    v = _mm_unpacklo_epi8(v, z);
    v = _mm_unpacklo_epi16(v, z);
    return _mm_cvtepi32_ps(v);
}
}  // namespace

int rowLinearSse2(const uchar* src, float* dst, int n, int cn, const float* k, int ksize) {
    int x = 0;
    for (; x <= n - 4; x += 4) {
        const uchar* s = src + x;
        __m128 acc = _mm_mul_ps(_mm_set1_ps(k[0]), bytes4ToFloat(s));
        for (int i = 1; i < ksize; ++i)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(k[i]), bytes4ToFloat(s + i * cn)));
        _mm_storeu_ps(dst + x, acc);
    }
    return x;
}

__attribute__((target("avx2"))) int rowLinearAvx2(const uchar* src, float* dst, int n, int cn, const float* k,
                                                  int ksize) {
    int x = 0;
    for (; x <= n - 8; x += 8) {
        const uchar* s = src + x;
        __m256 acc = _mm256_mul_ps(_mm256_set1_ps(k[0]),
                                   _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)s))));
        for (int i = 1; i < ksize; ++i) {
            const __m256 v =
                _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)(s + i * cn))));
            acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_set1_ps(k[i]), v));
        }
        _mm256_storeu_ps(dst + x, acc);
    }
    return x;
}

int colLinearSse2(const float* const* S, float* dst, int n, const float* k, int ksize, float delta) {
    int x = 0;
    const __m128 d4 = _mm_set1_ps(delta);
    for (; x <= n - 4; x += 4) {
        __m128 acc = _mm_add_ps(d4, _mm_mul_ps(_mm_set1_ps(k[0]), _mm_loadu_ps(S[0] + x)));
        for (int i = 1; i < ksize; ++i) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(k[i]), _mm_loadu_ps(S[i] + x)));
        _mm_storeu_ps(dst + x, acc);
    }
    return x;
}

__attribute__((target("avx2"))) int colLinearAvx2(const float* const* S, float* dst, int n, const float* k,
                                                  int ksize, float delta) {
    int x = 0;
    const __m256 d8 = _mm256_set1_ps(delta);
    for (; x <= n - 8; x += 8) {
        __m256 acc = _mm256_add_ps(d8, _mm256_mul_ps(_mm256_set1_ps(k[0]), _mm256_loadu_ps(S[0] + x)));
        for (int i = 1; i < ksize; ++i)
            acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_set1_ps(k[i]), _mm256_loadu_ps(S[i] + x)));
        _mm256_storeu_ps(dst + x, acc);
    }
    return x;
}

int colSymm3Sse2(const float* S0, const float* S1, const float* S2, float* dst, int n, int mode, float c, float e,
                 float delta) {
    int x = 0;
    const __m128 d4 = _mm_set1_ps(delta), c4 = _mm_set1_ps(c), e4 = _mm_set1_ps(e), two = _mm_set1_ps(2.f);
    for (; x <= n - 4; x += 4) {
        const __m128 a = _mm_loadu_ps(S0 + x), b = _mm_loadu_ps(S1 + x), d = _mm_loadu_ps(S2 + x);
        __m128 r;
        switch (mode) {
            case SYMM3_GENERAL: r = _mm_add_ps(_mm_mul_ps(e4, _mm_add_ps(a, d)), _mm_mul_ps(c4, b)); break;
            case SYMM3_121: r = _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(two, b)), d); break;
            case SYMM3_1M21: r = _mm_add_ps(_mm_sub_ps(a, _mm_mul_ps(two, b)), d); break;
            case ASYMM3_GENERAL: r = _mm_mul_ps(e4, _mm_sub_ps(d, a)); break;
            case ASYMM3_PLUS: r = _mm_sub_ps(d, a); break;
            default: r = _mm_sub_ps(a, d); break;
        }
        _mm_storeu_ps(dst + x, _mm_add_ps(d4, r));
    }
    return x;
}

__attribute__((target("avx2"))) int colSymm3Avx2(const float* S0, const float* S1, const float* S2, float* dst,
                                                 int n, int mode, float c, float e, float delta) {
    int x = 0;
    const __m256 d8 = _mm256_set1_ps(delta), c8 = _mm256_set1_ps(c), e8 = _mm256_set1_ps(e),
                 two = _mm256_set1_ps(2.f);
    for (; x <= n - 8; x += 8) {
        const __m256 a = _mm256_loadu_ps(S0 + x), b = _mm256_loadu_ps(S1 + x), d = _mm256_loadu_ps(S2 + x);
        __m256 r;
        switch (mode) {
            case SYMM3_GENERAL: r = _mm256_add_ps(_mm256_mul_ps(e8, _mm256_add_ps(a, d)), _mm256_mul_ps(c8, b)); break;
            case SYMM3_121: r = _mm256_add_ps(_mm256_add_ps(a, _mm256_mul_ps(two, b)), d); break;
            case SYMM3_1M21: r = _mm256_add_ps(_mm256_sub_ps(a, _mm256_mul_ps(two, b)), d); break;
            case ASYMM3_GENERAL: r = _mm256_mul_ps(e8, _mm256_sub_ps(d, a)); break;
            case ASYMM3_PLUS: r = _mm256_sub_ps(d, a); break;
            default: r = _mm256_sub_ps(a, d); break;
        }
        _mm256_storeu_ps(dst + x, _mm256_add_ps(d8, r));
    }
    return x;
}

int rowMorphSse2(const uchar* src, uchar* dst, int n, int cn, int ksize, bool isMax) {
    int x = 0;
    for (; x <= n - 16; x += 16) {
        const uchar* s = src + x;
        __m128i m = _mm_loadu_si128((const __m128i*)s);
        if (isMax)
            for (int i = 1; i < ksize; ++i) m = _mm_max_epu8(m, _mm_loadu_si128((const __m128i*)(s + i * cn)));
        else
            for (int i = 1; i < ksize; ++i) m = _mm_min_epu8(m, _mm_loadu_si128((const __m128i*)(s + i * cn)));
        _mm_storeu_si128((__m128i*)(dst + x), m);
    }
    return x;
}

__attribute__((target("avx2"))) int rowMorphAvx2(const uchar* src, uchar* dst, int n, int cn, int ksize,
                                                 bool isMax) {
    int x = 0;
    for (; x <= n - 32; x += 32) {
        const uchar* s = src + x;
        __m256i m = _mm256_loadu_si256((const __m256i*)s);
        if (isMax)
            for (int i = 1; i < ksize; ++i)
                m = _mm256_max_epu8(m, _mm256_loadu_si256((const __m256i*)(s + i * cn)));
        else
            for (int i = 1; i < ksize; ++i)
                m = _mm256_min_epu8(m, _mm256_loadu_si256((const __m256i*)(s + i * cn)));
        _mm256_storeu_si256((__m256i*)(dst + x), m);
    }
    return x;
}

int colMorphSse2(const uchar* const* rows, const int* ofs, int count, uchar* dst, int n, bool isMax) {
    int x = 0;
    for (; x <= n - 16; x += 16) {
        __m128i m = _mm_loadu_si128((const __m128i*)(rows[0] + (ofs ? ofs[0] : 0) + x));
        for (int i = 1; i < count; ++i) {
            const __m128i v = _mm_loadu_si128((const __m128i*)(rows[i] + (ofs ? ofs[i] : 0) + x));
            m = isMax ? _mm_max_epu8(m, v) : _mm_min_epu8(m, v);
        }
        _mm_storeu_si128((__m128i*)(dst + x), m);
    }
    return x;
}

__attribute__((target("avx2"))) int colMorphAvx2(const uchar* const* rows, const int* ofs, int count, uchar* dst,
                                                 int n, bool isMax) {
    int x = 0;
    for (; x <= n - 32; x += 32) {
        __m256i m = _mm256_loadu_si256((const __m256i*)(rows[0] + (ofs ? ofs[0] : 0) + x));
        for (int i = 1; i < count; ++i) {
            const __m256i v = _mm256_loadu_si256((const __m256i*)(rows[i] + (ofs ? ofs[i] : 0) + x));
            m = isMax ? _mm256_max_epu8(m, v) : _mm256_min_epu8(m, v);
        }
        _mm256_storeu_si256((__m256i*)(dst + x), m);
    }
    return x;
}

#else  // no x86 vector unit: every row goes through the scalar loops

int rowLinearSse2(const uchar*, float*, int, int, const float*, int) { return 0; }
int rowLinearAvx2(const uchar*, float*, int, int, const float*, int) { return 0; }
int colLinearSse2(const float* const*, float*, int, const float*, int, float) { return 0; }
int colLinearAvx2(const float* const*, float*, int, const float*, int, float) { return 0; }
int colSymm3Sse2(const float*, const float*, const float*, float*, int, int, float, float, float) { return 0; }
int colSymm3Avx2(const float*, const float*, const float*, float*, int, int, float, float, float) { return 0; }
int rowMorphSse2(const uchar*, uchar*, int, int, int, bool) { return 0; }
int rowMorphAvx2(const uchar*, uchar*, int, int, int, bool) { return 0; }
int colMorphSse2(const uchar* const*, const int*, int, uchar*, int, bool) { return 0; }
int colMorphAvx2(const uchar* const*, const int*, int, uchar*, int, bool) { return 0; }

#endif

}  // namespace vyn::simd
