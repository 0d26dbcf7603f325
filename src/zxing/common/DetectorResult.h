#pragma once
// What a symbology detector hands to its decoder: the sampled module grid
// and the points that located it.

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"

namespace zxing {

class DetectorResult : public Counted {
public:
    DetectorResult(Ref<BitMatrix> bits, ArrayRef<Ref<ResultPoint>> points) : bits(bits), points(points) {}
    DetectorResult(Ref<BitMatrix> bits, ArrayRef<Ref<ResultPoint>> points, ArrayRef<Ref<ResultPoint>> cornerPoints,
                   float moduleSize)
        : bits(bits), points(points), cornerPoints(cornerPoints), moduleSize(moduleSize) {}

    Ref<BitMatrix> getBits() const { return bits; }
    ArrayRef<Ref<ResultPoint>> getPoints() const { return points; }
    ArrayRef<Ref<ResultPoint>> getCornerpoints() const { return cornerPoints; }
    float getModelsize() const { return moduleSize; }

private:
    Ref<BitMatrix> bits;
    ArrayRef<Ref<ResultPoint>> points;
    ArrayRef<Ref<ResultPoint>> cornerPoints;
    float moduleSize = 0.0f;
};

}  // namespace zxing
