/*
 * Evaluates the exponential four floats at a time with the compiler's vector extensions. ExpNeg4
 * does the arithmetic; ExpNeg1 feeds it a repeated scalar, and ExpNeg walks an array in steps of
 * 16, 4 and 1, so tail elements go through the same formula.
 */
#pragma once
// Four-lane e^(-x) for the sigmoid and softmax kernels: -x clamped to
// [-87, 87] as the runtime's exponential does, range reduction to
// |r| <= ln 2 / 2 and a degree-6 polynomial (relative error about 2e-7).
// NaN stays NaN.

#include <cstdint>
#include <cstring>

namespace tessaloom::predict::vec {

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// memcpy allows p to be unaligned.
inline Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }
inline Float4 Splat(float x) { return Float4{x, x, x, x}; }
inline Float4 Select(Int4 mask, Float4 a, Float4 b) { return mask ? a : b; }

inline Float4 ExpNeg4(Float4 x) {
    Float4 y = -x;
    y = Select(y < Splat(-87.0f), Splat(-87.0f), y);
    y = Select(y > Splat(87.0f), Splat(87.0f), y);
    const Int4 isNan = x != x;
    // NaN lanes become 0 because converting NaN to an integer is undefined; the last Select puts
    // the NaN back.
    y = Select(isNan, Splat(0.0f), y);
    const Float4 t = y * Splat(1.44269504f);
    // The conversion truncates toward zero, so a half with the sign of t makes it round to
    // nearest.
    const Float4 half = Select(t < Splat(0.0f), Splat(-0.5f), Splat(0.5f));
    const Int4 k = __builtin_convertvector(t + half, Int4);
    const Float4 kf = __builtin_convertvector(k, Float4);
    // ln 2 is subtracted in two parts to keep r accurate. For x = -1, y = 1, k = 1 and r is about
    // 0.3069; the polynomial gives 1.3591, doubled to 2.7183.
    const Float4 r = (y - kf * Splat(0.693145752f)) - kf * Splat(1.42860677e-6f);
    Float4 p = Splat(1.0f / 720.0f);
    p = p * r + Splat(1.0f / 120.0f);
    p = p * r + Splat(1.0f / 24.0f);
    p = p * r + Splat(1.0f / 6.0f);
    p = p * r + Splat(0.5f);
    p = p * r + Splat(1.0f);
    p = p * r + Splat(1.0f);
    // Adding k to the exponent bits multiplies by 2^k. The clamp to 87 keeps k within -126..126,
    // so the result stays a normal float.
    const Int4 bits = reinterpret_cast<Int4>(p) + (k << 23);
    return Select(isNan, x, reinterpret_cast<Float4>(bits));
}

inline float ExpNeg1(float x) {
    const Float4 v = ExpNeg4(Splat(x));
    return v[0];
}

// out[i] = e^(-in[i]) for n floats (in place allowed).
inline void ExpNeg(float* out, const float* in, int64_t n) {
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const Float4 e0 = ExpNeg4(Load4(in + i));
        const Float4 e1 = ExpNeg4(Load4(in + i + 4));
        const Float4 e2 = ExpNeg4(Load4(in + i + 8));
        const Float4 e3 = ExpNeg4(Load4(in + i + 12));
        Store4(out + i, e0);
        Store4(out + i + 4, e1);
        Store4(out + i + 8, e2);
        Store4(out + i + 12, e3);
    }
    for (; i + 4 <= n; i += 4) {
        Store4(out + i, ExpNeg4(Load4(in + i)));
    }
    for (; i < n; ++i) {
        out[i] = ExpNeg1(in[i]);
    }
}

}  // namespace tessaloom::predict::vec
