// Row scan and candidate handlers of the finder pattern search.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DetectorTestSupport.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/detector/FinderPatternFinder.h"

namespace qr_finder_pattern_finder_test {

using zxing::DecodeHints;
using zxing::DecodeMultiCodes;
using zxing::Ref;
using zxing::qrcode::FinderPattern;
using zxing::qrcode::FinderPatternFinder;
using namespace detectortest;

namespace {

// Exposes the two phases of find.
class ScanningFinder : public FinderPatternFinder {
public:
    using FinderPatternFinder::FinderPatternFinder;
    using FinderPatternFinder::scanRows;
    using FinderPatternFinder::selectAndOrder;
};

std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const zxing::Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

TEST(FinderPatternTest, CombineEstimateIsARunningMean) {
    FinderPattern p(10.0f, 20.0f, 4.0f, true);
    EXPECT_EQ(1, p.getCount());
    auto q = p.combineEstimate(23.0f, 13.0f, 5.0f, true);  // row 23, column 13
    EXPECT_FLOAT_EQ(11.5f, q->getX());
    EXPECT_FLOAT_EQ(21.5f, q->getY());
    EXPECT_FLOAT_EQ(4.5f, q->getEstimatedModuleSize());
    EXPECT_EQ(2, q->getCount());
    EXPECT_TRUE(q->isStrictMatch());
    auto r = q->combineEstimate(21.5f, 11.5f, 4.5f, false);
    EXPECT_EQ(3, r->getCount());
    EXPECT_FLOAT_EQ(11.5f, r->getX());
    EXPECT_FALSE(r->isStrictMatch());
    // The original objects are unchanged.
    EXPECT_FLOAT_EQ(10.0f, p.getX());
    EXPECT_EQ(2, q->getCount());
}

TEST(FinderPatternTest, AboutEqualsWindow) {
    FinderPattern p(100.0f, 50.0f, 4.0f, true);
    EXPECT_TRUE(p.aboutEquals(4.0f, 54.0f, 96.0f));
    EXPECT_FALSE(p.aboutEquals(4.0f, 54.5f, 100.0f));  // row too far
    EXPECT_FALSE(p.aboutEquals(4.0f, 50.0f, 95.0f));   // column too far
    // The size difference may exceed 1 while it stays within the size.
    EXPECT_TRUE(p.aboutEquals(7.9f, 50.0f, 100.0f));
    EXPECT_FALSE(p.aboutEquals(8.5f, 50.0f, 100.0f));
    FinderPattern small(100.0f, 50.0f, 0.5f, true);
    EXPECT_TRUE(small.aboutEquals(1.5f, 50.0f, 100.0f));   // difference 1
    EXPECT_FALSE(small.aboutEquals(1.6f, 50.0f, 100.0f));  // above 1 and above 0.5
}

TEST(FinderPatternFinderTest, OnePatternGivesOneMergedPrimaryCandidate) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    auto m = blank(100, 100);
    drawFinder(*m, 20, 20, 4);  // centre (34, 34)
    Ref<RecordingCallback> callback(new RecordingCallback());
    ScanningFinder finder(m, callback);
    finder.scanRows();

    // Rows 2, 5, ..., 29 at step 3; the core row 29 confirms and the step
    // drops to 2: rows 31 to 39 confirm as well.
    auto& primary = finder.getPossibleCenters();
    ASSERT_EQ(1u, primary.size());
    EXPECT_FLOAT_EQ(34.0f, primary[0]->getX());
    EXPECT_FLOAT_EQ(34.0f, primary[0]->getY());
    EXPECT_FLOAT_EQ(4.0f, primary[0]->getEstimatedModuleSize());
    EXPECT_EQ(6, primary[0]->getCount());
    EXPECT_TRUE(primary[0]->isStrictMatch());

