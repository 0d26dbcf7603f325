/*
 * Moves picture data between the platform's images and pixel buffers and the plain byte arrays of
 * the decode engine. A platform::Size goes through pixelSize before it is used, and bytes supplied
 * by a caller are measured against the dimensions before their address is handed on. Failures come
 * back as null, false or an empty vector. Grey values have two routes, one for opaque blocks and
 * one for single pixels, and both must give an opaque pixel the same value. The last functions
 * work on the shared temporary directory.
 */
#include "api/ImageHelper.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/ImageConversion.h"
#include "platform/Paths.h"
#include "platform/Screen.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/RGBLuminanceSource.h"

using platform::CGImagePtr;
using platform::CVPixelBufferPtr;
using zxing::common::truncateToInt;

namespace {

// Whole-pixel width and height of a size; false unless both are allowed.
bool pixelSize(platform::Size size, int& width, int& height) {
    // Both outputs are written even when the answer is false, so callers must test the result
    // before they use them.
    width = truncateToInt(size.width);
    height = truncateToInt(size.height);
    return platform::UIImage::validDimensions(width, height);
}

// Bytes needed for `height` rows of `rowBytes` with `bytesPerRow` between
// row starts.
std::size_t coveredBytes(std::size_t bytesPerRow, std::size_t rowBytes, std::size_t height) {
    // The last row needs no padding after it: 3 rows of 10 bytes set 16 apart need 2 * 16 + 10 =
    // 42 bytes, not 48. Zero is handled first because height - 1 would wrap round in an unsigned
    // type.
    return height == 0 ? 0 : (height - 1) * bytesPerRow + rowBytes;
}

// Pixels handled per step of GetImageRefGreyData; one alpha test then covers 32 pixels.
constexpr std::size_t kGreyBlock = 32;

// Grey values of kGreyBlock opaque pixels, without branches: an opaque
// pixel premultiplies to itself, and the engine's grey value of it is the
// weighted sum alone.
void opaqueGrey(const std::uint8_t* rgba, std::uint8_t* grey) {
    for (std::size_t k = 0; k < kGreyBlock; ++k) {
        const unsigned r = rgba[4 * k], g = rgba[4 * k + 1], b = rgba[4 * k + 2];
        // The weights add up to 1024, so the shift by 10 divides by their sum and the 512 rounds
        // to nearest. White gives (255 * 1024 + 512) >> 10 = 255, so the result always fits a
        // byte; pure red gives 76.
        grey[k] = static_cast<std::uint8_t>((306 * r + 601 * g + 117 * b + 512) >> 10);
    }
}

// The engine's grey value of any pixel: through its premultiplied word.
std::uint8_t greyOfPixel(const std::uint8_t* p) {
    const unsigned a = p[3];
    // Each channel is widened to 32 unsigned bits before its shift, since a byte promoted to int
    // could overflow when moved to the top. The order, red highest and alpha lowest, is the one
    // GetImageRefBitmapData produces.
    const std::uint32_t word = (std::uint32_t{platform::premultiplyChannel(p[0], a)} << 24) |
                               (std::uint32_t{platform::premultiplyChannel(p[1], a)} << 16) |
                               (std::uint32_t{platform::premultiplyChannel(p[2], a)} << 8) | a;
    return zxing::RGBLuminanceSource::luminanceOf(word);
}

}  // namespace

bool ImageHelper::GetImageRefBitmapData(const CGImagePtr& image, std::span<std::uint32_t> out) {
    if (!image) return false;
    return image->drawPremultipliedWords(out.data(), out.size());
}

bool ImageHelper::GetImageRefGreyData(const CGImagePtr& image, std::span<std::uint8_t> out) {
    if (!image) return false;
    // Both factors are widened before the multiplication, so the pixel count is not limited to the
    // range of int.
    const std::size_t count = static_cast<std::size_t>(image->width()) * static_cast<std::size_t>(image->height());
    if (out.data() == nullptr || out.size() < count) return false;
    const std::uint8_t* rgba = image->rgba().data();
    std::uint8_t* grey = out.data();
    std::size_t i = 0;
    for (; i + kGreyBlock <= count; i += kGreyBlock) {
        const std::uint8_t* p = rgba + 4 * i;
        unsigned alpha = 255;
        // The AND stays at 255 only if all 32 alphas are 255; a single 254 clears a bit and sends
        // the whole block down the general path. A pixel's route therefore depends on its
        // neighbours, which is why the two formulas must match for opaque pixels.
        for (std::size_t k = 0; k < kGreyBlock; ++k) alpha &= p[4 * k + 3];
        if (alpha == 255) {
            opaqueGrey(p, grey + i);
        } else {
            for (std::size_t k = 0; k < kGreyBlock; ++k) grey[i + k] = greyOfPixel(p + 4 * k);
        }
    }
    // Fewer than 32 pixels are left here: of 100 pixels the blocks cover 96 and this loop does the
    // last 4.
    for (; i < count; ++i) grey[i] = greyOfPixel(rgba + 4 * i);
    return true;
}

