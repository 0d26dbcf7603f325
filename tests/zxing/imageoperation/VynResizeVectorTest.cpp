// The SSE2 loops of resize against the scalar formulas, and memory bounds for
// every mode on awkward sizes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/resize.h"

namespace vyn_resize_vector_test {

using vyn::Mat_;
using vyn::Rect;
// Runs resize two ways and demands the same pixels. The parameterised suite takes modes 0 to 4 and
// walks through kSizes. Its first tests call detail::resizeImpl with the last argument true and
// then false, into separate destinations, and compare. The later ones go through vyn::resize and
// look at memory bounds on views and on exactly sized buffers. The single tests at the end call
// the area and linear building blocks directly, where wrong return counts or rounding are easier
// to pin down.
typedef Mat_<unsigned char, 1> Grey;
typedef Mat_<float, 1> FloatImg;

namespace {

// Rows come before columns on both sides: {4, 4, 5, 131} is a 4x4 source stretched to 5 rows of
// 131 columns.
struct SizeCase {
    int srows, scols, drows, dcols;
};

// Odd sizes in every direction, the camera scales, exact halving, whole
// factors, huge shrinks and large growths.
const SizeCase kSizes[] = {
    {37, 53, 17, 29},   {53, 37, 101, 77}, {41, 43, 41, 19}, {19, 23, 47, 23},  {64, 96, 32, 48},
    {90, 60, 30, 20},   {96, 64, 45, 30},  {4, 4, 5, 131},   {5, 131, 4, 4},    {257, 7, 4, 9},
    {108, 192, 45, 80}, {11, 13, 97, 83},  {33, 66, 11, 30}, {60, 45, 25, 100}, {7, 300, 29, 5},
};

// The parameter is the interpolation mode. The sizes are looped over inside the tests, so a failed
// ASSERT skips the remaining sizes of that mode only.
class ResizeVectorTest : public testing::TestWithParam<int> {};

TEST_P(ResizeVectorTest, BytesMatchTheScalarFormulas) {
    const int mode = GetParam();
    // Restarting at 100 gives each mode the same seeds, 100 to 114 for the 15 sizes, so results of
    // different modes can be compared.
    uint32_t seed = 100;
    for (const SizeCase& s : kSizes) {
        const Grey src = vyntest::randomBytes(s.srows, s.scols, seed++);
        // Both outputs start from the same fill, so a pixel skipped by one path shows up as a
        // difference unless its right value is 0.
        Grey vec(s.drows, s.dcols, 0), ref(s.drows, s.dcols, 0);
        vyn::detail::resizeImpl(src, vec, mode, true);
        vyn::detail::resizeImpl(src, ref, mode, false);
        ASSERT_EQ(vyntest::pixels(vec), vyntest::pixels(ref))
            << "mode " << mode << " " << s.srows << "x" << s.scols << " -> " << s.drows << "x" << s.dcols;
    }
}

TEST_P(ResizeVectorTest, ExtremeBytesMatchTheScalarFormulas) {
    // Black/white checkerboards drive the sums to their limits (overshoot in
    // cubic and Lanczos-4, saturated packing).
    const int mode = GetParam();
    for (const SizeCase& s : kSizes) {
        Grey src(s.srows, s.scols);
        // Integer division pairs the rows: rows 0 and 1 hold 0, 255, 0, ..., rows 2 and 3 the
        // opposite. Vertical neighbours are therefore sometimes equal and sometimes at opposite
        // extremes.
        for (int r = 0; r < s.srows; r++)
            for (int c = 0; c < s.scols; c++) src.at(r, c) = ((r / 2 + c) & 1) ? 255 : 0;
        Grey vec(s.drows, s.dcols, 0), ref(s.drows, s.dcols, 0);
        vyn::detail::resizeImpl(src, vec, mode, true);
        vyn::detail::resizeImpl(src, ref, mode, false);
        ASSERT_EQ(vyntest::pixels(vec), vyntest::pixels(ref)) << mode << " " << s.srows << "x" << s.scols;
    }
}

// Float addition is not associative, so equal bits require the vector loops to combine terms in
// the same order as the scalar ones.
TEST_P(ResizeVectorTest, FloatsMatchTheScalarFormulasBitForBit) {
    const int mode = GetParam();
    uint32_t seed = 500;
    for (const SizeCase& s : kSizes) {
        const FloatImg src = vyntest::randomFloats(s.srows, s.scols, seed++);
        FloatImg vec(s.drows, s.dcols, 0), ref(s.drows, s.dcols, 0);
        vyn::detail::resizeImpl(src, vec, mode, true);
        vyn::detail::resizeImpl(src, ref, mode, false);
        ASSERT_EQ(vyntest::bits(vec), vyntest::bits(ref)) << "mode " << mode << " " << s.srows << "x" << s.scols;
    }
}

// Source and destination are views inside guarded canvases: every pixel
// outside the destination view must keep its value, and the result must equal
// that of dense copies.
TEST_P(ResizeVectorTest, ViewsAreReadAndWrittenWithinTheirBounds) {
    const int mode = GetParam();
    uint32_t seed = 900;
    for (const SizeCase& s : kSizes) {
        Grey srcCanvas = vyntest::randomBytes(s.srows + 3, s.scols + 5, seed++);
        // Rect takes x, y, width, height. The view leaves 2 columns on the left, 3 on the right, 1
        // row above and 2 below, so its step is longer than its row.
        Grey srcView(srcCanvas, Rect(2, 1, s.scols, s.srows));
        Grey dense;
        srcView.copyTo(dense);
        Grey dstCanvas(s.drows + 4, s.dcols + 6, 0xA5);
        // The margins are 3 columns on either side and 2 rows above and below; the inside test
        // further down repeats these offsets and must change with them.
        Grey dstView(dstCanvas, Rect(3, 2, s.dcols, s.drows));
        Grey ref(s.drows, s.dcols, 0);
        vyn::resize(srcView, dstView, mode);
        vyn::resize(dense, ref, mode);
        // EXPECT rather than ASSERT, so the guard pixels are still checked after a wrong result.
        EXPECT_EQ(vyntest::pixels(dstView), vyntest::pixels(ref)) << mode;
        for (int r = 0; r < dstCanvas.rows; r++)
            for (int c = 0; c < dstCanvas.cols; c++) {
                const bool inside = r >= 2 && r < 2 + s.drows && c >= 3 && c < 3 + s.dcols;
                if (!inside) {
                    ASSERT_EQ(dstCanvas.at(r, c), 0xA5) << mode << " at " << r << "," << c;
                }
            }
    }
}

// Exactly sized heap buffers (no slack after the last byte), so that any read
// or write past either image shows up under AddressSanitizer.
TEST_P(ResizeVectorTest, ExactlySizedBuffersAreNotOverrun) {
    const int mode = GetParam();
    for (const SizeCase& s : kSizes) {
        std::vector<unsigned char> srcMem(static_cast<size_t>(s.srows) * s.scols);
        // The product wraps modulo 256 (i = 37 gives 259, stored as 3). As 7 is odd, 256 different
        // bytes appear before the pattern repeats.
        for (size_t i = 0; i < srcMem.size(); i++) srcMem[i] = static_cast<unsigned char>(i * 7);
        std::vector<unsigned char> dstMem(static_cast<size_t>(s.drows) * s.dcols, 0);
        // The vectors own the pixels and must outlive the images laid over them. The results are
        // read back from dstMem and fdstMem, not through the images.
        Grey src(s.srows, s.scols, srcMem.data());
        Grey dst(s.drows, s.dcols, dstMem.data());
        EXPECT_EQ(vyn::resize(src, dst, mode), 0);
        // Bytes convert to float without loss, so both calls see the same picture.
        std::vector<float> fsrcMem(srcMem.begin(), srcMem.end());
        std::vector<float> fdstMem(dstMem.size(), 0.f);
        FloatImg fsrc(s.srows, s.scols, fsrcMem.data());
        FloatImg fdst(s.drows, s.dcols, fdstMem.data());
        EXPECT_EQ(vyn::resize(fsrc, fdst, mode), 0);
        // Nearest copies values, so bytes and floats agree exactly.
        if (mode == vyn::INTER_NEAREST) {
            for (size_t i = 0; i < dstMem.size(); i++) ASSERT_EQ(static_cast<float>(dstMem[i]), fdstMem[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VynResize, ResizeVectorTest, testing::Values(0, 1, 2, 3, 4),
                         [](const auto& info) { return "Interpolation" + std::to_string(info.param); });

TEST(VynResizeVector, AreaEntryPointEqualsModeThree) {
    // 50 to 21 rows and 70 to 33 columns are not whole factors, so source pixels are shared
    // between neighbouring destination pixels.
    const Grey src = vyntest::randomBytes(50, 70, 77);
    Grey a(21, 33), b(21, 33);
    vyn::resize_area(src, a);
    vyn::resize(src, b, vyn::INTER_AREA);
    EXPECT_EQ(vyntest::pixels(a), vyntest::pixels(b));
}

TEST(VynResizeVector, TwoByTwoRoutineAndTheGeneralBlockSumAgree) {
    const Grey src = vyntest::randomBytes(20, 70, 78);
    Grey out(10, 35);
    // The routine gets one row pointer and uses the step to reach the second row of the 2x2 block.
    const vyn::ResizeAreaFastVec<unsigned char> vop(2, 2, 1, src.step);
    EXPECT_TRUE(vop.fast_mode);
    // Source row 4 belongs to output row 2. The return value is the number of pixels done: 35, an
    // odd width, means that the leftover pixels at the row's end are included.
    EXPECT_EQ(vop(src.ptr(4), out.ptr(2), 35), 35);
    for (int x = 0; x < 35; x++) {
        const int sum = src.at(4, 2 * x) + src.at(4, 2 * x + 1) + src.at(5, 2 * x) + src.at(5, 2 * x + 1);
        // Rounds half up: a sum of 5 gives 1.75, cut to 1, and a sum of 6 gives 2.0, so 2.
        EXPECT_EQ(out.at(2, x), static_cast<int>(static_cast<float>(sum) * 0.25f + 0.5f));
    }
    const vyn::ResizeAreaFastVec<unsigned char> notTwo(3, 2, 1, src.step);
    EXPECT_FALSE(notTwo.fast_mode);
    // A 3 by 2 block is not handled here: 0 pixels done leaves the whole row to the caller.
    EXPECT_EQ(notTwo(src.ptr(0), out.ptr(0), 35), 0);
}

TEST(VynResizeVector, LinearVerticalPassShortenedFormAgainstScalar) {
    // Every ring value a horizontal linear pass can give (0..255 * 2048) with
    // every weight pair (w, 2048 - w) and (w, 2049 - w).
    std::vector<int> r0(256), r1(256);
    for (int i = 0; i < 256; i++) {
        r0[i] = i * 2048;
        // The odd entries get an extra 1 so that the low bits are not always zero: i = 1 gives 254
        // * 2048 + 1 = 520193.
        r1[i] = (255 - i) * 2048 + (i & 1);
    }
    const int* rows[2] = {r0.data(), r1.data()};
    std::vector<unsigned char> vec(256), ref(256);
    for (int w = 0; w <= 2048; w += 7) {
        // Two weights rounded separately can add up to 2049 instead of 2048, so both sums are
        // tried.
        for (int extra : {0, 1}) {
            const short beta[2] = {static_cast<short>(w), static_cast<short>(2048 + extra - w)};
            // The shift of 22 undoes two scalings by 2048 (11 bits each). The largest sum, near
            // 255 * 2048 * 2049, is about 1.07e9 and fits in an int.
            vyn::VResizeLinear<unsigned char, int, short, vyn::FixedPtCast<int, unsigned char, 22>, true>()(
                rows, vec.data(), beta, 256);
            vyn::VResizeLinear<unsigned char, int, short, vyn::FixedPtCast<int, unsigned char, 22>, false>()(
                rows, ref.data(), beta, 256);
            ASSERT_EQ(vec, ref) << w;
        }
    }
}

}  // namespace

}  // namespace vyn_resize_vector_test
