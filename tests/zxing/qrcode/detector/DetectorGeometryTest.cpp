// Module size and dimension estimates, transforms, alignment windows and
// point clamping of the QR Code detector.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "DetectorTestSupport.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/detector/Detector.h"

namespace qr_detector_geometry_test {

using zxing::DecodeMultiCodes;
using zxing::Ref;
using zxing::ResultPoint;
using zxing::SmartArray;
using zxing::qrcode::Detector;
using zxing::qrcode::FinderPattern;
using zxing::qrcode::FinderPatternInfo;
using namespace detectortest;

namespace {

Ref<ResultPoint> point(float x, float y) { return Ref<ResultPoint>(new ResultPoint(x, y)); }
Ref<FinderPattern> finderAt(float x, float y, float size = 4.0f) {
    return Ref<FinderPattern>(new FinderPattern(x, y, size, true));
}

std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const zxing::Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

TEST(DetectorGeometryTest, DimensionRounding) {
    struct Case {
        float topRightDistance, bottomLeftDistance, moduleSize;
        int expected;
    };
    const Case cases[] = {
        {140, 140, 10, 21},  // 14 + 7, remainder 1
        {210, 210, 10, 29},  // 28, remainder 0: + 1
        {200, 200, 10, 29},  // 27, remainder 3: unrounded 27 again, + 2
        {204, 206, 10, 29},  // 20 and 21: 27; unrounded 20 and 20: 27, + 2
        {220, 220, 10, 29},  // 29
        {230, 230, 10, 29},  // 30, remainder 2: - 1
        {240, 240, 10, 33},  // 31 both ways: + 2
        {245, 245, 10, 33},  // 25 + 7 = 32: + 1
        {205, 194, 10, 25},  // rounded 21 + 19: 27; unrounded 20 + 19: 26, - 1
        {1700, 1700, 10, 177},
    };
    for (const auto& tc : cases) {
        const int d = Detector::computeDimension(point(0, 0), point(tc.topRightDistance, 0),
                                                 point(0, tc.bottomLeftDistance), tc.moduleSize);
        EXPECT_EQ(tc.expected, d) << tc.topRightDistance << ", " << tc.bottomLeftDistance;
        EXPECT_EQ(1, d % 4);
    }
    // A module size that is not a number estimates 0 modules each way.
    EXPECT_EQ(9, Detector::computeDimension(point(0, 0), point(100, 0), point(0, 100),
                                            std::numeric_limits<float>::quiet_NaN()));
}

TEST(DetectorGeometryTest, RunThroughTwoFinderPatterns) {
    auto m = blank(200, 100);
    drawFinder(*m, 20, 20, 4);   // centre (34, 34)
    drawFinder(*m, 120, 20, 4);  // centre (134, 34)
    Detector detector(m);
    // Forward from the centre: light at 40, dark at 44, light at 48.
    EXPECT_FLOAT_EQ(14.0f, detector.sizeOfBlackWhiteBlackRun(34, 34, 134, 34));
    // Backward (mirrored, clamped to x = 0): light at 27, dark 23, light 19.
    EXPECT_FLOAT_EQ(15.0f, detector.sizeOfBlackWhiteBlackRun(34, 34, 0, 34));
    EXPECT_FLOAT_EQ(28.0f, detector.sizeOfBlackWhiteBlackRunBothWays(34, 34, 134, 34));
    // The mirrored target right of the image is clamped to x = 199.
    EXPECT_FLOAT_EQ(28.0f, detector.sizeOfBlackWhiteBlackRunBothWays(134, 34, 34, 34));
    Ref<FinderPattern> left = finderAt(34, 34);
    Ref<FinderPattern> right = finderAt(134.7f, 34.9f);  // coordinates are truncated
    EXPECT_FLOAT_EQ(4.0f, detector.calculateModuleSizeOneWay(left, right));
    // Toward a point with no pattern between: the walk ends in state 2 only
    // if it crossed two edges.
    EXPECT_TRUE(std::isnan(detector.sizeOfBlackWhiteBlackRun(34, 34, 38, 34)));
}

TEST(DetectorGeometryTest, RunWithOneUsableSide) {
    auto m = blank(200, 100);
    drawFinder(*m, 20, 20, 4);
    Detector detector(m);
    Ref<FinderPattern> pattern = finderAt(34, 34);
    Ref<FinderPattern> nowhere = finderAt(150, 34);  // light all around it
    // From the pattern: 28; from the empty spot: not a number.
    EXPECT_FLOAT_EQ(4.0f, detector.calculateModuleSizeOneWay(pattern, nowhere));
    EXPECT_FLOAT_EQ(4.0f, detector.calculateModuleSizeOneWay(nowhere, pattern));
    Ref<FinderPattern> other = finderAt(170, 60);
    EXPECT_TRUE(std::isnan(detector.calculateModuleSizeOneWay(nowhere, other)));
}

TEST(DetectorGeometryTest, HalvesMustAgreeWithinOneAndAHalf) {
    // From x = 50 forward: dark 4, light 3, dark 3, light at 60 (10 pixels).
    // Backward: dark 6, light 5, dark 5, light at 34 (16 pixels), or light at
    // 35 (15 pixels).
    for (int backward : {16, 15}) {
        auto m = blank(200, 1);
        fillRect(*m, 50, 0, 4, 1, true);
        fillRect(*m, 57, 0, 3, 1, true);
        fillRect(*m, 45, 0, 6, 1, true);  // 45..50
        const int darkStart = backward == 16 ? 35 : 36;
        fillRect(*m, darkStart, 0, 5, 1, true);
        Detector detector(m);
        EXPECT_FLOAT_EQ(10.0f, detector.sizeOfBlackWhiteBlackRun(50, 0, 150, 0));
        EXPECT_FLOAT_EQ(static_cast<float>(backward), detector.sizeOfBlackWhiteBlackRun(50, 0, 0, 0));
        const float both = detector.sizeOfBlackWhiteBlackRunBothWays(50, 0, 150, 0);
        if (backward == 16) {
            EXPECT_TRUE(std::isnan(both));
        } else {
            EXPECT_FLOAT_EQ(24.0f, both);
        }
    }
}

TEST(DetectorGeometryTest, MirroredTargetLeftOfTheImageIsScaledAlongTheLine) {
    // Diagonal runs from (10, 50): two dark, two light, two dark pixels,
    // then light, both toward (60, 100) and back toward (0, 40).
    auto m = blank(100, 120);
    for (int k : {0, 1, 4, 5}) {
        m->set(10 + k, 50 + k);
        m->set(10 - k, 50 - k);
    }
    Detector detector(m);
    const float half = std::sqrt(72.0f);  // light at six steps
    EXPECT_FLOAT_EQ(half, detector.sizeOfBlackWhiteBlackRun(10, 50, 60, 100));
    // The mirror (-40, 0) is pulled back to (0, 40) on the same line.
    EXPECT_FLOAT_EQ(half, detector.sizeOfBlackWhiteBlackRun(10, 50, 0, 40));
    EXPECT_FLOAT_EQ(2.0f * half - 1.0f, detector.sizeOfBlackWhiteBlackRunBothWays(10, 50, 60, 100));
}

TEST(DetectorGeometryTest, StartBelowTheImageWithALevelMirrorIsNotANumber) {
    // A finder centre estimated two rows below a 51 x 51 picture (found by
    // fuzzing): its mirrored target lands on its own row, the pull-back
    // divides by zero, and the walk used to head for x = 2^31 - 1. Both
    // orders of the pair end at once.
    auto m = blank(51, 51);
    fillRect(*m, 0, 40, 51, 11, true);
    Detector detector(m);
    EXPECT_TRUE(std::isnan(detector.sizeOfBlackWhiteBlackRunBothWays(5, 53, 44, 47)));
    EXPECT_TRUE(std::isnan(detector.sizeOfBlackWhiteBlackRunBothWays(5, -3, 44, 3)));
    Ref<FinderPattern> below = finderAt(5.5f, 53.2f);
    Ref<FinderPattern> inside = finderAt(44.0f, 47.0f);
    const float size = detector.calculateModuleSizeOneWay(inside, below);
    EXPECT_TRUE(std::isnan(size) || std::isfinite(size));
}

TEST(DetectorGeometryTest, SteepRunsAndEndOfWalk) {
    // A vertical run: the walk steps along y.
    auto m = blank(20, 60);
    fillRect(*m, 5, 10, 1, 4, true);
    fillRect(*m, 5, 17, 1, 3, true);
    Detector detector(m);
    EXPECT_FLOAT_EQ(10.0f, detector.sizeOfBlackWhiteBlackRun(5, 10, 5, 50));
    // The second dark run reaching the target: measured to one past it.
    EXPECT_FLOAT_EQ(10.0f, detector.sizeOfBlackWhiteBlackRun(5, 10, 5, 19));
    // Ending inside the light run: not a number.
    EXPECT_TRUE(std::isnan(detector.sizeOfBlackWhiteBlackRun(5, 10, 5, 15)));
    // Targets outside the image read light and never fail.
    EXPECT_TRUE(std::isnan(detector.sizeOfBlackWhiteBlackRun(5, 10, 5, -500)));
    EXPECT_FALSE(std::isnan(detector.sizeOfBlackWhiteBlackRun(5, 10, 5, 5000)));
}

TEST(DetectorGeometryTest, CompressionPointClampsAndKeepsTheFlag) {
    auto m = blank(640, 480);
    Detector detector(m);
    Ref<ResultPoint> outside(new ResultPoint(-3.2f, 700.5f, true));
    auto clamped = detector.compressionPoint(outside);
    EXPECT_FLOAT_EQ(0.0f, clamped->getX());
    EXPECT_FLOAT_EQ(479.0f, clamped->getY());
    EXPECT_TRUE(clamped->getisPossible());
    Ref<ResultPoint> inside(new ResultPoint(12.5f, 7.25f, false));
    auto same = detector.compressionPoint(inside);
    EXPECT_FLOAT_EQ(12.5f, same->getX());
    EXPECT_FLOAT_EQ(7.25f, same->getY());
    EXPECT_FALSE(same->getisPossible());
    Ref<ResultPoint> nan(new ResultPoint(std::numeric_limits<float>::quiet_NaN(), 1000.0f));
    auto stillNan = detector.compressionPoint(nan);
    EXPECT_TRUE(std::isnan(stillNan->getX()));
    EXPECT_FLOAT_EQ(479.0f, stillNan->getY());
}

TEST(DetectorGeometryTest, TransformMapsTheGridOntoTheFinderCentres) {
    const int d = 25;
    Ref<ResultPoint> tl = point(100, 100), tr = point(280, 110), bl = point(90, 290);
    auto transform = Detector::createTransform(tl, tr, bl, {}, {}, d);
    SmartArray<float> pts(8);
    const float grid[8] = {3.5f, 3.5f, d - 3.5f, 3.5f, 3.5f, d - 3.5f, d - 3.5f, d - 3.5f};
    for (int k = 0; k < 8; ++k) pts[k] = grid[k];
    transform->transformPoints(pts);
    EXPECT_NEAR(100, pts[0], 1e-3);
    EXPECT_NEAR(100, pts[1], 1e-3);
    EXPECT_NEAR(280, pts[2], 1e-3);
    EXPECT_NEAR(110, pts[3], 1e-3);
    EXPECT_NEAR(90, pts[4], 1e-3);
    EXPECT_NEAR(290, pts[5], 1e-3);
    EXPECT_NEAR(270, pts[6], 1e-3);  // parallelogram corner
    EXPECT_NEAR(300, pts[7], 1e-3);

    // With an alignment pattern at a given grid position.
    auto withAlignment = Detector::createTransform(tl, tr, bl, point(262, 276), point(18.5f, 18.5f), d);
    SmartArray<float> a(2);
    a[0] = 18.5f;
    a[1] = 18.5f;
    withAlignment->transformPoints(a);
    EXPECT_NEAR(262, a[0], 1e-2);
    EXPECT_NEAR(276, a[1], 1e-2);
}

TEST(DetectorGeometryTest, AlignmentWindow) {
    auto small = blank(21, 21);
    Detector tooSmall(small);
    // Window 0..20 (20 pixels) for 7-pixel modules: 21 needed.
    EXPECT_EQ("region too small to hold alignment pattern",
              messageOf([&] { tooSmall.findAlignmentInRegion(7.0f, 10, 10, 4.0f); }));
    // An estimate far outside the image.
    auto m = blank(200, 200);
    drawAlignment(*m, 100, 120, 4);  // centre (110, 130)
    Detector detector(m);
    EXPECT_EQ("region too small to hold alignment pattern",
              messageOf([&] { detector.findAlignmentInRegion(4.0f, 500, 130, 4.0f); }));
    EXPECT_EQ("region too small to hold alignment pattern",
              messageOf([&] { detector.findAlignmentInRegion(4.0f, 110, -300, 4.0f); }));
    // Found from an estimate one and two modules off.
    auto found = detector.findAlignmentInRegion(4.0f, 106, 122, 4.0f);
    EXPECT_FLOAT_EQ(110.0f, found->getX());
    EXPECT_FLOAT_EQ(130.0f, found->getY());
    // A window that cuts off the light ring left of the centre misses it.
    EXPECT_EQ("Could not find alignment pattern",
              messageOf([&] { detector.findAlignmentInRegion(4.0f, 122, 126, 4.0f); }));
}

TEST(DetectorGeometryTest, ModuleSizeChoiceAndItsFallback) {
    StrategyStateGuard guard;
    StrategyStateGuard::clearFlags();
    DecodeMultiCodes::qrDimension.clear();
    // Finder centres over an empty image: the measured size is not a number,
    // which still runs the ladder (dimension 9, no such version); then the
    // finders' own estimates decide.
    auto m = blank(120, 120);
    Detector detector(m);
    struct Case {
        float sizes[3];
        bool throws;
    };
    const Case cases[] = {{{0.5f, 0.5f, 0.5f}, true}, {{1.5f, 1.0f, 0.5f}, false}};
    for (const auto& tc : cases) {
        DecodeMultiCodes::qrDimension.clear();
        std::vector<Ref<FinderPattern>> triple = {finderAt(10, 94, tc.sizes[2]), finderAt(10, 10, tc.sizes[0]),
                                                  finderAt(94, 10, tc.sizes[1])};
        Ref<FinderPatternInfo> info(new FinderPatternInfo(triple));
        if (tc.throws) {
            EXPECT_EQ("moduleSize<1.0 exception", messageOf([&] { detector.processFinderPatternInfo2(info); }));
            EXPECT_EQ(std::vector<int32_t>{9}, DecodeMultiCodes::qrDimension);
        } else {
            auto result = detector.processFinderPatternInfo2(info);
            // Size 1.0: 84 modules apart, 91 becomes 93 (version 19).
            EXPECT_EQ((std::vector<int32_t>{9, 93}), DecodeMultiCodes::qrDimension);
            EXPECT_EQ(93, result->getBits()->getWidth());
            EXPECT_FLOAT_EQ(1.0f, result->getModelsize());
        }
    }
}

}  // namespace

}  // namespace qr_detector_geometry_test