    // The 1:5:1 rows through the light ring (rows 26, 41 and 43) go to the
    // secondary list, also centred on the pattern.
    auto& secondary = finder.getSecondaryCenters();
    ASSERT_EQ(1u, secondary.size());
    EXPECT_EQ(3, secondary[0]->getCount());
    EXPECT_FLOAT_EQ(34.0f, secondary[0]->getX());
    EXPECT_FLOAT_EQ(34.0f, secondary[0]->getY());
    EXPECT_FALSE(secondary[0]->isStrictMatch());

    // The callback heard of each candidate once, at creation.
    ASSERT_EQ(2u, callback->seen.size());

    // One primary and one secondary candidate form the pair of the
    // two-candidate strategy, which cannot build a third from them.
    EXPECT_EQ("centers not found exception", messageOf([&] { finder.selectAndOrder(); }));
}

TEST(FinderPatternFinderTest, RowStepUnderTheHybridStage) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    auto m = blank(100, 100);
    drawFinder(*m, 40, 1, 4);  // core rows 9..20
    struct Case {
        bool hybrid;
        int observations;
    };
    // Step 3: rows 2, 5, 8, 11 (first core row, then step 2), 13, ..., 19.
    // Hybrid step 2 from row 1: core rows 9, 11, ..., 19.
    const Case cases[] = {{false, 5}, {true, 6}};
    for (const auto& tc : cases) {
        DecodeMultiCodes::qrHybridMethod = tc.hybrid;
        ScanningFinder finder(m, {});
        finder.scanRows();
        ASSERT_EQ(1u, finder.getPossibleCenters().size()) << tc.hybrid;
        EXPECT_EQ(tc.observations, finder.getPossibleCenters()[0]->getCount()) << tc.hybrid;
        EXPECT_FLOAT_EQ(15.0f, finder.getPossibleCenters()[0]->getY()) << tc.hybrid;
    }
}

TEST(FinderPatternFinderTest, NothingToFind) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    struct Case {
        int width, height;
        bool dark;
    };
    const Case cases[] = {{50, 50, false}, {50, 50, true}, {1, 1, false}, {1, 1, true}, {300, 2, true}, {2, 300, true}};
    for (const auto& tc : cases) {
        auto m = blank(tc.width, tc.height);
        if (tc.dark) fillRect(*m, 0, 0, tc.width, tc.height, true);
        ScanningFinder finder(m, {});
        EXPECT_EQ("distortion numeric limits exception", messageOf([&] { finder.find(DecodeHints()); }))
            << tc.width << "x" << tc.height;
        EXPECT_TRUE(finder.getPossibleCenters().empty());
        EXPECT_TRUE(finder.getSecondaryCenters().empty());
    }
}

TEST(FinderPatternFinderTest, PatternAtTheRightEdge) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    // The pattern's right edge is the image's last column: the row ends
    // inside the fifth run.
    auto m = blank(48, 80);
    drawFinder(*m, 20, 20, 4);
    ScanningFinder finder(m, {});
    finder.scanRows();
    ASSERT_EQ(1u, finder.getPossibleCenters().size());
    EXPECT_FLOAT_EQ(34.0f, finder.getPossibleCenters()[0]->getX());
    EXPECT_FLOAT_EQ(34.0f, finder.getPossibleCenters()[0]->getY());
}

TEST(FinderPatternFinderTest, RowsStartingLightOnlyTestAfterAShift) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    // Row: light 3, then 1:1:3:1:1 of 2-pixel modules, then light.
    int c[5] = {0, 3, 2, 2, 6};  // as counted before the first shift
    EXPECT_FALSE(FinderPatternFinder::foundPatternCross(c, false));
    auto m = blank(40, 40);
    drawFinder(*m, 3, 3, 2);  // columns 3..16
    ScanningFinder finder(m, {});
    finder.scanRows();
    ASSERT_EQ(1u, finder.getPossibleCenters().size());
    EXPECT_FLOAT_EQ(10.0f, finder.getPossibleCenters()[0]->getX());
}

