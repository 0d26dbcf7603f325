// The decode engine's image adapters: resize, adaptive threshold, rotation
// and the quadratic point fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "zxing/imageoperation/ImageProcess.h"
#include "zxing/imageoperation/customcv/include/core.h"
#include "zxing/imageoperation/customcv/include/resize.h"

namespace vyn_image_process_test {

namespace {

using zxing::ImageProcess;
using zxing::SharedArray;
using zxing::SmartArray;

SharedArray<char> image(int rows, int cols, const std::vector<int>& pixels) {
    auto img = zxing::makeSharedArray<char>(rows * cols);
    for (int i = 0; i < rows * cols; ++i) (*img)[i] = static_cast<char>(pixels[static_cast<size_t>(i)]);
    return img;
}

SharedArray<char> filled(int rows, int cols, int value) {
    return image(rows, cols, std::vector<int>(static_cast<size_t>(rows) * cols, value));
}

SharedArray<char> randomImage(int rows, int cols, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int> v(static_cast<size_t>(rows) * cols);
    for (int& p : v) p = static_cast<int>(rng() & 255);
    return image(rows, cols, v);
}

int px(const SharedArray<char>& img, int cols, int y, int x) {
    return static_cast<unsigned char>((*img)[y * cols + x]);
}

SharedArray<int> dims(int width, int height) {
    auto d = zxing::makeSharedArray<int>(2);
    (*d)[0] = width;
    (*d)[1] = height;
    return d;
}

// ---------------------------------------------------------------- resize

TEST(ImageProcessResize, SizesAndRefusals) {
    const auto img = randomImage(10, 10, 1);
    const auto out = ImageProcess::imageResize(img, 10, 10, 5, 5);
    ASSERT_TRUE(out);
    EXPECT_EQ(25, out->size());
    EXPECT_FALSE(ImageProcess::imageResize(img, 10, 10, 3, 3));  // sides below 4
    EXPECT_FALSE(ImageProcess::imageResize(img, 0, 10, 5, 5));
    EXPECT_FALSE(ImageProcess::imageResize(img, 10, 10, 0, 5));
    EXPECT_FALSE(ImageProcess::imageResize(img, 10, 10, -5, 5));
    EXPECT_FALSE(ImageProcess::imageResize(nullptr, 10, 10, 5, 5));
    // A buffer smaller than rows x cols is refused rather than read past.
    EXPECT_FALSE(ImageProcess::imageResize(img, 11, 10, 5, 5));
    EXPECT_FALSE(ImageProcess::imageResize(std::make_shared<SmartArray<char>>(), 4, 4, 5, 5));
}

TEST(ImageProcessResize, MatchesLibraryResizeAndKeepsInput) {
    const auto img = randomImage(24, 36, 2);
    const std::vector<char> before(img->data(), img->data() + img->size());
    const auto out = ImageProcess::imageResize(img, 24, 36, 17, 50);
    ASSERT_TRUE(out);
    ASSERT_EQ(17 * 50, out->size());
    EXPECT_EQ(before, std::vector<char>(img->data(), img->data() + img->size()));

    vyn::Mat_<unsigned char, 1> src(24, 36, reinterpret_cast<unsigned char*>(img->data()));
    vyn::Mat_<unsigned char, 1> dst(17, 50);
    vyn::resize(src, dst, vyn::INTER_LINEAR);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(dst.at(y, x), px(out, 50, y, x)) << y << "," << x;
}

TEST(ImageProcessResize, UniformStaysUniform) {
    const auto out = ImageProcess::imageResize(filled(12, 8, 200), 12, 8, 30, 20);
    ASSERT_TRUE(out);
    for (int i = 0; i < out->size(); ++i) ASSERT_EQ(200, static_cast<unsigned char>((*out)[i]));
}

// ---------------------------------------------------------------- adaptive threshold

TEST(ImageProcessThreshold, UniformIsWhite) {
    const auto out = ImageProcess::adaptivebinary(filled(9, 13, 77), 9, 13, 5);
    ASSERT_TRUE(out);
    ASSERT_EQ(9 * 13, out->size());
    for (int i = 0; i < out->size(); ++i) ASSERT_EQ(255, static_cast<unsigned char>((*out)[i]));
}

TEST(ImageProcessThreshold, RefusesBadBlockSizesAndBuffers) {
    const auto img = filled(9, 9, 77);
    for (int block : {4, 1, 0, -3, 2}) EXPECT_FALSE(ImageProcess::adaptivebinary(img, 9, 9, block)) << block;
    EXPECT_FALSE(ImageProcess::adaptivebinary(nullptr, 9, 9, 3));
    EXPECT_FALSE(ImageProcess::adaptivebinary(img, 0, 9, 3));
    EXPECT_FALSE(ImageProcess::adaptivebinary(img, 9, -1, 3));
    EXPECT_FALSE(ImageProcess::adaptivebinary(img, 10, 9, 3));  // buffer too small
}

TEST(ImageProcessThreshold, ThreeByThreeUsesWholeImageMean) {
    const auto out = ImageProcess::adaptivebinary(image(3, 3, {200, 200, 200, 200, 10, 200, 200, 200, 200}), 3, 3, 3);
    ASSERT_TRUE(out);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(i == 4 ? 0 : 255, static_cast<unsigned char>((*out)[i])) << i;
}

// A horizontal ramp: inside, the window mean is the pixel itself (white);
// windows pushed inward at the left edge have a brighter mean (black), at the
// right edge a darker one (white).
TEST(ImageProcessThreshold, Gradient) {
    const int rows = 7, cols = 40, block = 7, r = 3;
    std::vector<int> v;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) v.push_back(2 * x + 3);
    const auto out = ImageProcess::adaptivebinary(image(rows, cols, v), rows, cols, block);
    ASSERT_TRUE(out);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) EXPECT_EQ(x < r ? 0 : 255, px(out, cols, y, x)) << y << "," << x;
}

