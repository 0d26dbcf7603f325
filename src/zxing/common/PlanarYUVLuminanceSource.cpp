/*
 * Serves rows, matrices, crops, padded copies and thumbnails from a rectangular window over a
 * shared grey buffer. Window pixel (x, y) is byte (top + y) * dataWidth + left + x of that buffer.
 * A crop shares the buffer with its parent, so mirroring, or a write into a full-size matrix,
 * shows in every source that holds it; padding allocates a new canvas instead. Sources made here
 * go through the constructor, which checks the window before it touches a byte.
 */
#include "zxing/common/PlanarYUVLuminanceSource.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "zxing/common/Exception.h"

namespace zxing {

PlanarYUVLuminanceSource::PlanarYUVLuminanceSource(std::shared_ptr<SmartArray<char>> yuvData, int dataWidth,
                                                   int dataHeight, int left, int top, int width, int height,
                                                   bool reverseHorizontal)
    : LuminanceSource(width, height),
      yuvData(std::move(yuvData)),
      dataWidth(dataWidth),
      dataHeight(dataHeight),
      left(left),
      top(top) {
    // Uses the member because the parameter of the same name was emptied by the move above. The
    // check has to come before the mirroring, which indexes the buffer without any bounds test.
    checkWindow(this->yuvData, dataWidth, dataHeight, left, top, width, height);
    if (reverseHorizontal) this->reverseHorizontal(width, height);
}

// Swaps pixels from both ends of each window row towards the middle. With width 5, columns 0 and 4
// then 1 and 3 change places and column 2 stays. Bytes outside the window are untouched, and a
// second call on the same window would undo the first.
void PlanarYUVLuminanceSource::reverseHorizontal(int width, int height) {
    char* data = yuvData->data();
    for (int y = 0; y < height; ++y) {
        char* row = data + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(dataWidth) +
                    static_cast<std::size_t>(left);
        for (int k = 0; k < width / 2; ++k) std::swap(row[k], row[width - 1 - k]);
    }
}

std::shared_ptr<SmartArray<char>> PlanarYUVLuminanceSource::getRow(int y,
                                                                   std::shared_ptr<SmartArray<char>>& row) const {
    return readWindowRow(yuvData, dataWidth, left, top, y, row);
}

std::shared_ptr<SmartArray<char>> PlanarYUVLuminanceSource::getMatrix() const {
    // The whole buffer is handed out as is: callers that write into it write
    // into the source.
    if (getWidth() == dataWidth && getHeight() == dataHeight) return yuvData;
    return copyWindow(yuvData, dataWidth, left, top);
}

Ref<LuminanceSource> PlanarYUVLuminanceSource::crop(int left, int top, int width, int height) const {
    // Offsets add up, so nested crops stay relative to the buffer: left 10 within a window at left
    // 30 starts at column 40. Mirroring is false because the shared bytes already carry it; true
    // would flip them for every holder.
    return Ref<LuminanceSource>(new PlanarYUVLuminanceSource(yuvData, dataWidth, dataHeight, this->left + left,
                                                             this->top + top, width, height, false));
}

Ref<LuminanceSource> PlanarYUVLuminanceSource::padding(int newWidth, int newHeight, int offsetX,
                                                       int offsetY) const {
    return padBuffer(yuvData, dataWidth, dataHeight, left, top, newWidth, newHeight, offsetX, offsetY);
}

Ref<LuminanceSource> PlanarYUVLuminanceSource::padBuffer(const std::shared_ptr<SmartArray<char>>& buffer,
                                                         int dataWidth, int dataHeight, int left, int top,
                                                         int newWidth, int newHeight, int offsetX, int offsetY) {
    // A square buffer counts as landscape, so only offsetY moves it.
    const bool portrait = dataHeight > dataWidth;
    // The copy below writes the whole buffer into the canvas: refuse a
    // canvas or offset that would put any of it outside.
    bool fits;
    // The sums are 64-bit so that a huge offset cannot wrap to a small value and pass. A 480 × 640
    // buffer at offsetX 80 needs a canvas at least 560 wide and 640 high.
    if (portrait)
        fits = offsetX >= 0 && static_cast<int64_t>(offsetX) + dataWidth <= newWidth && dataHeight <= newHeight;
    else
        fits = newWidth == dataWidth && offsetY >= 0 && static_cast<int64_t>(offsetY) + dataHeight <= newHeight;
    if (!fits || static_cast<int64_t>(newWidth) * newHeight > INT32_MAX)
        throw IllegalArgumentException("Padding target is too small for the image.");

    auto canvas = std::make_shared<SmartArray<char>>(newWidth * newHeight);
    const char* src = buffer->data();
    char* dst = canvas->data();
    if (portrait) {
        // Canvas rows may be wider than buffer rows, so each row is copied alone, to byte row *
        // newWidth + offsetX.
        for (int row = 0; row < dataHeight; ++row)
            std::memcpy(dst + offsetX + static_cast<std::size_t>(row) * static_cast<std::size_t>(newWidth),
                        src + static_cast<std::size_t>(row) * static_cast<std::size_t>(dataWidth),
                        static_cast<std::size_t>(dataWidth));
        return Ref<LuminanceSource>(
            new PlanarYUVLuminanceSource(canvas, newWidth, newHeight, left, top, newWidth, newHeight, false));
    }
    // Equal widths make the rows line up, so one copy starting at row offsetY places them all.
    std::memcpy(dst + static_cast<std::size_t>(offsetY) * static_cast<std::size_t>(newWidth), src,
                static_cast<std::size_t>(dataWidth) * static_cast<std::size_t>(dataHeight));
    return Ref<LuminanceSource>(
        new PlanarYUVLuminanceSource(canvas, dataWidth, newHeight, left, top, dataWidth, newHeight, false));
}

// Takes window pixel (2x, 2y) for thumbnail pixel (x, y), without averaging. A width of 5 gives 2
// columns, read from columns 0 and 2.
std::shared_ptr<SmartArray<int>> PlanarYUVLuminanceSource::renderThumbnail() const {
    const int width = getThumbnailWidth();
    const int height = getThumbnailHeight();
    auto pixels = std::make_shared<SmartArray<int>>(width * height);
    // Plain char may be signed; a grey of 200 would then sign-extend and spill into the upper
    // bytes of the colour word.
    const unsigned char* src = reinterpret_cast<const unsigned char*>(yuvData->data());
    int32_t* dst = pixels->data();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = src + static_cast<std::size_t>(top + 2 * y) * static_cast<std::size_t>(dataWidth) +
                                   static_cast<std::size_t>(left);
        for (int x = 0; x < width; ++x) {
            uint32_t grey = row[2 * x];
            // The multiplication repeats the grey in the three low bytes: 0x80 becomes 0x00808080,
            // then 0xFF808080 with the top byte set.
            dst[y * width + x] = static_cast<int32_t>(0xFF000000u | (grey * 0x00010101u));
        }
    }
    return pixels;
}

}  // namespace zxing
