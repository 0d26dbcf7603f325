/*
 * Reads a PDF417 symbol out of a black and white matrix in two halves. The reading half follows
 * the row indicators at the left and right edges, lets their metadata fix the size of the symbol,
 * then scans the remaining columns starting from an edge that was found, each column taking its
 * start positions from codewords already stored. The assembly half gathers all readings per cell,
 * splits cells into settled, erased and ambiguous ones, and tries combinations of the ambiguous
 * readings until one passes error correction and parsing. A DetectionResult carries the state from
 * the first half to the second, so its box and its indicator columns must be set before the data
 * columns are scanned.
 */
#include "zxing/pdf417/PDF417ScanningDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "zxing/common/Exception.h"
#include "zxing/pdf417/PDF417CodewordDecoder.h"
#include "zxing/pdf417/PDF417Common.h"
#include "zxing/pdf417/decoder/DecodedBitStreamParser.h"
#include "zxing/pdf417/decoder/ec/ErrorCorrection.h"

namespace zxing {

namespace {

// Tolerance in pixels, used both for how far a codeword's start may drift and for how far its
// width may leave the known range.
constexpr int kCodewordSkewSize = 2;
// Erasures accepted beyond half the number of check codewords; see correctErrors.
constexpr int kMaxErrors = 3;
// Reached at error correction level 8, where 1 << (8 + 1) is 512.
constexpr int kMaxEcCodewords = 512;
// Bounds the work on ambiguous cells, since their combinations multiply: seven cells with two
// readings each already make 128.
constexpr int kMaxDecodeAttempts = 100;

// A pixel outside the matrix reads white.
inline bool pixel(const BitMatrix& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight()) return false;
    return image.get(x, y);
}

}  // namespace

