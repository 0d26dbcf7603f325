/*
 * Searches an image recursively: doDecodeMultiple runs the delegate once on a crop, stores what it
 * finds and calls itself on up to four smaller crops cut along the bounding box of the result
 * points. One results vector is handed through the whole recursion, so a repeat is recognised
 * across branches. The offsets passed down give the crop's origin in the caller's image, and
 * translateResultPoints adds them before a result is stored.
 */
#include "zxing/multi/GenericMultipleBarcodeReader.h"

#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"

namespace zxing::multi {

using common::truncateToInt;

GenericMultipleBarcodeReader::GenericMultipleBarcodeReader(Reader& delegate) : delegate(delegate) {}

GenericMultipleBarcodeReader::~GenericMultipleBarcodeReader() = default;

std::vector<Ref<Result>> GenericMultipleBarcodeReader::decodeMultiple(Ref<BinaryBitmap> image, DecodeHints hints) {
    std::vector<Ref<Result>> results;
    doDecodeMultiple(image, hints, results, 0, 0, 0);
    // Failures inside the recursion are swallowed, so an empty list is the one sign that nothing
    // was read.
    if (results.empty()) throw ReaderException("No code detected");
    return results;
}

namespace {

// A result with a null text handle compares as an empty text. The static string outlives the call,
// which the returned reference needs.
const std::string& textOf(const Ref<Result>& r) {
    static const std::string none;
    return r->getText().empty() ? none : r->getText()->getText();
}

}  // namespace

void GenericMultipleBarcodeReader::doDecodeMultiple(Ref<BinaryBitmap> image, DecodeHints hints,
                                                    std::vector<Ref<Result>>& results, int xOffset, int yOffset,
                                                    int currentDepth) {
    // Depths 0 to 4 run the delegate, at most 1 + 4 + 16 + 64 + 256 = 341 times.
    if (currentDepth > MAX_DEPTH) return;

    Ref<Result> result;
    try {
        result = delegate.decode(image, hints);
    } catch (const Exception&) {
        // Nothing here. Readers report "not found" with exceptions of the
        // whole family (the QR Code reader with the base class), so every
        // one of them ends this branch rather than the whole search.
        return;
    }
    if (result.empty()) return;

    // Text alone decides: overlapping crops meet the same symbol again, and two symbols with equal
    // text also give one result. A repeat is not stored, but its surroundings are still searched.
    bool alreadyFound = false;
    for (const Ref<Result>& existing : results) {
        if (textOf(existing) == textOf(result)) {
            alreadyFound = true;
            break;
        }
    }
    if (!alreadyFound) results.push_back(translateResultPoints(result, xOffset, yOffset));

    // These points stay in the crop's own coordinates, because the next crops are cut from this
    // same image.
    ResultPoints resultPoints = result->getResultPoints();
    if (resultPoints.empty() || resultPoints.size() == 0) return;

    int width = image->getWidth();
    int height = image->getHeight();
    float minX = static_cast<float>(width);
    float minY = static_cast<float>(height);
    float maxX = 0.0f;
    float maxY = 0.0f;
    for (int i = 0; i < resultPoints.size(); i++) {
        Ref<ResultPoint> point = resultPoints[i];
        if (point.empty()) continue;
        float x = point->getX();
        float y = point->getY();
        if (x < minX) minX = x;
        if (y < minY) minY = y;
        if (x > maxX) maxX = x;
        if (y > maxY) maxY = y;
    }

    // Left and upper crops keep the origin, so the offsets pass on unchanged.
    if (minX > MIN_DIMENSION_TO_RECUR) {
        doDecodeMultiple(image->crop(0, 0, truncateToInt(minX), height), hints, results, xOffset, yOffset,
                         currentDepth + 1);
    }
    if (minY > MIN_DIMENSION_TO_RECUR) {
        doDecodeMultiple(image->crop(0, 0, width, truncateToInt(minY)), hints, results, xOffset, yOffset,
                         currentDepth + 1);
    }
    // With width 640 and maxX 300, 300 < 540 holds: the crop starts at 300, is 340 wide and adds
    // 300 to xOffset.
    if (maxX < width - MIN_DIMENSION_TO_RECUR) {
        int left = truncateToInt(maxX);
        doDecodeMultiple(image->crop(left, 0, width - left, height), hints, results, xOffset + left, yOffset,
                         currentDepth + 1);
    }
    if (maxY < height - MIN_DIMENSION_TO_RECUR) {
        int top = truncateToInt(maxY);
        doDecodeMultiple(image->crop(0, top, width, height - top), hints, results, xOffset, yOffset + top,
                         currentDepth + 1);
    }
}

// Builds a new Result because the caller still reads the untranslated points of the old one. A
// null point is skipped, so indices keep their meaning.
Ref<Result> GenericMultipleBarcodeReader::translateResultPoints(Ref<Result> result, int xOffset, int yOffset) {
    ResultPoints oldPoints = result->getResultPoints();
    if (oldPoints.empty()) return result;
    ResultPoints newPoints(oldPoints.size());
    for (int i = 0; i < oldPoints.size(); i++) {
        Ref<ResultPoint> old = oldPoints[i];
        if (old.empty()) continue;
        newPoints[i] = Ref<ResultPoint>(new ResultPoint(old->getX() + static_cast<float>(xOffset),
                                                        old->getY() + static_cast<float>(yOffset)));
    }
    return Ref<Result>(new Result(result->getText(), result->getRawBytes(), newPoints, result->getBarcodeFormat()));
}

}  // namespace zxing::multi
