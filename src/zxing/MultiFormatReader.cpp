#include "zxing/MultiFormatReader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "zxing/DecodeHelpers.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DetectorRotate.h"
#include "zxing/ImageResize.h"
#include "zxing/ReaderRegistry.h"
#include "zxing/VariantFactor.h"
#include "zxing/common/Exception.h"

namespace zxing {

using detail::hasText;
using detail::pointCount;
using detail::scalePoints;

namespace {

constexpr uint32_t bitOf(BarcodeFormat f) { return 1u << static_cast<int>(f); }

constexpr uint32_t kOneDBits = bitOf(UPC_E) | bitOf(UPC_A) | bitOf(EAN_13) | bitOf(EAN_8) | bitOf(CODABAR) |
                               bitOf(CODE_39) | bitOf(CODE_93) | bitOf(CODE_128) | bitOf(ITF);

int shorterSide(const Ref<BinaryBitmap>& b) { return std::min(b->getWidth(), b->getHeight()); }

// A new list of the same points (the result's own list may be cleared later).
ResultPoints copyPoints(const ResultPoints& points) {
    ResultPoints copy(points.empty() ? 0 : points.size());
    for (int i = 0; i < copy.size(); ++i) copy[i] = points[i];
    return copy;
}

// The black matrix of a decoded variant for locating the bar area; a white
// matrix of the same size when the binarizer cannot give one (the bar area
// then falls back to a band around the decoded row).
Ref<BitMatrix> matrixForLocating(const Ref<BinaryBitmap>& image) {
    try {
        Ref<BitMatrix> m = image->getBlackMatrix();
        if (!m.empty()) return m;
    } catch (const std::exception&) {
    }
    return Ref<BitMatrix>(new BitMatrix(std::max(image->getWidth(), 1), std::max(image->getHeight(), 1)));
}

}  // namespace

MultiFormatReader::~MultiFormatReader() {
    readerHints.setResultPointCallback(Ref<ResultPointCallback>());
    while (!readers.empty()) readers.pop_back();
}

Ref<Result> MultiFormatReader::decode(Ref<BinaryBitmap>& image) {
    setHints(DecodeHints::DEFAULT_HINT);
    return decodeInternal(image);
}

Ref<Result> MultiFormatReader::decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    setHints(hints);
    return decodeInternal(image);
}

Ref<Result> MultiFormatReader::decodeWithState(Ref<BinaryBitmap>& image) {
    if (readers.empty()) setHints(DecodeHints::DEFAULT_HINT);
    return decodeInternal(image);
}

void MultiFormatReader::setHints(const DecodeHints& hints) {
    readerHints = hints;
    readers.clear();

    const uint32_t word = hints.getFormatInfo();
    const bool oneD = (word & kOneDBits) != 0;
    const bool qr = (word & bitOf(QR_CODE)) != 0;
    const bool dataMatrix = (word & bitOf(DATA_MATRIX)) != 0;
    const bool aztec = (word & bitOf(AZTEC)) != 0;
    const bool pdf417 = (word & bitOf(PDF_417)) != 0;
    const bool tryHarder = hints.getTryHarder();

    auto add = [&](ReaderFamily family) {
        ReaderFactory make = ReaderRegistry::factory(family);
        if (!make) return;
        Ref<Reader> reader = make(hints);
        if (!reader.empty()) readers.push_back(reader);
    };

    if (oneD && !tryHarder) add(ReaderFamily::OneD);
    if (qr) add(ReaderFamily::QrCode);
    if (dataMatrix) add(ReaderFamily::DataMatrix);
    if (aztec) add(ReaderFamily::Aztec);
    if (pdf417) add(ReaderFamily::Pdf417);
    if (oneD && tryHarder) add(ReaderFamily::OneD);

    // Hints that name no format at all ask every reader. Hints that name a
    // format whose reader is not registered do not: those images must not go
    // to readers of other symbologies.
    if (!(oneD || qr || dataMatrix || aztec || pdf417)) {
        if (!tryHarder) add(ReaderFamily::OneD);
        add(ReaderFamily::QrCode);
        add(ReaderFamily::DataMatrix);
        add(ReaderFamily::Aztec);
        add(ReaderFamily::Pdf417);
        if (tryHarder) add(ReaderFamily::OneD);
    }
}