// The two top corners are the starting points for the row indicators, and either may be empty. The
// decode goes on as long as one indicator yields metadata and the two do not conflict. Failures
// are reported by exception, not by an empty result.
Ref<DecoderResult> PDF417ScanningDecoder::decode(Ref<BitMatrix> image, Ref<ResultPoint> imageTopLeft,
                                                 Ref<ResultPoint> imageBottomLeft, Ref<ResultPoint> imageTopRight,
                                                 Ref<ResultPoint> imageBottomRight, int minCodewordWidth,
                                                 int maxCodewordWidth, const DecodeHints& hints) {
    Ref<BoundingBox> boundingBox(
        new BoundingBox(image, imageTopLeft, imageBottomLeft, imageTopRight, imageBottomRight));
    Ref<DetectionResultRowIndicatorColumn> leftRowIndicatorColumn;
    Ref<DetectionResultRowIndicatorColumn> rightRowIndicatorColumn;
    Ref<DetectionResult> detectionResult;
    // The indicators may show that barcode rows are missing above or below the box. If the merged
    // box is taller than the current one, both indicators are read once more within it. The second
    // pass ends in the break whatever box it produces, so the box cannot keep growing.
    for (int pass = 0; pass < 2; ++pass) {
        if (!imageTopLeft.empty())
            leftRowIndicatorColumn = getRowIndicatorColumn(image, boundingBox, imageTopLeft, true, minCodewordWidth,
                                                           maxCodewordWidth);
        if (!imageTopRight.empty())
            rightRowIndicatorColumn = getRowIndicatorColumn(image, boundingBox, imageTopRight, false,
                                                            minCodewordWidth, maxCodewordWidth);
        detectionResult = merge(leftRowIndicatorColumn, rightRowIndicatorColumn);
        // Empty when no indicator gave metadata or when the two sides contradict each other.
        // Without metadata the number of columns is unknown and nothing further can be scanned.
        if (detectionResult.empty()) throw Exception("detectionResult empty exception");
        Ref<BoundingBox> resultBox = detectionResult->getBoundingBox();
        if (pass == 0 && !resultBox.empty() &&
            (resultBox->getMinY() < boundingBox->getMinY() || resultBox->getMaxY() > boundingBox->getMaxY())) {
            boundingBox = resultBox;
        } else {
            break;
        }
    }
    // The result gets the box that the indicators were last read with, not the one merge computed.
    // The columns created below use the same box, so image rows mean the same in all of them.
    detectionResult->setBoundingBox(boundingBox);
    // Slot 0 is the left indicator, the last slot the right one, and data columns lie between.
    // With 3 data columns the last slot is 4.
    const int maxBarcodeColumn = detectionResult->getBarcodeColumnCount() + 1;
    detectionResult->setDetectionResultColumn(0, leftRowIndicatorColumn);
    detectionResult->setDetectionResultColumn(maxBarcodeColumn, rightRowIndicatorColumn);

    // Scanning begins next to a known indicator, because each column's start is derived from its
    // neighbour. With a last slot of 4 the order is 1, 2, 3, 4 from the left, or 3, 2, 1, 0 when
    // only the right indicator exists.
    const bool leftToRight = !leftRowIndicatorColumn.empty();
    for (int barcodeColumnCount = 1; barcodeColumnCount <= maxBarcodeColumn; ++barcodeColumnCount) {
        const int barcodeColumn = leftToRight ? barcodeColumnCount : maxBarcodeColumn - barcodeColumnCount;
        // This is the indicator on the far side, read already; scanning it again would replace it.
        if (!detectionResult->getDetectionResultColumn(barcodeColumn).empty()) continue;
        Ref<DetectionResultColumn> detectionResultColumn;
        // An indicator that had no corner point is scanned here like a data column, but it still
        // needs the indicator type, with the flag telling which side it is on.
        if (barcodeColumn == 0 || barcodeColumn == maxBarcodeColumn)
            detectionResultColumn = new DetectionResultRowIndicatorColumn(boundingBox, barcodeColumn == 0);
        else
            detectionResultColumn = new DetectionResultColumn(boundingBox);
        // Stored before it is filled, because getStartColumn looks up this column's earlier
        // codewords through detectionResult.
        detectionResult->setDetectionResultColumn(barcodeColumn, detectionResultColumn);
        // Start of the last codeword found in this column, or -1 before the first one. It stands
        // in when a row's computed start falls outside the box; with no such start the row is
        // skipped.
        int previousStartColumn = -1;
        for (int imageRow = boundingBox->getMinY(); imageRow <= boundingBox->getMaxY(); ++imageRow) {
            int startColumn = getStartColumn(detectionResult, barcodeColumn, imageRow, leftToRight);
            if (startColumn < 0 || startColumn > boundingBox->getMaxX()) {
                if (previousStartColumn == -1) continue;
                startColumn = previousStartColumn;
            }
            Ref<Codeword> codeword = detectCodeword(image, boundingBox->getMinX(), boundingBox->getMaxX(), leftToRight,
                                                    startColumn, imageRow, minCodewordWidth, maxCodewordWidth);
            if (!codeword.empty()) {
                detectionResultColumn->setCodeword(imageRow, codeword);
                previousStartColumn = startColumn;
                // The accepted width range grows with what was found, for later rows and later
                // columns alike. With a minimum of 30, a codeword of 29 pixels passes through the
                // skew tolerance, and from then on 27 passes too.
                minCodewordWidth = std::min(minCodewordWidth, codeword->getWidth());
                maxCodewordWidth = std::max(maxCodewordWidth, codeword->getWidth());
            }
        }
    }
    return createDecoderResult(detectionResult, hints);
}

// Traces one indicator from its corner point, first down to the bottom of the box and then from
// the same point up to its top. The start row is thus read twice. If the point's row lies outside
// the box, neither direction reads anything and the column stays without codewords.
Ref<DetectionResultRowIndicatorColumn> PDF417ScanningDecoder::getRowIndicatorColumn(
    Ref<BitMatrix> image, Ref<BoundingBox> boundingBox, Ref<ResultPoint> startPoint, bool leftToRight,
    int minCodewordWidth, int maxCodewordWidth) {
    Ref<DetectionResultRowIndicatorColumn> rowIndicatorColumn(
        new DetectionResultRowIndicatorColumn(boundingBox, leftToRight));
    for (int i = 0; i < 2; ++i) {
        const int increment = i == 0 ? 1 : -1;
        // Reset for the upward run, which begins at the corner again and not where the downward
        // run ended.
        int startColumn = static_cast<int>(startPoint->getX());
        for (int imageRow = static_cast<int>(startPoint->getY());
             imageRow <= boundingBox->getMaxY() && imageRow >= boundingBox->getMinY(); imageRow += increment) {
            // The limits are the full image width, not the box, so an indicator that slants out of
            // the box sideways can still be followed.
            Ref<Codeword> codeword = detectCodeword(image, 0, image->getWidth(), leftToRight, startColumn, imageRow,
                                                    minCodewordWidth, maxCodewordWidth);
            if (!codeword.empty()) {
                rowIndicatorColumn->setCodeword(imageRow, codeword);
                // The next row starts at the edge found in this one, which lets the trace follow a
                // tilted symbol. A row without a codeword leaves the start as it was.
                startColumn = leftToRight ? codeword->getStartX() : codeword->getEndX();
            }
        }
    }
    return rowIndicatorColumn;
}

