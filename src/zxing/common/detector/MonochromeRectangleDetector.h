#pragma once
// Finds four extreme points of a dark region by walking out from the image
// centre along rows and columns.

#include <vector>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"

namespace zxing {

// An inclusive pixel range.
class TwoInts : public Counted {
public:
    int start = 0;
    int end = 0;
    TwoInts() = default;
    TwoInts(int s, int e) : start(s), end(e) {}
    ~TwoInts() override = default;
};

class MonochromeRectangleDetector {
private:
    Ref<BitMatrix> image;

public:
    explicit MonochromeRectangleDetector(Ref<BitMatrix> image);

    // Top, left, right and bottom extreme points; throws NotFoundException.
    std::vector<Ref<ResultPoint>> detect();

    Ref<ResultPoint> findCornerFromCenter(int centerX, int deltaX, int left, int right, int centerY, int deltaY,
                                          int top, int bottom, int maxWhiteRun);
    // The dark range around the centre of [minDim, maxDim) on row (horizontal)
    // or column `fixedDimension`, bridging white runs up to maxWhiteRun; empty
    // when there is none.
    Ref<TwoInts> blackWhiteRange(int fixedDimension, int maxWhiteRun, int minDim, int maxDim, bool horizontal);

private:
    bool isDark(int x, int y) const;
};

}  // namespace zxing
