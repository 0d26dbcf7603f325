// Resize of float images: float weights, no rounding or clamping.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/resize.h"

namespace vyn_resize_float_test {

using vyn::Mat_;
using vyn::Rect;
typedef Mat_<float, 1> FloatImg;

namespace {

// Each row is the same, so the vertical pass mixes equal values and the expected numbers follow
// from the columns alone.
FloatImg rowsOf(const std::vector<float>& row, int rows) {
    FloatImg m(rows, static_cast<int>(row.size()));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < m.cols; c++) m.at(r, c) = row[c];
    return m;
}

TEST(VynResizeFloat, ChecksAsForBytes) {
    FloatImg src(6, 6, 1);
    FloatImg dst(6, 6, 0);
    // Source and destination sizes are equal here, so the mode is checked even where a plain copy
    // would do.
    EXPECT_THROW(vyn::resize(src, dst, 7), vyn::VYNAssertException);
    EXPECT_THROW(vyn::resize(src, dst, -2), vyn::VYNAssertException);
    FloatImg small(3, 6, 1);
    EXPECT_THROW(vyn::resize(small, dst, 1), vyn::VYNAssertException);
    FloatImg one(1, 1, 1);
    EXPECT_THROW(vyn::resize(src, one, 0), vyn::VYNAssertException);
    // The refused calls must have left the destination as it was.
    EXPECT_EQ(vyntest::pixels(dst), std::vector<float>(36, 0.f));
}

TEST(VynResizeFloat, EqualSizesCopyBitForBit) {
    FloatImg src = vyntest::randomFloats(5, 6, 1);
    // These values reveal any arithmetic on the way: -0.f * 1 + 0 gives +0, NaN never equals
    // itself, infinity times a zero weight gives NaN, and 1e-42f is subnormal, so flushing would
    // turn it into 0. Hence the comparison by bits.
    src.at(0, 0) = -0.f;
    src.at(1, 1) = std::numeric_limits<float>::quiet_NaN();
    src.at(2, 2) = std::numeric_limits<float>::infinity();
    src.at(3, 3) = 1e-42f;
    for (int mode = 0; mode < 5; mode++) {
        FloatImg dst(5, 6, 0);
        vyn::resize(src, dst, mode);
        EXPECT_EQ(vyntest::bits(dst), vyntest::bits(src)) << mode;
    }
}

TEST(VynResizeFloat, LinearFromFourToEightColumns) {
    const float a = 1.5f, b = -7.25f, c = 100.125f, d = 3.f;
    // Column x samples the source at (x + 0.5) / 2 - 0.5: column 1 at 0.25, column 2 at 0.75.
    // Columns 0 and 7 fall at -0.25 and 3.25 and take the edge value. The samples and weights are
    // exact in binary, so the results can be compared with ==.
    FloatImg src = rowsOf({a, b, c, d}, 4);
    FloatImg dst(4, 8);
    vyn::resize(src, dst, vyn::INTER_LINEAR);
    const std::vector<float> expected = {a,
                                         0.75f * a + 0.25f * b,
                                         0.25f * a + 0.75f * b,
                                         0.75f * b + 0.25f * c,
                                         0.25f * b + 0.75f * c,
                                         0.75f * c + 0.25f * d,
                                         0.25f * c + 0.75f * d,
                                         d};
    for (int r = 0; r < 4; r++) EXPECT_EQ(vyntest::row(dst, r), expected) << r;
}

TEST(VynResizeFloat, ExactHalvingIsTheQuarterOfTheOrderedSum) {
    // Float addition is not associative and the comparison is exact, so the four pixels must be
    // added in this order. Linear mode has to match the area mean here.
    FloatImg src = vyntest::randomFloats(8, 8, 2);
    for (int mode : {vyn::INTER_LINEAR, vyn::INTER_AREA}) {
        FloatImg dst(4, 4);
        vyn::resize(src, dst, mode);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                const float sum = ((src.at(2 * y, 2 * x) + src.at(2 * y, 2 * x + 1)) + src.at(2 * y + 1, 2 * x)) +
                                  src.at(2 * y + 1, 2 * x + 1);
                EXPECT_EQ(dst.at(y, x), 0.25f * sum) << mode;
            }
    }
}

