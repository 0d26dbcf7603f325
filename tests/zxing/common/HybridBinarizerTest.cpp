/*
 * Checks the block binarizer against a slow, plain version of the same algorithm and against
 * thresholds worked out by hand. Images are functions of x and y that can feed both the library's
 * source and the reference, so both read the same pixels. Block size is process-wide state that
 * follows a global flag when a binarizer is constructed; a guard object therefore has to be made
 * before the binarizer and outlive its use. Black points per block go into an integral image, 5 ×
 * 5 blocks are averaged into a threshold, and pixels at or below it become black.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PixelSourceUtil.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace common_hybrid_binarizer_test {

using namespace zxing;

namespace {

using testutil::bufferOf;
using testutil::Pixels;
using testutil::sourceOf;

// Sets DecodeMultiCodes::qrHybridMethod for a test and restores it after.
struct HybridMethod {
    // Member initialisers run before the constructor body, so both values are saved before the
    // flag changes.
    bool saved = DecodeMultiCodes::qrHybridMethod;
    bool savedTarget = DecodeMultiCodes::globalBinaryTarget;
    explicit HybridMethod(bool on) { DecodeMultiCodes::qrHybridMethod = on; }
    ~HybridMethod() {
        // The flag goes back first, because the binarizer built below takes its block size from
        // it.
        DecodeMultiCodes::qrHybridMethod = saved;
        DecodeMultiCodes::globalBinaryTarget = savedTarget;
        // Leave the process-wide geometry as the restored flag makes it.
        HybridBinarizer restore(sourceOf(1, 1, [](int, int) { return 0; }));
    }
};

// The block algorithm written out plainly, with the early stop of the
// min / max tracking, as the independent expectation.
std::vector<std::vector<bool>> referenceBlocks(int w, int h, const Pixels& f, int power) {
    const int size = 1 << power;
    // Rounding up gives a partly filled block its own column: 41 pixels in blocks of 8 make (41 +
    // 7) / 8 = 6.
    const int subW = (w + size - 1) / size;
    const int subH = (h + size - 1) / size;
    std::vector<std::vector<int>> bp(static_cast<std::size_t>(subH), std::vector<int>(static_cast<std::size_t>(subW)));
    for (int by = 0; by < subH; ++by) {
        for (int bx = 0; bx < subW; ++bx) {
            // A block that would stick out is moved back to end at the image edge: for w = 41 the
            // last column starts at min(40, 33) = 33, so no read leaves the image.
            int yo = std::min(by * size, h - size);
            int xo = std::min(bx * size, w - size);
            int sum = 0, mn = 255, mx = 0;
            for (int yy = 0; yy < size; ++yy) {
                for (int xx = 0; xx < size; ++xx) {
                    int v = f(xo + xx, yo + yy);
                    sum += v;
                    mn = std::min(mn, v);
                    mx = std::max(mx, v);
                }
                // The range can only grow and mn matters only for flat blocks, so the remaining
                // rows just add to the sum. The inner loop uses up yy, which also ends the outer
                // loop.
                if (mx - mn > 24) {
                    for (++yy; yy < size; ++yy)
                        for (int xx = 0; xx < size; ++xx) sum += f(xo + xx, yo + yy);
                }
            }
            int avg;
            if (mx - mn > 24) {
                avg = sum >> (2 * power);
            } else {
                // Half the minimum lies below every pixel of a flat block, unless the minimum is
                // 0, so on its own such a block comes out white.
                avg = mn / 2;
                if (by > 0 && bx > 0) {
                    // Raster order has already filled the blocks above, left and above left. A
                    // flat block whose minimum is under their weighted mean is darker than its
                    // surroundings, and the higher value lets it turn black.
                    int nb = (bp[by - 1][bx] + 2 * bp[by][bx - 1] + bp[by - 1][bx - 1]) / 4;
                    if (mn < nb) avg = nb;
                }
            }
            bp[by][bx] = avg;
        }
    }
    std::vector<std::vector<bool>> out(static_cast<std::size_t>(h), std::vector<bool>(static_cast<std::size_t>(w)));
    for (int by = 0; by < subH; ++by) {
        for (int bx = 0; bx < subW; ++bx) {
            // The 5 × 5 window is pushed inside the grid at the edges. With fewer than 5 blocks
            // the upper bound drops below 2, which std::clamp does not allow, so callers must pass
            // at least 5 in each direction.
            int top = std::clamp(by, 2, subH - 3);
            int left = std::clamp(bx, 2, subW - 3);
            int sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) sum += bp[top + dy][left + dx];
            int t = sum / 25;
            // Only the block's own grid cell is written, not the moved position used for the mean:
            // with w = 41 the last block column writes x = 40 alone.
            for (int y = by * size; y < std::min(h, (by + 1) * size); ++y)
                for (int x = bx * size; x < std::min(w, (bx + 1) * size); ++x)
                    out[y][x] = f(x, y) <= t;
        }
    }
    return out;
}

void expectMatches(const Ref<BitMatrix>& m, const std::vector<std::vector<bool>>& expected, const char* what) {
    const int h = static_cast<int>(expected.size());
    const int w = static_cast<int>(expected[0].size());
    ASSERT_EQ(m->getWidth(), w);
    ASSERT_EQ(m->getHeight(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(m->get(x, y), expected[y][x]) << what << " " << w << "x" << h << " at " << x << "," << y;
    // Rows are padded to whole 32-bit words with the leftmost pixel in the lowest bit. For w = 41
    // the last word uses 9 bits and the other 23 must stay zero; a width divisible by 32 has no
    // spare bits, so the loop is skipped.
    for (int y = 0; y < h && w % 32 != 0; ++y) {
        uint32_t last = static_cast<uint32_t>(m->getBits()->data()[y * m->getRowSize() + m->getRowSize() - 1]);
        EXPECT_EQ(last >> (w % 32), 0u) << "spare bits of row " << y;
    }
}

// Camera-like test images: gradient, blocky pattern, noise.
Pixels scene(int w, int h, unsigned seed) {
    // The pixels are computed once and shared by the returned function, so the source and the
    // reference read the same noise however often and in whatever order they ask.
    auto pixels = std::make_shared<std::vector<int>>(static_cast<std::size_t>(w * h));
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int light = 70 + 150 * x / w + 30 * y / h;
            bool dark = ((x / 5) * 31 + (y / 7) * 17 + static_cast<int>(seed)) % 3 == 0;
            int v = (dark ? light / 3 : light) + static_cast<int>(rng() % 9) - 4;
            (*pixels)[static_cast<std::size_t>(y * w + x)] = std::clamp(v, 0, 255);
        }
    return [pixels, w](int x, int y) { return (*pixels)[static_cast<std::size_t>(y * w + x)]; };
}

}  // namespace

TEST(HybridBinarizer, MatchesPlainAlgorithmForBothBlockSizes) {
    struct Size {
        int w, h;
    };
    for (bool small : {false, true}) {
        HybridMethod method(small);
        for (Size s : {Size{40, 40}, Size{41, 57}, Size{100, 77}, Size{257, 129}, Size{20, 23}, Size{333, 45}}) {
            // 8-pixel blocks need 40 pixels each way for five blocks; 20 × 23 is there for 4-pixel
            // blocks alone.
            if (!small && (s.w < 40 || s.h < 40)) continue;
            for (unsigned seed : {1u, 2u}) {
                Pixels f = scene(s.w, s.h, seed);
                HybridBinarizer b(sourceOf(s.w, s.h, f));
                expectMatches(b.getBlackMatrix(), referenceBlocks(s.w, s.h, f, small ? 2 : 3),
                              small ? "4-pixel blocks" : "8-pixel blocks");
            }
        }
    }
}

TEST(HybridBinarizer, MatchesPlainAlgorithmOnNoise) {
    std::mt19937 rng(5);
    for (bool small : {false, true}) {
        HybridMethod method(small);
        const int w = 97, h = 61;
        auto pixels = std::make_shared<std::vector<int>>(static_cast<std::size_t>(w * h));
        // Low-contrast noise makes flat and busy blocks mix, so the neighbour
        // rule and the early stop both matter.
        for (int& p : *pixels) p = 100 + static_cast<int>(rng() % 30);
        // w needs no capture because it is a const int with a constant initialiser.
        Pixels f = [pixels](int x, int y) { return (*pixels)[static_cast<std::size_t>(y * w + x)]; };
        HybridBinarizer b(sourceOf(w, h, f));
        expectMatches(b.getBlackMatrix(), referenceBlocks(w, h, f, small ? 2 : 3), "noise");
    }
}

TEST(HybridBinarizer, BlockPathStartsAtFiveBlocks) {
    // A flat dark image throws on the global-histogram path (bucket 2) but
    // binarises to white on the block path, which shows the path taken.
    auto dark = [](int, int) { return 20; };
    struct Case {
        bool small;
        int w, h;
        bool blockPath;
    };
    // The limit counts full blocks: 19 pixels round up to five 4-pixel blocks, yet 19 < 5 × 4
    // sends the image to the histogram path.
    for (Case c : {Case{true, 19, 100, false}, Case{true, 100, 19, false}, Case{true, 20, 20, true},
                   Case{false, 39, 100, false}, Case{false, 100, 39, false}, Case{false, 40, 40, true},
                   Case{false, 20, 20, false}}) {
        HybridMethod method(c.small);
        HybridBinarizer b(sourceOf(c.w, c.h, dark));
        if (c.blockPath) {
            Ref<BitMatrix> m = b.getBlackMatrix();
            EXPECT_EQ(m->getTopLeftOnBit().size(), 0) << c.w << "x" << c.h;
        } else {
            EXPECT_THROW(b.getBlackMatrix(), NotFoundException) << c.w << "x" << c.h;
            // A failure is not cached: the next call tries again.
            EXPECT_THROW(b.getBlackMatrix(), NotFoundException);
        }
    }
}

TEST(HybridBinarizer, SmallImagesUseTheGlobalHistogramMatrix) {
    HybridMethod method(false);
    auto f = [](int x, int) { return x < 10 ? 16 : 200; };  // black point 136
    HybridBinarizer b(sourceOf(30, 30, f));
    Ref<BitMatrix> m = b.getBlackMatrix();
    for (int x = 0; x < 30; ++x) EXPECT_EQ(m->get(x, 5), x < 10);
}

TEST(HybridBinarizer, LastBlockOverlapsItsNeighbour) {
    HybridMethod method(false);
    // 41 wide: 6 block columns, the last one at columns 33..40. Column 32 is
    // 200, column 33 is 0, the rest 100.
    auto f = [](int x, int) { return x < 33 ? (x == 32 ? 200 : 100) : (x == 33 ? 0 : 100); };
    auto lum = bufferOf(41, 40, f);
    auto integral = HybridBinarizer::calculateBlackPoints(lum, 6, 5, 41, 40);
    ASSERT_EQ(integral->size(), 30);
    const int* I = integral->data();
    // Block 4 (columns 32..39): 200 + 0 + 6 × 100 per row, mean 100.
    EXPECT_EQ(I[4] - I[3], 100);
    // Block 5 (columns 33..40): 0 + 7 × 100 per row, mean 87.
    EXPECT_EQ(I[5] - I[4], 87);
    // Block 0 is flat 100: 50.
    EXPECT_EQ(I[0], 50);
}

TEST(HybridBinarizer, IntegralImageOfBlackPoints) {
    HybridMethod method(false);
    auto lum = bufferOf(48, 40, [](int x, int y) { return (x / 8 + y / 8) % 2 ? 40 : 180; });
    auto integral = HybridBinarizer::calculateBlackPoints(lum, 6, 5, 48, 40);
    // Flat blocks: 180 → 90, 40 → 20, then raised by darker neighbours:
    // recompute the black points from the integral image and check them.
    const int* I = integral->data();
    // Zero outside the image lets the same four-term difference work in the first row and column.
    auto at = [&](int y, int x) { return (y < 0 || x < 0) ? 0 : I[y * 6 + x]; };
    std::vector<int> bp(30);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) bp[y * 6 + x] = at(y, x) - at(y - 1, x) - at(y, x - 1) + at(y - 1, x - 1);
    EXPECT_EQ(bp[0], 90);  // light
    EXPECT_EQ(bp[1], 20);  // dark, first row: no neighbour rule
    // Block (1, 1) is light (min 180); neighbours (bp[0][1] + 2 bp[1][0] + bp[0][0]) / 4
    // = (20 + 40 + 90) / 4 = 37 < 180, so it keeps 90.
    EXPECT_EQ(bp[7], 90);
    // Block (2, 1) is dark (min 40): neighbours (90 + 180 + 20) / 4 = 72 > 40.
    EXPECT_EQ(bp[8], 72);
}

TEST(HybridBinarizer, UniformImageIsWhite) {
    for (bool small : {false, true}) {
        HybridMethod method(small);
        HybridBinarizer b(sourceOf(64, 48, [](int, int) { return 100; }));
        EXPECT_EQ(b.getBlackMatrix()->getTopLeftOnBit().size(), 0);
        auto integral = HybridBinarizer::calculateBlackPoints(bufferOf(64, 48, [](int, int) { return 100; }),
                                                              small ? 16 : 8, small ? 12 : 6, 64, 48);
        EXPECT_EQ(integral->data()[0], 50);
    }
}

TEST(HybridBinarizer, PixelEqualToThresholdIsBlack) {
    HybridMethod method(false);
    // 40 × 40 of 100 with one odd pixel v at (17, 17): its block has range
    // above 24, mean 98 or 99, every other block 50, so every threshold is
    // (24 × 50 + mean) / 25 = 51.
    for (int v : {50, 51, 52}) {
        auto f = [v](int x, int y) { return x == 17 && y == 17 ? v : 100; };
        HybridBinarizer b(sourceOf(40, 40, f));
        Ref<BitMatrix> m = b.getBlackMatrix();
        EXPECT_EQ(m->get(17, 17), v <= 51) << v;
        // Column 17 is bit 17 of the row's first word; clearing it leaves an empty matrix only if
        // no other pixel was black.
        m->getBits()->data()[17 * m->getRowSize()] &= ~(1 << 17);
        EXPECT_EQ(m->getTopLeftOnBit().size(), 0);  // nothing else is black
    }
}

TEST(HybridBinarizer, FlatMeansRangeOfAtMost24) {
    HybridMethod method(false);
    for (int high : {124, 125}) {
        auto lum = bufferOf(40, 40, [high](int x, int y) { return x < 8 && y < 8 && (x + y) % 2 ? high : 100; });
        auto integral = HybridBinarizer::calculateBlackPoints(lum, 5, 5, 40, 40);
        // Range 24: flat, min / 2 = 50. Range 25: mean (32 × 100 + 32 × 125) / 64 = 112.
        EXPECT_EQ(integral->data()[0], high == 124 ? 50 : 112);
    }
}

TEST(HybridBinarizer, GeometryIsTheLatestConstructions) {
    auto dark = [](int, int) { return 20; };
    {
        HybridMethod method(false);
        HybridBinarizer first(sourceOf(30, 30, dark));  // 8-pixel blocks: 30 is too small
        // Constructing second moves the shared geometry to 4-pixel blocks, and first, which has
        // not built its matrix yet, follows: 30 pixels now hold more than five blocks.
        DecodeMultiCodes::qrHybridMethod = true;
        HybridBinarizer second(sourceOf(30, 30, dark));
        // Both now use 4-pixel blocks: block path, all white.
        EXPECT_EQ(first.getBlackMatrix()->getTopLeftOnBit().size(), 0);
        EXPECT_EQ(second.getBlackMatrix()->getTopLeftOnBit().size(), 0);
    }
    {
        HybridMethod method(true);
        HybridBinarizer first(sourceOf(30, 30, dark));
        DecodeMultiCodes::qrHybridMethod = false;
        HybridBinarizer second(sourceOf(30, 30, dark));
        EXPECT_THROW(first.getBlackMatrix(), NotFoundException);
    }
}

TEST(HybridBinarizer, MatrixIsCachedAndCreateBinarizerDependsOnTheCall) {
    HybridMethod method(false);
    Ref<LuminanceSource> s = sourceOf(40, 40, scene(40, 40, 3));
    Ref<HybridBinarizer> b(new HybridBinarizer(s));
    Ref<BitMatrix> m1 = b->getBlackMatrix();
    EXPECT_EQ(b->getBlackMatrix().get(), m1.get());

    // The static type of the reference picks createBinarizer: the same object yields a
    // HybridBinarizer through its own type and a GlobalHistogramBinarizer through Binarizer.
    // Callers that hold the interface lose the block method.
    Ref<Binarizer> direct = b->createBinarizer(s);
    EXPECT_NE(dynamic_cast<HybridBinarizer*>(direct.get()), nullptr);
    Ref<Binarizer> asInterface(b);
    Ref<Binarizer> viaInterface = asInterface->createBinarizer(s);
    EXPECT_EQ(dynamic_cast<HybridBinarizer*>(viaInterface.get()), nullptr);
    EXPECT_NE(dynamic_cast<GlobalHistogramBinarizer*>(viaInterface.get()), nullptr);
}

TEST(HybridBinarizer, RowsComeFromTheGlobalHistogramMethod) {
    HybridMethod method(false);
    // Column 4 is 150 between two values of 200 and comes out black because contrast with its
    // neighbours counts. Column 9 is as dark as column 8 but stays unset as the row's last pixel.
    auto f = [](int x, int) { return x == 4 ? 150 : (x >= 8 ? 20 : 200); };
    HybridBinarizer b(sourceOf(10, 2, f));
    Ref<BitArray> row;
    row = b.getBlackRow(1, row);
    EXPECT_TRUE(row->get(4));  // sharpened
    EXPECT_TRUE(row->get(8));
    EXPECT_FALSE(row->get(9));
    EXPECT_EQ(row->getNextSet(5), 8);
}

TEST(HybridBinarizer, ThresholdBlockSetsOneBlock) {
    HybridMethod method(false);
    auto lum = bufferOf(20, 12, [](int x, int y) { return x * 10 + y; });
    Ref<BitMatrix> m(new BitMatrix(20, 12));
    // The arguments are left 8, top 2, threshold 100 and row stride 20. Column 9 reaches at most
    // 99 and column 10 starts at 102, so columns 8 and 9 turn black for eight rows.
    HybridBinarizer::thresholdBlock(lum, 8, 2, 100, 20, m);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(m->get(x, y), x >= 8 && x < 16 && y >= 2 && y < 10 && x * 10 + y <= 100) << x << "," << y;
}

TEST(HybridBinarizer, ThresholdsAreComparedAsUnsignedBytes) {
    HybridMethod method(false);
    // Light pixels above 127 must not read as negative: a bright image with
    // a dark square stays white outside the square.
    auto f = [](int x, int y) { return x >= 16 && x < 32 && y >= 16 && y < 32 ? 30 : 230; };
    // The square covers exactly 2 × 2 blocks. Their minimum 30 is under the neighbour mean 115
    // (230 / 2), so they take 115 as well and every threshold is 115: 30 is black, 230 white.
    HybridBinarizer b(sourceOf(48, 48, f));
    Ref<BitMatrix> m = b.getBlackMatrix();
    expectMatches(m, referenceBlocks(48, 48, f, 3), "bright");
    EXPECT_TRUE(m->get(20, 20));
    EXPECT_FALSE(m->get(2, 2));
}

}  // namespace common_hybrid_binarizer_test
