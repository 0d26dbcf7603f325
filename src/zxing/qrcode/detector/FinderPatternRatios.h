#pragma once
// The finder pattern ratio tests, inline for the row scan's inner loop.

#include <cmath>
#include <cstdint>

#include "zxing/DecodeMultiCodes.h"

namespace zxing::qrcode::detail {

// 1:1:3:1:1 with each outer run within tolerance * m of the module m and the
// core within tolerance * m * centreFactor of 3m.
inline bool ratioTest(const int* c, float tolerance, float centreFactor) {
    for (int k = 0; k < 5; ++k)
        if (c[k] == 0) return false;
    const int64_t total = static_cast<int64_t>(c[0]) + c[1] + c[2] + c[3] + c[4];
    if (total < 7) return false;
    const float moduleSize = static_cast<float>(total) / 7.0f;
    const float maxVariance = moduleSize * tolerance;
    return std::fabs(moduleSize - static_cast<float>(c[0])) < maxVariance &&
           std::fabs(moduleSize - static_cast<float>(c[1])) < maxVariance &&
           std::fabs(3.0f * moduleSize - static_cast<float>(c[2])) < maxVariance * centreFactor &&
           std::fabs(moduleSize - static_cast<float>(c[3])) < maxVariance &&
           std::fabs(moduleSize - static_cast<float>(c[4])) < maxVariance;
}

// The test the vertical and horizontal cross-checks apply to their runs.
inline bool crossRatio(const int* c, bool loose) {
    if (loose && DecodeMultiCodes::isDetect) return ratioTest(c, 0.75f, 1.0f);
    return ratioTest(c, 0.5f, 3.0f);
}

// The test of the light-ring checks: looser for detector regions.
inline bool ringRatio(const int* c) {
    if (DecodeMultiCodes::isDetect) return ratioTest(c, 0.75f, 1.0f);
    return ratioTest(c, 0.5f, 3.0f);
}

// 1:5:1 on the first three counts, each run within half a module.
inline bool oneFiveOne(const int* c) {
    if (c[0] == 0 || c[1] == 0 || c[2] == 0) return false;
    const int64_t total = static_cast<int64_t>(c[0]) + c[1] + c[2];
    if (total < 7) return false;
    const float moduleSize = static_cast<float>(total) / 7.0f;
    const float maxVariance = moduleSize * 0.5f;
    return std::fabs(moduleSize - static_cast<float>(c[0])) < maxVariance &&
           std::fabs(5.0f * moduleSize - static_cast<float>(c[1])) < maxVariance &&
           std::fabs(moduleSize - static_cast<float>(c[2])) < maxVariance;
}

}  // namespace zxing::qrcode::detail
