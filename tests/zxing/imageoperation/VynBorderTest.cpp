// Border rule and framed copies.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/border.h"

namespace vyn_border_test {

using vyn::Mat_;
using vyn::Rect;
typedef Mat_<unsigned char, 1> Grey;

namespace {

struct InterpCase {
    int p, n, type, expected;
};

// Readable in test listings and failure messages.
void PrintTo(const InterpCase& c, std::ostream* os) { *os << "p " << c.p << ", n " << c.n << ", type " << c.type; }

class BorderInterpolateTest : public testing::TestWithParam<InterpCase> {};

TEST_P(BorderInterpolateTest, GivesTheCoordinateToRead) {
    const InterpCase c = GetParam();
    EXPECT_EQ(vyn::borderInterpolate(c.p, c.n, c.type), c.expected);
}

// "Minus1_Of5_Type0": the coordinate, the axis length and the border type.
std::string interpName(const testing::TestParamInfo<InterpCase>& info) {
    const InterpCase& c = info.param;
    const unsigned magnitude = c.p < 0 ? 0u - static_cast<unsigned>(c.p) : static_cast<unsigned>(c.p);
    return std::string(c.p < 0 ? "Minus" : "") + std::to_string(magnitude) + "_Of" + std::to_string(c.n) + "_Type" +
           std::to_string(c.type);
}

INSTANTIATE_TEST_SUITE_P(
    VynBorder, BorderInterpolateTest,
    testing::Values(
        // Left of a 5-long axis, per type 0..4.
        InterpCase{-1, 5, 0, -1}, InterpCase{-1, 5, 1, 0}, InterpCase{-1, 5, 2, 0}, InterpCase{-1, 5, 3, 4},
        InterpCase{-1, 5, 4, 1},
        // Right of it.
        InterpCase{5, 5, 0, -1}, InterpCase{5, 5, 1, 4}, InterpCase{5, 5, 2, 4}, InterpCase{5, 5, 3, 0},
        InterpCase{5, 5, 4, 3},
        // Further out: reflections bounce, wrap takes the modulus.
        InterpCase{-7, 5, 2, 3}, InterpCase{-7, 5, 4, 1}, InterpCase{12, 5, 2, 2}, InterpCase{12, 5, 4, 4},
        InterpCase{-7, 5, 3, 3}, InterpCase{12, 5, 3, 2}, InterpCase{-10, 5, 3, 0},
        // A one-pixel axis reflects onto itself; inside positions pass whatever the type.
        InterpCase{7, 1, 4, 0}, InterpCase{-3, 1, 2, 0}, InterpCase{2, 5, 9, 2},
        // Far positions fold by the period and give the same answer as stepping.
        InterpCase{INT_MIN, 7, 4, 4}, InterpCase{INT_MAX, 7, 2, 1}, InterpCase{INT_MIN, 7, 3, 5}),
                         interpName);

TEST(VynBorder, FarPositionsMatchStepByStepReflection) {
    for (int type : {2, 4})
        for (int n : {2, 3, 5, 8})
            for (int p = -60; p < 60; p++) {
                // Reference: the rule applied literally.
                int q = p;
                if (!(q >= 0 && q < n)) {
                    const int d = type == 4 ? 1 : 0;
                    do {
                        q = q < 0 ? -q - 1 + d : 2 * n - 1 - q - d;
                    } while (!(q >= 0 && q < n));
                }
                ASSERT_EQ(vyn::borderInterpolate(p, n, type), q) << p << " " << n << " " << type;
            }
}

TEST(VynBorder, UnknownTypeAndEmptyAxesThrow) {
    EXPECT_THROW(vyn::borderInterpolate(-1, 5, 9), vyn::VYNErrorException);
    EXPECT_THROW(vyn::borderInterpolate(-1, 0, 3), vyn::VYNAssertException);
    // Mended: a reflection over an axis without pixels never ends; refused instead.
    EXPECT_THROW(vyn::borderInterpolate(-1, 0, 2), vyn::VYNAssertException);
    EXPECT_THROW(vyn::borderInterpolate(-1, 0, 4), vyn::VYNAssertException);
    EXPECT_THROW(vyn::borderInterpolate(-1, 0, 1), vyn::VYNAssertException);
}

struct FrameCase {
    int type;
    std::vector<unsigned char> row;  // expected row of the framed 1x4 source, margins 2 and 3
};

// Readable in test listings and failure messages.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << "border type " << c.type; }

class CopyMakeBorderRowTest : public testing::TestWithParam<FrameCase> {};

TEST_P(CopyMakeBorderRowTest, FillsMarginsOfASmallRow) {
    Grey src = vyntest::fromRows<unsigned char>({{10, 20, 30, 40}});
    Grey dst;
    ASSERT_EQ(vyn::copyMakeBorder(src, dst, 0, 0, 2, 3, GetParam().type, vyn::Scalar(7.5)), 0);
    ASSERT_EQ(dst.rows, 1);
    ASSERT_EQ(dst.cols, 9);
    EXPECT_EQ(vyntest::row(dst, 0), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    VynBorder, CopyMakeBorderRowTest,
    testing::Values(FrameCase{0, {8, 8, 10, 20, 30, 40, 8, 8, 8}},  // 7.5 rounds half away to 8
                    FrameCase{1, {10, 10, 10, 20, 30, 40, 40, 40, 40}},
                    FrameCase{2, {20, 10, 10, 20, 30, 40, 40, 30, 20}},
                    FrameCase{3, {30, 40, 10, 20, 30, 40, 10, 20, 30}},
                    FrameCase{4, {30, 20, 10, 20, 30, 40, 30, 20, 10}},
                    FrameCase{4 | 16, {30, 20, 10, 20, 30, 40, 30, 20, 10}}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(VynBorder, ReflectWithoutEdgeOnATwoPixelRow) {
    Grey src = vyntest::fromRows<unsigned char>({{10, 20}});
    Grey dst;
    vyn::copyMakeBorder(src, dst, 1, 1, 1, 1, 4);
    ASSERT_EQ(dst.rows, 3);
    ASSERT_EQ(dst.cols, 4);
    for (int r = 0; r < 3; r++) EXPECT_EQ(vyntest::row(dst, r), (std::vector<unsigned char>{20, 10, 20, 10}));
}

TEST(VynBorder, TopAndBottomRowsCopyFramedRowsWithTheirCorners) {
    Grey src = vyntest::fromRows<unsigned char>({{1, 2}, {3, 4}});
    Grey dst;
    vyn::copyMakeBorder(src, dst, 1, 2, 1, 0, 1);
    ASSERT_EQ(dst.rows, 5);
    EXPECT_EQ(vyntest::pixels(dst), (std::vector<unsigned char>{1, 1, 2, 1, 1, 2, 3, 3, 4, 3, 3, 4, 3, 3, 4}));
    Grey c;
    vyn::copyMakeBorder(src, c, 1, 1, 1, 1, 0, vyn::Scalar(300));  // saturates to 255
    EXPECT_EQ(vyntest::row(c, 0), std::vector<unsigned char>(4, 255));
    EXPECT_EQ(vyntest::row(c, 1), (std::vector<unsigned char>{255, 1, 2, 255}));
}

TEST(VynBorder, AViewTakesItsMarginsFromItsBlockUnlessIsolated) {
    Grey big = vyntest::fromRows<unsigned char>({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    Grey view(big, Rect(1, 1, 2, 1));  // [6, 7]
    Grey dst;
    vyn::copyMakeBorder(view, dst, 1, 1, 1, 1, 0, vyn::Scalar(0));
    // The whole block supplies the margins; the caller's view has grown.
    EXPECT_EQ(vyntest::pixels(dst), vyntest::pixels(big));
    EXPECT_EQ(view.rows, 3);
    EXPECT_EQ(view.cols, 4);

    Grey view2(big, Rect(1, 1, 2, 1));
    Grey iso;
    vyn::copyMakeBorder(view2, iso, 1, 1, 1, 1, 0 | 16, vyn::Scalar(0));
    EXPECT_EQ(vyntest::pixels(iso), (std::vector<unsigned char>{0, 0, 0, 0, 0, 6, 7, 0, 0, 0, 0, 0}));
    EXPECT_EQ(view2.rows, 1);

    // Only part of a margin available: the rest comes from the border rule.
    Grey corner(big, Rect(0, 0, 2, 2));
    Grey part;
    vyn::copyMakeBorder(corner, part, 1, 0, 0, 1, 1);
    EXPECT_EQ(vyntest::pixels(part), (std::vector<unsigned char>{1, 2, 3, 1, 2, 3, 5, 6, 7}));
}

TEST(VynBorder, DestinationOfTheRightSizeIsWrittenInPlace) {
    Grey src = vyntest::fromRows<unsigned char>({{1, 2}});
    std::vector<unsigned char> mem(12, 99);
    Grey wrap(3, 4, mem.data());
    vyn::copyMakeBorder(src, wrap, 1, 1, 1, 1, 1);
    EXPECT_EQ(wrap.data, mem.data());
    EXPECT_EQ(mem, (std::vector<unsigned char>{1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}));
}

TEST(VynBorder, ZeroMarginsCopyAndBadArgumentsThrow) {
    Grey src = vyntest::randomBytes(3, 3, 11);
    Grey dst;
    vyn::copyMakeBorder(src, dst, 0, 0, 0, 0, 4);
    EXPECT_EQ(vyntest::pixels(dst), vyntest::pixels(src));
    EXPECT_THROW(vyn::copyMakeBorder(src, dst, -1, 0, 0, 0, 4), vyn::VYNAssertException);
    EXPECT_THROW(vyn::copyMakeBorder(src, dst, 0, 1, 0, 0, 5), vyn::VYNErrorException);
    EXPECT_THROW(vyn::copyMakeBorder(src, dst, 0, 0, 1, 0, 9), vyn::VYNErrorException);
}

// Mended: framing an image into itself reads the source before its block is released.
TEST(VynBorder, SourceAndDestinationMayBeTheSameImage) {
    Grey m = vyntest::fromRows<unsigned char>({{1, 2}, {3, 4}});
    vyn::copyMakeBorder(m, m, 0, 1, 1, 0, 1);
    EXPECT_EQ(vyntest::pixels(m), (std::vector<unsigned char>{1, 1, 2, 3, 3, 4, 3, 3, 4}));
}

}  // namespace

}  // namespace vyn_border_test