TEST(FinderPatternFinderTest, StrictHandlerMergesOrAppends) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    auto m = blank(120, 60);
    drawFinder(*m, 10, 10, 4);  // centre (24, 24)
    drawFinder(*m, 70, 10, 4);  // centre (84, 24)
    Ref<RecordingCallback> callback(new RecordingCallback());
    ScanningFinder finder(m, callback);
    int counts[5] = {4, 4, 12, 4, 4};
    // Row 24, runs ending at column 38 (just past the first pattern).
    EXPECT_TRUE(finder.handlePossibleCenter(counts, 24, 38, false));
    EXPECT_TRUE(finder.handlePossibleCenter(counts, 26, 38, false));
    EXPECT_TRUE(finder.handlePossibleCenter(counts, 24, 98, false));
    ASSERT_EQ(2u, finder.getPossibleCenters().size());
    EXPECT_EQ(2, finder.getPossibleCenters()[0]->getCount());
    EXPECT_FLOAT_EQ(84.0f, finder.getPossibleCenters()[1]->getX());
    EXPECT_EQ(2u, callback->seen.size());  // merges are not reported
    EXPECT_TRUE(finder.getSecondaryCenters().empty());
    // A row that does not cross a core is refused.
    EXPECT_FALSE(finder.handlePossibleCenter(counts, 50, 38, false));
    // The loose handler files into the secondary list.
    EXPECT_TRUE(finder.handlePossibleCenter(counts, 24, 38, true));
    ASSERT_EQ(1u, finder.getSecondaryCenters().size());
    EXPECT_FALSE(finder.getSecondaryCenters()[0]->isStrictMatch());
    EXPECT_EQ(2u, finder.getPossibleCenters().size());
}

TEST(FinderPatternFinderTest, SecondChanceThroughTheRingColumns) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    // A pattern whose core column is broken by a light notch: the vertical
    // check through the core fails, the ring columns still show 1:5:1.
    auto m = blank(80, 80);
    drawFinder(*m, 20, 20, 4);   // core columns 28..39, rows 28..39
    fillRect(*m, 33, 28, 2, 3, false);  // notch in the core's top rows
    ScanningFinder finder(m, {});
    int counts[5] = {4, 4, 12, 4, 4};
    EXPECT_FALSE(finder.handlePossibleCenter(counts, 36, 48, false));
    EXPECT_TRUE(finder.handlePossibleCenterFive(counts, 36, 48));
    ASSERT_EQ(1u, finder.getSecondaryCenters().size());
    // Row from the ring column's light run (rows 24..43), column from the
    // row: 34 exactly.
    EXPECT_FLOAT_EQ(34.0f, finder.getSecondaryCenters()[0]->getY());
    EXPECT_FLOAT_EQ(34.0f, finder.getSecondaryCenters()[0]->getX());
    EXPECT_FLOAT_EQ(4.0f, finder.getSecondaryCenters()[0]->getEstimatedModuleSize());
    EXPECT_TRUE(finder.getPossibleCenters().empty());
}

TEST(FinderPatternFinderTest, OneFiveOneRowHandler) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    auto m = blank(80, 80);
    drawFinder(*m, 20, 20, 4);
    ScanningFinder finder(m, {});
    int upper[5] = {4, 20, 4, 0, 0};
    // Row 25 lies in the upper side of the light ring; runs end at 48.
    EXPECT_TRUE(finder.handlePossibleCenterThree(upper, 25, 48));
    // Row 41 in the lower side: the core check fails, the ring columns
    // (34 - 8 and 34 + 8) find the centre.
    EXPECT_TRUE(finder.handlePossibleCenterThree(upper, 41, 48));
    ASSERT_EQ(1u, finder.getSecondaryCenters().size());
    EXPECT_EQ(2, finder.getSecondaryCenters()[0]->getCount());
    EXPECT_FLOAT_EQ(34.0f, finder.getSecondaryCenters()[0]->getY());
    // Far from any pattern.
    EXPECT_FALSE(finder.handlePossibleCenterThree(upper, 70, 78));
}

