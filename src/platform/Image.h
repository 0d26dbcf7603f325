#pragma once

// UIImage: an immutable RGBA picture, 8 bits per channel, straight (not
// premultiplied) alpha, rows top to bottom without padding. It stands for
// both the platform's picture and its bitmap image (CGImage): the pixel
// size is the bitmap's, and the scale turns it into a size in points.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Geometry.h"

namespace platform {

class UIImage;
using UIImagePtr = std::shared_ptr<const UIImage>;
using CGImage = UIImage;
using CGImagePtr = UIImagePtr;

// Memory layouts a picture can be made from.
enum class PixelLayout {
    RGBA8,               // R, G, B, A; straight alpha
    RGBA8Premultiplied,  // R, G, B, A; colours premultiplied by alpha
    ARGB8Premultiplied,  // A, R, G, B; premultiplied
    BGRA8Premultiplied,  // B, G, R, A; premultiplied (the camera's packed frames)
    XRGB8,               // first byte ignored, then R, G, B; opaque
    Grey8,               // one grey byte per pixel; opaque
};

std::size_t bytesPerPixel(PixelLayout layout);

// One colour channel into and out of premultiplied form, rounded to nearest
// (a fully transparent pixel unpremultiplies to black).
inline std::uint8_t premultiplyChannel(unsigned colour, unsigned alpha) {
    return static_cast<std::uint8_t>((colour * alpha + 127) / 255);
}
inline std::uint8_t unpremultiplyChannel(unsigned colour, unsigned alpha) {
    if (alpha == 0) return 0;
    const unsigned v = (colour * 255 + alpha / 2) / alpha;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// Codes of errors in kImageErrorDomain.
enum ImageErrorCode : long {
    kImageErrorCannotRead = 1,        // file missing or unreadable
    kImageErrorUnsupportedFormat = 2, // not a format read, or a kind of it that is not read
    kImageErrorCorrupt = 3,           // damaged or truncated data
    kImageErrorTooLarge = 4,          // dimensions above the limits
    kImageErrorInvalidArgument = 5,   // bad size or buffer given by the caller
    kImageErrorCannotWrite = 6,
};

// Picture formats the loader reads, told apart by their first bytes.
enum class PictureFormat { None, Png, Jpeg, WebP, Gif, Bmp, Tiff };
PictureFormat pictureFormatOf(const std::uint8_t* data, std::size_t size);
const char* pictureFormatName(PictureFormat format);  // "PNG", ..., "none"

class UIImage {
public:
    // Limits for every picture, whatever its source.
    static constexpr int kMaxSide = 30000;
    static constexpr std::int64_t kMaxPixels = 400'000'000;

    // True when a width x height picture is allowed.
    static bool validDimensions(std::int64_t width, std::int64_t height);

    // Decodes a picture file / buffer: PNG, JPEG, WebP (the first frame of
    // an animation), GIF (the first frame, on its logical screen), BMP or
    // TIFF (the first page), chosen by the first bytes of the data, never by
    // the file's name. A JPEG photo comes upright: its EXIF orientation (any
    // of the 8) is applied, as a phone's picture loader does. Null with the
    // error set on failure.
    // A damaged PNG or JPEG (cut short, a corrupt segment) still gives the
    // picture the codec recovers: the rows it could not read are filled
    // (JPEG: grey, PNG: white) and `warning`, when given, names the damage
    // (kImageErrorDomain, kImageErrorCorrupt); an undamaged file leaves it
    // untouched. A file with nothing decodable, or whose data stop before a
    // sixteenth of the rows (a short file claiming a huge picture), stays an
    // error, as does any damaged WebP, GIF, BMP or TIFF.
    static UIImagePtr imageWithContentsOfFile(const std::string& path, Error* error = nullptr,
                                              Error* warning = nullptr);
    static UIImagePtr imageWithData(const std::uint8_t* data, std::size_t size, Error* error = nullptr,
                                    Error* warning = nullptr);
    static UIImagePtr imageWithData(const std::vector<std::uint8_t>& data, Error* error = nullptr,
                                    Error* warning = nullptr) {
        return imageWithData(data.data(), data.size(), error, warning);
    }

    // A copy of caller's pixels in the given layout (bytesPerRow may include
    // padding; 0 means packed rows).
    static UIImagePtr fromPixels(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                                 PixelLayout layout, Error* error = nullptr);
    // Takes straight RGBA bytes (width * height * 4 of them).
    static UIImagePtr fromRGBA(std::vector<std::uint8_t> rgba, int width, int height, Error* error = nullptr);
    static UIImagePtr fromGrey(const std::uint8_t* grey, int width, int height, std::size_t bytesPerRow = 0,
                               Error* error = nullptr) {
        return fromPixels(grey, width, height, bytesPerRow, PixelLayout::Grey8, error);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    double scale() const { return scale_; }
    // Size in points: pixels divided by the scale.
    Size size() const { return {width_ / scale_, height_ / scale_}; }
    // Straight RGBA bytes, 4 * width per row. A JPEG photo decodes them on
    // the first call (thread-safe).
    const std::vector<std::uint8_t>& rgba() const;
    const std::uint8_t* pixel(int x, int y) const {
        return rgba().data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    }
    // The luma the decoder gave, one byte per pixel, rows packed, upright:
    // JPEG photos (other than CMYK) have one, taken straight from their
    // data without colour pixels. Empty for every other picture.
    const std::vector<std::uint8_t>& luma() const;

    // The same pixels with another scale.
    UIImagePtr withScale(double scale) const;

    // Draws the picture into 32-bit words, one per pixel, rows top to bottom:
    // red in the top byte, then green and blue, alpha in the bottom byte,
    // colours premultiplied. `count` must be at least width * height; false
    // (nothing written) otherwise.
    bool drawPremultipliedWords(std::uint32_t* out, std::size_t count) const;

    // The part inside the rectangle (pixels): made integral and clipped to
    // the picture first; null when nothing of it lies inside.
    UIImagePtr cropped(const Rect& rect) const;

    // The picture turned a quarter turn (width and height swap).
    UIImagePtr rotatedQuarterTurn(bool clockwise) const;

    // PNG encoding; empty with the error set on failure.
    std::vector<std::uint8_t> pngData(Error* error = nullptr) const;
    // Writes the PNG encoding to a file atomically (temporary file and rename).
    bool writePng(const std::string& path, Error* error = nullptr) const;

    // Encoded data whose colour pixels are decoded on first use.
    struct DeferredPixels {
        std::once_flag once;
        std::vector<std::uint8_t> encoded;
        std::vector<std::uint8_t> rgba;
    };

    // Use the factories.
    UIImage(int width, int height, std::vector<std::uint8_t> rgba, double scale);
    UIImage(int width, int height, std::vector<std::uint8_t> luma, std::shared_ptr<DeferredPixels> deferred,
            double scale);
    UIImage(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> luma,
            std::shared_ptr<DeferredPixels> deferred, double scale);

private:
    int width_;
    int height_;
    double scale_;
    std::vector<std::uint8_t> rgba_;
    std::shared_ptr<const std::vector<std::uint8_t>> luma_;
    std::shared_ptr<DeferredPixels> deferred_;  // shared by copies with another scale
};

}  // namespace platform
