// QR Code decoding speed: a version-10 symbol in a clean 1920x1080 frame and
// in a 640x480 frame, with the hybrid binarizer and the QR Code reader (new
// objects for every iteration, as the pipeline builds them per attempt).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/qrcode/QRCodeReader.h"

namespace {

// Times the decoding of one fixed QR symbol drawn into a synthetic greyscale frame. runDecode
// draws kModules once with makeFrame, decodes the frame once untimed to check that the result
// equals kText, then times decodeOnce on the same pixels. The text and the matrix must therefore
// change together, or both benchmarks are skipped. The decoder keeps static state in
// DecodeMultiCodes, which is reset before the first decode and partly cleared before each timed
// one.
const char* const kText =
    "https://example.com/benchmark?frame=1080p&version=10&payload=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-"
    "abcdefghijklmnopqrstuvwxyz";

// The module matrix of kText as a version-10, level-M QR Code ('#' dark).
const char* const kModules[57] = {
    "#######.#.#.#.#.#..#.#.#.##.###.#..##....##...##..#######",
    "#.....#.#...##.###..#..######.####..###..###...#..#.....#",
    "#.###.#..#..#.###...######.#.#.#.#....#.#.######..#.###.#",
    "#.###.#.###.#..##.#.##.###.#.#.####.###.#..#...#..#.###.#",
    "#.###.#...#.###..#...#....#####..###.##.###.#..#..#.###.#",
    "#.....#..##...#......#.####...#.#.#.####.#..#.#...#.....#",
    "#######.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#######",
    "........##..#...##.#..##..#...###..##..#.#.###..#........",
    "#.##.###.....##.##...#.##.######.###.###.#.#.###..#..#.##",
    "#..##..#.#...#########.####...##.#..#...#.##....#....#..#",
    ".##.###.##...#..#..##..#...#.#..##.##.#.#...###..##..####",
    "...##..#..#....##.#.###...#.#..#.#....#.####..#...###..##",
    "#.....###.....########.##...#.#.#..#...#...###.##.######.",
    "..##...##.#.###..#####.#..#.##...#.##.#...#....#.#..##...",
    "###...#####..###.####.##...#....#..##...#...#..#.#.###...",
    ".###.....###....####.##.#....#.#..###..#####.##....##.##.",
    ".####.#.##....###.##.#.#.##..#####.#.##....###..##.#...#.",
    "####...###...#.#...#.#.##.#####....#.#.##..####..#.####..",
    ".####.##.##.#.###....##..#.#..#.....##..#...#..######....",
    "##.#.#..#....###..#.#.#.#.#..#...##..#....#..###.#.##.###",
    "#.....#.#..#..###..#..##..##.#...##..###.##.....#.###..#.",
    ".#####.#####....#####...##.##.##############..####.#.....",
    ".#..######...#.#.####.#....##..#.#..#.#####.....#....#.#.",
    ".##..#.###.#..##..###.#..#........#..#.##.###.########.##",
    ".#.##.#.###...###.#.##.##.##.......##.##...#...##..#.#.##",
    "....#..##..##..#.###.#.#.#.##..##..#####..#.#..#.###....#",
    "#.#.#####.#.#..##..####.#.######.##.###.##.#.#########.#.",
    "....#...#.#..##.#..#.##...#...#...#......#...##.#...###.#",
    ".#..#.#.####.###.##.....###.#.##..#..#..####...##.#.#.##.",
    "....#...##.#.#####.##.....#...####.###.#.######.#...###.#",
    "#...######..#.#.#.####..#.########..##.##.#####.########.",
    "..#.#..#.##........#...##.#..####....#.#.#.###.####..##..",
    "####.##..##.#..#####.##..#....#..##..#..##.#...#..#.#.#..",
    ".#..#..#.##...#...#.####..#..#..#..###....##...#..#.##.##",
    ".##.#.#.#.#...####.######.##.#.#.###.####...###.##..###.#",
    "...#.#......#....##.#..##.##.#####....#..##.....##.#.###.",
    "....###......#####.#.#.####..#..##.#..#........##..#..#..",
    "#..###.##........###.###.##..##..#####.##.....##.##..#..#",
    "#######.###.#..##...##.#.#######.#####.#..########..##..#",
    ".##.##.##....#....#...#.#..#..###.###.....####.###.#..#.#",
    "....####....#.#####....#..#..#..##..###....###.##...#..#.",
    "#.#..#...####.#.##..#..#####.#..##...#.###....#.######...",
    "####.##.#..#..##.###..#..#.##.#.#..#.#.#.......##...#.#..",
    "#.###..#.##.##....##..#.##.##...###..##..###.##........##",
    ".#....#.....###....##.##.#.####.#...#..#.##.....#.##.###.",
    "..#..#.#.####..#.#.#.#.#.#.#....#.#..#.##.##..##..#...#.#",
    "#.#..##....#.#####...#.##..#..##...##..##..#......#..####",
    "#####....#.#.##.#...##..##..#.....#.#..##.....#.#.####...",
    "......#.....##.#..###.##..#####....###...##....#######..#",
    "........##..##....##..##..#...###..##..###.###.##...#....",
    "#######.##..#.##..#..##...#.#.##.####....#.#...##.#.##.#.",
    "#.....#.#.##.###.#..#...#.#...##.#..###.##...#.##...#.#..",
    "#.###.#...#..#...#...##...#####.#.#.#.#..###....######..#",
    "#.###.#.#.##.####...#.#....#...####.###.########.##.#..#.",
    "#.###.#.#.....#..#.#.#.####..#######.#....#####.#...###..",
    "#.....#...##....#..#.###...#...###....#.##.##.#.....##..#",
    "#######.#....#####.#..#...##..#...#....####.###....#.#...",
};

// One byte per pixel, in rows of exactly width bytes. Copies of a Frame share the same pixels.
struct Frame {
    int width;
    int height;
    std::shared_ptr<zxing::SmartArray<char>> pixels;
};

// White frame with the symbol centred at the given module size.
Frame makeFrame(int width, int height, int moduleSize) {
    Frame f{width, height, zxing::makeSharedArray<char>(width * height)};
    // The whole frame starts at the light level 230, so only dark modules, at level 24, need
    // drawing later.
    std::memset(f.pixels->data(), 0xE6, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // At 1920x1080 with 8-pixel modules, side is 456, left is 732 and top is 312. The symbol must
    // fit in the frame: a larger side would make left or top negative and put the writes below
    // outside the buffer.
    int side = 57 * moduleSize;
    int left = (width - side) / 2;
    int top = (height - side) / 2;
    for (int row = 0; row < 57; ++row)
        for (int col = 0; col < 57; ++col) {
            if (kModules[row][col] != '#') continue;
            for (int y = 0; y < moduleSize; ++y) {
                // Start of the pixel row: module row 0 with y = 0 at 1080p begins at 312 * 1920 =
                // 599040, and column 0 adds left = 732. The size_t casts keep the product out of
                // int arithmetic.
                char* line = f.pixels->data() + static_cast<std::size_t>(top + row * moduleSize + y) * width;
                std::memset(line + left + col * moduleSize, 0x18, static_cast<std::size_t>(moduleSize));
            }
        }
    return f;
}

std::string decodeOnce(const Frame& f) {
    using namespace zxing;
    // The crop starts at 0, 0 and covers the full frame, so the decoder has to locate the symbol
    // itself. The source reads the frame's shared pixels, and the binarizer and bitmap are stacked
    // on top of it.
    Ref<LuminanceSource> source(
        new PlanarYUVLuminanceSource(f.pixels, f.width, f.height, 0, 0, f.width, f.height, false));
    Ref<Binarizer> binarizer(new HybridBinarizer(source));
    Ref<BinaryBitmap> bitmap(new BinaryBitmap(binarizer));
    qrcode::QRCodeReader reader;
    Ref<Result> result = reader.decode(bitmap, DecodeHints::QR_HINT);
    // A result without text becomes an empty string, so the comparison in runDecode fails instead
    // of a null reference being followed.
    return result->getText().empty() ? std::string() : result->getText()->getText();
}

void runDecode(benchmark::State& state, int width, int height, int moduleSize) {
    // Comes before the first decode, so settings left by an earlier benchmark in the same process
    // do not carry over.
    zxing::DecodeMultiCodes::resetConfig();
    Frame frame = makeFrame(width, height, moduleSize);
    // Compares string contents, since decodeOnce returns a std::string. Without this check, a
    // failing decode could be timed as if it were a fast one.
    if (decodeOnce(frame) != kText) {
        state.SkipWithError("the symbol did not decode");
        return;
    }
    for (auto _ : state) {
        // Drops what the previous decode may have stored in this static container, so every
        // iteration starts with it empty.
        zxing::DecodeMultiCodes::qrDimension.clear();
        std::string text = decodeOnce(frame);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

// Both symbols have the same modules but differ in scale: 57 * 8 = 456 pixels a side here against
// 57 * 4 = 228 in the smaller frame. This frame has 2073600 pixels, 6.75 times the 307200 of the
// other.
void BM_QrDecode1080p(benchmark::State& state) { runDecode(state, 1920, 1080, 8); }
void BM_QrDecode480p(benchmark::State& state) { runDecode(state, 640, 480, 4); }

BENCHMARK(BM_QrDecode1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QrDecode480p)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