// Combines the two indicators into a result whose size comes from the metadata and whose box
// covers the rows each side reckons to be missing. Returns an empty reference if there is no
// usable metadata.
Ref<DetectionResult> PDF417ScanningDecoder::merge(Ref<DetectionResultRowIndicatorColumn> leftRowIndicatorColumn,
                                                  Ref<DetectionResultRowIndicatorColumn> rightRowIndicatorColumn) {
    if (leftRowIndicatorColumn.empty() && rightRowIndicatorColumn.empty()) return Ref<DetectionResult>();
    Ref<BarcodeMetadata> barcodeMetadata = getBarcodeMetadata(leftRowIndicatorColumn, rightRowIndicatorColumn);
    if (barcodeMetadata.empty()) return Ref<DetectionResult>();
    // Either argument may be an empty box, since adjustBoundingBox returns one for an absent
    // column or absent row heights.
    Ref<BoundingBox> boundingBox =
        BoundingBox::merge(adjustBoundingBox(leftRowIndicatorColumn), adjustBoundingBox(rightRowIndicatorColumn));
    return Ref<DetectionResult>(new DetectionResult(barcodeMetadata, boundingBox));
}

// One side with metadata is enough. When both have it they are checked against each other and the
// left one is returned.
Ref<BarcodeMetadata> PDF417ScanningDecoder::getBarcodeMetadata(
    Ref<DetectionResultRowIndicatorColumn> leftRowIndicatorColumn,
    Ref<DetectionResultRowIndicatorColumn> rightRowIndicatorColumn) {
    Ref<BarcodeMetadata> leftBarcodeMetadata;
    // The assignment inside the condition runs only if the column exists, and leaves
    // leftBarcodeMetadata filled for the comparison below.
    if (leftRowIndicatorColumn.empty() ||
        (leftBarcodeMetadata = leftRowIndicatorColumn->getBarcodeMetadata()).empty())
        return rightRowIndicatorColumn.empty() ? Ref<BarcodeMetadata>() : rightRowIndicatorColumn->getBarcodeMetadata();
    Ref<BarcodeMetadata> rightBarcodeMetadata;
    if (rightRowIndicatorColumn.empty() ||
        (rightBarcodeMetadata = rightRowIndicatorColumn->getBarcodeMetadata()).empty())
        return leftBarcodeMetadata;
    // The pair is refused if column count, error correction level and row count all differ. A
    // match in one of the three is enough to go on with the left side's values.
    if (leftBarcodeMetadata->getColumnCount() != rightBarcodeMetadata->getColumnCount() &&
        leftBarcodeMetadata->getErrorCorrectionLevel() != rightBarcodeMetadata->getErrorCorrectionLevel() &&
        leftBarcodeMetadata->getRowCount() != rightBarcodeMetadata->getRowCount())
        return Ref<BarcodeMetadata>();
    return leftBarcodeMetadata;
}

// Estimates how many image rows the box lacks at the top and bottom, taking the tallest barcode
// row as the height each one should have. For heights 0, 2, 5, 5 the top lacks 5 + 3 = 8 image
// rows. If the box begins with 3 rows without a codeword, these already cover part of that, and 5
// rows are added.
Ref<BoundingBox> PDF417ScanningDecoder::adjustBoundingBox(Ref<DetectionResultRowIndicatorColumn> rowIndicatorColumn) {
    if (rowIndicatorColumn.empty()) return Ref<BoundingBox>();
    ArrayRef<int> rowHeights = rowIndicatorColumn->getRowHeights();
    if (rowHeights.empty()) return Ref<BoundingBox>();
    const int maxRowHeight = getMax(rowHeights);
    int missingStartRows = 0;
    // Sums up to and including the first barcode row that was seen at all; that row may be partly
    // cut off, so its shortfall counts too.
    for (int i = 0; i < rowHeights.size(); ++i) {
        missingStartRows += maxRowHeight - rowHeights[i];
        if (rowHeights[i] > 0) break;
    }
    ArrayRef<Ref<Codeword>> codewords = rowIndicatorColumn->getCodewords();
    // Rows inside the box that hold no codeword are room the missing rows can use, so each one
    // lowers the number to add.
    for (int row = 0; missingStartRows > 0 && row < codewords.size() && codewords[row].empty(); ++row)
        --missingStartRows;
    int missingEndRows = 0;
    // The same reckoning from the bottom end upwards.
    for (int row = rowHeights.size() - 1; row >= 0; --row) {
        missingEndRows += maxRowHeight - rowHeights[row];
        if (rowHeights[row] > 0) break;
    }
    for (int row = codewords.size() - 1; missingEndRows > 0 && row >= 0 && codewords[row].empty(); --row)
        --missingEndRows;
    return rowIndicatorColumn->getBoundingBox()->addMissingRows(missingStartRows, missingEndRows,
                                                                rowIndicatorColumn->isLeft());
}

