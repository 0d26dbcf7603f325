/*
 * Works in two stages: the detector samples all plausible finder triples of the black matrix, then
 * each sampled grid goes through the decoder of the QR Code reader. A decoding failure costs one
 * symbol, while an exception from detection leaves decodeMultiple at once.
 */
#include "zxing/multi/QRCodeMultiReader.h"

#include <exception>

#include "zxing/common/Exception.h"
#include "zxing/multi/MultiDetector.h"

namespace zxing::multi {

QRCodeMultiReader::QRCodeMultiReader() = default;

QRCodeMultiReader::~QRCodeMultiReader() = default;

std::vector<Ref<Result>> QRCodeMultiReader::decodeMultiple(Ref<BinaryBitmap> image, DecodeHints hints) {
    std::vector<Ref<Result>> results;
    Ref<MultiDetector> detector(new MultiDetector(image->getBlackMatrix()));
    std::vector<Ref<DetectorResult>> detectorResults = detector->detectMulti(hints);
    for (Ref<DetectorResult>& detectorResult : detectorResults) {
        try {
            Ref<DecoderResult> decoderResult = getDecoder().decode(detectorResult->getBits());
            // Texts are not compared, so two symbols with the same content give two results.
            Ref<Result> result(new Result(decoderResult->getText(), decoderResult->getRawBytes(),
                                          detectorResult->getPoints(), QR_CODE));
            results.push_back(result);
        } catch (const std::exception&) {
            // This symbol does not decode (the decoder's final failure is a
            // plain standard exception); the others still count.
        }
    }
    // Also reached when no triple could be sampled.
    if (results.empty()) throw ReaderException("No code detected");
    return results;
}

}  // namespace zxing::multi
