// The engine's single-code entry on camera frames and photos of 1920 x 1080:
// one with a version-7 QR Code of a realistic size (6-pixel modules, turned
// by 8 degrees, soft edges, mild noise) and one without any code. Camera
// frames cycle through the frame counts, so the strategies rotate as in a
// scanning session.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/Array.h"
#include "zxing/common/Result.h"

namespace {

// Draws two grey frames from fixed numbers and times decoding one picture per iteration, including
// the set-up of its options. A frame is filled pixel by pixel: the background gives a value, and
// where the turned code or its quiet zone covers the pixel, a value averaged from the module
// matrix replaces it. Each frame is built once, on first use, then shared by the camera and the
// photo case. One common loop decodes, compares the text and reports the share of hits.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Nothing here encodes this text, so it must change together with kModules: a hit counts only when
// the decoded text equals it exactly.
const char* const kText = "https://zovscan.example/pipeline?frame=1080p&v=7";

// The module matrix of kText as a version-7, level-M QR Code ('#' dark).
const char* const kModules[45] = {
    "#######....###.####........#..#.#...#.#######",
    "#.....#.#####.....#.#.###..##......#..#.....#",
    "#.###.#.##..####.####.##.....###...#..#.###.#",
    "#.###.#.####.##...#...##.##.#...##.##.#.###.#",
    "#.###.#.......###########....###.####.#.###.#",
    "#.....#..#..#.#.##..#...##...#........#.....#",
    "#######.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#######",
    "........#.#........##...###.#.#...##.........",
    "#.....#.##.##.#..#..######...##########..###.",
    ".##.##.##..#.###..###.#######.#..##.#.##.###.",
    ".#.#..#..####.#.##.#....####.###########.###.",
    "#...##.....##.##..#....####..#..#...#.....#..",
    "#.##.##.#.#.#.###.#.#.####...#.##.#...#....#.",
    "..##....#.##..###....##.###.##......##..##...",
    "..##.##...#..###..#..###....#.#...###.#.#..##",
    ".####..####..##.####.#....####...#.#.#.###...",
    "#.###.#####.#..#..#.##.#.#.#...#.###..##..###",
    ".##.#...#..##.#######..##..#..##########..##.",
    "#...#.#.#.#..#.##...#####.####.####..####.###",
    "..#.#..##...#####....#.####..##....#....#.##.",
    "#..#######.#.#.#.#.######.#.#..##..########..",
    "..###...#...#.###.#.#...##....#...#.#...###..",
    ".####.#.#.#.#...#.#.#.#.#...##.##...#.#.#.##.",
    "#..##...#..#...####.#...#...##.#.##.#...###.#",
    "#..#########.#.#.##########.##.##...#####....",
    "#.#....##..#.##..####.#.##...#.#.#..##.#.#..#",
    "#...###.#..##..##.#..#....###.#...#.#..###.#.",
    ".##..#.###.##...##..###.#.###.##..#..##.###.#",
    "##..####.#.####.###..#.###.#.###.#.##.#.#....",
    "..###..#####.#..###.##.##..#..#....#..##..##.",
    "##.#.##.#####.......#..##.###.###....####.###",
    ".#.#.#..#....##.#.###.##.##..#..#..##.#...##.",
    ".#...###..#..##.##.##.#...#.#..#.....##..##..",
    ".##..#...##...#####.#.##.#...###..#..##.##..#",
    "....#.#.##..#.....#.##.##...#.......##.....##",
    ".####..#....###.#.#..#..#....#.#.####.#..#..#",
    "#..##.#.##.##..#.#.######.###.####.########..",
    "........#.######.#..#...#..##.##.####...###.#",
    "#######..##..##.....#.#.##...#...#.##.#.#.##.",
    "#.....#...#.#.#.#####...##.#..#.#####...#####",
    "#.###.#...#.#.###..######....#############..#",
    "#.###.#...#..##.#...#..###.#..#.##..#....####",
    "#.###.#..#..#..#......####..#.#.......#..#.##",
    "#.....#..##.#....#.##.#.###..#.##.#.....###..",
    "#######.####.###..##...#..#.#....#.#.#..##.#.",
};

// A camera-like background: lighting gradient, a few soft shapes, noise.
uint8_t background(int x, int y, uint32_t& state) {
    int v = 120 + (70 * x) / kWidth + (30 * y) / kHeight;
    // Tiles of 160 x 120 pixels form darker diagonal bands. At (960, 540) the gradient gives 120 +
    // 35 + 15 = 170, and tile 6 + 4 = 10 divides by 5, so 135 remains before noise.
    if ((x / 160 + y / 120) % 5 == 0) v -= 35;
    // The top four bits give noise from -8 to 7; the fixed seed and one step per pixel make the
    // frame the same in each run.
    state = state * 1664525u + 1013904223u;
    v += static_cast<int>(state >> 28) - 8;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Whether the turned symbol is dark at (x, y), 0 outside it.
double symbolDarkness(double x, double y, double cx, double cy, double module, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = x - cx, dy = y - cy;
    // Turns the offset back by the angle into the symbol's own axes, in modules; 22.5 is half of
    // 45, so (cx, cy) falls in the middle of module 22.
    const double u = (c * dx + s * dy) / module + 22.5;
    const double v = (-s * dx + c * dy) / module + 22.5;
    // Both range checks must come before the casts below, which cut towards zero and would read
    // -0.5 as module 0. The negative result tells the caller to keep the background.
    if (u < -4 || v < -4 || u >= 49 || v >= 49) return -1.0;  // outside the quiet zone
    if (u < 0 || v < 0 || u >= 45 || v >= 45) return 0.0;     // quiet zone
    return kModules[static_cast<int>(v)][static_cast<int>(u)] == '#' ? 1.0 : 0.0;
}

std::shared_ptr<zxing::SmartArray<char>> makeFrame(bool withCode) {
    auto grey = std::make_shared<zxing::SmartArray<char>>(kWidth * kHeight);
    uint32_t state = 2024u;
    const double module = 6.0, angle = 8.0 * 3.14159265358979 / 180.0, cx = 1010.0, cy = 560.0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Drawn under the symbol too, so the generator stays in step and both frames are equal
            // outside the code's area.
            int v = background(x, y, state);
            if (withCode) {
                // 2 x 2 supersampling for soft module edges.
                double dark = 0.0;
                bool inside = false;
                for (int sy = 0; sy < 2; ++sy)
                    for (int sx = 0; sx < 2; ++sx) {
                        const double d = symbolDarkness(x + 0.25 + 0.5 * sx, y + 0.25 + 0.5 * sy, cx, cy, module, angle);
                        if (d >= 0.0) {
                            inside = true;
                            dark += d;
                        }
                    }
                // Four light samples give 225, two dark ones 130, four dark ones 35. The noise, -4
                // to 3, reuses the background's last draw and must not advance the state.
                if (inside) v = static_cast<int>(225 - 190 * dark / 4.0) + static_cast<int>(state >> 29) - 4;
            }
            (*grey)[y * kWidth + x] = static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return grey;
}

const std::shared_ptr<zxing::SmartArray<char>>& frameWithCode() {
    // Built while the caller's arguments are evaluated, before the timed loop, and kept when the
    // library calls the benchmark again with more iterations.
    static const auto frame = makeFrame(true);
    return frame;
}

const std::shared_ptr<zxing::SmartArray<char>>& frameWithoutCode() {
    static const auto frame = makeFrame(false);
    return frame;
}

void run(benchmark::State& state, const std::shared_ptr<zxing::SmartArray<char>>& frame, bool photo, bool expectCode) {
    int count = 0;
    int decoded = 0;
    for (auto _ : state) {
        zxing::Ref<zxing::ScanAlgDecodeOption> option(
            new zxing::ScanAlgDecodeOption(kWidth, kHeight, zxing::ScanAlgDecodeOption::kAllFormats, false, photo));
        // Runs 0 to 29 and then starts again at 0, for photos as well.
        option->setFrameCount(count++ % 30);
        zxing::Ref<zxing::Result> r = zxing::DecodeMultiCodes::decodeSingleCode(frame, option);
        const bool ok = !r.empty() && !r->getText().empty() && r->getText()->getText() == kText;
        decoded += ok ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
    // A single miss is enough: 99 hits in 100 iterations show as 0.99 and mark the run as failed.
    if (expectCode && decoded != static_cast<int>(state.iterations()))
        state.SkipWithError("the code was not decoded on every iteration");
}

void BM_CameraFrameWithCode(benchmark::State& state) { run(state, frameWithCode(), false, true); }
void BM_CameraFrameWithoutCode(benchmark::State& state) { run(state, frameWithoutCode(), false, false); }
void BM_PhotoWithCode(benchmark::State& state) { run(state, frameWithCode(), true, true); }
void BM_PhotoWithoutCode(benchmark::State& state) { run(state, frameWithoutCode(), true, false); }

// The minimum time spreads the average over more frame counts: at 20 ms a frame, one second
// reaches about 50 iterations, so counts 0 to 19 come twice and 20 to 29 once.
BENCHMARK(BM_CameraFrameWithCode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CameraFrameWithoutCode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PhotoWithCode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PhotoWithoutCode)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
