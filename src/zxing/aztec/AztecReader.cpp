#include "zxing/aztec/AztecReader.h"

#include <exception>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/aztec/detector/Detector.h"
#include "zxing/common/Exception.h"

namespace zxing::aztec {

AztecReader::AztecReader() = default;

AztecReader::~AztecReader() = default;

Ref<Result> AztecReader::decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    Ref<BitMatrix> blackMatrix = image->getBlackMatrix();
    Ref<Detector> detector(new Detector(blackMatrix));
    ArrayRef<Ref<ResultPoint>> points;
    Ref<DecoderResult> decoderResult;

    // As printed, then mirrored; each reading comes with other readings of
    // the symbol's corners (turned, in perspective) to try when it does not
    // decode.
    for (bool mirrored : {false, true}) {
        if (!decoderResult.empty()) break;
        try {
            Ref<AztecDetectorResult> detectorResult = detector->detect(mirrored);
            points = detectorResult->getPoints();
            decoderResult = decoder.decode(detectorResult);
        } catch (const std::exception&) {
            decoderResult = Ref<DecoderResult>();
        }
        for (std::size_t k = 0; decoderResult.empty() && k < detector->alternativeCount(); ++k) {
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

    if (hints.getFormatInfo() != 0) {
        Ref<ResultPointCallback> callback = hints.getResultPointCallback();
        if (!callback.empty())
            for (int i = 0; i < points.size(); i++) callback->pointFound(*points[i]);
    }
    return Ref<Result>(new Result(decoderResult->getText(), decoderResult->getRawBytes(), points, AZTEC));
}

}  // namespace zxing::aztec
