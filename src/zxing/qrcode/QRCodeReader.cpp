#include "zxing/qrcode/QRCodeReader.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/detector/Detector.h"
#include "zxing/qrcode/detector/MatrixPixels.h"

namespace zxing::qrcode {

QRCodeReader::QRCodeReader() = default;

QRCodeReader::~QRCodeReader() = default;

Ref<Result> QRCodeReader::decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    DecodeMultiCodes::qrDecodeCount++;

    Ref<DetectorResult> detectorResult;
    try {
        Ref<BitMatrix> matrix = image->getBlackMatrix();
        Ref<Detector> detector(new Detector(matrix));
        detectorResult = detector->detect(hints);
    } catch (const std::exception&) {
        throw Exception("QRCodeReader decode exception");
    }
    if (detectorResult.empty()) throw Exception("QRCodeReader decode exception");

    DecodeMultiCodes::modelSize = detectorResult->getModelsize();

    // Count the finder signatures before the decoder unmasks (and perhaps
    // transposes) the grid.
    Ref<BitMatrix> bits = detectorResult->getBits();
    int signatures = 0;
    if (!bits.empty()) {
        int w = bits->getWidth();
        int h = bits->getHeight();
        signatures = static_cast<int>(isFinderPattern(bits, 3, 3)) + static_cast<int>(isFinderPattern(bits, w - 4, 3)) +
                     static_cast<int>(isFinderPattern(bits, 3, h - 4));
    }

    Ref<DecoderResult> decoderResult;
    bool failed = false;
    try {
        if (bits.empty()) throw ReaderException("No sampled grid");
        decoderResult = decoder.decode(bits, hints);
    } catch (const std::exception&) {
        failed = true;
    }

    if (failed) {
        bool enough = DecodeMultiCodes::photoMode ? signatures >= 2 : signatures >= 1;
        if (enough) return Ref<Result>(new Result(detectorResult->getCornerpoints(), QR_CODE));
        throw Exception("decode failed exception");
    }

    Ref<Result> result(new Result(decoderResult->getText(), decoderResult->getRawBytes(), detectorResult->getPoints(),
                                  QR_CODE));
    result->setResultPoints(detectorResult->getCornerpoints());
    return result;
}

bool QRCodeReader::isFinderPattern(Ref<BitMatrix>& grid, int x, int y) {
    if (grid.empty() || grid->getHeight() <= 20 || grid->getWidth() <= 20) return false;
    // Probes read the storage directly; a word outside it reads light.
    const detail::MatrixPixels m(*grid);
    const int64_t cx = x;
    const int64_t cy = y;
    int matches = 0;
    // Along the row: dark at 0, +-1, +-3, light at +-2.
    matches += m.dark(cx, cy);
    matches += m.dark(cx + 1, cy);
    matches += m.dark(cx + 3, cy);
    matches += m.dark(cx - 1, cy);
    matches += m.dark(cx - 3, cy);
    matches += !m.dark(cx + 2, cy);
    matches += !m.dark(cx - 2, cy);
    // Along the column.
    matches += m.dark(cx, cy + 1);
    matches += m.dark(cx, cy + 3);
    matches += m.dark(cx, cy - 1);
    matches += m.dark(cx, cy - 3);
    matches += !m.dark(cx, cy + 2);
    matches += !m.dark(cx, cy - 2);
    return matches > 10;
}

float QRCodeReader::moduleSize(int* point, Ref<BitMatrix>& image) {
    int height = image->getHeight();
    int width = image->getWidth();
    int x = point[0];
    int y = point[1];
    if (x >= width || y >= height) {
        if (x != width && y != height) return 0.0f;
        throw Exception("module size exception");
    }
    const detail::MatrixPixels pixels(*image);
    int startX = x;
    bool inBlack = true;
    int transitions = 0;
    while (x < width && y < height) {
        if (inBlack != pixels.dark(x, y)) {
            if (++transitions == 5) break;
            inBlack = !inBlack;
        }
        x++;
        y++;
    }
    if (x == width || y == height) throw Exception("module size exception");
    return static_cast<float>(x - startX) / 7.0f;
}

void QRCodeReader::judgeImageCase(Ref<LuminanceSource>& source) {
    if (source->getWidth() == 805 && source->getHeight() == 805) DecodeMultiCodes::qrSpecialCase = true;
}

void QRCodeReader::judgeImageCase(Ref<LuminanceSource>& source, Ref<Result>& result) {
    std::vector<int32_t>& dimensions = DecodeMultiCodes::qrDimension;
    int height = source->getHeight();
    bool found = false;
    while (!dimensions.empty()) {
        int32_t dimension = dimensions.back();
        dimensions.pop_back();
        if (dimension != 0 && height % dimension == 0) {
            found = true;
            break;
        }
    }
    if (!found) return;
    if (source->getWidth() != height || result.empty()) return;
    ResultPoints& points = result->getResultPoints();
    // The box needs three points; a shorter list says nothing about it.
    if (points.empty() || points.size() < 3) return;
    for (int i = 0; i < 3; i++)
        if (points[i].empty()) return;

    float minX = points[0]->getX();
    float maxX = minX;
    float minY = points[0]->getY();
    float maxY = minY;
    for (int i = 1; i < 3; i++) {
        minX = std::min(minX, points[i]->getX());
        maxX = std::max(maxX, points[i]->getX());
        minY = std::min(minY, points[i]->getY());
        maxY = std::max(maxY, points[i]->getY());
    }
    float area = (maxX - minX) * (maxY - minY);
    if (0.8 * height * height < area) DecodeMultiCodes::qrSquareFilled = true;
}

}  // namespace zxing::qrcode
