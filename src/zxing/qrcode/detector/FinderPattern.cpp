#include "zxing/qrcode/detector/FinderPattern.h"

#include <cmath>

namespace zxing::qrcode {

FinderPattern::FinderPattern(float posX, float posY, float estimatedModuleSize, bool strictMatch)
    : FinderPattern(posX, posY, estimatedModuleSize, strictMatch, 1) {}

FinderPattern::FinderPattern(float posX, float posY, float estimatedModuleSize, bool strictMatch, int count)
    : ResultPoint(posX, posY, count),
      estimatedModuleSize(estimatedModuleSize),
      observationCount(count),
      strictMatch(strictMatch) {
    // A centre confirmed on the strict path is a "possible" point: the
    // detector copies the flag onto the symbol's corners, and the zoom
    // request of a located symbol needs two such corners.
    possible = strictMatch;
}

bool FinderPattern::aboutEquals(float moduleSize, float i, float j) const {
    if (std::fabs(i - y) <= moduleSize && std::fabs(j - x) <= moduleSize) {
        float moduleSizeDiff = std::fabs(moduleSize - estimatedModuleSize);
        return moduleSizeDiff <= 1.0f || moduleSizeDiff <= estimatedModuleSize;
    }
    return false;
}

Ref<FinderPattern> FinderPattern::combineEstimate(float i, float j, float newModuleSize, bool strict) const {
    const int n = observationCount;
    const float fn = static_cast<float>(n);
    const float fn1 = static_cast<float>(n + 1);
    float combinedX = (fn * x + j) / fn1;
    float combinedY = (fn * y + i) / fn1;
    float combinedSize = (fn * estimatedModuleSize + newModuleSize) / fn1;
    return Ref<FinderPattern>(
        new FinderPattern(combinedX, combinedY, combinedSize, strictMatch && strict, n + 1));
}

}  // namespace zxing::qrcode
