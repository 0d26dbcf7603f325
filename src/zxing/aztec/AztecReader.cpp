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

    try {
        Ref<AztecDetectorResult> detectorResult = detector->detect(false);
        points = detectorResult->getPoints();
        decoderResult = decoder.decode(detectorResult);
    } catch (const std::exception&) {
        decoderResult = Ref<DecoderResult>();
    }
    // A turned symbol comes with other readings of its corners.
    for (std::size_t k = 0; decoderResult.empty() && k < detector->alternativeCount(); ++k) {
        try {
            Ref<AztecDetectorResult> detectorResult = detector->alternative(k);
            decoderResult = decoder.decode(detectorResult);
            points = detectorResult->getPoints();
        } catch (const std::exception&) {
            decoderResult = Ref<DecoderResult>();
        }
    }

    if (decoderResult.empty()) {
        try {
            Ref<AztecDetectorResult> detectorResult = detector->detect(true);
            points = detectorResult->getPoints();
            decoderResult = decoder.decode(detectorResult);
        } catch (const std::exception&) {
            if (!points.empty() && points.size() > 0 && !DecodeMultiCodes::photoMode)
                return Ref<Result>(new Result(Ref<String>(), ArrayRef<char>(), points, AZTEC));
            throw NotFoundException(points.empty() ? "no Aztec symbol found" : "Aztec symbol not decoded");
        }
    }

    if (hints.getFormatInfo() != 0) {
        Ref<ResultPointCallback> callback = hints.getResultPointCallback();
        if (!callback.empty())
            for (int i = 0; i < points.size(); i++) callback->pointFound(*points[i]);
    }
    return Ref<Result>(new Result(decoderResult->getText(), decoderResult->getRawBytes(), points, AZTEC));
}

}  // namespace zxing::aztec
