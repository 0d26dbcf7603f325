// Detector entry, module size choice and the geometric helpers of the
// sampling ladder.

#include "zxing/qrcode/detector/Detector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/GridSampler.h"
#include "zxing/qrcode/detector/AlignmentPatternFinder.h"
#include "zxing/qrcode/detector/FinderPatternFinder.h"
#include "zxing/qrcode/detector/MatrixPixels.h"

namespace zxing::qrcode {

using common::truncateToInt;

namespace {
// Marks a failed measurement. It survives sums and quotients, so a failure in both directions
// still shows in the final module size.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The squares are summed in 64 bits, where 32-bit products could overflow for distant points.
float intDistance(int64_t dx, int64_t dy) { return std::sqrt(static_cast<float>(dx * dx + dy * dy)); }
}  // namespace

Detector::Detector(Ref<BitMatrix> image) : image(image) {}

Detector::~Detector() = default;

Ref<DetectorResult> Detector::detect(const DecodeHints& hints) {
    // Stored before any search because findAlignmentInRegion later hands the same callback to its
    // own finder.
    callback = hints.getResultPointCallback();
    FinderPatternFinder finder(image, callback);
    Ref<FinderPatternInfo> info = finder.find(hints);
    return processFinderPatternInfo2(info);
}

// Tries up to two module sizes. The one measured along the lines between the finders goes first;
// if it is below 1, or if measuring or processing with it throws a std::exception, the mean of the
// finders' own estimates gets a second attempt. An exception from that attempt reaches the caller.
Ref<DetectorResult> Detector::processFinderPatternInfo2(Ref<FinderPatternInfo>& info) {
    Ref<FinderPattern> topLeft = info->getTopLeft();
    Ref<FinderPattern> topRight = info->getTopRight();
    Ref<FinderPattern> bottomLeft = info->getBottomLeft();

    try {
        // The top and left legs weigh the same, and a NaN from either makes the whole measurement
        // NaN.
        const float measured =
            (calculateModuleSizeOneWay(topLeft, topRight) + calculateModuleSizeOneWay(topLeft, bottomLeft)) * 0.5f;
        // NaN is not below 1 and is tried like any other size.
        if (!(measured < 1.0f)) return processFinderPatternInfo(topLeft, topRight, bottomLeft, measured);
    } catch (const std::exception&) {
        // Fall through to the finders' own estimate.
    }

    const float estimated = (topLeft->getEstimatedModuleSize() + topRight->getEstimatedModuleSize() +
                             bottomLeft->getEstimatedModuleSize()) /
                            3.0f;
    if (estimated < 1.0f) throw Exception("moduleSize<1.0 exception");
    return processFinderPatternInfo(topLeft, topRight, bottomLeft, estimated);
}

float Detector::calculateModuleSize(Ref<FinderPattern>& topLeft, Ref<FinderPattern>& topRight,
                                    Ref<FinderPattern>& bottomLeft) {
    return (calculateModuleSizeOneWay(topLeft, topRight) + calculateModuleSizeOneWay(topLeft, bottomLeft)) / 2.0f;
}

float Detector::calculateModuleSizeOneWay(Ref<FinderPattern>& pattern, Ref<FinderPattern>& otherPattern) {
    const int px = truncateToInt(pattern->getX());
    const int py = truncateToInt(pattern->getY());
    const int ox = truncateToInt(otherPattern->getX());
    const int oy = truncateToInt(otherPattern->getY());
    const float a = sizeOfBlackWhiteBlackRunBothWays(px, py, ox, oy);
    const float b = sizeOfBlackWhiteBlackRunBothWays(ox, oy, px, py);
    // One failed direction leaves the other to decide alone: 28 pixels across 7 modules give 4.
    // When both fail, the result is NaN.
    if (std::isnan(a)) return b / 7.0f;
    if (std::isnan(b)) return a / 7.0f;
    // Both runs span a finder pattern seen across: 7 modules each.
    return (a + b) / 14.0f;
}

// Measures a finder pattern across its centre in two walks, one towards the target and one
// directly away from it. Each covers half the pattern: dark centre, light ring, dark ring.
float Detector::sizeOfBlackWhiteBlackRunBothWays(int fromX, int fromY, int toX, int toY) {
    const float result = sizeOfBlackWhiteBlackRun(fromX, fromY, toX, toY);
    const int64_t width = image->getWidth();
    const int64_t height = image->getHeight();

    // Mirror the target through the start, pulled back into the image along
    // the same line when it falls outside.
    float scale = 1.0f;
    int64_t otherToX = static_cast<int64_t>(fromX) - (static_cast<int64_t>(toX) - fromX);
    if (otherToX < 0) {
        // From (100, 50) towards (300, 70) the mirrored column is -100. The scale 100 / 200 = 0.5
        // brings it to 0, and the row computed below becomes 50 - 0.5 * 20 = 40, still on the same
        // line.
        scale = static_cast<float>(fromX) / static_cast<float>(static_cast<int64_t>(toX) - fromX);
        otherToX = 0;
    } else if (otherToX >= width) {
        scale = static_cast<float>(width - 1 - fromX) / static_cast<float>(otherToX - fromX);
        otherToX = width - 1;
    }
    int64_t otherToY = truncateToInt(static_cast<float>(fromY) -
                                     scale * static_cast<float>(static_cast<int64_t>(toY) - fromY));
    if (otherToY < 0) {
        // The scale now serves the other axis: cutting the row at the border must shorten the
        // column offset by the same ratio, or the walk would leave the line.
        scale = static_cast<float>(fromY) / static_cast<float>(static_cast<int64_t>(fromY) - otherToY);
        otherToY = 0;
    } else if (otherToY >= height) {
        scale = static_cast<float>(height - 1 - fromY) / static_cast<float>(otherToY - fromY);
        otherToY = height - 1;
    } else {
        // A cut of the column is already contained in otherToX; keeping the old scale would
        // shorten it a second time below.
        scale = 1.0f;
    }
    // A start on or beyond the top or bottom edge with a level target cannot
    // be pulled back (the scale divides by zero): without this the walk
    // would head for a target billions of pixels away.
    if (!std::isfinite(scale)) return kNaN;
    otherToX = truncateToInt(static_cast<float>(fromX) + scale * static_cast<float>(otherToX - fromX));

    const float otherResult =
        sizeOfBlackWhiteBlackRun(fromX, fromY, static_cast<int>(otherToX), static_cast<int>(otherToY));
    if (std::isnan(result) || std::isnan(otherResult)) return kNaN;
    // The two halves of one pattern must roughly agree.
    const double shorter = std::min(result, otherResult);
    const double longer = std::max(result, otherResult);
    // Halves of 10 and 15 pixels still pass, 10 and 16 do not.
    if (1.5 * shorter < longer) return kNaN;
    // The start pixel is counted in both halves.
    return result + otherResult - 1.0f;
}

// Walks a Bresenham line from the start to the target and returns the distance to the first pixel
// after a dark, light, dark sequence, or NaN when the line ends before the second dark run.
float Detector::sizeOfBlackWhiteBlackRun(int fromXArg, int fromYArg, int toXArg, int toYArg) {
    int64_t fromX = fromXArg, fromY = fromYArg, toX = toXArg, toY = toYArg;
    // Swapping the axes of a steep line makes x the longer one, so each step advances one pixel
    // along it without gaps. The loop swaps back before reading a pixel.
    const bool steep = std::llabs(toY - fromY) > std::llabs(toX - fromX);
    if (steep) {
        std::swap(fromX, fromY);
        std::swap(toX, toY);
    }
    const detail::MatrixPixels px(*image);
    const int64_t dx = std::llabs(toX - fromX);
    const int64_t dy = std::llabs(toY - fromY);
    int64_t error = -(dx / 2);
    const int64_t xstep = fromX < toX ? 1 : -1;
    const int64_t ystep = fromY < toY ? 1 : -1;
    // One step beyond the target, so that the target pixel itself is examined.
    const int64_t xLimit = toX + xstep;
    if (fromX == xLimit) return kNaN;

    // State 0: in the first dark run, 1: in the light run, 2: in the second
    // dark run.
    int state = 0;
    for (int64_t x = fromX, y = fromY; x != xLimit; x += xstep) {
        const int64_t realX = steep ? y : x;
        const int64_t realY = steep ? x : y;
        // True when the current run ends: on a dark pixel in state 1, on a light one in states 0
        // and 2.
        if ((state == 1) == px.dark(realX, realY)) {
            if (state == 2) return intDistance(x - fromX, y - fromY);
            ++state;
        }
        // With dx 10 and dy 4 the error starts at -5 and goes to -1, then 3; there y moves one
        // step and the error drops to -7.
        error += dy;
        if (error > 0) {
            if (y == toY) break;
            y += ystep;
            error -= dx;
        }
    }
    // The line ran out inside the second dark run, as it can when the pattern touches the image
    // border. The step past the target then counts as the end of the run.
    if (state == 2) return intDistance(toX + xstep - fromX, toY - fromY);
    return kNaN;
}

int Detector::computeDimension(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight, Ref<ResultPoint> bottomLeft,
                               float moduleSize) {
    const float tltr = ResultPoint::distance(topLeft, topRight) / moduleSize;
    const float tlbl = ResultPoint::distance(topLeft, bottomLeft) / moduleSize;
    const int64_t a = truncateToInt(static_cast<double>(tltr) + 0.5);
    const int64_t b = truncateToInt(static_cast<double>(tlbl) + 0.5);
    // Finder centres lie 3.5 modules inside the symbol's edges, hence the 7. Centre distances of
    // 14 modules give 21, the smallest QR Code.
    int64_t dimension = ((a + b) >> 1) + 7;
    // QR Code dimensions are 17 + 4 * version, so they leave remainder 1. The nearest such number
    // is taken: 24 goes up to 25, 26 down to 25.
    switch (dimension & 3) {
        case 0:
            ++dimension;
            break;
        case 2:
            --dimension;
            break;
        case 3: {
            // The rounded estimate is rejected; estimate again without
            // rounding.
            const int64_t a2 = truncateToInt(tltr);
            const int64_t b2 = truncateToInt(tlbl);
            // Two distances of 15.6 round to 16 and give 23, which is two away from both 21 and
            // 25. Truncated to 15 they give 22, which settles on 21.
            dimension = ((a2 + b2) >> 1) + 7;
            switch (dimension & 3) {
                case 0:
                    ++dimension;
                    break;
                case 2:
                    --dimension;
                    break;
                case 3:
                    // Still undecided, as with two distances of 16.2, so the larger size is
                    // chosen: 23 becomes 25.
                    dimension += 2;
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    // Far outside every version; the version lookup refuses it.
    if (dimension > INT32_MAX) return INT32_MAX;
    return static_cast<int>(dimension);
}

Ref<PerspectiveTransform> Detector::createTransform(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight,
                                                    Ref<ResultPoint> bottomLeft, Ref<ResultPoint> alignmentPattern,
                                                    Ref<ResultPoint> alignmentGridPosition, int dimension) {
    const float dimMinusThree = static_cast<float>(dimension) - 3.5f;
    float bottomRightX, bottomRightY, sourceBottomRightX, sourceBottomRightY;
    // The grid position is read only together with an alignment pattern, and must then be
    // non-empty.
    if (!alignmentPattern.empty()) {
        bottomRightX = alignmentPattern->getX();
        bottomRightY = alignmentPattern->getY();
        sourceBottomRightX = alignmentGridPosition->getX();
        sourceBottomRightY = alignmentGridPosition->getY();
    } else {
        // Without a pattern the fourth corner completes a parallelogram: (10, 10), (50, 12) and
        // (8, 50) give (48, 52). This ignores perspective, which a real fourth point would
        // capture.
        bottomRightX = (topRight->getX() - topLeft->getX()) + bottomLeft->getX();
        bottomRightY = (topRight->getY() - topLeft->getY()) + bottomLeft->getY();
        sourceBottomRightX = dimMinusThree;
        sourceBottomRightY = dimMinusThree;
    }
    // Both quadrilaterals list their corners as top left, top right, bottom right, bottom left;
    // the orders must match, or the map would twist.
    return PerspectiveTransform::quadrilateralToQuadrilateral(
        3.5f, 3.5f, dimMinusThree, 3.5f, sourceBottomRightX, sourceBottomRightY, 3.5f, dimMinusThree,
        topLeft->getX(), topLeft->getY(), topRight->getX(), topRight->getY(), bottomRightX, bottomRightY,
        bottomLeft->getX(), bottomLeft->getY());
}

// Returns a clamped copy and leaves the argument unchanged. In an image 100 wide, x = 104 becomes
// 99; a NaN coordinate stays NaN.
Ref<ResultPoint> Detector::compressionPoint(Ref<ResultPoint>& point) {
    const float maxX = static_cast<float>(image->getWidth() - 1);
    const float maxY = static_cast<float>(image->getHeight() - 1);
    float x = point->getX();
    float y = point->getY();
    if (!std::isnan(x)) x = std::min(std::max(x, 0.0f), maxX);
    if (!std::isnan(y)) y = std::min(std::max(y, 0.0f), maxY);
    return Ref<ResultPoint>(new ResultPoint(x, y, point->getisPossible()));
}

Ref<AlignmentPattern> Detector::findAlignmentInRegion(float moduleSize, int estAlignmentX, int estAlignmentY,
                                                      float allowanceFactor) {
    const int64_t allowance = truncateToInt(allowanceFactor * moduleSize);
    const int64_t width = image->getWidth();
    const int64_t height = image->getHeight();
    const int64_t left = std::max<int64_t>(0, estAlignmentX - allowance);
    const int64_t right = std::min<int64_t>(width - 1, estAlignmentX + allowance);
    // Clipping at the image border can shrink the window. For module size 4 at least 12 pixels
    // must remain, room for the light, dark, light runs the finder looks for.
    if (static_cast<float>(right - left) < moduleSize * 3.0f)
        throw ReaderException("region too small to hold alignment pattern");
    const int64_t top = std::max<int64_t>(0, estAlignmentY - allowance);
    const int64_t bottom = std::min<int64_t>(height - 1, estAlignmentY + allowance);
    if (static_cast<float>(bottom - top) < moduleSize * 3.0f)
        throw ReaderException("region too small to hold alignment pattern");

    // The finder treats left + width and top + height as exclusive ends, so the column at right
    // and the row at bottom are not scanned.
    AlignmentPatternFinder finder(image, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                  static_cast<int>(bottom - top), moduleSize, callback);
    return finder.find();
}

Ref<BitMatrix> Detector::sampleGrid(Ref<BitMatrix>& image, int dimension, Ref<PerspectiveTransform>& transform) {
    return GridSampler::getInstance().sampleGrid(image, dimension, transform);
}

}  // namespace zxing::qrcode
