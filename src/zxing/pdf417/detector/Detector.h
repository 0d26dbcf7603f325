#pragma once
// Finds PDF417 symbols in a binary image by their start and stop patterns,
// retrying on a 180-degree rotated copy when the upright image shows none.
//
// Vertex set entries: 0 top-left and 1 bottom-left of the symbol (start
// pattern), 2 top-right and 3 bottom-right (stop pattern), 4 to 7 the
// corners of the codeword area (top-left, bottom-left, top-right,
// bottom-right). The older line-sampling API works with 16 entries.

#include "zxing/common/Array.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/pdf417/detector/PDF417DetectorResult.h"

namespace zxing {

// A line through two points.
struct Line {
    float x1, y1, x2, y2;
};

namespace pdf417 {
namespace detector {

class Detector {
public:
    static constexpr int MAX_AVG_VARIANCE = 107;
    static constexpr int MAX_INDIVIDUAL_VARIANCE = 204;
    static const int START_PATTERN[];
    static constexpr int START_PATTERN_LENGTH = 8;
    static const int STOP_PATTERN[];
    static constexpr int STOP_PATTERN_LENGTH = 9;
    static const int START_PATTERN_REVERSE[];
    static const int STOP_PATTERN_REVERSE[];
    static const int INDEXES_START_PATTERN[];
    static const int INDEXES_STOP_PATTERN[];
    static constexpr int MAX_PIXEL_DRIFT = 3;
    static constexpr int MAX_PATTERN_DRIFT = 5;
    static constexpr int SKIPPED_ROW_COUNT_MAX = 25;
    static constexpr int ROW_STEP = 5;
    static constexpr int BARCODE_MIN_HEIGHT = 10;

    Detector() = default;
    explicit Detector(Ref<BinaryBitmap> image) : image(image) {}

    // Live detection.
    static Ref<PDF417DetectorResult> detect(Ref<BinaryBitmap> image, bool multiple);
    static ArrayRef<PDF417Vertices> detect(bool multiple, Ref<BitMatrix> bitMatrix);
    static PDF417Vertices findVertices(Ref<BitMatrix> matrix, int startRow, int startColumn);
    // When the stop pattern is not found from the start pattern's top row
    // down: the stop pattern of a symbol whose rows rise to the right, which
    // can lie wholly above that row. Four empty points when there is none.
    static ArrayRef<Ref<ResultPoint>> findStopAbove(Ref<BitMatrix> matrix, const PDF417Vertices& start,
                                                    int startColumn);
    static ArrayRef<Ref<ResultPoint>> findRowsWithPattern(Ref<BitMatrix> matrix, int height, int width, int startRow,
                                                          int startColumn, const int* pattern, int patternLength);
    static ArrayRef<int> findGuardPattern(Ref<BitMatrix> matrix, int column, int row, int width, bool whiteFirst,
                                          const int* pattern, int patternLength, ArrayRef<int>& counters);
    static int patternMatchVariance(ArrayRef<int>& counters, const int* pattern, int maxIndividualVariance);
    static void copyToResult(PDF417Vertices& result, ArrayRef<Ref<ResultPoint>>& tmpResult,
                             const int* destinationIndexes, int length);
    static void setRotate180Flag(bool flag) { rotate180Flag = flag; }
    static bool isRotate180Flag() { return rotate180Flag; }

    // Older line-sampling API (nothing in the decode road calls it).
    static ArrayRef<Ref<ResultPoint>> findVertices(Ref<BitMatrix> matrix, int rowStep);
    static ArrayRef<Ref<ResultPoint>> findVertices180(Ref<BitMatrix> matrix, int rowStep);
    static void correctVertices(Ref<BitMatrix> matrix, ArrayRef<Ref<ResultPoint>>& vertices, bool upsideDown);
    static void findWideBarTopBottom(Ref<BitMatrix> matrix, ArrayRef<Ref<ResultPoint>>& vertices, int offsetVertex,
                                     int startWideBar, int lenWideBar, int lenPattern, int rowStep);
    static void findCrossingPoint(ArrayRef<Ref<ResultPoint>>& vertices, int idxResult, int idxLineA1,
                                  int idxLineA2, int idxLineB1, int idxLineB2, Ref<BitMatrix> matrix);
    static Ref<ResultPoint> intersection(Line a, Line b);
    static float computeModuleWidth(ArrayRef<Ref<ResultPoint>>& vertices);
    static int computeDimension(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight, Ref<ResultPoint> bottomLeft,
                                Ref<ResultPoint> bottomRight, float moduleWidth);
    static int computeYDimension(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight, Ref<ResultPoint> bottomLeft,
                                 Ref<ResultPoint> bottomRight, float moduleWidth);
    Ref<BitMatrix> sampleLines(ArrayRef<Ref<ResultPoint>> const& vertices, int dimensionY, int dimension);

private:
    static bool rotate180Flag;
    Ref<BinaryBitmap> image;
};

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
