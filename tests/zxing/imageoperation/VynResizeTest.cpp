// Resize of 8-bit images: checks, tables, hand-computed cases and invariants.

#include <gtest/gtest.h>

#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/resize.h"

namespace vyn_resize_test {

using vyn::Mat_;
using vyn::Rect;
typedef Mat_<unsigned char, 1> Grey;
typedef std::vector<unsigned char> Bytes;

namespace {

// Equal rows take the vertical direction out of the result, so a test can state one expected row
// for the whole image.
Grey rowsOf(const Bytes& row, int rows) {
    Grey m(rows, static_cast<int>(row.size()));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < m.cols; c++) m.at(r, c) = row[c];
    return m;
}

// ---------------------------------------------------------------- checks

TEST(VynResize, ModesOutsideZeroToFourThrowEvenForEqualSizes) {
    // The sizes match, so a copy would be possible without looking at the mode; the check has to
    // come first. The zeros left in dst show that nothing was written.
    Grey src = vyntest::randomBytes(6, 6, 1);
    Grey dst(6, 6, 0);
    for (int mode : {5, 7, -1, 1000}) EXPECT_THROW(vyn::resize(src, dst, mode), vyn::VYNAssertException) << mode;
    EXPECT_EQ(vyntest::pixels(dst), Bytes(36, 0));
}

TEST(VynResize, SidesBelowFourThrowInEveryMode) {
    for (int mode = 0; mode < 5; mode++) {
        Grey three = vyntest::randomBytes(3, 8, 2);
        Grey dst(8, 8, 0);
        EXPECT_THROW(vyn::resize(three, dst, mode), vyn::VYNAssertException) << mode;
        Grey src = vyntest::randomBytes(8, 8, 3);
        // Here the destination is the side that is too small, with 3 columns; the source passes.
        Grey narrow(8, 3, 0);
        EXPECT_THROW(vyn::resize(src, narrow, mode), vyn::VYNAssertException) << mode;
        // Tiny images in both directions are refused before anything is written.
        Grey one = vyntest::randomBytes(1, 1, 4);
        Grey row = vyntest::randomBytes(1, 9, 5);
        Grey big(40, 40, 7);
        EXPECT_THROW(vyn::resize(one, big, mode), vyn::VYNAssertException);
        EXPECT_THROW(vyn::resize(row, big, mode), vyn::VYNAssertException);
        EXPECT_THROW(vyn::resize(big, one, mode), vyn::VYNAssertException);
        EXPECT_EQ(vyntest::pixels(big), Bytes(1600, 7));
        // As a destination in the last call, this pixel must be untouched too. The same seed
        // builds its first value again.
        EXPECT_EQ(one.at(0, 0), vyntest::randomBytes(1, 1, 4).at(0, 0));
    }
}

// Mended: a destination header without memory or with a short row step is
// refused instead of being written out of bounds.
TEST(VynResize, MalformedDestinationHeadersAreRefused) {
    Grey src = vyntest::randomBytes(8, 8, 6);
    // The 4x4 size would be accepted, so the refusal comes from the null data pointer.
    Grey noMemory(4, 4, static_cast<unsigned char*>(nullptr));
    EXPECT_THROW(vyn::resize(src, noMemory, 1), vyn::VYNAssertException);
    std::vector<unsigned char> mem(64, 0);
    Grey shortStep(4, 6, mem.data());
    // Rows of 6 one-byte pixels at a step of 5 would overlap. The 64 bytes are room enough for the
    // whole image, so the step alone is at fault.
    shortStep.step = 5;
    EXPECT_THROW(vyn::resize(src, shortStep, 1), vyn::VYNAssertException);
}

// ---------------------------------------------------------------- equal sizes

TEST(VynResize, EqualSizesCopyInEveryMode) {
    Grey src = vyntest::randomBytes(7, 9, 7);
    for (int mode = 0; mode < 5; mode++) {
        Grey dst(7, 9, 0);
        // The pointer is kept to show that the copy fills the caller's block and does not swap in
        // a new one.
        unsigned char* mem = dst.data;
        EXPECT_EQ(vyn::resize(src, dst, mode), 0);
        EXPECT_EQ(dst.data, mem);
        EXPECT_EQ(vyntest::pixels(dst), vyntest::pixels(src)) << mode;
    }
}

// Mended: the equal-size copy goes row by row into the caller's destination,
// also when it is a view with a wider step (it is not replaced by a new block).
TEST(VynResize, EqualSizesCopyIntoADestinationView) {
    Grey bigSrc = vyntest::randomBytes(9, 11, 8);
    // Rect takes x, y, width, height: this view starts at row 2, column 3, and the destination
    // view at row 3, column 4 of the canvas. Source and destination therefore have different
    // offsets and steps, and a copy as one block would misplace rows.
    Grey src(bigSrc, Rect(3, 2, 6, 5));
    Grey canvas(10, 12, 0);
    Grey dst(canvas, Rect(4, 3, 6, 5));
    vyn::resize(src, dst, 1);
    EXPECT_EQ(dst.data, canvas.ptr(3) + 4);
    EXPECT_EQ(vyntest::pixels(dst), vyntest::pixels(src));
    // Bytes cannot be negative, so the sum is 0 exactly when no pixel around the view has been
    // touched.
    int outside = 0;
    for (int r = 0; r < canvas.rows; r++)
        for (int c = 0; c < canvas.cols; c++)
            if (!(r >= 3 && r < 8 && c >= 4 && c < 10)) outside += canvas.at(r, c);
    EXPECT_EQ(outside, 0);
}

// ---------------------------------------------------------------- nearest

TEST(VynResize, NearestFromFourToTenColumns) {
    // The scale is 4 / 10 = 0.4 and the column is rounded down: x = 2 gives 0.8 and column 0, x =
    // 3 gives 1.2 and column 1, x = 5 gives column 2.
    Grey src = rowsOf({10, 20, 30, 40}, 4);
    Grey dst(4, 10);
    vyn::resize(src, dst, vyn::INTER_NEAREST);
    for (int r = 0; r < 4; r++) EXPECT_EQ(vyntest::row(dst, r), (Bytes{10, 10, 10, 20, 20, 30, 30, 30, 40, 40}));
}

TEST(VynResize, NearestShrinkTakesTopLeftOfEachCell) {
    // Each pixel holds its own position, row in the tens and column in the units, so the output
    // shows where it was read: 24 came from row 2, column 4.
    Grey src(9, 9);
    for (int r = 0; r < 9; r++)
        for (int c = 0; c < 9; c++) src.at(r, c) = static_cast<unsigned char>(r * 10 + c);
    Grey dst(4, 4);
    vyn::resize(src, dst, 0);  // scale 2.25: rows/cols 0, 2, 4, 6
    EXPECT_EQ(vyntest::pixels(dst), (Bytes{0, 2, 4, 6, 20, 22, 24, 26, 40, 42, 44, 46, 60, 62, 64, 66}));
}

// ---------------------------------------------------------------- linear

TEST(VynResize, LinearTablesFromFourToEightColumns) {
    // Weights are fixed-point numbers with 2048 for 1, two for each column, so those of column 6
    // start at alpha[12]. Column 1 samples at 0.25 and gets 0.75 * 2048 = 1536 and 512; column 6
    // samples at 2.75 and gets 512 and 1536. Columns from xmin up to but not including xmax have
    // both taps inside the source. Columns 0 and 7 fall outside it and put the full weight on the
    // edge pixel.
    const auto t = vyn::detail::buildResizeTables<short>(4, 4, 4, 8, 1, vyn::INTER_LINEAR);
    EXPECT_EQ(t.ksize, 2);
    EXPECT_EQ(t.xmin, 1);
    EXPECT_EQ(t.xmax, 7);
    EXPECT_EQ(t.xofs[0], 0);
    EXPECT_EQ(t.alpha[0], 2048);
    EXPECT_EQ(t.alpha[1], 0);
    EXPECT_EQ(t.xofs[1], 0);
    EXPECT_EQ(t.alpha[2], 1536);
    EXPECT_EQ(t.alpha[3], 512);
    EXPECT_EQ(t.xofs[6], 2);
    EXPECT_EQ(t.alpha[12], 512);
    EXPECT_EQ(t.alpha[13], 1536);
    EXPECT_EQ(t.xofs[7], 3);
    EXPECT_EQ(t.alpha[14], 2048);
    EXPECT_EQ(t.alpha[15], 0);
    // Rows at scale 1: the source row itself with weights (2048, 0).
    EXPECT_EQ(t.yofs, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(t.beta[2], 2048);
    EXPECT_EQ(t.beta[3], 0);
}

TEST(VynResize, LinearFromFourToEightColumnsHandComputed) {
    Grey src = rowsOf({0, 64, 128, 255}, 4);
    Grey dst(4, 8);
    // Column 5 is 0.75 * 128 + 0.25 * 255 = 159.75, stored as 160, and column 6 is 223.25, stored
    // as 223.
    vyn::resize(src, dst, vyn::INTER_LINEAR);
    // 0.75/0.25 mixes, rounded by the shortened vertical shift form.
    for (int r = 0; r < 4; r++) EXPECT_EQ(vyntest::row(dst, r), (Bytes{0, 16, 48, 80, 112, 160, 223, 255}));
}

TEST(VynResize, LinearTwoDimensionalHandComputed) {
    // 4x4 -> 8x8: every output is a bilinear mix with weights 0.75/0.25
    // (or 1/0 at the edges) on both axes.
    Grey src = vyntest::fromRows<unsigned char>({{0, 40, 80, 120}, {40, 80, 120, 160}, {80, 120, 160, 200},
                                                  {120, 160, 200, 240}});
    Grey dst(8, 8);
    vyn::resize(src, dst, 1);
    // A linear ramp stays a ramp: value = 40 * (x + y) at source coordinates.
    const double pos[8] = {0, 0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(dst.at(y, x), static_cast<int>(40 * (pos[x] + pos[y]) + 0.5)) << y << x;
}

TEST(VynResize, ExactHalvingTakesTheBlockMeanInLinearAndAreaModes) {
    Grey src = vyntest::randomBytes(8, 8, 9);
    for (int mode : {vyn::INTER_LINEAR, vyn::INTER_AREA}) {
        Grey dst(4, 4);
        vyn::resize(src, dst, mode);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                // Adding 2 before the shift rounds halves up: a sum of 6 gives 2, a sum of 5 gives
                // 1. The four bytes are added as int and cannot overflow.
                const int sum = src.at(2 * y, 2 * x) + src.at(2 * y, 2 * x + 1) + src.at(2 * y + 1, 2 * x) +
                                src.at(2 * y + 1, 2 * x + 1);
                EXPECT_EQ(dst.at(y, x), (sum + 2) >> 2) << mode;
            }
    }
}

// ---------------------------------------------------------------- cubic

TEST(VynResize, CubicWeightsAtOffsetsZeroAndHalf) {
    // Equal column counts put every column at offset 0; halving puts it at 0.5.
    const auto t0 = vyn::detail::buildResizeTables<short>(4, 4, 4, 4, 1, vyn::INTER_CUBIC);
    EXPECT_EQ(t0.ksize, 4);
    EXPECT_EQ(std::vector<short>(t0.alpha.begin() + 4, t0.alpha.begin() + 8), (std::vector<short>{0, 2048, 0, 0}));
    // The float weights -0.09375 and 0.59375 times 2048 give -192 and 1216. Column 1 samples at
    // 1.5 * 2 - 0.5 = 2.5, so its base is 2 and its taps are 1 to 4.
    const auto th = vyn::detail::buildResizeTables<short>(8, 8, 4, 4, 1, vyn::INTER_CUBIC);
    EXPECT_EQ(std::vector<short>(th.alpha.begin() + 4, th.alpha.begin() + 8),
              (std::vector<short>{-192, 1216, 1216, -192}));
    EXPECT_EQ(th.xofs[1], 2);

    // 4 -> 8: column 0 (offset 0.75, base -1, not clamped) and column 3 (offset 0.25).
    const auto t = vyn::detail::buildResizeTables<short>(4, 4, 4, 8, 1, vyn::INTER_CUBIC);
    // The base stays at -1, and the taps are clamped when they are read. The weights at 0.25 are
    // those at 0.75 in reverse, and each set adds up to 2048.
    EXPECT_EQ(t.xofs[0], -1);
    EXPECT_EQ(std::vector<short>(t.alpha.begin(), t.alpha.begin() + 4), (std::vector<short>{-72, 536, 1800, -216}));
    EXPECT_EQ(std::vector<short>(t.alpha.begin() + 12, t.alpha.begin() + 16),
              (std::vector<short>{-216, 1800, 536, -72}));
    EXPECT_EQ(t.xmin, 3);  // columns 0..2 have a tap left of column 0
    EXPECT_EQ(t.xmax, 5);  // columns 5.. have a tap at or beyond the last column
}

TEST(VynResize, CubicRowHandComputed) {
    Grey src = rowsOf({100, 50, 200, 10}, 4);
    Grey dst(4, 8);
    // The last column samples at 3.25 and its taps clamp to (2, 3, 3, 3): 2264 * 10 - 216 * 200 is
    // negative, so it is stored as 0.
    vyn::resize(src, dst, vyn::INTER_CUBIC);
    // Column 0: fraction 0.75 over taps (-2, -1, 0, 1) clamped to (0, 0, 0, 1),
    // weights (-72, 536, 1800, -216): (2264*100 - 216*50 + 1024) >> 11 = 105.
    // Column 3: fraction 0.25, weights (-216, 1800, 536, -72) inside: 85.
    for (int r = 0; r < 4; r++) EXPECT_EQ(vyntest::row(dst, r), (Bytes{105, 83, 46, 85, 184, 173, 58, 0}));
}

// ---------------------------------------------------------------- Lanczos-4

TEST(VynResize, LanczosWeights) {
    float c[8];
    // The fourth of the eight taps is the base pixel, so the taps run from three pixels before it
    // to four after it. At offset 0 it takes the whole weight.
    vyn::interpolateLanczos4(0.f, c);
    EXPECT_EQ(std::vector<float>(c, c + 8), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0}));
    vyn::interpolateLanczos4(0.5f, c);
    float sum = 0;
    for (int i = 0; i < 8; i++) sum += c[i];
    EXPECT_NEAR(sum, 1.f, 1e-6);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(c[i], c[7 - i], 1e-6);  // symmetric at one half
    // The lobes change sign with distance: next to the two central taps the weight is negative,
    // one further out positive.
    EXPECT_LT(c[2], 0.f);
    EXPECT_GT(c[1], 0.f);

