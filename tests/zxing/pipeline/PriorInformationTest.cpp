// Prior-information re-decoding: the square around a located code, turned
// upright and enlarged, and the way back for its points.

#include <gtest/gtest.h>

#include <cmath>

#include "PipelineDecodeSupport.h"
#include "PipelineTestImages.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/TwoDimDecoder.h"
#include "zxing/common/Exception.h"

namespace pipeline_prior_information_test {

using namespace zxing;
using namespace pipelinetest;
using common::TwoDimDecoder;

namespace {

class PriorInformation : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// Six values describe the cut: [0] the angle, [1] and [2] the offset of the square, [3] and [4]
// its width and height, [5] the enlargement. It starts with a factor of 1, meaning no scaling,
// which must still stand when no cut is made.
ArrayRef<double> freshRecord() {
    ArrayRef<double> r(6);
    r[5] = 1.0;
    return r;
}

// A located upright code: p0 bottom-left, p1 top-left, p2 top-right.
Ref<Result> uprightLocated() { return locatedResult({{100, 300}, {100, 100}, {300, 100}}, QR_CODE); }

// The corners are 200 apart and centred on (200, 200). The square is twice that, 400, and so spans
// 0 to 400 both ways, inside the 600x500 image. Modules of 1.5 pixels need a factor of 3 / 1.5 = 2
// to become 3 pixels wide, which gives 400 * 2 = 800.
TEST_F(PriorInformation, UprightCodeIsCutOutAndEnlargedToThreePixelModules) {
    const GreyImage img = pattern(600, 500);
    Ref<BinaryBitmap> image = bitmapOf(img);
    DecodeMultiCodes::modelSize = 1.5f;
    ArrayRef<int> size(2);
    ArrayRef<double> record = freshRecord();
    SharedArray<char> grey =
        TwoDimDecoder::utilizePriorInformation(image, DecodeHints::QR_HINT, uprightLocated(), size, record);
    ASSERT_TRUE(grey);
    EXPECT_NEAR(record[0], 0.0, 1e-4);  // atan2 in single precision
    EXPECT_DOUBLE_EQ(record[1], 0.0);
    EXPECT_DOUBLE_EQ(record[2], 0.0);
    EXPECT_DOUBLE_EQ(record[3], 400.0);
    EXPECT_DOUBLE_EQ(record[4], 400.0);
    EXPECT_DOUBLE_EQ(record[5], 2.0);
    EXPECT_EQ(size[0], 800);
    EXPECT_EQ(size[1], 800);
    // The enlarged square shows the image: (2x + 1, 2y + 1) near (x, y).
    const GreyImage resampled = zovtest::fromSmartArray(*grey, 800, 800);
    // Twelve rows by thirteen columns give the 156 samples. Not all have to match: the pattern
    // wraps from 255 to 0 and has block edges, where interpolation mixes very different levels.
    int close = 0;
    for (int y = 20; y < 380; y += 31)
        for (int x = 20; x < 380; x += 29)
            if (std::abs(resampled.at(2 * x + 1, 2 * y + 1) - img.at(x, y)) <= 40) ++close;
    EXPECT_GE(close, 130) << "of 156 samples";
    // The way back.
    ResultPoints back = TwoDimDecoder::getOriginalPoints(pointsOfPairs({{400, 400}, {0, 0}}), 600, 500, record);
    // The point is divided by the factor and moved by the offset: 400 / 2 + 0 = 200, the centre of
    // the code.
    EXPECT_FLOAT_EQ(back[0]->getX(), 200.0f);
    EXPECT_FLOAT_EQ(back[0]->getY(), 200.0f);
    EXPECT_FLOAT_EQ(back[1]->getX(), 0.0f);
}

TEST_F(PriorInformation, EnlargementStaysBetweenOneAndThree) {
    Ref<BinaryBitmap> image = bitmapOf(pattern(600, 500));
    // The expected factor is 3 / model held between 1 and 3: 4 gives 0.75 and is raised to 1, and
    // 2 gives 1.5 unchanged. Sizes of zero and below must still end within the limits, 0 at the
    // upper one and -1 at the lower.
    for (const auto& [model, factor] : {std::pair{4.0f, 1.0}, std::pair{-1.0f, 1.0}, std::pair{1.0f, 3.0},
                                        std::pair{0.0f, 3.0}, std::pair{2.0f, 1.5}}) {
        DecodeMultiCodes::modelSize = model;
        // New arrays in each round, so that a factor from the previous model size cannot satisfy
        // the check.
        ArrayRef<int> size(2);
        ArrayRef<double> record = freshRecord();
        TwoDimDecoder::utilizePriorInformation(image, DecodeHints::QR_HINT, uprightLocated(), size, record);
        EXPECT_DOUBLE_EQ(record[5], factor) << "module size " << model;
    }
}

TEST_F(PriorInformation, DecodedResultsAndOtherFormatsGetTheWholeImage) {
    const GreyImage img = pattern(300, 200);
    Ref<BinaryBitmap> image = bitmapOf(img);
    DecodeMultiCodes::modelSize = 1.5f;
    Ref<Result> decoded = textResult("TEXT", {{100, 150}, {100, 100}, {150, 100}}, QR_CODE);
    // Two separate reasons to skip the cut: the result already has a text, or the hints name only
    // Data Matrix although the located code is a QR Code.
    for (const auto& [hints, result] : {std::pair{DecodeHints::QR_HINT, decoded},
                                        std::pair{DecodeHints(1u << DATA_MATRIX), uprightLocated()}}) {
        ArrayRef<int> size(2);
        ArrayRef<double> record = freshRecord();
        SharedArray<char> grey = TwoDimDecoder::utilizePriorInformation(image, hints, result, size, record);
        EXPECT_EQ(size[0], 300);
        EXPECT_EQ(size[1], 200);
        EXPECT_EQ(zovtest::fromSmartArray(*grey, 300, 200), img);
        // With the factor left at 1, points found in the whole image are not scaled on the way
        // back.
        EXPECT_DOUBLE_EQ(record[5], 1.0);
    }
    ArrayRef<int> size(2);
    ArrayRef<double> record = freshRecord();
    // Without an image there is nothing to prepare, and the returned array is empty.
    EXPECT_FALSE(TwoDimDecoder::utilizePriorInformation(Ref<BinaryBitmap>(), DecodeHints::QR_HINT, uprightLocated(),
                                                        size, record));
}

TEST_F(PriorInformation, OffsetOnlyRecordAddsThePosition) {
    ArrayRef<double> record(6);
    record[1] = 10;
    record[2] = 20;
    record[5] = 1;
    ResultPoints back = TwoDimDecoder::getOriginalPoints(pointsOfPairs({{3.4f, 5.6f}, {-2.5f, 0.5f}}), 640, 480, record);
    // Each point is rounded before the offset is added. 3.4 becomes 3 and then 13, and 5.6 becomes
    // 6 and then 26. The second point shows the order: -2.5 becomes -3 and then 7, while rounding
    // the sum 7.5 would give 8.
    EXPECT_FLOAT_EQ(back[0]->getX(), 13.0f);
    EXPECT_FLOAT_EQ(back[0]->getY(), 26.0f);
    EXPECT_FLOAT_EQ(back[1]->getX(), 7.0f);  // halves away from zero
    EXPECT_FLOAT_EQ(back[1]->getY(), 21.0f);
    EXPECT_TRUE(TwoDimDecoder::getOriginalPoints(ResultPoints(), 1, 1, record).empty());
}

// Round trip through the re-sampled image at several code orientations,
// including the upside-down one (a turn of 180 degrees, whose sine is
// almost but not exactly zero).
TEST_F(PriorInformation, PointsRoundTripAtEveryOrientation) {
    struct Orientation {
        const char* name;
        // Same order as in uprightLocated, but in the code's own frame: p1 is its top-left corner
        // even where that lies at the bottom right of the image.
        std::vector<std::pair<float, float>> located;  // p0, p1, p2
    };
    const Orientation orientations[] = {
        {"upright", {{100, 300}, {100, 100}, {300, 100}}},
        {"upside_down", {{300, 100}, {300, 300}, {100, 300}}},
        {"quarter", {{100, 100}, {300, 100}, {300, 300}}},
        {"tilted", {{90, 280}, {130, 90}, {320, 130}}},
    };
    for (const Orientation& o : orientations) {
        GreyImage img(500, 450, 100);
        // The dot lies away from the centre of the code, about (200, 200), so a turn in the wrong
        // direction or a mirrored axis moves it far beyond the tolerance. Half a turn about (200,
        // 200) would put it at (248.5, 279.5).
        zovtest::fillRect(img, 150, 119, 3, 3, 255);  // dot centred at (151.5, 120.5)
        Ref<BinaryBitmap> image = bitmapOf(img);
        DecodeMultiCodes::modelSize = 2.0f;
        ArrayRef<int> size(2);
        ArrayRef<double> record = freshRecord();
        Ref<Result> located = locatedResult({{o.located[0].first, o.located[0].second},
                                             {o.located[1].first, o.located[1].second},
                                             {o.located[2].first, o.located[2].second}},
                                            QR_CODE);
        SharedArray<char> grey = TwoDimDecoder::utilizePriorInformation(image, DecodeHints::QR_HINT, located, size, record);
        const GreyImage resampled = zovtest::fromSmartArray(*grey, size[0], size[1]);
        // Finds the dot again as the centroid of the bright pixels. 180 lies about midway between
        // the ground of 100 and the dot's 255, so blurred edge pixels count only when they are
        // mostly dot. Adding 0.5 uses pixel centres, matching the (151.5, 120.5) expected below.
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < resampled.height; ++y)
            for (int x = 0; x < resampled.width; ++x)
                if (resampled.at(x, y) > 180) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    n += 1;
                }
        // Guards the divisions by n below: a dot that was cut away stops the test here.
        ASSERT_GT(n, 0) << o.name;
        ResultPoints back = TwoDimDecoder::getOriginalPoints(
            pointsOfPairs({{static_cast<float>(sx / n), static_cast<float>(sy / n)}}), 500, 450, record);
        // Two pixels leave room for resampling blur and for the rounding in getOriginalPoints.
        EXPECT_NEAR(back[0]->getX(), 151.5, 2.0) << o.name;
        EXPECT_NEAR(back[0]->getY(), 120.5, 2.0) << o.name;
    }
}