// Returns -1 for an empty array.
int PDF417ScanningDecoder::getMax(ArrayRef<int> values) {
    int maxValue = -1;
    for (int i = 0; i < values.size(); ++i) maxValue = std::max(maxValue, values[i]);
    return maxValue;
}

// Both indicator slots count as valid, so the range runs from 0 to the column count plus 1.
bool PDF417ScanningDecoder::isValidBarcodeColumn(Ref<DetectionResult> detectionResult, int barcodeColumn) {
    return barcodeColumn >= 0 && barcodeColumn <= detectionResult->getBarcodeColumnCount() + 1;
}

// Guesses where a codeword begins in this image row, from the best evidence to the weakest: the
// neighbour's codeword in the same row, a nearby codeword in this column, a nearby one in the
// neighbour, some codeword in a column further back, and last the edge of the box. The neighbour
// is the column scanned before this one, on the left or right according to the direction.
int PDF417ScanningDecoder::getStartColumn(Ref<DetectionResult> detectionResult, int barcodeColumn, int imageRow,
                                          bool leftToRight) {
    const int offset = leftToRight ? 1 : -1;
    Ref<Codeword> codeword;
    if (isValidBarcodeColumn(detectionResult, barcodeColumn - offset)) {
        Ref<DetectionResultColumn> previous = detectionResult->getDetectionResultColumn(barcodeColumn - offset);
        if (!previous.empty()) codeword = previous->getCodeword(imageRow);
    }
    // The neighbour's far edge is where this column begins. A codeword of this same column, as
    // used next, gives its near edge instead.
    if (!codeword.empty()) return leftToRight ? codeword->getEndX() : codeword->getStartX();
    Ref<DetectionResultColumn> current = detectionResult->getDetectionResultColumn(barcodeColumn);
    if (!current.empty()) codeword = current->getCodewordNearby(imageRow);
    if (!codeword.empty()) return leftToRight ? codeword->getStartX() : codeword->getEndX();
    if (isValidBarcodeColumn(detectionResult, barcodeColumn - offset)) {
        Ref<DetectionResultColumn> previous = detectionResult->getDetectionResultColumn(barcodeColumn - offset);
        if (!previous.empty()) codeword = previous->getCodewordNearby(imageRow);
    }
    if (!codeword.empty()) return leftToRight ? codeword->getEndX() : codeword->getStartX();
    int skippedColumns = 0;
    // Walks back over the columns and extrapolates from the first codeword met, assuming the
    // columns passed over were equally wide. Reading left to right at column 4 with nothing in
    // columns 3 and 2, a codeword spanning 100 to 134 in column 1 gives 134 + 2 * 34 = 202.
    while (isValidBarcodeColumn(detectionResult, barcodeColumn - offset)) {
        barcodeColumn -= offset;
        Ref<DetectionResultColumn> column = detectionResult->getDetectionResultColumn(barcodeColumn);
        if (!column.empty()) {
            ArrayRef<Ref<Codeword>> codewords = column->getCodewords();
            for (int i = 0; i < codewords.size(); ++i) {
                const Ref<Codeword>& previousRowCodeword = codewords[i];
                if (previousRowCodeword.empty()) continue;
                return (leftToRight ? previousRowCodeword->getEndX() : previousRowCodeword->getStartX()) +
                       offset * skippedColumns * (previousRowCodeword->getEndX() - previousRowCodeword->getStartX());
            }
        }
        // Counts columns without any codeword, the immediate neighbour included.
        ++skippedColumns;
    }
    // Nothing was found in any earlier column, so the scan starts at the side of the box it enters
    // from.
    return leftToRight ? detectionResult->getBoundingBox()->getMinX() : detectionResult->getBoundingBox()->getMaxX();
}