    const auto t0 = vyn::detail::buildResizeTables<short>(4, 4, 4, 4, 1, vyn::INTER_LANCZOS4);
    EXPECT_EQ(std::vector<short>(t0.alpha.begin() + 8, t0.alpha.begin() + 16),
              (std::vector<short>{0, 0, 0, 2048, 0, 0, 0, 0}));
    // Each weight is rounded by itself, and here they add up to 2046 and not 2048. A byte of 255
    // halved on both axes thus comes to about 254.502, which still rounds to 255.
    const auto th = vyn::detail::buildResizeTables<short>(8, 8, 4, 4, 1, vyn::INTER_LANCZOS4);
    EXPECT_EQ(std::vector<short>(th.alpha.begin() + 8, th.alpha.begin() + 16),
              (std::vector<short>{-26, 122, -340, 1267, 1267, -340, 122, -26}));
}

TEST(VynResize, LanczosBordersWhenEveryColumnIsAnEdgeColumn) {
    // Eight taps cannot fit into four source columns. The base reaches 3, leaving no tap left of
    // the image, from column 87 on, while from column 12 on the last tap lies past the right edge.
    // So xmin exceeds xmax, and code that walks the inner range must cope with an empty one
    // without skipping or repeating columns.
    const auto t = vyn::detail::buildResizeTables<short>(4, 4, 4, 100, 1, vyn::INTER_LANCZOS4);
    EXPECT_EQ(t.xmin, 87);
    EXPECT_EQ(t.xmax, 12);
    Grey src = rowsOf({0, 80, 160, 240}, 4);
    Grey dst(4, 100);
    vyn::resize(src, dst, vyn::INTER_LANCZOS4);
    // Reference values of the rule (edge taps replicate 0 and 240, and the
    // kernel rings above the last value).
    EXPECT_EQ(dst.at(0, 0), 0);
    EXPECT_EQ(dst.at(0, 1), 0);
    EXPECT_EQ(dst.at(1, 50), 121);
    EXPECT_EQ(dst.at(2, 98), 247);
    EXPECT_EQ(dst.at(3, 99), 247);
}

