#pragma once

// Conversions between the platform's pictures and pixel buffers and the
// buffers the decode engine takes, plus the temporary-directory helpers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"

class ImageHelper {
public:
    ImageHelper() = delete;

    // Draws the picture into pixel words, one per pixel, rows top to bottom:
    // red in the top byte, then green and blue, alpha in the bottom byte,
    // colours premultiplied. `out` must hold width x height words; all of
    // them are written. False for no picture or a buffer that is too small.
    static bool GetImageRefBitmapData(const platform::CGImagePtr& image, std::span<std::uint32_t> out);
    // The grey values the engine takes from those words (one byte per pixel,
    // rows top to bottom), computed straight from the picture: the same
    // bytes without the word buffer. `out` must hold width x height bytes;
    // all of them are written. False for no picture or a buffer that is too
    // small.
    static bool GetImageRefGreyData(const platform::CGImagePtr& image, std::span<std::uint8_t> out);

    // A pixel buffer that views the rectangle of a locked 4:2:0 (or packed)
    // buffer without copying. The rectangle is taken in whole pixels; it must
    // lie inside the buffer (nothing is returned otherwise, and for a buffer
    // that is not locked). The view keeps the source alive; the caller keeps
    // the source locked while it reads the view.
    static platform::CVPixelBufferPtr createBuffer(const platform::CVPixelBufferPtr& buffer, const platform::Rect& rect);

    // Renders the rectangle (0, 0, width, height) of a 4:2:0 buffer as a new
    // picture (pixels beyond the buffer are transparent).
    static platform::CGImagePtr yuv420ToImageRef(const platform::CVPixelBufferPtr& buffer, platform::Size size);

    // A grey picture of the caller's bytes (bytesPerRow 0: packed rows).
    // Nothing when the bytes do not cover the size.
    static platform::CGImagePtr yuv420ToGrayImageRef(std::span<const std::uint8_t> bytes, platform::Size size,
                                                     std::size_t bytesPerRow);

    // The top-left size of a 4:2:0 buffer as A, R, G, B bytes (alpha 255),
    // with the luma clamped to 1 ... 255. Empty when the conversion fails.
    static std::vector<std::uint8_t> yuv420ToBitmapARGB(const platform::CVPixelBufferPtr& buffer, platform::Size size);

    // The luma plane (one byte per pixel, packed rows) of the picture's
    // 4:2:0 form, taken from its premultiplied colours. Empty for no picture.
    static std::vector<std::uint8_t> UIImageToYUV420_Y(const platform::UIImagePtr& image);

    // A picture of premultiplied R, G, B, A bytes (4 x width per row) at the
    // main screen's scale. Nothing, with a line on standard error, when the
    // size is not allowed or the bytes do not cover it.
    static platform::UIImagePtr convertBitmapRGBA8ToUIImage(std::span<const std::uint8_t> rgba, std::int32_t width,
                                                            std::int32_t height);

    // Removes everything inside the temporary directory; failures are
    // ignored.
    static void clearTemporaryDirectory();

    // Writes the picture as PNG to the file of that name in the temporary
    // directory, atomically. False when there is no picture, the name would
    // leave the temporary directory, or the file could not be written.
    static bool saveImage(const platform::UIImagePtr& image, const std::string& name);
};
