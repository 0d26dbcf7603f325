// One Data Matrix (24 x 24 modules of 7 pixels, text of 30 characters) in a
// 1920 x 1080 photo of a label on a desk: uneven light, mild blur and sensor
// noise.
//
// - Photo, every format: the QR Code ladder runs first and finds nothing,
//   then the whole-image fallbacks (PDF417, one-dimensional, then the Data
//   Matrix and Aztec ladder, which reads it).
// - Photo, Data Matrix only: straight to the whole-image two-dimensional
//   ladder.
// - Photo and camera with a detector that reports the symbol's region (the
//   detector's own cost is not included): the region ladder.
// - The reader alone on the binarised 1080p picture (hybrid binarizer), and
//   on one without a symbol but with a large patterned dark block.

#include <benchmark/benchmark.h>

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
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/common/Result.h"
#include "zxing/datamatrix/DataMatrixReader.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const char* const kText = "LOT 2026-12-14/A7 SN 0049213377";
constexpr int kDataMatrixMask = 1 << zxing::DATA_MATRIX;

struct Frame {
    std::shared_ptr<zxing::SmartArray<char>> grey;
    // Axis box of the symbol with its quiet zone.
    float left = 0, top = 0, width = 0, height = 0;
};

const Frame& frame() {
    static const Frame f = [] {
        zovtest::GreyImage img(kWidth, kHeight);
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i)
                img.at(i, j) = static_cast<uint8_t>(120 + (70 * i) / kWidth + (40 * j) / kHeight);
        zovtest::RenderOptions o;
        o.moduleSize = 7;
        o.quietZone = 3;
        o.dark = 30;
        o.light = 230;
        o.dataMatrixSize = 8;
        const zovtest::GreyImage symbol = zovtest::renderSymbol(zovtest::Symbology::DataMatrix, kText, o);
        Frame out;
        out.left = static_cast<float>((kWidth - symbol.width) / 2 + 23);
        out.top = static_cast<float>((kHeight - symbol.height) / 2 - 11);
        zovtest::paste(img, symbol, static_cast<int>(out.left), static_cast<int>(out.top));
        out.width = static_cast<float>(symbol.width);
        out.height = static_cast<float>(symbol.height);
        out.grey = zovtest::toSmartArray(zovtest::addNoise(zovtest::gaussianBlur(img, 0.8), 4.0, 7u));
        return out;
    }();
    return f;
}

// The symbol's box reported as a Data Matrix region.
std::shared_ptr<zxing::RegionDetector> fixedRegionDetector() {
    const Frame& f = frame();
    return std::make_shared<benchsupport::FixedRegionDetector>(kWidth, kHeight, f.left, f.top, f.width, f.height, 3.0f);
}

void run(benchmark::State& state, bool photo, int mask) {
    const int decoded = benchsupport::decodeSingleCodeLoop(state, frame().grey, kWidth, kHeight, photo, mask, kText);
    if (decoded != static_cast<int>(state.iterations())) state.SkipWithError("the Data Matrix was not decoded every time");
}

void runWithRegion(benchmark::State& state, bool photo, int mask) {
    zxing::RegionDetector::setActive(fixedRegionDetector());
    run(state, photo, mask);
    zxing::RegionDetector::setActive(nullptr);
}

void BM_PhotoAllFormats(benchmark::State& s) { run(s, true, 8191); }
void BM_PhotoDataMatrixOnly(benchmark::State& s) { run(s, true, kDataMatrixMask); }
void BM_PhotoWithRegion(benchmark::State& s) { runWithRegion(s, true, 8191); }
void BM_CameraWithRegion(benchmark::State& s) { runWithRegion(s, false, 8191); }

void BM_ReaderOnBinarisedPhoto(benchmark::State& state) {
    const bool photo = zxing::DecodeMultiCodes::photoMode;
    zxing::DecodeMultiCodes::photoMode = true;
    int decoded = 0;
    for (auto _ : state) {
        zxing::Ref<zxing::LuminanceSource> source(
            new zxing::PlanarYUVLuminanceSource(frame().grey, kWidth, kHeight, 0, 0, kWidth, kHeight, false));
        zxing::Ref<zxing::BinaryBitmap> bitmap(
            new zxing::BinaryBitmap(zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source))));
        try {
            zxing::datamatrix::DataMatrixReader reader;
            zxing::Ref<zxing::Result> r = reader.decode(bitmap);
            decoded += r->getText()->getText() == kText ? 1 : 0;
        } catch (const std::exception&) {
        }
    }
    zxing::DecodeMultiCodes::photoMode = photo;
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
    if (decoded != static_cast<int>(state.iterations())) state.SkipWithError("the Data Matrix was not decoded every time");
}

// The reader on a picture without a symbol whose middle holds a large dark
// printed block with a pattern: what a failed attempt costs.
void BM_ReaderOnPhotoWithoutSymbol(benchmark::State& state) {
    static const std::shared_ptr<zxing::SmartArray<char>> grey = [] {
        zovtest::GreyImage img(kWidth, kHeight, 200);
        for (int j = 300; j < 800; ++j)
            for (int i = 600; i < 1300; ++i) img.at(i, j) = ((i / 9 + j / 13) % 5 == 0) ? 220 : 35;
        return zovtest::toSmartArray(zovtest::addNoise(img, 4.0, 3u));
    }();
    const bool photo = zxing::DecodeMultiCodes::photoMode;
    zxing::DecodeMultiCodes::photoMode = true;
    for (auto _ : state) {
        zxing::Ref<zxing::LuminanceSource> source(
            new zxing::PlanarYUVLuminanceSource(grey, kWidth, kHeight, 0, 0, kWidth, kHeight, false));
        zxing::Ref<zxing::BinaryBitmap> bitmap(
            new zxing::BinaryBitmap(zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source))));
        try {
            zxing::datamatrix::DataMatrixReader reader;
            benchmark::DoNotOptimize(reader.decode(bitmap));
        } catch (const std::exception&) {
        }
    }
    zxing::DecodeMultiCodes::photoMode = photo;
}

BENCHMARK(BM_PhotoAllFormats)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoDataMatrixOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoWithRegion)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CameraWithRegion)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ReaderOnBinarisedPhoto)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ReaderOnPhotoWithoutSymbol)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
