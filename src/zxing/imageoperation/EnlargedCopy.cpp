/*
 * Builds a magnified version of a small picture and carries results found on it back to the
 * picture's coordinates. The factory runs its checks cheapest first and returns a copy with no
 * bitmap at the first one that fails, so callers test for emptiness before reading. A successful
 * copy also keeps the two ratios that the mapping step multiplies by, so a result must be mapped
 * by the copy it was read from.
 */
#include "zxing/imageoperation/EnlargedCopy.h"

#include <algorithm>
#include <cstdint>

#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace zxing {

namespace {

// A long, narrow picture would make a copy of many megapixels for a shorter
// side of a few hundred: not worth its memory.
constexpr int64_t kMaxCopyPixels = int64_t{1} << 22;

}  // namespace

EnlargedCopy EnlargedCopy::of(const Ref<BinaryBitmap>& image, int targetSide, float minFactor, float maxFactor) {
    EnlargedCopy copy;
    if (image.empty()) return copy;
    const int width = image->getWidth();
    const int height = image->getHeight();
    if (width < 1 || height < 1) return copy;
    // With the defaults, a 250 x 333 picture gets min(3, 600 / 250) = 2.4, while a shorter side of
    // 500 gives 1.2 and no copy.
    const float factor =
        std::min(maxFactor, static_cast<float>(targetSide) / static_cast<float>(std::min(width, height)));
    if (!(factor >= minFactor)) return copy;
    Ref<LuminanceSource> source = image->getLuminanceSource();
    if (source.empty()) return copy;
    SharedArray<char> grey = source->getMatrix();
    if (!grey || static_cast<int64_t>(grey->size_) < static_cast<int64_t>(width) * height) return copy;
    const int bigWidth = static_cast<int>(static_cast<float>(width) * factor);
    const int bigHeight = static_cast<int>(static_cast<float>(height) * factor);
    if (static_cast<int64_t>(bigWidth) * bigHeight > kMaxCopyPixels) return copy;
    SharedArray<char> big = ImageProcess::imageResize(grey, height, width, bigHeight, bigWidth);
    if (!big || static_cast<int64_t>(big->size_) < static_cast<int64_t>(bigWidth) * bigHeight) return copy;
    Ref<LuminanceSource> bigSource(new PlanarYUVLuminanceSource(big, bigWidth, bigHeight, 0, 0, bigWidth, bigHeight, false));
    copy.bitmap = Ref<BinaryBitmap>(new BinaryBitmap(Ref<Binarizer>(new HybridBinarizer(bigSource))));
    // Taken from the truncated sizes, not from 1 / factor: 333 * 2.4 becomes 799, so this axis
    // needs 333 / 799.
    copy.scaleX = static_cast<float>(width) / static_cast<float>(bigWidth);
    copy.scaleY = static_cast<float>(height) / static_cast<float>(bigHeight);
    return copy;
}

// Changes the result in place, so a second call would scale its points twice.
void EnlargedCopy::mapBack(const Ref<Result>& result) const {
    if (result.empty()) return;
    const ResultPoints& points = result->getResultPoints();
    ResultPoints scaled(points.size());
    for (int i = 0; i < points.size(); ++i)
        scaled[i] = Ref<ResultPoint>(new ResultPoint(points[i]->getX() * scaleX, points[i]->getY() * scaleY));
    result->clearPoints();
    result->setResultPoints(scaled);
}

}  // namespace zxing