// Reads one codeword in one image row: corrects the start, measures eight runs of colour, checks
// their total width and looks up the pattern. An empty result means no readable codeword here,
// which callers treat as normal and pass over.
Ref<Codeword> PDF417ScanningDecoder::detectCodeword(Ref<BitMatrix> image, int minColumn, int maxColumn,
                                                    bool leftToRight, int startColumn, int imageRow,
                                                    int minCodewordWidth, int maxCodewordWidth) {
    startColumn = adjustCodewordStartColumn(image, minColumn, maxColumn, leftToRight, startColumn, imageRow);
    ArrayRef<int> moduleBitCount = getModuleBitCount(image, minColumn, maxColumn, leftToRight, startColumn, imageRow);
    if (moduleBitCount.empty()) return Ref<Codeword>();
    int endColumn;
    // The sum of the eight runs is the codeword's width in pixels.
    const int codewordBitCount = PDF417Common::getBitCountSum(moduleBitCount);
    if (leftToRight) {
        endColumn = startColumn + codewordBitCount;
    } else {
        // Runs gathered from right to left are in reverse, while the pattern lookup expects them
        // left to right. The known edge is then the right one, so the start is worked out from the
        // width: 34 pixels ending at 200 start at 166.
        std::reverse(moduleBitCount->values.begin(), moduleBitCount->values.end());
        endColumn = startColumn;
        startColumn = endColumn - codewordBitCount;
    }
    // Tested before the lookup, because runs of quite a different total width could still resemble
    // a valid pattern.
    if (!checkCodewordSkew(codewordBitCount, minCodewordWidth, maxCodewordWidth)) return Ref<Codeword>();
    const int decodedValue = PDF417CodewordDecoder::getDecodedValue(moduleBitCount);
    const int codeword = PDF417Common::getCodeword(decodedValue);
    if (codeword == -1) return Ref<Codeword>();
    // The bucket is taken from the matched pattern, not from the measured runs, so pixel noise
    // does not affect it.
    return Ref<Codeword>(new Codeword(startColumn, endColumn, getCodewordBucketNumber(decodedValue), codeword));
}

// Measures the lengths of eight runs of alternating colour. A codeword starts with black and ends
// with white, so the first run expected is black from the left and white from the right. Returns
// an empty array if the limit comes before enough runs were seen.
ArrayRef<int> PDF417ScanningDecoder::getModuleBitCount(Ref<BitMatrix> image, int minColumn, int maxColumn,
                                                       bool leftToRight, int startColumn, int imageRow) {
    const BitMatrix& m = *image;
    int imageColumn = startColumn;
    ArrayRef<int> moduleBitCount(8);
    int moduleNumber = 0;
    const int increment = leftToRight ? 1 : -1;
    bool previousPixelValue = leftToRight;
    while ((leftToRight ? imageColumn < maxColumn : imageColumn >= minColumn) && moduleNumber < 8) {
        if (pixel(m, imageColumn, imageRow) == previousPixelValue) {
            moduleBitCount[moduleNumber]++;
            imageColumn += increment;
        } else {
            // The column does not move on a colour change; the same pixel is looked at again and
            // counted in the next run. The eighth change is therefore the first pixel of whatever
            // follows the codeword.
            ++moduleNumber;
            previousPixelValue = !previousPixelValue;
        }
    }
    // Reading left to right, the last white run may extend to maxColumn with no black pixel after
    // it to close it, so seven changes are enough there.
    if (moduleNumber == 8 ||
        (imageColumn == (leftToRight ? maxColumn : minColumn) && moduleNumber == 7))
        return moduleBitCount;
    return ArrayRef<int>();
}

// Moves the start onto the codeword's true edge in two sweeps. From the left it backs up over
// black and then goes forward over white, ending on the first black pixel: a start of 100 inside a
// bar beginning at 99 steps to 98 and returns to 99. From the right the colours and directions are
// swapped, and it ends on the last white pixel.
int PDF417ScanningDecoder::adjustCodewordStartColumn(Ref<BitMatrix> image, int minColumn, int maxColumn,
                                                     bool leftToRight, int codewordStartColumn, int imageRow) {
    const BitMatrix& m = *image;
    int correctedStartColumn = codewordStartColumn;
    int increment = leftToRight ? -1 : 1;
    bool black = leftToRight;
    for (int i = 0; i < 2; ++i) {
        while ((black ? correctedStartColumn >= minColumn : correctedStartColumn < maxColumn) &&
               black == pixel(m, correctedStartColumn, imageRow)) {
            // If a pixel more than two columns from the given start still continues the run, the
            // edge is too far away to belong to this start, and the given value is returned
            // unchanged.
            if (std::abs(codewordStartColumn - correctedStartColumn) > kCodewordSkewSize) return codewordStartColumn;
            correctedStartColumn += increment;
        }
        increment = -increment;
        black = !black;
    }
    return correctedStartColumn;
}