TEST(VynResize, LanczosRowHandComputed) {
    // This is the source row of the cubic test, so the two expected rows show what the wider
    // kernel changes: column 0 becomes 115 instead of 105.
    Grey src = rowsOf({100, 50, 200, 10}, 4);
    Grey dst(4, 8);
    vyn::resize(src, dst, vyn::INTER_LANCZOS4);
    for (int r = 0; r < 4; r++) EXPECT_EQ(vyntest::row(dst, r), (Bytes{115, 74, 36, 89, 185, 177, 63, 0}));
}

TEST(VynResize, CubicAndLanczosOvershootIsClampedForBytes) {
    // The scale is 9 / 5 = 1.8, so column 1 samples at 2.2. Its cubic taps are 1 to 4, and the one
    // bright tap has a negative weight, so the sum falls below 0 and must be stored as 0, not
    // wrapped around.
    Grey src = rowsOf({0, 0, 0, 0, 255, 255, 255, 255, 255}, 4);
    Grey dst(4, 5);
    vyn::resize(src, dst, vyn::INTER_CUBIC);
    EXPECT_EQ(vyntest::row(dst, 0), (Bytes{0, 0, 255, 255, 255}));
    // Column 3 samples at 5.8. The cubic taps 4 to 7 are all bright there, but the Lanczos taps
    // start at column 2 and still include two dark pixels, hence 249.
    vyn::resize(src, dst, vyn::INTER_LANCZOS4);
    EXPECT_EQ(vyntest::row(dst, 0), (Bytes{0, 0, 255, 249, 255}));
}

