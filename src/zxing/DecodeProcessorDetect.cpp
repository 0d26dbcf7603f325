// Detection-driven decoding of the decode processor: the image the region
// detector sees, the regions back in full-image coordinates, the choice of
// the best regions and the rectification of one region.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "zxing/DecodeHelpers.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/DetectorRotate.h"
#include "zxing/PipelineClock.h"
#include "zxing/RowTurn.h"
#include "zxing/common/FloatToInt.h"

namespace zxing {

using common::truncateToInt;
using detail::globalBitmap;

RegionList DecodeProcessor::detectCodes(int multi, bool flag) {
    RegionList regions(0);
    try {
        // Without a detector there is nothing to prepare an image for.
        if (!RegionDetector::active()) return DetectorRotate::multiCodeDetect(false, bitmap, multi, flag);

        Ref<BinaryBitmap> image = bitmap;
        const int t = PipelineClock::millisecondDigit();
        bool padElongated = true;
        if (multi == 0 && !DecodeMultiCodes::photoMode) {
            // Successive camera frames see different detection images.
            if (t % 2 == 0) {
                image = detectImageCrop(image);
                padElongated = false;
            } else if (t == 3 || t == 9) {
                image = detectImageChange(detectImageCrop(image));
                padElongated = false;
            }
        }
        if (padElongated) {
            // A strongly elongated picture goes to the detector on a black
            // canvas with a long-to-short ratio of 1.3.
            const int W = source->getWidth();
            const int H = source->getHeight();
            const float r = static_cast<float>(H) / static_cast<float>(W);
            if (static_cast<double>(r) > 1.35) {
                const int newW = truncateToInt(static_cast<float>(H) / 1.3f);
                const int d = W - newW;
                detectOffsetX = d / 2;
                detectOffsetY = 0;
                image = globalBitmap(source->padding(newW, H, -(d / 2), 0));
            } else if (static_cast<double>(1.0f / r) > 1.35) {
                const int newH = truncateToInt(static_cast<float>(W) / 1.3f);
                const int d = H - newH;
                detectOffsetX = 0;
                detectOffsetY = d / 2;
                image = globalBitmap(source->padding(W, newH, 0, -(d / 2)));
            }
        }
        detectWidth = image->getWidth();
        detectHeight = image->getHeight();
        regions = DetectorRotate::multiCodeDetect(false, image, multi, flag);
        correctDetectResults(regions);
    } catch (const std::exception&) {
    }
    return regions;
}

Ref<BinaryBitmap> DecodeProcessor::detectImageCrop(const Ref<BinaryBitmap>& image) {
    const int w = image->getWidth();
    const int h = image->getHeight();
    // A ratio of exactly 1.2 is left alone.
    if (w < h && static_cast<float>(h) / static_cast<float>(w) > 1.2f) {
        const int newH = truncateToInt(w * 1.2);
        const int topOffset = (h - newH) / 2;
        detectOffsetY = topOffset;
        return image->crop(0, topOffset, w, newH);
    }
    if (w >= h && static_cast<float>(w) / static_cast<float>(h) > 1.2f) {
        const int newW = truncateToInt(h * 1.2);
        const int leftOffset = (w - newW) / 2;
        detectOffsetX = leftOffset;
        return image->crop(leftOffset, 0, newW, h);
    }
    return image;
}

Ref<BinaryBitmap> DecodeProcessor::detectImageChange(const Ref<BinaryBitmap>& image) {
    const int w = image->getWidth();
    const int h = image->getHeight();
    const int cw = truncateToInt(w * 0.75);
    const int ch = truncateToInt(h * 0.75);
    const int leftOffset = (w - cw) / 2;
    const int topOffset = (h - ch) / 2;
    detectOffsetX += leftOffset;
    detectOffsetY += topOffset;
    return image->crop(leftOffset, topOffset, cw, ch);
}

void DecodeProcessor::correctDetectResults(RegionList& regions) {
    if (regions.empty()) return;
    const int W = source->getWidth();
    const int H = source->getHeight();
    for (int i = 0; i < regions.size(); ++i) {
        Ref<MultiDetectorResult>& region = regions[i];
        if (region.empty()) continue;
        const int a = truncateToInt(region->getRotateRectAngle());
        const int m = std::abs(a % 90);
        const int deviation = std::min(m, 90 - m);
        if (deviation <= 4 &&
            region->getRectHeight() * region->getRectWidth() > static_cast<float>(H) * 0.9f * static_cast<float>(W)) {
            // Already in full-image coordinates: not shifted.
            region->setFullImage(W, H);
            continue;
        }
        region->correctDetectOffset(static_cast<float>(detectOffsetX), static_cast<float>(detectOffsetY));
        growPastCropEdges(region, W, H);
    }
}

void DecodeProcessor::growPastCropEdges(const Ref<MultiDetectorResult>& region, int W, int H) const {
    if (detectWidth < 1 || detectHeight < 1) return;
    // A box that reaches an edge of a detection crop lying inside the frame
    // may hold a code cut by that edge, which mostly gives nothing. The box
    // grows by a quarter of its size past each such edge, within the frame.
    // The region's readings then go beyond the ladder's: photos (which are
    // never cropped for the detector) and every other camera frame only.
    if (!DecodeMultiCodes::mayTryHarder()) return;
    constexpr float kNear = 2.0f;
    const float cropLeft = static_cast<float>(detectOffsetX);
    const float cropTop = static_cast<float>(detectOffsetY);
    const float cropRight = cropLeft + static_cast<float>(detectWidth);
    const float cropBottom = cropTop + static_cast<float>(detectHeight);
    const float w = region->getRectWidth();
    const float h = region->getRectHeight();
    float x0 = region->getRectLeftTopX();
    float y0 = region->getRectLeftTopY();
    float x1 = x0 + w;
    float y1 = y0 + h;
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    if (cropLeft > 0.0f && x0 <= cropLeft + kNear) x0 = std::max(0.0f, x0 - 0.25f * w);
    if (cropRight < static_cast<float>(W) && x1 >= cropRight - kNear) x1 = std::min(static_cast<float>(W), x1 + 0.25f * w);
    if (cropTop > 0.0f && y0 <= cropTop + kNear) y0 = std::max(0.0f, y0 - 0.25f * h);
    if (cropBottom < static_cast<float>(H) && y1 >= cropBottom - kNear)
        y1 = std::min(static_cast<float>(H), y1 + 0.25f * h);
    region->setRect(x0, y0, x1 - x0, y1 - y0);
}

RegionList DecodeProcessor::pickDetectorResult(RegionList& regions) {
    if (regions.empty()) return RegionList(0);
    std::vector<Ref<MultiDetectorResult>>& all = regions.values();
    // A score that is not a number sorts last (it would break the ordering).
    auto key = [](const Ref<MultiDetectorResult>& r) {
        const float s = r->getReferenceBinScore();
        return std::isnan(s) ? -INFINITY : s;
    };
    std::sort(all.begin(), all.end(), [&](const Ref<MultiDetectorResult>& a, const Ref<MultiDetectorResult>& b) {
        return key(a) > key(b);
    });
    const int n = std::min(2, regions.size());
    RegionList best(n);
    for (int i = 0; i < n; ++i) best[i] = regions[i];
    return best;
}

std::optional<float> DecodeProcessor::measureRows(const Ref<MultiDetectorResult>& region, float angle,
                                                  double minDominance, float maxCorrection) const {
    if (region.empty() || source.empty()) return std::nullopt;
    const int W = source->getWidth();
    const int H = source->getHeight();
    const int x0 = std::max(truncateToInt(region->getRectLeftTopX()), 0);
    const int y0 = std::max(truncateToInt(region->getRectLeftTopY()), 0);
    const int x1 = std::min(truncateToInt(region->getRectLeftTopX() + region->getRectWidth()), W);
    const int y1 = std::min(truncateToInt(region->getRectLeftTopY() + region->getRectHeight()), H);
    // A box of any numbers (a failing detector's, far outside the picture)
    // must not overflow its width.
    if (static_cast<int64_t>(x1) - x0 < 16 || static_cast<int64_t>(y1) - y0 < 16) return std::nullopt;
    std::shared_ptr<SmartArray<char>> grey = source->getMatrix();
    if (!grey || static_cast<int64_t>(grey->size()) < static_cast<int64_t>(W) * H) return std::nullopt;
    const auto* pixels = reinterpret_cast<const uint8_t*>(grey->data());
    return RowTurn::measure(pixels + static_cast<std::ptrdiff_t>(y0) * W + x0, x1 - x0, y1 - y0, W, angle,
                            minDominance, maxCorrection);
}

namespace {

Ref<MultiDetectorResult> turnedCopy(const Ref<MultiDetectorResult>& region, float angle, float label) {
    return Ref<MultiDetectorResult>(new MultiDetectorResult(
        region->getRectLeftTopX(), region->getRectLeftTopY(), region->getRectWidth(), region->getRectHeight(),
        region->getRotateRectCenterX(), region->getRotateRectCenterY(), region->getRotateRectWidth(), angle,
        region->getReferenceBinScore(), label));
}

}  // namespace

Ref<MultiDetectorResult> DecodeProcessor::measuredTurn(const Ref<MultiDetectorResult>& region) const {
    // One-dimensional codes too, their bars' edges showing the scan rows'
    // direction as a PDF417's do, but only for small corrections: the model's
    // angle of a sheared or foreshortened code follows its baseline, along
    // which its slanted reading runs, and the bars' direction may lie well
    // off it.
    constexpr float kMaxOneDimCorrection = 10.0f;
    const int label = region.empty() ? 0 : truncateToInt(region->getReferenceBin());
    if (label != 4 && label != 5) return region;
    const float angle = region->getRotateRectAngle();
    const std::optional<float> measured =
        measureRows(region, angle, 0.0, label == 5 ? kMaxOneDimCorrection : RowTurn::kMaxCorrection);
    if (!measured || std::fabs(*measured - angle) < RowTurn::kMinCorrection) return region;
    return turnedCopy(region, *measured, region->getReferenceBin());
}

Ref<MultiDetectorResult> DecodeProcessor::asPdf417Region(const Ref<MultiDetectorResult>& region) const {
    if (region.empty()) return Ref<MultiDetectorResult>();
    // A square class's angle is known up to quarter turns only, so the rows
    // may run along it or across it: any direction is taken. The bars' edges
    // must clearly outweigh the rows' own, which keeps out the grids of the
    // square classes' modules.
    constexpr double kBarsOverRows = 1.5;
    const std::optional<float> measured = measureRows(region, region->getRotateRectAngle(), kBarsOverRows, 90.0f);
    return measured ? turnedCopy(region, *measured, 4.0f) : Ref<MultiDetectorResult>();
}

void DecodeProcessor::cropAndRotate(const Ref<MultiDetectorResult>& region, bool measureTurn) {
    regionTurnMeasured = false;
    try {
        // A PDF417 or one-dimensional code is turned by its rows' own
        // direction when the picture shows it clearly: the detector's angle
        // is too rough for the reader and for the corners it reports.
        const Ref<MultiDetectorResult> turned = measureTurn ? measuredTurn(region) : region;
        regionTurnMeasured = turned.get() != region.get();
        DetectorRotate::process(false, bitmap, turned);
        detectBitmap = DetectorRotate::getImageRot();
    } catch (const std::exception&) {
        // Neither the previous region's crop nor a half-written record may
        // serve this region: its decoders see no crop, and points map as
        // plain full-image points.
        detectBitmap.reset(nullptr);
        DetectorRotate::clearRotationRecord();
    }
}

}  // namespace zxing
