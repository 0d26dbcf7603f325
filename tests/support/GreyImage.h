#pragma once
// 8-bit grey image used by the tests, and its conversions to the decode
// engine's buffers and to PGM files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zxing/common/Array.h"

namespace zovtest {

// Row-major grey pixels, 0 black .. 255 white. Pixel (x, y) is
// pixels[y * width + x].
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    GreyImage() = default;
    // A width x height image filled with `fill`. Negative sizes throw
    // std::invalid_argument.
    GreyImage(int w, int h, uint8_t fill = 255);

    bool empty() const { return width <= 0 || height <= 0; }
    // Unchecked access; callers keep 0 <= x < width, 0 <= y < height.
    uint8_t at(int x, int y) const { return pixels[index(x, y)]; }
    uint8_t& at(int x, int y) { return pixels[index(x, y)]; }
    // Checked access: throws std::out_of_range outside the image.
    uint8_t get(int x, int y) const;
    // Pixel with the coordinates clamped into the image (non-empty image).
    uint8_t clampedAt(int x, int y) const;
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    bool operator==(const GreyImage& o) const = default;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};

// The engine's grey buffer: width x height bytes, rows without gaps.
// Throws std::invalid_argument for an empty image.
std::shared_ptr<zxing::SmartArray<char>> toSmartArray(const GreyImage& img);
// Packed 32-bit pixels as the engine's colour source takes them: red in the
// top byte, alpha (255) in the bottom byte, R = G = B = grey.
std::shared_ptr<zxing::SmartArray<int>> toArgbSmartArray(const GreyImage& img);
// Copies width x height bytes out of an engine buffer (e.g. a luminance
// matrix). Throws std::invalid_argument when the buffer is too small.
GreyImage fromSmartArray(const zxing::SmartArray<char>& buffer, int width, int height);

// Binary PGM (P5, maxval 255). writePgm throws std::runtime_error when the
// file cannot be written; readPgm when it cannot be read or is not a P5
// file with maxval 255 or less (smaller maxvals are rescaled to 0..255).
void writePgm(const GreyImage& img, const std::string& path);
GreyImage readPgm(const std::string& path);

// Statistics used in assertions.
double meanValue(const GreyImage& img);
// Largest absolute pixel difference; images of different size give 256.
int maxAbsDiff(const GreyImage& a, const GreyImage& b);
// Mean absolute pixel difference; images of different size give 256.
double meanAbsDiff(const GreyImage& a, const GreyImage& b);

}  // namespace zovtest
