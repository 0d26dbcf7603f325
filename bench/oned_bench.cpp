// One-dimensional decoding of a 1920 × 1080 photo-like grey frame through
// MultiFormatOneDReader with the default hints: a frame with one EAN-13 in
// the middle, lower down, off the scanned rows (every row tried and failed,
// the worst case), and a frame with no symbol at all.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/oned/MultiFormatOneDReader.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Uneven lighting, mild blur and sensor noise over a textured background,
// with an EAN-13 (module 9 pixels, text under the bars) whose top-left
// corner is at (x, y); no symbol when x < 0.
zovtest::GreyImage makeFrame(int x, int y) {
    zovtest::GreyImage frame(kWidth, kHeight);
    uint32_t state = 2024u;
    for (int j = 0; j < kHeight; ++j) {
        for (int i = 0; i < kWidth; ++i) {
            state = state * 1664525u + 1013904223u;
            const int texture = ((i / 7 + j / 5) % 9 == 0) ? -25 : 0;
            frame.at(i, j) = static_cast<uint8_t>(120 + (90 * i) / kWidth + (30 * j) / kHeight + texture +
                                                  static_cast<int>(state >> 29));
        }
    }
    if (x >= 0) {
        zovtest::GreyImage symbol = zovtest::renderSymbol(zovtest::Symbology::Ean13, "590123412345",
                                                          {.moduleSize = 9, .light = 235, .barHeight = 30, .humanReadable = true});
        zovtest::paste(frame, symbol, x, y);
    }
    frame = zovtest::gaussianBlur(frame, 1.2);
    return zovtest::addNoise(frame, 6.0, 99u);
}

zxing::Ref<zxing::BinaryBitmap> bitmapOf(const std::shared_ptr<zxing::SmartArray<char>>& buffer) {
    zxing::Ref<zxing::LuminanceSource> source(
        new zxing::PlanarYUVLuminanceSource(buffer, kWidth, kHeight, 0, 0, kWidth, kHeight, false));
    return zxing::Ref<zxing::BinaryBitmap>(
        new zxing::BinaryBitmap(zxing::Ref<zxing::Binarizer>(new zxing::GlobalHistogramBinarizer(source))));
}

void runDecode(benchmark::State& state, const zovtest::GreyImage& frame, bool expectResult) {
    auto buffer = zovtest::toSmartArray(frame);
    const zxing::DecodeHints hints(0x1FFF);
    zxing::DecodeMultiCodes::resetConfig();
    int found = 0;
    for (auto _ : state) {
        // A fresh bitmap and reader per frame, as the pipeline makes them.
        zxing::Ref<zxing::BinaryBitmap> bitmap = bitmapOf(buffer);
        zxing::oned::MultiFormatOneDReader reader(hints);
        try {
            zxing::Ref<zxing::Result> result = reader.decode(bitmap, hints);
            found += result->getText()->size() == 13 ? 1 : 0;
        } catch (const std::exception&) {
        }
    }
    if (expectResult && found != static_cast<int>(state.iterations())) state.SkipWithError("EAN-13 not decoded");
    if (!expectResult && found != 0) state.SkipWithError("unexpected result");
}

void BM_Ean13InTheMiddle(benchmark::State& state) {
    static const zovtest::GreyImage frame = makeFrame(480, 360);
    runDecode(state, frame, true);
}
BENCHMARK(BM_Ean13InTheMiddle)->Unit(benchmark::kMillisecond);

// Found on the ninth row tried, after every binarisation of the rows before.
void BM_Ean13LowerDown(benchmark::State& state) {
    static const zovtest::GreyImage frame = makeFrame(480, 560);  // bars on rows 650 .. 920
    runDecode(state, frame, true);
}
BENCHMARK(BM_Ean13LowerDown)->Unit(benchmark::kMillisecond);

void BM_Ean13OffTheScannedRows(benchmark::State& state) {
    static const zovtest::GreyImage frame = makeFrame(480, -80);  // bars on rows 10 .. 280
    runDecode(state, frame, false);
}
BENCHMARK(BM_Ean13OffTheScannedRows)->Unit(benchmark::kMillisecond);

void BM_NoSymbol(benchmark::State& state) {
    static const zovtest::GreyImage frame = makeFrame(-1, 0);
    runDecode(state, frame, false);
}
BENCHMARK(BM_NoSymbol)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
