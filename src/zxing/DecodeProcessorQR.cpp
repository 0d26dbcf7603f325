// QR Code roads of the decode processor: the ladder over the full image or a
// detected region, and the re-sampling of a located code.

#include <algorithm>
#include <cmath>
#include <exception>

#include "zxing/DecodeHelpers.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/DetectorRotate.h"
#include "zxing/MultiFormatReader.h"
#include "zxing/ToneMapping.h"
#include "zxing/TwoDimDecoder.h"
#include "zxing/VariantFactor.h"
#include "zxing/common/Exception.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/imageoperation/EnlargedCopy.h"
#include "zxing/qrcode/QRCodeReader.h"

namespace zxing {

using detail::globalBitmap;
using detail::hasText;
using detail::hybridBitmapOf;
using detail::movePoints;
using detail::newTransformRecord;
using detail::pointCount;
using detail::scalePoints;

namespace {

// The whole picture is read at full resolution up to this size.
constexpr int64_t kFullResolutionPixels = int64_t{13} << 20;

// A dense code's crop enlarged twice: modules of 2.5 to 3 pixels come out
// at 5 or more, which the hybrid binarizer's blocks and the finders' run
// tests need. None when the copy would exceed the enlarger's limit.
EnlargedCopy enlargedForDenseCode(const Ref<BinaryBitmap>& crop) {
    const int shorter = std::min(crop->getWidth(), crop->getHeight());
    return EnlargedCopy::of(crop, 2 * shorter, 2.0f, 2.0f);
}

// A located result kept aside: a new result over the same points.
Ref<Result> locatedCopy(const Ref<Result>& r) { return Ref<Result>(new Result(r->getResultPoints(), QR_CODE)); }

// One attempt through a fresh multi-format reader.
Ref<Result> decodeWith(const Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    Ref<MultiFormatReader> reader(new MultiFormatReader());
    Ref<BinaryBitmap> img = image;
    return reader->decode(img, hints);
}

// A dense code's crop read from its copy enlarged twice (or, past the
// enlarger's limit, as it is); points in the crop's coordinates.
Ref<Result> readEnlarged(const Ref<BinaryBitmap>& crop, const DecodeHints& hints) {
    EnlargedCopy copy = enlargedForDenseCode(crop);
    Ref<Result> r = copy.empty() ? decodeWith(hybridBitmapOf(crop->getLuminanceSource()), hints)
                                 : decodeWith(copy.getBitmap(), hints);
    if (!hasText(r)) return Ref<Result>();
    if (!copy.empty()) copy.mapBack(r);
    return r;
}

// A dense code's region read unturned at full resolution, from its
// axis-aligned crop enlarged as for the turned one. In perspective a symbol
// has no one angle, and its turned crop's reading hangs on a degree or two
// of the orientation model's; the finders read at any turn. Points come back
// in full-image coordinates.
Ref<Result> denseRegionUnturned(const DecodeHints& hints) {
    Ref<BinaryBitmap> crop = DetectorRotate::imageCrop;
    const ArrayRef<float>& turn = DetectorRotate::rotateTranslation;
    if (crop.empty() || turn.empty() || turn->size() < 5 || !(std::fabs(turn[4]) > 1e-6f)) return Ref<Result>();
    try {
        Ref<Result> r = readEnlarged(crop, hints);
        if (r.empty()) return r;
        movePoints(r->getResultPoints(), 1.0f, static_cast<float>(DetectorRotate::left),
                   static_cast<float>(DetectorRotate::top));
        return r;
    } catch (const std::exception&) {
        return Ref<Result>();
    }
}

// Raises a strategy flag for one attempt and lowers it afterwards, also when
// the attempt throws, so no flag outlives its attempt.
class RaisedFlag {
public:
    explicit RaisedFlag(bool& flag) : flag(flag) { flag = true; }
    ~RaisedFlag() { flag = false; }
    RaisedFlag(const RaisedFlag&) = delete;
    RaisedFlag& operator=(const RaisedFlag&) = delete;

private:
    bool& flag;
};

// Camera mode: a located code (points in full-image coordinates) that does
// not fill the centred square becomes a zoom request of the processor.
void requestZoom(DecodeProcessor& processor, const Ref<Result>& located) {
    if (DecodeMultiCodes::photoMode || pointCount(located) < 3) return;
    const float z = DecodeProcessor::resultToZoom(processor.source->getWidth(), processor.source->getHeight(),
                                                  located->getResultPoints());
    if (std::fabs(1.0 - z) > 0.001) {
        processor.zoomValue = z;
        processor.isNeedzoom = true;
    }
}

}  // namespace

Ref<Result> DecodeProcessor::decodeQR(const DecodeHints& hints, const Ref<MultiDetectorResult>& region) {
    auto done = [](const Ref<Result>& r) { return r.empty() || hasText(r); };
    Ref<Result> result;
    if (!region.empty()) {
        result = decodeQRUseDetRes(hints);
        if (done(result)) return result;
        if (DecodeMultiCodes::secondPriority) {
            RaisedFlag raised(DecodeMultiCodes::qrSpecialMethod);
            result = decodeQRSimple(hints, region);
        }
        if (done(result)) return result;
        if (DecodeMultiCodes::thirdPriority) {
            RaisedFlag raised(DecodeMultiCodes::qrHybridMethod);
            result = decodeQRUseDetRes(hints);
        }
        if (done(result)) return result;
        if (DecodeMultiCodes::fifthPriority) {
            RaisedFlag raised(DecodeMultiCodes::qrToneMapping);
            result = decodeQRUseDetRes(hints);
        }
        return result;
    }

    result = decodeQRUseFullImg(hints);
    if (done(result)) return result;
    if (DecodeMultiCodes::thirdPriority) {
        RaisedFlag raised(DecodeMultiCodes::qrSpecialMethod);
        result = decodeQRUseFullImg(hints);
    }
    if (done(result)) return result;
    if (DecodeMultiCodes::fifthPriority) {
        RaisedFlag raised(DecodeMultiCodes::qrHybridMethod);
        result = decodeQRUseFullImg(hints);
    }
    return result;
}

Ref<Result> DecodeProcessor::decodeQRUseFullImg(const DecodeHints& /*hints*/) {
    // Working image: the picture itself up to 800 x 800, else the cached
    // variant of about 800 on the longer side (860 on the shorter side for
    // wide pictures).
    Ref<LuminanceSource> working;
    float s = 1.0f;
    const int W = bitmap->getWidth();
    const int H = bitmap->getHeight();
    if (W <= 800 && H <= 800) {
        working = source;
    } else {
        const bool wide = static_cast<float>(W) > wideAspectRatio * static_cast<float>(H) ||
                          static_cast<float>(H) > wideAspectRatio * static_cast<float>(W);
        s = wide ? static_cast<float>(std::min(W, H)) / 860.0f : static_cast<float>(std::max(W, H)) / 800.0f;
        Ref<BinaryBitmap> variant = reuse->getResized800(bitmap, s);
        s = variantFactor(bitmap, variant, s);
        working = variant->getLuminanceSource();
    }
    if (working.empty()) return Ref<Result>();

    const DecodeHints qrHints = DecodeHints::QR_HINT;
    Ref<Result> kept;

    // Adaptive threshold.
    try {
        Ref<BinaryBitmap> adaptive = globalBitmap(working);
        adaptive->setBlackMatrix(adaptivebinary(working->getMatrix(), working->getWidth(), working->getHeight()));
        qrcode::QRCodeReader::judgeImageCase(source);
        Ref<Result> r = decodeWith(adaptive, qrHints);
        if (hasText(r)) return correctResizeCropCornerPoints(r, s, 0, 0);
        if (!r.empty()) kept = locatedCopy(r);
    } catch (const std::exception&) {
    }

    // Global histogram.
    Ref<BinaryBitmap> global;
    try {
        global = globalBitmap(working);
        Ref<Result> r = decodeWith(global, qrHints);
        if (hasText(r)) return correctResizeCropCornerPoints(r, s, 0, 0);
        if (!r.empty()) kept = locatedCopy(r);
    } catch (const std::exception&) {
    }

    // Prior information: re-sample the located code.
    try {
        if (pointCount(kept) >= 3 && !DecodeMultiCodes::qrSpecialMethod) {
            ArrayRef<double> record = newTransformRecord();
            Ref<Result> r = rotatedQRBinarizer(global, qrHints, kept, record);
            if (hasText(r)) return correctResizeCropCornerPoints(r, s, 0, 0);
        }
    } catch (const std::exception&) {
    }

    // A square picture mostly filled by one code: pure-barcode sampling at
    // full resolution.
    try {
        qrcode::QRCodeReader::judgeImageCase(source, kept);
        if (DecodeMultiCodes::photoMode && DecodeMultiCodes::qrSquareFilled) {
            RaisedFlag raised(DecodeMultiCodes::pureBarcode);
            Ref<Result> r = decodeWith(bitmap, qrHints);
            if (hasText(r)) return r;
        }
    } catch (const std::exception&) {
    }

    // Pictures of one particular aspect: single-point sampling on the hybrid
    // binarisation.
    try {
        if (!DecodeMultiCodes::qrHybridMethod && !DecodeMultiCodes::qrSpecialMethod) {
            const float longer = static_cast<float>(std::max(working->getWidth(), working->getHeight()));
            const float shorter = static_cast<float>(std::min(working->getWidth(), working->getHeight()));
            const float aspect = longer / shorter;
            if (aspect > 1.27 && aspect < 1.272) {
                RaisedFlag raised(DecodeMultiCodes::singlePoint);
                Ref<Result> r = decodeWith(hybridBitmapOf(working), qrHints);
                if (hasText(r)) return correctResizeCropCornerPoints(r, s, 0, 0);
            }
        }
    } catch (const std::exception&) {
    }

    if (kept.empty()) return kept;
    // The kept copy's points belong to the working image: bring them to the
    // full image like every other result.
    correctResizeCropCornerPoints(kept, s, 0, 0);
    requestZoom(*this, kept);
    return kept;
}

Ref<Result> DecodeProcessor::decodeQRSimple(const DecodeHints& hints, const Ref<MultiDetectorResult>& region) {
    Ref<BinaryBitmap> base = region.empty() ? bitmap : detectBitmap;
    if (base.empty()) return Ref<Result>();
    Ref<Result> r;
    float s = 1.0f;
    Ref<BinaryBitmap> image = base;
    try {
        const int longer = std::max(base->getWidth(), base->getHeight());
        if (longer > 500) {
            s = static_cast<float>(longer) / 500.0f;
            image = region.empty() ? reuse->getResized500(base, s) : reuse->getResizedCrop500(base, s);
            s = variantFactor(base, image, s);
        }
        r = decodeWith(image, hints);
    } catch (const std::exception&) {
        return Ref<Result>();
    }
    if (r.empty()) return r;
    if (region.empty()) {
        // With other formats asked for, the reader may return a
        // one-dimensional code's two row ends: they become the corners of
        // its bar area, as every other road gives them (the image is the
        // whole picture, whatever region was rectified last).
        if (pointCount(r) == 4) {
            correctResizeCropCornerPoints(r, s, 0, 0);
        } else if (pointCount(r) == 2 && hasText(r) && DecodeHints::ONED_HINT.containsFormat(r->getBarcodeFormat())) {
            try {
                DetectorRotate::locateOneDBarPoints(image->getBlackMatrix(), r, s, nullptr, false);
                detail::clampPointsToPicture(r->getResultPoints(), base->getWidth(), base->getHeight());
            } catch (const std::exception&) {
                if (s != 1.0f) scalePoints(r->getResultPoints(), s);
            }
        } else if (s != 1.0f) {
            scalePoints(r->getResultPoints(), s);
        }
    } else
        DetectorRotate::reverseRotate(r->getResultPoints(), s);
    return r;
}

Ref<Result> DecodeProcessor::decodeQRHybrid(const DecodeHints& /*hints*/) {
    Ref<Result> r;
    try {
        r = decodeWith(hybridBitmapOf(source), DecodeHints::QR_HINT);
    } catch (const std::exception&) {
        return Ref<Result>();
    }
    if (hasText(r)) return r;
    requestZoom(*this, r);
    return r;
}

Ref<Result> DecodeProcessor::decodeQRUseDetRes(const DecodeHints& /*hints*/) {
    if (detectBitmap.empty()) return Ref<Result>();
    DecodeMultiCodes::isDetect = true;

    Ref<BinaryBitmap> working = detectBitmap;
    float s = 1.0f;
    try {
        const int longer = std::max(detectBitmap->getWidth(), detectBitmap->getHeight());
        if (longer > 500) {
            s = static_cast<float>(longer) / 500.0f;
            working = reuse->getResizedCrop500(detectBitmap, s);
            s = variantFactor(detectBitmap, working, s);
        }
    } catch (const std::exception&) {
        return Ref<Result>();
    }

    const DecodeHints qrHints = DecodeHints::QR_HINT;
    auto mapBack = [&](Ref<Result>& r) { DetectorRotate::reverseRotate(r->getResultPoints(), s); };
    Ref<Result> current;
    Ref<Result> remembered;

    // Decodes the working bitmap, then re-sampled from the located corners
    // (the located code is remembered). True when text was read.
    auto decodeOrResample = [&]() {
        current = decodeWith(working, qrHints);
        if (hasText(current)) return true;
        if (pointCount(current) < 3) return false;
        remembered = locatedCopy(current);
        ArrayRef<double> record = newTransformRecord();
        current = rotatedQRBinarizer(working, qrHints, current, record);
        return hasText(current);
    };

    // Stage A: plain, then re-sampled.
    try {
        if (DecodeMultiCodes::qrToneMapping)
            working = globalBitmap(common::ToneMapping::toneMapping(working->getLuminanceSource()));
        if (decodeOrResample()) {
            mapBack(current);
            return current;
        }
    } catch (const std::exception&) {
    }

    // Stage B: adaptive threshold of the same image.
    if (!current.empty() && !hasText(current) && pointCount(current) >= 3) {
        try {
            working->setBlackMatrix(adaptivebinary(working->getSource(), working->getWidth(), working->getHeight()));
            if (decodeOrResample()) {
                mapBack(current);
                return current;
            }
        } catch (const std::exception&) {
        }
    }

    // Stage C: light-on-dark codes.
    if (current.empty() && !DecodeMultiCodes::photoMode && DecodeMultiCodes::thirdPriority) {
        try {
            working->setBlackMatrix(working->getBlackMatrix()->getInverseBinary());
            current = decodeWith(working, qrHints);
            if (hasText(current)) {
                mapBack(current);
                return current;
            }
        } catch (const std::exception&) {
        }
    }

    // Stage D: a small crop read from an enlarged, block-binarised copy. At
    // modules of two or three pixels the binarised finder patterns' one-module
    // rings come out one pixel or three, past the finder's ratio tests; on
    // the copy they span several pixels. Beyond the ladder: photos and every
    // other camera frame only, as the copy costs a few milliseconds.
    if (s == 1.0f && DecodeMultiCodes::mayTryHarder() && !DecodeMultiCodes::qrHybridMethod &&
        !DecodeMultiCodes::qrToneMapping) {
        try {
            EnlargedCopy copy = EnlargedCopy::of(working);
            if (!copy.empty()) {
                Ref<Result> r = decodeWith(copy.getBitmap(), qrHints);
                if (hasText(r)) {
                    copy.mapBack(r);
                    mapBack(r);
                    return r;
                }
            }
        } catch (const std::exception&) {
        }
    }

    // Stage F: a large region read at its full resolution. Its 500-pixel
    // working copy leaves the modules of a dense code (version 20 to 40) at
    // one or two pixels; the region itself, enlarged twice where the copy
    // stays within the enlarger's limit, gives them five or more, so its
    // finders, alignment patterns and modules read. Photos only: the copy
    // costs tens of milliseconds.
    if (s > 1.0f && DecodeMultiCodes::photoMode && !DecodeMultiCodes::qrHybridMethod &&
        !DecodeMultiCodes::qrToneMapping) {
        Ref<Result> r = decodeRegionAtFullResolution(qrHints);
        if (hasText(r)) return r;
        r = denseRegionUnturned(qrHints);
        if (hasText(r)) return r;
    }

    // Stage E: the located copy, in full-image coordinates; in camera mode
    // it may ask for zoom.
    if (remembered.empty()) return remembered;
    mapBack(remembered);
    requestZoom(*this, remembered);
    return remembered;
}

Ref<Result> DecodeProcessor::decodeRegionAtFullResolution(const DecodeHints& hints) {
    if (detectBitmap.empty()) return Ref<Result>();
    try {
        Ref<Result> r = readEnlarged(detectBitmap, hints);
        if (r.empty()) return r;
        DetectorRotate::reverseRotate(r->getResultPoints(), 1.0f);
        return r;
    } catch (const std::exception&) {
        return Ref<Result>();
    }
}

Ref<Result> DecodeProcessor::decodeQRAtFullResolution(const DecodeHints& hints) {
    const int W = source->getWidth(), H = source->getHeight();
    if (std::max(W, H) <= 800 || static_cast<int64_t>(W) * H > kFullResolutionPixels) return Ref<Result>();
    Ref<Result> located;
    try {
        located = decodeWith(hybridBitmapOf(source), hints);
        if (hasText(located)) return located;
    } catch (const std::exception&) {
        return Ref<Result>();
    }
    // A located code is read again from its own crop, enlarged twice.
    float left = 0, top = 0, right = 0, bottom = 0;
    if (pointCount(located) < 3) return Ref<Result>();
    const ResultPoints& points = located->getResultPoints();
    left = right = points[0]->getX();
    top = bottom = points[0]->getY();
    for (int i = 1; i < points.size(); ++i) {
        left = std::min(left, points[i]->getX());
        right = std::max(right, points[i]->getX());
        top = std::min(top, points[i]->getY());
        bottom = std::max(bottom, points[i]->getY());
    }
    const float margin = 0.15f * std::max(right - left, bottom - top);
    const int x0 = std::max(0, static_cast<int>(left - margin));
    const int y0 = std::max(0, static_cast<int>(top - margin));
    const int x1 = std::min(W, static_cast<int>(right + margin) + 1);
    const int y1 = std::min(H, static_cast<int>(bottom + margin) + 1);
    if (x1 - x0 < 21 || y1 - y0 < 21) return Ref<Result>();
    try {
        Ref<BinaryBitmap> crop = globalBitmap(source->crop(x0, y0, x1 - x0, y1 - y0));
        EnlargedCopy copy = enlargedForDenseCode(crop);
        if (copy.empty()) return Ref<Result>();
        Ref<Result> r = decodeWith(copy.getBitmap(), hints);
        if (!hasText(r)) return Ref<Result>();
        copy.mapBack(r);
        return correctResizeCropCornerPoints(r, 1.0f, x0, y0);
    } catch (const std::exception&) {
        return Ref<Result>();
    }
}

Ref<Result> DecodeProcessor::rotatedQRBinarizer(Ref<BinaryBitmap>& image, const DecodeHints& hints,
                                                Ref<Result>& located, ArrayRef<double>& transform) {
    if (image.empty()) return Ref<Result>();
    ArrayRef<int> size(2);
    SharedArray<char> grey = common::TwoDimDecoder::utilizePriorInformation(image, hints, located, size, transform);
    if (!grey) throw IllegalArgumentException("No re-sampled image.");
    const int w = size[0];
    const int h = size[1];
    Ref<LuminanceSource> resampled(new PlanarYUVLuminanceSource(grey, w, h, 0, 0, w, h, false));

    const int inputWidth = image->getWidth();
    const int inputHeight = image->getHeight();
    // Points of the re-sampled image go back to the input image, for located
    // outcomes as well as decoded ones.
    auto mapPoints = [&](Ref<Result>& r) {
        if (r->getResultPoints().empty()) return;
        ResultPoints original =
            common::TwoDimDecoder::getOriginalPoints(r->getResultPoints(), inputWidth, inputHeight, transform);
        r->clearPoints();
        r->setResultPoints(original);
    };

    Ref<BinaryBitmap> hybrid;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            Ref<BinaryBitmap> b;
            if (attempt == 0) {
                b = globalBitmap(resampled);
            } else {
                if (hybrid.empty()) hybrid = hybridBitmapOf(resampled);
                if (attempt == 2) hybrid->setBlackMatrix(adaptivebinary(grey, w, h));
                b = hybrid;
            }
            Ref<Result> outcome = decodeWith(b, hints);
            located = outcome;
            if (outcome.empty()) continue;
            mapPoints(outcome);
            if (hasText(outcome)) return located;
        } catch (const std::exception&) {
        }
    }
    return located;
}

}  // namespace zxing
