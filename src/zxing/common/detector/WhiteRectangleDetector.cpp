/*
 * Finds the four corner points of a dark region by growing a small rectangle until its border runs
 * through white. detect pushes the sides outwards in the order right, bottom, left, top and
 * repeats until a round meets no black; it then searches diagonals at each corner for a black
 * pixel, and centerEdges shifts the four hits. Reaching the image edge, or a corner without a hit,
 * ends in NotFoundException. The start rectangle is copied into locals, so a second detect begins
 * from the same place.
 */
#include "zxing/common/detector/WhiteRectangleDetector.h"

#include <cmath>
#include <cstdint>

#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"

namespace zxing {

using common::truncateToInt;

int WhiteRectangleDetector::INIT_SIZE = 10;
int WhiteRectangleDetector::CORR = 1;

// With INIT_SIZE at 10, a 100 by 100 image begins with the square 45..55 both ways.
WhiteRectangleDetector::WhiteRectangleDetector(Ref<BitMatrix> img)
    : WhiteRectangleDetector(img, INIT_SIZE, img->getWidth() / 2, img->getHeight() / 2) {}

WhiteRectangleDetector::WhiteRectangleDetector(Ref<BitMatrix> img, int initSize, int x, int y)
    : image(img), width(img->getWidth()), height(img->getHeight()) {
    const int halfsize = initSize >> 1;
    initialLeft = x - halfsize;
    initialRight = x + halfsize;
    initialUp = y - halfsize;
    initialDown = y + halfsize;
    // The first border has to lie inside the image. A side of 11 pixels just fits the default
    // square (0..10), one of 10 does not, as right would be 10.
    if (initialUp < 0 || initialLeft < 0 || initialDown >= height || initialRight >= width) {
        throw NotFoundException("Invalid dimensions WhiteRectangleDetector");
    }
}

WhiteRectangleDetector::~WhiteRectangleDetector() = default;

// Bit layout read; a word index outside the storage reads white.
bool WhiteRectangleDetector::isDark(int x, int y) const {
    const SmartArray<int>& bits = *image->getBits();
    // x / 32 picks the word within the row and x mod 32 the bit, lowest first. Widening y to 64
    // bits keeps the product from overflowing.
    const int64_t index = static_cast<int64_t>(y) * image->getRowSize() + x / 32;
    if (index < 0 || index >= bits.size_) return false;
    return ((static_cast<uint32_t>(bits.data()[index]) >> (static_cast<uint32_t>(x) & 31u)) & 1u) != 0;
}

std::vector<Ref<ResultPoint>> WhiteRectangleDetector::detect() {
    int left = initialLeft;
    int right = initialRight;
    int up = initialUp;
    int down = initialDown;

    bool sizeExceeded = false;
    bool aBlackPointFoundOnBorder = true;
    bool atLeastOneBlackPointFoundOnBorder = false;
    bool atLeastOneBlackPointFoundOnRight = false;
    bool atLeastOneBlackPointFoundOnBottom = false;
    bool atLeastOneBlackPointFoundOnLeft = false;
    bool atLeastOneBlackPointFoundOnTop = false;

    while (aBlackPointFoundOnBorder) {
        aBlackPointFoundOnBorder = false;

        // Right side.
        bool rightBorderNotWhite = true;
        // Until a side has met its first black it moves through white as well; from then on it
        // moves while it touches black. So a start inside a light patch still grows out to the
        // dark region.
        while ((rightBorderNotWhite || !atLeastOneBlackPointFoundOnRight) && right < width) {
            rightBorderNotWhite = containsBlackPoint(up, down, right, false);
            if (rightBorderNotWhite) {
                right++;
                aBlackPointFoundOnBorder = true;
                atLeastOneBlackPointFoundOnRight = true;
            } else if (!atLeastOneBlackPointFoundOnRight) {
                right++;
            }
        }
        if (right >= width) {
            sizeExceeded = true;
            break;
        }

        // Bottom side.
        bool bottomBorderNotWhite = true;
        // Scans up to right as just moved. A side that moves lengthens its neighbours, which may
        // touch black anew, and that is why the rounds repeat.
        while ((bottomBorderNotWhite || !atLeastOneBlackPointFoundOnBottom) && down < height) {
            bottomBorderNotWhite = containsBlackPoint(left, right, down, true);
            if (bottomBorderNotWhite) {
                down++;
                aBlackPointFoundOnBorder = true;
                atLeastOneBlackPointFoundOnBottom = true;
            } else if (!atLeastOneBlackPointFoundOnBottom) {
                down++;
            }
        }
        if (down >= height) {
            sizeExceeded = true;
            break;
        }

        // Left side.
        bool leftBorderNotWhite = true;
        while ((leftBorderNotWhite || !atLeastOneBlackPointFoundOnLeft) && left >= 0) {
            leftBorderNotWhite = containsBlackPoint(up, down, left, false);
            if (leftBorderNotWhite) {
                left--;
                aBlackPointFoundOnBorder = true;
                atLeastOneBlackPointFoundOnLeft = true;
            } else if (!atLeastOneBlackPointFoundOnLeft) {
                left--;
            }
        }
        if (left < 0) {
            sizeExceeded = true;
            break;
        }

        // Top side.
        bool topBorderNotWhite = true;
        while ((topBorderNotWhite || !atLeastOneBlackPointFoundOnTop) && up >= 0) {
            topBorderNotWhite = containsBlackPoint(left, right, up, true);
            if (topBorderNotWhite) {
                up--;
                aBlackPointFoundOnBorder = true;
                atLeastOneBlackPointFoundOnTop = true;
            } else if (!atLeastOneBlackPointFoundOnTop) {
                up--;
            }
        }
        if (up < 0) {
            sizeExceeded = true;
            break;
        }

        if (aBlackPointFoundOnBorder) atLeastOneBlackPointFoundOnBorder = true;
    }

    if (sizeExceeded || !atLeastOneBlackPointFoundOnBorder) {
        throw NotFoundException("No black point found on border");
    }

    // The width alone bounds the diagonals at all four corners, whatever the height.
    const int maxSize = right - left;

    Ref<ResultPoint> z;
    // The diagonal starts at the bottom left corner and moves inwards, so the search stops at the
    // outermost one with a hit. With left = 20 and down = 80, i = 3 runs from (20,77) to (23,80).
    // The loops for t, x and y do the same at top left, top right and bottom right.
    for (int i = 1; z.empty() && i < maxSize; i++) {
        z = getBlackPointOnSegment(static_cast<float>(left), static_cast<float>(down - i), static_cast<float>(left + i),
                                   static_cast<float>(down));
    }
    if (z.empty()) throw NotFoundException("z == NULL");

    Ref<ResultPoint> t;
    for (int i = 1; t.empty() && i < maxSize; i++) {
        t = getBlackPointOnSegment(static_cast<float>(left), static_cast<float>(up + i), static_cast<float>(left + i),
                                   static_cast<float>(up));
    }
    if (t.empty()) throw NotFoundException("t == NULL");

    Ref<ResultPoint> x;
    for (int i = 1; x.empty() && i < maxSize; i++) {
        x = getBlackPointOnSegment(static_cast<float>(right), static_cast<float>(up + i), static_cast<float>(right - i),
                                   static_cast<float>(up));
    }
    if (x.empty()) throw NotFoundException("x == NULL");

    Ref<ResultPoint> y;
    for (int i = 1; y.empty() && i < maxSize; i++) {
        y = getBlackPointOnSegment(static_cast<float>(right), static_cast<float>(down - i),
                                   static_cast<float>(right - i), static_cast<float>(down));
    }
    if (y.empty()) throw NotFoundException("y == NULL");

    return centerEdges(y, z, x, t);
}

Ref<ResultPoint> WhiteRectangleDetector::getBlackPointOnSegment(float aX, float aY, float bX, float bY) {
    const float dx = aX - bX;
    const float dy = aY - bY;
    // About one sample per pixel of length: (20,77) to (23,80) measures 4.24, so there are 4
    // samples 0.75 apart, landing on (20,77), (21,78) and (22,79) twice. The end point itself is
    // not sampled.
    const int dist = truncateToInt(std::sqrt(dx * dx + dy * dy) + 0.5f);
    if (dist < 1) return Ref<ResultPoint>();
    const float xStep = (bX - aX) / static_cast<float>(dist);
    const float yStep = (bY - aY) / static_cast<float>(dist);
    for (int i = 0; i < dist; i++) {
        const int x = truncateToInt(aX + static_cast<float>(i) * xStep + 0.5f);
        const int y = truncateToInt(aY + static_cast<float>(i) * yStep + 0.5f);
        if (isDark(x, y)) return Ref<ResultPoint>(new ResultPoint(x, y));
    }
    return Ref<ResultPoint>();
}

std::vector<Ref<ResultPoint>> WhiteRectangleDetector::centerEdges(Ref<ResultPoint> y, Ref<ResultPoint> z,
                                                                  Ref<ResultPoint> x, Ref<ResultPoint> t) {
    //       t            t
    //  z                      x
    //        x    OR    z
    //   y                    y
    const float yi = y->getX();
    const float yj = y->getY();
    const float zi = z->getX();
    const float zj = z->getY();
    const float xi = x->getX();
    const float xj = x->getY();
    const float ti = t->getX();
    const float tj = t->getY();
    const float corr = static_cast<float>(CORR);

    // The result order is t, z, x, y, not that of the parameters; for an upright region this is
    // top left, bottom left, top right, bottom right.
    std::vector<Ref<ResultPoint>> corners(4);
    // A y in the left half of the image means the tilt drawn on the left, where the points sit
    // elsewhere and need other signs. Otherwise, with width 100 and CORR 1, y at (80,80) becomes
    // (79,79) and t at (20,20) becomes (21,21).
    if (yi < static_cast<float>(width) * 0.5f) {
        corners[0] = Ref<ResultPoint>(new ResultPoint(ti - corr, tj + corr));
        corners[1] = Ref<ResultPoint>(new ResultPoint(zi + corr, zj + corr));
        corners[2] = Ref<ResultPoint>(new ResultPoint(xi - corr, xj - corr));
        corners[3] = Ref<ResultPoint>(new ResultPoint(yi + corr, yj - corr));
    } else {
        corners[0] = Ref<ResultPoint>(new ResultPoint(ti + corr, tj + corr));
        corners[1] = Ref<ResultPoint>(new ResultPoint(zi + corr, zj - corr));
        corners[2] = Ref<ResultPoint>(new ResultPoint(xi - corr, xj + corr));
        corners[3] = Ref<ResultPoint>(new ResultPoint(yi - corr, yj - corr));
    }
    return corners;
}

// Both ends a and b are tested, and a greater than b finds nothing. fixed is the row when
// horizontal, else the column.
bool WhiteRectangleDetector::containsBlackPoint(int a, int b, int fixed, bool horizontal) {
    if (horizontal) {
        for (int x = a; x <= b; x++) {
            if (isDark(x, fixed)) return true;
        }
    } else {
        for (int y = a; y <= b; y++) {
            if (isDark(fixed, y)) return true;
        }
    }
    return false;
}

}  // namespace zxing
