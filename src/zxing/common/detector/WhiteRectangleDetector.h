#pragma once
// Finds the four corners of a dark region by growing a rectangle from a start
// square until every side lies on white, then taking the first dark pixel
// near each corner.

#include <vector>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"

namespace zxing {

class WhiteRectangleDetector : public Counted {
public:
    // Side of the default start square, and the corner correction in pixels.
    static int INIT_SIZE;
    static int CORR;

private:
    Ref<BitMatrix> image;
    int width;
    int height;
    int initialLeft;
    int initialRight;
    int initialDown;
    int initialUp;

public:
    // Start square of side INIT_SIZE around the image centre.
    explicit WhiteRectangleDetector(Ref<BitMatrix> image);
    // Start square of side initSize (rounded down to even) around (x, y);
    // throws NotFoundException when it does not fit in the image.
    WhiteRectangleDetector(Ref<BitMatrix> image, int initSize, int x, int y);
    ~WhiteRectangleDetector() override;

    // Four corner points; throws NotFoundException.
    std::vector<Ref<ResultPoint>> detect();

    // Whether a dark pixel lies on row `fixed` for x = a..b (horizontal) or on
    // column `fixed` for y = a..b, both ends included.
    bool containsBlackPoint(int a, int b, int fixed, bool horizontal);
    // First dark pixel on the segment from a towards b (b excluded), or empty.
    Ref<ResultPoint> getBlackPointOnSegment(float aX, float aY, float bX, float bY);
    // The four corners moved by CORR towards the symbol, in the order t, z, x, y.
    std::vector<Ref<ResultPoint>> centerEdges(Ref<ResultPoint> y, Ref<ResultPoint> z, Ref<ResultPoint> x,
                                              Ref<ResultPoint> t);

private:
    bool isDark(int x, int y) const;
};

}  // namespace zxing