// With C = 2, pixels one below the mean stay white and two below turn black;
// C = 0.5 rounds up to 1, so only pixels at or above the mean stay white.
TEST(ImageProcessThreshold, MeanMinusOneRule) {
    std::vector<int> v(25, 100);
    v[12] = 75;  // mean of the 5x5 window: (24 * 100 + 75) / 25 = 99
    const auto a = ImageProcess::adaptivebinary(image(5, 5, v), 5, 5, 5);
    ASSERT_TRUE(a);
    EXPECT_EQ(0, px(a, 5, 2, 2));
    EXPECT_EQ(255, px(a, 5, 0, 0));

    unsigned char src[3] = {96, 97, 98};  // 1x3, window clipped to the row: mean 97
    unsigned char dst[3];
    EXPECT_EQ(1, adaptiveThresholdZOV(src, dst, 3, 1, 3, 2.0, 255));
    EXPECT_EQ(255, dst[0]);
    EXPECT_EQ(255, dst[1]);
    EXPECT_EQ(255, dst[2]);
    unsigned char far[3] = {95, 97, 99};  // mean 97: 95 is two below
    EXPECT_EQ(1, adaptiveThresholdZOV(far, dst, 3, 1, 3, 2.0, 255));
    EXPECT_EQ(0, dst[0]);
    EXPECT_EQ(255, dst[1]);
    EXPECT_EQ(1, adaptiveThresholdZOV(src, dst, 3, 1, 3, 0.5, 300));
    EXPECT_EQ(0, dst[0]);
    EXPECT_EQ(255, dst[1]);  // maxValue saturated to 255
    EXPECT_EQ(1, adaptiveThresholdZOV(src, dst, 3, 1, 3, 2.0, 7));
    EXPECT_EQ(7, dst[0]);
}

