#pragma once
// The fixed-point steps of 8-bit requantisation, as the vector instructions
// they stand for define them (saturating shifts, rounding doubling high
// product, rounding right shift).

#include <cstdint>
#include <limits>

namespace qx {

inline int32_t SaturateInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// v << shift, saturated (shift 0..31).
inline int32_t SaturatingShiftLeft(int32_t v, int32_t shift) {
    if (shift <= 0) {
        return v;
    }
    if (shift >= 32) {
        return v == 0 ? 0 : (v > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min());
    }
    return SaturateInt32(static_cast<int64_t>(v) * (int64_t{1} << shift));
}

// (2 v m + 2^31) >> 32, saturated.
inline int32_t RoundingDoublingHighMul(int32_t v, int32_t m) {
    const int64_t p = 2 * static_cast<int64_t>(v) * m;
    if (v == std::numeric_limits<int32_t>::min() && m == std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>((p + (int64_t{1} << 31)) >> 32);
}

// Right shift by -shift (shift <= 0) adding half the divisor first: exact
// halves round toward positive infinity.
inline int32_t RoundingShiftRight(int32_t v, int32_t shift) {
    const int32_t n = -shift;
    if (n <= 0) {
        return v;
    }
    if (n >= 63) {
        return 0;
    }
    return static_cast<int32_t>((static_cast<int64_t>(v) + (int64_t{1} << (n - 1))) >> n);
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline int16_t SaturateInt16(int32_t v) { return static_cast<int16_t>(Clamp(v, -32768, 32767)); }

inline uint8_t SaturateUint8(int32_t v) { return static_cast<uint8_t>(Clamp(v, 0, 255)); }

}  // namespace qx
