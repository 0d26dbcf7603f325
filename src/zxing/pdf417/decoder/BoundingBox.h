#pragma once
// The axis-aligned frame of one PDF417 symbol's codeword area. Never changed
// after construction: merging and widening return new boxes.

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"

namespace zxing {

class BoundingBox : public Counted {
public:
    // Any corner may be empty; a side missing a corner is completed from the
    // other side. Throws Exception "BoundingBox exception" when neither side
    // has both corners.
    BoundingBox(Ref<BitMatrix> image, Ref<ResultPoint> topLeft, Ref<ResultPoint> bottomLeft,
                Ref<ResultPoint> topRight, Ref<ResultPoint> bottomRight);
    explicit BoundingBox(Ref<BoundingBox> boundingBox);

    static Ref<BoundingBox> merge(Ref<BoundingBox> leftBox, Ref<BoundingBox> rightBox);
    Ref<BoundingBox> addMissingRows(int missingStartRows, int missingEndRows, bool isLeft);

    Ref<ResultPoint> getTopLeft() const { return topLeft; }
    Ref<ResultPoint> getBottomLeft() const { return bottomLeft; }
    Ref<ResultPoint> getTopRight() const { return topRight; }
    Ref<ResultPoint> getBottomRight() const { return bottomRight; }
    int getMinX() const { return minX; }
    int getMaxX() const { return maxX; }
    int getMinY() const { return minY; }
    int getMaxY() const { return maxY; }

private:
    void calculateMinMaxValues();

    Ref<BitMatrix> image;
    Ref<ResultPoint> topLeft;
    Ref<ResultPoint> bottomLeft;
    Ref<ResultPoint> topRight;
    Ref<ResultPoint> bottomRight;
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
};

}  // namespace zxing
