// The enlarged copy the Data Matrix and Aztec readers make of a small
// picture: when there is one, its size, its pixels, and points mapped back.

#include <gtest/gtest.h>

#include <memory>

#include "support/GreyImage.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/common/Result.h"
#include "zxing/imageoperation/EnlargedCopy.h"

namespace vyn_enlarged_copy_test {

namespace {

using zxing::EnlargedCopy;
using zxing::Ref;

Ref<zxing::BinaryBitmap> bitmapOf(const zovtest::GreyImage& img) {
    Ref<zxing::LuminanceSource> source(new zxing::PlanarYUVLuminanceSource(
        zovtest::toSmartArray(img), img.width, img.height, 0, 0, img.width, img.height, false));
    return Ref<zxing::BinaryBitmap>(new zxing::BinaryBitmap(Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source))));
}

struct SizeCase {
    int width, height;
    int copyWidth, copyHeight;  // 0: no copy
};

TEST(EnlargedCopy, SizeFollowsTheShorterSideWithinTheFactorLimits) {
    // Towards a shorter side of 600, at most three times, at least one and
    // a half.
    const SizeCase cases[] = {
        {100, 150, 300, 450},  // capped at three times
        {300, 200, 900, 600},  // the shorter side reaches 600
        {400, 500, 600, 750},  // one and a half exactly
        {401, 900, 0, 0},      // under one and a half
        {640, 480, 0, 0},
        {10, 12, 30, 36},
        {150, 4000, 0, 0},  // over four megapixels
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EnlargedCopy copy = EnlargedCopy::of(bitmapOf(zovtest::GreyImage(c.width, c.height, 200)), 600, 1.5f, 3.0f);
        if (c.copyWidth == 0) {
            EXPECT_TRUE(copy.empty());
            continue;
        }
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(copy.getBitmap()->getWidth(), c.copyWidth);
        EXPECT_EQ(copy.getBitmap()->getHeight(), c.copyHeight);
    }
    EXPECT_TRUE(EnlargedCopy::of(Ref<zxing::BinaryBitmap>(), 600, 1.5f, 3.0f).empty());
}

TEST(EnlargedCopy, CopyShowsThePictureLarger) {
    // Dark left half, light right half; the copy's black matrix keeps the
    // edge where it was, three times further right.
    zovtest::GreyImage img(40, 40, 230);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) img.at(x, y) = 20;
    EnlargedCopy copy = EnlargedCopy::of(bitmapOf(img), 600, 1.5f, 3.0f);
    ASSERT_FALSE(copy.empty());
    Ref<zxing::BitMatrix> bits = copy.getBitmap()->getBlackMatrix();
    ASSERT_EQ(bits->getWidth(), 120);
    for (int y : {10, 60, 110}) {
        EXPECT_TRUE(bits->get(50, y));
        EXPECT_TRUE(bits->get(57, y));
        EXPECT_FALSE(bits->get(63, y));
        EXPECT_FALSE(bits->get(110, y));
    }
}

TEST(EnlargedCopy, PointsMapBackOntoThePicture) {
    EnlargedCopy copy = EnlargedCopy::of(bitmapOf(zovtest::GreyImage(100, 200, 200)), 600, 1.5f, 3.0f);
    ASSERT_FALSE(copy.empty());
    zxing::ResultPoints points(2);
    points[0] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(30.0f, 60.0f));
    points[1] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(299.0f, 0.0f));
    Ref<zxing::Result> result(new zxing::Result(Ref<zxing::String>(), zxing::ArrayRef<char>(), points, zxing::DATA_MATRIX));
    copy.mapBack(result);
    const zxing::ResultPoints& mapped = result->getResultPoints();
    ASSERT_EQ(mapped.size(), 2);
    EXPECT_FLOAT_EQ(mapped[0]->getX(), 10.0f);
    EXPECT_FLOAT_EQ(mapped[0]->getY(), 20.0f);
    EXPECT_NEAR(mapped[1]->getX(), 99.667f, 1e-3);
    EXPECT_FLOAT_EQ(mapped[1]->getY(), 0.0f);
}

}  // namespace

}  // namespace vyn_enlarged_copy_test
