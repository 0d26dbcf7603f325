#pragma once
// An alignment pattern centre (x column, y row, in pixels) with the module
// size measured there.

#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"

namespace zxing::qrcode {

class AlignmentPattern : public ResultPoint {
public:
    AlignmentPattern(float posX, float posY, float estimatedModuleSize);

    float getEstimatedModuleSize() const { return estimatedModuleSize; }
    // Whether a sighting at row i, column j with the given module size is
    // this pattern.
    bool aboutEquals(float moduleSize, float i, float j) const;
    // A new pattern midway between this one and the sighting.
    Ref<AlignmentPattern> combineEstimate(float i, float j, float newModuleSize) const;

private:
    float estimatedModuleSize;
};

}  // namespace zxing::qrcode
