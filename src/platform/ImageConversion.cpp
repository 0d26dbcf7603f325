/*
 * Moves pixels between biplanar 4:2:0 buffers, packed ARGB or BGRA buffers, raw ARGB memory and
 * UIImage, and crops and scales buffers within their own format. The two colour functions do the
 * fixed-point matrix work for single pixels, and the 4:2:0 loops call them. Buffer memory is
 * reached through plane views that take no lock, so access has to be coordinated by whoever calls.
 * Arguments are checked before pixels are written; a refusal gives false or null, and the
 * functions returning pointers also report an error. Packed buffers hold premultiplied colour
 * while UIImage holds straight colour, so the alpha conversion happens on the way between those
 * two.
 */
#include "platform/ImageConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

// Plane memory without the lock: a renderer locks for itself.
struct PixelBufferAccess {
    // A borrowed view: it owns nothing and is usable only while the buffer's memory lives. Rows
    // must be stepped by bytesPerRow, not by width, since a row may end in padding. The base
    // pointer is writable even when the view comes from a const buffer, so readers must take care
    // not to write through it.
    struct PlaneView {
        std::uint8_t* base;
        int width;
        int height;
        std::size_t bytesPerRow;
    };
    // The index is not checked; callers ask for plane 1 only after establishing that the format
    // has two planes, or loop up to planes().
    static PlaneView plane(const CVPixelBuffer& b, std::size_t i) {
        const auto& p = b.planes_[i];
        return {p.base, p.width, p.height, p.bytesPerRow};
    }
    static std::size_t planes(const CVPixelBuffer& b) { return b.planes_.size(); }
};

namespace {

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Saturates rather than wraps: a plain cast would turn 260 into 4, a bright pixel into a nearly
// black one.
std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(clampInt(v, 0, 255)); }

}  // namespace

// Works in 16.16 fixed point: coefficients are scaled by 65536, and adding 32768 before the shift
// rounds to nearest. With v = 100, red gains (9188100 + 32768) >> 16 = 140 and green gets -71. The
// shift of a negative sum must round downwards for this to hold. Samples are clamped to the range
// before the bias is removed, and the results once more, because strong chroma can push a channel
// outside 0 to 255.
Rgb8 ycbcrToRgb(int y, int cb, int cr, const YpCbCrPixelRange& range) {
    const int yy = clampInt(y, range.lumaMin, range.lumaMax) - range.lumaBias;
    const int u = clampInt(cb, range.chromaMin, range.chromaMax) - range.chromaBias;
    const int v = clampInt(cr, range.chromaMin, range.chromaMax) - range.chromaBias;
    // R = Y + 1.402 Cr, G = Y - 0.344136 Cb - 0.714136 Cr, B = Y + 1.772 Cb.
    // The rounding constant keeps a neutral sample exact.
    return Rgb8{clampByte(yy + ((91881 * v + 32768) >> 16)),
                clampByte(yy + ((-22554 * u - 46802 * v + 32768) >> 16)),
                clampByte(yy + ((116130 * u + 32768) >> 16))};
}

YCbCr8 rgbToYcbcr(int r, int g, int b, const YpCbCrPixelRange& range) {
    // Each row of coefficients sums to 65536 (luma) or 0 (chroma), so grey
    // maps to neutral chroma exactly.
    const int y = (19595 * r + 38470 * g + 7471 * b + 32768) >> 16;
    // Both chroma values are signed around 0 here; the bias is added below.
    const int cb = (-11059 * r - 21709 * g + 32768 * b + 32768) >> 16;
    const int cr = (32768 * r - 27439 * g - 5329 * b + 32768) >> 16;
    // Clamping has to come before the narrowing cast. Pure blue gives cb = (32768 * 255 + 32768)
    // >> 16 = 128, which with a bias of 128 makes 256 and would wrap to 0 in a byte.
    return YCbCr8{static_cast<std::uint8_t>(clampInt(y + range.lumaBias, range.lumaMin, range.lumaMax)),
                  static_cast<std::uint8_t>(clampInt(cb + range.chromaBias, range.chromaMin, range.chromaMax)),
                  static_cast<std::uint8_t>(clampInt(cr + range.chromaBias, range.chromaMin, range.chromaMax))};
}

