#pragma once
// Float to int conversion for every place the engine truncates a coordinate:
// truncates toward zero, gives 0 for not-a-number and saturates at the ends of
// the 32-bit range (a plain cast is undefined behaviour there).

#include <cmath>
#include <cstdint>

namespace zxing::common {

inline int32_t truncateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t truncateToInt(float v) { return truncateToInt(static_cast<double>(v)); }

}  // namespace zxing::common
