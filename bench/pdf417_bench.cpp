// One PDF417 in a 1920 x 1080 photo through the engine's single-code entry,
// and the PDF417 reader alone on the binarised frame.
//
// - Photo, every format: the QR Code ladder runs first and finds nothing,
//   then the whole-image PDF417 road reads the symbol.
// - Photo, PDF417 only: straight to the PDF417 road.
// - Camera with a detector that reports the symbol's region (PDF417 class).
// - Reader: detection and decoding on the frame's black matrix (global
//   histogram binarisation, done once outside the loop) only.

#include <benchmark/benchmark.h>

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
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/common/Result.h"
#include "zxing/pdf417/PDF417Reader.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const char* const kText = "ZOVSCAN PDF417 benchmark: shipment 4711-0815, 12 parcels, 2026-12-14";

struct Frame {
    std::shared_ptr<zxing::SmartArray<char>> grey;
    zovtest::GreyImage image;
    float left = 0, top = 0, width = 0, height = 0;
};

// Uneven light over a plain desk, the symbol (3-pixel modules) on slightly
// grey paper, tilted by a degree, mild blur and sensor noise. (A strongly
// striped background can hold short false start patterns; the detector's
// first one ends its search, see the decode-rate evaluation.)
const Frame& photoFrame() {
    static const Frame f = [] {
        zovtest::GreyImage frame(kWidth, kHeight);
        uint32_t state = 417u;
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i) {
                state = state * 1664525u + 1013904223u;
                frame.at(i, j) = static_cast<uint8_t>(110 + (90 * i) / kWidth + (30 * j) / kHeight +
                                                      static_cast<int>(state >> 28));
            }
        zovtest::RenderOptions o;
        o.moduleSize = 3;
        o.light = 235;
        o.pdf417Columns = 6;
        o.pdf417EcLevel = 3;
        const zovtest::GreyImage symbol = zovtest::rotate(zovtest::renderSymbol(zovtest::Symbology::Pdf417, kText, o), 1.0, 235);
        Frame out;
        out.left = static_cast<float>((kWidth - symbol.width) / 2 + 60);
        out.top = static_cast<float>((kHeight - symbol.height) / 2 + 40);
        zovtest::paste(frame, symbol, static_cast<int>(out.left), static_cast<int>(out.top));
        out.width = static_cast<float>(symbol.width);
        out.height = static_cast<float>(symbol.height);
        out.image = zovtest::addNoise(zovtest::gaussianBlur(frame, 0.8), 5.0, 99u);
        out.grey = zovtest::toSmartArray(out.image);
        return out;
    }();
    return f;
}

// The symbol's box reported as a PDF417 region.
std::shared_ptr<zxing::RegionDetector> fixedRegionDetector(const Frame& f) {
    return std::make_shared<benchsupport::FixedRegionDetector>(kWidth, kHeight, f.left, f.top, f.width, f.height, 4.0f);
}

bool isText(const zxing::Ref<zxing::Result>& r) {
    return !r.empty() && !r->getText().empty() && r->getText()->getText() == kText;
}

void run(benchmark::State& state, bool photo, int mask) {
    const Frame& frame = photoFrame();
    const int decoded = benchsupport::decodeSingleCodeLoop(state, frame.grey, kWidth, kHeight, photo, mask, kText);
    if (decoded != static_cast<int>(state.iterations())) state.SkipWithError("the PDF417 was not decoded on every iteration");
}

void BM_PhotoAllFormats(benchmark::State& s) { run(s, true, 8191); }
void BM_PhotoPdf417Only(benchmark::State& s) { run(s, true, 1 << zxing::PDF_417); }
void BM_CameraWithRegion(benchmark::State& s) {
    zxing::RegionDetector::setActive(fixedRegionDetector(photoFrame()));
    run(s, false, 8191);
    zxing::RegionDetector::setActive(nullptr);
}

void BM_ReaderOnBlackMatrix(benchmark::State& state) {
    const Frame& frame = photoFrame();
    zxing::Ref<zxing::LuminanceSource> source(
        new zxing::PlanarYUVLuminanceSource(frame.grey, kWidth, kHeight, 0, 0, kWidth, kHeight, false));
    zxing::Ref<zxing::BinaryBitmap> bitmap(new zxing::BinaryBitmap(zxing::Ref<zxing::Binarizer>(new zxing::GlobalHistogramBinarizer(source))));
    bitmap->getBlackMatrix();  // binarised once, outside the loop
    zxing::pdf417::PDF417Reader reader;
    int decoded = 0;
    for (auto _ : state) {
        zxing::Ref<zxing::Result> r;
        try {
            r = reader.decode(bitmap, zxing::DecodeHints::PDF417_HINT);
        } catch (const std::exception&) {
        }
        decoded += isText(r) ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
    if (decoded != static_cast<int>(state.iterations())) state.SkipWithError("the PDF417 was not decoded on every iteration");
}

BENCHMARK(BM_PhotoAllFormats)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoPdf417Only)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CameraWithRegion)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ReaderOnBlackMatrix)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
