/*
 * Scans a window row by row for light, dark, light runs of about one module each, and checks each
 * hit along the column through its middle. A hit that passes both is compared with the candidates
 * left by earlier hits: a match ends the search with the average of the two, otherwise the hit
 * joins the list. The list lives as long as the object, so a second search on the same finder
 * starts with the candidates of the first.
 */
#include "zxing/qrcode/detector/AlignmentPatternFinder.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/qrcode/detector/MatrixPixels.h"

namespace zxing::qrcode {

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

AlignmentPatternFinder::AlignmentPatternFinder(Ref<BitMatrix> image, int left, int top, int width, int height,
                                               float moduleSize, Ref<ResultPointCallback> callback)
    : image(image),
      left(left),
      top(top),
      width(width),
      height(height),
      moduleSize(moduleSize),
      callback(callback) {}

AlignmentPatternFinder::~AlignmentPatternFinder() = default;

Ref<AlignmentPattern> AlignmentPatternFinder::find() {
    const detail::MatrixPixels px(*image);
    const int64_t startX = left;
    const int64_t maxJ = static_cast<int64_t>(left) + width;
    const int64_t middleI = static_cast<int64_t>(top) + (height >> 1);
    int stateCount[3];
    for (int k = 0; k < height; ++k) {
        // Rows from the middle outward: middle, middle - 1, middle + 1, ...
        const int64_t half = (static_cast<int64_t>(k) + 1) / 2;
        // For height 4 the offsets from top + 2 are 0, -1, 1, -2, so the rows top to top + 3 are
        // visited once each.
        const int64_t i = middleI + ((k & 1) == 0 ? half : -half);
        const int row = static_cast<int>(i);
        stateCount[0] = stateCount[1] = stateCount[2] = 0;
        int64_t j = startX;
        // A run that began left of the window is not counted.
        while (j < maxJ && !px.dark(j, i)) ++j;
        int currentState = 0;
        while (j < maxJ) {
            if (px.dark(j, i)) {
                if (currentState == 1) {
                    ++stateCount[1];
                } else if (currentState == 2) {
                    if (foundPatternCross(stateCount)) {
                        Ref<AlignmentPattern> confirmed = handlePossibleCenter(stateCount, row, static_cast<int>(j));
                        if (!confirmed.empty()) return confirmed;
                    }
                    // The light run after this centre may also be the one before the next, so it
                    // moves to slot 0 and the current dark pixel opens slot 1.
                    stateCount[0] = stateCount[2];
                    stateCount[1] = 1;
                    stateCount[2] = 0;
                    currentState = 1;
                } else {
                    currentState = 1;
                    ++stateCount[1];
                }
            } else {
                if (currentState == 1) ++currentState;
                ++stateCount[currentState];
            }
            ++j;
        }
        // The window may end inside the closing light run, so maxJ stands in for its end.
        if (foundPatternCross(stateCount)) {
            Ref<AlignmentPattern> confirmed = handlePossibleCenter(stateCount, row, static_cast<int>(maxJ));
            if (!confirmed.empty()) return confirmed;
        }
    }
    // A pattern seen once but never confirmed is better than none.
    if (!candidates.empty()) return candidates[0];
    throw ReaderException("Could not find alignment pattern");
}

bool AlignmentPatternFinder::foundPatternCross(int* stateCount) const {
    // Each run must differ from the module size by less than three quarters of it: for size 4,
    // runs of 2 to 6 pixels pass.
    const float maxVariance = moduleSize * 3.0f * 0.25f;
    for (int k = 0; k < 3; ++k) {
        if (!(std::fabs(moduleSize - static_cast<float>(stateCount[k])) < maxVariance)) return false;
    }
    return true;
}

float AlignmentPatternFinder::centerFromEnd(int* stateCount, int end) {
    // The end is the pixel just past the last light run. With end 20 and runs 4, 4, 4 the dark run
    // covers pixels 12 to 15, and 20 - 4 - 2 gives its middle, 14.
    return static_cast<float>(static_cast<int64_t>(end) - stateCount[2]) - static_cast<float>(stateCount[1]) / 2.0f;
}

float AlignmentPatternFinder::crossCheckVertical(int startRow, int centerCol, int maxRun, int horizontalTotal) const {
    if (startRow < 0) return kNaN;
    const detail::MatrixPixels px(*image);
    const int64_t maxI = px.height;
    int c[3] = {0, 0, 0};

    int64_t i = startRow;
    // Upwards first, then down from the row below the start, so c[1] gathers both parts of the
    // dark run. A dark run that reaches the image border fails, while a light run may end there.
    while (i >= 0 && px.dark(centerCol, i) && c[1] <= maxRun) {
        ++c[1];
        --i;
    }
    if (i < 0 || c[1] > maxRun) return kNaN;
    while (i >= 0 && !px.dark(centerCol, i) && c[0] <= maxRun) {
        ++c[0];
        --i;
    }
    if (c[0] > maxRun) return kNaN;

    i = static_cast<int64_t>(startRow) + 1;
    while (i < maxI && px.dark(centerCol, i) && c[1] <= maxRun) {
        ++c[1];
        ++i;
    }
    if (i >= maxI || c[1] > maxRun) return kNaN;
    while (i < maxI && !px.dark(centerCol, i) && c[2] <= maxRun) {
        ++c[2];
        ++i;
    }
    if (c[2] > maxRun) return kNaN;

    const int64_t total = static_cast<int64_t>(c[0]) + c[1] + c[2];
    const int64_t original = horizontalTotal;
    // The height must lie between a third of the width and three times it: a horizontal total of
    // 12 admits 5 to 35.
    if (!(total < 3 * original && 3 * total > original)) return kNaN;
    if (!foundPatternCross(c)) return kNaN;
    return centerFromEnd(c, static_cast<int>(i));
}

Ref<AlignmentPattern> AlignmentPatternFinder::handlePossibleCenter(int* stateCount, int i, int j) {
    const int total = stateCount[0] + stateCount[1] + stateCount[2];
    const float centerJ = centerFromEnd(stateCount, j);
    const float centerI = crossCheckVertical(i, common::truncateToInt(centerJ), 3 * stateCount[1], total);
    if (std::isnan(centerI)) return Ref<AlignmentPattern>();
    // Three runs span three modules, so 4, 5 and 3 pixels give a size of 4.
    const float estimatedModuleSize = static_cast<float>(total) / 3.0f;
    for (auto& candidate : candidates) {
        // A second sighting confirms the pattern.
        if (candidate->aboutEquals(estimatedModuleSize, centerI, centerJ))
            return candidate->combineEstimate(centerI, centerJ, estimatedModuleSize);
    }
    Ref<AlignmentPattern> point(new AlignmentPattern(centerJ, centerI, estimatedModuleSize));
    candidates.push_back(point);
    // Reports new candidates only; a confirming sighting returns above without a call.
    if (!callback.empty()) callback->pointFound(*point);
    return Ref<AlignmentPattern>();
}

}  // namespace zxing::qrcode
