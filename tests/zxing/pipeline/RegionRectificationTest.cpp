// Region rectification: the crop and turn of one detected region, the
// mapping of points back to the full image, the bar area of a decoded row,
// and decoding through rectified regions at several angles.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "PipelineDecodeSupport.h"
#include "PipelineTestImages.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/DetectorRotate.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace pipeline_region_rectification_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

class RegionRectification : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

Ref<BinaryBitmap> globalBitmapOf(const GreyImage& img) {
    Ref<LuminanceSource> source(
        new PlanarYUVLuminanceSource(zovtest::toSmartArray(img), img.width, img.height, 0, 0, img.width, img.height, false));
    return Ref<BinaryBitmap>(new BinaryBitmap(Ref<Binarizer>(new GlobalHistogramBinarizer(source))));
}

ResultPoints pointsOf(std::initializer_list<std::pair<float, float>> xy, bool possible = false) {
    ResultPoints p(static_cast<int>(xy.size()));
    int i = 0;
    for (const auto& [x, y] : xy) p[i++] = Ref<ResultPoint>(new ResultPoint(x, y, possible));
    return p;
}

TEST_F(RegionRectification, UprightRegionIsItsAxisCrop) {
    Ref<BinaryBitmap> image = globalBitmapOf(pattern(640, 480));
    DetectorRotate::process(false, image, regionRect(100, 50, 200, 100, 1.0f, 0.9f, 0.0f));
    EXPECT_EQ(DetectorRotate::imageRot.get(), DetectorRotate::imageCrop.get());
    EXPECT_EQ(DetectorRotate::left, 100);
    EXPECT_EQ(DetectorRotate::top, 50);
    EXPECT_EQ(DetectorRotate::crop_w, 200);
    EXPECT_EQ(DetectorRotate::crop_h, 100);
    EXPECT_EQ(DetectorRotate::leftTwo, 0);
    EXPECT_EQ(DetectorRotate::topTwo, 0);
    EXPECT_FLOAT_EQ(DetectorRotate::getRowSize(), 200.0f);
    // Whole-pixel positions plus the crop's position.
    Ref<ResultPoint> p = DetectorRotate::conversion(10.7f, 20.2f);
    EXPECT_FLOAT_EQ(p->getX(), 110.0f);
    EXPECT_FLOAT_EQ(p->getY(), 70.0f);
    // The crop holds the image's pixels.
    EXPECT_EQ(greyOf(DetectorRotate::imageRot), zovtest::fromSmartArray(*image->crop(100, 50, 200, 100)->getSource(), 200, 100));
}

struct QuarterTurnCase {
    float label;
    int width, height, leftTwo, topTwo;
};

TEST_F(RegionRectification, QuarterTurnWindowDependsOnTheClass) {
    Ref<BinaryBitmap> image = globalBitmapOf(pattern(640, 480));
    const QuarterTurnCase cases[] = {
        {5.0f, 100, 100, 0, 50},  // landscape window cut to the canvas width
        {1.0f, 100, 100, 0, 50},
        {4.0f, 100, 200, 0, 0},   // PDF417 on a tall canvas: portrait window
        {3.0f, 100, 200, 0, 0},   // Data Matrix likewise
    };
    for (const auto& c : cases) {
        DetectorRotate::process(false, image, regionRect(100, 100, 200, 100, c.label, 0.9f, 90.0f));
        const ArrayRef<float>& record = DetectorRotate::rotateTranslation;
        ASSERT_EQ(record.size(), 5);
        EXPECT_FLOAT_EQ(record[0], 50.0f);   // canvas 100 wide
        EXPECT_FLOAT_EQ(record[1], 100.0f);  // and 200 high
        EXPECT_EQ(DetectorRotate::imageRot->getWidth(), c.width) << "class " << c.label;
        EXPECT_EQ(DetectorRotate::imageRot->getHeight(), c.height) << "class " << c.label;
        EXPECT_EQ(DetectorRotate::leftTwo, c.leftTwo);
        EXPECT_EQ(DetectorRotate::topTwo, c.topTwo);
    }
}