Ref<Result> MultiFormatReader::decodeInternal(Ref<BinaryBitmap> image) {
    if (readers.empty()) throw Exception("decodeInternal decode failed.");
    // A copy of the list: a reader may not change it under the loop.
    const std::vector<Ref<Reader>> asked = readers;
    for (const Ref<Reader>& reader : asked) {
        try {
            Ref<Result> result = reader->decode(image, readerHints);
            if (result.empty()) return result;
            const ResultPoints& points = result->getResultPoints();
            if (points.empty() || points.size() > 0) return result;
            if (result->getBarcodeFormat() == PDF_417) throw ReaderException("No code detected");
            return result;
        } catch (const std::exception&) {
            // Next reader.
        }
    }
    throw Exception("decodeInternal decode failed.");
}

Ref<Result> MultiFormatReader::tryDecode(const Ref<BinaryBitmap>& image) {
    try {
        return decodeInternal(image);
    } catch (const std::exception&) {
        return Ref<Result>();
    }
}

bool MultiFormatReader::checkResult(Ref<Result>& result, float rowLength, float aspect) {
    if (pointCount(result) < 2) return false;
    const ResultPoints& p = result->getResultPoints();
    const float spread = std::fabs(p[0]->getX() - p[1]->getX()) / rowLength;
    return (spread < 0.55f && aspect > 1.5f) || spread < 0.3f;
}

bool MultiFormatReader::checkResultZoom(Ref<Result>& result, float rowLength, float /*aspect*/) {
    if (pointCount(result) < 2) return false;
    const ResultPoints& p = result->getResultPoints();
    const float spread = std::fabs(p[0]->getX() - p[1]->getX()) / rowLength;
    return spread < 0.75f;
}

