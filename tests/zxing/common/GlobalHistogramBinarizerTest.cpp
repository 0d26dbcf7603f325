#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/PixelSourceUtil.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace common_global_histogram_binarizer_test {

using namespace zxing;

namespace {

using testutil::sourceOf;

Ref<LuminanceSource> rowSource(std::vector<int> values) {
    int w = static_cast<int>(values.size());
    return sourceOf(w, 1, [values](int x, int) { return values[static_cast<std::size_t>(x)]; });
}

std::shared_ptr<SmartArray<int>> bucketsOf(const std::map<int, int>& counts) {
    auto b = std::make_shared<SmartArray<int>>(32);
    for (auto [bucket, count] : counts) b->data()[bucket] = count;
    return b;
}

std::vector<int> setBits(BitArray& a) {
    std::vector<int> out;
    for (int i = 0; i < a.getSize(); ++i)
        if (a.get(i)) out.push_back(i);
    return out;
}

// Restores the process-wide flag the estimate writes.
struct TargetGuard {
    bool saved = DecodeMultiCodes::globalBinaryTarget;
    ~TargetGuard() { DecodeMultiCodes::globalBinaryTarget = saved; }
};

}  // namespace

TEST(GlobalHistogramBinarizer, EstimateBlackPointTable) {
    TargetGuard guard;
    struct Case {
        std::map<int, int> counts;
        int blackPoint;  // -1: NotFoundException
        int target;      // expected flag when estimated with it set; -1: not checked
    };
    const Case cases[] = {
        {{{10, 100}, {11, 50}}, -1, -1},   // peaks one bucket apart
        {{{10, 100}, {12, 50}}, -1, -1},   // two apart
        {{{10, 100}, {13, 50}}, 96, 0},    // three apart: valley 12 (4 × 1 × 100 beats 1 × 2 × 100)
        {{{0, 5}}, -1, -1},                // single bucket 0, 1, 2: the second peak defaults to 0
        {{{1, 5}}, -1, -1},
        {{{2, 5}}, -1, -1},
        {{{10, 5}}, 56, 0},                // valley 7: 7² × 3 beats 6² × 4; peaks 10 apart
        {{{2, 100}, {25, 100}}, 136, 0},   // valley 17: 15² × 8 beats 16² × 7
        {{{1, 100}, {6, 50}}, 32, 1},      // valley 4, score 1800
        {{{1, 10000}, {6, 5000}}, 32, 0},  // same shape, score 180000: not a weak image
        {{{0, 100}, {12, 50}}, 64, 0},     // valley 8 but peaks 12 apart
        {{}, -1, -1},                      // empty histogram
    };
    for (const Case& c : cases) {
        auto buckets = bucketsOf(c.counts);
        if (c.blackPoint < 0) {
            EXPECT_THROW(GlobalHistogramBinarizer::estimateBlackPoint(buckets, true), NotFoundException);
            continue;
        }
        DecodeMultiCodes::globalBinaryTarget = c.target == 0;  // the opposite of what is expected
        EXPECT_EQ(GlobalHistogramBinarizer::estimateBlackPoint(buckets, true), c.blackPoint);
        EXPECT_EQ(DecodeMultiCodes::globalBinaryTarget, c.target == 1);
        // Without the flag the target is left alone.
        DecodeMultiCodes::globalBinaryTarget = c.target == 0;
        EXPECT_EQ(GlobalHistogramBinarizer::estimateBlackPoint(buckets, false), c.blackPoint);
        EXPECT_EQ(DecodeMultiCodes::globalBinaryTarget, c.target == 0);
    }
}

TEST(GlobalHistogramBinarizer, EstimateTiesFavourLowPeakAndValleyNearSecondPeak) {
    // Equal peaks at 5 and 20: the lower index is the first peak. With a flat
    // valley floor of equal counts, ties in the valley scores keep the x
    // nearest the second peak: scores (x - 5)² × (20 - x) peak at x = 15.
    auto buckets = bucketsOf({{5, 100}, {20, 100}});
    EXPECT_EQ(GlobalHistogramBinarizer::estimateBlackPoint(buckets, false), 15 * 8);
    // Second peak ties: 10 and 0 both score 5² × 4 from a first peak at 5;
    // the lowest index (0) wins, and the valley lies between 0 and 5.
    auto tie = bucketsOf({{5, 100}, {0, 4}, {10, 4}});
    EXPECT_EQ(GlobalHistogramBinarizer::estimateBlackPoint(tie, false), 3 * 8);
}

TEST(GlobalHistogramBinarizer, BlackRowSharpensAndLeavesEndsWhite) {
    // Black point 136. Pixel 4 (150) sits between two 200s: 4 × 150 - 400
    // halves to 100, below the black point, so it is black although its own
    // luminance is above it.
    Ref<LuminanceSource> s = rowSource({200, 200, 200, 200, 150, 200, 200, 200, 20, 20});
    GlobalHistogramBinarizer b(s);
    Ref<BitArray> row;
    row = b.getBlackRow(0, row);
    ASSERT_EQ(row->getSize(), 10);
    EXPECT_EQ(setBits(*row), (std::vector<int>{4, 8}));  // pixel 9 is an end
}

