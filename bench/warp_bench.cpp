// Affine warp and the rotation adapter on a 1080p grey camera frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "zxing/imageoperation/ImageProcess.h"
#include "zxing/imageoperation/customcv/include/core.h"
#include "zxing/imageoperation/customcv/include/warp.h"

namespace {

// Times an affine warp and ImageProcess::imageRotate on one synthetic 1920x1080 grey frame, built
// once and shared. Both benchmarks take the angle and the vector switch as arguments, set the
// switch before the loop and put the old value back afterwards, so one case doesn't change the
// setting for the next.
constexpr int kRows = 1080;
constexpr int kCols = 1920;

// A textured frame: smooth gradients plus noise, like a camera image.
zxing::SharedArray<char> makeFrame() {
    auto frame = zxing::makeSharedArray<char>(kRows * kCols);
    // The fixed seed gives the same noise in every run, so timings stay comparable.
    std::mt19937 rng(7);
    // The xor with 0..15 touches only the low four bits: at x = 300, y = 100 the ramp is 100 + 50
    // = 150, and noise moves it within 144..159.
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x)
            (*frame)[y * kCols + x] = static_cast<char>(((x / 3 + y / 2) & 255) ^ static_cast<int>(rng() & 15));
    return frame;
}

const zxing::SharedArray<char>& frame() {
    static const zxing::SharedArray<char> f = makeFrame();
    return f;
}

// Argument 0: rotation angle in degrees; argument 1: vector paths on (1) or off (0).
void BM_WarpAffine1080p(benchmark::State& state) {
    const bool old = vyn::setWarpVectorization(state.range(1) != 0);
    const vyn::Mat_<unsigned char, 1> src(kRows, kCols, reinterpret_cast<unsigned char*>(frame()->data()));
    vyn::Mat_<unsigned char, 1> dst(kRows, kCols, 0);
    vyn::Mat_<double, 1> M(2, 3);
    // The centre is x first, (960, 540), while the matrices take rows first.
    vyn::getRotationMatrix2D(vyn::Point_<float>(kCols * 0.5f, kRows * 0.5f), static_cast<double>(state.range(0)), 1.0,
                             M);
    for (auto _ : state) {
        vyn::warpAffine<unsigned char, double, 1, 1>(src, dst, M, 1, 0, vyn::Scalar_<double>(0));
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    vyn::setWarpVectorization(old);
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_WarpAffine1080p)
    ->ArgNames({"deg", "sse2"})
    ->Args({5, 1})
    ->Args({5, 0})
    ->Args({90, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ImageRotate1080p(benchmark::State& state) {
    const bool old = vyn::setWarpVectorization(state.range(1) != 0);
    const float angle = static_cast<float>(state.range(0));
    for (auto _ : state) {
        // out dies at the end of each pass, so its release is timed too; the warp above reuses one
        // dst.
        auto out = zxing::ImageProcess::imageRotate(frame(), kRows, kCols, kRows, kCols, angle);
        benchmark::DoNotOptimize(out);
    }
    vyn::setWarpVectorization(old);
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ImageRotate1080p)->ArgNames({"deg", "sse2"})->Args({5, 1})->Args({5, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