// Images smaller than the window: the window is clipped to the image, so the
// mean is that of the whole image and nothing outside the buffer is read.
TEST(ImageProcessThreshold, TinyImages) {
    const auto one = ImageProcess::adaptivebinary(filled(1, 1, 3), 1, 1, 3);
    ASSERT_TRUE(one);
    EXPECT_EQ(255, px(one, 1, 0, 0));

    // 3 rows x 2 columns and 2 rows x 3 columns; mean (10 + 5 * 200) / 6 = 168.
    const std::vector<int> v = {10, 200, 200, 200, 200, 200};
    for (const auto& size : std::vector<std::pair<int, int>>{{3, 2}, {2, 3}}) {
        const auto out = ImageProcess::adaptivebinary(image(size.first, size.second, v), size.first, size.second, 3);
        ASSERT_TRUE(out);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(i == 0 ? 0 : 255, static_cast<unsigned char>((*out)[i])) << i;
    }

    // A window much larger than the image.
    std::vector<int> w(20 * 30, 180);
    w[0] = 100;
    const auto big = ImageProcess::adaptivebinary(image(20, 30, w), 20, 30, 101);
    ASSERT_TRUE(big);
    EXPECT_EQ(0, px(big, 30, 0, 0));
    EXPECT_EQ(255, px(big, 30, 19, 29));
}

// More pixels than a 32-bit integral image can sum at 255.
TEST(ImageProcessThreshold, LargeImageSumsDoNotOverflow) {
    const int rows = 2900, cols = 3000;
    std::vector<unsigned char> src(static_cast<size_t>(rows) * cols, 255), dst(src.size());
    src.back() = 0;
    adaptiveThresholdZOV(src.data(), dst.data(), cols, rows, 3, 2.0, 255);
    EXPECT_EQ(0, dst.back());
    EXPECT_EQ(255, dst[dst.size() - 2]);
    EXPECT_EQ(255, dst[0]);
    EXPECT_EQ(255, dst[dst.size() / 2]);
}

// Every pixel against its window mean computed directly, for window sizes
// below, near and above the image sides (the window is moved inward at the
// borders and clipped when larger than the image).
TEST(ImageProcessThreshold, MatchesTheWindowMeanOfEveryPixel) {
    struct Case {
        int rows, cols, blockSize;
    };
    const Case cases[] = {{37, 53, 3}, {37, 53, 15}, {20, 61, 21}, {61, 20, 21}, {9, 40, 31}, {5, 5, 101}, {1, 30, 5}};
    for (const Case& c : cases) {
        const auto img = randomImage(c.rows, c.cols, static_cast<uint32_t>(c.rows * 131 + c.blockSize));
        const auto* src = reinterpret_cast<const unsigned char*>(img->data());
        std::vector<unsigned char> dst(static_cast<size_t>(c.rows) * c.cols);
        ASSERT_EQ(1, adaptiveThresholdZOV(src, dst.data(), c.cols, c.rows, c.blockSize, 2.0, 255));
        const int r = (c.blockSize - 1) / 2;
        auto window = [r](int at, int size, int& from, int& to) {
            int centre = at;
            if (centre > size - r - 1) centre = size - r - 1;
            if (at < r) centre = r;
            from = std::max(centre - r, 0);
            to = std::min(centre + r, size - 1) + 1;
        };
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.cols; ++x) {
                int y0, y1, x0, x1;
                window(y, c.rows, y0, y1);
                window(x, c.cols, x0, x1);
                long sum = 0;
                for (int yy = y0; yy < y1; ++yy)
                    for (int xx = x0; xx < x1; ++xx) sum += src[yy * c.cols + xx];
                const int mean = static_cast<int>(static_cast<double>(sum) / ((y1 - y0) * (x1 - x0)) + 0.5);
                // C = 2: at or above mean - 1 is light.
                const int expected = src[y * c.cols + x] - mean > -2 ? 255 : 0;
                ASSERT_EQ(expected, dst[static_cast<size_t>(y) * c.cols + x])
                    << c.rows << "x" << c.cols << " block " << c.blockSize << " at " << x << "," << y;
            }
    }
}

TEST(ImageProcessThreshold, RawFunctionPreconditions) {
    unsigned char src[4] = {1, 2, 3, 4}, dst[4];
    EXPECT_THROW(adaptiveThresholdZOV(src, dst, 2, 2, 4, 2.0, 255), vyn::VYNAssertException);
    EXPECT_THROW(adaptiveThresholdZOV(src, dst, 0, 2, 3, 2.0, 255), vyn::VYNAssertException);
    EXPECT_THROW(adaptiveThresholdZOV(nullptr, dst, 2, 2, 3, 2.0, 255), vyn::VYNAssertException);
}

// ---------------------------------------------------------------- rotation

