// One EAN-13 in a 1920 x 1080 frame through the engine's single-code entry.
//
// - Photo, realistic size (3-pixel modules, 285 pixels of bars): the
//   whole-image one-dimensional road reads a row only when its ends lie more
//   than 40 % of the picture's width apart, so this photo gives no text; the
//   figure is the cost of a photo that fails (QR Code ladder, then the
//   PDF417, one-dimensional and two-dimensional fallbacks).
// - Photo, large (9-pixel modules, 855 pixels of bars): read by the
//   whole-image road.
// - Camera, realistic size, without a region detector: the one-dimensional
//   road is not taken; with a detector that reports the symbol's region it
//   reads at every frame count (the detector's own cost is not included).
// Each case runs with every format requested and with the one-dimensional
// formats only (no QR Code ladder).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "bench_support.h"
#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/RegionDetector.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/BarcodeFormat.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/Result.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const char* const kData = "590123412345";
const char* const kText = "5901234123457";

constexpr int kOneDMask = (1 << zxing::UPC_E) | (1 << zxing::UPC_A) | (1 << zxing::EAN_13) | (1 << zxing::EAN_8) |
                          (1 << zxing::CODABAR) | (1 << zxing::CODE_39) | (1 << zxing::CODE_93) |
                          (1 << zxing::CODE_128) | (1 << zxing::ITF);

struct Frame {
    std::shared_ptr<zxing::SmartArray<char>> grey;
    // Axis box of the symbol (bars and text) in the frame.
    float left = 0, top = 0, width = 0, height = 0;
};

// Uneven light over a textured background, the symbol printed on slightly
// grey paper, mild blur and sensor noise.
Frame makeFrame(int moduleSize) {
    zovtest::GreyImage frame = benchsupport::texturedBackground(kWidth, kHeight, 2024u);
    const zovtest::GreyImage symbol = zovtest::renderSymbol(
        zovtest::Symbology::Ean13, kData, {.moduleSize = moduleSize, .light = 235, .barHeight = 30, .humanReadable = true});
    Frame f;
    f.left = static_cast<float>((kWidth - symbol.width) / 2 + 40);
    f.top = static_cast<float>((kHeight - symbol.height) / 2 + 25);
    zovtest::paste(frame, symbol, static_cast<int>(f.left), static_cast<int>(f.top));
    f.width = static_cast<float>(symbol.width);
    f.height = static_cast<float>(symbol.height);
    f.grey = zovtest::toSmartArray(zovtest::addNoise(zovtest::gaussianBlur(frame, 0.8), 5.0, 99u));
    return f;
}

const Frame& realisticFrame() {
    static const Frame f = makeFrame(3);
    return f;
}

const Frame& largeFrame() {
    static const Frame f = makeFrame(9);
    return f;
}

// The symbol's box reported as a one-dimensional region.
std::shared_ptr<zxing::RegionDetector> fixedRegionDetector(const Frame& f) {
    return std::make_shared<benchsupport::FixedRegionDetector>(kWidth, kHeight, f.left, f.top, f.width, f.height, 5.0f);
}

void run(benchmark::State& state, const Frame& frame, bool photo, int mask, bool expectText) {
    const int decoded = benchsupport::decodeSingleCodeLoop(state, frame.grey, kWidth, kHeight, photo, mask, kText);
    if (expectText && decoded != static_cast<int>(state.iterations()))
        state.SkipWithError("the EAN-13 was not decoded on every iteration");
    if (!expectText && decoded != 0) state.SkipWithError("unexpected text");
}

void runWithRegion(benchmark::State& state, const Frame& frame, bool photo, int mask) {
    zxing::RegionDetector::setActive(fixedRegionDetector(frame));
    run(state, frame, photo, mask, true);
    zxing::RegionDetector::setActive(nullptr);
}

void BM_PhotoRealisticAllFormats(benchmark::State& s) { run(s, realisticFrame(), true, 8191, false); }
void BM_PhotoRealisticOneDOnly(benchmark::State& s) { run(s, realisticFrame(), true, kOneDMask, false); }
void BM_PhotoLargeAllFormats(benchmark::State& s) { run(s, largeFrame(), true, 8191, true); }
void BM_PhotoLargeOneDOnly(benchmark::State& s) { run(s, largeFrame(), true, kOneDMask, true); }
void BM_PhotoRealisticWithRegion(benchmark::State& s) { runWithRegion(s, realisticFrame(), true, 8191); }
void BM_CameraRealisticAllFormats(benchmark::State& s) { run(s, realisticFrame(), false, 8191, false); }
void BM_CameraRealisticOneDOnly(benchmark::State& s) { run(s, realisticFrame(), false, kOneDMask, false); }
void BM_CameraRealisticWithRegion(benchmark::State& s) { runWithRegion(s, realisticFrame(), false, 8191); }
void BM_CameraRealisticWithRegionOneDOnly(benchmark::State& s) {
    runWithRegion(s, realisticFrame(), false, kOneDMask);
}

BENCHMARK(BM_PhotoRealisticAllFormats)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoRealisticOneDOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoLargeAllFormats)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoLargeOneDOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoRealisticWithRegion)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CameraRealisticAllFormats)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CameraRealisticOneDOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CameraRealisticWithRegion)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CameraRealisticWithRegionOneDOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
