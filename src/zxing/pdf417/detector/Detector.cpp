/*
 * Locates symbols by scanning rows for the run lengths of the start pattern, then for those of the
 * stop pattern to its right. A hit is followed up and down row by row to give four corner points,
 * which are copied into the eight-entry vertex set. The outer search moves right past each symbol,
 * then below all those found, until a pass from the left edge finds nothing. The rotation flag is
 * static, so it is shared by all callers and describes the latest detection.
 */
#include "zxing/pdf417/detector/Detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace zxing {
namespace pdf417 {
namespace detector {

// Run lengths in modules, bars and spaces in turn, beginning with a bar. The start pattern adds up
// to 17 modules and the stop pattern to 18.
const int Detector::START_PATTERN[] = {8, 1, 1, 1, 1, 1, 1, 3};
const int Detector::STOP_PATTERN[] = {7, 1, 1, 3, 1, 1, 1, 2, 1};
const int Detector::START_PATTERN_REVERSE[] = {3, 1, 1, 1, 1, 1, 1, 8};
const int Detector::STOP_PATTERN_REVERSE[] = {1, 2, 1, 1, 1, 3, 1, 1, 7};
// Target entries for the points of findRowsWithPattern, which come as top left end, top right end,
// bottom left end, bottom right end. In the stop pattern the right end is the symbol's outer edge,
// so entries 2 and 3 take the right ends.
const int Detector::INDEXES_START_PATTERN[] = {0, 4, 1, 5};
const int Detector::INDEXES_STOP_PATTERN[] = {6, 2, 7, 3};

bool Detector::rotate180Flag = false;

namespace {

// A pixel outside the matrix reads white.
inline bool pixel(const BitMatrix& m, int x, int y) {
    if (x < 0 || y < 0 || x >= m.getWidth() || y >= m.getHeight()) return false;
    return m.get(x, y);
}

}  // namespace

Ref<PDF417DetectorResult> Detector::detect(Ref<BinaryBitmap> image, bool multiple) {
    Ref<BitMatrix> bitMatrix = image->getBlackMatrix();
    setRotate180Flag(false);
    ArrayRef<PDF417Vertices> barcodeCoordinates = detect(multiple, bitMatrix);
    if (barcodeCoordinates.size() == 0) {
        // The cached matrix stays upright; the search goes on a turned copy.
        bitMatrix = bitMatrix->clone();
        bitMatrix->rotate180();
        barcodeCoordinates = detect(multiple, bitMatrix);
        // Set whenever the upright search came up empty, even if the turned copy shows nothing
        // either. The vertices then refer to the turned matrix, which is why that matrix goes into
        // the result.
        setRotate180Flag(true);
    }
    return Ref<PDF417DetectorResult>(new PDF417DetectorResult(bitMatrix, barcodeCoordinates));
}

ArrayRef<PDF417Vertices> Detector::detect(bool multiple, Ref<BitMatrix> bitMatrix) {
    std::vector<PDF417Vertices> barcodeCoordinates;
    int row = 0;
    int column = 0;
    bool foundBarcodeInRow = false;
    // Every round finds a new symbol further right or moves down; the bound
    // only guards against a picture that would make the search stand still.
    const int maxRounds = 4 * (bitMatrix->getHeight() + bitMatrix->getWidth()) + 8;
    for (int round = 0; row < bitMatrix->getHeight() && round < maxRounds; ++round) {
        PDF417Vertices vertices = findVertices(bitMatrix, row, column);
        if (vertices[0].empty() && vertices[3].empty()) {
            // Nothing found since the last return to the left edge means there is nothing further
            // down either, as findVertices itself searches to the bottom of the matrix.
            if (!foundBarcodeInRow) break;
            foundBarcodeInRow = false;
            column = 0;
            // Continue from the left edge below the lowest bottom corner of all symbols so far, so
            // that none of them is found again.
            for (const PDF417Vertices& barcodeCoordinate : barcodeCoordinates) {
                if (!barcodeCoordinate[1].empty())
                    row = std::max(row, static_cast<int>(barcodeCoordinate[1]->getY()));
                if (!barcodeCoordinate[3].empty())
                    row = std::max(row, static_cast<int>(barcodeCoordinate[3]->getY()));
            }
            row += ROW_STEP;
            continue;
        }
        foundBarcodeInRow = true;
        barcodeCoordinates.push_back(vertices);
        if (!multiple) break;
        // Go on from the top right corner, to look for a further symbol beside this one. Without a
        // stop pattern the right end of the start pattern serves instead; it is present then,
        // because a pattern search yields all four points or none.
        if (!vertices[2].empty()) {
            column = static_cast<int>(vertices[2]->getX());
            row = static_cast<int>(vertices[2]->getY());
        } else {
            column = static_cast<int>(vertices[4]->getX());
            row = static_cast<int>(vertices[4]->getY());
        }
    }
    return ArrayRef<PDF417Vertices>(new Array<PDF417Vertices>(barcodeCoordinates));
}

PDF417Vertices Detector::findVertices(Ref<BitMatrix> matrix, int startRow, int startColumn) {
    const int height = matrix->getHeight();
    const int width = matrix->getWidth();
    PDF417Vertices result(8);
    ArrayRef<Ref<ResultPoint>> tmp =
        findRowsWithPattern(matrix, height, width, startRow, startColumn, START_PATTERN, START_PATTERN_LENGTH);
    copyToResult(result, tmp, INDEXES_START_PATTERN, 4);
    // The stop pattern is looked for from the right end of the start pattern's top row, so columns
    // to the left of the symbol play no part.
    if (!result[4].empty()) {
        startColumn = static_cast<int>(result[4]->getX());
        startRow = static_cast<int>(result[4]->getY());
    }
    tmp = findRowsWithPattern(matrix, height, width, startRow, startColumn, STOP_PATTERN, STOP_PATTERN_LENGTH);
    if (tmp[0].empty() && !result[0].empty() && !result[1].empty()) tmp = findStopAbove(matrix, result, startColumn);
    copyToResult(result, tmp, INDEXES_STOP_PATTERN, 4);
    return result;
}

ArrayRef<Ref<ResultPoint>> Detector::findStopAbove(Ref<BitMatrix> matrix, const PDF417Vertices& start,
                                                   int startColumn) {
    // The search above goes up by at most this rise per column to the right
    // (about 30 degrees).
    constexpr float kMaxRise = 0.6f;
    const int height = matrix->getHeight();
    const int width = matrix->getWidth();
    const float top = start[0]->getY();
    const float startHeight = start[1]->getY() - top;
    // With the start pattern's top at row 300 and 300 columns left to its right, the search begins
    // at row 300 - 180 = 120.
    const int from = std::max(0, static_cast<int>(top - kMaxRise * static_cast<float>(width - startColumn)));
    ArrayRef<Ref<ResultPoint>> none(4);
    if (from >= static_cast<int>(top)) return none;
    ArrayRef<Ref<ResultPoint>> stop =
        findRowsWithPattern(matrix, height, width, from, startColumn, STOP_PATTERN, STOP_PATTERN_LENGTH);
    if (stop[0].empty()) return none;
    // The same symbol's stop pattern: wholly above the start pattern's top
    // row (else the search from there had found it), within the rise, and
    // of a height perspective can give the same symbol.
    const float stopTop = stop[0]->getY();
    const float stopBottom = stop[2]->getY();
    const float stopHeight = stopBottom - stopTop;
    const float run = stop[0]->getX() - start[0]->getX();
    if (stopBottom >= top || run <= 0 || top - stopBottom > kMaxRise * run) return none;
    // A start pattern 100 rows high accepts a stop pattern of 40 to 250 rows.
    if (stopHeight < 0.4f * startHeight || stopHeight > 2.5f * startHeight) return none;
    return stop;
}

void Detector::copyToResult(PDF417Vertices& result, ArrayRef<Ref<ResultPoint>>& tmpResult,
                            const int* destinationIndexes, int length) {
    for (int i = 0; i < length; ++i) result[destinationIndexes[i]] = tmpResult[i];
}

// Gives the ends of the pattern on its first and last row, or four empty points. Rows are sampled
// ROW_STEP apart until one matches; from there the search goes row by row.
ArrayRef<Ref<ResultPoint>> Detector::findRowsWithPattern(Ref<BitMatrix> matrix, int height, int width, int startRow,
                                                         int startColumn, const int* pattern, int patternLength) {
    ArrayRef<Ref<ResultPoint>> result(4);
    bool found = false;
    ArrayRef<int> counters(patternLength);
    if (startRow < 0) startRow = 0;
    for (; startRow < height; startRow += ROW_STEP) {
        ArrayRef<int> loc =
            findGuardPattern(matrix, startColumn, startRow, width, false, pattern, patternLength, counters);
        if (!loc.empty()) {
            // The sampled row may lie up to four rows or more below the pattern's true top, so
            // climb until a row fails. The row number is lowered before each try and has to be put
            // back after a failure.
            while (startRow > 0) {
                ArrayRef<int> previousRowLoc =
                    findGuardPattern(matrix, startColumn, --startRow, width, false, pattern, patternLength, counters);
                if (!previousRowLoc.empty()) {
                    loc = previousRowLoc;
                } else {
                    ++startRow;
                    break;
                }
            }
            result[0] = new ResultPoint(static_cast<float>(loc[0]), static_cast<float>(startRow));
            result[1] = new ResultPoint(static_cast<float>(loc[1]), static_cast<float>(startRow));
            found = true;
            break;
        }
    }
    int stopRow = startRow + 1;
    if (found) {
        int skippedRowCount = 0;
        int previousRowLoc[2] = {static_cast<int>(result[0]->getX()), static_cast<int>(result[1]->getX())};
        for (; stopRow < height; ++stopRow) {
            ArrayRef<int> loc =
                findGuardPattern(matrix, previousRowLoc[0], stopRow, width, false, pattern, patternLength, counters);
            // Both ends must stay within four pixels of the last accepted row, which lets a
            // slanted pattern drift but rejects a different one further along the row.
            if (!loc.empty() && std::abs(previousRowLoc[0] - loc[0]) < MAX_PATTERN_DRIFT &&
                std::abs(previousRowLoc[1] - loc[1]) < MAX_PATTERN_DRIFT) {
                previousRowLoc[0] = loc[0];
                previousRowLoc[1] = loc[1];
                skippedRowCount = 0;
            } else {
                if (skippedRowCount > SKIPPED_ROW_COUNT_MAX) break;
                ++skippedRowCount;
            }
        }
        // Takes back the missed rows and the row after them. With the last match on row 100, rows
        // 101 to 126 count as 26 misses and row 127 ends the loop, so 127 - 27 = 100.
        stopRow -= skippedRowCount + 1;
        result[2] = new ResultPoint(static_cast<float>(previousRowLoc[0]), static_cast<float>(stopRow));
        result[3] = new ResultPoint(static_cast<float>(previousRowLoc[1]), static_cast<float>(stopRow));
    }
    // Too low a pattern is treated as a chance match and cleared completely, so callers need to
    // test just one point.
    if (!found || stopRow - startRow < BARCODE_MIN_HEIGHT) {
        for (int i = 0; i < 4; ++i) result[i] = Ref<ResultPoint>();
    }
    return result;
}

// Slides a window of run lengths along one row and returns the start and end column of the first
// match, or an empty array. The counters are a scratch buffer the caller lends, cleared here on
// every call.
ArrayRef<int> Detector::findGuardPattern(Ref<BitMatrix> matrix, int column, int row, int width, bool whiteFirst,
                                         const int* pattern, int patternLength, ArrayRef<int>& counters) {
    const BitMatrix& m = *matrix;
    for (int i = 0; i < patternLength; ++i) counters[i] = 0;
    int patternStart = column;
    int pixelDrift = 0;
    while (pixel(m, patternStart, row) && patternStart > 0 && pixelDrift++ < MAX_PIXEL_DRIFT) --patternStart;
    int x = patternStart;
    int counterPosition = 0;
    bool isWhite = whiteFirst;
    if (x < 0) x = 0;
    for (; x < width; ++x) {
        const bool p = pixel(m, x, row);
        // A pixel reads true for black, so it belongs to the current run when it differs from
        // isWhite.
        if (p != isWhite) {
            counters[counterPosition]++;
        } else {
            if (counterPosition == patternLength - 1) {
                if (patternMatchVariance(counters, pattern, MAX_INDIVIDUAL_VARIANCE) < MAX_AVG_VARIANCE) {
                    ArrayRef<int> result(2);
                    result[0] = patternStart;
                    result[1] = x;
                    return result;
                }
                // Drops one bar and one space, so that the window starts on the same colour as
                // before. The freed slot is set to 1 below for the pixel that has just ended the
                // last run.
                patternStart += counters[0] + counters[1];
                for (int i = 2; i < patternLength; ++i) counters[i - 2] = counters[i];
                counters[patternLength - 2] = 0;
                counters[patternLength - 1] = 0;
                --counterPosition;
            } else {
                ++counterPosition;
            }
            counters[counterPosition] = 1;
            isWhite = !isWhite;
        }
    }
    // A pattern touching the row's end has no following pixel to close its last run, so it is
    // tested here.
    if (counterPosition == patternLength - 1 &&
        patternMatchVariance(counters, pattern, MAX_INDIVIDUAL_VARIANCE) < MAX_AVG_VARIANCE) {
        ArrayRef<int> result(2);
        result[0] = patternStart;
        result[1] = x - 1;
        return result;
    }
    return ArrayRef<int>();
}

// Compares run lengths with the pattern at whatever scale they have, in fixed point with 8
// fraction bits. Counters 17, 2, 2, 2, 2, 2, 2, 5 against the start pattern total 34 pixels, a
// unit of 512 or two pixels; the first and last runs are each off by 256, and 512 / 34 gives 15,
// well below MAX_AVG_VARIANCE.
int Detector::patternMatchVariance(ArrayRef<int>& counters, const int* pattern, int maxIndividualVariance) {
    const int numCounters = counters.size();
    int total = 0;
    int patternLength = 0;
    for (int i = 0; i < numCounters; ++i) {
        total += counters[i];
        patternLength += pattern[i];
    }
    // Less than one pixel per module cannot be judged. This also keeps a zero total away from the
    // division at the end.
    if (total < patternLength) return std::numeric_limits<int>::max();
    const int unitBarWidth = (total << 8) / patternLength;
    // The limit comes in 1/256 of a module: 204 at two pixels per module becomes 408, about 1.6
    // pixels.
    maxIndividualVariance = (maxIndividualVariance * unitBarWidth) >> 8;
    int totalVariance = 0;
    for (int x = 0; x < numCounters; ++x) {
        const int counter = counters[x] << 8;
        const int scaledPattern = pattern[x] * unitBarWidth;
        const int variance = counter > scaledPattern ? counter - scaledPattern : scaledPattern - counter;
        if (variance > maxIndividualVariance) return std::numeric_limits<int>::max();
        totalVariance += variance;
    }
    return totalVariance / total;
}

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
