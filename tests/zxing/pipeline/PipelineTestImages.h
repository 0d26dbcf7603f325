#pragma once
// Grey test images and their bitmaps for the pipeline tests.

#include <cstdint>
#include <ostream>

#include "support/GreyImage.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/imageoperation/customcv/include/resize.h"
#include "zxing/pipeline/ReaderTestSupport.h"

namespace zovtest {
// Readable failure messages: size and the first pixels.
inline void PrintTo(const GreyImage& img, std::ostream* os) {
    *os << img.width << "x" << img.height << " {";
    const std::size_t shown = img.pixels.size() < 24 ? img.pixels.size() : 24;
    for (std::size_t i = 0; i < shown; ++i) *os << (i ? " " : "") << static_cast<int>(img.pixels[i]);
    if (shown < img.pixels.size()) *os << " ...";
    *os << "}";
}
}  // namespace zovtest

namespace pipelinetest {

// A bitmap over the image's bytes: planar source, hybrid binarizer.
inline zxing::Ref<zxing::BinaryBitmap> bitmapOf(const zovtest::GreyImage& img) { return readertest::bitmapOf(img); }

inline zovtest::GreyImage greyOf(const zxing::Ref<zxing::BinaryBitmap>& bitmap) {
    return zovtest::fromSmartArray(*bitmap->getSource(), bitmap->getWidth(), bitmap->getHeight());
}

// Deterministic texture with every grey level, edges and gradients.
inline zovtest::GreyImage pattern(int w, int h, uint32_t seed = 1) {
    zovtest::GreyImage img(w, h, 0);
    uint32_t s = seed * 2654435761u + 12345u;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const int smooth = (x * 255 / (w > 1 ? w - 1 : 1) + y * 3) & 0xFF;
            const int blocks = ((x / 7 + y / 5) % 2) ? 40 : 0;
            img.at(x, y) = static_cast<uint8_t>((smooth + blocks + static_cast<int>(s >> 29)) & 0xFF);
        }
    }
    return img;
}

// The image library's linear resize of the same bytes, called directly.
inline zovtest::GreyImage vynLinear(const zovtest::GreyImage& img, int newWidth, int newHeight) {
    zovtest::GreyImage copy = img;
    vyn::Mat_<unsigned char, 1> src(img.height, img.width, copy.pixels.data());
    vyn::Mat_<unsigned char, 1> dst(newHeight, newWidth);
    vyn::resize(src, dst, vyn::INTER_LINEAR);
    zovtest::GreyImage out(newWidth, newHeight, 0);
    for (int y = 0; y < newHeight; ++y)
        for (int x = 0; x < newWidth; ++x) out.at(x, y) = dst.ptr(y)[x];
    return out;
}

}  // namespace pipelinetest