TEST(ImageProcessRotate, ZeroDegreesIsCopy) {
    const auto img = randomImage(15, 22, 3);
    const auto out = ImageProcess::imageRotate(img, 15, 22, 15, 22, 0.0f);
    ASSERT_TRUE(out);
    ASSERT_EQ(15 * 22, out->size());
    for (int i = 0; i < 15 * 22; ++i) ASSERT_EQ((*img)[i], (*out)[i]) << i;
}

// The centre is (cols/2, rows/2), so a half turn maps (y, x) to
// (rows - y, cols - x): the first row and column have no source.
TEST(ImageProcessRotate, HalfTurnSameSize) {
    const int rows = 11, cols = 16;
    const auto img = randomImage(rows, cols, 4);
    const auto out = ImageProcess::imageRotate(img, rows, cols, rows, cols, 180.0f);
    ASSERT_TRUE(out);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int expected = (y == 0 || x == 0) ? 0 : px(img, cols, rows - y, cols - x);
            ASSERT_EQ(expected, px(out, cols, y, x)) << y << "," << x;
        }
}

struct QuarterCase {
    double angle;
    int rows;
    int cols;
};

// Readable in test listings and failure messages.
void PrintTo(const QuarterCase& c, std::ostream* os) { *os << c.angle << " degrees, " << c.rows << " x " << c.cols; }

class ImageProcessQuarterTurn : public ::testing::TestWithParam<QuarterCase> {};

// Quarter turns into the swapped size: source and output centres cancel, so
// every output pixel is a source pixel (or black where the source ends),
// whatever the parity of the sides.
TEST_P(ImageProcessQuarterTurn, SwappedSizeIsPermutation) {
    const QuarterCase qc = GetParam();
    const auto img = randomImage(qc.rows, qc.cols, 5);
    auto d = dims(qc.rows, qc.cols);  // width = old rows, height = old cols
    const auto out = ImageProcess::imageRotate(img, qc.rows, qc.cols, d, qc.angle, 1.0);
    ASSERT_TRUE(out);
    EXPECT_EQ(qc.rows, (*d)[0]);
    EXPECT_EQ(qc.cols, (*d)[1]);
    const int drows = qc.cols, dcols = qc.rows;
    ASSERT_EQ(drows * dcols, out->size());
    int black = 0;
    for (int y = 0; y < drows; ++y) {
        for (int x = 0; x < dcols; ++x) {
            // dst = R (src - c) + dc with R = [0 s; -s 0], s = sin(angle).
            int sx, sy;
            if (qc.angle == 90) {
                sx = qc.cols - y;
                sy = x;
            } else {
                sx = y;
                sy = qc.rows - x;
            }
            const bool in = sx >= 0 && sx < qc.cols && sy >= 0 && sy < qc.rows;
            black += in ? 0 : 1;
            ASSERT_EQ(in ? px(img, qc.cols, sy, sx) : 0, px(out, dcols, y, x)) << y << "," << x;
        }
    }
    EXPECT_EQ(qc.angle == 90 ? dcols : drows, black);  // one row or column has no source
}

INSTANTIATE_TEST_SUITE_P(Angles, ImageProcessQuarterTurn,
                         ::testing::Values(QuarterCase{90, 12, 20}, QuarterCase{-90, 12, 20}, QuarterCase{270, 13, 21},
                                           QuarterCase{90, 12, 17}, QuarterCase{-90, 9, 14}),
                         [](const auto& info) {
                             const QuarterCase& c = info.param;
                             return std::string(c.angle < 0 ? "Minus" : "") + std::to_string(static_cast<int>(std::abs(c.angle))) +
                                    "Degrees_" + std::to_string(c.rows) + "x" + std::to_string(c.cols);
                         });

