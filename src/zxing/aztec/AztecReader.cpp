#include "zxing/aztec/AztecReader.h"

#include <algorithm>
#include <exception>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/aztec/detector/Detector.h"
#include "zxing/common/Exception.h"
#include "zxing/imageoperation/EnlargedCopy.h"

namespace zxing::aztec {

AztecReader::AztecReader() = default;

AztecReader::~AztecReader() = default;

namespace {

// The enlarged copy's shorter side: the bull's eye's rings, a module wide
// each, survive binarising there when they do not at two pixels a module,
// and the Aztec detector reads them as well as at the readers' usual size,
// for less work.
constexpr int kEnlargedSide = 400;
// Pictures this small get the copy even when no bull's eye was found.
constexpr int kTinySide = 100;

}  // namespace

Ref<Result> AztecReader::decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    Ref<Result> result;
    std::exception_ptr failure;
    symbolLocated = false;
    try {
        result = decodeBlackMatrix(image->getBlackMatrix());
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // A small picture is read again from an enlarged copy when a bull's eye
    // was found, or when the picture is so small that the rings of one can
    // have been lost to binarising. Larger pictures where none was found
    // rarely hold more, and enlarging them would cost every picture of
    // texture that looked like a code.
    // Beyond the reader's reading: photos and every other camera frame only.
    const bool tiny = std::min(image->getWidth(), image->getHeight()) <= kTinySide;
    if ((symbolLocated || tiny) && (result.empty() || result->getText().empty()) && DecodeMultiCodes::mayTryHarder()) {
        EnlargedCopy copy = EnlargedCopy::of(image, kEnlargedSide);
        if (!copy.empty()) {
            try {
                Ref<Result> enlarged = decodeBlackMatrix(copy.getBitmap()->getBlackMatrix());
                if (!enlarged.empty() && !enlarged->getText().empty()) {
                    copy.mapBack(enlarged);
                    result = enlarged;
                }
            } catch (const std::exception&) {
            }
        }
    }
    if (result.empty()) {
        if (failure) std::rethrow_exception(failure);
        throw NotFoundException("no Aztec symbol found");
    }
    if (!result->getText().empty() && hints.getFormatInfo() != 0) {
        Ref<ResultPointCallback> callback = hints.getResultPointCallback();
        const ResultPoints& points = result->getResultPoints();
        if (!callback.empty())
            for (int i = 0; i < points.size(); i++) callback->pointFound(*points[i]);
    }
    return result;
}

Ref<Result> AztecReader::decodeBlackMatrix(const Ref<BitMatrix>& blackMatrix) {
    Ref<Detector> detector(new Detector(blackMatrix));
    ArrayRef<Ref<ResultPoint>> points;
    Ref<DecoderResult> decoderResult;

    // As printed, then mirrored; each reading comes with other readings of
    // the symbol's corners (turned, in perspective) to try when it does not
    // decode, in photos and every other camera frame.
    const bool alternatives = DecodeMultiCodes::mayTryHarder();
    for (bool mirrored : {false, true}) {
        if (!decoderResult.empty()) break;
        try {
            Ref<AztecDetectorResult> detectorResult = detector->detect(mirrored);
            symbolLocated = true;
            points = detectorResult->getPoints();
            decoderResult = decoder.decode(detectorResult);
        } catch (const std::exception&) {
            decoderResult = Ref<DecoderResult>();
        }
        for (std::size_t k = 0; alternatives && decoderResult.empty() && k < detector->alternativeCount(); ++k) {
            try {
                Ref<AztecDetectorResult> detectorResult = detector->alternative(k);
                decoderResult = decoder.decode(detectorResult);
                points = detectorResult->getPoints();
            } catch (const std::exception&) {
                decoderResult = Ref<DecoderResult>();
            }
        }
    }

    if (decoderResult.empty()) {
        if (!points.empty() && !DecodeMultiCodes::photoMode)
            return Ref<Result>(new Result(Ref<String>(), ArrayRef<char>(), points, AZTEC));
        throw NotFoundException(points.empty() ? "no Aztec symbol found" : "Aztec symbol not decoded");
    }

    return Ref<Result>(new Result(decoderResult->getText(), decoderResult->getRawBytes(), points, AZTEC));
}

}  // namespace zxing::aztec
