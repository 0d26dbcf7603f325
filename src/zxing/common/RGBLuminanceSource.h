#pragma once
// A source made from packed colour pixels (red in the top byte, alpha in the
// bottom byte), or a window over a grey buffer made earlier.

#include "zxing/common/LuminanceSource.h"

namespace zxing {

class RGBLuminanceSource : public LuminanceSource {
public:
    // Converts the first width × height words of pixels to a grey buffer of
    // its own; pixels must hold at least that many words.
    RGBLuminanceSource(int width, int height, const std::shared_ptr<SmartArray<int>>& pixels);
    // A window over a shared grey buffer.
    RGBLuminanceSource(std::shared_ptr<SmartArray<char>> pixels, int dataWidth, int dataHeight, int left, int top,
                       int width, int height);

    std::shared_ptr<SmartArray<char>> getRow(int y, std::shared_ptr<SmartArray<char>>& row) const override;
    // Always a new buffer.
    std::shared_ptr<SmartArray<char>> getMatrix() const override;
    bool isCropSupported() const override { return true; }
    // The window moved by this source's left and top.
    Ref<LuminanceSource> crop(int left, int top, int width, int height) const override;
    Ref<LuminanceSource> padding(int newWidth, int newHeight, int offsetX, int offsetY) const override;

    // Grey value of one packed pixel.
    static unsigned char luminanceOf(uint32_t pixel);
    // The grey buffer of the first width × height words of pixels, as the
    // first constructor makes it; IllegalArgumentException when pixels is
    // too small.
    static std::shared_ptr<SmartArray<char>> luminancesOf(int width, int height,
                                                          const std::shared_ptr<SmartArray<int>>& pixels);

private:
    std::shared_ptr<SmartArray<char>> luminances;
    int dataWidth;
    int dataHeight;
    int left;
    int top;
};

}  // namespace zxing