// A quarter turn into the same size with sides of different parity lands on
// half pixels: each output is the rounded mean of two source neighbours.
TEST(ImageProcessRotate, QuarterTurnSameSizeAveragesHalfPixels) {
    const int rows = 12, cols = 17;
    const auto img = randomImage(rows, cols, 7);
    const auto out = ImageProcess::imageRotate(img, rows, cols, rows, cols, 90.0f);
    ASSERT_TRUE(out);
    int checked = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // src = R^T (dst - c) + c, c = (8.5, 6): x = 14.5 - y, y = x - 2.5.
            const double sxf = cols * 0.5 + rows * 0.5 - y, syf = x - cols * 0.5 + rows * 0.5;
            const int x0 = static_cast<int>(std::floor(sxf)), y0 = static_cast<int>(std::floor(syf));
            if (x0 < 0 || y0 < 0 || x0 + 1 >= cols || y0 + 1 >= rows) continue;
            const int a = px(img, cols, y0, x0), b = px(img, cols, y0 + 1, x0 + 1);
            const int c = px(img, cols, y0 + 1, x0), e = px(img, cols, y0, x0 + 1);
            const double mean = (a + b + c + e) / 4.0;
            ASSERT_NEAR(mean, px(out, cols, y, x), 0.51) << y << "," << x;
            ++checked;
        }
    }
    EXPECT_GT(checked, rows * cols / 2);
}

TEST(ImageProcessRotate, DimsRewrittenAndScaled) {
    const auto img = filled(20, 20, 140);
    auto d = dims(30, 26);
    const auto out = ImageProcess::imageRotate(img, 20, 20, d, 30.0, 0.5);
    ASSERT_TRUE(out);
    EXPECT_EQ(30, (*d)[0]);
    EXPECT_EQ(26, (*d)[1]);
    ASSERT_EQ(30 * 26, out->size());
    // Half-size square in the middle of the larger frame; black around it.
    EXPECT_EQ(140, px(out, 30, 13, 15));
    EXPECT_EQ(0, px(out, 30, 0, 0));
    EXPECT_EQ(0, px(out, 30, 25, 29));
    EXPECT_EQ(0, px(out, 30, 13, 2));
}

TEST(ImageProcessRotate, Refusals) {
    const auto img = randomImage(10, 10, 6);
    EXPECT_FALSE(ImageProcess::imageRotate(nullptr, 10, 10, 10, 10, 5.0f));
    EXPECT_FALSE(ImageProcess::imageRotate(img, 0, 10, 10, 10, 5.0f));
    EXPECT_FALSE(ImageProcess::imageRotate(img, 10, 10, 0, 10, 5.0f));
    EXPECT_FALSE(ImageProcess::imageRotate(img, 10, 10, 10, -4, 5.0f));
    EXPECT_FALSE(ImageProcess::imageRotate(img, 11, 10, 10, 10, 5.0f));  // buffer too small
    EXPECT_FALSE(ImageProcess::imageRotate(img, 10, 10, zxing::makeSharedArray<int>(1), 5.0, 1.0));
    EXPECT_FALSE(ImageProcess::imageRotate(img, 10, 10, SharedArray<int>(), 5.0, 1.0));
    auto d = dims(0, 10);
    EXPECT_FALSE(ImageProcess::imageRotate(img, 10, 10, d, 5.0, 1.0));
    EXPECT_EQ(0, (*d)[0]);
}

// ---------------------------------------------------------------- quadratic fit

struct Model {
    double q[14];
    void map(double x, double y, double& u, double& v) const {
        const double d = 1 + q[10] * x + q[11] * y + q[12] * x * x + q[13] * y * y;
        u = (q[0] * x + q[1] * y + q[2] * x * x + q[3] * y * y + q[4]) / d;
        v = (q[5] * x + q[6] * y + q[7] * x * x + q[8] * y * y + q[9]) / d;
    }
};

// n pairs on two interleaved rings of radius 1.1 and 2 about the origin.
void makePairs(const Model& m, int n, SmartArray<float>& from, SmartArray<float>& to) {
    for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * k / n, rad = (k % 2) ? 2.0 : 1.1;
        const double x = rad * std::cos(a), y = rad * std::sin(a);
        double u, v;
        m.map(x, y, u, v);
        from[2 * k] = static_cast<float>(x);
        from[2 * k + 1] = static_cast<float>(y);
        to[2 * k] = static_cast<float>(u);
        to[2 * k + 1] = static_cast<float>(v);
    }
}

class QuadFittingTest : public ::testing::TestWithParam<int> {};

