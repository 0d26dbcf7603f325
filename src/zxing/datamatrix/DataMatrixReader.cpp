#include "zxing/datamatrix/DataMatrixReader.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/DetectorResult.h"
#include "zxing/datamatrix/detector/Detector.h"

namespace zxing::datamatrix {

namespace {

[[noreturn]] void notDecoded() { throw std::runtime_error("Data Matrix symbol not decoded"); }

}  // namespace

DataMatrixReader::DataMatrixReader() = default;

DataMatrixReader::~DataMatrixReader() = default;

Ref<Result> DataMatrixReader::decode(Ref<BinaryBitmap>& image, const DecodeHints&) {
    Ref<BitMatrix> matrix = image->getBlackMatrix();
    Ref<Detector> detector(new Detector(matrix));
    Ref<DetectorResult> detectorResult = detector->detect();

    try {
        Ref<BitMatrix> bits = detectorResult->getBits();
        Ref<DecoderResult> decoderResult = decoder.decode(bits);
        return Ref<Result>(new Result(decoderResult->getText(), decoderResult->getRawBytes(),
                                      detectorResult->getPoints(), DATA_MATRIX));
    } catch (const std::exception&) {
        // Located but not decoded: only camera mode asks for the corners.
    }

    ArrayRef<Ref<ResultPoint>> points = detectorResult->getPoints();
    if (points.empty() || DecodeMultiCodes::photoMode) notDecoded();
    const Ref<ResultPoint>& topLeft = points[0];
    const Ref<ResultPoint>& bottomLeft = points[1];
    const Ref<ResultPoint>& topRight = points[3];
    const double dx01 = static_cast<double>(topLeft->getX() - bottomLeft->getX());
    const double dy01 = static_cast<double>(topLeft->getY() - bottomLeft->getY());
    const double dx03 = static_cast<double>(topLeft->getX() - topRight->getX());
    const double dy03 = static_cast<double>(topLeft->getY() - topRight->getY());
    const double left = std::sqrt(dx01 * dx01 + dy01 * dy01);
    const double top = std::sqrt(dx03 * dx03 + dy03 * dy03);
    if (decoder.getDecodeVersion().empty()) notDecoded();
    const double ratio = std::fabs(left - top) / left;
    // A nearly square symbol only; NaN and infinity do not pass.
    if (ratio < 0.1) return Ref<Result>(new Result(Ref<String>(), ArrayRef<char>(), points, DATA_MATRIX));
    notDecoded();
}

}  // namespace zxing::datamatrix
