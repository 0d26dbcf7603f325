// Ratio tests and cross-checks of finder pattern candidates.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zxing/qrcode/detector/FinderPatternFinder.h"
#include "DetectorTestSupport.h"

namespace qr_finder_pattern_cross_check_test {

using zxing::DecodeMultiCodes;
using zxing::qrcode::FinderPatternFinder;
using namespace detectortest;

namespace {

// NaN compares unequal to itself, so the tables need an ordinary value in its place. A negative
// number works because each centre expected in the tables is positive.
constexpr float kRefused = -1.0f;  // marks an expected NaN in the tables

// Checks one walk result against a table entry. The exact comparison with kRefused is sound
// because refused entries hold that very constant, not a computed value.
void expectCoordinate(float expected, float actual, const std::string& label) {
    if (expected == kRefused) {
        EXPECT_TRUE(std::isnan(actual)) << label << " gave " << actual;
    } else {
        // This branch also catches a wrong refusal, since a NaN result never equals the expected
        // number.
        EXPECT_FLOAT_EQ(expected, actual) << label;
    }
}

// ---------------------------------------------------------------- ratio tests

struct RatioCase {
    std::vector<int> counts;
    bool single;       // foundPatternCross(c) and foundPatternDiagonal(c)
    bool strict;       // foundPatternCross(c, false)
    // Loose is not simply wider than strict: it allows more on the outer runs but less on the
    // core. So 3, 6, 9, 4, 4 passes only the loose test, while 3, 3, 5, 3, 3 passes only the
    // strict one.
    bool looseDetect;  // foundPatternCross(c, true) with isDetect set
};

// The module size m is the total of the five runs divided by 7. For 3, 6, 9, 4, 4 the total is 26
// and m = 3.71, so the second run is off by 2.29, which lies between 0.5 m = 1.86 and 0.75 m =
// 2.79.
TEST(FinderPatternRatioTest, OneOneThreeOneOneForms) {
    // The loop below switches isDetect for each case, so the guard has to outlive it to put the
    // caller's value back.
    StrategyStateGuard guard;
    const RatioCase cases[] = {
        {{1, 1, 3, 1, 1}, true, true, true},
        {{1, 1, 2, 1, 1}, false, false, false},  // total 6
        {{2, 2, 5, 2, 2}, true, true, true},
        {{3, 3, 5, 3, 3}, true, true, false},  // core deviation 2.29: >= 0.75 m
        {{0, 4, 12, 4, 4}, false, false, false},
        {{4, 4, 12, 4, 0}, false, false, false},
        // Outer run 6 for m = 3.71: beyond 0.5 m, within 0.75 m.
        {{3, 6, 9, 4, 4}, true, false, true},
        // Core 5 for m = 1.29: within 2.25 m and 1.5 m, beyond 0.75 m.
        {{1, 1, 5, 1, 1}, true, true, false},
    };
    for (const auto& tc : cases) {
        // The ratio tests take a pointer to mutable ints, while the table is const, so each case
        // works on its own copy.
        std::vector<int> c = tc.counts;
        std::string label = ::testing::PrintToString(tc.counts);
        // The one-argument forms run before isDetect is set for this case, so they see the value
        // left by the previous case. The expected result must therefore not depend on that flag.
        EXPECT_EQ(tc.single, FinderPatternFinder::foundPatternCross(c.data())) << label;
        EXPECT_EQ(tc.single, FinderPatternFinder::foundPatternDiagonal(c.data())) << label;
        DecodeMultiCodes::isDetect = false;
        EXPECT_EQ(tc.strict, FinderPatternFinder::foundPatternCross(c.data(), false)) << label;
        // Without isDetect the loose form is the strict one.
        EXPECT_EQ(tc.strict, FinderPatternFinder::foundPatternCross(c.data(), true)) << label;
        // With the flag set, the strict form has to give the same answer as before, and only the
        // call that passes true may change.
        DecodeMultiCodes::isDetect = true;
        EXPECT_EQ(tc.strict, FinderPatternFinder::foundPatternCross(c.data(), false)) << label;
        EXPECT_EQ(tc.looseDetect, FinderPatternFinder::foundPatternCross(c.data(), true)) << label;
    }
}

// This is the ratio seen along a column through the side of the light ring: one dark module, five
// light ones, one dark. Here m is the total of the first three counts divided by 7.
TEST(FinderPatternRatioTest, OneFiveOneReadsThreeCounts) {
    struct Case {
        std::vector<int> counts;
        bool expected;
    };
    // The last two cases bracket the tolerance on an outer run. For 4, 20, 6, m = 4.29 and the
    // last run is off by 1.71, below 0.5 m = 2.14. For 4, 20, 7, m = 4.43 and it is off by 2.57,
    // above 2.21.
    const Case cases[] = {
        {{2, 10, 2, 99, 99}, true},  // m = 2, 5m = 10; counts 3 and 4 ignored
        {{2, 9, 3, 0, 0}, false},    // |10 - 9| = 1 is not below 0.5 m = 1
        {{1, 5, 1, 0, 0}, true},
        {{1, 4, 1, 0, 0}, false},  // total 6
        {{0, 10, 2, 0, 0}, false},
        {{4, 20, 4, 0, 0}, true},
        {{4, 20, 6, 0, 0}, true},
        {{4, 20, 7, 0, 0}, false},
    };
    for (const auto& tc : cases) {
        std::vector<int> c = tc.counts;
        EXPECT_EQ(tc.expected, FinderPatternFinder::foundPatternCrossOne(c.data())) << ::testing::PrintToString(c);
    }
}

// The centre is the end position minus the last two runs and half the core: 48 - 4 - 4 - 6 = 34.
// With a core of 3 the half must stay fractional: 7 - 1 - 1 - 1.5 = 3.5.
TEST(FinderPatternRatioTest, CenterFromEndUsesHalfCore) {
    int c[5] = {4, 4, 12, 4, 4};
    EXPECT_FLOAT_EQ(34.0f, FinderPatternFinder::centerFromEnd(c, 48));
    int odd[5] = {1, 1, 3, 1, 1};
    EXPECT_FLOAT_EQ(3.5f, FinderPatternFinder::centerFromEnd(odd, 7));
}

// -------------------------------------------------- vertical / horizontal

struct WalkCase {
    const char* name;
    std::string pixels;  // along the walk, '#' dark
    int start;
    // Limits the light and outer dark runs but not the core: the case with maxRun 3 and a core of
    // 6 is accepted.
    int maxRun;
    // The pattern's total as measured in the crossing direction, which the total of this walk must
    // roughly match.
    int rowTotal;
    bool loose;
    bool isDetect;
    float expected;  // kRefused for NaN
};

// rows: 0 '.', 1-2 '#', 3-4 '.', 5-10 '#', 11-12 '.', 13-14 '#', 15 '.'
const std::string kClean = ".##..######..##.";

// In the clean case the walk goes up and down from pixel 7, counts 2, 2, 6, 2, 2 and ends at pixel
// 15, so the centre is 15 - 2 - 2 - 3 = 8. Positions are pixel edges: the core 5..10 spans 5 to
// 11. The outer dark runs may touch the border of the matrix, but the core and the light runs may
// not, because a run is then missing beyond them.
const WalkCase kWalkCases[] = {
    {"clean", kClean, 7, 6, 14, false, false, 8.0f},
    {"clean loose", kClean, 7, 6, 14, true, true, 8.0f},
    {"start at core top", kClean, 5, 6, 14, false, false, 8.0f},
    {"core touches first", "######..##.....", 2, 6, 14, false, false, kRefused},
    {"outer run touches first", "##..######..##.", 6, 6, 14, false, false, 7.0f},
    {"core touches last", "..##..######", 8, 6, 14, false, false, kRefused},
    {"lower dark run reaches last", ".##..######..##", 7, 6, 14, false, false, 8.0f},
    {"lower light run reaches last", ".##..######...", 7, 6, 14, false, false, kRefused},
    {"light start", kClean, 3, 6, 14, false, false, kRefused},
    // maxRun 3: the upper runs may reach 3, the lower ones must stay below.
    {"upper light 3 of 3", ".##...######..##.", 8, 3, 15, false, false, 9.0f},
    {"upper light 4 of 3", ".##....######..##.", 9, 3, 16, false, false, kRefused},
    {"lower light 3 of 3", ".##..######...##.", 7, 3, 15, false, false, kRefused},
    {"lower dark 3 of 3", ".##..######..###.", 7, 3, 15, false, false, kRefused},
    {"upper dark 4 of 3", ".####..######..##.", 9, 3, 16, false, false, kRefused},
};

TEST(FinderPatternCrossCheckTest, VerticalWalks) {
    StrategyStateGuard guard;
    for (const auto& tc : kWalkCases) {
        // The flag has to be set before the walk, since it decides whether a loose request has an
        // effect.
        DecodeMultiCodes::isDetect = tc.isDetect;
        auto m = column(tc.pixels);
        FinderPatternFinder finder(m, {});
        expectCoordinate(tc.expected,
                         finder.crossCheckVertical(static_cast<unsigned long>(tc.start), 0, tc.maxRun, tc.rowTotal,
                                                   tc.loose),
                         tc.name);
    }
}

// Runs the same table along x instead of y, so both directions must agree on limits, border
// handling and the centre formula.
TEST(FinderPatternCrossCheckTest, HorizontalWalksMatchVertical) {
    StrategyStateGuard guard;
    for (const auto& tc : kWalkCases) {
        DecodeMultiCodes::isDetect = tc.isDetect;
        auto m = row(tc.pixels);
        FinderPatternFinder finder(m, {});
        expectCoordinate(tc.expected,
                         finder.crossCheckHorizontal(static_cast<unsigned long>(tc.start), 0, tc.maxRun, tc.rowTotal,
                                                     tc.loose),
                         tc.name);
    }
}

// The clean walk totals 14, and the row totals are picked just on either side of each bound.
// Strict vertical holds from 5 to 41. Loose vertical starts at 9, where 25 < 27, and ends at 34,
// where 100 < 102. Horizontal holds from 12 to 17, for at 18 the difference gives 20, not below
// 18.
TEST(FinderPatternCrossCheckTest, SizeConsistencyWithRowTotal) {
    StrategyStateGuard guard;
    // With the flag off the loose ratio equals the strict one, so the vertical results below can
    // differ by the size rule alone.
    DecodeMultiCodes::isDetect = false;
    auto col = column(kClean);  // column total 14
    auto rw = row(kClean);
    FinderPatternFinder vertical(col, {});
    FinderPatternFinder horizontal(rw, {});
    struct Case {
        int rowTotal;
        bool strictVertical;  // total < 3 o and 3 total > o
        bool looseVertical;   // 5 |total - o| < 3 o
        bool horizontal;      // 5 |total - o| < o
    };
    const Case cases[] = {
        {4, false, false, false}, {5, true, false, false},   {8, true, false, false},  {9, true, true, false},
        {11, true, true, false},  {12, true, true, true},    {17, true, true, true},   {18, true, true, false},
        {34, true, true, false},  {35, true, false, false},  {41, true, false, false}, {42, false, false, false},
    };
    for (const auto& tc : cases) {
        const float sv = vertical.crossCheckVertical(7, 0, 6, tc.rowTotal, false);
        const float lv = vertical.crossCheckVertical(7, 0, 6, tc.rowTotal, true);
        const float hz = horizontal.crossCheckHorizontal(7, 0, 6, tc.rowTotal, false);
        EXPECT_EQ(tc.strictVertical, !std::isnan(sv)) << "strict vertical, row total " << tc.rowTotal;
        EXPECT_EQ(tc.looseVertical, !std::isnan(lv)) << "loose vertical, row total " << tc.rowTotal;
        EXPECT_EQ(tc.horizontal, !std::isnan(hz)) << "horizontal, row total " << tc.rowTotal;
        // The row total only accepts or refuses a walk; it must not move the centre.
        if (!std::isnan(sv)) {
            EXPECT_FLOAT_EQ(8.0f, sv);
        }
    }
}

TEST(FinderPatternCrossCheckTest, NegativeStartIsRefusedWithoutReading) {
    auto m = column(kClean);
    FinderPatternFinder finder(m, {});
    // A negative 32-bit value handed over as a 64-bit unsigned argument.
    const unsigned long minusOne = static_cast<unsigned long>(-1L);
    const unsigned long highBitsOnly = 7UL | (1UL << 40);  // low 32 bits: 7
    EXPECT_TRUE(std::isnan(finder.crossCheckVertical(minusOne, 0, 6, 14, false)));
    EXPECT_TRUE(std::isnan(finder.crossCheckHorizontal(minusOne, 0, 6, 14, false)));
    EXPECT_TRUE(std::isnan(finder.crossCheckVerticalOne(minusOne, 0, 6, 14)));
    EXPECT_TRUE(std::isnan(finder.crossCheckVerticalOneReverse(-1, 0, 6, 14)));
    // Each coordinate is made negative on its own, so a check on just one of them would fail here.
    EXPECT_FALSE(finder.crossCheckDiagonal(-1, 0));
    EXPECT_FALSE(finder.crossCheckDiagonal(0, -1));
    // Only the low 32 bits count as the start, so this walk begins at pixel 7 and finds the same
    // centre as the clean case.
    EXPECT_FLOAT_EQ(8.0f, finder.crossCheckVertical(highBitsOnly, 0, 6, 14, false));
}

// The start is given first and the fixed coordinate second: row then column for the vertical walk
// and the diagonal, column then row for the horizontal walk.
TEST(FinderPatternCrossCheckTest, WalksOnAFinderPatternMeetAtItsCentre) {
    StrategyStateGuard guard;
    DecodeMultiCodes::isDetect = false;
    auto m = blank(80, 70);
    drawFinder(*m, 20, 15, 4);  // columns 20..47, rows 15..42, centre (34, 29)
    FinderPatternFinder finder(m, {});
    // The runs are 4, 4, 12, 4, 4 whatever core row the walk starts from, and it ends at row 43,
    // so the centre stays 43 - 4 - 4 - 6 = 29.
    for (int start = 23; start <= 34; ++start) {  // every row of the core
        EXPECT_FLOAT_EQ(29.0f, finder.crossCheckVertical(static_cast<unsigned long>(start), 34, 12, 28, false));
        EXPECT_FLOAT_EQ(29.0f, finder.crossCheckVertical(static_cast<unsigned long>(start), 34, 12, 28, true));
    }
    for (int start = 28; start <= 39; ++start)
        EXPECT_FLOAT_EQ(34.0f, finder.crossCheckHorizontal(static_cast<unsigned long>(start), 29, 12, 28, false));
    EXPECT_TRUE(finder.crossCheckDiagonal(29, 34));
    // Row 25, column 30 lies four steps up-left of the centre on the same diagonal, so the same
    // runs are counted.
    EXPECT_TRUE(finder.crossCheckDiagonal(25, 30));
    // A light start pixel in the light ring, and one outside the pattern.
    EXPECT_FALSE(finder.crossCheckDiagonal(20, 25));
    EXPECT_FALSE(finder.crossCheckDiagonal(60, 70));
    // The column through the ring's side is not a core column.
    EXPECT_TRUE(std::isnan(finder.crossCheckVertical(29, 25, 12, 28, false)));
}

TEST(FinderPatternCrossCheckTest, DiagonalStopsAtTheBorders) {
    // A pattern in the top-left corner: its outer ring starts at row 0 and
    // column 0, which the up-left walk may reach.
    auto corner = blank(40, 40);
    drawFinder(*corner, 0, 0, 3);  // centre (10.5, 10.5)
    FinderPatternFinder cornerFinder(corner, {});
    // From (10, 10) the up-left walk ends its outer dark run exactly at pixel (0, 0). Being
    // stopped there by the border must still count as a full run.
    EXPECT_TRUE(cornerFinder.crossCheckDiagonal(10, 10));

    // Cut off by the top border: its light ring touches row 0.
    auto cut = blank(40, 40);
    // The negative top relies on fillRect skipping pixels outside the matrix. The light ring then
    // fills rows 0..2 and the core rows 3..11, so the up-left walk leaves the image before it
    // meets an outer dark run.
    drawFinder(*cut, 5, -3, 3);
    FinderPatternFinder cutFinder(cut, {});
    EXPECT_FALSE(cutFinder.crossCheckDiagonal(7, 15));

    // Cut off by the bottom-right border: the lower light run reaches it.
    auto low = blank(30, 30);
    drawFinder(*low, 12, 12, 3);  // outer ring at 30..32, beyond the image
    FinderPatternFinder lowFinder(low, {});
    EXPECT_FALSE(lowFinder.crossCheckDiagonal(22, 22));

    // The centre in the last row: nothing below it.
    auto flat = fromRows({"#######", "#######"});
    // With two rows, the up-left walk has just one more pixel, which is dark as well, so it finds
    // no light run either.
    FinderPatternFinder flatFinder(flat, {});
    EXPECT_FALSE(flatFinder.crossCheckDiagonal(1, 3));
}

TEST(FinderPatternCrossCheckTest, DiagonalAppliesTheRatioTestWithoutRunLimits) {
    auto m = blank(60, 60);
    drawFinder(*m, 10, 10, 4);
    FinderPatternFinder finder(m, {});
    EXPECT_TRUE(finder.crossCheckDiagonal(24, 24));
    // Thin light rings: diagonal runs 4, 1, 18, 1, 4 fail the ratio.
    fillRect(*m, 12, 12, 24, 24, true);
    // The finder was built before these changes and must see them, so the test relies on it
    // reading the shared matrix, not a copy. The diagonal total is still 28 and m = 4, but the
    // light runs of 1 are now 3 pixels off.
    fillRect(*m, 14, 14, 20, 20, false);
    fillRect(*m, 15, 15, 18, 18, true);
    EXPECT_FALSE(finder.crossCheckDiagonal(24, 24));

    // A pattern of 30-pixel modules: long runs are fine on the diagonal.
    auto big = blank(260, 260);
    // The core covers 80..169 and the runs are 30, 30, 90, 30, 30. The diagonal check takes no
    // maxRun argument, so size alone gives no reason to refuse.
    drawFinder(*big, 20, 20, 30);
    FinderPatternFinder bigFinder(big, {});
    EXPECT_TRUE(bigFinder.crossCheckDiagonal(125, 125));
}

// ------------------------------------------------------- light-ring checks

TEST(FinderPatternCrossCheckTest, VerticalOneStartsInTheUpperRing) {
    StrategyStateGuard guard;
    DecodeMultiCodes::isDetect = false;
    struct Case {
        const char* name;
        std::string pixels;
        int start;
        int maxRun;
        int rowTotal;
        float expected;
    };
    // The walk starts on a light pixel: it finds the outer dark run above, then the rest of the
    // ring, the core and the lower runs below. The last two cases bracket the size rule for a
    // total of 14: the difference from 24 is 10, over 40 % or 9.6, and from 19 it is 5, under 7.6.
    const Case cases[] = {
        {"clean", kClean, 3, 10, 14, 8.0f},
        {"start lower in the ring", kClean, 4, 10, 14, 8.0f},
        {"light run touches first", "...######..##.", 1, 10, 14, kRefused},
        {"outer ring touches first", "##..######..##.", 2, 10, 14, 7.0f},
        {"core touches last", ".##..######", 3, 10, 14, kRefused},
        {"lower light reaches last", ".##..######...", 3, 10, 14, kRefused},
        {"lower light at the limit", ".##..######..##.", 3, 2, 14, kRefused},
        {"size mismatch", kClean, 3, 10, 24, kRefused},
        {"size within 40 %", kClean, 3, 10, 19, 8.0f},
    };
    for (const auto& tc : cases) {
        auto m = column(tc.pixels);
        FinderPatternFinder finder(m, {});
        expectCoordinate(tc.expected,
                         finder.crossCheckVerticalOne(static_cast<unsigned long>(tc.start), 0, tc.maxRun, tc.rowTotal),
                         tc.name);
    }
}

TEST(FinderPatternCrossCheckTest, VerticalOneReverseStartsInTheLowerRing) {
    StrategyStateGuard guard;
    DecodeMultiCodes::isDetect = true;
    struct Case {
        const char* name;
        std::string pixels;
        int start;
        int maxRun;
        float expected;
    };
    // The walk starts below the core and has to cross it upwards. Unlike in crossCheckVertical,
    // maxRun also bounds the core here: 6 pixels against a limit of 5 are refused.
    const Case cases[] = {
        {"clean", kClean, 11, 10, 8.0f},
        {"start lower in the ring", kClean, 12, 10, 8.0f},
        {"core above the limit", kClean, 11, 5, kRefused},
        {"core touches first", "######..##.", 6, 10, kRefused},
        {"outer ring touches first", "##..######..##.", 10, 10, 7.0f},
        {"light run reaches last", ".##..######....", 11, 10, kRefused},
        {"lower dark above the limit", ".##..######..###########.", 11, 10, kRefused},
    };
    for (const auto& tc : cases) {
        auto m = column(tc.pixels);
        FinderPatternFinder finder(m, {});
        expectCoordinate(tc.expected, finder.crossCheckVerticalOneReverse(tc.start, 0, tc.maxRun, 14), tc.name);
    }
}

TEST(FinderPatternCrossCheckTest, RingChecksUseTheLooseRatioOnlyForDetectorRegions) {
    StrategyStateGuard guard;
    // Runs 3, 6, 9, 4, 4 (m = 3.71): an outer run beyond 0.5 m.
    const std::string pixels = ".###......#########....####.";
    // Start row 6 lies in the upper light run, rows 4..9. The row total of 26 equals the column
    // total and maxRun 20 exceeds every run, so the ratio alone decides.
    auto m = column(pixels);
    FinderPatternFinder finder(m, {});
    DecodeMultiCodes::isDetect = false;
    EXPECT_TRUE(std::isnan(finder.crossCheckVerticalOne(6, 0, 20, 26)));
    DecodeMultiCodes::isDetect = true;
    // The walk ends at row 27, which gives 27 - 4 - 4 - 4.5 = 14.5.
    EXPECT_FLOAT_EQ(14.5f, finder.crossCheckVerticalOne(6, 0, 20, 26));
}

TEST(FinderPatternCrossCheckTest, CrossfindVerticalOneTriesLeftThenRight) {
    // Column 0: all light; column 1: dark 2, light 10, dark 2.
    std::vector<std::string> rows;
    const std::string ring = ".##..........##.";
    // Each row is two pixels wide, so the ring string reads downwards in column 1 while column 0
    // stays light.
    for (char ch : ring) rows.push_back(std::string(".") + ch);
    auto m = fromRows(rows);
    FinderPatternFinder finder(m, {});
    // The light run covers rows 3..12 and the lower dark run ends before row 15, so the centre is
    // the middle of the light run: 15 - 2 - 5 = 8.
    EXPECT_FLOAT_EQ(8.0f, finder.crossfindVerticalOne(7, 1, 1, 10, 14));
    // Column 0 has no dark run to offer, so the answer must come from column 1.
    EXPECT_FLOAT_EQ(8.0f, finder.crossfindVerticalOne(7, 0, 1, 10, 14));
    EXPECT_TRUE(std::isnan(finder.crossfindVerticalOne(7, 0, 0, 10, 14)));
    EXPECT_TRUE(std::isnan(finder.crossfindVerticalOne(7, 1, 0, 10, 14)));  // right < left
    EXPECT_TRUE(std::isnan(finder.crossfindVerticalOne(-1, 0, 1, 10, 14)));
}

TEST(FinderPatternCrossCheckTest, CrossfindVerticalOneRunRules) {
    struct Case {
        const char* name;
        std::string pixels;
        int start;
        int maxRun;
        int rowTotal;
        float expected;
    };
    // The light run may reach maxRun, as the clean case shows with 10 of 10. Its half is an
    // integer division, so an odd run gives a whole number, unlike the half core in centerFromEnd.
    // With the ratio off, 2, 10, 4 give m = 2.29, and the light run misses 5 m = 11.43 by 1.43,
    // more than 0.5 m.
    const Case cases[] = {
        {"clean", ".##..........##.", 7, 10, 14, 8.0f},
        {"odd light run", ".##...........##.", 7, 11, 15, 9.0f},  // 16 - 2 - 11 / 2
        {"upper dark above half the limit", ".######..........##.", 11, 10, 14, kRefused},
        {"light run touches first", "..........##.", 4, 10, 14, kRefused},
        {"ratio off", ".##..........####.", 7, 10, 14, kRefused},
        {"size mismatch", ".##..........##.", 7, 10, 24, kRefused},
        {"no lower dark", ".##..........", 7, 10, 14, kRefused},
    };
    for (const auto& tc : cases) {
        auto m = column(tc.pixels);
        FinderPatternFinder finder(m, {});
        expectCoordinate(tc.expected, finder.crossfindVerticalOne(tc.start, 0, 0, tc.maxRun, tc.rowTotal), tc.name);
    }
}

TEST(FinderPatternCrossCheckTest, WalksNeverReadOutsideTheMatrix) {
    // Start positions beyond the matrix read light and are refused.
    auto m = column(kClean);
    FinderPatternFinder finder(m, {});
    EXPECT_TRUE(std::isnan(finder.crossCheckVertical(1000, 0, 6, 14, false)));
    EXPECT_TRUE(std::isnan(finder.crossCheckHorizontal(1000, 0, 6, 14, false)));
    EXPECT_TRUE(std::isnan(finder.crossCheckVertical(7, 5000, 6, 14, false)));
    // These walks normally begin on a light pixel, so the colour of the start alone cannot be what
    // refuses them here.
    EXPECT_TRUE(std::isnan(finder.crossCheckVerticalOne(1000, 0, 6, 14)));
    EXPECT_TRUE(std::isnan(finder.crossCheckVerticalOneReverse(1000, 0, 6, 14)));
    EXPECT_TRUE(std::isnan(finder.crossfindVerticalOne(1000, 0, 0, 6, 14)));
    EXPECT_TRUE(std::isnan(finder.crossfindVerticalOne(7, -40, 5000, 6, 14)));
    EXPECT_FALSE(finder.crossCheckDiagonal(1000, 0));
    EXPECT_FALSE(finder.crossCheckDiagonal(0, 1000));
}

}  // namespace

}  // namespace qr_finder_pattern_cross_check_test