// Converts the top left width by height part of the source, without scaling, and gives every pixel
// the same alpha. When it returns false, dst is untouched. Bytes beyond width * 4 in a destination
// row are left as they were.
bool convert420ToARGB8888(const CVPixelBuffer& src, int width, int height, std::uint8_t alpha, std::uint8_t* dst,
                          std::size_t dstBytesPerRow, const YpCbCrPixelRange& range) {
    if (src.pixelFormat() != PixelFormat::BiPlanar420FullRange || dst == nullptr) return false;
    if (width <= 0 || height <= 0 || width > src.width() || height > src.height()) return false;
    if (dstBytesPerRow < static_cast<std::size_t>(width) * 4) return false;
    const auto luma = PixelBufferAccess::plane(src, 0);
    const auto chroma = PixelBufferAccess::plane(src, 1);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* yRow = luma.base + static_cast<std::size_t>(y) * luma.bytesPerRow;
        const std::uint8_t* cRow = chroma.base + static_cast<std::size_t>(y / 2) * chroma.bytesPerRow;
        std::uint8_t* out = dst + static_cast<std::size_t>(y) * dstBytesPerRow;
        for (int x = 0; x < width; ++x, out += 4) {
            // One Cb, Cr pair serves a block of two by two pixels and is repeated, not
            // interpolated. Dividing before multiplying finds the start of the pair: x = 2 and x =
            // 3 both read bytes 2 and 3.
            const std::uint8_t* c = cRow + static_cast<std::size_t>(x / 2) * 2;
            const Rgb8 rgb = ycbcrToRgb(yRow[x], c[0], c[1], range);
            out[0] = alpha;
            out[1] = rgb.r;
            out[2] = rgb.g;
            out[3] = rgb.b;
        }
    }
    return true;
}

// The alpha byte p[0] is not used, so transparent pixels contribute their stored colour unchanged.
// A bytesPerRow of 0 means tightly packed rows.
CVPixelBufferPtr convertARGB8888To420(const std::uint8_t* argb, int width, int height, std::size_t bytesPerRow,
                                      const YpCbCrPixelRange& range, Error* error) {
    // A negative width counts as 0 here, since casting it to size_t would give an enormous stride.
    // The width itself goes on unchanged to the buffer's creation.
    if (bytesPerRow == 0) bytesPerRow = static_cast<std::size_t>(width > 0 ? width : 0) * 4;
    if (argb == nullptr || bytesPerRow < static_cast<std::size_t>(width > 0 ? width : 0) * 4) {
        setError(error, kPixelBufferErrorDomain, kCVReturnInvalidArgument, "Missing pixels or bytes per row too small");
        return nullptr;
    }
    CVPixelBufferPtr out = CVPixelBuffer::create(PixelFormat::BiPlanar420FullRange, width, height, error);
    if (!out) return nullptr;
    const auto luma = PixelBufferAccess::plane(*out, 0);
    const auto chroma = PixelBufferAccess::plane(*out, 1);
    const auto at = [&](int x, int y) { return argb + static_cast<std::size_t>(y) * bytesPerRow + static_cast<std::size_t>(x) * 4; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = at(x, y);
            luma.base[static_cast<std::size_t>(y) * luma.bytesPerRow + static_cast<std::size_t>(x)] =
                rgbToYcbcr(p[1], p[2], p[3], range).y;
        }
    }
    // Chroma is taken from the mean RGB of each two by two block. At an odd right or bottom edge
    // the block is cut short, and only pixels inside the picture are counted: a corner block may
    // have n = 1.
    for (int cy = 0; cy < chroma.height; ++cy) {
        for (int cx = 0; cx < chroma.width; ++cx) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = cx * 2 + dx, y = cy * 2 + dy;
                    if (x >= width || y >= height) continue;
                    const std::uint8_t* p = at(x, y);
                    r += p[1];
                    g += p[2];
                    b += p[3];
                    ++n;
                }
            }
            // Adding n / 2 rounds the mean: 10, 20, 20 and 21 sum to 71, and (71 + 2) / 4 = 18.
            // The division needs n above 0, which holds while the chroma plane is no larger than
            // half the picture, rounded up.
            const YCbCr8 c = rgbToYcbcr((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n, range);
            std::uint8_t* dst = chroma.base + static_cast<std::size_t>(cy) * chroma.bytesPerRow + static_cast<std::size_t>(cx) * 2;
            dst[0] = c.cb;
            dst[1] = c.cr;
        }
    }
    return out;
}