bool MultiFormatReader::readAgainNearby(Ref<BinaryBitmap>& image, const Ref<Result>& result) {
    if (!hasText(result) || pointCount(result) < 1 || result->getResultPoints()[0].empty()) return false;
    const int row = static_cast<int>(result->getResultPoints()[0]->getY());
    const std::string text = result->getText()->getText();
    const int height = image->getHeight();
    for (int offset : {6, -6, 12, -12}) {
        const int top = row + offset - 1;
        if (top < 0 || top + 3 > height) continue;
        try {
            Ref<BinaryBitmap> band = image->crop(0, top, image->getWidth(), 3);
            Ref<Result> again = decodeInternal(band);
            if (hasText(again) && again->getText()->getText() == text) return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

// A symbol seen sheared keeps its bars upright while its baseline slopes;
// when the slope over the symbol's length exceeds its bar height no row
// crosses every bar. Rows are then read along a few slopes, each on a copy
// whose columns are shifted to make that slope a row. Codabar and ITF carry
// no check character and are left out: a sloping row that enters through
// the ends of the bars can read a shorter valid text of theirs. UPC-E is
// left out too: a sloping row that leaves an EAN-13 or UPC-A through the
// bars' ends just past its middle guard reads the left half as a valid
// UPC-E. Any text must be read again on a band of rows some pixels away,
// which such an entry does not repeat at small modules.
Ref<Result> MultiFormatReader::readAlongSlopes(const Ref<BinaryBitmap>& image, const DecodeHints& hints, float factor,
                                               std::initializer_list<float> slopes,
                                               const std::function<bool(const Ref<Result>&)>& accept) {
    const DecodeHints checked = hints & DecodeHints(~((1u << CODABAR) | (1u << ITF) | (1u << UPC_E)));
    if ((checked & DecodeHints::ONED_HINT).getFormatInfo() == 0) return Ref<Result>();
    // The copies are read from their middle row; the retries' row shift
    // stays for whoever reads it next.
    struct Restore {
        int32_t value;
        ~Restore() { DecodeMultiCodes::photo_mode_num = value; }
    } restore{DecodeMultiCodes::photo_mode_num};
    for (float slope : slopes) {
        try {
            ImageResize::Shear shear;
            Ref<BinaryBitmap> sheared = ImageResize::shearColumns(image, slope, shear);
            setHints(checked);
            DecodeMultiCodes::photo_mode_num = 0;
            Ref<Result> result = tryDecode(sheared);
            if (result.empty() || !accept(result) || !readAgainNearby(sheared, result)) continue;
            DetectorRotate::locateOneDBarPoints(matrixForLocating(sheared), result, factor, &shear);
            return result;
        } catch (const std::exception&) {
        }
    }
    return Ref<Result>();
}

Ref<Result> MultiFormatReader::decodeOneD(Ref<BinaryBitmap>& image, DecodeHints hints, Ref<ImageReuse>& cache) {
    // Whole-image road: the variant scaled so its shorter side is 1080
    // (small pictures are enlarged); no row-spread test.
    const float f = static_cast<float>(shorterSide(image)) / static_cast<float>(fullImageSize);
    Ref<BinaryBitmap> variant = cache->getResized1080(image, f);
    const float factor = variantFactor(image, variant, f);
    setHints(hints);
    DecodeMultiCodes::photo_mode_num = 0;
    Ref<Result> result = tryDecode(variant);
    if (result.empty()) {
        // Two slopes only: on a whole picture each copy costs a full
        // binarisation, and most pictures without a text hold no code.
        result = readAlongSlopes(variant, hints, factor, {0.3f, -0.3f}, [](const Ref<Result>&) { return true; });
        if (result.empty()) throw ReaderException();
        return result;
    }
    DetectorRotate::locateOneDBarPoints(matrixForLocating(variant), result, factor);
    return result;
}

Ref<Result> MultiFormatReader::decodeOneD(Ref<BinaryBitmap>& image, Ref<BinaryBitmap> region, DecodeHints hints,
                                          Ref<ImageReuse>& cache) {
    if (region.empty()) {
        if (!DecodeMultiCodes::photoMode) throw ReaderException();
        return decodeOneD(image, hints, cache);
    }

    // A row result is accepted when its end points span at least 30 % of the
    // region's longer side (measured in the decoded variant).
    auto accepted = [](const Ref<Result>& r, float factor) {
        if (pointCount(r) < 2) return false;
        const ResultPoints& p = r->getResultPoints();
        if (p[0].empty() || p[1].empty()) return false;
        const float rowLength = DetectorRotate::getRowSize() / factor;
        const float spread = std::fabs(p[0]->getX() - p[1]->getX()) / rowLength;
        return spread >= 0.3f;
    };

    // An accepted result gets the bar area located on the variant it was
    // read from (the 250 image for both of its retries).
    auto take = [&](Ref<Result>& result, const Ref<BinaryBitmap>& located, float factor) {
        if (!accepted(result, factor)) return false;
        DetectorRotate::locateOneDBarPoints(matrixForLocating(located), result, factor);
        return true;
    };

    const float m = static_cast<float>(shorterSide(region));
    Ref<BinaryBitmap> first;
    float firstFactor = 1.0f;
    try {
        const float f = std::max(m / static_cast<float>(cropSize), minScaleFactor);
        Ref<BinaryBitmap> variant = cache->getResizedCrop500(region, f);
        const float factor = variantFactor(region, variant, f);
        first = variant;
        firstFactor = factor;
        setHints(hints);
        Ref<Result> result = decodeInternal(variant);
        if (take(result, variant, factor)) return result;
    } catch (const std::exception&) {
    }

    if (DecodeMultiCodes::secondPriority) {
        Ref<BinaryBitmap> small;
        float factor = 1.0f;
        try {
            const float f = std::max(m / static_cast<float>(smallCropSize), minScaleFactor);
            small = cache->getResizedCrop250(region, f);
            factor = variantFactor(region, small, f);
            setHints(hints);
        } catch (const std::exception&) {
            small = Ref<BinaryBitmap>();
        }
        if (!small.empty()) {
            // Gamma first, then grey enhancement; the row scan reads the
            // attempt from photo_mode_num.
            struct Retry {
                int32_t modeNum;
                Ref<BinaryBitmap> (ImageReuse::*variant)(const Ref<BinaryBitmap>&);
            };
            for (const Retry& retry : {Retry{2, &ImageReuse::getResizedCrop250Gamma},
                                       Retry{1, &ImageReuse::getResizedCrop250GrayEnh}}) {
                DecodeMultiCodes::photo_mode_num = retry.modeNum;
                try {
                    Ref<Result> result = decodeInternal((cache.get()->*retry.variant)(small));
                    if (take(result, small, factor)) return result;
                } catch (const std::exception&) {
                }
            }
        }
    }

    // Beyond the ladder: photos and every other camera frame only.
    if (!first.empty() && DecodeMultiCodes::mayTryHarder()) {
        Ref<Result> result = readAlongSlopes(first, hints, firstFactor, {0.15f, -0.15f, 0.35f, -0.35f},
                                             [&](const Ref<Result>& r) { return accepted(r, firstFactor); });
        if (!result.empty()) return result;
    }
    throw ReaderException();
}

Ref<Result> MultiFormatReader::decodeTwoD(Ref<BinaryBitmap>& image, Ref<BinaryBitmap>& hybridImage,
                                          Ref<BinaryBitmap> region, DecodeHints hints, Ref<ImageReuse>& cache) {
    if (!region.empty()) return decodeTwoDUseDetRes(region, hints, cache);
    return decodeTwoDUseFullImg(image, hybridImage, hints, cache);
}

Ref<Result> MultiFormatReader::decodeTwoDUseDetRes(Ref<BinaryBitmap>& region, DecodeHints hints,
                                                   Ref<ImageReuse>& cache) {
    const bool camera = !DecodeMultiCodes::photoMode;
    Ref<BinaryBitmap> work = region;
    float base = 1.0f;  // maps the working image back to the region
    float m = static_cast<float>(shorterSide(work));
    if (DecodeMultiCodes::photoMode && m / static_cast<float>(tinyCropSize) < minScaleFactor) {
        const float f = m / static_cast<float>(tinyCropSize);
        Ref<BinaryBitmap> enlarged = cache->getResizedCrop128(region, f);
        base = variantFactor(region, enlarged, f);
        work = enlarged;
        m = static_cast<float>(shorterSide(work));
    }

    Ref<Result> last;
    ResultPoints remembered;
    float rememberedScale = 1.0f;
    // One step: decode, and on text map the points back to the full image.
    // Returns true when the step decoded text.
    auto step = [&](auto makeImage) {
        Ref<Result> result;
        float scale = base;
        try {
            float factor = 1.0f;
            Ref<BinaryBitmap> variant = makeImage(factor);
            scale = factor * base;
            result = decodeInternal(variant);
        } catch (const std::exception&) {
            result = Ref<Result>();
        }
        last = result;
        if (hasText(result)) {
            DetectorRotate::reverseRotate(result->getResultPoints(), scale);
            return true;
        }
        if (camera && !result.empty() && pointCount(result) >= 3) {
            remembered = copyPoints(result->getResultPoints());
            rememberedScale = scale;
        }
        return false;
    };

    if (step([&](float& factor) {
            const float f = std::max(m / static_cast<float>(cropSize), 1.0f);
            setHints(hints);
            Ref<BinaryBitmap> v = cache->getResizedCrop500(work, f);
            factor = variantFactor(work, v, f);
            return v;
        }))
        return last;

    Ref<BinaryBitmap> small;
    float smallFactor = 1.0f;
    if (step([&](float& factor) {
            const float f = std::max(m / static_cast<float>(smallCropSize), 1.0f);
            setHints(hints);
            small = cache->getResizedCrop250(work, f);
            smallFactor = variantFactor(work, small, f);
            factor = smallFactor;
            return cache->getResizedCrop250Gamma(small);
        }))
        return last;

    if (step([&](float& factor) {
            if (small.empty()) throw ReaderException("No small variant");
            factor = smallFactor;
            return cache->getResizedCrop250GrayEnh(small);
        }))
        return last;

    if (step([&](float& factor) {
            factor = 1.0f;
            return detail::hybridBitmapOf(work->getLuminanceSource());
        }))
        return last;

    if (last.empty()) throw ReaderException();
    if (camera && !remembered.empty()) {
        DetectorRotate::reverseRotate(remembered, rememberedScale);
        last->clearPoints();
        last->setResultPoints(remembered);
    }
    return last;
}

Ref<Result> MultiFormatReader::decodeTwoDUseFullImg(Ref<BinaryBitmap>& image, Ref<BinaryBitmap>& hybridImage,
                                                    DecodeHints hints, Ref<ImageReuse>& cache) {
    const bool camera = !DecodeMultiCodes::photoMode;
    const float f = std::max(static_cast<float>(shorterSide(image)) / static_cast<float>(fullImageSize), 1.0f);
    setHints(hints);

    ResultPoints remembered;
    float rememberedFactor = 1.0f;

    Ref<Result> result;
    // Decodes a variant of source; on text maps the points back and returns
    // true. A located code in camera mode is remembered with its factor.
    auto tryVariant = [&](const Ref<BinaryBitmap>& source, const Ref<BinaryBitmap>& variant) {
        const float factor = variantFactor(source, variant, f);
        result = decodeInternal(variant);
        if (hasText(result)) {
            scalePoints(result->getResultPoints(), factor);
            return true;
        }
        if (camera && pointCount(result) >= 3) {
            remembered = copyPoints(result->getResultPoints());
            rememberedFactor = factor;
        }
        return false;
    };

    try {
        if (tryVariant(image, cache->getResized1080(image, f))) return result;
    } catch (const std::exception&) {
    }

    result = Ref<Result>();
    try {
        if (tryVariant(hybridImage, cache->getResized1080Hybrid(hybridImage, f))) return result;
    } catch (const std::exception&) {
        result = Ref<Result>();
    }

    if (result.empty()) throw ReaderException();
    if (!remembered.empty()) {
        scalePoints(remembered, rememberedFactor);
        result->clearPoints();
        result->setResultPoints(remembered);
    }
    return result;
}

}  // namespace zxing
