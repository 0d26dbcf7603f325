#include "zxing/datamatrix/DataMatrixReader.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/DetectorResult.h"
#include "zxing/datamatrix/detector/Detector.h"

namespace zxing::datamatrix {

namespace {

[[noreturn]] void notDecoded() { throw std::runtime_error("Data Matrix symbol not decoded"); }

// A copy of the matrix in which every dark area that touches the border is
// made light, or nothing when under a tenth of the border is dark. A crop
// turned by the region's angle has dark corners outside the picture; the
// symbol's search grows out from the middle until it meets light lines all
// round, and those corners stop it whenever the crop is tight.
Ref<BitMatrix> withoutDarkBorderAreas(const Ref<BitMatrix>& matrix) {
    const int w = matrix->getWidth();
    const int h = matrix->getHeight();
    if (w < 3 || h < 3) return Ref<BitMatrix>();
    int dark = 0;
    for (int x = 0; x < w; ++x) dark += (matrix->get(x, 0) ? 1 : 0) + (matrix->get(x, h - 1) ? 1 : 0);
    for (int y = 1; y + 1 < h; ++y) dark += (matrix->get(0, y) ? 1 : 0) + (matrix->get(w - 1, y) ? 1 : 0);
    if (10 * dark < 2 * (w + h)) return Ref<BitMatrix>();

    Ref<BitMatrix> out = matrix->clone();
    std::vector<std::pair<int, int>> stack;
    auto seed = [&](int x, int y) {
        if (out->get(x, y)) {
            out->flip(x, y);
            stack.emplace_back(x, y);
        }
    };
    for (int x = 0; x < w; ++x) {
        seed(x, 0);
        seed(x, h - 1);
    }
    for (int y = 1; y + 1 < h; ++y) {
        seed(0, y);
        seed(w - 1, y);
    }
    // Four-connected only: a symbol parted from the corners by its quiet
    // zone must not be reached through a diagonal.
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x > 0) seed(x - 1, y);
        if (x + 1 < w) seed(x + 1, y);
        if (y > 0) seed(x, y - 1);
        if (y + 1 < h) seed(x, y + 1);
    }
    return out;
}

}  // namespace

DataMatrixReader::DataMatrixReader() = default;

DataMatrixReader::~DataMatrixReader() = default;

Ref<Result> DataMatrixReader::decode(Ref<BinaryBitmap>& image, const DecodeHints&) {
    Ref<BitMatrix> matrix = image->getBlackMatrix();
    try {
        return decodeMatrix(matrix);
    } catch (const std::exception&) {
        Ref<BitMatrix> cleared = withoutDarkBorderAreas(matrix);
        if (cleared.empty()) throw;
        return decodeMatrix(cleared);
    }
}

Ref<Result> DataMatrixReader::decodeMatrix(const Ref<BitMatrix>& matrix) {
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