TEST_F(RegionRectification, CanvasCentreMapsToCropCentreAtEveryAngle) {
    Ref<BinaryBitmap> image = globalBitmapOf(pattern(640, 480));
    for (float angle : {13.0f, 45.0f, -60.0f, 90.0f, 170.0f, -135.0f}) {
        DetectorRotate::process(false, image, regionRect(150, 120, 180, 140, 1.0f, 0.9f, angle));
        const ArrayRef<float>& record = DetectorRotate::rotateTranslation;
        Ref<ResultPoint> p = DetectorRotate::conversion(record[0], record[1]);
        EXPECT_NEAR(p->getX(), 150 + 90, 1.0) << angle;
        EXPECT_NEAR(p->getY(), 120 + 70, 1.0) << angle;
    }
}

// A bright dot found in the upright crop maps back onto the dot in the image
// (bright, because the canvas around the turned crop is black).
TEST_F(RegionRectification, PointsInTheUprightCropMapBackToTheImage) {
    for (float angle : {-70.0f, -20.0f, 33.0f, 120.0f}) {
        GreyImage img(400, 300, 100);
        zovtest::fillRect(img, 187, 131, 3, 3, 255);  // dot centred at (188.5, 132.5)
        DetectorRotate::process(false, globalBitmapOf(img), regionRect(120, 80, 160, 120, 1.0f, 0.9f, angle));
        const GreyImage rot = greyOf(DetectorRotate::imageRot);
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < rot.height; ++y)
            for (int x = 0; x < rot.width; ++x)
                if (rot.at(x, y) > 180) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    n += 1;
                }
        ASSERT_GT(n, 0) << angle;
        ResultPoints p = pointsOf({{static_cast<float>(sx / n), static_cast<float>(sy / n)}});
        DetectorRotate::reverseRotate(p, 1.0f);
        EXPECT_NEAR(p[0]->getX(), 188.5, 2.1) << angle;  // whole-pixel truncation on the canvas
        EXPECT_NEAR(p[0]->getY(), 132.5, 2.1) << angle;
    }
}

TEST_F(RegionRectification, RectangleIsClippedToTheImage) {
    Ref<BinaryBitmap> image = globalBitmapOf(pattern(320, 240));
    DetectorRotate::process(false, image, regionRect(-30, 200, 100, 100, 5.0f, 0.9f, 0.0f));
    EXPECT_EQ(DetectorRotate::left, 0);
    EXPECT_EQ(DetectorRotate::crop_w, 70);
    EXPECT_EQ(DetectorRotate::top, 200);
    EXPECT_EQ(DetectorRotate::crop_h, 40);
    try {
        DetectorRotate::process(false, image, regionRect(320, 10, 50, 50, 5.0f, 0.9f, 0.0f));
        FAIL() << "a rectangle right of the image must be refused";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "crop_w <= 0 || crop_h <= 0");
    }
}

TEST_F(RegionRectification, RowTurnOfABoxOfAnyNumbersKeepsTheRegion) {
    // A failing detector's box, far outside the picture or not a number at
    // all: the PDF417 and one-dimensional classes measure their rows on the
    // picture first, and must give the region back untouched.
    GreyImage img = pattern(320, 240);
    Ref<LuminanceSource> source(new PlanarYUVLuminanceSource(zovtest::toSmartArray(img), img.width, img.height, 0,
                                                             0, img.width, img.height, false));
    Ref<DecodeProcessor> processor(new DecodeProcessor(source));
    const float nan = std::nanf("");
    for (float label : {4.0f, 5.0f}) {
        for (const auto& box : {std::array<float, 4>{100, 60, -1e30f, -1e30f}, std::array<float, 4>{-1e30f, 10, 50, 50},
                                std::array<float, 4>{100, 60, 1e30f, 1e30f}, std::array<float, 4>{nan, nan, 80, 80}}) {
            const Ref<MultiDetectorResult> region = regionRect(box[0], box[1], box[2], box[3], label, 0.9f, 7.0f);
            EXPECT_EQ(processor->measuredTurn(region).get(), region.get()) << "class " << label << " x " << box[0];
        }
    }
}

