#pragma once
// A window over a shared grey buffer (the luminance plane of a frame): the
// pipeline's working source.

#include "zxing/common/LuminanceSource.h"

namespace zxing {

class PlanarYUVLuminanceSource : public LuminanceSource {
public:
    // The buffer is shared, not copied. With reverseHorizontal every window
    // row is mirrored in place, so all holders of the buffer see it mirrored.
    PlanarYUVLuminanceSource(std::shared_ptr<SmartArray<char>> yuvData, int dataWidth, int dataHeight, int left,
                             int top, int width, int height, bool reverseHorizontal);

    std::shared_ptr<SmartArray<char>> getRow(int y, std::shared_ptr<SmartArray<char>>& row) const override;
    // The source's own buffer (no copy) when the window is the whole buffer;
    // writing into it writes into the source.
    std::shared_ptr<SmartArray<char>> getMatrix() const override;
    bool isCropSupported() const override { return true; }
    // The window moved by this source's left and top.
    Ref<LuminanceSource> crop(int left, int top, int width, int height) const override;
    Ref<LuminanceSource> padding(int newWidth, int newHeight, int offsetX, int offsetY) const override;

    // Opaque grey colour words (0xFF in the top byte) of every second pixel
    // of every second row.
    std::shared_ptr<SmartArray<int>> renderThumbnail() const;
    int getThumbnailWidth() const { return getWidth() / 2; }
    int getThumbnailHeight() const { return getHeight() / 2; }

    // The whole buffer placed in a black canvas of newWidth × newHeight:
    // a portrait buffer (taller than wide) at column offsetX of the same
    // rows, otherwise at row offsetY, which needs newWidth == dataWidth.
    static Ref<LuminanceSource> padBuffer(const std::shared_ptr<SmartArray<char>>& buffer, int dataWidth,
                                          int dataHeight, int left, int top, int newWidth, int newHeight,
                                          int offsetX, int offsetY);

private:
    void reverseHorizontal(int width, int height);

    std::shared_ptr<SmartArray<char>> yuvData;
    int dataWidth;
    int dataHeight;
    int left;
    int top;
};

}  // namespace zxing