TEST(GlobalHistogramBinarizer, BlackRowOfNarrowRows) {
    struct Case {
        std::vector<int> values;
        std::vector<int> black;
    };
    const Case cases[] = {
        {{200, 10, 200}, {1}},   // width 3: only the middle pixel is decided
        {{10, 200, 200}, {}},    // ... so a dark end pixel stays white
        {{10, 200}, {0}},        // width 2: thresholded directly at 136
        {{200, 10}, {1}},
        {{200}, {}},             // width 1: the pixel is its own top peak
    };
    for (const Case& c : cases) {
        GlobalHistogramBinarizer b(rowSource(c.values));
        Ref<BitArray> row;
        row = b.getBlackRow(0, row);
        EXPECT_EQ(setBits(*row), c.black) << c.values.size();
    }
}

TEST(GlobalHistogramBinarizer, BlackRowReusesOrReplacesTheHandle) {
    Ref<LuminanceSource> s = sourceOf(10, 2, [](int x, int) { return x < 5 ? 20 : 220; });
    GlobalHistogramBinarizer b(s);
    Ref<BitArray> big(new BitArray(20));
    big->setRange(0, 20);
    Ref<BitArray> handle = big;
    b.getBlackRow(1, handle);
    EXPECT_EQ(handle.get(), big.get());
    EXPECT_EQ(setBits(*big), (std::vector<int>{1, 2, 3, 4}));  // cleared first, ends white

    Ref<BitArray> small(new BitArray(9));
    handle = small;
    Ref<BitArray> result = b.getBlackRow(0, handle);
    EXPECT_NE(handle.get(), small.get());
    EXPECT_EQ(result.get(), handle.get());
    EXPECT_EQ(handle->getSize(), 10);

    EXPECT_THROW(b.getBlackRow(2, handle), IllegalArgumentException);
}

TEST(GlobalHistogramBinarizer, BlackRowOfFlatDarkRowIsNotFound) {
    GlobalHistogramBinarizer b(sourceOf(30, 1, [](int, int) { return 20; }));
    Ref<BitArray> row;
    EXPECT_THROW(b.getBlackRow(0, row), NotFoundException);
}

TEST(GlobalHistogramBinarizer, MatrixSamplesFourRowsOfTheCentreOnly) {
    TargetGuard guard;
    // Rows 2, 4, 6, 8, columns 2..7 hold 16 and 200 (black point 136). The
    // rest holds 60, which would move the black point if it were counted.
    auto f = [](int x, int y) {
        if (y % 2 == 0 && y > 0 && x >= 2 && x < 8) return x < 5 ? 16 : 200;
        if (x == 0 && y == 1) return 135;
        if (x == 1 && y == 1) return 136;
        return 60;
    };
    Ref<LuminanceSource> s = sourceOf(10, 10, f);
    GlobalHistogramBinarizer b(s);
    DecodeMultiCodes::globalBinaryTarget = true;
    Ref<BitMatrix> m = b.getBlackMatrix();
    EXPECT_FALSE(DecodeMultiCodes::globalBinaryTarget);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(m->get(x, y), f(x, y) < 136) << x << "," << y;
}

TEST(GlobalHistogramBinarizer, MatrixMatchesPlainThresholdOnWideImages) {
    // Widths around word and vector boundaries.
    std::mt19937 rng(3);
    for (int w : {31, 32, 33, 47, 64, 77, 130}) {
        const int h = 11;
        std::vector<int> pixels(static_cast<std::size_t>(w * h));
        for (int& p : pixels) p = (rng() % 2) ? static_cast<int>(rng() % 60) : 180 + static_cast<int>(rng() % 76);
        auto f = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * w + x)]; };
        // The histogram the binarizer takes, computed here independently.
        auto buckets = std::make_shared<SmartArray<int>>(32);
        for (int k = 1; k <= 4; ++k)
            for (int x = w / 5; x < w * 4 / 5; ++x) buckets->data()[f(x, h * k / 5) >> 3]++;
        TargetGuard guard;
        int bp = GlobalHistogramBinarizer::estimateBlackPoint(buckets, false);
        GlobalHistogramBinarizer b(sourceOf(w, h, f));
        Ref<BitMatrix> m = b.getBlackMatrix();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(m->get(x, y), f(x, y) < bp) << w << ": " << x << "," << y;
        // Spare bits of each row's last word stay clear.
        for (int y = 0; y < h && w % 32 != 0; ++y) {
            uint32_t last = static_cast<uint32_t>(m->getBits()->data()[y * m->getRowSize() + m->getRowSize() - 1]);
            EXPECT_EQ(last >> (w % 32), 0u);
        }
    }
}

