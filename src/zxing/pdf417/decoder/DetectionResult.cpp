/*
 * Gives the data codewords their barcode row numbers, from the row indicators first and from
 * neighbouring codewords second. getDetectionResultColumns numbers and filters the indicators,
 * then repeats adjustRowNumbers until the count of unsettled codewords reaches zero or stops
 * falling. The passes work on the same Codeword objects, so a number settled in one pass is
 * evidence for the next. The columns must be set before that call; missing columns and empty slots
 * are skipped.
 */
#include "zxing/pdf417/decoder/DetectionResult.h"

#include "zxing/pdf417/PDF417Common.h"

namespace zxing {

namespace {
// After this many refusals with no acceptance between them, an indicator's number is carried no
// further along its image row, which may have drifted into another barcode row.
constexpr int kAdjustRowNumberSkip = 2;
}  // namespace

// The two extra slots hold the row indicators: 3 data columns give 5 slots, with data in 1 to 3
// and indicators in 0 and 4. The metadata is dereferenced here, so it must not be an empty handle.
DetectionResult::DetectionResult(Ref<BarcodeMetadata> barcodeMetadata, Ref<BoundingBox> boundingBox)
    : barcodeMetadata(barcodeMetadata), detectionResultColumns(barcodeMetadata->getColumnCount() + 2),
      boundingBox(boundingBox), barcodeColumnCount(barcodeMetadata->getColumnCount()) {}

ArrayRef<Ref<DetectionResultColumn>> DetectionResult::getDetectionResultColumns() {
    adjustIndicatorColumnRowNumbers(detectionResultColumns[0]);
    adjustIndicatorColumnRowNumbers(detectionResultColumns[barcodeColumnCount + 1]);
    int unadjustedCodewordCount = PDF417Common::MAX_CODEWORDS_IN_BARCODE;
    int previousUnadjustedCount;
    // Counts of 40, 12 and 12 end the loop after the third pass, because it goes on only while a
    // pass leaves fewer unsettled codewords than the one before.
    do {
        previousUnadjustedCount = unadjustedCodewordCount;
        unadjustedCodewordCount = adjustRowNumbers();
    } while (unadjustedCodewordCount > 0 && unadjustedCodewordCount < previousUnadjustedCount);
    return detectionResultColumns;
}

void DetectionResult::adjustIndicatorColumnRowNumbers(Ref<DetectionResultColumn> detectionResultColumn) {
    if (detectionResultColumn.empty()) return;
    auto* indicator = dynamic_cast<DetectionResultRowIndicatorColumn*>(detectionResultColumn.get());
    if (indicator) indicator->adjustCompleteIndicatorColumnRowNumbers(barcodeMetadata);
}

int DetectionResult::adjustRowNumbers() {
    // This count is taken before the neighbour step below, so codewords settled by their
    // neighbours lower it only in the next pass.
    const int unadjustedCount = adjustRowNumbersByRow();
    if (unadjustedCount == 0) return 0;
    // Staying within the data columns keeps the neighbour columns on both sides inside the array,
    // with the indicators serving the outermost ones.
    for (int barcodeColumn = 1; barcodeColumn < barcodeColumnCount + 1; ++barcodeColumn) {
        if (detectionResultColumns[barcodeColumn].empty()) continue;
        ArrayRef<Ref<Codeword>> codewords = detectionResultColumns[barcodeColumn]->getCodewords();
        for (int codewordsRow = 0; codewordsRow < codewords.size(); ++codewordsRow) {
            if (codewords[codewordsRow].empty()) continue;
            if (!codewords[codewordsRow]->hasValidRowNumber()) adjustRowNumbers(barcodeColumn, codewordsRow, codewords);
        }
    }
    return unadjustedCount;
}

// Agreement of both indicators is the strongest evidence and is applied first. The single-sided
// walks then fill only codewords without a valid number, so the left indicator has first claim
// where the two disagree. A codeword refused from both sides is counted twice: the sum measures
// progress, not distinct codewords.
int DetectionResult::adjustRowNumbersByRow() {
    adjustRowNumbersFromBothRI();
    const int unadjustedCount = adjustRowNumbersFromLRI();
    return unadjustedCount + adjustRowNumbersFromRRI();
}

void DetectionResult::adjustRowNumbersFromBothRI() {
    if (detectionResultColumns[0].empty() || detectionResultColumns[barcodeColumnCount + 1].empty()) return;
    ArrayRef<Ref<Codeword>> LRIcodewords = detectionResultColumns[0]->getCodewords();
    ArrayRef<Ref<Codeword>> RRIcodewords = detectionResultColumns[barcodeColumnCount + 1]->getCodewords();
    const int rows = LRIcodewords.size() < RRIcodewords.size() ? LRIcodewords.size() : RRIcodewords.size();
    for (int codewordsRow = 0; codewordsRow < rows; ++codewordsRow) {
        if (LRIcodewords[codewordsRow].empty() || RRIcodewords[codewordsRow].empty()) continue;
        if (LRIcodewords[codewordsRow]->getRowNumber() != RRIcodewords[codewordsRow]->getRowNumber()) continue;
        const int rowNumber = LRIcodewords[codewordsRow]->getRowNumber();
        for (int barcodeColumn = 1; barcodeColumn <= barcodeColumnCount; ++barcodeColumn) {
            Ref<DetectionResultColumn> column = detectionResultColumns[barcodeColumn];
            if (column.empty()) continue;
            ArrayRef<Ref<Codeword>> codewords = column->getCodewords();
            if (codewordsRow >= codewords.size()) continue;
            Ref<Codeword> codeword = codewords[codewordsRow];
            if (codeword.empty()) continue;
            // Replaces even a number that was valid before, as both indicators agree on this row.
            // A codeword that does not fit the agreed number is taken for a misread and its slot
            // is emptied, so later counts no longer include it.
            codeword->setRowNumber(rowNumber);
            if (!codeword->hasValidRowNumber()) codewords[codewordsRow] = Ref<Codeword>();
        }
    }
}

int DetectionResult::adjustRowNumbersFromRRI() {
    if (detectionResultColumns[barcodeColumnCount + 1].empty()) return 0;
    int unadjustedCount = 0;
    ArrayRef<Ref<Codeword>> codewords = detectionResultColumns[barcodeColumnCount + 1]->getCodewords();
    for (int codewordsRow = 0; codewordsRow < codewords.size(); ++codewordsRow) {
        if (codewords[codewordsRow].empty()) continue;
        const int rowIndicatorRowNumber = codewords[codewordsRow]->getRowNumber();
        int invalidRowCounts = 0;
        for (int barcodeColumn = barcodeColumnCount + 1;
             barcodeColumn > 0 && invalidRowCounts < kAdjustRowNumberSkip; --barcodeColumn) {
            Ref<Codeword> codeword = codewordAt(barcodeColumn, codewordsRow);
            if (codeword.empty()) continue;
            invalidRowCounts = adjustRowNumberIfValid(rowIndicatorRowNumber, invalidRowCounts, codeword);
            // Tested after the attempt, so only a codeword that is still unsettled counts; those
            // beyond the point where the walk stops are not counted.
            if (!codeword->hasValidRowNumber()) ++unadjustedCount;
        }
    }
    return unadjustedCount;
}

int DetectionResult::adjustRowNumbersFromLRI() {
    if (detectionResultColumns[0].empty()) return 0;
    int unadjustedCount = 0;
    ArrayRef<Ref<Codeword>> codewords = detectionResultColumns[0]->getCodewords();
    for (int codewordsRow = 0; codewordsRow < codewords.size(); ++codewordsRow) {
        if (codewords[codewordsRow].empty()) continue;
        const int rowIndicatorRowNumber = codewords[codewordsRow]->getRowNumber();
        int invalidRowCounts = 0;
        // Moves away from the indicator. If columns 1 and 2 both refuse the number, column 3
        // onwards is left to the right indicator and to the neighbour step.
        for (int barcodeColumn = 1; barcodeColumn < barcodeColumnCount + 1 && invalidRowCounts < kAdjustRowNumberSkip;
             ++barcodeColumn) {
            Ref<Codeword> codeword = codewordAt(barcodeColumn, codewordsRow);
            if (codeword.empty()) continue;
            invalidRowCounts = adjustRowNumberIfValid(rowIndicatorRowNumber, invalidRowCounts, codeword);
            if (!codeword->hasValidRowNumber()) ++unadjustedCount;
        }
    }
    return unadjustedCount;
}

Ref<Codeword> DetectionResult::codewordAt(int barcodeColumn, int codewordsRow) const {
    Ref<DetectionResultColumn> column = detectionResultColumns[barcodeColumn];
    if (column.empty()) return Ref<Codeword>();
    ArrayRef<Ref<Codeword>> codewords = column->getCodewords();
    if (codewordsRow >= codewords.size()) return Ref<Codeword>();
    return codewords[codewordsRow];
}

int DetectionResult::adjustRowNumberIfValid(int rowIndicatorRowNumber, int invalidRowCounts, Ref<Codeword> codeword) {
    if (codeword.empty()) return invalidRowCounts;
    // An already valid number leaves the refusal count as it was: refused, valid, refused reaches
    // 2 and ends the walk, while refused, accepted, refused stands at 1.
    if (!codeword->hasValidRowNumber()) {
        if (codeword->isValidRowNumber(rowIndicatorRowNumber)) {
            codeword->setRowNumber(rowIndicatorRowNumber);
            invalidRowCounts = 0;
        } else {
            ++invalidRowCounts;
        }
    }
    return invalidRowCounts;
}

void DetectionResult::adjustRowNumbers(int barcodeColumn, int codewordsRow, ArrayRef<Ref<Codeword>> codewords) {
    Ref<Codeword> codeword = codewords[codewordsRow];
    ArrayRef<Ref<Codeword>> previousColumnCodewords = detectionResultColumns[barcodeColumn - 1].empty()
                                                          ? ArrayRef<Ref<Codeword>>()
                                                          : detectionResultColumns[barcodeColumn - 1]->getCodewords();
    // Without a next column the previous one stands in for it. If both are missing the handle
    // stays empty and the lambda below yields no neighbour.
    ArrayRef<Ref<Codeword>> nextColumnCodewords = previousColumnCodewords;
    if (!detectionResultColumns[barcodeColumn + 1].empty())
        nextColumnCodewords = detectionResultColumns[barcodeColumn + 1]->getCodewords();

    const int n = codewords.size();
    auto at = [](const ArrayRef<Ref<Codeword>>& column, int row) {
        if (column.empty() || row < 0 || row >= column.size()) return Ref<Codeword>();
        return column[row];
    };
    const int r = codewordsRow;
    // The order is the priority, as the first usable neighbour wins: one row up and down in the
    // same column, the same image row in the columns beside it, the diagonals, then the positions
    // two rows away. Entries left unfilled near the top or bottom stay empty and are passed over.
    Ref<Codeword> otherCodewords[14];
    if (r > 0) otherCodewords[0] = at(codewords, r - 1);
    if (r < n - 1) otherCodewords[1] = at(codewords, r + 1);
    otherCodewords[2] = at(previousColumnCodewords, r);
    otherCodewords[3] = at(nextColumnCodewords, r);
    if (r > 0) {
        otherCodewords[4] = at(previousColumnCodewords, r - 1);
        otherCodewords[5] = at(nextColumnCodewords, r - 1);
    }
    if (r < n - 1) {
        otherCodewords[6] = at(previousColumnCodewords, r + 1);
        otherCodewords[7] = at(nextColumnCodewords, r + 1);
    }
    if (r > 1) otherCodewords[8] = at(codewords, r - 2);
    if (r < n - 2) otherCodewords[9] = at(codewords, r + 2);
    if (r > 1) {
        otherCodewords[10] = at(previousColumnCodewords, r - 2);
        otherCodewords[11] = at(nextColumnCodewords, r - 2);
    }
    if (r < n - 2) {
        otherCodewords[12] = at(previousColumnCodewords, r + 2);
        otherCodewords[13] = at(nextColumnCodewords, r + 2);
    }
    for (const Ref<Codeword>& otherCodeword : otherCodewords)
        if (adjustRowNumber(codeword, otherCodeword)) return;
}

bool DetectionResult::adjustRowNumber(Ref<Codeword> codeword, Ref<Codeword> otherCodeword) {
    if (otherCodeword.empty()) return false;
    // PDF417 cycles through three symbol clusters from row to row, so an equal bucket within two
    // image rows points to the same barcode row. Requiring a valid number keeps unsettled ones
    // from spreading.
    if (otherCodeword->hasValidRowNumber() && otherCodeword->getBucket() == codeword->getBucket()) {
        codeword->setRowNumber(otherCodeword->getRowNumber());
        return true;
    }
    return false;
}

}  // namespace zxing
