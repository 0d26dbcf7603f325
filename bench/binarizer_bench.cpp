// Whole-frame binarisation speed: global-histogram and hybrid black matrices
// of a 1920 × 1080 grey frame, a fresh binarizer per iteration.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Array.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace {

// Times how the two binarizers turn one synthetic grey frame into a black matrix. The frame is
// wrapped in a luminance source before each timed loop, so the loop covers only building the
// binarizer and its matrix. The two hybrid benchmarks share one body and differ only in a static
// switch that it sets around the loop.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A camera-like frame: a smooth lighting gradient, a blocky code-like pattern
// of 12-pixel modules in the middle, and mild noise. Deterministic.
std::shared_ptr<zxing::SmartArray<char>> makeFrame() {
    auto frame = std::make_shared<zxing::SmartArray<char>>(kWidth * kHeight);
    uint32_t state = 12345u;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Runs from 90 in the top left corner to 248 in the bottom right; at x = 960, y = 540
            // it is 90 + 60 + 20 = 170, and a dark module there is 170 / 3 = 56.
            int light = 90 + (120 * x) / kWidth + (40 * y) / kHeight;
            int v = light;
            if (x >= 480 && x < 1440 && y >= 120 && y < 960) {
                // Each pixel of a 12 x 12 cell gets the same hash, whose top bit after the
                // multiplication makes the whole cell dark or light. The area holds 80 x 70 cells.
                uint32_t module = static_cast<uint32_t>((x - 480) / 12) * 7919u +
                                  static_cast<uint32_t>((y - 120) / 12) * 104729u;
                module ^= module >> 7;
                if ((module * 2654435761u) >> 31) v = light / 3;
            }
            state = state * 1664525u + 1013904223u;
            v += static_cast<int>(state >> 29) - 4;  // -4 .. 3
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            frame->data()[y * kWidth + x] = static_cast<char>(v);
        }
    }
    return frame;
}

zxing::Ref<zxing::LuminanceSource> frameSource() {
    // Built on the first call and shared by later ones, which add only a new source around it.
    static auto frame = makeFrame();
    return zxing::Ref<zxing::LuminanceSource>(
        new zxing::PlanarYUVLuminanceSource(frame, kWidth, kHeight, 0, 0, kWidth, kHeight, false));
}

void BM_GlobalHistogramBlackMatrix(benchmark::State& state) {
    auto source = frameSource();
    for (auto _ : state) {
        zxing::Ref<zxing::GlobalHistogramBinarizer> binarizer(new zxing::GlobalHistogramBinarizer(source));
        auto matrix = binarizer->getBlackMatrix();
        benchmark::DoNotOptimize(matrix.get());
    }
    // Items are pixels, 2,073,600 per iteration, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GlobalHistogramBlackMatrix)->Unit(benchmark::kMillisecond);

void hybrid(benchmark::State& state, bool smallBlocks) {
    auto source = frameSource();
    const bool saved = zxing::DecodeMultiCodes::qrHybridMethod;
    // The switch outlives this function, so the value found on entry is put back after the loop;
    // otherwise later benchmarks would inherit this setting.
    zxing::DecodeMultiCodes::qrHybridMethod = smallBlocks;
    for (auto _ : state) {
        zxing::Ref<zxing::HybridBinarizer> binarizer(new zxing::HybridBinarizer(source));
        auto matrix = binarizer->getBlackMatrix();
        benchmark::DoNotOptimize(matrix.get());
    }
    zxing::DecodeMultiCodes::qrHybridMethod = saved;
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_HybridBlackMatrix8(benchmark::State& state) { hybrid(state, false); }
BENCHMARK(BM_HybridBlackMatrix8)->Unit(benchmark::kMillisecond);

void BM_HybridBlackMatrix4(benchmark::State& state) { hybrid(state, true); }
BENCHMARK(BM_HybridBlackMatrix4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
