/*
 * Turns packed colour pixels into one grey byte each and serves windows over the result. The pixel
 * constructor converts everything at once through luminancesOf, so later rows, matrices and crops
 * read grey bytes only, and crops share that buffer. Fully opaque blocks take a branch-free loop;
 * other pixels go through luminanceOf, which gives the same value for an opaque pixel. Padding is
 * delegated to PlanarYUVLuminanceSource, so a padded source is of that class.
 */
#include "zxing/common/RGBLuminanceSource.h"

#include <cstdint>
#include <utility>

#include "zxing/common/BufferPool.h"
#include "zxing/common/Exception.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace zxing {

unsigned char RGBLuminanceSource::luminanceOf(uint32_t pixel) {
    uint32_t r = (pixel >> 24) & 0xFFu;
    uint32_t g = (pixel >> 16) & 0xFFu;
    uint32_t b = (pixel >> 8) & 0xFFu;
    const uint32_t a = pixel & 0xFFu;
    // Alpha 0 must be kept out of the divisions below; its colour is cleared, which leads to the
    // white return at the end.
    if (a != 255) {
        if (a == 0) {
            r = g = b = 0;
        } else {
            // Undo premultiplied alpha: floor(256 * c / a), may exceed 255.
            if (r != 0) r = ((r << 20) / (4 * a)) >> 10;
            // For g = 64 and a = 128, 67108864 / 512 is 131072, and the last shift leaves 128.
            // Even 255 << 20 fits in 32 bits.
            if (g != 0) g = ((g << 20) / (4 * a)) >> 10;
            if (b != 0) b = ((b << 20) / (4 * a)) >> 10;
        }
    }
    // The weights add up to 1024 and the 512 rounds to nearest: pure opaque red, 255, gives 78542
    // >> 10 = 76.
    uint32_t grey = (r == g && g == b) ? r : (306 * r + 601 * g + 117 * b + 512) >> 10;
    // A channel of 255 with alpha 128 was scaled to 510, which the cast to a byte would otherwise
    // wrap to 254.
    if (grey >= 255) grey = 255;
    // Fully transparent reads as white.
    if (grey == 0 && a == 0) return 255;
    return static_cast<unsigned char>(grey);
}

namespace {

constexpr int kBlock = 32;

// Grey values of kBlock opaque pixels, without branches: the weighted sum
// alone (it gives r for r = g = b and never exceeds 255).
void opaqueBlock(const uint32_t* block, unsigned char* out) {
    for (int k = 0; k < kBlock; ++k) {
        const uint32_t pixel = block[k];
        const uint32_t r = pixel >> 24, g = (pixel >> 16) & 0xFFu, b = (pixel >> 8) & 0xFFu;
        out[k] = static_cast<unsigned char>((306 * r + 601 * g + 117 * b + 512) >> 10);
    }
}

}  // namespace

std::shared_ptr<SmartArray<char>> RGBLuminanceSource::luminancesOf(int width, int height,
                                                                   const std::shared_ptr<SmartArray<int>>& pixels) {
    // The product is 64-bit so that the limit is tested on the true count. The signs need their
    // own test, since -2 × -3 would pass as 6, and the null test must come before size_ is read.
    const int64_t count = static_cast<int64_t>(width) * height;
    if (width < 0 || height < 0 || count > INT32_MAX || !pixels || pixels->size_ < count)
        throw IllegalArgumentException("Pixel array is smaller than width × height.");
    // Every byte is written below.
    auto grey = common::makeRecycledSharedArray<char>(static_cast<int>(count));
    // Read as unsigned, because a pixel with red of 128 or more is a negative int and its right
    // shift would drag in sign bits.
    const uint32_t* src = reinterpret_cast<const uint32_t*>(pixels->data());
    unsigned char* dst = reinterpret_cast<unsigned char*>(grey->data());
    // Blocks of opaque pixels (every photo) take the fast loop.
    int64_t i = 0;
    // Runs while a full block remains: 70 pixels make two blocks and leave 6 for the last loop.
    for (; i + kBlock <= count; i += kBlock) {
        const uint32_t* block = src + i;
        // The AND keeps a low byte of 0xFF only if all alphas in the block are 255; a single 0xFE
        // sends the whole block to the slower loop.
        uint32_t alpha = 0xFFu;
        for (int64_t k = 0; k < kBlock; ++k) alpha &= block[k];
        unsigned char* out = dst + i;
        if ((alpha & 0xFFu) == 0xFFu) {
            opaqueBlock(block, out);
        } else {
            for (int64_t k = 0; k < kBlock; ++k) out[k] = luminanceOf(block[k]);
        }
    }
    for (; i < count; ++i) dst[i] = luminanceOf(src[i]);
    return grey;
}

// Needs no window check: the window is the whole buffer that luminancesOf has just sized, and bad
// dimensions throw there.
RGBLuminanceSource::RGBLuminanceSource(int width, int height, const std::shared_ptr<SmartArray<int>>& pixels)
    : LuminanceSource(width, height),
      luminances(luminancesOf(width, height, pixels)),
      dataWidth(width),
      dataHeight(height),
      left(0),
      top(0) {}

RGBLuminanceSource::RGBLuminanceSource(std::shared_ptr<SmartArray<char>> pixels, int dataWidth, int dataHeight,
                                       int left, int top, int width, int height)
    : LuminanceSource(width, height),
      luminances(std::move(pixels)),
      dataWidth(dataWidth),
      dataHeight(dataHeight),
      left(left),
      top(top) {
    // Checks the member, since the pixels parameter was emptied by the move.
    checkWindow(luminances, dataWidth, dataHeight, left, top, width, height);
}

std::shared_ptr<SmartArray<char>> RGBLuminanceSource::getRow(int y, std::shared_ptr<SmartArray<char>>& row) const {
    return readWindowRow(luminances, dataWidth, left, top, y, row);
}

std::shared_ptr<SmartArray<char>> RGBLuminanceSource::getMatrix() const {
    return copyWindow(luminances, dataWidth, left, top);
}

Ref<LuminanceSource> RGBLuminanceSource::crop(int left, int top, int width, int height) const {
    // The grey bytes are shared, not converted again, and the offsets add up so that a crop of a
    // crop still counts from the buffer's corner.
    return Ref<LuminanceSource>(new RGBLuminanceSource(luminances, dataWidth, dataHeight, this->left + left,
                                                       this->top + top, width, height));
}

Ref<LuminanceSource> RGBLuminanceSource::padding(int newWidth, int newHeight, int offsetX, int offsetY) const {
    return PlanarYUVLuminanceSource::padBuffer(luminances, dataWidth, dataHeight, left, top, newWidth, newHeight,
                                               offsetX, offsetY);
}

}  // namespace zxing
