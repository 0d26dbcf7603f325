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
// - The Aztec reader alone on the binarised 1080p frame; on the same frame
//   without the symbol (what a frame without a code costs it, the search
//   for a turned bull's eye included); and on the frame with the symbol
//   turned by 30 degrees.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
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
        zovtest::GreyImage frame = benchsupport::texturedBackground(kWidth, kHeight, 2026u);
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

// The textured frame alone, and with the symbol turned by 30 degrees.
const std::shared_ptr<zxing::SmartArray<char>>& emptyFrame() {
    static const auto grey = zovtest::toSmartArray(
        zovtest::addNoise(zovtest::gaussianBlur(benchsupport::texturedBackground(kWidth, kHeight, 2026u), 0.8), 5.0, 99u));
    return grey;
}

const std::shared_ptr<zxing::SmartArray<char>>& turnedFrame() {
    static const auto grey = [] {
        zovtest::GreyImage frame = benchsupport::texturedBackground(kWidth, kHeight, 2026u);
        zovtest::RenderOptions o;
        o.moduleSize = 6;
        o.light = 235;
        o.aztecSize = 8;
        const zovtest::GreyImage symbol =
            zovtest::rotate(zovtest::pad(zovtest::renderSymbol(zovtest::Symbology::Aztec, kText, o), 18, 235), 30, 235);
        zovtest::paste(frame, symbol, (kWidth - symbol.width) / 2 + 40, (kHeight - symbol.height) / 2 + 25);
        return zovtest::toSmartArray(zovtest::addNoise(zovtest::gaussianBlur(frame, 0.8), 5.0, 99u));
    }();
    return grey;
}

// The symbol's box reported as an Aztec region.
std::shared_ptr<zxing::RegionDetector> fixedRegionDetector() {
    const Frame& f = photoFrame();
    return std::make_shared<benchsupport::FixedRegionDetector>(kWidth, kHeight, f.left, f.top, f.width, f.height, 2.0f);
}

bool isText(const zxing::Ref<zxing::Result>& r) {
    return !r.empty() && !r->getText().empty() && r->getText()->getText() == kText;
}

void run(benchmark::State& state, bool photo, int mask, bool withRegion) {
    if (withRegion) zxing::RegionDetector::setActive(fixedRegionDetector());
    const Frame& frame = photoFrame();
    const int decoded = benchsupport::decodeSingleCodeLoop(state, frame.grey, kWidth, kHeight, photo, mask, kText);
    if (withRegion) zxing::RegionDetector::setActive(nullptr);
    if (decoded != static_cast<int>(state.iterations())) state.SkipWithError("the Aztec was not decoded every time");
}

void BM_PhotoAllFormats(benchmark::State& s) { run(s, true, zxing::ScanAlgDecodeOption::kAllFormats, false); }
void BM_PhotoAztecOnly(benchmark::State& s) { run(s, true, kAztecMask, false); }
void BM_PhotoWithRegion(benchmark::State& s) { run(s, true, zxing::ScanAlgDecodeOption::kAllFormats, true); }
void BM_CameraWithRegion(benchmark::State& s) { run(s, false, zxing::ScanAlgDecodeOption::kAllFormats, true); }

// The reader alone on one binarised frame; `expected` null for a frame
// that holds no symbol.
void readerLoop(benchmark::State& state, const std::shared_ptr<zxing::SmartArray<char>>& grey, const char* expected) {
    zxing::DecodeMultiCodes::photoMode = true;
    int right = 0;
    for (auto _ : state) {
        zxing::Ref<zxing::LuminanceSource> source(
            new zxing::PlanarYUVLuminanceSource(grey, kWidth, kHeight, 0, 0, kWidth, kHeight, false));
        zxing::Ref<zxing::BinaryBitmap> bitmap(
            new zxing::BinaryBitmap(zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source))));
        zxing::aztec::AztecReader reader;
        zxing::Ref<zxing::Result> r;
        try {
            r = reader.decode(bitmap, zxing::DecodeHints(kAztecMask));
        } catch (const std::exception&) {
        }
        right += (expected == nullptr ? r.empty() : isText(r)) ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    zxing::DecodeMultiCodes::photoMode = false;
    if (right != static_cast<int>(state.iterations()))
        state.SkipWithError(expected == nullptr ? "a symbol was read where there is none" : "the Aztec was not decoded every time");
}

void BM_ReaderOnFrame(benchmark::State& state) { readerLoop(state, photoFrame().grey, kText); }
void BM_ReaderOnFrameWithoutSymbol(benchmark::State& state) { readerLoop(state, emptyFrame(), nullptr); }
void BM_ReaderOnFrameTurned30Degrees(benchmark::State& state) { readerLoop(state, turnedFrame(), kText); }

BENCHMARK(BM_PhotoAllFormats)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoAztecOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PhotoWithRegion)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CameraWithRegion)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ReaderOnFrame)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ReaderOnFrameWithoutSymbol)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ReaderOnFrameTurned30Degrees)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
