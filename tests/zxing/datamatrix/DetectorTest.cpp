// The detector's transition count, its pixel reads at the picture's edges,
// and what it samples.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/Degrade.h"
#include "zxing/common/Exception.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"
#include "zxing/datamatrix/Version.h"
#include "zxing/datamatrix/detector/Detector.h"

namespace datamatrix_detector_test {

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

// A finder and timing border of n x n modules (solid left column and bottom
// row, alternating top row and right column) around half-dark noise.
Ref<BitMatrix> borderAroundNoise(int n) {
    Ref<BitMatrix> g(new BitMatrix(n, n));
    uint32_t state = 7;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool dark;
            if (x == 0 || y == n - 1) {
                dark = true;
            } else if (y == 0) {
                dark = x % 2 == 0;
            } else if (x == n - 1) {
                dark = (n - 1 - y) % 2 == 0;
            } else {
                state = state * 1664525u + 1013904223u;
                dark = (state >> 8) % 2 == 0;
            }
            if (dark) g->set(x, y);
        }
    return g;
}

bool isTableSize(int columns, int rows) {
    for (const Ref<zxing::datamatrix::Version>& v : zxing::datamatrix::Version::VERSIONS)
        if (v->getSymbolSizeColumns() == columns && v->getSymbolSizeRows() == rows) return true;
    return false;
}

TEST(DataMatrixDetector, CountsBeyondTheLargestSizeSampleASizeOfTheTable) {
    // A border of more modules than the largest symbol (144) samples cleaner
    // at its own count than at any size of the table; that count is never
    // right, so a size of the table is taken (or nothing is found).
    const struct {
        int modules;
        int moduleSize;
    } cases[] = {{146, 3}, {200, 3}, {300, 2}};
    for (const auto& c : cases) {
        Ref<BitMatrix> grid = borderAroundNoise(c.modules);
        Ref<BitMatrix> m = dmtest::bitmapOf(dmtest::imageOf(*grid, c.moduleSize), dmtest::Binarizer::Global)
                               ->getBlackMatrix();
        try {
            Ref<zxing::DetectorResult> r = Detector(m).detect();
            const int columns = r->getBits()->getWidth();
            const int rows = r->getBits()->getHeight();
            EXPECT_TRUE(isTableSize(columns, rows)) << c.modules << ": sampled " << columns << " x " << rows;
        } catch (const zxing::ReaderException&) {
        }
    }
}

// Puts every grid, whatever its corners, at 6 pixels a module from the
// picture's top-left corner, so that each size of the table meets the
// border drawn for it below.
class FixedGridDetector : public Detector {
public:
    using Detector::Detector;
    Ref<zxing::PerspectiveTransform> createTransform(Ref<ResultPoint>, Ref<ResultPoint>, Ref<ResultPoint>,
                                                     Ref<ResultPoint>, int dimensionX, int dimensionY) override {
        const float x = static_cast<float>(dimensionX);
        const float y = static_cast<float>(dimensionY);
        const float px = 6.0f * x + 0.5f;
        const float py = 6.0f * y + 0.5f;
        return zxing::PerspectiveTransform::quadrilateralToQuadrilateral(0, 0, x, 0, x, y, 0, y, 0.5f, 0.5f, px, 0.5f,
                                                                         px, py, 0.5f, py);
    }
};