// Copies at original size into a picture of the requested size: a larger source is cut at the
// right and bottom, and a smaller one leaves the rest transparent black, from the zero fill.
UIImagePtr renderPixelBuffer(const CVPixelBuffer& src, int width, int height, Error* error) {
    if (!UIImage::validDimensions(width, height)) {
        setError(error, kImageErrorDomain, kImageErrorInvalidArgument, "Invalid render size");
        return nullptr;
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    const int w = std::min(width, src.width()), h = std::min(height, src.height());
    const auto p0 = PixelBufferAccess::plane(src, 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        const std::uint8_t* row = p0.base + static_cast<std::size_t>(y) * p0.bytesPerRow;
        switch (src.pixelFormat()) {
            case PixelFormat::BiPlanar420FullRange: {
                const auto p1 = PixelBufferAccess::plane(src, 1);
                const std::uint8_t* cRow = p1.base + static_cast<std::size_t>(y / 2) * p1.bytesPerRow;
                for (int x = 0; x < w; ++x, out += 4) {
                    const std::uint8_t* c = cRow + static_cast<std::size_t>(x / 2) * 2;
                    const Rgb8 rgb = ycbcrToRgb(row[x], c[0], c[1]);
                    out[0] = rgb.r;
                    out[1] = rgb.g;
                    out[2] = rgb.b;
                    out[3] = 255;
                }
                break;
            }
            case PixelFormat::BGRA32:
                for (int x = 0; x < w; ++x, out += 4, row += 4) {
                    // UIImage takes straight colour, so the premultiplied channels are divided by
                    // their alpha again while the byte order changes from BGRA to RGBA.
                    out[0] = unpremultiplyChannel(row[2], row[3]);
                    out[1] = unpremultiplyChannel(row[1], row[3]);
                    out[2] = unpremultiplyChannel(row[0], row[3]);
                    out[3] = row[3];
                }
                break;
            case PixelFormat::ARGB32:
                for (int x = 0; x < w; ++x, out += 4, row += 4) {
                    out[0] = unpremultiplyChannel(row[1], row[0]);
                    out[1] = unpremultiplyChannel(row[2], row[0]);
                    out[2] = unpremultiplyChannel(row[3], row[0]);
                    out[3] = row[0];
                }
                break;
        }
    }
    return std::make_shared<const UIImage>(width, height, std::move(rgba), 1.0);
}

// The reverse of the packed cases in renderPixelBuffer: straight RGBA is premultiplied and
// reordered. Planar formats are refused before a buffer is created.
CVPixelBufferPtr pixelBufferFromImage(const UIImage& image, PixelFormat format, Error* error) {
    if (format != PixelFormat::ARGB32 && format != PixelFormat::BGRA32) {
        setError(error, kPixelBufferErrorDomain, kCVReturnInvalidPixelFormat, "Pictures are drawn into packed buffers only");
        return nullptr;
    }
    CVPixelBufferPtr out = CVPixelBuffer::create(format, image.width(), image.height(), error);
    if (!out) return nullptr;
    const auto plane = PixelBufferAccess::plane(*out, 0);
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* dst = plane.base + static_cast<std::size_t>(y) * plane.bytesPerRow;
        for (int x = 0; x < image.width(); ++x, dst += 4) {
            const std::uint8_t* p = image.pixel(x, y);
            const std::uint8_t r = premultiplyChannel(p[0], p[3]);
            const std::uint8_t g = premultiplyChannel(p[1], p[3]);
            const std::uint8_t b = premultiplyChannel(p[2], p[3]);
            if (format == PixelFormat::ARGB32) {
                dst[0] = p[3];
                dst[1] = r;
                dst[2] = g;
                dst[3] = b;
            } else {
                dst[0] = b;
                dst[1] = g;
                dst[2] = r;
                dst[3] = p[3];
            }
        }
    }
    return out;
}