// Points far outside the image: the square is clipped to what lies inside
// (its minima never pass the image's size), and the prepared image matches
// the size it reports.
TEST_F(PriorInformation, PointsOutsideTheImageStayInside) {
    Ref<BinaryBitmap> image = bitmapOf(pattern(200, 200));
    DecodeMultiCodes::modelSize = 1.5f;
    ArrayRef<int> size(2);
    ArrayRef<double> record = freshRecord();
    Ref<Result> far = locatedResult({{900, 950}, {900, 900}, {950, 900}}, QR_CODE);
    SharedArray<char> grey = TwoDimDecoder::utilizePriorInformation(image, DecodeHints::QR_HINT, far, size, record);
    ASSERT_TRUE(grey);
    // 175 + 25 = 200 ends exactly at the image border, so the clipped square is not empty and
    // nothing beyond the image is read.
    EXPECT_DOUBLE_EQ(record[1], 175.0);
    EXPECT_DOUBLE_EQ(record[3], 25.0);
    EXPECT_DOUBLE_EQ(record[4], 25.0);
    EXPECT_GE(grey->size(), size[0] * size[1]);
    // The clipped side of 25 is still enlarged by 3 / 1.5 = 2.
    EXPECT_EQ(size[0], 50);
}

// The angle runs from the first point to the second: the difference (0, 4) gives atan2(4, 0), a
// quarter turn. Swapping the points would give the negative angle, so the argument order matters.
TEST_F(PriorInformation, AngleBetweenTwoPoints) {
    Ref<ResultPoint> p(new ResultPoint(1.0f, 1.0f));
    Ref<ResultPoint> q(new ResultPoint(1.0f, 5.0f));
    EXPECT_FLOAT_EQ(TwoDimDecoder::getAngle(p, q), static_cast<float>(M_PI / 2));
}

}  // namespace

}  // namespace pipeline_prior_information_test