// ---------------------------------------------------------------- area

TEST(VynResize, AreaDecimationTableOfTwoAndAHalf) {
    // The table needs room for two entries for each source pixel, since a pixel on a cell boundary
    // is listed once for each cell.
    std::vector<vyn::DecimateAlpha> tab(20);
    const int n = vyn::computeResizeAreaTab<int>(10, 4, 1, 2.5, tab.data());
    ASSERT_EQ(n, 12);
    // A cell is 2.5 pixels wide, so a whole pixel weighs 1 / 2.5 = 0.4 and a half pixel 0.2.
    // Pixels 2 and 7 are cut by a boundary and appear twice. The weights of each cell add up to 1.
    const int si[12] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9};
    const int di[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    const float alpha[12] = {0.4f, 0.4f, 0.2f, 0.2f, 0.4f, 0.4f, 0.4f, 0.4f, 0.2f, 0.2f, 0.4f, 0.4f};
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(tab[k].si, si[k]) << k;
        EXPECT_EQ(tab[k].di, di[k]) << k;
        EXPECT_FLOAT_EQ(tab[k].alpha, alpha[k]) << k;
    }
}

TEST(VynResize, AreaDecimationHandComputedOnBothAxes) {
    // The first output is 0.4 * 10 + 0.4 * 20 + 0.2 * 30 = 18, the second 0.2 * 30 + 0.4 * 40 +
    // 0.4 * 50 = 42.
    Grey wide = rowsOf({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 4);
    Grey dst(4, 4);
    vyn::resize(wide, dst, vyn::INTER_AREA);
    for (int r = 0; r < 4; r++) EXPECT_EQ(vyntest::row(dst, r), (Bytes{18, 42, 68, 92}));

    // The same along the rows: source rows 2 and 7 feed two destination rows each.
    Grey tall(10, 4);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 4; c++) tall.at(r, c) = static_cast<unsigned char>(10 * (r + 1));
    Grey dst2(4, 4);
    // The area routine is called directly here, without the choice by mode in resize.
    vyn::resize_area(tall, dst2);
    for (int r = 0; r < 4; r++) EXPECT_EQ(vyntest::row(dst2, r), Bytes(4, std::vector<int>{18, 42, 68, 92}[r]));
}