// For known widths of 30 to 36, sizes from 28 to 38 pass.
bool PDF417ScanningDecoder::checkCodewordSkew(int codewordSize, int minCodewordWidth, int maxCodewordWidth) {
    return minCodewordWidth - kCodewordSkewSize <= codewordSize && codewordSize <= maxCodewordWidth + kCodewordSkewSize;
}

// Turns a bit pattern back into its eight run lengths. Bits are taken from the low end, so the
// array fills from index 7 down, beginning with white because patterns end in 0. The pattern
// 0x1FEA8 gives 8, 1, 1, 1, 1, 1, 1, 3.
ArrayRef<int> PDF417ScanningDecoder::getBitCountForCodeword(int codeword) {
    ArrayRef<int> result(8);
    int previousValue = 0;
    int i = 7;
    // The zeros above the highest set bit normally act as a ninth run and end the loop. The limit
    // of 32 covers values whose bits stop changing earlier, such as 0.
    for (int guard = 0; guard < 32; ++guard) {
        if ((codeword & 0x1) != previousValue) {
            previousValue = codeword & 0x1;
            --i;
            if (i < 0) break;
        }
        result[i]++;
        codeword >>= 1;
    }
    return result;
}

int PDF417ScanningDecoder::getCodewordBucketNumber(int codeword) {
    return getCodewordBucketNumber(getBitCountForCodeword(codeword));
}

// Combines the four black runs. Adding 9 keeps the sum from going negative, since % in C++ keeps
// the sign of its left side: runs of 1, 3, 1 and 2 give -3, then 6.
int PDF417ScanningDecoder::getCodewordBucketNumber(ArrayRef<int> moduleBitCount) {
    return (moduleBitCount[0] - moduleBitCount[2] + moduleBitCount[4] - moduleBitCount[6] + 9) % 9;
}

// ---------------------------------------------------------------------------
// Assembly and correction

Ref<DecoderResult> PDF417ScanningDecoder::createDecoderResult(Ref<DetectionResult> detectionResult,
                                                              const DecodeHints& hints) {
    BarcodeMatrix barcodeMatrix = createBarcodeMatrix(detectionResult);
    // Has to come before the cells are read below, as it may change the value of the length
    // descriptor's cell.
    adjustCodewordCount(detectionResult, barcodeMatrix);
    std::vector<int> erasures;
    const int rowCount = detectionResult->getBarcodeRowCount();
    const int columnCount = detectionResult->getBarcodeColumnCount();
    ArrayRef<int> codewords(rowCount * columnCount);
    std::vector<ArrayRef<int>> ambiguousIndexValues;
    std::vector<int> ambiguousIndexes;
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columnCount; ++column) {
            // The matrix includes the left indicator at index 0, so data column 0 is found at 1.
            // The flat index leaves the indicators out: with 3 columns, row 2, column 1 is
            // codeword 7.
            ArrayRef<int> values = barcodeMatrix[row][column + 1]->getValue();
            const int codewordIndex = row * columnCount + column;
            // A cell without a reading becomes an erasure, one value is final, and several values
            // are left for the trial loop to choose from.
            if (values.size() == 0) {
                erasures.push_back(codewordIndex);
            } else if (values.size() == 1) {
                codewords[codewordIndex] = values[0];
            } else {
                ambiguousIndexes.push_back(codewordIndex);
                ambiguousIndexValues.push_back(values);
            }
        }
    }
    ArrayRef<int> erasureList(new Array<int>(erasures));
    ArrayRef<int> ambiguousList(new Array<int>(ambiguousIndexes));
    return createDecoderResultFromAmbiguousValues(detectionResult->getBarcodeECLevel(), codewords,
                                                  PDF417Common::toIntArray(erasureList),
                                                  PDF417Common::toIntArray(ambiguousList), ambiguousIndexValues, hints);
}

