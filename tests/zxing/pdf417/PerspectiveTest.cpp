// PDF417 symbols seen in perspective, turned towards the camera about both
// axes: their rows fan out, the start and stop patterns lean by different
// amounts, and when the rows rise to the right the stop pattern can lie
// wholly above the start pattern's first row.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "Pdf417TestUtil.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/pdf417/detector/Detector.h"

namespace pdf417_perspective_test {

using namespace zxing;
using namespace pdf417test;
using zovtest::GreyImage;

namespace {

const std::string kData = "SQ'7t2OzRB@bm12Z[PmTm2N**)7Q!w";

struct View {
    GreyImage image;
    zovtest::Homography symbolToImage;  // render pixels to the view
    zovtest::RenderedSymbol symbol;
};

// The symbol, 3 pixels per module, tilted and put on a white margin.
View viewOf(int columns, double yaw, double pitch) {
    View v;
    v.symbol = zovtest::render(zovtest::Symbology::Pdf417, kData, pdfOptions(3, columns, 2));
    zovtest::Homography tilt;
    v.image = zovtest::pad(zovtest::tilt(v.symbol.image, yaw, pitch, 2.2, 255, &tilt), 10);
    v.symbolToImage = tilt.then(zovtest::Homography::translation(10, 10));
    return v;
}

}  // namespace

class PDF417PerspectiveTest : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

// Read by both binarizers, with the start pattern's outer corners where
// the symbol's are in the picture. The rectified copy goes beyond the
// reader's reading: photos and camera frames with secondPriority.
TEST_P(PDF417PerspectiveTest, ReadsWithCornersInPlaceInPhotosAndSecondPriorityFrames) {
    readertest::ScopedSecondPriority tryHarder;
    const auto [columns, yaw, pitch] = GetParam();
    const View v = viewOf(columns, yaw, pitch);
    const zovtest::RenderedSymbol& s = v.symbol;
    const zovtest::PointF topLeft = v.symbolToImage.map({static_cast<double>(s.symbolLeft), static_cast<double>(s.symbolTop)});
    const zovtest::PointF bottomLeft = v.symbolToImage.map(
        {static_cast<double>(s.symbolLeft), static_cast<double>(s.symbolTop + s.modulesHigh * s.moduleSize)});
    for (bool hybrid : {true, false}) {
        SCOPED_TRACE(hybrid ? "hybrid binarizer" : "global histogram binarizer");
        Ref<Result> r;
        ASSERT_EQ(messageOf([&] { r = readPdf417(v.image, hybrid); }), "<no exception>");
        EXPECT_EQ(textOf(r), kData);
        const ResultPoints& p = r->getResultPoints();
        ASSERT_EQ(p.size(), 8);
        ASSERT_FALSE(p[0].empty());
        ASSERT_FALSE(p[1].empty());
        // The detector's corners lie on the start pattern's outer edge,
        // within a few rows of its ends.
        EXPECT_NEAR(p[0]->getX(), topLeft.x, 6);
        EXPECT_NEAR(p[0]->getY(), topLeft.y, 12);
        EXPECT_NEAR(p[1]->getX(), bottomLeft.x, 6);
        EXPECT_NEAR(p[1]->getY(), bottomLeft.y, 12);
    }
}

// A camera frame without secondPriority keeps to the reader's one reading:
// a view whose rows fan out too far for the plain read gives no text.
TEST(PDF417PerspectiveBudget, CameraFrameWithoutSecondPriorityReadsNoRectifiedCopy) {
    readertest::ScopedSecondPriority ordinary(false);
    readertest::ScopedDecodeModes camera(false);
    const View v = viewOf(5, 40, 30);
    for (bool hybrid : {true, false}) EXPECT_NE(messageOf([&] { readPdf417(v.image, hybrid); }), "<no exception>");
}

INSTANTIATE_TEST_SUITE_P(Views, PDF417PerspectiveTest,
                         ::testing::Combine(::testing::Values(3, 5, 8),
                                            ::testing::Values(-40, -30, -20, 20, 30, 40),
                                            ::testing::Values(-20, 15, 30)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int, int>>& i) {
                             const auto sign = [](int d) { return (d < 0 ? "Minus" : "Plus") + std::to_string(std::abs(d)); };
                             return "Columns" + std::to_string(std::get<0>(i.param)) + "_Yaw" + sign(std::get<1>(i.param)) +
                                    "_Pitch" + sign(std::get<2>(i.param));
                         });

// Rows rising to the right far enough that the stop pattern ends above the
// row where the start pattern begins: the detector still pairs them.
TEST(PDF417PerspectiveDetectorTest, FindsStopPatternWhollyAboveTheStartPattern) {
    const View v = viewOf(8, -20, -20);
    Ref<BinaryBitmap> bitmap = readertest::bitmapOf(v.image, false);
    Ref<BitMatrix> bits = bitmap->getBlackMatrix();
    ArrayRef<PDF417Vertices> found = pdf417::detector::Detector::detect(false, bits);
    ASSERT_EQ(found.size(), 1);
    const PDF417Vertices& p = found[0];
    ASSERT_FALSE(p[0].empty());
    ASSERT_FALSE(p[1].empty());
    ASSERT_FALSE(p[2].empty());
    ASSERT_FALSE(p[3].empty());
    EXPECT_LT(p[3]->getY(), p[0]->getY());
    EXPECT_GT(p[2]->getX(), p[0]->getX() + v.image.width / 2);
}

}  // namespace pdf417_perspective_test
