// Statistics, min-max normalisation, gradient magnitude and direction.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/mathfuncs.h"
#include "zxing/imageoperation/customcv/include/stats.h"

namespace vyn_stats_test {

using vyn::Mat_;
using vyn::Point;
using vyn::Rect;
// Checks the statistics and gradient functions on small images whose answers can be worked out by
// hand. The min-max tests fix which pixels count (mask, view) and what comes back when none do.
// The normalisation tests build on the same ideas, since the scale follows from the smallest and
// largest value visited. Mean, deviation, magnitude and phase come last. The tests share no state
// and can run in any order.
typedef Mat_<unsigned char, 1> Grey;
typedef Mat_<float, 1> FloatImg;

namespace {

TEST(VynStats, MinMaxLocKeepsTheFirstPositionOfTies) {
    // Both extremes occur twice: 1 in columns 1 and 2, 3 in columns 0 and 3. Point is (x, y), so
    // Point(1, 0) means column 1 of row 0.
    FloatImg m = vyntest::fromRows<float>({{3, 1, 1, 3}});
    double mn = 0, mx = 0;
    Point mnAt, mxAt;
    EXPECT_EQ(vyn::minMaxLoc(m, &mn, &mx, &mnAt, &mxAt), 0);
    EXPECT_EQ(mn, 1.0);
    EXPECT_EQ(mx, 3.0);
    EXPECT_EQ(mnAt, Point(1, 0));
    EXPECT_EQ(mxAt, Point(0, 0));
}

TEST(VynStats, MinMaxLocWithMaskAndWithoutVisitedPixels) {
    FloatImg m = vyntest::fromRows<float>({{5, -2}, {7, 0.5f}});
    // Any non-zero mask value selects a pixel, 9 as well as 1. That leaves 5 and 0.5; the true
    // extremes -2 and 7 are masked out.
    Grey mask = vyntest::fromRows<unsigned char>({{1, 0}, {0, 9}});
    double mn = 0, mx = 0;
    Point mnAt, mxAt;
    vyn::minMaxLoc(m, &mn, &mx, &mnAt, &mxAt, mask);
    EXPECT_EQ(mn, 0.5);
    EXPECT_EQ(mx, 5.0);
    EXPECT_EQ(mnAt, Point(1, 1));
    EXPECT_EQ(mxAt, Point(0, 0));

    // With no pixel selected the outputs are the int limits and the position (-1, -1), so the
    // position is the clear sign that nothing was found.
    Grey none(2, 2, 0);
    vyn::minMaxLoc(m, &mn, &mx, &mnAt, &mxAt, none);
    EXPECT_EQ(mn, 2147483647.0);
    EXPECT_EQ(mx, -2147483648.0);
    EXPECT_EQ(mnAt, Point(-1, -1));
    EXPECT_EQ(mxAt, Point(-1, -1));

    vyn::minMaxLoc(m, &mn);  // the other outputs may be left out
    EXPECT_EQ(mn, -2.0);
    // A mask must have the shape of the image.
    Grey wrong(2, 3, 1);
    EXPECT_THROW(vyn::minMaxLoc(m, &mn, &mx, nullptr, nullptr, wrong), vyn::VYNAssertException);
}

TEST(VynStats, MinMaxLocOfAViewSeesOnlyItsPixels) {
    FloatImg big(4, 4, 0);
    big.at(0, 0) = -100;  // outside the view
    big.at(3, 3) = 100;   // outside the view
    big.at(1, 2) = -3;
    big.at(2, 1) = 4;
    // Positions count from the view's corner: big (row 1, column 2) becomes row 0, column 1 of the
    // view, hence Point(1, 0).
    FloatImg v(big, Rect(1, 1, 2, 2));
    double mn, mx;
    Point mnAt, mxAt;
    vyn::minMaxLoc(v, &mn, &mx, &mnAt, &mxAt);
    EXPECT_EQ(mn, -3.0);
    EXPECT_EQ(mx, 4.0);
    EXPECT_EQ(mnAt, Point(1, 0));
    EXPECT_EQ(mxAt, Point(0, 1));
}

TEST(VynStats, NormalizeScalesToTheRangeInEitherOrder) {
    FloatImg src = vyntest::fromRows<float>({{2, 4}, {6, 10}});
    Grey bytes;
    // The bounds come high end first; the smallest value still maps to 0. The empty destination
    // gets its size from the call.
    EXPECT_EQ(vyn::normalize(src, bytes, 255, 0, vyn::NORM_MINMAX), 0);
    // scale 255/8, shift -2*255/8; 4 -> 63.75 -> 64; 6 -> 127.5 -> 128.
    EXPECT_EQ(vyntest::pixels(bytes), (std::vector<unsigned char>{0, 64, 128, 255}));
    FloatImg f;
    // Maps 2..10 onto -1..1: 4 gives (4 - 2) / 8 * 2 - 1 = -0.5.
    vyn::normalize(src, f, -1, 1, 32);
    EXPECT_EQ(vyntest::pixels(f), (std::vector<float>{-1.f, -0.5f, 0.f, 1.f}));
}

TEST(VynStats, NormalizeOfAConstantImageGivesTheLowEnd) {
    // The largest and smallest value are equal, so there is no range to divide by; the result is
    // the low bound, not NaN.
    FloatImg src(3, 3, 42);
    Grey dst;
    vyn::normalize(src, dst, 0, 255, 32);
    EXPECT_EQ(vyntest::pixels(dst), std::vector<unsigned char>(9, 0));
    FloatImg f;
    vyn::normalize(src, f, 10, 20, 32);
    EXPECT_EQ(vyntest::pixels(f), std::vector<float>(9, 10.f));
}

TEST(VynStats, NormalizeWithAMaskWritesOnlyMaskedElements) {
    FloatImg src = vyntest::fromRows<float>({{0, 100}, {50, 1000}});
    Grey mask = vyntest::fromRows<unsigned char>({{1, 1}, {1, 0}});
    // The destination is sized and filled beforehand so that the unmasked element can be seen to
    // keep its -7.
    FloatImg dst(2, 2, -7);
    vyn::normalize(src, dst, 0, 1, 32, mask);
    // min 0 and max 100 over the mask only.
    EXPECT_EQ(vyntest::pixels(dst), (std::vector<float>{0.f, 1.f, 0.5f, -7.f}));
}

TEST(VynStats, NormalizeRefusesOtherNormsAndWrongDestinations) {
    FloatImg src(2, 2, 1);
    FloatImg dst;
    for (int norm : {1, 2, 4}) {
        // Each capture must be fetched before the next begins, as gtest allows one stderr capture
        // at a time.
        testing::internal::CaptureStderr();
        EXPECT_THROW(vyn::normalize(src, dst, 0, 1, norm), vyn::VYNAssertException);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: normalize norm no impl\n");
    }
    // Norm 8 is refused with a different exception type from 1, 2 and 4, so a caller catching one
    // does not catch the other.
    EXPECT_THROW(vyn::normalize(src, dst, 0, 1, 8), vyn::VYNErrorException);
    // A destination that already has another shape is refused, not resized.
    FloatImg wrong(3, 2, 0);
    EXPECT_THROW(vyn::normalize(src, wrong, 0, 1, 32), vyn::VYNAssertException);
}

TEST(VynStats, MeanStdDev) {
    // The sum is 40 over 8 pixels, mean 5. The squared deviations add up to 32, and 32 / 8 = 4
    // gives 2: the division is by n, not n - 1.
    Grey m = vyntest::fromRows<unsigned char>({{2, 4}, {4, 4}, {5, 5}, {7, 9}});
    double mean = 0, sd = 0;
    meanStdDev(m, mean, sd);
    EXPECT_DOUBLE_EQ(mean, 5.0);
    EXPECT_DOUBLE_EQ(sd, 2.0);
    // No pixels means no mean: both outputs become NaN, and callers have to test for it.
    Grey empty;
    vyn::meanStdDev(empty, mean, sd);
    EXPECT_TRUE(std::isnan(mean));
    EXPECT_TRUE(std::isnan(sd));
}

// Mended: a view's statistics come from its own pixels, read through the step
// (reading rows * cols contiguous bytes from its first pixel takes others).
TEST(VynStats, MeanStdDevOfAView) {
    Grey big(4, 6, 200);
    Grey v(big, Rect(3, 2, 3, 2));
    // Fills the view and leaves the 200s around it, which would pull the mean far up if they were
    // read. Five 10s and a 16 give mean 66 / 6 = 11 and variance 30 / 6 = 5.
    v.setTo(10);
    v.at(1, 2) = 16;
    double mean = 0, sd = 0;
    meanStdDev(v, mean, sd);
    EXPECT_DOUBLE_EQ(mean, 11.0);
    EXPECT_DOUBLE_EQ(sd, std::sqrt(5.0));
}

// Signs vanish in the squares: (-5, 12) gives 13 and (0, -2) gives 2.
TEST(VynMathFuncs, MagnitudeIsTheFloatHypotenuse) {
    FloatImg x = vyntest::fromRows<float>({{3, -5, 0}});
    FloatImg y = vyntest::fromRows<float>({{4, 12, -2}});
    FloatImg mag;
    EXPECT_EQ(vyn::magnitude(x, y, mag), 0);
    EXPECT_EQ(vyntest::pixels(mag), (std::vector<float>{5, 13, 2}));
    FloatImg y2(1, 2, 0);
    EXPECT_THROW(vyn::magnitude(x, y2, mag), vyn::VYNAssertException);
}

TEST(VynMathFuncs, PhaseInDegreesAndRadians) {
    FloatImg x = vyntest::fromRows<float>({{1, -1, 0, 1, 0, -1, 0.5f}});
    FloatImg y = vyntest::fromRows<float>({{1, 0, -1, 0, 0, -1, 2}});
    FloatImg deg, rad;
    vyn::phase(x, y, deg, true);
    vyn::phase(x, y, rad, false);
    // Angles run from the positive x axis towards positive y, in [0, 360): (0, -1) is 270, not
    // -90. The undefined direction of (0, 0) is reported as 0.
    const float expected[] = {45, 180, 270, 0, 0, 225, static_cast<float>(std::atan2(2.0, 0.5) * 180 / M_PI)};
    for (int i = 0; i < 7; i++) {
        EXPECT_NEAR(deg.at(0, i), expected[i], 0.02) << i;
        // The radian result has to be the degree result times pi / 180, with the same
        // approximation error.
        EXPECT_FLOAT_EQ(rad.at(0, i), deg.at(0, i) * 0.017453292f) << i;
        EXPECT_GE(deg.at(0, i), 0.f);
        EXPECT_LT(deg.at(0, i), 360.f);
    }
    // Exactly 0 on the positive x axis.
    EXPECT_EQ(deg.at(0, 3), 0.f);
}

TEST(VynMathFuncs, PhaseAcrossTheCircleStaysWithinAHundredthOfADegree) {
    FloatImg x(1, 360), y(1, 360);
    for (int i = 0; i < 360; i++) {
        // The 0.3 keeps the angles off the axes and away from the jump between 360 and 0, where a
        // tiny error would look like a full turn.
        x.at(0, i) = static_cast<float>(std::cos((i + 0.3) * M_PI / 180));
        y.at(0, i) = static_cast<float>(std::sin((i + 0.3) * M_PI / 180));
    }
    FloatImg deg;
    vyn::phase(x, y, deg, true);
    for (int i = 0; i < 360; i++) EXPECT_NEAR(deg.at(0, i), i + 0.3, 0.011) << i;
}

}  // namespace

}  // namespace vyn_stats_test