// Collects the readings of all columns by barcode row and column, indicators included. Many image
// rows cross the same barcode row, so one cell usually receives several readings.
PDF417ScanningDecoder::BarcodeMatrix PDF417ScanningDecoder::createBarcodeMatrix(Ref<DetectionResult> detectionResult) {
    const int rowCount = detectionResult->getBarcodeRowCount();
    const int columnSlots = detectionResult->getBarcodeColumnCount() + 2;
    BarcodeMatrix barcodeMatrix(rowCount);
    for (int row = 0; row < rowCount; ++row) {
        ArrayRef<Ref<BarcodeValue>> cells(columnSlots);
        // Each cell gets its own object up front, so later code can query cells that no codeword
        // reached.
        for (int column = 0; column < columnSlots; ++column) cells[column] = new BarcodeValue();
        barcodeMatrix[row] = cells;
    }
    ArrayRef<Ref<DetectionResultColumn>> columns = detectionResult->getDetectionResultColumns();
    for (int column = 0; column < columns.size() && column < columnSlots; ++column) {
        if (columns[column].empty()) continue;
        ArrayRef<Ref<Codeword>> codewords = columns[column]->getCodewords();
        for (int i = 0; i < codewords.size(); ++i) {
            const Ref<Codeword>& codeword = codewords[i];
            if (codeword.empty()) continue;
            const int rowNumber = codeword->getRowNumber();
            // A row number outside the symbol has no cell to go to, so such a reading is dropped.
            if (rowNumber < 0 || rowNumber >= rowCount) continue;
            barcodeMatrix[rowNumber][column]->setValue(codeword->getValue());
        }
    }
    return barcodeMatrix;
}

// Checks the first data cell, which holds the number of data codewords, against the size of the
// symbol. With 3 columns, 10 rows and level 2 the expected value is 30 - 8 = 22. The cell is
// shared through its Ref, so the change is visible in the caller's matrix.
void PDF417ScanningDecoder::adjustCodewordCount(Ref<DetectionResult> detectionResult, BarcodeMatrix barcodeMatrix) {
    if (barcodeMatrix.size() == 0) return;
    Ref<BarcodeValue> cell = barcodeMatrix[0][1];
    ArrayRef<int> numberOfCodewords = cell->getValue();
    const int calculatedNumberOfCodewords =
        detectionResult->getBarcodeColumnCount() * detectionResult->getBarcodeRowCount() -
        getNumberOfECCodeWords(detectionResult->getBarcodeECLevel());
    if (numberOfCodewords.size() == 0) {
        // With no reading to fall back on, a computed count outside the possible range means the
        // metadata itself is wrong.
        if (calculatedNumberOfCodewords < 1 || calculatedNumberOfCodewords > PDF417Common::MAX_CODEWORDS_IN_BARCODE)
            throw Exception("Number Of Codewords exception");
        cell->setValue(calculatedNumberOfCodewords);
    } else if (numberOfCodewords[0] != calculatedNumberOfCodewords) {
        cell->setValue(calculatedNumberOfCodewords);
    }
}

// Tries the readings of the ambiguous cells like the digits of a counter, the first cell changing
// fastest. Two cells with 2 and 3 readings allow six attempts. The first combination that decodes
// wins; when they run out, or after kMaxDecodeAttempts, an exception is thrown.
Ref<DecoderResult> PDF417ScanningDecoder::createDecoderResultFromAmbiguousValues(
    int ecLevel, ArrayRef<int> codewords, ArrayRef<int> erasureArray, ArrayRef<int> ambiguousIndexes,
    std::vector<ArrayRef<int>>& ambiguousIndexValues, const DecodeHints& hints) {
    const int ambiguousCount = ambiguousIndexes.size();
    std::vector<int> ambiguousIndexCount(static_cast<std::size_t>(ambiguousCount), 0);
    for (int tries = kMaxDecodeAttempts; tries > 0; --tries) {
        // Every ambiguous cell is written anew in each round; the settled and erased ones stay as
        // they were.
        for (int i = 0; i < ambiguousCount; ++i)
            codewords[ambiguousIndexes[i]] = ambiguousIndexValues[static_cast<std::size_t>(i)]
                                                                 [ambiguousIndexCount[static_cast<std::size_t>(i)]];
        try {
            // Each attempt corrects its own copy, so a failed attempt's
            // corrections never reach the next one.
            ArrayRef<int> attempt(new Array<int>(codewords->values));
            return decodeCodewords(attempt, ecLevel, erasureArray, hints);
        } catch (const std::exception&) {
            // Next combination.
        }
        // With no ambiguous cell a second attempt would be identical to the first.
        if (ambiguousCount == 0) throw Exception("ambiguousIndexCount size=0 exception");
        for (int i = 0; i < ambiguousCount; ++i) {
            auto& counter = ambiguousIndexCount[static_cast<std::size_t>(i)];
            // Advances this digit and stops, or resets it and carries into the next one. A carry
            // out of the last cell means every combination has been tried.
            if (counter < ambiguousIndexValues[static_cast<std::size_t>(i)].size() - 1) {
                ++counter;
                break;
            }
            counter = 0;
            if (i == ambiguousCount - 1) throw Exception("ambiguousIndexCount exception");
        }
    }
    throw Exception("ambiguousIndexCount exception");
}

