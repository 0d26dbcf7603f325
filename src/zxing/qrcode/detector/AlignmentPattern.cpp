/*
 * Matches a new sighting against a stored centre and averages the two; i is a row, compared with
 * y, and j a column, compared with x.
 */
#include "zxing/qrcode/detector/AlignmentPattern.h"

#include <cmath>

namespace zxing::qrcode {

AlignmentPattern::AlignmentPattern(float posX, float posY, float estimatedModuleSize)
    : ResultPoint(posX, posY), estimatedModuleSize(estimatedModuleSize) {}

bool AlignmentPattern::aboutEquals(float moduleSize, float i, float j) const {
    if (std::fabs(i - y) <= moduleSize && std::fabs(j - x) <= moduleSize) {
        float moduleSizeDiff = std::fabs(moduleSize - estimatedModuleSize);
        // The larger of one pixel and the stored size bounds the difference: a stored 3 accepts a
        // new 6.
        return moduleSizeDiff <= 1.0f || moduleSizeDiff <= estimatedModuleSize;
    }
    return false;
}

Ref<AlignmentPattern> AlignmentPattern::combineEstimate(float i, float j, float newModuleSize) const {
    float combinedX = (x + j) / 2.0f;
    float combinedY = (y + i) / 2.0f;
    float combinedModuleSize = (estimatedModuleSize + newModuleSize) / 2.0f;
    return Ref<AlignmentPattern>(new AlignmentPattern(combinedX, combinedY, combinedModuleSize));
}

}  // namespace zxing::qrcode
