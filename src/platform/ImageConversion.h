#pragma once

// Conversions between pictures and pixel buffers: 4:2:0 colour conversion
// (ITU-R BT.601, full range), drawing a picture into a packed buffer,
// rendering a buffer as a picture, and crop-and-scale of a buffer.
// Coordinates have their origin at the top-left corner.

#include <cstddef>
#include <cstdint>

#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"

namespace platform {

// Offsets and clamps of the Y'CbCr samples. Ranges are full (0 to 255), so
// no scaling: luma is taken as Y - lumaBias and chroma as C - chromaBias,
// after clamping the samples to [min, max].
struct YpCbCrPixelRange {
    int lumaBias = 0;
    int chromaBias = 128;
    int lumaMin = 0;
    int lumaMax = 255;
    int chromaMin = 0;
    int chromaMax = 255;
};

// Plain full range: a neutral-chroma sample gives R = G = B = Y.
inline constexpr YpCbCrPixelRange kFullRangePixelRange{};
// The range of the image helpers' 4:2:0 conversions (the vImage setting):
// luma clamped to 1 ... 255.
inline constexpr YpCbCrPixelRange kVImageFullRangePixelRange{0, 128, 1, 255, 0, 255};

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};
struct YCbCr8 {
    std::uint8_t y = 0, cb = 128, cr = 128;
    bool operator==(const YCbCr8&) const = default;
};

// BT.601 full range, 16-bit fixed point, rounded to nearest and clamped.
Rgb8 ycbcrToRgb(int y, int cb, int cr, const YpCbCrPixelRange& range = kFullRangePixelRange);
YCbCr8 rgbToYcbcr(int r, int g, int b, const YpCbCrPixelRange& range = kFullRangePixelRange);

// The top-left width x height pixels of a 4:2:0 buffer as A, R, G, B bytes
// with the given alpha. False (nothing written) when the buffer is not 4:2:0,
// the size is not positive or larger than the buffer, or dst is null.
bool convert420ToARGB8888(const CVPixelBuffer& src, int width, int height, std::uint8_t alpha, std::uint8_t* dst,
                          std::size_t dstBytesPerRow, const YpCbCrPixelRange& range = kFullRangePixelRange);

// A, R, G, B bytes to a new 4:2:0 buffer; each chroma sample is the rounded
// mean of the pixels of its 2 x 2 block. Alpha is ignored.
CVPixelBufferPtr convertARGB8888To420(const std::uint8_t* argb, int width, int height, std::size_t bytesPerRow,
                                      const YpCbCrPixelRange& range = kFullRangePixelRange, Error* error = nullptr);

// Renders the rectangle (0, 0, width, height) of a 4:2:0, BGRA or ARGB
// buffer as a new picture; pixels beyond the buffer are transparent. The
// buffer is read without needing a lock, as a renderer does.
UIImagePtr renderPixelBuffer(const CVPixelBuffer& src, int width, int height, Error* error = nullptr);

// A new packed buffer (ARGB32 or BGRA32) of the picture's size holding the
// picture with premultiplied colours.
CVPixelBufferPtr pixelBufferFromImage(const UIImage& image, PixelFormat format = PixelFormat::ARGB32,
                                      Error* error = nullptr);

// Crops the buffer to `crop` and scales the part to outWidth x outHeight
// (bilinear, edges clamped) into a new buffer of the same format. Null when
// the rectangle does not lie inside the buffer or a size is not positive.
CVPixelBufferPtr cropAndScalePixelBuffer(const CVPixelBuffer& src, const Rect& crop, int outWidth, int outHeight,
                                         Error* error = nullptr);

}  // namespace platform