// Corrects the codewords in place, then applies several checks to make sure the correction found
// this symbol's own word before the text is parsed. A refusal is an exception, which makes the
// caller move on to the next combination.
Ref<DecoderResult> PDF417ScanningDecoder::decodeCodewords(ArrayRef<int> codewords, int ecLevel, ArrayRef<int> erasures,
                                                          const DecodeHints& /*hints*/) {
    if (codewords.size() == 0) throw Exception("codewords size = 0 exception");
    // Tested before the shift below, which needs a count in range. Of the levels let through,
    // correctErrors refuses those above 8, as they exceed kMaxEcCodewords.
    if (ecLevel < 0 || ecLevel > 30) throw Exception("Too many errors or EC Codewords is corrupted");
    const int numECCodewords = 1 << (ecLevel + 1);
    // Kept now because correctErrors overwrites the array.
    const int lengthAsRead = codewords[0];
    const int correctedErrorsCount = correctErrors(codewords, erasures, numECCodewords);
    // Erased cells go in as zeros, and a word of few readings is then near
    // the all-zero word, which is valid: a correction that changes the
    // length descriptor to anything but the symbol's own data size found
    // another word, not this symbol's.
    if (codewords[0] != lengthAsRead && codewords[0] != codewords.size() - numECCodewords)
        throw ChecksumException("corrected length descriptor does not fit the symbol");
    // The correction treats erased cells as zeros that may be wrong. An
    // erased cell it left at zero is then taken as a true zero; counted as
    // the error it almost always is, the errors must still be within what
    // the check codewords can correct, else the correction found another
    // word than this symbol's (as with too few check codewords read from a
    // damaged row indicator).
    int zeroErasures = 0;
    for (int i = 0; i < erasures.size(); ++i)
        if (erasures[i] >= 0 && erasures[i] < codewords.size() && codewords[erasures[i]] == 0) ++zeroErasures;
    // With 16 check codewords, 5 corrected errors and 4 erased cells left at zero, 2 * 9 = 18
    // exceeds 16 and the word is refused.
    if (2 * (correctedErrorsCount + zeroErasures) > numECCodewords)
        throw ChecksumException("erased cells exceed what the check codewords correct");
    // Comes after the correction, so that it judges the corrected descriptor, and before the
    // parser, since it may fill that descriptor in.
    verifyCodewordCount(codewords, numECCodewords);
    Ref<DecoderResult> decoderResult = pdf417::DecodedBitStreamParser::decode(codewords, std::to_string(ecLevel));
    decoderResult->setErrorsCorrected(correctedErrorsCount);
    return decoderResult;
}

// Refuses hopeless input before the costly correction: with 8 check codewords more than 8 / 2 + 3
// = 7 erasures are too many. The return value serves the caller as the number of corrected errors.
int PDF417ScanningDecoder::correctErrors(ArrayRef<int> codewords, ArrayRef<int> erasures, int numECCodewords) {
    if (erasures.size() > numECCodewords / 2 + kMaxErrors || numECCodewords < 0 || numECCodewords > kMaxEcCodewords)
        throw Exception("Too many errors or EC Codewords is corrupted");
    Ref<pdf417::decoder::ec::ErrorCorrection> errorCorrection(new pdf417::decoder::ec::ErrorCorrection());
    return errorCorrection->decode(codewords, numECCodewords, erasures);
}

// Makes sure the length descriptor stays within the array. A descriptor of zero is replaced by the
// size less the check codewords, for example 30 - 8 = 22, provided that leaves at least one.
void PDF417ScanningDecoder::verifyCodewordCount(ArrayRef<int> codewords, int numECCodewords) {
    if (codewords.size() < 4) throw Exception("codewords size < 4 exception");
    const int numberOfCodewords = codewords[0];
    if (numberOfCodewords > codewords.size()) throw Exception("Codewords number > codewords size exception");
    if (numberOfCodewords == 0) {
        if (numECCodewords < codewords.size())
            codewords[0] = codewords.size() - numECCodewords;
        else
            throw Exception("ECCodewords num < codewords size exception");
    }
}

}  // namespace zxing
