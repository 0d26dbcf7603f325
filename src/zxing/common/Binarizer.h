#pragma once
// Turns a luminance source into black and white: row by row for the
// one-dimensional readers, or as a whole bit matrix.

#include "zxing/common/BitArray.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/LuminanceSource.h"

namespace zxing {

class Binarizer : public Counted {
public:
    explicit Binarizer(const Ref<LuminanceSource>& source) : source(source) {}
    ~Binarizer() override = default;

    // Row y binarised into row (replaced when empty or too short).
    virtual Ref<BitArray> getBlackRow(int y, Ref<BitArray>& row) = 0;
    virtual Ref<BitMatrix> getBlackMatrix() = 0;
    // A new binarizer of this family's base kind over another source.
    virtual Ref<Binarizer> createBinarizer(const Ref<LuminanceSource>& source) = 0;
    // Row y binarised with a black point kept for the whole process.
    virtual Ref<BitArray> getBlackMatrixOneRow(int y, Ref<BitArray>& row) = 0;

    Ref<LuminanceSource> getLuminanceSource() const { return source; }
    int getWidth() const { return source->getWidth(); }
    int getHeight() const { return source->getHeight(); }

private:
    Ref<LuminanceSource> source;
};

}  // namespace zxing
