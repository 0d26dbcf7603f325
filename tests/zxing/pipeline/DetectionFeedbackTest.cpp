// Detection-driven decoding (the image the detector sees, regions back in
// full-image coordinates, the choice of regions) and the camera feedback
// (zoom factors and exposure steps).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "PipelineDecodeSupport.h"
#include "PipelineTestImages.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace pipeline_detection_feedback_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

// Wraps the picture without a crop, so that the offsets and regions checked below are measured
// from the corner of the full image.
Ref<DecodeProcessor> processorOf(const GreyImage& img) {
    return Ref<DecodeProcessor>(new DecodeProcessor(Ref<LuminanceSource>(new PlanarYUVLuminanceSource(
        zovtest::toSmartArray(img), img.width, img.height, 0, 0, img.width, img.height, false))));
}

// Answers with fixed regions given in detection-image coordinates.
class FixedAnswer : public RegionDetector {
public:
    std::vector<Ref<MultiDetectorResult>> answer;
    std::vector<SeenImage> seen;
    // Records what it was asked before it answers, so a test can check the image, the mode and the
    // priority that reached the detector.
    RegionList detect(const SharedArray<char>& grey, int width, int height, int multi, bool third) override {
        SeenImage s;
        s.width = width;
        s.height = height;
        s.multi = multi;
        s.third = third;
        s.image = zovtest::fromSmartArray(*grey, width, height);
        seen.push_back(s);
        RegionList out(0);
        // Each call hands out fresh copies, so `answer` keeps its detection-image coordinates
        // whatever the caller does to the regions it receives.
        for (const auto& r : answer)
            out->values.push_back(Ref<MultiDetectorResult>(new MultiDetectorResult(*r)));
        return out;
    }
};

// Detection depends on static settings such as photoMode, so they are restored around each test.
class Detection : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// The offsets are the position of the detection image's corner in the picture. Positive values
// mean a crop, negative ones mean padding before the first row or column.
struct DetectionCase {
    const char* name;
    int width, height;
    bool photo;
    int multi;
    int digit;
    int seenWidth, seenHeight;
    int offsetX, offsetY;
};

// Readable in test listings and failure messages.
void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

class DetectionImage : public Detection, public ::testing::WithParamInterface<DetectionCase> {};

// In camera mode the choice of image depends on a digit of the clock, so that successive frames
// are searched in different ways. The test pins the digit and checks both directions of the
// mapping: pixels going in and regions coming out.
TEST_P(DetectionImage, ChosenByModeAndClock) {
    const DetectionCase& dc = GetParam();
    const GreyImage img = pattern(dc.width, dc.height);
    auto detector = std::make_shared<FixedAnswer>();
    detector->answer = {regionRect(10, 300, 50, 40, 1.0f, 0.9f)};
    ScopedDetector scoped(detector);
    // Without a fixed digit the camera cases would get another image from one run to the next.
    FixedClockDigit clock(dc.digit);
    DecodeMultiCodes::photoMode = dc.photo;

    Ref<DecodeProcessor> p = processorOf(img);
    RegionList regions = p->detectCodes(dc.multi, true);
    // One detector call per request; the remaining checks rely on this single record.
    ASSERT_EQ(detector->seen.size(), 1u);
    const SeenImage& seen = detector->seen[0];
    EXPECT_EQ(seen.width, dc.seenWidth);
    EXPECT_EQ(seen.height, dc.seenHeight);
    EXPECT_EQ(seen.multi, dc.multi);
    EXPECT_TRUE(seen.third);
    EXPECT_EQ(p->detectOffsetX, dc.offsetX);
    EXPECT_EQ(p->detectOffsetY, dc.offsetY);

    // The detector saw the picture at the offset (black where padded).
    for (int y = 0; y < seen.height; y += 37) {
        // A sparse grid is enough to reveal a wrong offset or scale and keeps the large cases
        // quick.
        for (int x = 0; x < seen.width; x += 41) {
            const int fx = x + dc.offsetX;
            const int fy = y + dc.offsetY;
            // With an offset of -198, row 0 of the detection image lies at picture row -198 and
            // has to be black, while row 198 shows the picture's first row.
            const int expected = img.contains(fx, fy) ? img.at(fx, fy) : 0;
            ASSERT_EQ(seen.image.at(x, y), expected) << x << "," << y;
        }
    }
    // Its regions come back in full-image coordinates.
    ASSERT_EQ(regions.size(), 1);
    // The offset is added to the corner and to the centre alike: in the centre crop x is 10 + 312
    // = 322, and the region's centre row 300 + 40 / 2 = 320 moves by offsetY.
    EXPECT_FLOAT_EQ(regions[0]->getRectLeftTopX(), 10.0f + dc.offsetX);
    EXPECT_FLOAT_EQ(regions[0]->getRectLeftTopY(), 300.0f + dc.offsetY);
    EXPECT_FLOAT_EQ(regions[0]->getRotateRectCenterY(), 320.0f + dc.offsetY);
}

