/*
 * Finds the outermost points of a dark region around the image centre. detect walks from the
 * centre up, left, right and down; findCornerFromCenter moves line by line and asks
 * blackWhiteRange for the dark stretch on each, until a line has none. The points found narrow the
 * bounds of later walks, so the order of the calls matters. A walk that reaches its bounds without
 * meeting such a line ends in NotFoundException.
 */
#include "zxing/common/detector/MonochromeRectangleDetector.h"

#include <algorithm>
#include <cstdint>

#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"

namespace zxing {

using common::truncateToInt;

MonochromeRectangleDetector::MonochromeRectangleDetector(Ref<BitMatrix> img) : image(img) {}

// Bit layout read; a word index outside the storage reads white.
bool MonochromeRectangleDetector::isDark(int x, int y) const {
    const SmartArray<int>& bits = *image->getBits();
    // A row is a run of 32-bit words, lowest bit leftmost: x = 37 is bit 5 of the row's word 1.
    // The 64-bit product cannot overflow.
    const int64_t index = static_cast<int64_t>(y) * image->getRowSize() + x / 32;
    if (index < 0 || index >= bits.size_) return false;
    return ((static_cast<uint32_t>(bits.data()[index]) >> (static_cast<uint32_t>(x) & 31u)) & 1u) != 0;
}

std::vector<Ref<ResultPoint>> MonochromeRectangleDetector::detect() {
    const int height = image->getHeight();
    const int width = image->getWidth();
    const int halfHeight = height / 2;
    const int halfWidth = width / 2;
    // At least 1, since a step of 0 would never leave the centre.
    const int deltaY = std::max(1, height / 256);
    const int deltaX = std::max(1, width / 256);

    int top = 0;
    int bottom = height;
    int left = 0;
    int right = width;
    Ref<ResultPoint> pointA(
        findCornerFromCenter(halfWidth, 0, left, right, halfHeight, -deltaY, top, bottom, halfWidth / 2));
    top = truncateToInt(pointA->getY()) - 1;
    Ref<ResultPoint> pointB(
        findCornerFromCenter(halfWidth, -deltaX, left, right, halfHeight, 0, top, bottom, halfHeight / 2));
    left = truncateToInt(pointB->getX()) - 1;
    Ref<ResultPoint> pointC(
        findCornerFromCenter(halfWidth, deltaX, left, right, halfHeight, 0, top, bottom, halfHeight / 2));
    // right and bottom are exclusive bounds, so x + 1 just takes in the point's own column; top
    // and left are inclusive.
    right = truncateToInt(pointC->getX()) + 1;
    Ref<ResultPoint> pointD(
        findCornerFromCenter(halfWidth, 0, left, right, halfHeight, deltaY, top, bottom, halfWidth / 2));
    bottom = truncateToInt(pointD->getY()) + 1;

    // Go back and retry the top with a tighter white-run allowance.
    pointA = findCornerFromCenter(halfWidth, 0, left, right, halfHeight, -deltaY, top, bottom, halfWidth / 4);

    return {pointA, pointB, pointC, pointD};
}

Ref<ResultPoint> MonochromeRectangleDetector::findCornerFromCenter(int centerX, int deltaX, int left, int right,
                                                                   int centerY, int deltaY, int top, int bottom,
                                                                   int maxWhiteRun) {
    Ref<TwoInts> lastRange;
    for (int y = centerY, x = centerX; y < bottom && y >= top && x < right && x >= left; y += deltaY, x += deltaX) {
        Ref<TwoInts> range;
        if (deltaX == 0) {
            range = blackWhiteRange(y, maxWhiteRun, left, right, true);
        } else {
            range = blackWhiteRange(x, maxWhiteRun, top, bottom, false);
        }
        if (range.empty()) {
            if (lastRange.empty()) throw NotFoundException("Couldn't find corners (lastRange = NULL) ");
            if (deltaX == 0) {
                // The corner lies on the previous line, the last one with a dark range.
                const int lastY = y - deltaY;
                if (lastRange->start < centerX) {
                    if (lastRange->end > centerX) {
                        // A range across the centre offers two ends. The choices go one way round:
                        // up takes the right end, right the lower, down the left, left the upper,
                        // so an upright rectangle gives four different corners. With centerX 50
                        // and a range of 40..60, going down gives 40.
                        return Ref<ResultPoint>(new ResultPoint(deltaY > 0 ? lastRange->start : lastRange->end, lastY));
                    }
                    return Ref<ResultPoint>(new ResultPoint(lastRange->start, lastY));
                }
                // A range to one side of the centre gives its far end: 55..70 gives 70 here,
                // 30..45 gives 30 above.
                return Ref<ResultPoint>(new ResultPoint(lastRange->end, lastY));
            }
            const int lastX = x - deltaX;
            if (lastRange->start < centerY) {
                if (lastRange->end > centerY) {
                    return Ref<ResultPoint>(new ResultPoint(lastX, deltaX < 0 ? lastRange->start : lastRange->end));
                }
                return Ref<ResultPoint>(new ResultPoint(lastX, lastRange->start));
            }
            return Ref<ResultPoint>(new ResultPoint(lastX, lastRange->end));
        }
        lastRange = range;
    }
    throw NotFoundException("Couldn't find corners");
}

Ref<TwoInts> MonochromeRectangleDetector::blackWhiteRange(int fixedDimension, int maxWhiteRun, int minDim, int maxDim,
                                                          bool horizontal) {
    auto dark = [&](int pos) { return horizontal ? isDark(pos, fixedDimension) : isDark(fixedDimension, pos); };

    const int center = (minDim + maxDim) / 2;

    // Out from the centre towards minDim.
    int start = center;
    while (start >= minDim) {
        if (dark(start)) {
            start--;
        } else {
            const int whiteRunStart = start;
            do {
                start--;
            } while (start >= minDim && !dark(start));
            const int whiteRunSize = whiteRunStart - start;
            // A white run that is too long or touches the limit is given back, so start ends on
            // the last dark pixel. With maxWhiteRun 5 and dark pixels at 40..50 and 30..36, the
            // run 37..39 has size 3 and is bridged, and the range starts at 30.
            if (start < minDim || whiteRunSize > maxWhiteRun) {
                start = whiteRunStart;
                break;
            }
        }
    }
    start++;

    // Out from the centre towards maxDim.
    int end = center;
    while (end < maxDim) {
        if (dark(end)) {
            end++;
        } else {
            const int whiteRunStart = end;
            do {
                end++;
            } while (end < maxDim && !dark(end));
            const int whiteRunSize = end - whiteRunStart;
            if (end >= maxDim || whiteRunSize > maxWhiteRun) {
                end = whiteRunStart;
                break;
            }
        }
    }
    end--;

    // A white centre with no dark pixel in reach leaves start at center + 1 and end at center - 1.
    // A single dark pixel has start equal to end and counts as none too.
    if (end > start) return Ref<TwoInts>(new TwoInts(start, end));
    return Ref<TwoInts>();
}

}  // namespace zxing
