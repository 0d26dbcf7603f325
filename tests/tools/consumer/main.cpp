// A small application built against the installed library: it generates a
// QR Code and decodes it again, then decodes a photo-like picture whose
// small Data Matrix sits off-centre, which only the code-region detector
// (its models in the installed resource bundle) finds.
// Usage: zovscan_consumer [PICTURE.png]   (also writes the photo-like picture)
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "api/ZovBitMap.h"
#include "api/ZovMultiFormatWriter.h"
#include "api/ZovScanOptions.h"

namespace {

constexpr int kQrCode = 1024;
constexpr int kDataMatrix = 32;

// A 1280 x 960 grey scene: uneven light, a little noise, some darker
// blotches, and the code (scaled to `side` pixels) near its lower right.
platform::UIImagePtr photoLikeScene(const platform::UIImage& code, int side) {
    const int w = 1280, h = 960, left = 860, top = 560;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int v = 150 + (x * 50) / w - (y * 30) / h + static_cast<int>((seed >> 24) % 9) - 4;
            if (((x / 160) + (y / 120)) % 5 == 0) v -= 35;  // blotches
            if (x >= left - 12 && x < left + side + 12 && y >= top - 12 && y < top + side + 12) v = 235;  // label
            if (x >= left && x < left + side && y >= top && y < top + side) {
                const std::uint8_t* p = code.pixel((x - left) * code.width() / side, (y - top) * code.height() / side);
                v = p[0] < 128 ? 30 : 230;
            }
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            std::uint8_t* out = rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            out[0] = out[1] = out[2] = static_cast<std::uint8_t>(v);
            out[3] = 255;
        }
    }
    return platform::UIImage::fromRGBA(std::move(rgba), w, h);
}

std::string decode(const platform::UIImagePtr& image) {
    const ResultDictPtr result =
        ZovBitMap::bitMapForImage(image, ZovScanOptions::createWithScanFormatType(ZovScanOptions::kAllFormats, true));
    return result ? result->getString("text").value_or("") : std::string("nothing");
}

}  // namespace

int main(int argc, char** argv) {
    platform::Error error;
    const platform::UIImagePtr qr =
        ZovMultiFormatWriter::createCodeWithString("installed package works", {240, 240}, kQrCode, &error);
    const platform::UIImagePtr dm =
        ZovMultiFormatWriter::createCodeWithString("zovscan detector", {240, 240}, kDataMatrix, &error);
    if (!qr || !dm) {
        std::cout << "generation failed: " << error.description << "\n";
        return 1;
    }
    std::cout << "decoded: " << decode(qr) << "\n";
    const platform::UIImagePtr scene = photoLikeScene(*dm, 200);
    if (argc > 1 && !scene->writePng(argv[1], &error)) {
        std::cout << "cannot write " << argv[1] << ": " << error.description << "\n";
        return 1;
    }
    std::cout << "detector: " << decode(scene) << "\n";
    return 0;
}
