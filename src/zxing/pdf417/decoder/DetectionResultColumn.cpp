/*
 * Stores the codewords of one column by image row and, for row indicator columns, works out which
 * barcode row each belongs to. The indicator methods read and prune the same codewords array.
 * getRowHeights first has getBarcodeMetadata number the codewords and vote the symbol's layout,
 * then applies a loose row check and counts. adjustCompleteIndicatorColumnRowNumbers takes the
 * metadata from its caller, numbers the codewords again and applies a stricter check.
 */
#include "zxing/pdf417/decoder/DetectionResultColumn.h"

#include "zxing/common/Exception.h"
#include "zxing/pdf417/PDF417Common.h"

namespace zxing {

namespace {
constexpr int kMaxNearbyDistance = 5;
}  // namespace

// Both ends of the box are included, so image rows 10 to 14 give 5 slots, with row 10 in slot 0.
DetectionResultColumn::DetectionResultColumn(Ref<BoundingBox> boundingBox)
    : boundingBox(boundingBox), codewords(boundingBox->getMaxY() - boundingBox->getMinY() + 1) {}

DetectionResultColumn::~DetectionResultColumn() = default;

Ref<Codeword> DetectionResultColumn::getCodewordNearby(int imageRow) {
    const int index = imageRowToCodewordIndex(imageRow);
    const int size = codewords.size();
    if (index >= 0 && index < size && !codewords[index].empty()) return codewords[index];
    // Looks outwards up to 4 slots, the smaller index first at each distance: from index 10 the
    // order is 9, 11, 8, 12 and so on to 6 and 14. The start may lie outside the column, so each
    // probe is range checked.
    for (int i = 1; i < kMaxNearbyDistance; ++i) {
        int nearImageRow = index - i;
        if (nearImageRow >= 0 && nearImageRow < size && !codewords[nearImageRow].empty())
            return codewords[nearImageRow];
        nearImageRow = index + i;
        if (nearImageRow >= 0 && nearImageRow < size && !codewords[nearImageRow].empty())
            return codewords[nearImageRow];
    }
    return Ref<Codeword>();
}

DetectionResultRowIndicatorColumn::DetectionResultRowIndicatorColumn(Ref<BoundingBox> boundingBox, bool isLeft)
    : DetectionResultColumn(boundingBox), left(isLeft) {}

DetectionResultRowIndicatorColumn::~DetectionResultRowIndicatorColumn() = default;

void DetectionResultRowIndicatorColumn::setRowNumbers() {
    for (int i = 0; i < codewords.size(); ++i)
        if (!codewords[i].empty()) codewords[i]->setRowNumberAsRowIndicatorColumn();
}

namespace {

// Which field a row indicator carries: 0 row count upper part, 1 level and
// lower part, 2 column count. Shifted by 2 on the right side.
int fieldOf(const Ref<Codeword>& codeword, bool isLeft) {
    // On the right side row 0 gives 2, row 1 gives 0 and row 2 gives 1, so the two ends of a
    // barcode row carry different fields. The row number must be set beforehand: -1 on the left
    // leaves a remainder of -1 and throws.
    const int m = (codeword->getRowNumber() + (isLeft ? 0 : 2)) % 3;
    if (m < 0 || m > 2) throw Exception("codeword row number exception");
    return m;
}

}  // namespace

void DetectionResultRowIndicatorColumn::adjustCompleteIndicatorColumnRowNumbers(Ref<BarcodeMetadata> barcodeMetadata) {
    // Numbering has to come first, because removeIncorrectCodewords chooses the field to compare
    // from the row number.
    setRowNumbers();
    removeIncorrectCodewords(codewords, barcodeMetadata);
    // Uses the corners of this column's own side, since a tilted symbol starts and ends at
    // different image rows left and right. The results may fall outside the slots, hence the range
    // check in the loop.
    const int firstRow = imageRowToCodewordIndex(static_cast<int>(left ? boundingBox->getTopLeft()->getY()
                                                                        : boundingBox->getTopRight()->getY()));
    const int lastRow = imageRowToCodewordIndex(static_cast<int>(left ? boundingBox->getBottomLeft()->getY()
                                                                       : boundingBox->getBottomRight()->getY()));
    // Starting one above row 0 makes a first codeword of row 0 an ordinary step of one.
    int barcodeRow = -1;
    int maxRowHeight = 1;
    int currentRowHeight = 0;
    for (int codewordsRow = firstRow; codewordsRow < lastRow; ++codewordsRow) {
        if (codewordsRow < 0 || codewordsRow >= codewords.size()) continue;
        if (codewords[codewordsRow].empty()) continue;
        Ref<Codeword> codeword = codewords[codewordsRow];
        const int rowDifference = codeword->getRowNumber() - barcodeRow;
        if (rowDifference == 0) {
            ++currentRowHeight;
        } else if (rowDifference == 1) {
            maxRowHeight = maxRowHeight > currentRowHeight ? maxRowHeight : currentRowHeight;
            currentRowHeight = 1;
            barcodeRow = codeword->getRowNumber();
        } else if (rowDifference < 0 || codeword->getRowNumber() >= barcodeMetadata->getRowCount() ||
                   rowDifference > codewordsRow) {
            codewords[codewordsRow] = Ref<Codeword>();
        } else {
            // A jump over barcode rows is believed only after a long enough gap. With a largest
            // height of 5 and a difference of 2, the (5 - 2) * 2 = 6 slots above must be empty.
            // Having too few slots above counts as a failed test, which also keeps codewordsRow -
            // i at 1 or more.
            const int checkedRows = maxRowHeight > 2 ? (maxRowHeight - 2) * rowDifference : rowDifference;
            bool closePreviousCodewordFound = checkedRows >= codewordsRow;
            for (int i = 1; i <= checkedRows && !closePreviousCodewordFound; ++i)
                closePreviousCodewordFound = !codewords[codewordsRow - i].empty();
            if (closePreviousCodewordFound) {
                codewords[codewordsRow] = Ref<Codeword>();
            } else {
                barcodeRow = codeword->getRowNumber();
                currentRowHeight = 1;
            }
        }
    }
}

ArrayRef<int> DetectionResultRowIndicatorColumn::getRowHeights() {
    Ref<BarcodeMetadata> barcodeMetadata = getBarcodeMetadata();
    if (barcodeMetadata.empty()) return ArrayRef<int>();
    adjustIncompleteIndicatorColumnRowNumbers(barcodeMetadata);
    ArrayRef<int> result(barcodeMetadata->getRowCount());
    for (int i = 0; i < codewords.size(); ++i) {
        if (codewords[i].empty()) continue;
        const int rowNumber = codewords[i]->getRowNumber();
        // Counts filled slots and not the span of a barcode row, so gaps in the detection lower
        // its height. The bounds test stops a number outside the metadata's row range from writing
        // past the array.
        if (rowNumber >= 0 && rowNumber < result.size()) result[rowNumber]++;
    }
    return result;
}

// Looser than the complete version: it has no gap test, and a step back or a jump is kept as long
// as the number is below the row count.
void DetectionResultRowIndicatorColumn::adjustIncompleteIndicatorColumnRowNumbers(
    Ref<BarcodeMetadata> barcodeMetadata) {
    const int firstRow = imageRowToCodewordIndex(static_cast<int>(left ? boundingBox->getTopLeft()->getY()
                                                                        : boundingBox->getTopRight()->getY()));
    const int lastRow = imageRowToCodewordIndex(static_cast<int>(left ? boundingBox->getBottomLeft()->getY()
                                                                       : boundingBox->getBottomRight()->getY()));
    int barcodeRow = -1;
    for (int codewordsRow = firstRow; codewordsRow < lastRow; ++codewordsRow) {
        if (codewordsRow < 0 || codewordsRow >= codewords.size()) continue;
        if (codewords[codewordsRow].empty()) continue;
        Ref<Codeword> codeword = codewords[codewordsRow];
        codeword->setRowNumberAsRowIndicatorColumn();
        const int rowDifference = codeword->getRowNumber() - barcodeRow;
        if (rowDifference == 0) {
            // Same row again.
        } else if (rowDifference == 1 || codeword->getRowNumber() < barcodeMetadata->getRowCount()) {
            barcodeRow = codeword->getRowNumber();
        } else {
            codewords[codewordsRow] = Ref<Codeword>();
        }
    }
}

Ref<BarcodeMetadata> DetectionResultRowIndicatorColumn::getBarcodeMetadata() {
    BarcodeValue barcodeColumnCount;
    BarcodeValue barcodeRowCountUpperPart;
    BarcodeValue barcodeRowCountLowerPart;
    BarcodeValue barcodeECLevel;
    for (int i = 0; i < codewords.size(); ++i) {
        Ref<Codeword> codeword = codewords[i];
        if (codeword.empty()) continue;
        codeword->setRowNumberAsRowIndicatorColumn();
        // A row indicator is 30 times its group of three rows plus the field, so the remainder is
        // the field alone.
        const int rowIndicatorValue = codeword->getValue() % 30;
        switch (fieldOf(codeword, left)) {
            // The two parts add up to the row count: a field of 6 here gives 6 * 3 + 1 = 19, and a
            // field of 7 in the case below gives level 2 and lower part 1, hence 20 rows.
            case 0: barcodeRowCountUpperPart.setValue(rowIndicatorValue * 3 + 1); break;
            case 1:
                barcodeECLevel.setValue(rowIndicatorValue / 3);
                barcodeRowCountLowerPart.setValue(rowIndicatorValue % 3);
                break;
            default: barcodeColumnCount.setValue(rowIndicatorValue + 1); break;
        }
    }
    ArrayRef<int> columnCount = barcodeColumnCount.getValue();
    ArrayRef<int> upper = barcodeRowCountUpperPart.getValue();
    ArrayRef<int> lower = barcodeRowCountLowerPart.getValue();
    ArrayRef<int> level = barcodeECLevel.getValue();
    // A field without votes has no entry 0, so the sizes are tested before the values are read.
    // One missing field is enough to give no metadata.
    if (columnCount.size() == 0 || upper.size() == 0 || lower.size() == 0 || level.size() == 0 ||
        columnCount[0] < 1 || upper[0] + lower[0] < PDF417Common::MIN_ROWS_IN_BARCODE ||
        upper[0] + lower[0] > PDF417Common::MAX_ROWS_IN_BARCODE)
        return Ref<BarcodeMetadata>();
    Ref<BarcodeMetadata> barcodeMetadata(new BarcodeMetadata(columnCount[0], upper[0], lower[0], level[0]));
    removeIncorrectCodewords(codewords, barcodeMetadata);
    return barcodeMetadata;
}

// Applies the same formulas as getBarcodeMetadata, so the two must change together. With level 2
// and lower part 1, for example, only a field of 7 survives in case 1. Row numbers must already be
// set.
void DetectionResultRowIndicatorColumn::removeIncorrectCodewords(ArrayRef<Ref<Codeword>> codewords,
                                                                 Ref<BarcodeMetadata> barcodeMetadata) {
    for (int codewordRow = 0; codewordRow < codewords.size(); ++codewordRow) {
        Ref<Codeword> codeword = codewords[codewordRow];
        if (codeword.empty()) continue;
        const int rowIndicatorValue = codeword->getValue() % 30;
        if (codeword->getRowNumber() > barcodeMetadata->getRowCount()) {
            codewords[codewordRow] = Ref<Codeword>();
            continue;
        }
        switch (fieldOf(codeword, left)) {
            case 0:
                if (rowIndicatorValue * 3 + 1 != barcodeMetadata->getRowCountUpperPart())
                    codewords[codewordRow] = Ref<Codeword>();
                break;
            case 1:
                if (rowIndicatorValue / 3 != barcodeMetadata->getErrorCorrectionLevel() ||
                    rowIndicatorValue % 3 != barcodeMetadata->getRowCountLowerPart())
                    codewords[codewordRow] = Ref<Codeword>();
                break;
            default:
                if (rowIndicatorValue + 1 != barcodeMetadata->getColumnCount())
                    codewords[codewordRow] = Ref<Codeword>();
                break;
        }
    }
}

}  // namespace zxing
