#include "zxing/qrcode/QRCodeReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GridSampler.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/qrcode/detector/AlignmentGrid.h"
#include "zxing/qrcode/detector/Detector.h"
#include "zxing/qrcode/detector/FinderPattern.h"
#include "zxing/qrcode/detector/MatrixPixels.h"
#include "zxing/qrcode/detector/TimingPerspective.h"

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
    const int signatures = finderSignatures(bits);

    Ref<DecoderResult> decoderResult;
    bool failed = false;
    try {
        if (bits.empty()) throw ReaderException("No sampled grid");
        decoderResult = decoder.decode(bits, hints);
    } catch (const std::exception&) {
        failed = true;
    }

    // The grid a second reading sampled through, whose corners then stand
    // for the symbol's.
    Ref<PerspectiveTransform> resampled;
    int resampledDimension = 0;
    // The second and third readings go beyond the reader's reading: photos
    // and every other camera frame only. A frame without them turns the
    // located symbol into a zoom request and reads it closer.
    const bool again = DecodeMultiCodes::mayTryHarder();
    if (failed && again) {
        // Perhaps seen at an angle the detector's parallelogram does not
        // follow: sampled again in the perspective the timing patterns
        // show, which they confirm themselves.
        decoderResult = decodeByTimingPatterns(image->getBlackMatrix(), detectorResult, hints, resampled,
                                               resampledDimension);
        failed = decoderResult.empty();
    }
    if (failed && again && signatures >= 2) {
        // Two finder signatures in the grid: a symbol is there; its fourth
        // corner is searched for.
        decoderResult = decodeSeenAtAnAngle(image->getBlackMatrix(), detectorResult, hints, resampled,
                                            resampledDimension);
        failed = decoderResult.empty();
    }

    if (failed && again && bits->getWidth() >= 41) {
        decoderResult = decodeByAlignmentGrid(image->getBlackMatrix(), detectorResult, hints, resampled,
                                              resampledDimension, image->getLuminanceSource());
        failed = decoderResult.empty();
    }

    if (failed) {
        bool enough = DecodeMultiCodes::photoMode ? signatures >= 2 : signatures >= 1;
        if (enough) return Ref<Result>(new Result(detectorResult->getCornerpoints(), QR_CODE));
        throw Exception("decode failed exception");
    }

    Ref<Result> result(new Result(decoderResult->getText(), decoderResult->getRawBytes(), detectorResult->getPoints(),
                                  QR_CODE));
    ArrayRef<Ref<ResultPoint>> corners = detectorResult->getCornerpoints();
    if (!resampled.empty()) {
        const auto possible = [&](int k) { return k < corners.size() && !corners[k].empty() && corners[k]->getisPossible(); };
        corners = Detector(image->getBlackMatrix())
                      .cornerPoints(resampled, resampledDimension, possible(0), possible(1), possible(2));
    }
    result->setResultPoints(corners);
    return result;
}

Ref<DecoderResult> QRCodeReader::decodeByTimingPatterns(Ref<BitMatrix> matrix, Ref<DetectorResult>& found,
                                                        const DecodeHints& hints, Ref<PerspectiveTransform>& used,
                                                        int& usedDimension) {
    // The detector lists bottom-left, top-left and top-right finder first.
    ArrayRef<Ref<ResultPoint>> points = found->getPoints();
    Ref<BitMatrix> bits = found->getBits();
    if (matrix.empty() || bits.empty() || points.size() < 3) return Ref<DecoderResult>();
    const ResultPoint* bl = points[0].get();
    const ResultPoint* tl = points[1].get();
    const ResultPoint* tr = points[2].get();
    if (bl == nullptr || tl == nullptr || tr == nullptr) return Ref<DecoderResult>();
    // The detector's count of modules, then the sizes next to it.
    const int counted = bits->getWidth();
    for (int dimension : {counted, counted - 4, counted + 4}) {
        if (dimension < 21 || dimension > 177) continue;
        Ref<PerspectiveTransform> transform = TimingPerspective::fit(*matrix, *tl, *tr, *bl, dimension);
        if (transform.empty()) continue;
        Ref<DecoderResult> result = decodeThrough(matrix, transform, dimension, hints, used, usedDimension);
        if (!result.empty()) return result;
    }
    return Ref<DecoderResult>();
}

