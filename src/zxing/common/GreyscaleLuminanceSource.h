#pragma once
// A window over a shared grey buffer that can be cropped and turned.

#include "zxing/common/LuminanceSource.h"

namespace zxing {

class GreyscaleLuminanceSource : public LuminanceSource {
public:
    GreyscaleLuminanceSource(std::shared_ptr<SmartArray<char>> greyData, int dataWidth, int dataHeight, int left,
                             int top, int width, int height);

    std::shared_ptr<SmartArray<char>> getRow(int y, std::shared_ptr<SmartArray<char>>& row) const override;
    // Always a new buffer.
    std::shared_ptr<SmartArray<char>> getMatrix() const override;
    bool isCropSupported() const override { return true; }
    // The rectangle is taken in buffer coordinates, not moved by this
    // source's left and top.
    Ref<LuminanceSource> crop(int left, int top, int width, int height) const override;
    bool isRotateSupported() const override { return true; }
    // A GreyscaleRotatedLuminanceSource over the same buffer.
    Ref<LuminanceSource> rotateCounterClockwise() const override;

private:
    std::shared_ptr<SmartArray<char>> greyData;
    int dataWidth;
    int dataHeight;
    int left;
    int top;
};

}  // namespace zxing