CVPixelBufferPtr ImageHelper::createBuffer(const CVPixelBufferPtr& buffer, const platform::Rect& rect) {
    if (!buffer) return nullptr;
    const platform::Rect r = rect.standardized();
    const int x = truncateToInt(r.x), y = truncateToInt(r.y);
    const int w = truncateToInt(r.width), h = truncateToInt(r.height);
    // The view reads the source's memory, so it must lie wholly inside it.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || w > buffer->width() - x || h > buffer->height() - y) return nullptr;

    const platform::PixelFormat format = buffer->pixelFormat();
    std::vector<platform::PlaneBytes> planes;
    if (buffer->isPlanar()) {
        for (std::size_t i = 0; i < buffer->planeCount(); ++i) {
            std::uint8_t* base = buffer->baseAddressOfPlane(i);
            if (base == nullptr) return nullptr;  // not locked
            const std::size_t rowBytes = buffer->bytesPerRowOfPlane(i);
            const std::size_t sample = platform::CVPixelBuffer::bytesPerSample(format, i);
            // Plane samples per pixel step: the chroma plane holds one sample
            // per 2 x 2 pixels. Offsets go by bytes per row, so padded rows
            // are read correctly.
            const int sub = (i == 0) ? 1 : 2;
            const std::size_t row = static_cast<std::size_t>(y / sub);
            const std::size_t col = static_cast<std::size_t>(x / sub);
            // Sizes round up so that an odd last row or column keeps its chroma. With x = 4 and w
            // = 5 the chroma view starts at column 2 and is (5 + 1) / 2 = 3 columns wide; in the
            // luma plane, where sub is 1, the values stay 4 and 5.
            const std::size_t viewRows = static_cast<std::size_t>((h + sub - 1) / sub);
            const std::size_t viewCols = static_cast<std::size_t>((w + sub - 1) / sub);
            const std::size_t planeBytes = rowBytes * static_cast<std::size_t>(buffer->heightOfPlane(i));
            const std::size_t start = row * rowBytes + col * sample;
            // The rectangle was compared only with the buffer's overall width and height. Each
            // plane has its own stride and height, so the end of its view is checked again in
            // bytes.
            if (start + coveredBytes(rowBytes, viewCols * sample, viewRows) > planeBytes) return nullptr;
            planes.push_back(platform::PlaneBytes{base + start, rowBytes});
        }
    } else {
        std::uint8_t* base = buffer->baseAddress();
        if (base == nullptr) return nullptr;  // not locked
        const std::size_t rowBytes = buffer->bytesPerRow();
        const std::size_t sample = platform::CVPixelBuffer::bytesPerSample(format, 0);
        // With 64 bytes per row and 4-byte samples, x = 2 and y = 3 start at 3 * 64 + 2 * 4 = 200.
        // The source's stride is kept, so the view's rows step over the pixels outside the
        // rectangle.
        planes.push_back(platform::PlaneBytes{
            base + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * sample, rowBytes});
    }
    // The planes carry bare addresses only, so the source's shared pointer goes along as the owner
    // of that memory.
    return platform::CVPixelBuffer::createWithPlanarBytes(format, w, h, planes,
                                                          std::shared_ptr<const void>(buffer));
}

CGImagePtr ImageHelper::yuv420ToImageRef(const CVPixelBufferPtr& buffer, platform::Size size) {
    int width = 0, height = 0;
    if (!buffer || !pixelSize(size, width, height)) return nullptr;
    return platform::renderPixelBuffer(*buffer, width, height);
}