TEST(DataMatrixDetector, CountsBeyondTheLargestSizeThatNoSizeOfTheTableBeatsAreNotFound) {
    // A one-pixel checkerboard counts about a transition per pixel, far
    // beyond 144 modules. Under it every size of the table finds the
    // inverse of its border at the module centres and a change at every
    // pixel between them: all its checks fail, none scores below the count.
    // The count must then not be sampled as a grid.
    constexpr int kSide = 1000;
    Ref<BitMatrix> m(new BitMatrix(kSide, kSide));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if ((x + y) % 2 == 0) m->set(x, y);
    auto module = [&](int column, int row, bool dark) {
        const int x = 6 * column + 3;
        const int y = 6 * row + 3;
        if (dark != m->get(x, y)) m->flip(x, y);
    };
    for (const Ref<zxing::datamatrix::Version>& v : zxing::datamatrix::Version::VERSIONS) {
        const int columns = v->getSymbolSizeColumns();
        const int rows = v->getSymbolSizeRows();
        for (int i = 0; i + 1 < rows; ++i) {
            module(0, i, false);                                // left, solid
            module(columns - 1, rows - 1 - i, i % 2 == 1);      // right, timing
        }
        for (int i = 0; i + 1 < columns; ++i) {
            module(i, rows - 1, false);  // bottom, solid
            module(i, 0, i % 2 == 1);    // top, timing
        }
    }
    FixedGridDetector d(m);
    for (const Ref<zxing::datamatrix::Version>& v : zxing::datamatrix::Version::VERSIONS) {
        const int columns = v->getSymbolSizeColumns();
        const int rows = v->getSymbolSizeRows();
        ASSERT_EQ(d.borderErrors(d.createTransform(pt(0, 0), pt(0, 0), pt(0, 0), pt(0, 0), columns, rows), columns,
                                 rows, 1.0),
                  1.0)
            << columns << " x " << rows;
    }
    std::vector<Ref<ResultPoint>> points = {pt(101, 101), pt(101, 261), pt(261, 261), pt(261, 101)};
    double errors = 0;
    try {
        Ref<zxing::DetectorResult> r = d.sampleFrom(points, errors);
        ADD_FAILURE() << "sampled " << r->getBits()->getWidth() << " x " << r->getBits()->getHeight();
    } catch (const zxing::ReaderException&) {
    }
}

TEST(DataMatrixDetector, BorderStepsLongerThanHalfThePictureCountAsErrors) {
    // A 2 x 2 grid (what a count of no transition gives) on an L of three
    // modules: the border is right at every centre and along every step.
    // Once a step from one module centre to the next is longer than half
    // the picture it is no symbol, and each of the four steps counts wrong.
    constexpr int kSide = 30;
    for (int moduleSize : {13, 18}) {
        Ref<BitMatrix> m(new BitMatrix(kSide, kSide));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (x < moduleSize || y >= moduleSize) m->set(x, y);
        Detector d(m);
        const float near = 0.5f * static_cast<float>(moduleSize);
        const float far = 1.5f * static_cast<float>(moduleSize);
        const double errors =
            d.borderErrors(d.createTransform(pt(near, near), pt(far, near), pt(near, far), pt(far, far), 2, 2), 2, 2, 1.0);
        EXPECT_DOUBLE_EQ(errors, 2 * moduleSize > kSide ? 0.5 : 0.0) << moduleSize;
    }
}


// Modules many times the rectangle search's first box: the symbol sits half
// a module lower than centred, so the box's rows lie inside one module row
// that is light from the middle out through its light timing module, and
// the search's first step runs out of the picture.
TEST(DataMatrixDetector, ModulesFarLargerThanTheFirstSearchBox) {
    dmtest::ScopedStrategy photo(true);
    for (int module : {30, 60}) {
        SCOPED_TRACE(module);
        const zovtest::GreyImage image =
            zovtest::pad(dmtest::renderSize(1, "D", module, 2).image, 0, module / 2, 0, 0);
        const std::optional<dmtest::Decoded> d = dmtest::decode(image, dmtest::Binarizer::Global);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->text, "D");
    }
}

// The second search, from the larger box, goes beyond the reader's one
// reading: a camera frame without secondPriority does not make it.
TEST(DataMatrixDetector, CameraFrameWithoutSecondPriorityMakesNoSecondSearch) {
    dmtest::ScopedStrategy camera(false);
    readertest::ScopedSecondPriority ordinary(false);
    const zovtest::GreyImage image = zovtest::pad(dmtest::renderSize(1, "D", 60, 2).image, 0, 30, 0, 0);
    const std::optional<dmtest::Decoded> d = dmtest::decode(image, dmtest::Binarizer::Global);
    EXPECT_TRUE(!d.has_value() || !d->hasText);
}

}  // namespace

}  // namespace datamatrix_detector_test
