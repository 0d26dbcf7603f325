#pragma once
// The detection grid of one PDF417 symbol: metadata, bounding box and the
// columns (slot 0 the left row indicator, slot columnCount + 1 the right
// one). Spreads barcode row numbers from the indicators over the data
// columns.

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/pdf417/decoder/BoundingBox.h"
#include "zxing/pdf417/decoder/Codeword.h"
#include "zxing/pdf417/decoder/DetectionResultColumn.h"

namespace zxing {

class DetectionResult : public Counted {
public:
    DetectionResult(Ref<BarcodeMetadata> barcodeMetadata, Ref<BoundingBox> boundingBox);

    // Runs the row-number adjustment, then returns the columns.
    ArrayRef<Ref<DetectionResultColumn>> getDetectionResultColumns();

    int getBarcodeColumnCount() const { return barcodeColumnCount; }
    int getBarcodeRowCount() const { return barcodeMetadata->getRowCount(); }
    int getBarcodeECLevel() const { return barcodeMetadata->getErrorCorrectionLevel(); }
    Ref<BoundingBox> getBoundingBox() const { return boundingBox; }
    void setBoundingBox(Ref<BoundingBox> box) { boundingBox = box; }
    void setDetectionResultColumn(int barcodeColumn, Ref<DetectionResultColumn> column) {
        detectionResultColumns[barcodeColumn] = column;
    }
    Ref<DetectionResultColumn> getDetectionResultColumn(int barcodeColumn) const {
        return detectionResultColumns[barcodeColumn];
    }

    void adjustIndicatorColumnRowNumbers(Ref<DetectionResultColumn> detectionResultColumn);
    int adjustRowNumbers();
    int adjustRowNumbersByRow();
    void adjustRowNumbersFromBothRI();
    int adjustRowNumbersFromRRI();
    int adjustRowNumbersFromLRI();
    static int adjustRowNumberIfValid(int rowIndicatorRowNumber, int invalidRowCounts, Ref<Codeword> codeword);
    void adjustRowNumbers(int barcodeColumn, int codewordsRow, ArrayRef<Ref<Codeword>> codewords);
    static bool adjustRowNumber(Ref<Codeword> codeword, Ref<Codeword> otherCodeword);

private:
    // The codeword in a row of a column; empty where the column or row is missing.
    Ref<Codeword> codewordAt(int barcodeColumn, int codewordsRow) const;

    Ref<BarcodeMetadata> barcodeMetadata;
    ArrayRef<Ref<DetectionResultColumn>> detectionResultColumns;
    Ref<BoundingBox> boundingBox;
    int barcodeColumnCount;
};

}  // namespace zxing
