// PDF417 symbols with modules of about one and a half pixels in small
// pictures, which the reader reads from an enlarged copy: the text, and the
// symbol's points back on the picture.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Pdf417TestUtil.h"

namespace pdf417_small_modules_test {

namespace {

using namespace pdf417test;

struct SmallCase {
    int columns;
    double degrees;
    double blur;
};

void PrintTo(const SmallCase& c, std::ostream* os) {
    *os << c.columns << " columns turned " << c.degrees << " blur " << c.blur;
}

class Pdf417SmallModules : public ::testing::TestWithParam<SmallCase> {};

zovtest::GreyImage smallPicture(const SmallCase& c, const std::string& data) {
    zovtest::GreyImage img = zovtest::renderSymbol(zovtest::Symbology::Pdf417, data, pdfOptions(4, c.columns, 2));
    img = zovtest::scale(img, 1.5 / 4.0, zovtest::ScaleFilter::Area);
    if (c.degrees != 0) img = zovtest::rotate(img, c.degrees);
    if (c.blur > 0) img = zovtest::gaussianBlur(img, c.blur);
    return img;
}

// The enlarged copy goes beyond the reader's reading: photos and camera
// frames with secondPriority.
TEST_P(Pdf417SmallModules, ReadWithPointsOnThePictureInPhotosAndSecondPriorityFrames) {
    readertest::ScopedSecondPriority tryHarder;
    const SmallCase c = GetParam();
    const std::string data = "PDF small " + std::to_string(c.columns) + " payload 0123456789";
    const zovtest::GreyImage img = smallPicture(c, data);
    for (bool hybrid : {true, false}) {
        SCOPED_TRACE(hybrid ? "hybrid" : "global");
        zxing::Ref<zxing::Result> r;
        ASSERT_NO_THROW(r = readPdf417(img, hybrid));
        EXPECT_EQ(textOf(r), data);
        const zxing::ResultPoints& points = r->getResultPoints();
        for (int i = 0; i < points.size(); ++i) {
            if (points[i].empty()) continue;
            EXPECT_GE(points[i]->getX(), -1.0f) << "point " << i;
            EXPECT_LE(points[i]->getX(), static_cast<float>(img.width)) << "point " << i;
            EXPECT_GE(points[i]->getY(), -1.0f) << "point " << i;
            EXPECT_LE(points[i]->getY(), static_cast<float>(img.height)) << "point " << i;
        }
    }
}

// A camera frame without secondPriority keeps to the reader's one reading:
// no enlarged copy, so the small picture gives no text.
TEST(Pdf417SmallModulesBudget, CameraFrameWithoutSecondPriorityReadsNoEnlargedCopy) {
    readertest::ScopedSecondPriority ordinary(false);
    readertest::ScopedDecodeModes camera(false);
    const SmallCase c{4, 0, 0};
    const std::string data = "PDF small 4 payload 0123456789";
    EXPECT_NE(messageOf([&] { readPdf417(smallPicture(c, data)); }), "<no exception>");
}

// None of these read with either binarizer at the picture's own size.
INSTANTIATE_TEST_SUITE_P(Cases, Pdf417SmallModules,
                         ::testing::Values(SmallCase{4, 0, 0}, SmallCase{4, 0, 0.6}, SmallCase{6, 0, 0},
                                           SmallCase{6, 3, 0.6}));

}  // namespace

}  // namespace pdf417_small_modules_test
