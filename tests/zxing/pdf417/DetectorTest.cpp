// Guard-pattern search of the PDF417 detector on hand-drawn bit matrices,
// and the reader's codeword-width estimates and corner completion.

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "Pdf417TestUtil.h"
#include "zxing/pdf417/PDF417Reader.h"
#include "zxing/pdf417/detector/Detector.h"

namespace pdf417_detector_test {

using namespace zxing;
using zxing::pdf417::PDF417Reader;
using zxing::pdf417::detector::Detector;

namespace {

// Draws runs (black first) of the given module widths at x, scale pixels
// per module, on rows [top, bottom).
void drawRuns(BitMatrix& m, int x, int top, int bottom, const std::vector<int>& modules, int scale) {
    for (int y = top; y < bottom; ++y) {
        int cx = x;
        bool black = true;
        for (int w : modules) {
            for (int i = 0; i < w * scale; ++i, ++cx)
                if (black) m.set(cx, y);
            black = !black;
        }
    }
}

const std::vector<int> kStart = {8, 1, 1, 1, 1, 1, 1, 3};
// The start pattern followed by the first bar of a codeword, which ends its
// last space.
const std::vector<int> kStartBar = {8, 1, 1, 1, 1, 1, 1, 3, 2};
const std::vector<int> kStop = {7, 1, 1, 3, 1, 1, 1, 2, 1};

ArrayRef<int> guard(Ref<BitMatrix> m, int column, int row, const std::vector<int>& pattern) {
    ArrayRef<int> counters(static_cast<int>(pattern.size()));
    return Detector::findGuardPattern(m, column, row, m->getWidth(), false, pattern.data(),
                                      static_cast<int>(pattern.size()), counters);
}

using pdf417test::pt;

}  // namespace

TEST(PDF417DetectorTest, GuardSearchDriftsLeftAtMostThreePixels) {
    Ref<BitMatrix> m(new BitMatrix(120, 1));
    drawRuns(*m, 20, 0, 1, kStartBar, 2);  // first bar covers 20..35
    ArrayRef<int> loc = guard(m, 22, 0, kStart);
    ASSERT_FALSE(loc.empty());
    EXPECT_EQ(loc[0], 20);
    EXPECT_EQ(loc[1], 54);
    // From inside the bar further right, the search starts three pixels left.
    Ref<BitMatrix> wide(new BitMatrix(200, 1));
    drawRuns(*wide, 20, 0, 1, kStartBar, 6);  // first bar 20..67
    ArrayRef<int> loc2 = guard(wide, 30, 0, kStart);
    if (!loc2.empty()) {
        EXPECT_EQ(loc2[0], 27);
    }
    // Never past column 0.
    Ref<BitMatrix> edge(new BitMatrix(60, 1));
    drawRuns(*edge, 0, 0, 1, kStartBar, 2);
    ArrayRef<int> loc3 = guard(edge, 1, 0, kStart);
    ASSERT_FALSE(loc3.empty());
    EXPECT_EQ(loc3[0], 0);
}

TEST(PDF417DetectorTest, PatternEndingAtTheRowEndReturnsTheLastColumn) {
    Ref<BitMatrix> m(new BitMatrix(10 + 17 * 2, 1));
    drawRuns(*m, 10, 0, 1, {8, 1, 1, 1, 1, 1, 1}, 2);  // last (white) run reaches the edge: 6 pixels
    ArrayRef<int> loc = guard(m, 0, 0, kStart);
    ASSERT_FALSE(loc.empty());
    EXPECT_EQ(loc[1], m->getWidth() - 1);
}

TEST(PDF417DetectorTest, PatternMatchVariance) {
    const int pattern[] = {8, 1, 1, 1, 1, 1, 1, 3};
    ArrayRef<int> exact(new Array<int>(std::vector<int>{16, 2, 2, 2, 2, 2, 2, 6}));
    EXPECT_EQ(Detector::patternMatchVariance(exact, pattern, Detector::MAX_INDIVIDUAL_VARIANCE), 0);
    ArrayRef<int> tooShort(new Array<int>(std::vector<int>{8, 1, 1, 1, 1, 1, 1, 2}));
    EXPECT_EQ(Detector::patternMatchVariance(tooShort, pattern, Detector::MAX_INDIVIDUAL_VARIANCE),
              std::numeric_limits<int>::max());
    ArrayRef<int> off(new Array<int>(std::vector<int>{16, 6, 2, 2, 2, 2, 2, 6}));
    EXPECT_EQ(Detector::patternMatchVariance(off, pattern, Detector::MAX_INDIVIDUAL_VARIANCE),
              std::numeric_limits<int>::max());
}

TEST(PDF417DetectorTest, ShortGuardColumnIsIgnored) {
    Ref<BitMatrix> m(new BitMatrix(100, 40));
    drawRuns(*m, 5, 2, 11, kStartBar, 2);  // 9 rows: bottom - top = 8
    ArrayRef<Ref<ResultPoint>> r =
        Detector::findRowsWithPattern(m, 40, 100, 0, 0, Detector::START_PATTERN, Detector::START_PATTERN_LENGTH);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(r[i].empty());
    drawRuns(*m, 5, 11, 13, kStartBar, 2);  // 11 rows: 10 apart
    r = Detector::findRowsWithPattern(m, 40, 100, 0, 0, Detector::START_PATTERN, Detector::START_PATTERN_LENGTH);
    ASSERT_FALSE(r[0].empty());
    EXPECT_EQ(r[0]->getY(), 2.0f);  // climbed back from row 5 to the first row
    EXPECT_EQ(r[2]->getY(), 12.0f);
}

struct GapCase {
    int gap;
    bool bridged;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.gap << " missing rows"; }

class PDF417DetectorGapTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(PDF417DetectorGapTest, MissingRowsInsideTheColumn) {
    const GapCase c = GetParam();
    Ref<BitMatrix> m(new BitMatrix(100, 120));
    drawRuns(*m, 5, 0, 20, kStartBar, 2);
    drawRuns(*m, 5, 20 + c.gap, 100, kStartBar, 2);
    ArrayRef<Ref<ResultPoint>> r =
        Detector::findRowsWithPattern(m, 120, 100, 0, 0, Detector::START_PATTERN, Detector::START_PATTERN_LENGTH);
    ASSERT_FALSE(r[2].empty());
    EXPECT_EQ(r[2]->getY(), c.bridged ? 99.0f : 19.0f);
}

INSTANTIATE_TEST_SUITE_P(Gaps, PDF417DetectorGapTest,
                         ::testing::Values(GapCase{25, true}, GapCase{26, true}, GapCase{27, false}),
                         [](const ::testing::TestParamInfo<GapCase>& i) { return "Gap" + std::to_string(i.param.gap); });

TEST(PDF417DetectorTest, DriftOfFivePixelsCountsAsAMiss) {
    Ref<BitMatrix> m(new BitMatrix(100, 60));
    drawRuns(*m, 5, 0, 20, kStartBar, 2);
    drawRuns(*m, 10, 20, 60, kStartBar, 2);  // moved 5 pixels right
    ArrayRef<Ref<ResultPoint>> r =
        Detector::findRowsWithPattern(m, 60, 100, 0, 0, Detector::START_PATTERN, Detector::START_PATTERN_LENGTH);
    ASSERT_FALSE(r[2].empty());
    EXPECT_EQ(r[2]->getY(), 19.0f);
    EXPECT_EQ(r[2]->getX(), 5.0f);
}

// Draws runs of the given pixel widths (black first) from x on rows
// [top, bottom).
void drawPixelRuns(BitMatrix& m, int x, int top, int bottom, const std::vector<int>& widths) {
    for (int y = top; y < bottom; ++y) {
        int cx = x;
        bool black = true;
        for (int w : widths) {
            for (int i = 0; i < w; ++i, ++cx)
                if (black) m.set(cx, y);
            black = !black;
        }
    }
}

struct OneEndCase {
    const char* name;
    int lowerStart;               // where the pattern starts below row 20
    std::vector<int> lowerWidths;  // start pattern and the bar after it, in pixels
    bool followed;                 // the lower rows continue the column
};

void PrintTo(const OneEndCase& c, std::ostream* os) { *os << c.name; }

class PDF417DetectorOneEndDrift : public ::testing::TestWithParam<OneEndCase> {};

// Rows 0-19 hold the start pattern at 5..39 (scale 2); the rows below move
// one end of it only. Both ends must stay within 4 pixels of the row above.
TEST_P(PDF417DetectorOneEndDrift, EitherEndMovingFivePixelsIsAMiss) {
    const OneEndCase& c = GetParam();
    Ref<BitMatrix> m(new BitMatrix(100, 60));
    drawPixelRuns(*m, 5, 0, 20, {16, 2, 2, 2, 2, 2, 2, 6, 4});
    drawPixelRuns(*m, c.lowerStart, 20, 60, c.lowerWidths);
    // The lower pattern on its own is a start pattern where it was drawn.
    ArrayRef<int> lower = guard(m, c.lowerStart, 30, kStart);
    ASSERT_FALSE(lower.empty());
    ASSERT_EQ(lower[0], c.lowerStart);
    ArrayRef<Ref<ResultPoint>> r =
        Detector::findRowsWithPattern(m, 60, 100, 0, 0, Detector::START_PATTERN, Detector::START_PATTERN_LENGTH);
    ASSERT_FALSE(r[2].empty());
    EXPECT_EQ(r[2]->getY(), c.followed ? 59.0f : 19.0f);
    EXPECT_EQ(r[2]->getX(), static_cast<float>(c.followed ? lower[0] : 5));
    EXPECT_EQ(r[3]->getX(), static_cast<float>(c.followed ? lower[1] : 39));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PDF417DetectorOneEndDrift,
    ::testing::Values(
        // Start kept at 5; the end moves from 39 to 44 or 43.
        OneEndCase{"EndMovesFive", 5, {18, 2, 2, 2, 2, 3, 3, 7, 4}, false},
        OneEndCase{"EndMovesFour", 5, {18, 2, 2, 2, 2, 2, 3, 7, 4}, true},
        // End kept at 39; the start moves from 5 to 10 or 9.
        OneEndCase{"StartMovesFive", 10, {14, 2, 2, 1, 2, 1, 2, 5, 4}, false},
        OneEndCase{"StartMovesFour", 9, {14, 2, 2, 2, 2, 1, 2, 5, 4}, true}),
    [](const ::testing::TestParamInfo<OneEndCase>& i) { return std::string(i.param.name); });

TEST(PDF417DetectorTest, StopPatternOnlyLeavesStartEntriesEmpty) {
    Ref<BitMatrix> m(new BitMatrix(120, 40));
    drawRuns(*m, 50, 0, 30, kStop, 2);
    PDF417Vertices v = Detector::findVertices(m, 0, 0);
    for (int i : {0, 1, 4, 5}) EXPECT_TRUE(v[i].empty()) << i;
    for (int i : {2, 3, 6, 7}) EXPECT_FALSE(v[i].empty()) << i;
    EXPECT_EQ(v[6]->getX(), 50.0f);
    EXPECT_EQ(v[2]->getX(), 86.0f);
}

TEST(PDF417DetectorTest, NothingInEitherOrientationLeavesTheFlagSet) {
    zovtest::GreyImage blank(80, 60, 255);
    Ref<BinaryBitmap> bitmap = pdf417test::bitmapOf(blank);
    Ref<PDF417DetectorResult> r = Detector::detect(bitmap, false);
    EXPECT_EQ(r->getPoints().size(), 0);
    EXPECT_TRUE(Detector::isRotate180Flag());
}

// ---------------------------------------------------------------------------
// Codeword-width estimates and corner completion of the reader

TEST(PDF417ReaderWidthTest, StartPatternOnly) {
    PDF417Vertices p(8);
    p[0] = pt(10, 0);
    p[4] = pt(44, 0);
    p[1] = pt(12, 50);
    p[5] = pt(40.5f, 50);
    EXPECT_EQ(PDF417Reader::getMinCodewordWidth(p), 28);
    EXPECT_EQ(PDF417Reader::getMaxCodewordWidth(p), 34);
}

TEST(PDF417ReaderWidthTest, StopPatternOnlyScalesBySeventeenEighteenths) {
    PDF417Vertices p(8);
    p[6] = pt(100, 0);
    p[2] = pt(136, 0);
    p[7] = pt(100, 50);
    p[3] = pt(136, 50);
    EXPECT_EQ(PDF417Reader::getMinCodewordWidth(p), 34);
    EXPECT_EQ(PDF417Reader::getMaxCodewordWidth(p), 34);
    PDF417Vertices none(8);
    EXPECT_EQ(PDF417Reader::getMinCodewordWidth(none), 119304646);
    EXPECT_EQ(PDF417Reader::getMaxCodewordWidth(none), 0);
    EXPECT_EQ(PDF417Reader::getMinWidth(p[0], p[2]), std::numeric_limits<int>::max());
    EXPECT_EQ(PDF417Reader::getMaxWidth(p[0], p[2]), 0);
    EXPECT_EQ(PDF417Reader::getMaxWidth(p[6], p[2]), 36);
}

// A symbol whose stop pattern is cut off: the result still has eight points,
// 2, 3, 6, 7 the same objects as 4, 5, 0, 1.
TEST(PDF417ReaderWidthTest, StartPatternOnlySymbolCompletesTheCorners) {
    zovtest::RenderOptions o = pdf417test::pdfOptions(3, 4, 4);
    zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Pdf417, "Cut stop pattern", o);
    // Cover the stop pattern (the last 18 modules) with white.
    const int stopX = s.symbolLeft + (s.modulesWide - 18) * o.moduleSize;
    const zovtest::GreyImage cut = zovtest::damage(s.image, stopX + 2 * o.moduleSize, 0, s.image.width, s.image.height);
    Ref<Result> r = pdf417test::readPdf417(cut);
    EXPECT_EQ(pdf417test::textOf(r), "Cut stop pattern");
    const ResultPoints& p = r->getResultPoints();
    ASSERT_EQ(p.size(), 8);
    EXPECT_EQ(p[2], p[4]);
    EXPECT_EQ(p[3], p[5]);
    EXPECT_EQ(p[6], p[0]);
    EXPECT_EQ(p[7], p[1]);
}

TEST(PDF417DetectorTest, MultipleDetectionFindsSymbolsSideBySideAndStacked) {
    const zovtest::GreyImage a =
        zovtest::renderSymbol(zovtest::Symbology::Pdf417, "first", pdf417test::pdfOptions(2, 2, 2));
    const zovtest::GreyImage b =
        zovtest::renderSymbol(zovtest::Symbology::Pdf417, "second", pdf417test::pdfOptions(2, 2, 2));
    zovtest::GreyImage canvas(a.width + b.width + 20, a.height + b.height + 60, 255);
    zovtest::paste(canvas, a, 0, 0);
    zovtest::paste(canvas, b, a.width + 20, 0);
    zovtest::paste(canvas, a, 0, a.height + 60);
    Ref<BitMatrix> m = pdf417test::bitmapOf(canvas)->getBlackMatrix();
    ArrayRef<PDF417Vertices> all = Detector::detect(true, m);
    EXPECT_EQ(all.size(), 3);
    EXPECT_EQ(Detector::detect(false, m).size(), 1);
}

}  // namespace pdf417_detector_test