TEST(FinderPatternFinderTest, ReverseRingCheckOnlyForDetectorRegions) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    // The pattern's lower outer ring is missing on the ring columns, so only
    // the reverse check through the core column can place the centre.
    auto m = blank(80, 80);
    drawFinder(*m, 20, 20, 4);
    fillRect(*m, 20, 44, 28, 4, false);  // no lower outer ring
    fillRect(*m, 32, 44, 4, 4, true);    // ... except under the core
    int upper[5] = {4, 20, 4, 0, 0};
    for (bool detect : {false, true}) {
        DecodeMultiCodes::isDetect = detect;
        ScanningFinder finder(m, {});
        EXPECT_EQ(detect, finder.handlePossibleCenterThree(upper, 41, 48)) << detect;
        if (detect) {
            ASSERT_EQ(1u, finder.getSecondaryCenters().size());
            EXPECT_FLOAT_EQ(34.0f, finder.getSecondaryCenters()[0]->getY());
        }
    }
}

TEST(FinderPatternFinderTest, LooseRowTestOnlyForDetectorRegions) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    // A pattern whose runs are 3, 6, 9, 4, 4 both ways: beyond the strict
    // tolerance, within the loose one. Core rows 29..37.
    auto m = blank(80, 80);
    const int b[6] = {20, 23, 29, 38, 42, 46};
    fillRect(*m, b[0], b[0], b[5] - b[0], b[5] - b[0], true);
    fillRect(*m, b[1], b[1], b[4] - b[1], b[4] - b[1], false);
    fillRect(*m, b[2], b[2], b[3] - b[2], b[3] - b[2], true);
    int observations[2] = {0, 0};
    for (bool detect : {false, true}) {
        DecodeMultiCodes::isDetect = detect;
        ScanningFinder finder(m, {});
        finder.scanRows();
        EXPECT_TRUE(finder.getPossibleCenters().empty()) << detect;
        ASSERT_EQ(1u, finder.getSecondaryCenters().size()) << detect;
        observations[detect ? 1 : 0] = finder.getSecondaryCenters()[0]->getCount();
        EXPECT_NEAR(33.25f, finder.getSecondaryCenters()[0]->getX(), 0.3f);
    }
    // The ring rows 23, 26, 38, 41 either way; with the loose test also the
    // core rows 29, 32, 35, still at step 3 (a loose candidate does not
    // shorten the step).
    EXPECT_EQ(4, observations[0]);
    EXPECT_EQ(7, observations[1]);
}

TEST(FinderPatternFinderTest, FindRowSkipAndConfirmedCenters) {
    auto m = blank(10, 10);
    ScanningFinder finder(m, {});
    auto& p = finder.getPossibleCenters();
    EXPECT_EQ(0, finder.findRowSkip());
    EXPECT_FALSE(finder.haveMultiplyConfirmedCenters());
    p.push_back(Ref<FinderPattern>(new FinderPattern(10.0f, 10.0f, 4.0f, true, 2)));
    p.push_back(Ref<FinderPattern>(new FinderPattern(100.0f, 30.0f, 4.0f, true, 1)));
    EXPECT_EQ(0, finder.findRowSkip());
    p.push_back(Ref<FinderPattern>(new FinderPattern(110.0f, 50.0f, 4.1f, true, 3)));
    EXPECT_EQ(30, finder.findRowSkip());  // (100 - 40) / 2
    EXPECT_FALSE(finder.haveMultiplyConfirmedCenters());
    p.push_back(Ref<FinderPattern>(new FinderPattern(10.0f, 110.0f, 4.0f, true, 2)));
    // Confirmed sizes 4, 4.1, 4: average 12.1 / 4 = 3.025, deviation 3.9.
    EXPECT_FALSE(finder.haveMultiplyConfirmedCenters());
    p.erase(p.begin() + 1);
    EXPECT_TRUE(finder.haveMultiplyConfirmedCenters());
}

}  // namespace

}  // namespace qr_finder_pattern_finder_test