TEST_F(RegionRectification, DetectionWithoutRegionsDropsTheRecord) {
    GreyImage img = pattern(320, 240);
    Ref<BinaryBitmap> image = globalBitmapOf(img);
    DetectorRotate::process(false, image, regionRect(40, 30, 100, 80, 1.0f, 0.9f, 30.0f));
    ASSERT_EQ(DetectorRotate::rotateTranslation.size(), 5);

    auto detector = scriptedDetector(img, {});
    ScopedDetector scoped(detector);
    RegionList none = DetectorRotate::multiCodeDetect(false, image, 0, false);
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(none.size(), 0);
    ResultPoints p = pointsOf({{10.5f, 20.0f}, {3.0f, 4.0f}}, true);
    DetectorRotate::reverseRotate(p, 2.0f);
    EXPECT_FLOAT_EQ(p[0]->getX(), 21.0f);
    EXPECT_FLOAT_EQ(p[0]->getY(), 40.0f);
    EXPECT_FLOAT_EQ(p[1]->getX(), 6.0f);
    EXPECT_TRUE(p[0]->getisPossible()) << "mapping keeps the detector's mark";
}

TEST_F(RegionRectification, DetectorAnswersAreCleanedAndFailuresPassOn) {
    GreyImage img = pattern(320, 240);
    Ref<BinaryBitmap> image = globalBitmapOf(img);
    // No detector: nothing found.
    EXPECT_EQ(DetectorRotate::multiCodeDetect(false, image, 0, false).size(), 0);

    class Sloppy : public RegionDetector {
    public:
        RegionList detect(const SharedArray<char>&, int, int, int, bool) override {
            RegionList l(3);
            l[1] = regionRect(1, 2, 3, 4, 1.0f, 0.5f);
            return l;
        }
    };
    {
        ScopedDetector scoped(std::make_shared<Sloppy>());
        RegionList l = DetectorRotate::multiCodeDetect(false, image, 0, false);
        ASSERT_EQ(l.size(), 1);
        EXPECT_FLOAT_EQ(l[0]->getRectWidth(), 3.0f);
    }
    // An image without grey bytes is not handed to the detector.
    class NoPixels : public LuminanceSource {
    public:
        NoPixels() : LuminanceSource(320, 240) {}
        std::shared_ptr<SmartArray<char>> getRow(int, std::shared_ptr<SmartArray<char>>& row) const override {
            return row;
        }
        std::shared_ptr<SmartArray<char>> getMatrix() const override { return nullptr; }
    };
    {
        auto counting = scriptedDetector(img, {regionRect(1, 2, 3, 4, 1.0f, 0.5f)});
        ScopedDetector scoped(counting);
        Ref<BinaryBitmap> blank(new BinaryBitmap(Ref<Binarizer>(new GlobalHistogramBinarizer(Ref<LuminanceSource>(new NoPixels())))));
        EXPECT_EQ(DetectorRotate::multiCodeDetect(false, blank, 0, false).size(), 0);
        EXPECT_TRUE(counting->seen.empty());
    }
    auto failing = scriptedDetector(img, {});
    failing->throwOnDetect = true;
    ScopedDetector scoped(failing);
    EXPECT_THROW(DetectorRotate::multiCodeDetect(false, image, 0, false), std::exception);
}

TEST_F(RegionRectification, BarAreaFollowsTheRowsLikeTheDecodedOne) {
    Ref<BitMatrix> m(new BitMatrix(100, 40));
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 90; x += 4) {
            m->set(x, y);
            m->set(x + 1, y);
        }
    Ref<Result> r = textResult("ROW", {{10, 20}, {90, 20}}, CODE_128);
    DetectorRotate::locateOneDBarPoints(m, r, 1.0f);
    const ResultPoints& p = r->getResultPoints();
    ASSERT_EQ(p.size(), 4);
    const float expected[4][2] = {{10, 9}, {90, 9}, {90, 30}, {10, 30}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p[i]->getX(), expected[i][0]) << i;
        EXPECT_FLOAT_EQ(p[i]->getY(), expected[i][1]) << i;
    }
}