CGImagePtr ImageHelper::yuv420ToGrayImageRef(std::span<const std::uint8_t> bytes, platform::Size size,
                                             std::size_t bytesPerRow) {
    int width = 0, height = 0;
    if (!pixelSize(size, width, height)) return nullptr;
    const std::size_t rowBytes = static_cast<std::size_t>(width);
    if (bytesPerRow == 0) bytesPerRow = rowBytes;
    // The zero stride has to be replaced before this test, which would refuse it. A stride below
    // the width would make rows overlap. For a 4 x 3 picture with 8 bytes per row, 2 * 8 + 4 = 20
    // bytes are enough.
    if (bytesPerRow < rowBytes || bytes.size() < coveredBytes(bytesPerRow, rowBytes, static_cast<std::size_t>(height)))
        return nullptr;
    return platform::UIImage::fromGrey(bytes.data(), width, height, bytesPerRow);
}

std::vector<std::uint8_t> ImageHelper::yuv420ToBitmapARGB(const CVPixelBufferPtr& buffer, platform::Size size) {
    int width = 0, height = 0;
    if (!buffer || !pixelSize(size, width, height)) return {};
    // The conversion writes straight into this array, so it must have its full size beforehand. On
    // failure the array is dropped, and callers can tell by the empty result.
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (!platform::convert420ToARGB8888(*buffer, width, height, 255, argb.data(), static_cast<std::size_t>(width) * 4,
                                        platform::kVImageFullRangePixelRange)) {
        return {};
    }
    return argb;
}

std::vector<std::uint8_t> ImageHelper::UIImageToYUV420_Y(const platform::UIImagePtr& image) {
    if (!image) return {};
    const int width = image->width(), height = image->height();
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> argb(n * 4);
    const std::uint8_t* p = image->rgba().data();
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        // The picture stores R, G, B, A while the converter takes A, R, G, B, so alpha moves to
        // the front. Colours are scaled by alpha on the way, which makes fully transparent pixels
        // count as black whatever colour they store.
        argb[i * 4] = p[3];
        argb[i * 4 + 1] = platform::premultiplyChannel(p[0], p[3]);
        argb[i * 4 + 2] = platform::premultiplyChannel(p[1], p[3]);
        argb[i * 4 + 3] = platform::premultiplyChannel(p[2], p[3]);
    }
    CVPixelBufferPtr yuv = platform::convertARGB8888To420(argb.data(), width, height, static_cast<std::size_t>(width) * 4,
                                                          platform::kVImageFullRangePixelRange);
    if (!yuv) return {};
    std::vector<std::uint8_t> luma(n);
    yuv->lockBaseAddress(platform::kCVPixelBufferLock_ReadOnly);
    const std::uint8_t* plane = yuv->baseAddressOfPlane(0);
    const std::size_t rowBytes = yuv->bytesPerRowOfPlane(0);
    // Rows are copied one at a time because the plane's stride may exceed the width, while the
    // result has no gaps between rows.
    for (int y = 0; y < height; ++y) {
        std::copy_n(plane + static_cast<std::size_t>(y) * rowBytes, static_cast<std::size_t>(width),
                    luma.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * static_cast<std::size_t>(width)));
    }
    yuv->unlockBaseAddress(platform::kCVPixelBufferLock_ReadOnly);
    return luma;
}

platform::UIImagePtr ImageHelper::convertBitmapRGBA8ToUIImage(std::span<const std::uint8_t> rgba, std::int32_t width,
                                                              std::int32_t height) {
    // The dimension test must come first, since the second one divides by the width. Dividing the
    // length instead of multiplying the dimensions avoids overflow: 100 bytes at width 5 cover 100
    // / 4 / 5 = 5 rows.
    if (!platform::UIImage::validDimensions(width, height) ||
        rgba.size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) {
        std::cerr << "Error context not created\n";
        return nullptr;
    }
    platform::UIImagePtr image =
        platform::UIImage::fromPixels(rgba.data(), width, height, static_cast<std::size_t>(width) * 4,
                                      platform::PixelLayout::RGBA8Premultiplied);
    if (!image) {
        std::cerr << "Error: Memory not allocated for bitmap\n";
        return nullptr;
    }
    return image->withScale(platform::Screen::mainScale());
}

void ImageHelper::clearTemporaryDirectory() { platform::removeDirectoryContents(platform::temporaryDirectory()); }

bool ImageHelper::saveImage(const platform::UIImagePtr& image, const std::string& name) {
    if (!image) return false;
    const std::string folder = platform::temporaryDirectory();
    const std::optional<std::string> path = platform::pathInDirectory(folder, name);
    if (!path) return false;
    std::error_code ec;
    // The error code is deliberately not consulted: if the folder cannot be made, the result of
    // the write below tells the caller.
    std::filesystem::create_directories(folder, ec);
    return image->writePng(*path);
}
