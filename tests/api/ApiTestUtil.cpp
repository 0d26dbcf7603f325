/*
 * Turns grey test images into the picture, frame and byte forms that the public API takes, and
 * supplies a detector that measures how it is called. The two frame builders keep one order:
 * create the buffer with explicit row sizes, throw if that fails, lock it, write rows and padding,
 * then release the lock. RecordingDetector::detect keeps its counts in atomics, so overlapping
 * calls can be measured, and gets its regions from the finder it holds; halvesFinder has the
 * signature such a finder needs.
 */
#include "api/ApiTestUtil.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/SymbolRenderer.h"

namespace apitest {

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    // A failed open leaves the stream in a failed state through the write, so this one check
    // covers both.
    if (!out) throw std::runtime_error("cannot write " + path);
}

platform::UIImagePtr toUIImage(const zovtest::GreyImage& img) {
    return platform::UIImage::fromGrey(img.pixels.data(), img.width, img.height);
}

platform::CVPixelBufferPtr toBiPlanar(const zovtest::GreyImage& img, std::size_t padding, std::uint8_t padByte) {
    const std::size_t lumaRow = static_cast<std::size_t>(img.width) + padding;
    // Chroma is one two-byte pair per two columns, rounded up so that an odd width keeps its last
    // column: width 5 gives 3 pairs, 6 bytes, plus the padding.
    const std::size_t chromaRow = static_cast<std::size_t>((img.width + 1) / 2) * 2 + padding;
    platform::CVPixelBufferPtr buffer = platform::CVPixelBuffer::createWithBytesPerRow(
        platform::PixelFormat::BiPlanar420FullRange, img.width, img.height, {lumaRow, chromaRow});
    if (!buffer) throw std::runtime_error("cannot create a 4:2:0 buffer");
    buffer->lockBaseAddress();
    std::uint8_t* luma = buffer->baseAddressOfPlane(0);
    for (int y = 0; y < img.height; ++y) {
        std::uint8_t* row = luma + static_cast<std::size_t>(y) * lumaRow;
        std::copy_n(img.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width),
                    static_cast<std::size_t>(img.width), row);
        // A reader that takes the rows as tightly packed would pick up padByte as picture data.
        std::fill_n(row + img.width, padding, padByte);
    }
    std::uint8_t* chroma = buffer->baseAddressOfPlane(1);
    for (int y = 0; y < buffer->heightOfPlane(1); ++y) {
        std::uint8_t* row = chroma + static_cast<std::size_t>(y) * chromaRow;
        // 128 is the zero point of both chroma components, so a colour conversion yields equal
        // red, green and blue.
        std::fill_n(row, chromaRow - padding, std::uint8_t{128});
        std::fill_n(row + (chromaRow - padding), padding, padByte);
    }
    buffer->unlockBaseAddress();
    return buffer;
}

platform::CVPixelBufferPtr toBGRA(const zovtest::GreyImage& img, std::size_t padding, std::uint8_t padByte) {
    const std::size_t rowBytes = static_cast<std::size_t>(img.width) * 4 + padding;
    platform::CVPixelBufferPtr buffer =
        platform::CVPixelBuffer::createWithBytesPerRow(platform::PixelFormat::BGRA32, img.width, img.height, {rowBytes});
    if (!buffer) throw std::runtime_error("cannot create a BGRA buffer");
    buffer->lockBaseAddress();
    std::uint8_t* base = buffer->baseAddress();
    for (int y = 0; y < img.height; ++y) {
        std::uint8_t* row = base + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t g = img.at(x, y);
            // The three colour bytes are equal, so reading back any one of them gives the grey
            // value.
            row[x * 4] = g;
            row[x * 4 + 1] = g;
            row[x * 4 + 2] = g;
            row[x * 4 + 3] = 255;
        }
        std::fill_n(row + static_cast<std::size_t>(img.width) * 4, padding, padByte);
    }
    buffer->unlockBaseAddress();
    return buffer;
}

std::vector<std::uint8_t> toRGBABytes(const zovtest::GreyImage& img) {
    std::vector<std::uint8_t> out;
    out.reserve(img.pixels.size() * 4);
    for (std::uint8_t g : img.pixels) {
        out.insert(out.end(), {g, g, g, 255});
    }
    return out;
}

zovtest::GreyImage qrSymbol(const std::string& text, int moduleSize) {
    zovtest::RenderOptions options;
    options.moduleSize = moduleSize;
    return zovtest::renderSymbol(zovtest::Symbology::QrCode, text, options);
}

zxing::RegionList RecordingDetector::detect(const zxing::SharedArray<char>& grey, int width, int height, int,
                                            bool) {
    ++calls;
    // Uses the value returned by the increment, because another thread may change `running` before
    // a second read.
    const int now = ++running;
    int seen = maxRunning.load();
    // Raises the maximum without a lock. A failed exchange reloads `seen`: with now 3 and seen 2,
    // if another thread stores 4 first, seen becomes 4 and the loop ends with the larger value
    // kept.
    while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
    }
    if (!platform::decodeQueue()->isCurrent()) ++offQueue;
    lastWidth = width;
    lastHeight = height;
    // Sleeps while still counted in `running`, which widens the time in which overlapping calls
    // show up in maxRunning.
    if (holdMicroseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(holdMicroseconds));
    zxing::RegionList regions = finder_ ? finder_(grey, width, height) : zxing::RegionList(0);
    --running;
    return regions;
}

zxing::RegionList halvesFinder(const zxing::SharedArray<char>& grey, int width, int height) {
    zxing::RegionList regions(0);
    for (int half = 0; half < 2; ++half) {
        // Multiplying before dividing leaves no gap at an odd width: 5 columns split into 0 to 1
        // and 2 to 4.
        const int x0 = half * width / 2, x1 = (half + 1) * width / 2;
        // The bounds start inverted, so the first dark pixel sets all four; maxX stays -1 in a
        // half that has none.
        int minX = x1, minY = height, maxX = -1, maxY = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = x0; x < x1; ++x) {
                // Plain char may be signed; without the cast, bright values from 128 up could turn
                // negative and count as dark.
                const auto v = static_cast<std::uint8_t>(grey->data()[static_cast<std::size_t>(y) * width + x]);
                if (v < 128) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        }
        if (maxX < 0) continue;
        // A margin of quiet zone around the blob.
        const float left = static_cast<float>(std::max(0, minX - 12)), top = static_cast<float>(std::max(0, minY - 12));
        // 13 is the 12 pixel margin plus one for an exclusive edge. Dark columns 20 to 49 in a
        // width of 100 give left 8, right edge 62 and w 54.
        const float w = static_cast<float>(std::min(width, maxX + 13)) - left;
        const float h = static_cast<float>(std::min(height, maxY + 13)) - top;
        regions->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(new zxing::MultiDetectorResult(
            left, top, w, h, left + w / 2, top + h / 2, std::max(w, h), 0.0f, 0.9f - 0.1f * half, 1.0f)));
    }
    return regions;
}

}  // namespace apitest