// Worked for 1920 x 1080: the centre crop is 1080 * 1.2 = 1296 wide and starts at (1920 - 1296) /
// 2 = 312. The central part is three quarters of that crop, 972 x 810, starting at 312 + 162 = 474
// and 135. Padding extends the short side to 1920 / 1.3 = 1476, which gives (1080 - 1476) / 2 =
// -198. Photo mode and multi-code mode pad even with digit 4, which otherwise means a crop.
const DetectionCase kDetectionCases[] = {
    {"camera_even_centre_crop", 1920, 1080, false, 0, 4, 1296, 1080, 312, 0},
    {"camera_zero_centre_crop", 1920, 1080, false, 0, 0, 1296, 1080, 312, 0},
    {"camera_3_central_part", 1920, 1080, false, 0, 3, 972, 810, 474, 135},
    {"camera_9_central_part", 1920, 1080, false, 0, 9, 972, 810, 474, 135},
    {"camera_1_padded", 1920, 1080, false, 0, 1, 1920, 1476, 0, -198},
    {"camera_7_padded", 1920, 1080, false, 0, 7, 1920, 1476, 0, -198},
    {"photo_padded", 1920, 1080, true, 0, 4, 1920, 1476, 0, -198},
    {"multi_padded", 1920, 1080, false, 1, 4, 1920, 1476, 0, -198},
    {"portrait_crop", 1080, 1920, false, 0, 2, 1080, 1296, 0, 312},
    {"portrait_padded", 1080, 1920, true, 0, 2, 1476, 1920, -198, 0},
    {"four_three_never_padded", 1600, 1200, true, 0, 1, 1600, 1200, 0, 0},
    {"square_not_cropped", 800, 800, false, 0, 6, 800, 800, 0, 0},
    {"square_central_part", 800, 800, false, 0, 3, 600, 600, 100, 100},
    {"ratio_exactly_1_2", 1200, 1000, false, 0, 0, 1200, 1000, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, DetectionImage, ::testing::ValuesIn(kDetectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The padded image starts 198 rows above the picture, so a region at row 300 belongs at 300 - 198
// = 102.
TEST_F(Detection, PaddedCanvasRegionMovesUpByThePadding) {
    const GreyImage img = pattern(1920, 1080);
    auto detector = std::make_shared<FixedAnswer>();
    detector->answer = {regionRect(100, 300, 80, 80, 1.0f, 0.9f)};
    ScopedDetector scoped(detector);
    DecodeMultiCodes::photoMode = true;
    Ref<DecodeProcessor> p = processorOf(img);
    RegionList regions = p->detectCodes(0, false);
    ASSERT_EQ(regions.size(), 1);
    EXPECT_FLOAT_EQ(regions[0]->getRectLeftTopY(), 102.0f);
}

TEST_F(Detection, FailingDetectorGivesNoRegions) {
    const GreyImage img = pattern(640, 480);
    // The detector does have a region to offer, so an empty list can result from the exception
    // alone.
    auto detector = scriptedDetector(img, {regionRect(1, 2, 3, 4, 1.0f, 0.9f)});
    detector->throwOnDetect = true;
    ScopedDetector scoped(detector);
    RegionList regions = processorOf(img)->detectCodes(0, false);
    // The list itself exists and has no entries, so callers can ask for its size without testing
    // for a missing list.
    ASSERT_FALSE(regions.empty());
    EXPECT_EQ(regions.size(), 0);
}

TEST_F(Detection, RegionsCoveringThePictureBecomeTheWholePicture) {
    Ref<DecodeProcessor> p = processorOf(pattern(1000, 800));
    // The offsets are normally left behind by detectCodes, which does not run here, so they are
    // set by hand.
    p->detectOffsetX = 10;
    p->detectOffsetY = -20;
    RegionList regions(0);
    // 1000 x 760 covers 760000 of 800000 pixels, and 93 degrees is 3 away from a right angle. Both
    // conditions hold, so rectangle and angle are replaced by the upright picture while the class
    // value 1 stays.
    regions->values.push_back(regionRect(-5, -5, 1000, 760, 1.0f, 0.9f, 93.0f));   // deviation 3, 95 %
    // The same size, but 85 degrees is 5 away from a right angle, so it is just shifted: (-5 + 10,
    // -5 - 20) = (5, -25).
    regions->values.push_back(regionRect(-5, -5, 1000, 760, 4.0f, 0.9f, 85.0f));   // deviation 5
    // Nearly straight at -178 degrees, but it covers 2.5 % of the picture and is therefore shifted
    // as well: its centre row goes from 150 to 130.
    regions->values.push_back(regionRect(100, 100, 200, 100, 5.0f, 0.9f, -178.0f));  // small
    p->correctDetectResults(regions);
    EXPECT_FLOAT_EQ(regions[0]->getRectLeftTopX(), 0.0f);
    EXPECT_FLOAT_EQ(regions[0]->getRectLeftTopY(), 0.0f);
    EXPECT_FLOAT_EQ(regions[0]->getRectWidth(), 1000.0f);
    EXPECT_FLOAT_EQ(regions[0]->getRectHeight(), 800.0f);
    EXPECT_FLOAT_EQ(regions[0]->getRotateRectAngle(), 0.0f);
    EXPECT_FLOAT_EQ(regions[0]->getReferenceBin(), 1.0f);
    EXPECT_FLOAT_EQ(regions[1]->getRectLeftTopX(), 5.0f);
    EXPECT_FLOAT_EQ(regions[1]->getRectLeftTopY(), -25.0f);
    EXPECT_FLOAT_EQ(regions[1]->getRotateRectAngle(), 85.0f);
    EXPECT_FLOAT_EQ(regions[2]->getRectLeftTopX(), 110.0f);
    EXPECT_FLOAT_EQ(regions[2]->getRotateRectCenterY(), 130.0f);
}

TEST_F(Detection, BestTwoRegionsByScore) {
    RegionList regions(0);
    // The NaN sits in the middle on purpose. Every ordered comparison with it is false, so sorting
    // by a plain greater-than would break the ordering that std::sort requires.
    for (float s : {0.3f, 0.9f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.7f})
        regions->values.push_back(regionRect(0, 0, 10, 10, 1.0f, s));
    RegionList best = DecodeProcessor::pickDetectorResult(regions);
    ASSERT_EQ(best.size(), 2);
    EXPECT_FLOAT_EQ(best[0]->getReferenceBinScore(), 0.9f);
    EXPECT_FLOAT_EQ(best[1]->getReferenceBinScore(), 0.7f);
    // The caller's list is sorted too, a score that is no number last.
    EXPECT_FLOAT_EQ(regions[2]->getReferenceBinScore(), 0.5f);
    EXPECT_FLOAT_EQ(regions[3]->getReferenceBinScore(), 0.3f);
    EXPECT_TRUE(std::isnan(regions[4]->getReferenceBinScore()));

    RegionList one(0);
    one->values.push_back(regionRect(0, 0, 10, 10, 1.0f, 0.2f));
    RegionList picked = DecodeProcessor::pickDetectorResult(one);
    ASSERT_EQ(picked.size(), 1);
    // A single region is passed through as the same object, not as a copy.
    EXPECT_EQ(picked[0].get(), one[0].get());
    RegionList none(0);
    RegionList nothing = DecodeProcessor::pickDetectorResult(none);
    // No regions give an existing list of size 0, as a failing detector does.
    ASSERT_FALSE(nothing.empty());
    EXPECT_EQ(nothing.size(), 0);
}

TEST_F(Detection, FourthCornerOfTheParallelogram) {
    // The middle pair is the corner between the other two, so the fourth corner is first + third -
    // middle: (10 + 60 - 10, 50 + 10 - 10) = (60, 50).
    Ref<ResultPoint> p = DecodeProcessor::fourPoint(10, 50, 10, 10, 60, 10);
    EXPECT_FLOAT_EQ(p->getX(), 60.0f);
    EXPECT_FLOAT_EQ(p->getY(), 50.0f);
}

// ---------------------------------------------------------------------------
// Feedback

ResultPoints points(std::initializer_list<std::pair<float, float>> xy, int possible = 0) {
    ResultPoints p(static_cast<int>(xy.size()));
    int i = 0;
    for (const auto& [x, y] : xy) {
        // The first `possible` points are marked as possible; resultToZoom depends on how many
        // carry the mark.
        p[i] = Ref<ResultPoint>(new ResultPoint(x, y, i < possible));
        ++i;
    }
    return p;
}

struct ZoomCase {
    const char* name;
    int width, height;
    std::vector<std::pair<float, float>> xy;
    float zoom;
};

TEST(Feedback, ZoomFromThreePoints) {
    // For a 1000 x 1000 frame the reference square reaches 350 pixels to each side of the centre,
    // from 150 to 850. The point at x = 160 is 340 from the centre, giving 350 * 1.2 / 340 * 0.9 =
    // 1.1118. Points within 100 of the centre would give 3.78 and are capped at 1.8, and x = 140
    // lies outside the square, which means no zoom.
    const ZoomCase cases[] = {
        {"equal_margins_capped", 1000, 1000, {{400, 400}, {600, 400}, {400, 600}}, 1.8f},
        {"left_margin_decides", 1000, 1000, {{160, 300}, {840, 300}, {160, 700}}, 350.0f * 1.2f / 340.0f * 0.9f},
        {"outside_square", 1000, 1000, {{140, 400}, {600, 400}, {400, 600}}, 1.0f},
        {"two_points", 1000, 1000, {{400, 400}, {600, 400}}, 1.0f},
        {"wide_frame", 1280, 720, {{600, 300}, {700, 300}, {600, 420}}, 1.8f},
    };
    for (const ZoomCase& c : cases) {
        ResultPoints p(static_cast<int>(c.xy.size()));
        for (std::size_t i = 0; i < c.xy.size(); ++i)
            p[static_cast<int>(i)] = Ref<ResultPoint>(new ResultPoint(c.xy[i].first, c.xy[i].second));
        EXPECT_NEAR(DecodeProcessor::resultToZoom2D(c.width, c.height, p), c.zoom, 1e-4) << c.name;
    }
    // Ties the formula to the rounded 1.1118 that the region test further down expects.
    EXPECT_NEAR(350.0f * 1.2f / 340.0f * 0.9f, 1.1118f, 1e-4);
}

TEST(Feedback, ZoomFromALocatedQrCode) {
    // Inside the 700-pixel square of a 1000 x 1000 frame: capped at 1.8.
    ResultPoints inside = points({{400, 600}, {400, 400}, {600, 400}}, 2);
    EXPECT_FLOAT_EQ(DecodeProcessor::resultToZoom(1000, 1000, inside), 1.8f);
    // Only one point marked possible: no zoom.
    ResultPoints unsure = points({{400, 600}, {400, 400}, {600, 400}}, 1);
    EXPECT_FLOAT_EQ(DecodeProcessor::resultToZoom(1000, 1000, unsure), 1.0f);
    // Enclosing the square on all four sides (the fourth corner completes
    // the parallelogram).
    ResultPoints enclosing = points({{100, 900}, {100, 100}, {900, 100}}, 3);
    EXPECT_FLOAT_EQ(DecodeProcessor::resultToZoom(1000, 1000, enclosing), 1.0f);
    // Larger than the square on its nearest side: below 0.9.
    ResultPoints wide = points({{100, 600}, {100, 400}, {600, 400}}, 3);
    // The left edge at 100 is 400 pixels from the centre and decides. A factor of 0.7875, below 1,
    // asks the camera to zoom out.
    EXPECT_NEAR(DecodeProcessor::resultToZoom(1000, 1000, wide), 350.0f / 400.0f * 0.9f, 1e-5);
    ResultPoints two = points({{1, 2}, {3, 4}}, 2);
    EXPECT_FLOAT_EQ(DecodeProcessor::resultToZoom(1000, 1000, two), 1.0f);
}

TEST(Feedback, DetectZoomQualifiesConfidentTwoDimensionalRegions) {
    Ref<DecodeProcessor> p = processorOf(GreyImage(1000, 1000, 128));
    RegionList weak(0);
    // The score has to exceed 0.4, so exactly 0.4 fails. The classes 4 and 5 do not qualify even
    // at 0.99.
    weak->values.push_back(regionRect(400, 400, 200, 200, 3.0f, 0.4f));
    weak->values.push_back(regionRect(400, 400, 200, 200, 4.0f, 0.99f));
    weak->values.push_back(regionRect(400, 400, 200, 200, 5.0f, 0.99f));
    EXPECT_FALSE(p->detectZoom(weak));
    EXPECT_FLOAT_EQ(p->getZoomValueDL(), 0.0f);

    RegionList good(0);
    good->values.push_back(regionRect(400, 400, 200, 200, 2.0f, 0.41f));
    good->values.push_back(regionRect(160, 300, 680, 400, 1.0f, 0.9f));  // later region overwrites
    EXPECT_TRUE(p->detectZoom(good));
    // The second region begins at x = 160, 340 pixels from the centre, so it leads to the same
    // factor as left_margin_decides above.
    EXPECT_NEAR(p->getZoomValueDL(), 1.1118f, 1e-4);
    EXPECT_TRUE(p->getisNeedzoom());

    // A zoom need raised earlier in the request stays.
    Ref<DecodeProcessor> q = processorOf(GreyImage(1000, 1000, 128));
    q->isNeedzoom = true;
    // The weak list gives false for a fresh processor, so the true here comes from the flag that
    // was already raised.
    EXPECT_TRUE(q->detectZoom(weak));
}

TEST(Feedback, ExposureNeedsAConfidentRegionInTheMiddleThird) {
    Ref<DecodeProcessor> p = processorOf(GreyImage(1080, 1080, 128));
    // 1080 / 3 = 360: a centre at 360 is not inside, 361 is.
    RegionList edge(0);
    edge->values.push_back(regionRect(310, 490, 100, 100, 1.0f, 0.9f));  // centre (360, 540)
    // The centre (461, 540) is well inside the middle third, so the score of 0.4 is the one reason
    // for rejecting this region.
    edge->values.push_back(regionRect(411, 490, 100, 100, 1.0f, 0.4f));  // score too low
    EXPECT_TRUE(p->adjustmentExposure(edge, p).empty());

    RegionList inside(0);
    inside->values.push_back(regionRect(311, 490, 100, 100, 1.0f, 0.9f));  // centre (361, 540)
    // No region rectified yet: luminance 1, the brightest step up.
    Ref<Result> r = p->adjustmentExposure(inside, p);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r->getExposureAdjustmentValue(), 2);
    // The result carries feedback, not a decoded code: no format, a neutral zoom of 1 and the
    // region as detect area, whose bottom is 490 + 100 = 590.
    EXPECT_EQ(r->getBarcodeFormat(), NONE);
    EXPECT_FLOAT_EQ(r->getZoomValue(), 1.0f);
    ASSERT_EQ(r->getDetectArea().size(), 1u);
    EXPECT_EQ(r->getDetectArea()[0]->left, 311);
    EXPECT_EQ(r->getDetectArea()[0]->bottom, 590);

    // The region's brightness sets the direction of the step: a white region has luminance 252 and
    // asks for the darkest step, a black one has 0 and asks for the brightest.
    p->detectBitmap = bitmapOf(GreyImage(100, 100, 255));
    EXPECT_EQ(p->adjustmentExposure(inside, p)->getExposureAdjustmentValue(), -2);
    p->detectBitmap = bitmapOf(GreyImage(100, 100, 0));
    EXPECT_EQ(p->adjustmentExposure(inside, p)->getExposureAdjustmentValue(), 2);
}

TEST(Feedback, LuminanceIsFourTimesTheCentreOverTheWhole) {
    EXPECT_FLOAT_EQ(DecodeProcessor::getLuminance(bitmapOf(GreyImage(100, 100, 0))), 0.0f);
    // 255 over the central 50 x 50 of 100 x 100: 4 * floor(637500 / 10000).
    EXPECT_FLOAT_EQ(DecodeProcessor::getLuminance(bitmapOf(GreyImage(100, 100, 255))), 252.0f);
    // Odd sizes: rows 1..3 of 7, columns 1..3 of 5 (integer quarters).
    GreyImage odd(5, 7, 0);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 3; ++x) odd.at(x, y) = 200;  // 8 pixels inside the centre block
    odd.at(0, 0) = 255;                                    // outside: not summed
    // The eight pixels of 200 add up to 1600, and 1600 / 35 is 45 in integer division, so the
    // expected value is 180.
    EXPECT_FLOAT_EQ(DecodeProcessor::getLuminance(bitmapOf(odd)), 4.0f * (1600 / 35));
    // Without an image the value is 1, the luminance that the exposure test above relies on before
    // a region has been rectified.
    EXPECT_FLOAT_EQ(DecodeProcessor::getLuminance(Ref<BinaryBitmap>()), 1.0f);
}

}  // namespace

}  // namespace pipeline_detection_feedback_test
