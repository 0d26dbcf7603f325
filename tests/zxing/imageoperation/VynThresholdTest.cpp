// Fixed and automatic thresholds.

#include <gtest/gtest.h>

#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/threshold.h"

namespace vyn_threshold_test {

using vyn::Mat_;
using vyn::Rect;
typedef Mat_<unsigned char, 1> Grey;
typedef Mat_<float, 1> FloatImg;

namespace {

struct ThreshCase {
    int type;
    std::vector<unsigned char> expected;  // for source {0, 100, 127, 128, 200, 255}, t 127.9, max 250
};

// Readable in test listings and failure messages.
void PrintTo(const ThreshCase& c, std::ostream* os) { *os << "type " << c.type; }

class ByteThresholdTest : public testing::TestWithParam<ThreshCase> {};

TEST_P(ByteThresholdTest, MapsEveryPixelByItsType) {
    Grey src = vyntest::fromRows<unsigned char>({{0, 100, 127, 128, 200, 255}});
    Grey dst;
    EXPECT_EQ(vyn::threshold(src, dst, 127.9, 250, GetParam().type), 0.0);
    EXPECT_EQ(vyntest::pixels(dst), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(VynThreshold, ByteThresholdTest,
                         testing::Values(ThreshCase{0, {0, 0, 0, 250, 250, 250}},
                                         ThreshCase{1, {250, 250, 250, 0, 0, 0}},
                                         ThreshCase{2, {0, 100, 127, 127, 127, 127}},
                                         ThreshCase{3, {0, 0, 0, 128, 200, 255}},
                                         ThreshCase{4, {0, 100, 127, 0, 0, 0}}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

class FloatThresholdTest : public testing::TestWithParam<std::pair<int, std::vector<float>>> {};

TEST_P(FloatThresholdTest, MapsEveryElementWithFloatComparisons) {
    FloatImg src = vyntest::fromRows<float>({{-1.f, 0.5f, 0.75f, 2.f}});
    FloatImg dst;
    EXPECT_EQ(vyn::threshold(src, dst, 0.5, 9.0, GetParam().first), 0.0);
    EXPECT_EQ(vyntest::pixels(dst), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(VynThreshold, FloatThresholdTest,
                         testing::Values(std::make_pair(0, std::vector<float>{0, 0, 9, 9}),
                                         std::make_pair(1, std::vector<float>{9, 9, 0, 0}),
                                         std::make_pair(2, std::vector<float>{-1, 0.5f, 0.5f, 0.5f}),
                                         std::make_pair(3, std::vector<float>{0, 0, 0.75f, 2}),
                                         std::make_pair(4, std::vector<float>{-1, 0.5f, 0, 0})),
                         [](const auto& info) { return "Type" + std::to_string(info.param.first); });

TEST(VynThreshold, ByteThresholdOutsideTheRangeIsUniformAndReturned) {
    Grey src = vyntest::fromRows<unsigned char>({{0, 100, 200, 255}});
    Grey dst;
    EXPECT_EQ(vyn::threshold(src, dst, 300, 255, 0), 300.0);
    EXPECT_EQ(vyntest::pixels(dst), std::vector<unsigned char>(4, 0));
    EXPECT_EQ(vyn::threshold(src, dst, 255, 255, 1), 255.0);  // it >= 255 already
    EXPECT_EQ(vyntest::pixels(dst), std::vector<unsigned char>(4, 255));
    EXPECT_EQ(vyn::threshold(src, dst, -0.5, 7.5, 0), -1.0);  // floor(-0.5) = -1: every pixel is max
    EXPECT_EQ(vyntest::pixels(dst), std::vector<unsigned char>(4, 8));
    EXPECT_EQ(vyn::threshold(src, dst, -3, 9, 3), -3.0);  // to-zero below the range: a copy
    EXPECT_EQ(vyntest::pixels(dst), vyntest::pixels(src));
    EXPECT_EQ(vyn::threshold(src, dst, 1e300, 9, 4), 2147483647.0);  // saturated, a copy
    EXPECT_EQ(vyntest::pixels(dst), vyntest::pixels(src));
    EXPECT_EQ(vyn::threshold(src, dst, 400, 9, 6), 400.0);  // unknown type out of range: a copy
    EXPECT_EQ(vyntest::pixels(dst), vyntest::pixels(src));
}

TEST(VynThreshold, FractionalThresholdAndSaturatedMaximum) {
    Grey src = vyntest::fromRows<unsigned char>({{127, 128}});
    Grey dst;
    vyn::threshold(src, dst, 127.9, 255, 0);
    EXPECT_EQ(vyntest::pixels(dst), (std::vector<unsigned char>{0, 255}));
    vyn::threshold(src, dst, 127.0, 1000, 0);  // maxval saturates to 255
    EXPECT_EQ(vyntest::pixels(dst), (std::vector<unsigned char>{0, 255}));
}

TEST(VynThreshold, OtsuSplitsTwoClusters) {
    // Dark cluster 20..22, bright cluster 200..202: Otsu puts t at 22.
    Grey src = vyntest::fromRows<unsigned char>({{20, 21, 22, 200, 201, 202}, {20, 22, 21, 202, 200, 201}});
    Grey dst;
    EXPECT_EQ(vyn::threshold(src, dst, 0, 255, 0 | 8), 0.0);
    EXPECT_EQ(vyntest::row(dst, 0), (std::vector<unsigned char>{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(vyntest::row(dst, 1), (std::vector<unsigned char>{0, 0, 0, 255, 255, 255}));
    vyn::threshold(src, dst, 0, 255, 1 | 8);
    EXPECT_EQ(vyntest::row(dst, 0), (std::vector<unsigned char>{255, 255, 255, 0, 0, 0}));
    vyn::threshold(src, dst, 0, 255, 2 | 8);  // truncate at t = 22
    EXPECT_EQ(vyntest::row(dst, 0), (std::vector<unsigned char>{20, 21, 22, 22, 22, 22}));
}

TEST(VynThreshold, TriangleCutsBetweenThePeakAndTheTail) {
    // 30 pixels at 10 and a sparse tail 20, 29, ..., 101. Hand-computed: left
    // 9, right 102, peak 10; the tail is the longer side, so the histogram is
    // reversed (left 153, peak 245), the farthest bin from the line is 244,
    // t = 243 and back in the original order t = 255 - 243 = 12.
    Grey src(1, 40);
    for (int i = 0; i < 30; i++) src.at(0, i) = 10;
    for (int i = 0; i < 10; i++) src.at(0, 30 + i) = static_cast<unsigned char>(20 + i * 9);
    Grey dst;
    EXPECT_EQ(vyn::threshold(src, dst, 0, 255, 0 | 16), 0.0);
    for (int i = 0; i < 30; i++) EXPECT_EQ(dst.at(0, i), 0);
    for (int i = 30; i < 40; i++) EXPECT_EQ(dst.at(0, i), 255);
    // With a tail value at 12 and one at 13 the cut sits between them.
    src.at(0, 30) = 12;
    src.at(0, 31) = 13;
    vyn::threshold(src, dst, 0, 255, 3 | 16);
    EXPECT_EQ(dst.at(0, 30), 0);
    EXPECT_EQ(dst.at(0, 31), 13);
}

TEST(VynThreshold, TriangleOnAConstantImage) {
    // Only bin 0: left 0, right 1, peak 0 -> reversed; the line search ends at
    // 255, t = 254 and back t = 1.
    Grey src(3, 3, 0);
    Grey dst;
    EXPECT_EQ(vyn::threshold(src, dst, 0, 255, 1 | 16), 0.0);
    EXPECT_EQ(vyntest::pixels(dst), std::vector<unsigned char>(9, 255));
}

// Mended: the triangle method's distances are formed in 64 bits; with 9
// million pixels at the peak, 32-bit products wrap and move the cut (to 18
// here instead of 12).
TEST(VynThreshold, TriangleOnALargeImageDoesNotOverflow) {
    Grey src(3000, 3000, 10);
    src.at(0, 0) = 15;
    for (int i = 0; i < 10; i++) src.at(1, i) = static_cast<unsigned char>(20 + i * 9);
    Grey dst;
    vyn::threshold(src, dst, 0, 255, 0 | 16);
    EXPECT_EQ(dst.at(0, 0), 255);  // 15 > 12
    EXPECT_EQ(dst.at(0, 1), 0);
    EXPECT_EQ(dst.at(1, 0), 255);
}

TEST(VynThreshold, AutomaticFlagsAndTypesThatAreRefused) {
    FloatImg f(2, 2, 1);
    FloatImg fd;
    EXPECT_THROW(vyn::threshold(f, fd, 0, 1, 8), vyn::VYNAssertException);
    EXPECT_THROW(vyn::threshold(f, fd, 0, 1, 16), vyn::VYNAssertException);
    EXPECT_THROW(vyn::threshold(f, fd, 0, 1, 24), vyn::VYNAssertException);
    EXPECT_THROW(vyn::threshold(f, fd, 0, 1, 5), vyn::VYNErrorException);
    Grey g(2, 2, 1);
    Grey gd;
    EXPECT_THROW(vyn::threshold(g, gd, 0, 1, 24), vyn::VYNAssertException);
    EXPECT_THROW(vyn::threshold(g, gd, 100, 1, 5), vyn::VYNErrorException);
    Grey wrong(3, 2, 0);
    EXPECT_THROW(vyn::threshold(g, wrong, 0, 1, 0), vyn::VYNAssertException);
}

TEST(VynThreshold, ViewsAreReadAndWrittenThroughTheirStep) {
    Grey big = vyntest::randomBytes(6, 9, 21);
    Grey srcView(big, Rect(5, 3, 4, 3));
    Grey canvas(5, 7, 1);
    Grey dstView(canvas, Rect(2, 1, 4, 3));
    vyn::threshold(srcView, dstView, 99.5, 200, 0);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) EXPECT_EQ(dstView.at(r, c), srcView.at(r, c) > 99 ? 200 : 0);
    EXPECT_EQ(canvas.at(0, 0), 1);
    EXPECT_EQ(canvas.at(1, 1), 1);
    EXPECT_EQ(canvas.at(1, 6), 1);
}

}  // namespace

}  // namespace vyn_threshold_test
