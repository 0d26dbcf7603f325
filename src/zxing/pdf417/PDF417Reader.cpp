#include "zxing/pdf417/PDF417Reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/imageoperation/EnlargedCopy.h"
#include "zxing/pdf417/PDF417ScanningDecoder.h"
#include "zxing/pdf417/detector/Detector.h"
#include "zxing/pdf417/detector/RectifiedCopy.h"
#include "zxing/pdf417/detector/RowShear.h"

namespace zxing {
namespace pdf417 {

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

// kIntMax * 17 / 18 in wrapping 32-bit arithmetic: the stand-in of a
// missing stop-pattern width in the minimum estimate.
constexpr int kMissingStopWidth = 119304646;

// |a.x - b.x| truncated, or -1 when a point is missing.
int width(const Ref<ResultPoint>& a, const Ref<ResultPoint>& b) {
    if (a.empty() || b.empty()) return -1;
    return static_cast<int>(std::fabs(a->getX() - b->getX()));
}

int stopWidth(const Ref<ResultPoint>& a, const Ref<ResultPoint>& b) {
    const int w = width(a, b);
    return w < 0 ? -1 : w * 17 / 18;
}

// Below this slant (about 3 degrees) pixel rows already follow the symbol
// rows well enough; a failure there has another cause. Beyond the second
// (about 4 degrees) the plain read mostly fails after trying many
// combinations of misread codewords, and the levelled copy is read first.
constexpr float kMinShearSlope = 0.05f;
constexpr float kSteepSlope = 0.07f;

// The symbol read on a copy of the matrix (a sheared or a rectified one:
// anything with matrix() and toSource()). The vertices are replaced by the
// copy's own, mapped back. Empty when the copy shows no symbol; throws when
// it shows one that cannot be read.
template <typename Copy>
Ref<DecoderResult> decodeCopy(const Copy& copy, PDF417Vertices& p, const DecodeHints& hints) {
    ArrayRef<PDF417Vertices> found = detector::Detector::detect(false, copy.matrix());
    if (found.size() == 0) return Ref<DecoderResult>();
    PDF417Vertices q = found[0];
    Ref<DecoderResult> result =
        PDF417ScanningDecoder::decode(copy.matrix(), q[4], q[5], q[6], q[7], PDF417Reader::getMinCodewordWidth(q),
                                      PDF417Reader::getMaxCodewordWidth(q), hints);
    for (int j = 0; j < q.size() && j < p.size(); ++j) p[j] = copy.toSource(q[j]);
    return result;
}

// The levelled copy when the symbol slants, quietly empty when it does not
// or cannot be read that way either.
Ref<DecoderResult> tryLevelled(Ref<BitMatrix> bits, PDF417Vertices& p, float slope, const DecodeHints& hints) {
    if (std::fabs(slope) < kMinShearSlope) return Ref<DecoderResult>();
    try {
        return decodeCopy(detector::RowShear(bits, p, slope), p, hints);
    } catch (const Exception&) {
        return Ref<DecoderResult>();
    }
}

// The symbol read on a copy in which the quadrilateral of its outer
// corners is an upright rectangle: for symbols seen in perspective, whose
// rows fan out. Quietly empty when the corners are a parallelogram's or
// the copy cannot be read either.
Ref<DecoderResult> tryRectified(const BitMatrix& bits, PDF417Vertices& p, const DecodeHints& hints) {
    try {
        const detector::RectifiedCopy copy(bits, p);
        if (copy.matrix().empty()) return Ref<DecoderResult>();
        return decodeCopy(copy, p, hints);
    } catch (const Exception&) {
        return Ref<DecoderResult>();
    }
}

}  // namespace

Ref<Result> PDF417Reader::decode(Ref<BinaryBitmap>& image) { return decode(image, DecodeHints()); }

Ref<Result> PDF417Reader::decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    symbolLocated = false;
    std::exception_ptr failure;
    try {
        ArrayRef<Ref<Result>> results = decodeM(image, hints);
        if (results.size() > 0 && !results[0].empty()) return results[0];
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // A small picture in which a symbol's guards were found is read again
    // from an enlarged copy: with modules of two pixels or less, codeword
    // widths measured in whole pixels cannot tell the bars apart. Beyond the
    // reader's reading: photos and every other camera frame only.
    if (symbolLocated && DecodeMultiCodes::mayTryHarder()) {
        EnlargedCopy copy = EnlargedCopy::of(image);
        if (!copy.empty()) {
            try {
                ArrayRef<Ref<Result>> results = decodeM(copy.getBitmap(), hints);
                if (results.size() > 0 && !results[0].empty()) {
                    copy.mapBack(results[0]);
                    return results[0];
                }
            } catch (const std::exception&) {
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
    throw ReaderException();
}

ArrayRef<Ref<Result>> PDF417Reader::decodeM(Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    std::vector<Ref<Result>> results;
    Ref<PDF417DetectorResult> detectorResult = detector::Detector::detect(image, false);
    ArrayRef<PDF417Vertices> points = detectorResult->getPoints();
    if (points.size() > 0) symbolLocated = true;
    for (int i = 0; i < points.size(); ++i) {
        PDF417Vertices p = points[i];
        Ref<BitMatrix> bits = detectorResult->getBits();
        const int minWidth = getMinCodewordWidth(p);
        const int maxWidth = getMaxCodewordWidth(p);
        // Codewords are read along pixel rows; when the symbol's rows slant,
        // along the rows of a levelled copy, and when they fan out, along
        // those of a rectified one. The plain read's failure stands when
        // none reads. Steep rows are read on the levelled copy first, in
        // place of a plain read that would mostly fail after a long search;
        // the copies tried after a failed plain read are beyond the reader's
        // reading: photos and every other camera frame only.
        const float slope = detector::RowShear::edgeSlope(*bits, p);
        Ref<DecoderResult> decoderResult;
        if (std::fabs(slope) >= kSteepSlope) decoderResult = tryLevelled(bits, p, slope, hints);
        if (decoderResult.empty()) {
            try {
                decoderResult = PDF417ScanningDecoder::decode(bits, p[4], p[5], p[6], p[7], minWidth, maxWidth, hints);
            } catch (const Exception&) {
                if (!DecodeMultiCodes::mayTryHarder()) throw;
                if (std::fabs(slope) < kSteepSlope) decoderResult = tryLevelled(bits, p, slope, hints);
                if (decoderResult.empty()) decoderResult = tryRectified(*bits, p, hints);
                if (decoderResult.empty()) throw;
            }
        }
        if (detector::Detector::isRotate180Flag()) {
            const float w = static_cast<float>(image->getWidth() - 1);
            const float h = static_cast<float>(image->getHeight() - 1);
            for (int j = 0; j < p.size(); ++j) {
                if (p[j].empty()) continue;
                p[j] = new ResultPoint(w - p[j]->getX(), h - p[j]->getY());
            }
        }
        if (p.size() != 8) throw Exception("point size != 8 exception");
        const bool startPresent = !p[0].empty() || !p[1].empty() || !p[4].empty() || !p[5].empty();
        const bool stopPresent = !p[2].empty() || !p[3].empty() || !p[6].empty() || !p[7].empty();
        if (startPresent && !stopPresent) {
            p[2] = p[4];
            p[3] = p[5];
            p[6] = p[0];
            p[7] = p[1];
        } else if (!startPresent) {
            p[0] = p[6];
            p[1] = p[7];
            p[4] = p[2];
            p[5] = p[3];
        }
        results.push_back(
            Ref<Result>(new Result(decoderResult->getText(), decoderResult->getRawBytes(), p, PDF_417)));
    }
    return ArrayRef<Ref<Result>>(new Array<Ref<Result>>(results));
}

int PDF417Reader::getMaxWidth(Ref<ResultPoint> p1, Ref<ResultPoint> p2) {
    const int w = width(p1, p2);
    return w < 0 ? 0 : w;
}

int PDF417Reader::getMinWidth(Ref<ResultPoint> p1, Ref<ResultPoint> p2) {
    const int w = width(p1, p2);
    return w < 0 ? kIntMax : w;
}

int PDF417Reader::getMaxCodewordWidth(const PDF417Vertices& p) {
    const int terms[4] = {width(p[0], p[4]), stopWidth(p[6], p[2]), width(p[1], p[5]), stopWidth(p[7], p[3])};
    int result = 0;
    for (int t : terms) result = std::max(result, t < 0 ? 0 : t);
    return result;
}

int PDF417Reader::getMinCodewordWidth(const PDF417Vertices& p) {
    const int starts[2] = {width(p[0], p[4]), width(p[1], p[5])};
    const int stops[2] = {stopWidth(p[6], p[2]), stopWidth(p[7], p[3])};
    int result = kIntMax;
    for (int t : starts) result = std::min(result, t < 0 ? kIntMax : t);
    for (int t : stops) result = std::min(result, t < 0 ? kMissingStopWidth : t);
    return result;
}

}  // namespace pdf417
}  // namespace zxing