namespace {

// Bilinear resampling of one plane part with `channels` interleaved samples.
void resamplePlane(const PixelBufferAccess::PlaneView& src, double cx, double cy, double cw, double ch,
                   const PixelBufferAccess::PlaneView& dst, int channels) {
    // The first and last source samples the crop touches, even partly: a crop from 2.5 with width
    // 3 uses columns 2 to 5. Blending stays within them, so colour from outside the crop cannot
    // bleed in at the edges. The outer max keeps the upper limit from falling below the lower one,
    // as std::clamp requires.
    const int loX = std::max(0, static_cast<int>(std::floor(cx)));
    const int loY = std::max(0, static_cast<int>(std::floor(cy)));
    const int hiX = std::max(loX, std::min(src.width - 1, static_cast<int>(std::ceil(cx + cw)) - 1));
    const int hiY = std::max(loY, std::min(src.height - 1, static_cast<int>(std::ceil(cy + ch)) - 1));
    for (int oy = 0; oy < dst.height; ++oy) {
        // Maps pixel centres to pixel centres, hence the added and subtracted half. Reducing 4
        // rows to 2 samples at 0.5 and 2.5, an even blend of two rows each; at equal size the
        // positions fall exactly on source rows. Enlarging 2 rows to 4 starts at -0.25, which the
        // clamp moves to 0.
        const double sy = std::clamp(cy + (oy + 0.5) * ch / dst.height - 0.5, static_cast<double>(loY),
                                     static_cast<double>(hiY));
        const int y0 = static_cast<int>(std::floor(sy));
        // On the last usable row both rows are the same, so nothing past the limit is read.
        const int y1 = std::min(y0 + 1, hiY);
        const double fy = sy - y0;
        const std::uint8_t* r0 = src.base + static_cast<std::size_t>(y0) * src.bytesPerRow;
        const std::uint8_t* r1 = src.base + static_cast<std::size_t>(y1) * src.bytesPerRow;
        std::uint8_t* out = dst.base + static_cast<std::size_t>(oy) * dst.bytesPerRow;
        for (int ox = 0; ox < dst.width; ++ox) {
            const double sx = std::clamp(cx + (ox + 0.5) * cw / dst.width - 0.5, static_cast<double>(loX),
                                         static_cast<double>(hiX));
            const int x0 = static_cast<int>(std::floor(sx));
            const int x1 = std::min(x0 + 1, hiX);
            const double fx = sx - x0;
            for (int c = 0; c < channels; ++c) {
                const double v00 = r0[x0 * channels + c], v01 = r0[x1 * channels + c];
                const double v10 = r1[x0 * channels + c], v11 = r1[x1 * channels + c];
                // The four weights sum to 1. In packed formats alpha is blended like the colours,
                // which suits premultiplied pixels: transparent ones add no colour of their own.
                const double v = (v00 * (1 - fx) + v01 * fx) * (1 - fy) + (v10 * (1 - fx) + v11 * fx) * fy;
                out[ox * channels + c] = clampByte(static_cast<int>(std::lround(v)));
            }
        }
    }
}

}  // namespace

// Stretches the crop to the output size, so proportions change when the two differ in shape. The
// format is kept, which lets planes be paired by index.
CVPixelBufferPtr cropAndScalePixelBuffer(const CVPixelBuffer& src, const Rect& cropRect, int outWidth, int outHeight,
                                         Error* error) {
    const Rect crop = cropRect.standardized();
    const Rect bounds{0, 0, static_cast<double>(src.width()), static_cast<double>(src.height())};
    // Written as !(x > 0) so that a NaN size is refused too, which x <= 0 would let through.
    if (!(crop.width > 0) || !(crop.height > 0) || !bounds.contains(crop) || outWidth <= 0 || outHeight <= 0) {
        setError(error, kPixelBufferErrorDomain, kCVReturnInvalidArgument, "Crop rectangle or scale size invalid");
        return nullptr;
    }
    CVPixelBufferPtr out = CVPixelBuffer::create(src.pixelFormat(), outWidth, outHeight, error);
    if (!out) return nullptr;
    for (std::size_t i = 0; i < PixelBufferAccess::planes(src); ++i) {
        const bool chroma = src.isPlanar() && i == 1;
        // Chroma has half the resolution in both directions, so the crop is halved for it: x = 10
        // and width 20 become 5 and 10. Fractions from odd values are kept and resolved by the
        // resampling.
        const double div = chroma ? 2.0 : 1.0;
        // Channels are one byte each, so the bytes per sample give their number; Cb and Cr must be
        // blended separately, not as one value.
        const int channels = static_cast<int>(CVPixelBuffer::bytesPerSample(src.pixelFormat(), i));
        resamplePlane(PixelBufferAccess::plane(src, i), crop.x / div, crop.y / div, crop.width / div,
                      crop.height / div, PixelBufferAccess::plane(*out, i), channels);
    }
    return out;
}

}  // namespace platform
