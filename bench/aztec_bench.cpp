// One Aztec symbol in a 1920 x 1080 photo through the engine's single-code
// entry: a full-range symbol of 4 layers (31 modules, 6-pixel modules) on
// slightly grey paper near the middle of an unevenly lit, textured frame,
// with mild blur and sensor noise.
//
// - Photo, every format: the QR Code ladder runs first and fails, then the
//   PDF417, one-dimensional and two-dimensional fallbacks; the Aztec reader
//   reads it on the whole-picture road.
// - Photo, Aztec only: the two-dimensional road alone.
// - Photo and camera with a detector that reports the symbol's region as
//   Aztec (the detector's own cost is not included).
// - The Aztec reader alone on the binarised 1080p frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/RegionDetector.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/aztec/AztecReader.h"
#include "zxing/common/BarcodeFormat.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/common/Result.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const char* const kText = "https://example.com/tickets/2026/AZ-4471?seat=17C";
constexpr int kAztecMask = 1 << zxing::AZTEC;

struct Frame {
    std::shared_ptr<zxing::SmartArray<char>> grey;
    float left = 0, top = 0, width = 0, height = 0;  // axis box of the symbol
};

const Frame& photoFrame() {
    static const Frame f = [] {
        zovtest::GreyImage frame(kWidth, kHeight);
        uint32_t state = 2026u;
        for (int j = 0; j < kHeight; ++j) {
            for (int i = 0; i < kWidth; ++i) {
                state = state * 1664525u + 1013904223u;
                const int texture = ((i / 7 + j / 5) % 9 == 0) ? -25 : 0;
                frame.at(i, j) = static_cast<uint8_t>(110 + (90 * i) / kWidth + (30 * j) / kHeight + texture +
                                                      static_cast<int>(state >> 29));
            }
        }
        zovtest::RenderOptions o;
        o.moduleSize = 6;
        o.light = 235;
        o.aztecSize = 8;
        const zovtest::GreyImage symbol = zovtest::renderSymbol(zovtest::Symbology::Aztec, kText, o);
        Frame out;
        out.left = static_cast<float>((kWidth - symbol.width) / 2 + 40);
        out.top = static_cast<float>((kHeight - symbol.height) / 2 + 25);
        zovtest::paste(frame, symbol, static_cast<int>(out.left), static_cast<int>(out.top));
        out.width = static_cast<float>(symbol.width);
        out.height = static_cast<float>(symbol.height);
        out.grey = zovtest::toSmartArray(zovtest::addNoise(zovtest::gaussianBlur(frame, 0.8), 5.0, 99u));
        return out;
    }();
    return f;
}

// Stands in for the neural detector: reports the symbol's box as an Aztec
// region. The detection image's origin lies at ((W - w) / 2, (H - h) / 2) of
// the frame.
class FixedRegionDetector : public zxing::RegionDetector {
public:
    zxing::RegionList detect(const zxing::SharedArray<char>&, int width, int height, int, bool) override {
        const Frame& f = photoFrame();
        const float dx = static_cast<float>((kWidth - width) / 2);
        const float dy = static_cast<float>((kHeight - height) / 2);
        zxing::RegionList out(0);
        out->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(
            new zxing::MultiDetectorResult(f.left - dx, f.top - dy, f.width, f.height, f.left + f.width / 2 - dx,
                                           f.top + f.height / 2 - dy, 0.0f, 0.0f, 0.9f, 2.0f)));
        return out;
    }
};

bool isText(const zxing::Ref<zxing::Result>& r) {
    return !r.empty() && !r->getText().empty() && r->getText()->getText() == kText;
}

void run(benchmark::State& state, bool photo, int mask, bool withRegion) {
    if (withRegion) zxing::RegionDetector::setActive(std::make_shared<FixedRegionDetector>());
    const Frame& frame = photoFrame();
    int count = 0;
    int decoded = 0;
    for (auto _ : state) {
        zxing::Ref<zxing::ScanAlgDecodeOption> option(
            new zxing::ScanAlgDecodeOption(kWidth, kHeight, mask, false, photo));
        option->setFrameCount(count++ % 30);
        zxing::Ref<zxing::Result> r = zxing::DecodeMultiCodes::decodeSingleCode(frame.grey, option);
        decoded += isText(r) ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    if (withRegion) zxing::RegionDetector::setActive(nullptr);
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
    if (decoded != static_cast<int>(state.iterations())) state.SkipWithError("the Aztec was not decoded every time");
}

void BM_PhotoAllFormats(benchmark::State& s) { run(s, true, zxing::ScanAlgDecodeOption::kAllFormats, false); }
void BM_PhotoAztecOnly(benchmark::State& s) { run(s, true, kAztecMask, false); }
void BM_PhotoWithRegion(benchmark::State& s) { run(s, true, zxing::ScanAlgDecodeOption::kAllFormats, true); }
void BM_CameraWithRegion(benchmark::State& s) { run(s, false, zxing::ScanAlgDecodeOption::kAllFormats, true); }

void BM_ReaderOnFrame(benchmark::State& state) {
    const Frame& frame = photoFrame();
    zxing::DecodeMultiCodes::photoMode = true;
    int decoded = 0;
    for (auto _ : state) {
        zxing::Ref<zxing::LuminanceSource> source(
            new zxing::PlanarYUVLuminanceSource(frame.grey, kWidth, kHeight, 0, 0, kWidth, kHeight, false));
        zxing::Ref<zxing::BinaryBitmap> bitmap(
            new zxing::BinaryBitmap(zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source))));
        zxing::aztec::AztecReader reader;
        zxing::Ref<zxing::Result> r = reader.decode(bitmap, zxing::DecodeHints(kAztecMask));
        decoded += isText(r) ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    zxing::DecodeMultiCodes::photoMode = false;
    if (decoded != static_cast<int>(state.iterations())) state.SkipWithError("the Aztec was not decoded every time");
}

BENCHMARK(BM_PhotoAllFormats)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoAztecOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoWithRegion)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CameraWithRegion)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ReaderOnFrame)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
