// Resize of a camera frame: 1920x1080 grey to 800 wide (aspect kept), the
// scale the decode pipeline asks for on every frame.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "zxing/imageoperation/customcv/include/resize.h"

namespace {

// Times shrinking a 1920x1080 grey frame to 800x450 in linear, area and nearest mode, the first
// two also with vector code off, plus an exact halving to 960x540. The 800-wide cases share
// runResize, and source and destination are built before each timed loop, so it covers the resize
// alone.
constexpr int kSrcCols = 1920, kSrcRows = 1080;
// Multiplying before dividing keeps the integer ratio; 1080 / 1920 taken first would give 0.
constexpr int kDstCols = 800, kDstRows = kSrcRows * kDstCols / kSrcCols;  // 450

vyn::Mat_<unsigned char, 1> makeFrame() { return benchsupport::noisyRamp(kSrcRows, kSrcCols); }

void runResize(benchmark::State& state, int mode, bool vectorized) {
    const auto src = makeFrame();
    vyn::Mat_<unsigned char, 1> dst(kDstRows, kDstCols);
    for (auto _ : state) {
        vyn::detail::resizeImpl(src, dst, mode, vectorized);
        // Exposing the pointer and then clobbering memory makes the compiler treat the pixels as
        // read, so it can't drop the writes.
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    // Counts source pixels, 2,073,600 an iteration, so the rate doesn't depend on the output size.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSrcCols) * kSrcRows);
}

void BM_ResizeLinear(benchmark::State& state) { runResize(state, vyn::INTER_LINEAR, true); }
void BM_ResizeArea(benchmark::State& state) { runResize(state, vyn::INTER_AREA, true); }
void BM_ResizeNearest(benchmark::State& state) { runResize(state, vyn::INTER_NEAREST, true); }
void BM_ResizeLinearScalar(benchmark::State& state) { runResize(state, vyn::INTER_LINEAR, false); }
void BM_ResizeAreaScalar(benchmark::State& state) { runResize(state, vyn::INTER_AREA, false); }

// Exact halving takes the 2x2 block-mean path.
void BM_ResizeLinearHalf(benchmark::State& state) {
    const auto src = makeFrame();
    vyn::Mat_<unsigned char, 1> dst(kSrcRows / 2, kSrcCols / 2);
    for (auto _ : state) {
        vyn::resize(src, dst, vyn::INTER_LINEAR);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ResizeLinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeArea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeNearest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeLinearScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeAreaScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeLinearHalf)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
