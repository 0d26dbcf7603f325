/*
 * A Codeword starts without a row number and gets one later, either set directly or worked out
 * from its value as a row indicator; its bucket then tells whether that row is possible.
 * BarcodeValue gathers votes from repeated readings, and BarcodeMetadata carries the symbol's
 * dimensions.
 */
#pragma once
// One codeword read in one image row, and the vote counter, metadata and
// grid columns built from such readings.

#include <map>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"

namespace zxing {

class Codeword : public Counted {
public:
    Codeword(int startX, int endX, int bucket, int value)
        : startX(startX), endX(endX), bucket(bucket), value(value) {}

    bool hasValidRowNumber() const { return isValidRowNumber(rowNumber); }
    // Buckets 0, 3 and 6 stand for rows 0, 1 and 2 of each group of three: row 7 has remainder 1
    // and needs bucket 3.
    bool isValidRowNumber(int r) const { return r != BARCODE_ROW_UNKNOWN && bucket == (r % 3) * 3; }
    // Only meaningful for an indicator codeword. The value gives the group of three rows and the
    // bucket the row within it: value 65 with bucket 6 gives 2 * 3 + 2 = 8.
    void setRowNumberAsRowIndicatorColumn() { rowNumber = (value / 30) * 3 + bucket / 3; }
    // endX itself is not part of the width.
    int getWidth() const { return endX - startX; }
    int getStartX() const { return startX; }
    int getEndX() const { return endX; }
    int getBucket() const { return bucket; }
    int getValue() const { return value; }
    int getRowNumber() const { return rowNumber; }
    void setRowNumber(int r) { rowNumber = r; }

    static constexpr int BARCODE_ROW_UNKNOWN = -1;

private:
    int startX;
    int endX;
    int bucket;
    int value;
    int rowNumber = BARCODE_ROW_UNKNOWN;
};

// Votes per value; getValue gives the values with the most votes, ascending.
class BarcodeValue : public Counted {
public:
    // A value not seen before starts at 0 in the map, so its first vote makes 1.
    void setValue(int value) { ++values[value]; }
    ArrayRef<int> getValue() const;
    int getConfidence(int value) const;

private:
    std::map<int, int> values;
};

class BarcodeMetadata : public Counted {
public:
    BarcodeMetadata(int columnCount, int rowCountUpperPart, int rowCountLowerPart, int errorCorrectionLevel)
        : columnCount(columnCount), errorCorrectionLevel(errorCorrectionLevel),
          rowCountUpperPart(rowCountUpperPart), rowCountLowerPart(rowCountLowerPart),
          rowCount(rowCountUpperPart + rowCountLowerPart) {}

    int getColumnCount() const { return columnCount; }
    int getErrorCorrectionLevel() const { return errorCorrectionLevel; }
    int getRowCount() const { return rowCount; }
    int getRowCountUpperPart() const { return rowCountUpperPart; }
    int getRowCountLowerPart() const { return rowCountLowerPart; }

private:
    int columnCount;
    int errorCorrectionLevel;
    int rowCountUpperPart;
    int rowCountLowerPart;
    // Sum of the upper and lower parts, fixed at construction.
    int rowCount;
};

}  // namespace zxing