Ref<DecoderResult> QRCodeReader::decodeSeenAtAnAngle(Ref<BitMatrix> matrix, Ref<DetectorResult>& found,
                                                     const DecodeHints& hints, Ref<PerspectiveTransform>& used,
                                                     int& usedDimension) {
    // The detector lists bottom-left, top-left and top-right finder first.
    ArrayRef<Ref<ResultPoint>> points = found->getPoints();
    Ref<BitMatrix> bits = found->getBits();
    if (matrix.empty() || bits.empty() || points.size() < 3) return Ref<DecoderResult>();
    const auto* bl = dynamic_cast<const FinderPattern*>(points[0].get());
    const auto* tl = dynamic_cast<const FinderPattern*>(points[1].get());
    const auto* tr = dynamic_cast<const FinderPattern*>(points[2].get());
    const float module = found->getModelsize();
    if (bl == nullptr || tl == nullptr || tr == nullptr || !(module >= 1.0f)) return Ref<DecoderResult>();

    // Where the fourth corner lies in perspective. Seen at an angle, the
    // finders look smaller the further away they are, by the factor w the
    // projection divides by; w is affine over the symbol, and so are the
    // image coordinates times w. From the three finders' sizes, w and the
    // scaled coordinates at the fourth corner follow; the parallelogram is
    // the case of equal sizes.
    auto ratio = [](float a, float b) { return a > 0.0f && b > 0.0f ? std::clamp(a / b, 0.5f, 2.0f) : 1.0f; };
    const float wTR = ratio(tl->getEstimatedModuleSize(), tr->getEstimatedModuleSize());
    const float wBL = ratio(tl->getEstimatedModuleSize(), bl->getEstimatedModuleSize());
    const float wBR = std::max(0.3f, wTR + wBL - 1.0f);
    const float ex = (tr->getX() * wTR + bl->getX() * wBL - tl->getX()) / wBR;
    const float ey = (tr->getY() * wTR + bl->getY() * wBL - tl->getY()) / wBR;

    const int counted = bits->getWidth();
    // The estimate first, then points a module or more around it, nearest
    // first; the detector's count of modules, then the sizes next to it.
    // The grid's finders and the decoder's error correction say which one
    // is right.
    for (int dimension : {counted, counted - 4, counted + 4}) {
        if (dimension < 21 || dimension > 177) continue;
        const int reach = dimension == counted ? 3 : 1;
        const float far = static_cast<float>(dimension) - 3.5f;
        for (int r = 0; r <= reach; ++r) {
            for (int i = -r; i <= r; ++i) {
                for (int j = -r; j <= r; ++j) {
                    if (std::max(std::abs(i), std::abs(j)) != r) continue;
                    const float x = ex + static_cast<float>(i) * module;
                    const float y = ey + static_cast<float>(j) * module;
                    Ref<PerspectiveTransform> transform = PerspectiveTransform::quadrilateralToQuadrilateral(
                        3.5f, 3.5f, far, 3.5f, far, far, 3.5f, far, tl->getX(), tl->getY(), tr->getX(), tr->getY(), x,
                        y, bl->getX(), bl->getY());
                    Ref<DecoderResult> result = decodeThrough(matrix, transform, dimension, hints, used, usedDimension);
                    if (!result.empty()) return result;
                }
            }
        }
    }
    return Ref<DecoderResult>();
}

Ref<DecoderResult> QRCodeReader::decodeThrough(Ref<BitMatrix>& matrix, Ref<PerspectiveTransform>& transform,
                                               int dimension, const DecodeHints& hints, Ref<PerspectiveTransform>& used,
                                               int& usedDimension) {
    Ref<BitMatrix> grid = GridSampler::getInstance().sampleGridOri(matrix, dimension, dimension, transform);
    if (finderSignatures(grid) < 2) return Ref<DecoderResult>();
    try {
        Ref<DecoderResult> result = decoder.decode(grid, hints);
        used = transform;
        usedDimension = dimension;
        return result;
    } catch (const std::exception&) {
        return Ref<DecoderResult>();
    }
}

Ref<DecoderResult> QRCodeReader::decodeByAlignmentGrid(Ref<BitMatrix> matrix, Ref<DetectorResult>& found,
                                                       const DecodeHints& hints, Ref<PerspectiveTransform>& used,
                                                       int& usedDimension, Ref<LuminanceSource> grey) {
    // The detector lists bottom-left, top-left and top-right finder first.
    ArrayRef<Ref<ResultPoint>> points = found->getPoints();
    Ref<BitMatrix> bits = found->getBits();
    if (matrix.empty() || bits.empty() || points.size() < 3) return Ref<DecoderResult>();
    const ResultPoint* bl = points[0].get();
    const ResultPoint* tl = points[1].get();
    const ResultPoint* tr = points[2].get();
    if (bl == nullptr || tl == nullptr || tr == nullptr) return Ref<DecoderResult>();
    const int counted = bits->getWidth();
    for (int dimension : {counted, counted - 4, counted + 4}) {
        Ref<PerspectiveTransform> outer;
        Ref<BitMatrix> grid =
            AlignmentGrid::sample(matrix, *tl, *tr, *bl, found->getModelsize(), dimension, &outer, grey.get());
        if (grid.empty() || finderSignatures(grid) < 2) continue;
        try {
            Ref<DecoderResult> result = decoder.decode(grid, hints);
            used = outer;
            usedDimension = dimension;
            return result;
        } catch (const std::exception&) {
        }
    }
    return Ref<DecoderResult>();
}

int QRCodeReader::finderSignatures(Ref<BitMatrix>& grid) {
    if (grid.empty()) return 0;
    const int w = grid->getWidth();
    const int h = grid->getHeight();
    return static_cast<int>(isFinderPattern(grid, 3, 3)) + static_cast<int>(isFinderPattern(grid, w - 4, 3)) +
           static_cast<int>(isFinderPattern(grid, 3, h - 4));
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
