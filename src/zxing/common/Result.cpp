/*
 * Builds and updates the outcome of a read, prints it, and turns brightness and detector regions
 * into integers. Who shares a point list matters: the points-only constructor makes its own list,
 * while the others keep the handle they are given. clearPoints therefore reaches other holders of
 * a shared list, but merging in addResultPoints builds a new one.
 */
#include "zxing/common/Result.h"

#include <algorithm>

#include "zxing/common/FloatToInt.h"

namespace zxing {

// Counts 8 bits per raw byte, so 3 bytes give 24; an empty handle gives 0 without its size being
// read.
Result::Result(Ref<String> text, ArrayRef<char> rawBytes, ResultPoints resultPoints, BarcodeFormat format)
    : text(text), rawBytes(rawBytes), numBits(rawBytes.empty() ? 0 : 8 * rawBytes.size()),
      resultPoints(resultPoints), format(format) {}

// Because the list is separate, clearPoints on this result leaves the caller's list whole, but a
// change to a point itself shows in both.
Result::Result(const ResultPoints& points, BarcodeFormat format) : format(format) {
    if (!points.empty()) {
        ResultPoints copy(points.size());
        for (int i = 0; i < points.size(); ++i) copy[i] = points[i];
        resultPoints = copy;
    } else {
        resultPoints = ResultPoints(0);
    }
}

Result::Result(float zoomValue, BarcodeFormat format) : format(format), zoomValue(zoomValue) {}

// Leaves numBits at 0 even when rawBytes has content, unlike the constructor without extraValue.
Result::Result(Ref<String> text, ArrayRef<char> rawBytes, ResultPoints resultPoints, BarcodeFormat format,
               int64_t extraValue)
    : text(text), rawBytes(rawBytes), numBits(0), resultPoints(resultPoints), format(format),
      extraValue(extraValue) {}

Result::Result(Ref<String> text, ArrayRef<char> rawBytes, int numBits, ResultPoints resultPoints,
               BarcodeFormat format, int64_t extraValue)
    : text(text), rawBytes(rawBytes), numBits(numBits), resultPoints(resultPoints), format(format),
      extraValue(extraValue) {}

void Result::clearPoints() {
    if (resultPoints.empty()) return;
    auto& v = resultPoints.values();
    while (!v.empty()) v.pop_back();
}

void Result::addResultPoints(const ResultPoints& points) {
    if (resultPoints.empty()) {
        // Adopts the caller's list itself, so a later clearPoints on this result empties that one
        // too.
        resultPoints = points;
        return;
    }
    if (points.empty() || points.size() == 0) return;
    // Existing points come first: 3 plus 4 points give 7, with the added ones at indices 3 to 6.
    // Other holders of the old list see no change.
    ResultPoints merged(resultPoints.size() + points.size());
    int k = 0;
    for (int i = 0; i < resultPoints.size(); ++i) merged[k++] = resultPoints[i];
    for (int i = 0; i < points.size(); ++i) merged[k++] = points[i];
    resultPoints = merged;
}

void Result::setExposureAdjustmentValue(float v) {
    // Darker images get the higher step, and a limit below 255 belongs to the brighter band: 49
    // gives 2, 50 gives 1, 140 gives -1.
    if (v < 50.0f)
        exposureAdjustmentValue = 2;
    else if (v < 90.0f)
        exposureAdjustmentValue = 1;
    else if (v < 140.0f)
        exposureAdjustmentValue = 0;
    else if (v < 190.0f)
        exposureAdjustmentValue = -1;
    else if (v <= 255.0f)
        exposureAdjustmentValue = -2;
    // Above 255 or not a number: unchanged.
}

void Result::setDetectAreas(Ref<MultiDetectorResult>& region) {
    // Each float is truncated on its own; the sums saturate instead of
    // wrapping when a region carries absurd coordinates.
    auto clampSum = [](int32_t a, int32_t b) {
        // The sum is formed in 64 bits before clamping: 2147483000 + 1000 ends at 2147483647.
        int64_t s = static_cast<int64_t>(a) + b;
        return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
    };
    // A left of 10.6 and a width of 20.7 give 10 and 30, where truncating the sum would give 31.
    int left = common::truncateToInt(region->getRectLeftTopX());
    int top = common::truncateToInt(region->getRectLeftTopY());
    int right = clampSum(left, common::truncateToInt(region->getRectWidth()));
    int bottom = clampSum(top, common::truncateToInt(region->getRectHeight()));
    // Each call appends, so regions from earlier calls stay in the list.
    detectAreas.push_back(Ref<Rect>(new Rect(left, top, right, bottom)));
}

std::ostream& operator<<(std::ostream& out, Result& result) {
    // Text takes precedence; the byte count is printed only when there is no text object.
    if (!result.getText().empty()) {
        out << *result.getText();
    } else {
        out << "[" << (result.getRawBytes().empty() ? 0 : result.getRawBytes().size()) << " bytes]";
    }
    return out;
}

}  // namespace zxing
