#pragma once
// The image every reader receives: a binarizer over a luminance source, with
// the binarised matrix cached once computed.

#include <memory>

#include "zxing/common/Array.h"
#include "zxing/common/Binarizer.h"
#include "zxing/common/BitArray.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/LuminanceSource.h"

namespace zxing {

class BinaryBitmap : public Counted {
public:
    explicit BinaryBitmap(const Ref<Binarizer>& binarizer);
    ~BinaryBitmap() override;

    // The binarizer's row; nothing is cached.
    Ref<BitArray> getBlackRow(int y, Ref<BitArray>& row);
    // Computed by the binarizer on first use (or after the cache was cleared)
    // and cached.
    Ref<BitMatrix> getBlackMatrix();
    // Installs a matrix made elsewhere; an empty handle clears the cache.
    void setBlackMatrix(const Ref<BitMatrix>& matrix);

    int getWidth() const;
    int getHeight() const;
    Ref<LuminanceSource> getLuminanceSource() const;
    Ref<Binarizer> getBinarizer() const { return binarizer; }
    // The grey pixels (the source's matrix).
    std::shared_ptr<SmartArray<char>> getSource() const;

    bool isCropSupported() const;
    // New bitmaps over the binarizer's createBinarizer (a global-histogram
    // binarizer) of the cropped / turned source.
    Ref<BinaryBitmap> crop(int left, int top, int width, int height);
    bool isRotateSupported() const;
    Ref<BinaryBitmap> rotateCounterClockwise();

    // Row y against a sliding 45-pixel window: mode 0 compares with the
    // window mean less 5, any other mode with mean × (1 + deviation / 254).
    // Only pixels 23 .. width - 23 are decided; a black first or last decided
    // pixel also blackens the undecided edge it borders.
    Ref<BitArray> getAdaptiveBlackRow(int y, int mode);
    Ref<BitArray> getBlackMatrixOneRow(int y, Ref<BitArray>& row);

private:
    Ref<Binarizer> binarizer;
    Ref<BitMatrix> matrix;
};

}  // namespace zxing
