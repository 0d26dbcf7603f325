// Symbols with modules of about two pixels in small pictures, which the
// reader reads from an enlarged copy: the text, and the corners mapped back
// onto the picture.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>

#include "support/Degrade.h"
#include "zxing/aztec/AztecTestUtil.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"

namespace datamatrix_small_modules_test {

namespace {

using zovtest::GreyImage;
using zovtest::Homography;
using zovtest::PointF;

struct SmallCase {
    int size;       // Data Matrix size number, or Aztec layers
    double module;  // pixels per module
    double degrees;
    double blur;
};

void PrintTo(const SmallCase& c, std::ostream* os) {
    *os << "size " << c.size << " module " << c.module << " turned " << c.degrees << " blur " << c.blur;
}

// The render shrunk to `module` pixels a module (from 4), given a white
// margin of `margin` pixels, turned and blurred; `toPicture` maps render
// pixels to picture pixels.
GreyImage smallPicture(const zovtest::RenderedSymbol& s, const SmallCase& c, Homography& toPicture, int margin = 0) {
    const double f = c.module / 4.0;
    GreyImage img = zovtest::pad(zovtest::scale(s.image, f, zovtest::ScaleFilter::Area), margin);
    toPicture.m = {f, 0, static_cast<double>(margin), 0, f, static_cast<double>(margin), 0, 0, 1};
    if (c.degrees != 0) {
        Homography turn;
        img = zovtest::rotate(img, c.degrees, 255, &turn);
        toPicture = toPicture.then(turn);
    }
    if (c.blur > 0) img = zovtest::gaussianBlur(img, c.blur);
    return img;
}

double distance(PointF a, float x, float y) { return std::hypot(a.x - x, a.y - y); }

class DataMatrixSmallModules : public ::testing::TestWithParam<SmallCase> {};

TEST_P(DataMatrixSmallModules, ReadWithCornersOnThePicture) {
    dmtest::ScopedStrategy photo(true);
    const SmallCase c = GetParam();
    const std::string text = dmtest::textForSize(c.size, 7);
    const zovtest::RenderedSymbol s = dmtest::renderSize(c.size, text, 4, 3);
    Homography toPicture;
    const GreyImage img = smallPicture(s, c, toPicture);

    const std::optional<dmtest::Decoded> d = dmtest::decode(img, dmtest::Binarizer::Hybrid);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->text, text);
    // Centres of the corner modules: top-left, bottom-left, bottom-right,
    // top-right.
    ASSERT_EQ(d->points.size(), 4u);
    const double l = s.symbolLeft + 2.0, t = s.symbolTop + 2.0;
    const double r = s.symbolLeft + s.modulesWide * 4.0 - 2.0, b = s.symbolTop + s.matrixRows * 4.0 - 2.0;
    const PointF corners[4] = {toPicture.map({l, t}), toPicture.map({l, b}), toPicture.map({r, b}), toPicture.map({r, t})};
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(distance(corners[i], d->points[static_cast<std::size_t>(i)].first, d->points[static_cast<std::size_t>(i)].second),
                  1.5 * c.module)
            << "corner " << i;
}

// The enlarged copy goes beyond the reader's one reading: a camera frame
// without secondPriority does not read it (the located symbol comes back
// without text, for the zoom), one with secondPriority does.
TEST(DataMatrixSmallModulesBudget, EnlargedCopyIsReadInSecondPriorityFramesOnly) {
    dmtest::ScopedStrategy camera(false);
    const SmallCase c{8, 1.8, 0, 0};
    const std::string text = dmtest::textForSize(c.size, 7);
    Homography toPicture;
    const GreyImage img = smallPicture(dmtest::renderSize(c.size, text, 4, 3), c, toPicture);
    {
        readertest::ScopedSecondPriority ordinary(false);
        const std::optional<dmtest::Decoded> d = dmtest::decode(img, dmtest::Binarizer::Hybrid);
        EXPECT_TRUE(!d.has_value() || !d->hasText);
    }
    readertest::ScopedSecondPriority tryHarder;
    const std::optional<dmtest::Decoded> d = dmtest::decode(img, dmtest::Binarizer::Hybrid);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->text, text);
}