TEST_F(RegionRectification, BarAreaFallsBackToABandAroundTheRow) {
    struct Case {
        float y;
        float top, bottom;
    };
    // Blank matrix: no transitions anywhere.
    for (const Case& c : {Case{5, 0, 15}, Case{20, 10, 30}, Case{35, 25, 39}}) {
        Ref<BitMatrix> m(new BitMatrix(100, 40));
        Ref<Result> r = textResult("ROW", {{10, c.y}, {90, c.y}}, CODE_128);
        DetectorRotate::locateOneDBarPoints(m, r, 2.0f);
        const ResultPoints& p = r->getResultPoints();
        ASSERT_EQ(p.size(), 4);
        // After a detection pass without regions the mapping is a scaling.
        EXPECT_FLOAT_EQ(p[0]->getX(), 20.0f);
        EXPECT_FLOAT_EQ(p[0]->getY(), 2 * c.top) << c.y;
        EXPECT_FLOAT_EQ(p[2]->getX(), 180.0f);
        EXPECT_FLOAT_EQ(p[2]->getY(), 2 * c.bottom) << c.y;
    }
    // A row above the matrix does not read outside it: the band starts at
    // the top edge and ends 10 rows below the row.
    Ref<BitMatrix> m(new BitMatrix(100, 40));
    Ref<Result> r = textResult("ROW", {{10, -7}, {90, -7}}, CODE_128);
    DetectorRotate::locateOneDBarPoints(m, r, 1.0f);
    const ResultPoints& p = r->getResultPoints();
    ASSERT_EQ(p.size(), 4);
    EXPECT_FLOAT_EQ(p[0]->getY(), 0.0f);
    EXPECT_FLOAT_EQ(p[1]->getX(), 90.0f);
    EXPECT_FLOAT_EQ(p[2]->getY(), 3.0f);
}

// Decoding through rectified regions: a code too small for the full-image
// ladder, turned by various angles, decoded from its region with the
// corners mapped back to where it was drawn.
class RectifiedDecoding : public RegionRectification, public ::testing::WithParamInterface<double> {};

TEST_P(RectifiedDecoding, CornersMapBackToThePlacedCode) {
    const double degrees = GetParam();
    GreyImage frame = backgroundFrame(1920, 1080);
    const PlacedCode code = placeQr(frame, "ANGLE " + std::to_string(static_cast<int>(degrees)), 2, 1100, 420, degrees, 3);
    auto detector = scriptedDetector(frame, {regionAround(code, 1.0f, 0.9f, -degrees)});
    ScopedDetector scoped(detector);

    Ref<Result> photo = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame));
    EXPECT_EQ(textOf(photo), code.text);
    expectCornersNear(photo, code, 3.0);

    // Camera frames see a centre crop, its central part or a padded canvas
    // depending on the clock; the regions come back the same.
    for (int digit : {0, 3, 5}) {
        FixedClockDigit clock(digit);
        Ref<Result> camera = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, digit));
        EXPECT_EQ(textOf(camera), code.text) << "digit " << digit;
        expectCornersNear(camera, code, 3.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, RectifiedDecoding, ::testing::Values(-75.0, -30.0, 0.0, 20.0, 45.0, 90.0, 150.0, 180.0),
                         [](const auto& info) {
                             const int d = static_cast<int>(info.param);
                             return (d < 0 ? std::string("minus") : std::string("plus")) + std::to_string(std::abs(d));
                         });

}  // namespace

