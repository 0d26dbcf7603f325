// Image variants of one decode request: scaled, gamma-corrected, enhanced
// and tone-mapped copies of a 1920 × 1080 grey frame (or of a 500 × 500
// region), each built fresh per iteration as a request would build it once.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "zxing/ImageResize.h"
#include "zxing/ImageReuse.h"
#include "zxing/ToneMapping.h"
#include "zxing/common/Array.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace {

// Smooth lighting with a blocky code-like middle and mild noise.
std::shared_ptr<zxing::SmartArray<char>> makeGrey(int width, int height) {
    auto grey = std::make_shared<zxing::SmartArray<char>>(width * height);
    // A fixed seed makes every call with the same size return the same pixels.
    uint32_t state = 12345u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The ramp runs from 90 at the top left to 248 at the bottom right of a 1920 x 1080
            // frame.
            int v = 90 + (120 * x) / width + (40 * y) / height;
            if (x >= width / 4 && x < 3 * width / 4 && y >= height / 8 && y < 7 * height / 8) {
                // Hashes the 12-pixel block containing the pixel; one bit of the sum decides
                // whether the block is dark. At (480, 135) the blocks are 40 and 11, the sum is
                // 1468779, and shifted by 3 it is odd, so the ramp value 125 drops to 55.
                const uint32_t module = static_cast<uint32_t>(x / 12) * 7919u + static_cast<uint32_t>(y / 12) * 104729u;
                if ((module >> 3) & 1u) v -= 70;
            }
            state = state * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, hence noise from -4 to 3. The low bits of such a
            // generator repeat after short periods.
            v += static_cast<int>(state >> 29) - 4;
            (*grey)[y * width + x] = static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return grey;
}

zxing::Ref<zxing::LuminanceSource> sourceOf(int width, int height) {
    return zxing::Ref<zxing::LuminanceSource>(
        new zxing::PlanarYUVLuminanceSource(makeGrey(width, height), width, height, 0, 0, width, height, false));
}

// Callers build this before their loop, so making the grey frame is not part of the measured time.
zxing::Ref<zxing::BinaryBitmap> frame() {
    return zxing::Ref<zxing::BinaryBitmap>(new zxing::BinaryBitmap(
        zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(sourceOf(1920, 1080)))));
}

void BM_Linear1080pTo1080(benchmark::State& state) {
    const auto b = frame();
    // The returned handle is dropped within the iteration, so releasing the variant is timed along
    // with building it.
    for (auto _ : state) benchmark::DoNotOptimize(zxing::ImageResize::resizeBinaryBitmap(b, 1920.0f / 1080.0f));
}
BENCHMARK(BM_Linear1080pTo1080)->Unit(benchmark::kMicrosecond);

void BM_Linear1080pTo500(benchmark::State& state) {
    const auto b = frame();
    // This ratio divides the short side, 1080, by its target and comes to 2.16; the 1080 cases
    // divide the long side, 1920, and come to about 1.78.
    for (auto _ : state) benchmark::DoNotOptimize(zxing::ImageResize::resizeBinaryBitmap(b, 1080.0f / 500.0f));
}
BENCHMARK(BM_Linear1080pTo500)->Unit(benchmark::kMicrosecond);

// Uses the same frame and ratio as BM_Linear1080pTo1080, so the two resize routines can be
// compared directly.
void BM_Bilinear1080pTo1080(benchmark::State& state) {
    const auto b = frame();
    for (auto _ : state) benchmark::DoNotOptimize(zxing::ImageResize::resizeBinaryBitmapNew(b, 1920.0f / 1080.0f));
}
BENCHMARK(BM_Bilinear1080pTo1080)->Unit(benchmark::kMicrosecond);

void BM_Gamma1080p(benchmark::State& state) {
    const auto b = frame();
    for (auto _ : state) benchmark::DoNotOptimize(zxing::ImageReuse::gammaCorrect(b));
}
BENCHMARK(BM_Gamma1080p)->Unit(benchmark::kMicrosecond);

void BM_GrayEnhancement1080p(benchmark::State& state) {
    const auto b = frame();
    for (auto _ : state) benchmark::DoNotOptimize(zxing::ImageReuse::grayEnhancement(b));
}
BENCHMARK(BM_GrayEnhancement1080p)->Unit(benchmark::kMicrosecond);

void BM_Rotate90_1080p(benchmark::State& state) {
    const auto b = frame();
    for (auto _ : state) benchmark::DoNotOptimize(zxing::ImageResize::rotate90(b));
}
BENCHMARK(BM_Rotate90_1080p)->Unit(benchmark::kMicrosecond);

// Works on a luminance source instead of a bitmap, and on 250000 pixels against 2073600 in the
// full-frame cases, so its time does not compare directly with theirs.
void BM_ToneMappingRegion500(benchmark::State& state) {
    const auto source = sourceOf(500, 500);
    for (auto _ : state) benchmark::DoNotOptimize(zxing::common::ToneMapping::toneMapping(source));
}
BENCHMARK(BM_ToneMappingRegion500)->Unit(benchmark::kMicrosecond);

// A cached variant asked again costs nothing.
void BM_CachedVariantLookup(benchmark::State& state) {
    const auto b = frame();
    zxing::ImageReuse cache;
    // Fills the cache before timing starts. The loop must ask with the same bitmap and ratio, or
    // it may measure a resize instead of a lookup.
    cache.getResized800(b, 1920.0f / 800.0f);
    for (auto _ : state) benchmark::DoNotOptimize(cache.getResized800(b, 1920.0f / 800.0f));
}
BENCHMARK(BM_CachedVariantLookup);

}  // namespace

BENCHMARK_MAIN();