TEST(GlobalHistogramBinarizer, UniformAndTinyImages) {
    TargetGuard guard;
    // Flat 100: one bucket (12), second peak defaults to 0, black point 64:
    // nothing is black.
    GlobalHistogramBinarizer grey(sourceOf(20, 20, [](int, int) { return 100; }));
    Ref<BitMatrix> m = grey.getBlackMatrix();
    EXPECT_EQ(m->getTopLeftOnBit().size(), 0);
    // Flat 20 (bucket 2) has no second peak far enough away.
    GlobalHistogramBinarizer dark(sourceOf(20, 20, [](int, int) { return 20; }));
    EXPECT_THROW(dark.getBlackMatrix(), NotFoundException);
    // Under 5 pixels wide nothing is sampled: an empty histogram.
    GlobalHistogramBinarizer one(sourceOf(1, 1, [](int, int) { return 0; }));
    EXPECT_THROW(one.getBlackMatrix(), NotFoundException);
    // An empty image fails with the matrix's own complaint.
    auto b = std::make_shared<SmartArray<char>>(1);
    GlobalHistogramBinarizer empty(Ref<LuminanceSource>(new PlanarYUVLuminanceSource(b, 0, 0, 0, 0, 0, 0, false)));
    try {
        empty.getBlackMatrix();
        FAIL();
    } catch (const IllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "Both dimensions must be greater than 0");
    }
}

TEST(GlobalHistogramBinarizer, CreateBinarizerMakesAGlobalHistogramOne) {
    Ref<LuminanceSource> s = sourceOf(5, 5, [](int, int) { return 0; });
    GlobalHistogramBinarizer b(s);
    Ref<Binarizer> other = b.createBinarizer(s);
    EXPECT_NE(dynamic_cast<GlobalHistogramBinarizer*>(other.get()), nullptr);
    EXPECT_EQ(other->getLuminanceSource().get(), s.get());
    EXPECT_EQ(other->getWidth(), 5);
    EXPECT_EQ(other->getHeight(), 5);
}

TEST(GlobalHistogramBinarizer, InitArraysGrowsAndClears) {
    struct Probe : GlobalHistogramBinarizer {
        using GlobalHistogramBinarizer::buckets;
        using GlobalHistogramBinarizer::GlobalHistogramBinarizer;
        using GlobalHistogramBinarizer::luminances;
    };
    Probe p(sourceOf(5, 5, [](int, int) { return 0; }));
    p.initArrays(10);
    ASSERT_EQ(p.luminances->size(), 10);
    auto kept = p.luminances;
    p.buckets->data()[7] = 3;
    p.initArrays(4);
    EXPECT_EQ(p.luminances.get(), kept.get());
    EXPECT_EQ(p.buckets->data()[7], 0);
    EXPECT_EQ(p.buckets->size(), 32);
    p.initArrays(11);
    EXPECT_EQ(p.luminances->size(), 11);
}

// The one-row black point is estimated once per process. This is the only
// test that calls getBlackMatrixOneRow, so it sees the first estimate.
TEST(GlobalHistogramBinarizer, OneRowKeepsTheFirstBlackPointForTheProcess) {
    TargetGuard guard;
    // Row 0 is a ramp 0..255: sharpened it stays x, so the first clear bit
    // after pixel 0 reveals the black point used. Rows 1-4 (the sampled
    // rows) set the histogram: 16 / 200 gives 136, 16 / 56 gives 40.
    auto image = [](int high) {
        return sourceOf(256, 5, [high](int x, int y) { return y == 0 ? x : (x < 128 ? 16 : high); });
    };
    GlobalHistogramBinarizer first(image(200));
    GlobalHistogramBinarizer second(image(56));

    Ref<BitArray> tooShort(new BitArray(255));
    EXPECT_THROW(first.getBlackMatrixOneRow(0, tooShort), IllegalArgumentException);
    Ref<BitArray> none;
    EXPECT_THROW(first.getBlackMatrixOneRow(0, none), IllegalArgumentException);

    Ref<BitArray> row(new BitArray(256));
    Ref<BitArray> handle = row;
    Ref<BitArray> out = first.getBlackMatrixOneRow(0, handle);
    EXPECT_EQ(out.get(), row.get());
    EXPECT_FALSE(row->get(0));
    EXPECT_EQ(row->getNextUnset(1), 136);
    EXPECT_EQ(row->getNextSet(136), 256);

    // Its own histogram would give 40; the stored 136 is used.
    Ref<BitArray> row2(new BitArray(300));
    second.getBlackMatrixOneRow(0, row2);
    EXPECT_EQ(row2->getNextUnset(1), 136);
    // The caller's row is neither cleared nor resized.
    row2->set(299);
    second.getBlackMatrixOneRow(0, row2);
    EXPECT_TRUE(row2->get(299));
    EXPECT_EQ(row2->getSize(), 300);
}

}  // namespace common_global_histogram_binarizer_test
