#pragma once
// One column of the detection grid: one codeword slot per image row of the
// bounding box. The row indicator columns also vote the symbol's metadata.

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/pdf417/decoder/BoundingBox.h"
#include "zxing/pdf417/decoder/Codeword.h"

namespace zxing {

class DetectionResultColumn : public Counted {
public:
    explicit DetectionResultColumn(Ref<BoundingBox> boundingBox);
    ~DetectionResultColumn() override;

    Ref<Codeword> getCodewordNearby(int imageRow);
    int imageRowToCodewordIndex(int imageRow) const { return imageRow - boundingBox->getMinY(); }
    void setCodeword(int imageRow, Ref<Codeword> codeword) { codewords[imageRowToCodewordIndex(imageRow)] = codeword; }
    Ref<Codeword> getCodeword(int imageRow) { return codewords[imageRowToCodewordIndex(imageRow)]; }
    Ref<BoundingBox> getBoundingBox() const { return boundingBox; }
    ArrayRef<Ref<Codeword>> getCodewords() const { return codewords; }

protected:
    Ref<BoundingBox> boundingBox;
    ArrayRef<Ref<Codeword>> codewords;
};

class DetectionResultRowIndicatorColumn : public DetectionResultColumn {
public:
    DetectionResultRowIndicatorColumn(Ref<BoundingBox> boundingBox, bool isLeft);
    ~DetectionResultRowIndicatorColumn() override;

    void setRowNumbers();
    void adjustCompleteIndicatorColumnRowNumbers(Ref<BarcodeMetadata> barcodeMetadata);
    // Image rows per barcode row, or an empty handle.
    ArrayRef<int> getRowHeights();
    void adjustIncompleteIndicatorColumnRowNumbers(Ref<BarcodeMetadata> barcodeMetadata);
    // The voted metadata or an empty handle; assigns row numbers and removes
    // contradicting codewords on the way.
    Ref<BarcodeMetadata> getBarcodeMetadata();
    void removeIncorrectCodewords(ArrayRef<Ref<Codeword>> codewords, Ref<BarcodeMetadata> barcodeMetadata);
    bool isLeft() const { return left; }

private:
    bool left;
};

}  // namespace zxing
