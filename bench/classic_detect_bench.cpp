// The classic detectors' image tools on a 1920 x 1080 frame (Sobel, the 5 x 5
// box mean, a 3 x 3 dilation), each at every vector level this processor
// has, and the whole classic driver on a synthetic 1080p photo holding a QR
// Code and a Code 128 symbol among clutter.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench_support.h"
#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/imageoperation/ImageProcess.h"
#include "zxing/imageoperation/customcv/include/morph.h"

namespace {

// Times single image filters and the whole classic detection driver on frames built before the
// clock starts. The filter benchmarks allocate source and destination once, then hand their body
// to a shared helper that selects the vector level, runs the timed loop and reports pixels per
// second. The driver benchmark bypasses that helper, so it runs at whatever level is current, and
// reports how many regions it found.
constexpr int kCols = 1920, kRows = 1080;

vyn::Mat_<unsigned char, 1> makeFrame() { return benchsupport::noisyRamp(kRows, kCols); }

// Runs the body at the given vector level, restoring the level afterwards.
template <typename Body>
void atLevel(benchmark::State& state, int level, Body body) {
    // Levels are compared as numbers, so a level above the processor's maximum ends the run here,
    // before the current level is touched and without entering the timed loop.
    if (level > vyn::maxSimdLevel()) {
        state.SkipWithError("vector level not available on this processor");
        return;
    }
    const int saved = vyn::simdLevel();
    vyn::setSimdLevel(level);
    for (auto _ : state) body();
    vyn::setSimdLevel(saved);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCols) * kRows);
}

void BM_SobelX(benchmark::State& state) {
    const auto src = makeFrame();
    vyn::Mat_<float, 1> dst(kRows, kCols);
    atLevel(state, static_cast<int>(state.range(0)), [&] {
        vyn::Sobel(src, dst, 1, 0, 0, vyn::BORDER_REFLECT_101);
        // Together these two calls make the compiler treat the output as read and memory as
        // changed, so the repeated writes to the same destination are not dropped.
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    });
}

void BM_Blur5(benchmark::State& state) {
    auto src = makeFrame();
    vyn::Mat_<unsigned char, 1> dst(kRows, kCols);
    // Fixed at the scalar level, so this benchmark is registered without an argument and must not
    // read range(0).
    atLevel(state, vyn::SIMD_SCALAR, [&] {
        blur(src, dst, 5);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    });
}

void BM_Dilate3x3(benchmark::State& state) {
    const auto src = makeFrame();
    vyn::Mat_<unsigned char, 1> dst(kRows, kCols);
    vyn::Mat_<unsigned char, 1> k(3, 3);
    // The kernel is filled once outside the loop, so its cost is not part of the dilation time.
    vyn::getStructuringElement(k, vyn::MORPH_RECT, vyn::Size(3, 3));
    atLevel(state, static_cast<int>(state.range(0)), [&] {
        vyn::dilate(src, dst, k);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    });
}

zovtest::GreyImage makePhoto() {
    zovtest::GreyImage img(kCols, kRows);
    for (int y = 0; y < kRows; y++)
        for (int x = 0; x < kCols; x++) img.at(x, y) = static_cast<uint8_t>(110 + 70.0 * x / kCols + 40.0 * y / kRows);
    // Positions, sizes and greys come from the index alone, so the clutter is the same in each
    // run. For i = 5 the rectangle starts at (265, 75), measures 335 x 125 and has grey 125.
    for (int i = 0; i < 12; i++)
        zovtest::fillRect(img, (i * 397) % (kCols - 200), (i * 211) % (kRows - 100), 150 + (i * 37) % 200,
                          40 + (i * 17) % 90, static_cast<uint8_t>(40 + (i * 53) % 180));
    zovtest::RenderOptions qr;
    qr.moduleSize = 8;
    // Symbols are pasted after the rectangles, so no clutter can cover them.
    zovtest::paste(img,
                   zovtest::rotate(zovtest::renderSymbol(zovtest::Symbology::QrCode, "https://example.com/zov?id=42", qr), 20),
                   300, 250);
    zovtest::RenderOptions bars;
    bars.moduleSize = 3;
    bars.barHeight = 40;
    zovtest::paste(img, zovtest::rotate(zovtest::renderSymbol(zovtest::Symbology::Code128, "Code128-Test", bars), -10),
                   1000, 550);
    // Noise goes in before the blur, so the blur softens the grain as well as the edges.
    return zovtest::gaussianBlur(zovtest::addNoise(img, 4.0, 7), 1.0);
}

void BM_ClassicDriver1080p(benchmark::State& state) {
    const auto buffer = zovtest::toSmartArray(makePhoto());
    int regions = 0;
    for (auto _ : state) {
        // Height comes before width here, the reverse of the GreyImage constructor's order.
        const auto res = zxing::ImageProcess::multiBarcodeDetect(buffer, kRows, kCols, static_cast<int>(state.range(0)), true);
        // Counts ten values per region and gives 0 for a null result. It is overwritten each time,
        // so the counter shows the last iteration's count, not a sum.
        regions = res ? res->size() / 10 : 0;
        benchmark::DoNotOptimize(res);
    }
    state.counters["regions"] = regions;
}

}  // namespace

// Each Arg becomes range(0), giving one run per vector level.
BENCHMARK(BM_SobelX)->Arg(vyn::SIMD_SCALAR)->Arg(vyn::SIMD_SSE2)->Arg(vyn::SIMD_AVX2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blur5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dilate3x3)->Arg(vyn::SIMD_SCALAR)->Arg(vyn::SIMD_SSE2)->Arg(vyn::SIMD_AVX2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassicDriver1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
