// Region decoders of the decode processor for the classes other than the
// single QR Code: one-dimensional, Data Matrix and Aztec, PDF417, and the
// full-image QR Code decoder of multi-code decoding.

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

#include "zxing/DecodeHelpers.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/DetectorRotate.h"
#include "zxing/ImageResize.h"
#include "zxing/MultiFormatReader.h"
#include "zxing/VariantFactor.h"
#include "zxing/common/FloatToInt.h"

namespace zxing {

using common::truncateToInt;
using detail::globalBitmap;
using detail::hasText;
using detail::hybridBitmapOf;
using detail::newTransformRecord;
using detail::pointCount;
using detail::scalePoints;

namespace {

// The shorter side of the copy a two-dimensional region's unturned crop is
// read on, as for its first turned reading.
constexpr int kAxisCropSide = 500;

// The region's axis-aligned crop, read by `read` when its upright turn gave
// no text. Turning fills the canvas's corners with black, and in a
// low-contrast picture that black takes the dark side of the crop's global
// threshold: every module reads light. An angle from the orientation model
// can also be wrong by some degrees, and a symbol seen in perspective has no
// one angle at all. The readers follow a slant of up to about 15 degrees on
// their own, so regions turned by less than that are read unturned as well,
// on a copy whose shorter side is at most targetSide (0: the crop itself).
// Points come back in full-image coordinates. A reading beyond the ladder:
// photos and every other camera frame only, as it costs a reading of a
// region-sized copy for every region that gives nothing.
Ref<Result> readAxisCrop(const Ref<MultiDetectorResult>& region, int targetSide,
                         const std::function<Ref<Result>(Ref<BinaryBitmap>&)>& read) {
    if (!DecodeMultiCodes::mayTryHarder()) return Ref<Result>();
    constexpr float kMaxSlant = 15.0f;
    const float angle = std::fabs(region->getRotateRectAngle());
    Ref<BinaryBitmap> crop = DetectorRotate::imageCrop;
    if (!(angle > 1e-6f && angle <= kMaxSlant) || crop.empty()) return Ref<Result>();
    Ref<Result> r;
    float factor = 1.0f;
    try {
        Ref<BinaryBitmap> work = crop;
        const int shorter = std::min(crop->getWidth(), crop->getHeight());
        if (targetSide > 0 && shorter > targetSide) {
            const float f = static_cast<float>(shorter) / static_cast<float>(targetSide);
            work = ImageResize::resizeBinaryBitmap(crop, f);
            factor = variantFactor(crop, work, f);
        }
        r = read(work);
    } catch (const std::exception&) {
        return Ref<Result>();
    }
    if (!hasText(r)) return Ref<Result>();
    const float dx = static_cast<float>(DetectorRotate::left);
    const float dy = static_cast<float>(DetectorRotate::top);
    ResultPoints& points = r->getResultPoints();
    for (int i = 0; i < points.size(); ++i) {
        if (points[i].empty()) continue;
        points[i] = Ref<ResultPoint>(
            new ResultPoint(points[i]->getX() * factor + dx, points[i]->getY() * factor + dy));
    }
    return r;
}

// The share of a region's width and height taken off each side for a
// PDF417 region's reading from a tighter box.
constexpr float kTighterBoxInset = 0.04f;

Ref<MultiDetectorResult> insetRegion(const Ref<MultiDetectorResult>& region, float share) {
    const float dx = share * region->getRectWidth();
    const float dy = share * region->getRectHeight();
    return Ref<MultiDetectorResult>(new MultiDetectorResult(
        region->getRectLeftTopX() + dx, region->getRectLeftTopY() + dy, region->getRectWidth() - 2 * dx,
        region->getRectHeight() - 2 * dy, region->getRotateRectCenterX(), region->getRotateRectCenterY(),
        region->getRotateRectWidth(), region->getRotateRectAngle(), region->getReferenceBinScore(),
        region->getReferenceBin()));
}

}  // namespace

Ref<Result> DecodeProcessor::decode1d(const DecodeHints& hints, const Ref<MultiDetectorResult>& region) {
    try {
        Ref<MultiFormatReader> reader(new MultiFormatReader());
        Ref<BinaryBitmap> crop = region.empty() ? Ref<BinaryBitmap>() : detectBitmap;
        Ref<Result> result = reader->decodeOneD(bitmap, crop, hints, reuse);
        if (!result.empty() && !source.empty())
            detail::clampPointsToPicture(result->getResultPoints(), source->getWidth(), source->getHeight());
        return result;
    } catch (const std::exception&) {
        return Ref<Result>();
    }
}

Ref<Result> DecodeProcessor::decode2d(const DecodeHints& hints, const Ref<MultiDetectorResult>& region) {
    Ref<Result> result;
    bool failed = false;
    try {
        Ref<MultiFormatReader> reader(new MultiFormatReader());
        Ref<BinaryBitmap> crop = region.empty() ? Ref<BinaryBitmap>() : detectBitmap;
        result = reader->decodeTwoD(bitmap, hybridBitmap, crop, hints, reuse);
    } catch (const std::exception&) {
        failed = true;
        result = Ref<Result>();
    }
    if (!region.empty() && !detectBitmap.empty() && !hasText(result)) {
        Ref<Result> axis = readAxisCrop(region, kAxisCropSide, [&](Ref<BinaryBitmap>& work) {
            Ref<MultiFormatReader> reader(new MultiFormatReader());
            return reader->decode(work, hints);
        });
        if (hasText(axis)) return axis;
    }
    if (failed) return Ref<Result>();
    try {
        if (!DecodeMultiCodes::photoMode && !result.empty() && result->getText().empty() && pointCount(result) >= 3) {
            const float z = resultToZoom2D(source->getWidth(), source->getHeight(), result->getResultPoints());
            if (std::fabs(1.0 - static_cast<double>(z)) > 0.001) {
                zoomValue2d = z;
                isNeedzoom = true;
            }
        }
    } catch (const std::exception&) {
    }
    return result;
}

Ref<Result> DecodeProcessor::decodePdf417(const DecodeHints& hints, const Ref<MultiDetectorResult>& region) {
    Ref<Result> result = decodePdf417Crop(hints, region);
    // A symbol seen in strong perspective has no one direction of rows, and
    // the detector's angle may then suit the reader better than the measured
    // one: beyond the ladder, photos and secondPriority frames read the
    // region turned by the detector's angle too.
    const bool detectorAngleRead =
        !hasText(result) && !region.empty() && regionTurnMeasured && DecodeMultiCodes::mayTryHarder();
    if (detectorAngleRead) {
        reuse->clearReuseImage();
        cropAndRotate(region, false);
        if (!detectBitmap.empty()) {
            Ref<Result> again = decodePdf417Crop(hints, region);
            if (hasText(again)) return again;
        }
    }
    // A loose box takes in more of the scene around the label, and a symbol
    // turned well off the axes then fills less of its turned crop, whose
    // trimming and thresholds it can throw off; beyond the ladder, photos and
    // secondPriority frames read it once more from a box a little tighter.
    if (!hasText(result) && !region.empty() && DecodeMultiCodes::mayTryHarder()) {
        const Ref<MultiDetectorResult> tighter = insetRegion(region, kTighterBoxInset);
        reuse->clearReuseImage();
        cropAndRotate(tighter, true);
        if (!detectBitmap.empty()) {
            Ref<Result> again = decodePdf417Crop(hints, tighter);
            if (hasText(again)) return again;
        }
        // The region's later readings (the one-dimensional readers) get the
        // crop they would have had without this one.
        reuse->clearReuseImage();
        cropAndRotate(region, !detectorAngleRead);
    }
    return result;
}

Ref<Result> DecodeProcessor::decodePdf417Crop(const DecodeHints& hints, const Ref<MultiDetectorResult>& region) {
    // Shrink only when it is worth it: by m / T when m exceeds T and the
    // factor reaches minResizeFactor.
    auto factorFor = [&](const Ref<BinaryBitmap>& b, int target) {
        const int m = std::min(b->getWidth(), b->getHeight());
        const float f = static_cast<float>(m) / static_cast<float>(target);
        return (m >= target + 1 && f >= minResizeFactor) ? f : 1.0f;
    };
    Ref<MultiFormatReader> reader(new MultiFormatReader());
    Ref<Result> result;

    if (!region.empty() && !detectBitmap.empty()) {
        const float f = factorFor(detectBitmap, 800);
        float factor = f;
        bool localThreshold = false;
        try {
            Ref<BinaryBitmap> variant = reuse->getResizedCrop800(detectBitmap, f);
            factor = variantFactor(detectBitmap, variant, f);
            // The rotated crop's corners are black fill and its edges the
            // scene around the label: one threshold for all of it lands too
            // high on the symbol and merges its thin spaces. A shrunk copy
            // is thresholded locally already; the crop itself is read the
            // same way, and its global threshold is left to the retry.
            if (variant.get() == detectBitmap.get()) {
                variant = hybridBitmapOf(variant->getLuminanceSource());
                localThreshold = true;
            }
            result = reader->decode(variant, hints);
        } catch (const std::exception&) {
            result = Ref<Result>();
            // The local threshold loses large modules in low contrast (a
            // block inside a wide bar looks flat), which the global one
            // keeps: beyond the ladder, photos and secondPriority frames
            // read the crop that way too.
            if (DecodeMultiCodes::thirdPriority || (localThreshold && DecodeMultiCodes::mayTryHarder())) {
                try {
                    Ref<BinaryBitmap> variant = reuse->getResizedCrop500Hybrid(detectBitmap, f);
                    factor = variantFactor(detectBitmap, variant, f);
                    result = reader->decode(variant, hints);
                } catch (const std::exception&) {
                    result = Ref<Result>();
                }
            }
        }
        if (!result.empty()) {
            try {
                DetectorRotate::reverseRotate(result->getResultPoints(), factor);
            } catch (const std::exception&) {
            }
        }
        if (!hasText(result)) {
            Ref<Result> axis = readAxisCrop(region, 0, [&](Ref<BinaryBitmap>& crop) { return reader->decode(crop, hints); });
            if (hasText(axis)) return axis;
        }
        return result;
    }

    if (!region.empty()) {
        try {
            result = reader->decode(bitmap, hints);
        } catch (const std::exception&) {
            return Ref<Result>();
        }
        try {
            DetectorRotate::reverseRotate(result->getResultPoints(), 1.0f);
        } catch (const std::exception&) {
        }
        return result;
    }

    const float f = factorFor(bitmap, 1080);
    float factor = f;
    try {
        Ref<BinaryBitmap> variant = reuse->getResized1080(bitmap, f);
        factor = variantFactor(bitmap, variant, f);
        result = reader->decode(variant, hints);
    } catch (const std::exception&) {
        try {
            Ref<BinaryBitmap> variant = reuse->getResized1080Hybrid(hybridBitmap, f);
            factor = variantFactor(hybridBitmap, variant, f);
            result = reader->decode(variant, hints);
        } catch (const std::exception&) {
            return Ref<Result>();
        }
    }
    if (!result.empty()) scalePoints(result->getResultPoints(), factor);
    return result;
}

Ref<Result> DecodeProcessor::decodeQRMulti(const DecodeHints& hints, const Ref<MultiDetectorResult>& region) {
    try {
        Ref<LuminanceSource> image = source;
        if (!region.empty())
            image = source->crop(truncateToInt(region->getRectLeftTopX()), truncateToInt(region->getRectLeftTopY()),
                                 truncateToInt(region->getRectWidth()), truncateToInt(region->getRectHeight()));

        Ref<LuminanceSource> working;
        float f = 1.0f;
        const int W = bitmap->getWidth();
        const int H = bitmap->getHeight();
        if (W <= 800 && H <= 800) {
            working = image;
        } else {
            f = static_cast<float>(std::max(W, H)) / 800.0f;
            Ref<BinaryBitmap> whole = globalBitmap(image);
            Ref<BinaryBitmap> variant = reuse->getResizedCrop800(whole, f);
            f = variantFactor(whole, variant, f);
            working = variant->getLuminanceSource();
        }
        if (working.empty()) return Ref<Result>();

        Ref<MultiFormatReader> reader(new MultiFormatReader());
        auto finish = [&](Ref<Result>& r) -> Ref<Result> {
            if (!r.empty()) DetectorRotate::reverseRotate(r->getResultPoints(), f);
            return r;
        };

        // 1: adaptive threshold; finding nothing here ends the call.
        Ref<Result> r;
        try {
            Ref<BinaryBitmap> b1 = globalBitmap(working);
            b1->setBlackMatrix(adaptivebinary(working->getMatrix(), working->getWidth(), working->getHeight()));
            r = reader->decode(b1, hints);
        } catch (const std::exception&) {
            return Ref<Result>();
        }
        if (hasText(r)) return finish(r);

        // 2: global histogram.
        Ref<BinaryBitmap> b2 = globalBitmap(working);
        try {
            Ref<Result> r2 = reader->decode(b2, hints);
            r = r2;
        } catch (const std::exception&) {
        }
        if (hasText(r)) return finish(r);

        // 3: re-sampled from the located corners.
        if (pointCount(r) >= 3) {
            try {
                Ref<Result> located = r;
                ArrayRef<double> record = newTransformRecord();
                Ref<Result> r3 = rotatedQRBinarizer(b2, hints, located, record);
                r = r3;
                if (hasText(r)) return finish(r);
            } catch (const std::exception&) {
            }
        }

        // 4: hybrid.
        Ref<BinaryBitmap> b3 = hybridBitmapOf(working);
        try {
            Ref<Result> r4 = reader->decode(b3, hints);
            r = r4;
        } catch (const std::exception&) {
            return finish(r);
        }
        if (hasText(r)) return finish(r);

        // 5: re-sampled from the hybrid's located corners.
        if (pointCount(r) >= 3) {
            try {
                Ref<Result> located = r;
                ArrayRef<double> record = newTransformRecord();
                Ref<Result> r5 = rotatedQRBinarizer(b3, hints, located, record);
                return finish(r5);
            } catch (const std::exception&) {
                return finish(r);
            }
        }
        return finish(r);
    } catch (const std::exception&) {
        return Ref<Result>();
    }
}

}  // namespace zxing