// Each of these gave no text read at the picture's own size.
INSTANTIATE_TEST_SUITE_P(Cases, DataMatrixSmallModules,
                         ::testing::Values(SmallCase{4, 1.8, 0, 0}, SmallCase{4, 2.2, 17, 0.7}, SmallCase{8, 1.8, 0, 0},
                                           SmallCase{8, 2.2, 5, 0.7}, SmallCase{12, 1.8, 17, 0},
                                           SmallCase{12, 2.5, 5, 0.7}));

class AztecSmallModules : public ::testing::TestWithParam<SmallCase> {};

TEST_P(AztecSmallModules, ReadWithCornersOnThePicture) {
    aztectest::ScopedModes photo(true);
    const SmallCase c = GetParam();
    const std::string text = aztectest::sampleText(c.size * 6);
    const zovtest::RenderedSymbol s =
        zovtest::render(zovtest::Symbology::Aztec, text, aztectest::aztecOptions(4, c.size));
    Homography toPicture;
    const GreyImage img = smallPicture(s, c, toPicture, 6);

    zxing::Ref<zxing::Result> r;
    ASSERT_NO_THROW(r = aztectest::decodeImage(img));
    EXPECT_EQ(aztectest::textOf(r), text);
    // Every point lies on the symbol, not where the enlarged copy had it.
    const double l = s.symbolLeft, t = s.symbolTop;
    const double rr = l + s.modulesWide * 4.0, b = t + s.matrixRows * 4.0;
    const PointF centre = toPicture.map({(l + rr) / 2, (t + b) / 2});
    const double halfDiagonal = std::hypot(rr - l, b - t) / 2 * c.module / 4.0;
    const zxing::ResultPoints& points = r->getResultPoints();
    ASSERT_GT(points.size(), 0);
    for (int i = 0; i < points.size(); ++i)
        EXPECT_LT(distance(centre, points[i]->getX(), points[i]->getY()), halfDiagonal + 2 * c.module) << "point " << i;
}

// The same for Aztec: no enlarged copy in a camera frame without
// secondPriority.
TEST(AztecSmallModulesBudget, EnlargedCopyIsReadInSecondPriorityFramesOnly) {
    aztectest::ScopedModes camera(false);
    const SmallCase c{3, 1.8, 5, 0.6};
    const std::string text = aztectest::sampleText(c.size * 6);
    Homography toPicture;
    const GreyImage img =
        smallPicture(zovtest::render(zovtest::Symbology::Aztec, text, aztectest::aztecOptions(4, c.size)), c, toPicture, 6);
    {
        readertest::ScopedSecondPriority ordinary(false);
        zxing::Ref<zxing::Result> r;
        try {
            r = aztectest::decodeImage(img);
        } catch (const std::exception&) {
        }
        EXPECT_TRUE(r.empty() || r->getText().empty());
    }
    readertest::ScopedSecondPriority tryHarder;
    zxing::Ref<zxing::Result> r;
    ASSERT_NO_THROW(r = aztectest::decodeImage(img));
    EXPECT_EQ(aztectest::textOf(r), text);
}

// Each of these gave no text read at the picture's own size.
INSTANTIATE_TEST_SUITE_P(Cases, AztecSmallModules,
                         ::testing::Values(SmallCase{1, 1.6, 0, 0}, SmallCase{1, 2.0, 17, 0.6}, SmallCase{3, 1.8, 5, 0.6},
                                           SmallCase{3, 2.2, 5, 0}, SmallCase{6, 1.8, 0, 0.6},
                                           SmallCase{6, 2.2, 17, 0}));

}  // namespace

}  // namespace datamatrix_small_modules_test