TEST(VynResize, AreaWithWholeFactorsIsTheBlockMean) {
    Grey src = vyntest::randomBytes(12, 15, 10);
    Grey dst(4, 5);  // 3x3 blocks
    vyn::resize(src, dst, vyn::INTER_AREA);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) {
            int sum = 0;
            for (int by = 0; by < 3; by++)
                for (int bx = 0; bx < 3; bx++) sum += src.at(3 * y + by, 3 * x + bx);
            // A sum divided by 9 never ends in exactly one half, so the result does not depend on
            // how ties are rounded.
            const float mean = static_cast<float>(sum) * (1.f / 9.f);
            EXPECT_EQ(dst.at(y, x), static_cast<int>(mean + 0.5f)) << y << " " << x;
        }
}

TEST(VynResize, AreaGrowingUsesCoverageWeights) {
    // 4 -> 6 columns: columns 1 and 4 straddle two source pixels half and half.
    Grey src = rowsOf({10, 21, 100, 201}, 4);
    Grey dst(4, 6);
    vyn::resize(src, dst, vyn::INTER_AREA);
    for (int r = 0; r < 4; r++) EXPECT_EQ(vyntest::row(dst, r), (Bytes{10, 16, 21, 100, 151, 201}));
    // 4 -> 8: every destination pixel lies inside one source pixel.
    Grey dst8(8, 8);
    Grey sq = vyntest::randomBytes(4, 4, 12);
    vyn::resize(sq, dst8, vyn::INTER_AREA);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(dst8.at(y, x), sq.at(y / 2, x / 2));
}

