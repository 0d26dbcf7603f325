// The detector's transition count, its pixel reads at the picture's edges,
// and what it samples.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"
#include "zxing/datamatrix/detector/Detector.h"

namespace {

using zxing::BitMatrix;
using zxing::Ref;
using zxing::ResultPoint;
using zxing::datamatrix::Detector;

Ref<ResultPoint> pt(float x, float y) { return Ref<ResultPoint>(new ResultPoint(x, y)); }

// One row of pixels ('1' dark) in a matrix `height` rows high.
Ref<BitMatrix> rowMatrix(const std::string& pixels, int height = 3) {
    Ref<BitMatrix> m(new BitMatrix(static_cast<int>(pixels.size()), height));
    for (std::size_t x = 0; x < pixels.size(); ++x)
        if (pixels[x] == '1') m->set(static_cast<int>(x), 1);
    return m;
}

int countAlong(const Ref<BitMatrix>& m, float x0, float y0, float x1, float y1) {
    Detector d(m);
    return d.transitionsBetween(pt(x0, y0), pt(x1, y1))->getTransitions();
}

std::string runs(int count, int width) {
    std::string s;
    for (int i = 0; i < count; ++i) s.append(static_cast<std::size_t>(width), i % 2 == 0 ? '1' : '0');
    return s;
}

TEST(DataMatrixTransitions, CountsEveryChangeOfEqualRuns) {
    // Ten runs give nine changes for every run width; the end pixel is not
    // read, so the line runs one pixel past the last run.
    for (int width : {5, 4, 3, 2, 1}) {
        std::string pixels = runs(10, width) + "0";
        EXPECT_EQ(countAlong(rowMatrix(pixels), 0, 1, static_cast<float>(pixels.size()) - 0.5f, 1), 9) << width;
    }
}

TEST(DataMatrixTransitions, IgnoresBlipsShorterThanTwoThirdsOfTheMeanRun) {
    EXPECT_EQ(countAlong(rowMatrix("000001011111"), 0, 1, 11.5f, 1), 1);
    // A vertical line: the steep case reads the same pixels down a column.
    Ref<BitMatrix> column(new BitMatrix(3, 12));
    const std::string pixels = "000001011111";
    for (int y = 0; y < 12; ++y)
        if (pixels[static_cast<std::size_t>(y)] == '1') column->set(1, y);
    EXPECT_EQ(countAlong(column, 1, 0, 1, 11.5f), 1);
}

TEST(DataMatrixTransitions, DegenerateLineCountsNothing) {
    EXPECT_EQ(countAlong(rowMatrix("0101010101"), 4, 1, 4.7f, 1), 0);
}

TEST(DataMatrixTransitions, PixelsOutsideThePictureReadWhite) {
    Ref<BitMatrix> black(new BitMatrix(10, 10));
    black->setRegion(0, 0, 10, 10);
    EXPECT_EQ(countAlong(black, 5, 5, 5, 15), 1);   // below the last row
    EXPECT_EQ(countAlong(black, 5, 5, 5, -5), 1);   // above the first
    EXPECT_EQ(countAlong(black, 5, 5, -5, 5), 1);   // left of the first column
}

TEST(DataMatrixTransitions, ReadPastTheRightEdgeDoesNotSeeTheNextRow) {
    // With 32 columns a row is exactly one word, so column 32 of row 0 would
    // be the first pixel of row 1 if the walk read the words blindly.
    Ref<BitMatrix> m(new BitMatrix(32, 4));
    m->setRegion(0, 1, 8, 1);
    EXPECT_EQ(countAlong(m, 20, 0, 40, 0), 0);
}

TEST(DataMatrixDetector, BlankOrTinyPicturesAreNotFound) {
    Ref<BitMatrix> white(new BitMatrix(60, 60));
    EXPECT_THROW(Detector(white).detect(), zxing::NotFoundException);
    Ref<BitMatrix> tiny(new BitMatrix(8, 8));
    EXPECT_THROW(Detector(tiny).detect(), zxing::NotFoundException);
    Ref<BitMatrix> black(new BitMatrix(60, 60));
    black->setRegion(0, 0, 60, 60);
    EXPECT_THROW(Detector(black).detect(), zxing::NotFoundException);
}

TEST(DataMatrixDetector, SamplesRectangularSymbolsColumnsByRows) {
    for (int number : {25, 26, 27, 28, 29, 30}) {
        const zovtest::RenderedSymbol s = dmtest::renderSize(number, "RECT");
        Ref<BitMatrix> m = dmtest::bitmapOf(s.image)->getBlackMatrix();
        Ref<zxing::DetectorResult> r = Detector(m).detect();
        EXPECT_EQ(r->getBits()->getWidth(), s.modulesWide) << number;
        EXPECT_EQ(r->getBits()->getHeight(), s.matrixRows) << number;
    }
}

TEST(DataMatrixDetector, PointsAreTopLeftBottomLeftBottomRightTopRight) {
    const zovtest::RenderedSymbol s = dmtest::renderSize(5, "corners", 6, 3);
    const float l = static_cast<float>(s.symbolLeft);
    const float t = static_cast<float>(s.symbolTop);
    const float r = l + static_cast<float>(s.modulesWide * s.moduleSize);
    const float b = t + static_cast<float>(s.matrixRows * s.moduleSize);
    Ref<BitMatrix> m = dmtest::bitmapOf(s.image)->getBlackMatrix();
    zxing::ArrayRef<Ref<ResultPoint>> p = Detector(m).detect()->getPoints();
    ASSERT_EQ(p.size(), 4);
    const float expected[4][2] = {{l, t}, {l, b}, {r, b}, {r, t}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i]->getX(), expected[i][0], 6.0f) << i;
        EXPECT_NEAR(p[i]->getY(), expected[i][1], 6.0f) << i;
    }
}

}  // namespace