TEST_P(QuadFittingTest, RecoversKnownCoefficients) {
    const int n = GetParam();
    const Model m{{1.2, 0.1, 0.05, -0.03, 0.5, -0.1, 0.9, 0.02, 0.04, -0.3, 0.05, -0.04, 0.01, 0.02}};
    SmartArray<float> from(2 * n), to(2 * n);
    makePairs(m, n, from, to);
    const auto q = ImageProcess::quadFitting(from, n, to);
    ASSERT_TRUE(q);
    ASSERT_EQ(14, q->size());
    for (int i = 0; i < 14; ++i) EXPECT_NEAR(m.q[i], (*q)[i], 1e-4) << "q" << i;
}

INSTANTIATE_TEST_SUITE_P(PairCounts, QuadFittingTest, ::testing::Values(7, 8, 12, 25),
                         [](const auto& info) { return "Pairs" + std::to_string(info.param); });

// The identity model at image scale: the fitted model maps every point onto
// itself (the float normal equations do not pin each coefficient there).
TEST(QuadFitting, IdentityAtImageScale) {
    const int n = 9;
    SmartArray<float> from(2 * n), to(2 * n);
    for (int k = 0; k < n; ++k) {
        from[2 * k] = to[2 * k] = 20.0f + 60.0f * (k % 3) + 7.0f * (k / 3);
        from[2 * k + 1] = to[2 * k + 1] = 30.0f + 55.0f * (k / 3) - 5.0f * (k % 3);
    }
    const auto q = ImageProcess::quadFitting(from, n, to);
    ASSERT_TRUE(q);
    const auto& c = *q;
    for (int k = 0; k < n; ++k) {
        const float x = from[2 * k], y = from[2 * k + 1];
        const float d = (c[10] * x + c[11] * y + c[12] * x * x + c[13] * y * y) + 1;
        EXPECT_NEAR(x, (c[4] + (c[0] * x + c[1] * y + c[2] * x * x + c[3] * y * y)) / d, 0.05) << k;
        EXPECT_NEAR(y, (c[9] + (c[5] * x + c[6] * y + c[7] * x * x + c[8] * y * y)) / d, 0.05) << k;
    }
}

TEST(QuadFitting, FailsOnTooFewPairs) {
    const Model m{{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}};
    for (int n : {1, 3, 6}) {
        SmartArray<float> from(2 * n), to(2 * n);
        makePairs(m, n, from, to);
        EXPECT_FALSE(ImageProcess::quadFitting(from, n, to)) << n;
    }
    SmartArray<float> from(14), to(14);
    makePairs(m, 7, from, to);
    EXPECT_FALSE(ImageProcess::quadFitting(from, 0, to));
    EXPECT_FALSE(ImageProcess::quadFitting(from, -2, to));
    ASSERT_TRUE(ImageProcess::quadFitting(from, 7, to));
}

TEST(QuadFitting, FailsOnDegeneratePoints) {
    const int n = 8;
    SmartArray<float> from(2 * n), to(2 * n);
    // All on the x axis: the y terms have no equation.
    for (int k = 0; k < n; ++k) {
        from[2 * k] = to[2 * k] = static_cast<float>(k + 1);
        from[2 * k + 1] = to[2 * k + 1] = 0;
    }
    EXPECT_FALSE(ImageProcess::quadFitting(from, n, to));
    // All at the origin.
    SmartArray<float> zf(2 * n), zt(2 * n);
    EXPECT_FALSE(ImageProcess::quadFitting(zf, n, zt));
}

TEST(QuadFitting, FailsOnBadArrays) {
    const Model m{{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}};
    SmartArray<float> from(16), to(16);
    makePairs(m, 8, from, to);
    SmartArray<float> empty;
    EXPECT_FALSE(ImageProcess::quadFitting(from, 8, empty));
    EXPECT_FALSE(ImageProcess::quadFitting(empty, 8, to));
    EXPECT_FALSE(ImageProcess::quadFitting(from, 9, to));  // shorter than 2n
    SmartArray<float> shortTo(15);
    EXPECT_FALSE(ImageProcess::quadFitting(from, 8, shortTo));
    // Not-a-number points give no usable model.
    to[3] = std::nanf("");
    EXPECT_FALSE(ImageProcess::quadFitting(from, 8, to));
}

}  // namespace

}  // namespace vyn_image_process_test