// A low-contrast PDF417 symbol whose region the orientation model turned by
// several degrees too many. Turning fills the crop's corners with black,
// which takes the dark side of the crop's global threshold, and every
// module reads light. Beyond the ladder, in photos and camera frames with
// secondPriority, the region's unturned crop is read as well (the reader
// follows a slant of a few degrees itself), with the points back on the
// frame; a camera frame without secondPriority keeps to the turned crop.
TEST_F(RegionRectification, LowContrastPdf417TurnedTooFarIsReadFromTheUnturnedCropInPhotosAndSecondPriorityFrames) {
    FixedClockDigit clock(1);  // camera detection on the whole frame
    GreyImage frame = backgroundFrame(800, 600, 200);
    zovtest::RenderOptions o;
    o.moduleSize = 3;
    o.pdf417Columns = 4;
    const zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Pdf417, "LOW CONTRAST PDF417 0123456789", o);
    PlacedCode code;
    code.text = "LOW CONTRAST PDF417 0123456789";
    code.corners = pasteTurned(frame, s, s.image, 400, 300, 1.0);
    frame = zovtest::contrast(frame, 118, 158);
    const float w = static_cast<float>(code.maxX() - code.minX());
    const float h = static_cast<float>(code.maxY() - code.minY());
    auto detector = scriptedDetector(frame, {regionRect(static_cast<float>(code.minX()) - 25, static_cast<float>(code.minY()) - 12,
                                                        w + 50, h + 24, 4.0f, 0.9f, 9.0f)});
    ScopedDetector scoped(detector);
    const int mask = static_cast<int>(1u << PDF_417);
    EXPECT_FALSE(hasText(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), cameraOption(frame, 0, mask))))
        << "camera frame 0";
    for (bool photo : {false, true}) {
        SCOPED_TRACE(photo ? "photo" : "camera frame");
        const Ref<Result> r = DecodeMultiCodes::decodeSingleCode(
            zovtest::toSmartArray(frame), photo ? photoOption(frame, mask) : cameraOption(frame, 1, mask));
        EXPECT_EQ(textOf(r), code.text);
        if (!hasText(r)) continue;
        const ResultPoints& points = r->getResultPoints();
        ASSERT_GE(points.size(), 4);
        const PointF c = code.centre();
        for (int i = 0; i < points.size(); ++i) {
            if (points[i].empty()) continue;
            EXPECT_NEAR(points[i]->getX(), c.x, w / 2 + 8) << "point " << i;
            EXPECT_NEAR(points[i]->getY(), c.y, h / 2 + 8) << "point " << i;
        }
    }
}

// Data Matrix and Aztec symbols in tight regions that the orientation model
// turned by some degrees off: the turned crop, trimmed to the region's size,
// cuts the symbol's corners off. Beyond the ladder, in photos and camera
// frames with secondPriority, regions turned by up to 15 degrees are read
// unturned as well, with the points back on the frame.
TEST_F(RegionRectification, MatrixCodesTurnedOffAreReadFromTheUnturnedCropInPhotosAndSecondPriorityFrames) {
    struct Case {
        zovtest::Symbology symbology;
        float label;
        float angle;
    };
    for (const Case& c : {Case{zovtest::Symbology::DataMatrix, 3.0f, 12.0f}, Case{zovtest::Symbology::DataMatrix, 3.0f, -14.0f},
                          Case{zovtest::Symbology::Aztec, 2.0f, 12.0f}, Case{zovtest::Symbology::Aztec, 2.0f, -14.0f}}) {
        SCOPED_TRACE(std::string(zovtest::symbologyName(c.symbology)) + " angle " + std::to_string(c.angle));
        resetProcessState();
        FixedClockDigit clock(1);  // camera detection on the whole frame
        GreyImage frame = backgroundFrame(800, 600, 200);
        const std::string text = "MATRIX CODE TURNED OFF 0123456789";
        const zovtest::RenderedSymbol s = zovtest::render(c.symbology, text, {.moduleSize = 5});
        PlacedCode code;
        code.text = text;
        code.corners = pasteTurned(frame, s, s.image, 400, 300, 0.0);
        const float m = 0.04f * static_cast<float>(code.maxX() - code.minX());
        auto detector = scriptedDetector(
            frame, {regionRect(static_cast<float>(code.minX()) - m, static_cast<float>(code.minY()) - m,
                               static_cast<float>(code.maxX() - code.minX()) + 2 * m,
                               static_cast<float>(code.maxY() - code.minY()) + 2 * m, c.label, 0.9f, c.angle)});
        ScopedDetector scoped(detector);
        for (bool photo : {false, true}) {
            SCOPED_TRACE(photo ? "photo" : "camera frame");
            const Ref<Result> r = DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame),
                                                                     photo ? photoOption(frame) : cameraOption(frame, 1));
            EXPECT_EQ(textOf(r), text);
            if (!hasText(r)) continue;
            const ResultPoints& points = r->getResultPoints();
            ASSERT_GE(points.size(), 3);
            for (int i = 0; i < points.size(); ++i) {
                if (points[i].empty()) continue;
                double nearest = 1e9;
                for (const PointF& corner : code.corners)
                    nearest = std::min(nearest, std::hypot(points[i]->getX() - corner.x, points[i]->getY() - corner.y));
                EXPECT_LE(nearest, 4 * 5.0) << "point " << i;
            }
        }
    }
}

}  // namespace pipeline_region_rectification_test
