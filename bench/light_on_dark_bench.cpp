// What the search for light-on-dark codes costs a photo in which nothing
// else was read: 1920 x 1080 photo-mode decodes through the public picture
// entry, with that search on (the default) and off.
//
//   desk         a light textured desk without a code: the cheap test of the
//                picture says no, so only the test is paid
//   dark_room    a dark room with lamps and a window: no code, but the test
//                says yes, so the inverted picture is searched in vain
//   dark_screen  a screen in dark mode with lines of light text, no code
//   dark_qr      the same screen with a light-on-dark QR Code, read only
//                by the search (nothing is read with it off)
//
// Usage: light_on_dark_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api/ZovBitMap.h"
#include "api/ZovScanOptions.h"
#include "platform/Bundle.h"
#include "platform/Image.h"
#include "support/Degrade.h"
#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

zovtest::GreyImage desk() {
    zovtest::GreyImage img(kWidth, kHeight);
    uint32_t state = 17;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int v = 95 + (60 * x) / kWidth + (40 * y) / kHeight;
            v += static_cast<int>(12.0 * std::sin(x * 0.021 + y * 0.013) + 8.0 * std::sin(y * 0.047));
            if (((x + 3 * y) / 90) % 7 == 0) v -= 20;
            state = state * 1664525u + 1013904223u;
            v += static_cast<int>(state >> 28) - 8;
            img.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    return img;
}

zovtest::GreyImage darkRoom() {
    zovtest::GreyImage img(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int v = 22 + (25 * y) / kHeight;
            // Two lamps and a window with bars.
            const double d1 = std::hypot(x - 400.0, y - 300.0), d2 = std::hypot(x - 1500.0, y - 250.0);
            v += static_cast<int>(220.0 * std::exp(-d1 * d1 / 9000.0) + 180.0 * std::exp(-d2 * d2 / 4000.0));
            if (x > 900 && x < 1300 && y > 150 && y < 550 && (x - 900) % 100 > 12 && (y - 150) % 130 > 12) v += 120;
            img.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    return zovtest::addNoise(zovtest::gaussianBlur(img, 1.2), 4.0, 5);
}

zovtest::GreyImage darkScreen(bool withCode) {
    zovtest::GreyImage img(kWidth, kHeight, 28);
    // Lines of light "words" as a chat or settings screen shows them.
    for (int line = 0; line < 24; ++line) {
        const int top = 60 + line * 40;
        int x = 80 + (line % 3) * 30;
        for (int word = 0; x < 1000 - line * 5 && word < 20; ++word) {
            const int len = 30 + ((line * 7 + word * 13) % 70);
            zovtest::fillRect(img, x, top, len, 14, 200);
            x += len + 18;
        }
    }
    if (withCode) {
        zovtest::RenderOptions o;
        o.moduleSize = 8;
        o.dark = 230;  // light modules on the dark screen
        o.light = 28;
        const zovtest::GreyImage code = zovtest::renderSymbol(zovtest::Symbology::QrCode, "https://zovscan.example/dark", o);
        zovtest::paste(img, code, 1300, 300);
    }
    return zovtest::addNoise(zovtest::gaussianBlur(img, 0.8), 3.0, 9);
}

platform::UIImagePtr colourPicture(const zovtest::GreyImage& grey) {
    std::vector<uint8_t> rgba(grey.pixels.size() * 4);
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = grey.pixels[i];
        rgba[4 * i + 3] = 255;
    }
    return platform::UIImage::fromRGBA(std::move(rgba), grey.width, grey.height);
}

const std::vector<platform::UIImagePtr>& pictures() {
    static const std::vector<platform::UIImagePtr> all = {colourPicture(desk()), colourPicture(darkRoom()),
                                                          colourPicture(darkScreen(false)), colourPicture(darkScreen(true))};
    return all;
}

const char* const kNames[] = {"desk", "dark_room", "dark_screen", "dark_qr"};

void BM_PhotoDecode(benchmark::State& state) {
    platform::Bundle::setResourceBundlePath(std::string(ZOV_RESOURCES_DIR) + "/" + platform::kResourceBundleName);
    const platform::UIImagePtr& picture = pictures()[static_cast<std::size_t>(state.range(0))];
    zxing::DecodeMultiCodes::setReadLightOnDark(state.range(1) != 0);
    const auto options = ZovScanOptions::createWithScanFormatType(ZovScanOptions::kAllFormats, true);
    int read = 0;
    for (auto _ : state) {
        const ResultDictPtr r = ZovBitMap::bitMapForImage(picture, options);
        read = r ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    zxing::DecodeMultiCodes::setReadLightOnDark(true);
    state.SetLabel(std::string(kNames[state.range(0)]) + (state.range(1) ? " search on" : " search off"));
    state.counters["read"] = read;
}
BENCHMARK(BM_PhotoDecode)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
