// Grid sampling of a large binarised frame and Reed-Solomon correction of a
// full-length QR Code block.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/GenericGF.h"
#include "zxing/common/GridSampler.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/common/ReedSolomonDecoder.h"
#include "zxing/common/ReedSolomonTestEncoder.h"

using namespace zxing;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Image corners of the grid's (0,0), (d,0), (d,d), (0,d): a mild perspective.
constexpr float kCorners[8] = {520, 80, 1430, 120, 1400, 1010, 540, 980};

// Ground truth for sampling: the transform carries grid coordinates to image pixels, and the image
// holds the modules painted under that same mapping.
struct Scene {
    Ref<BitMatrix> image;
    Ref<PerspectiveTransform> transform;
};

// Paints by inverse mapping: every image pixel is carried back into the grid and takes the colour
// of the module it lands in, so enlarged modules have no holes between pixels.
Scene makeScene(int dimension) {
    const float d = static_cast<float>(dimension);
    const float* c = kCorners;
    Scene s;
    s.transform = PerspectiveTransform::quadrilateralToQuadrilateral(0, 0, d, 0, d, d, 0, d, c[0], c[1], c[2], c[3],
                                                                     c[4], c[5], c[6], c[7]);
    // The same corner pairs in swapped order give the opposite direction, image to grid.
    Ref<PerspectiveTransform> back = PerspectiveTransform::quadrilateralToQuadrilateral(
        c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 0, 0, d, 0, d, d, 0, d);
    // Seeding with the dimension gives the same module pattern on every run.
    std::mt19937 rng(static_cast<unsigned>(dimension));
    std::vector<char> modules(static_cast<std::size_t>(dimension * dimension));
    for (char& m : modules) m = static_cast<char>(rng() & 1u);

    s.image = Ref<BitMatrix>(new BitMatrix(kWidth, kHeight));
    // One row of interleaved x, y pairs. transformPoints overwrites them in place, so the row is
    // refilled for each y.
    SmartArray<float> pts(2 * kWidth);
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            pts[2 * x] = static_cast<float>(x) + 0.5f;
            pts[2 * x + 1] = static_cast<float>(y) + 0.5f;
        }
        back->transformPoints(pts);
        for (int x = 0; x < kWidth; x++) {
            const float gx = pts[2 * x], gy = pts[2 * x + 1];
            // This test must come before truncation: a gx of -0.3 would truncate to column 0 and
            // smear the edge module outwards, and gx equal to d would index past the row.
            if (gx < 0 || gy < 0 || gx >= d || gy >= d) continue;
            const int col = common::truncateToInt(gx), row = common::truncateToInt(gy);
            if (modules[static_cast<std::size_t>(row * dimension + col)]) s.image->set(x, y);
        }
    }
    return s;
}

// The first call builds both scenes, before the caller's timed loop. Any dimension other than 57
// gets the 177 scene, so a new Arg needs its own scene here or grid and transform disagree.
const Scene& scene(int dimension) {
    static Scene s57 = makeScene(57);
    static Scene s177 = makeScene(177);
    return dimension == 57 ? s57 : s177;
}

void BM_SampleGridOri(benchmark::State& state) {
    const int dimension = static_cast<int>(state.range(0));
    const Scene& s = scene(dimension);
    for (auto _ : state) {
        Ref<BitMatrix> bits = GridSampler::getInstance().sampleGridOri(s.image, dimension, dimension, s.transform);
        benchmark::DoNotOptimize(bits.get());
    }
    // Counts modules, not grids: 3249 per iteration at 57 and 31329 at 177.
    state.SetItemsProcessed(state.iterations() * dimension * dimension);
}
BENCHMARK(BM_SampleGridOri)->Arg(57)->Arg(177);

void BM_SampleGridNew(benchmark::State& state) {
    const int dimension = static_cast<int>(state.range(0));
    const Scene& s = scene(dimension);
    for (auto _ : state) {
        Ref<BitMatrix> bits = GridSampler::getInstance().sampleGridNew(s.image, dimension, dimension, s.transform);
        benchmark::DoNotOptimize(bits.get());
    }
    state.SetItemsProcessed(state.iterations() * dimension * dimension);
}
BENCHMARK(BM_SampleGridNew)->Arg(57)->Arg(177);

// A 255-codeword block with 30 check codewords over the QR field, carrying
// state.range(0) errors.
void BM_ReedSolomonDecodeQr255(benchmark::State& state) {
    const int errors = static_cast<int>(state.range(0));
    rstest::ReedSolomonTestEncoder encoder(0x11D, 256, 0);
    std::mt19937 rng(1);
    std::vector<int> data(225);
    for (int& v : data) v = static_cast<int>(rng() & 0xFF);
    std::vector<int> block = encoder.encode(data, 30);
    // 37 shares no factor with 255, so the positions stay distinct (11, 48, 85, 122 for four
    // errors); a repeated one would XOR back to the correct value.
    for (int e = 0; e < errors; e++) block[static_cast<std::size_t>((e * 37 + 11) % 255)] ^= 0x5A;
    ReedSolomonDecoder decoder(GenericGF::QR_CODE_FIELD_256);
    ArrayRef<int> received(255);
    for (auto _ : state) {
        // The decoder corrects in place, so the damaged block is copied back each time; otherwise
        // later iterations would decode a clean block.
        for (int i = 0; i < 255; i++) received[i] = block[static_cast<std::size_t>(i)];
        decoder.decode(received, 30);
        benchmark::DoNotOptimize(received[0]);
    }
}
// 30 check codewords can correct at most 15 errors, so the last argument is the limit.
BENCHMARK(BM_ReedSolomonDecodeQr255)->Arg(0)->Arg(1)->Arg(4)->Arg(15);

}  // namespace

BENCHMARK_MAIN();
