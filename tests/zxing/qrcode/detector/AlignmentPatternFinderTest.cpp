// Search for one alignment pattern inside a window.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DetectorTestSupport.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/detector/AlignmentPatternFinder.h"

namespace qr_alignment_pattern_finder_test {

using zxing::Ref;
using zxing::qrcode::AlignmentPattern;
using zxing::qrcode::AlignmentPatternFinder;
using namespace detectortest;

namespace {

Ref<AlignmentPattern> findIn(Ref<zxing::BitMatrix> m, int left, int top, int width, int height, float moduleSize,
                             Ref<zxing::ResultPointCallback> callback = {}) {
    AlignmentPatternFinder finder(m, left, top, width, height, moduleSize, callback);
    return finder.find();
}

TEST(AlignmentPatternFinderTest, CleanPatternConfirmedOnTheFirstTwoRows) {
    auto m = blank(100, 100);
    drawAlignment(*m, 40, 40, 4);  // centre module 48..51, centre (50, 50)
    Ref<RecordingCallback> callback(new RecordingCallback());
    auto found = findIn(m, 30, 30, 40, 40, 4.0f, callback);
    ASSERT_FALSE(found.empty());
    EXPECT_FLOAT_EQ(50.0f, found->getX());
    EXPECT_FLOAT_EQ(50.0f, found->getY());
    EXPECT_FLOAT_EQ(4.0f, found->getEstimatedModuleSize());
    // Only the first sighting (middle row 50) was new; row 49 confirmed it.
    ASSERT_EQ(1u, callback->seen.size());
    EXPECT_FLOAT_EQ(50.0f, callback->seen[0].x);
}

TEST(AlignmentPatternFinderTest, ConfirmationAveragesBothSightings) {
    // The centre module's left edge is one pixel further left on the upper
    // rows, so the two sightings differ by half a pixel.
    auto m = blank(100, 100);
    drawAlignment(*m, 40, 40, 4);
    fillRect(*m, 47, 48, 1, 2, true);   // rows 48, 49: centre run 47..51
    fillRect(*m, 44, 48, 3, 2, false);  // keep the light run at 4 - 1 pixels
    auto found = findIn(m, 30, 30, 40, 40, 4.0f);
    ASSERT_FALSE(found.empty());
    // Row 50 sees the centre at 50, row 49 at 49.5: the mean of both.
    EXPECT_FLOAT_EQ(49.75f, found->getX());
}

TEST(AlignmentPatternFinderTest, RunToleranceIsThreeQuartersOfAModule) {
    auto m = blank(10, 10);
    AlignmentPatternFinder finder(m, 0, 0, 10, 10, 4.0f, {});
    int pass[3] = {4, 6, 4};
    int fail[3] = {4, 7, 4};
    int low[3] = {2, 4, 4};  // |4 - 2| = 2 < 3
    int lower[3] = {1, 4, 4};
    EXPECT_TRUE(finder.foundPatternCross(pass));
    EXPECT_FALSE(finder.foundPatternCross(fail));
    EXPECT_TRUE(finder.foundPatternCross(low));
    EXPECT_FALSE(finder.foundPatternCross(lower));
    EXPECT_FLOAT_EQ(13.0f, AlignmentPatternFinder::centerFromEnd(pass, 20));
}

TEST(AlignmentPatternFinderTest, VerticalTotalWithinAThirdAndThreeTimesTheRow) {
    auto m = column("...###...");  // total 9, centre 4.5
    AlignmentPatternFinder finder(m, 0, 0, 1, 9, 3.0f, {});
    struct Case {
        int horizontalTotal;
        bool found;
    };
    const Case cases[] = {{3, false}, {4, true}, {9, true}, {26, true}, {27, false}};
    for (const auto& tc : cases) {
        float y = finder.crossCheckVertical(4, 0, 9, tc.horizontalTotal);
        EXPECT_EQ(tc.found, !std::isnan(y)) << tc.horizontalTotal;
        if (tc.found) {
            EXPECT_FLOAT_EQ(4.5f, y);
        }
    }
    // Runs beyond maxRun, a centre touching the top, a negative row.
    EXPECT_TRUE(std::isnan(finder.crossCheckVertical(4, 0, 2, 9)));
    auto top = column("###...");
    AlignmentPatternFinder topFinder(top, 0, 0, 1, 6, 3.0f, {});
    EXPECT_TRUE(std::isnan(topFinder.crossCheckVertical(1, 0, 9, 9)));
    EXPECT_TRUE(std::isnan(finder.crossCheckVertical(-1, 0, 9, 9)));
    // A centre run reaching the last row.
    auto bottom = column("...###");
    AlignmentPatternFinder bottomFinder(bottom, 0, 0, 1, 6, 3.0f, {});
    EXPECT_TRUE(std::isnan(bottomFinder.crossCheckVertical(4, 0, 9, 9)));
}

TEST(AlignmentPatternFinderTest, SingleSightingIsReturnedAfterTheScan) {
    auto m = blank(100, 100);
    drawAlignment(*m, 40, 40, 4);
    // A window of one row: the pattern is seen once and never confirmed.
    auto found = findIn(m, 30, 50, 40, 1, 4.0f);
    ASSERT_FALSE(found.empty());
    EXPECT_FLOAT_EQ(50.0f, found->getX());
    EXPECT_FLOAT_EQ(50.0f, found->getY());
}

TEST(AlignmentPatternFinderTest, NothingInTheWindow) {
    auto m = blank(100, 100);
    EXPECT_THROW(findIn(m, 10, 10, 50, 50, 4.0f), zxing::ReaderException);
    try {
        findIn(m, 10, 10, 50, 50, 4.0f);
    } catch (const zxing::ReaderException& e) {
        EXPECT_STREQ("Could not find alignment pattern", e.what());
    }
    // A pattern of the wrong module size is not found either.
    drawAlignment(*m, 20, 20, 8);
    EXPECT_THROW(findIn(m, 10, 10, 60, 60, 3.0f), zxing::ReaderException);
}

TEST(AlignmentPatternFinderTest, LightRunBeforeTheCentreMustLieInTheWindow) {
    auto m = blank(100, 100);
    drawAlignment(*m, 40, 40, 4);  // outer ring columns 40..43, light 44..47
    // Starting on the light ring: the first dark run counted is the centre,
    // which never qualifies, and no row finds the pattern.
    EXPECT_THROW(findIn(m, 44, 30, 36, 40, 4.0f), zxing::ReaderException);
    // One column of the outer ring inside the window is enough.
    auto found = findIn(m, 43, 30, 37, 40, 4.0f);
    EXPECT_FLOAT_EQ(50.0f, found->getX());
}

TEST(AlignmentPatternFinderTest, WindowAtTheImageBorderStaysInside) {
    auto m = blank(30, 30);
    drawAlignment(*m, 10, 10, 4);  // reaches the right and bottom borders
    auto found = findIn(m, 0, 0, 29, 29, 4.0f);
    EXPECT_FLOAT_EQ(20.0f, found->getX());
    EXPECT_FLOAT_EQ(20.0f, found->getY());
}

TEST(AlignmentPatternTest, AboutEqualsAndCombine) {
    AlignmentPattern p(50.0f, 60.0f, 4.0f);
    EXPECT_TRUE(p.aboutEquals(4.0f, 64.0f, 46.0f));
    EXPECT_FALSE(p.aboutEquals(4.0f, 64.5f, 50.0f));
    EXPECT_TRUE(p.aboutEquals(7.5f, 60.0f, 50.0f));   // difference 3.5 <= 4
    EXPECT_FALSE(p.aboutEquals(8.5f, 60.0f, 50.0f));  // difference 4.5
    auto q = p.combineEstimate(62.0f, 52.0f, 5.0f);
    EXPECT_FLOAT_EQ(51.0f, q->getX());
    EXPECT_FLOAT_EQ(61.0f, q->getY());
    EXPECT_FLOAT_EQ(4.5f, q->getEstimatedModuleSize());
    EXPECT_FLOAT_EQ(50.0f, p.getX());
}

}  // namespace

}  // namespace qr_alignment_pattern_finder_test