// ---------------------------------------------------------------- invariants

struct SizeCase {
    int srows, scols, drows, dcols;
};

// Readable in test listings and failure messages.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.srows << " x " << c.scols << " to " << c.drows << " x " << c.dcols; }

class ResizeInvariantTest : public testing::TestWithParam<std::tuple<int, SizeCase>> {};

TEST_P(ResizeInvariantTest, ConstantImageStaysConstant) {
    const int mode = std::get<0>(GetParam());
    const SizeCase s = std::get<1>(GetParam());
    // The extremes 0 and 255 and their neighbours show weights that add up to slightly less or
    // more than 1, and results that are not clamped.
    for (unsigned char v : {0, 1, 77, 128, 254, 255}) {
        Grey src(s.srows, s.scols, v);
        // The fill value 3 is not among the tested values, so a pixel that resize leaves unwritten
        // fails the check.
        Grey dst(s.drows, s.dcols, 3);
        vyn::resize(src, dst, mode);
        for (int r = 0; r < dst.rows; r++)
            for (int c = 0; c < dst.cols; c++) ASSERT_EQ(dst.at(r, c), v) << r << " " << c;
    }
}

// Five modes with seven size pairs give 35 cases: growing, shrinking, exact halving, equal row
// counts, and rows growing while columns shrink.
INSTANTIATE_TEST_SUITE_P(VynResize, ResizeInvariantTest,
                         testing::Combine(testing::Values(0, 1, 2, 3, 4),
                                          testing::Values(SizeCase{4, 4, 9, 13}, SizeCase{37, 23, 5, 7},
                                                          SizeCase{4, 4, 4, 100}, SizeCase{300, 200, 4, 4},
                                                          SizeCase{20, 30, 20, 8}, SizeCase{16, 16, 8, 8},
                                                          SizeCase{11, 5, 33, 4})),
                         [](const auto& info) {
                             // GoogleTest accepts just letters, digits and underscores in such
                             // names: mode 1 with the first size pair becomes
                             // Interpolation1_4x4_To_9x13.
                             const SizeCase& c = std::get<1>(info.param);
                             return "Interpolation" + std::to_string(std::get<0>(info.param)) + "_" + std::to_string(c.srows) + "x" +
                                    std::to_string(c.scols) + "_To_" + std::to_string(c.drows) + "x" + std::to_string(c.dcols);
                         });

// ---------------------------------------------------------------- consistency checks

TEST(VynResizeDeathTest, AreaTableOverflowStopsTheProcess) {
    // A growing scale does not belong in a decimation table: the entry check
    // fires before anything is written past the table's room.
    std::vector<vyn::DecimateAlpha> tab(2);
    // One source pixel gives room for two entries, but at scale 0.25 it is spread over four cells,
    // so the third entry trips the check. The pattern is a regular expression matched against the
    // error output, hence the escaped star. The call runs in a child process, so the test program
    // survives.
    EXPECT_DEATH(vyn::computeResizeAreaTab<int>(1, 4, 1, 0.25, tab.data()), "k < ssize \\* 2");
}

TEST(VynResizeDeathTest, RowTableOutOfOrderStopsTheProcess) {
    // Entries are source row, destination row and weight. The second one jumps from destination
    // row 0 to 2, so row 1 would have no entries and the grouping must stop.
    const vyn::DecimateAlpha ytab[3] = {{0, 0, 1.f}, {1, 2, 1.f}, {2, 1, 1.f}};
    int tabofs[4];
    EXPECT_DEATH(vyn::detail::groupAreaRows(ytab, 3, 3, tabofs), "ytab\\[k\\]\\.di == dy");
    const vyn::DecimateAlpha good[3] = {{0, 0, .5f}, {1, 0, .5f}, {2, 1, 1.f}};
    // The result holds the first entry of each destination row and the total at the end: row 0
    // owns entries 0 and 1, row 1 owns entry 2. The array therefore needs one element more than
    // there are destination rows.
    vyn::detail::groupAreaRows(good, 3, 2, tabofs);
    EXPECT_EQ(tabofs[0], 0);
    EXPECT_EQ(tabofs[1], 2);
    EXPECT_EQ(tabofs[2], 3);
}

}  // namespace

}  // namespace vyn_resize_test
