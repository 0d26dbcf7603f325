#pragma once
// A finder pattern centre: x is the column and y the row in pixels of the
// bit matrix, with the module size measured there and how many row
// observations have been merged into it.

#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"

namespace zxing::qrcode {

class FinderPattern : public ResultPoint {
public:
    FinderPattern(float posX, float posY, float estimatedModuleSize, bool strictMatch);
    FinderPattern(float posX, float posY, float estimatedModuleSize, bool strictMatch, int count);

    float getEstimatedModuleSize() const { return estimatedModuleSize; }
    int getCount() const { return observationCount; }
    bool isStrictMatch() const { return strictMatch; }
    void incrementCount() { ++observationCount; }

    // Whether an observation at row i, column j with the given module size
    // belongs to this candidate.
    bool aboutEquals(float moduleSize, float i, float j) const;
    // A new candidate: the running mean of this one and the observation at
    // row i, column j. This object is left unchanged.
    Ref<FinderPattern> combineEstimate(float i, float j, float newModuleSize, bool strictMatch) const;

private:
    float estimatedModuleSize;
    int observationCount;
    bool strictMatch;
};

}  // namespace zxing::qrcode
