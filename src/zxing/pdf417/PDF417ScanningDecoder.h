/*
 * Declares the decoder as a set of static functions without fields, so nothing is kept between
 * calls and each step hands its findings on through arguments and Ref-held objects. The reading
 * functions fill a DetectionResult with columns of codewords. The assembly functions turn it into
 * a flat codeword array, which is corrected and parsed. Callers need just decode, which runs the
 * steps in the required order.
 */
#pragma once
// Decodes one PDF417 symbol from a bit matrix and the corners of its
// codeword area: follows the row indicator columns, reads every column in
// every image row, votes the codewords, corrects and decodes them.

#include <vector>

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/DecoderResult.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/pdf417/decoder/BoundingBox.h"
#include "zxing/pdf417/decoder/Codeword.h"
#include "zxing/pdf417/decoder/DetectionResult.h"
#include "zxing/pdf417/decoder/DetectionResultColumn.h"

namespace zxing {

class PDF417ScanningDecoder {
public:
    using BarcodeMatrix = ArrayRef<ArrayRef<Ref<BarcodeValue>>>;

    // Widths are in pixels and serve as a first estimate that is widened during the scan. Throws
    // if the symbol cannot be read.
    static Ref<DecoderResult> decode(Ref<BitMatrix> image, Ref<ResultPoint> imageTopLeft,
                                     Ref<ResultPoint> imageBottomLeft, Ref<ResultPoint> imageTopRight,
                                     Ref<ResultPoint> imageBottomRight, int minCodewordWidth, int maxCodewordWidth,
                                     const DecodeHints& hints);

    // Reading side.
    static Ref<DetectionResultRowIndicatorColumn> getRowIndicatorColumn(Ref<BitMatrix> image,
                                                                        Ref<BoundingBox> boundingBox,
                                                                        Ref<ResultPoint> startPoint, bool leftToRight,
                                                                        int minCodewordWidth, int maxCodewordWidth);
    // Gives an empty result if neither side has metadata or the two conflict.
    static Ref<DetectionResult> merge(Ref<DetectionResultRowIndicatorColumn> leftRowIndicatorColumn,
                                      Ref<DetectionResultRowIndicatorColumn> rightRowIndicatorColumn);
    // Prefers the left side when both have usable metadata.
    static Ref<BarcodeMetadata> getBarcodeMetadata(Ref<DetectionResultRowIndicatorColumn> leftRowIndicatorColumn,
                                                   Ref<DetectionResultRowIndicatorColumn> rightRowIndicatorColumn);
    // Returns the indicator's box extended by the image rows estimated to be missing, or an empty
    // reference without a column or row heights.
    static Ref<BoundingBox> adjustBoundingBox(Ref<DetectionResultRowIndicatorColumn> rowIndicatorColumn);
    static int getMax(ArrayRef<int> values);
    // Returns a column in image pixels, whereas barcodeColumn is a slot index with 0 for the left
    // indicator.
    static int getStartColumn(Ref<DetectionResult> detectionResult, int barcodeColumn, int imageRow, bool leftToRight);
    static bool isValidBarcodeColumn(Ref<DetectionResult> detectionResult, int barcodeColumn);
    // Columns are searched from minColumn up to but not including maxColumn.
    static Ref<Codeword> detectCodeword(Ref<BitMatrix> image, int minColumn, int maxColumn, bool leftToRight,
                                        int startColumn, int imageRow, int minCodewordWidth, int maxCodewordWidth);
    static int adjustCodewordStartColumn(Ref<BitMatrix> image, int minColumn, int maxColumn, bool leftToRight,
                                         int codewordStartColumn, int imageRow);
    // The runs come in scan order, so those read from the right must be reversed before a lookup.
    static ArrayRef<int> getModuleBitCount(Ref<BitMatrix> image, int minColumn, int maxColumn, bool leftToRight,
                                           int startColumn, int imageRow);
    static bool checkCodewordSkew(int codewordSize, int minCodewordWidth, int maxCodewordWidth);
    static ArrayRef<int> getBitCountForCodeword(int codeword);
    // Takes the bit pattern, not the codeword's number.
    static int getCodewordBucketNumber(int codeword);
    static int getCodewordBucketNumber(ArrayRef<int> moduleBitCount);

    // Assembly and correction.
    static Ref<DecoderResult> createDecoderResult(Ref<DetectionResult> detectionResult, const DecodeHints& hints);
    static BarcodeMatrix createBarcodeMatrix(Ref<DetectionResult> detectionResult);
    static void adjustCodewordCount(Ref<DetectionResult> detectionResult, BarcodeMatrix barcodeMatrix);
    // Level 0 gives 2 check codewords, and each level doubles that, up to 512 at level 8.
    // decodeCodewords computes the same number as 1 << (ecLevel + 1), and the two must agree.
    static int getNumberOfECCodeWords(int barcodeECLevel) { return 2 << barcodeECLevel; }
    // ambiguousIndexValues runs parallel to ambiguousIndexes, and each entry must hold at least
    // one reading. The codewords array is written to during the trials.
    static Ref<DecoderResult> createDecoderResultFromAmbiguousValues(int ecLevel, ArrayRef<int> codewords,
                                                                     ArrayRef<int> erasureArray,
                                                                     ArrayRef<int> ambiguousIndexes,
                                                                     std::vector<ArrayRef<int>>& ambiguousIndexValues,
                                                                     const DecodeHints& hints);
    // Changes the codewords passed in, so a caller that wants to try again must pass a copy.
    static Ref<DecoderResult> decodeCodewords(ArrayRef<int> codewords, int ecLevel, ArrayRef<int> erasures,
                                              const DecodeHints& hints);
    static int correctErrors(ArrayRef<int> codewords, ArrayRef<int> erasures, int numECCodewords);
    // May write the first codeword if it is zero.
    static void verifyCodewordCount(ArrayRef<int> codewords, int numECCodewords);
};

}  // namespace zxing