TEST(VynResizeFloat, WholeFactorAreaSumsFourAtATime) {
    FloatImg src = vyntest::randomFloats(12, 8, 3);
    FloatImg dst(4, 4);  // 2 wide x 3 high blocks: offsets (0,0) (0,1) (1,0) (1,1) | (2,0) (2,1)
    vyn::resize(src, dst, vyn::INTER_AREA);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            auto s = [&](int by, int bx) { return src.at(3 * y + by, 2 * x + bx); };
            // The first four pixels are summed as one group before they join the total, the last
            // two one by one. The factor 1/6 is multiplied in, since a division could differ in
            // the last bit.
            float total = 0;
            total += ((s(0, 0) + s(0, 1)) + s(1, 0)) + s(1, 1);
            total += s(2, 0);
            total += s(2, 1);
            EXPECT_EQ(dst.at(y, x), (1.f / 6.f) * total);
        }
}

TEST(VynResizeFloat, AreaDecimationKeepsTheExactSum) {
    FloatImg src = rowsOf({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 4);
    FloatImg dst(4, 4);
    vyn::resize(src, dst, vyn::INTER_AREA);
    // Each output covers 2.5 source pixels with weights 0.4, or 0.2 for a half pixel. The third is
    // 0.4 * 60 + 0.4 * 70 + 0.2 * 80 = 68. Since 0.4 is not exact in binary, the check allows a
    // tolerance.
    const float expected[4] = {18, 42, 68, 92};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(dst.at(r, c), expected[c], 1e-4);
}

TEST(VynResizeFloat, CubicAndLanczosOvershootAStepEdge) {
    // Both kernels have negative weights, which push results below 0 and above 1 beside the step.
    // Bytes would be clamped; floats must keep the excess.
    FloatImg src = rowsOf({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, 4);
    for (int mode : {vyn::INTER_CUBIC, vyn::INTER_LANCZOS4}) {
        FloatImg dst(4, 25);
        vyn::resize(src, dst, mode);
        float lo = 0, hi = 0;
        for (int c = 0; c < 25; c++) {
            lo = std::min(lo, dst.at(0, c));
            hi = std::max(hi, dst.at(0, c));
        }
        EXPECT_LT(lo, 0.f) << mode;
        EXPECT_GT(hi, 1.f) << mode;
    }
}

TEST(VynResizeFloat, CubicInteriorUsesTheFloatWeights) {
    // 8 -> 4 columns: every column at offset 0.5 with weights (-0.09375, 0.59375, 0.59375, -0.09375).
    FloatImg src = rowsOf({1, 2, 4, 8, 16, 32, 64, 128}, 4);
    FloatImg dst(4, 4);
    vyn::resize(src, dst, vyn::INTER_CUBIC);
    const float w0 = -0.09375f, w1 = 0.59375f;
    // Column 1 (taps 1..4) is inside; vertical scale 1 multiplies by weight 1 and adds 0 * the others.
    const float h = ((w0 * 2.f + w1 * 4.f) + w1 * 8.f) + w0 * 16.f;
    // The sum is -0.1875 + 2.375 + 4.75 - 1.5 = 5.4375.
    EXPECT_EQ(dst.at(0, 1), h);
}

TEST(VynResizeFloat, ConstantImageStaysConstant) {
    const float v = 7.25f;
    // The weights add up to 1 only within float rounding, hence the tolerance. The sizes cover
    // growing, shrinking, exact halving and a mix of both.
    for (int mode = 0; mode < 5; mode++)
        for (auto [sr, sc, dr, dc] : {std::tuple{4, 4, 9, 13}, std::tuple{37, 23, 5, 7}, std::tuple{300, 200, 4, 4},
                                      std::tuple{16, 16, 8, 8}, std::tuple{11, 5, 33, 4}}) {
            FloatImg src(sr, sc, v);
            FloatImg dst(dr, dc, 0);
            vyn::resize(src, dst, mode);
            for (int r = 0; r < dr; r++)
                for (int c = 0; c < dc; c++) ASSERT_NEAR(dst.at(r, c), v, 2e-5f) << mode << " " << r << " " << c;
        }
}

TEST(VynResizeFloat, NearestCopiesSourceValues) {
    FloatImg src = rowsOf({0.5f, -1.f, 2.f, 1e30f}, 4);
    FloatImg dst(5, 10);
    // Column x takes source column floor(0.4 * x), so 0, 0.4 and 0.8 give column 0 and 1.2 gives
    // column 1. Output row 4 falls at 3.2, the last source row. The value 1e30f must pass
    // unchanged.
    vyn::resize(src, dst, vyn::INTER_NEAREST);
    EXPECT_EQ(vyntest::row(dst, 4), (std::vector<float>{0.5f, 0.5f, 0.5f, -1.f, -1.f, 2.f, 2.f, 2.f, 1e30f, 1e30f}));
}

}  // namespace

}  // namespace vyn_resize_float_test
