// Affine warp, remap and kernel tables.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "zxing/imageoperation/customcv/include/core.h"
#include "zxing/imageoperation/customcv/include/warp.h"

namespace vyn_warp_test {

namespace {

using vyn::Mat_;
using Grey = Mat_<unsigned char, 1>;

// Tests the affine warp, remap and the interpolation tables behind them. Two kinds of expectation
// are used: maps with known answers (identity, whole shifts, quarter turns), and a plain
// reference, where refRemapPixel picks the case, refSum adds up the kernel and refBorder folds
// positions back into the image. The reference takes its weights from the library's own tables
// through fixedTable, so the table tests have to hold for its results to mean anything. The switch
// between vector and scalar paths is global state in the library; VectorPathGuard puts it back
// after each use.
Grey randomImage(int rows, int cols, uint32_t seed) {
    std::mt19937 rng(seed);
    Grey img(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) img.at(r, c) = static_cast<unsigned char>(rng() & 255);
    return img;
}

// The width comes from the first row, so there must be at least one row and none longer than the
// first. Values are narrowed to a byte.
Grey fromRows(const std::vector<std::vector<int>>& v) {
    Grey img(static_cast<int>(v.size()), static_cast<int>(v[0].size()));
    for (size_t r = 0; r < v.size(); ++r)
        for (size_t c = 0; c < v[r].size(); ++c) img.at(static_cast<int>(r), static_cast<int>(c)) = static_cast<unsigned char>(v[r][c]);
    return img;
}

// Sizes are compared first, so images of different shape are unequal and are not read out of
// range. Reading through at() lets views with different steps be compared.
bool sameImage(const Grey& a, const Grey& b) {
    if (a.rows != b.rows || a.cols != b.cols) return false;
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c)
            if (a.at(r, c) != b.at(r, c)) return false;
    return true;
}

// Rows give x' = m00 * x + m01 * y + m02 and y' likewise. Without flag 16 this leads from source
// to destination and the warp inverts it; with flag 16 it is used as it stands, from destination
// to source.
Mat_<double, 1> matrix(double m00, double m01, double m02, double m10, double m11, double m12) {
    Mat_<double, 1> M(2, 3);
    M.at(0, 0) = m00;
    M.at(0, 1) = m01;
    M.at(0, 2) = m02;
    M.at(1, 0) = m10;
    M.at(1, 1) = m11;
    M.at(1, 2) = m12;
    return M;
}

// flags is the interpolation method, optionally combined with 16 for a matrix that already maps
// destination to source. value is the colour used by border type 0.
int warp(const Grey& src, Grey& dst, const Mat_<double, 1>& M, int flags, int border, double value = 0) {
    return vyn::warpAffine<unsigned char, double, 1, 1>(src, dst, M, flags, border, vyn::Scalar_<double>(value));
}

// Returns the fixed-point weights as one flat run of 1024 blocks of K * K values. Tests that read
// the global tables directly call this first, because the tables stay zero until a first use.
const short* fixedTable(int method) {
    return static_cast<const short*>(vyn::initInterTab2D<unsigned char>(method, true));
}

// Keeps the vector paths in the state a test found them.
struct VectorPathGuard {
    bool old;
    // setWarpVectorization returns the previous setting, which is kept for the destructor. The
    // restore therefore also happens when a failed ASSERT leaves the scope early.
    explicit VectorPathGuard(bool enable) : old(vyn::setWarpVectorization(enable)) {}
    ~VectorPathGuard() { vyn::setWarpVectorization(old); }
};

// ---------------------------------------------------------------- reference

// Border rule written independently of the library, for small offsets.
int refBorder(int p, int n, int type) {
    if (p >= 0 && p < n) return p;
    switch (type) {
        case 0:
            return -1;
        case 1:
            return p < 0 ? 0 : n - 1;
        // Mirror with the edge pixel repeated, period 2n. For n = 4, position -1 gives q = 7 and
        // then 8 - 1 - 7 = 0; position 4 gives 7 - 4 = 3.
        case 2: {
            if (n == 1) return 0;
            const int per = 2 * n;
            // In C++ the remainder of a negative number is negative or zero, so the period is
            // added and the remainder taken again: -1 becomes 7 for a period of 8.
            const int q = ((p % per) + per) % per;
            return q < n ? q : per - 1 - q;
        }
        case 3:
            return ((p % n) + n) % n;
        case 4: {
            // With a single pixel the period 2n - 2 would be 0 and the remainder below a division
            // by zero.
            if (n == 1) return 0;
            const int per = 2 * n - 2;
            const int q = ((p % per) + per) % per;
            // Mirror without repeating the edge pixel, period 2n - 2. For n = 4, position -1 gives
            // q = 5 and 6 - 5 = 1; position 4 gives 6 - 4 = 2.
            return q < n ? q : per - q;
        }
    }
    // Types 0 to 4 have returned above, and refRemapPixel deals with type 5 before it would ask
    // here.
    return -2;
}

int refSum(const Grey& src, int K, int sx, int sy, const short* w, int type, int bval) {
    // Number of taps to the left of and above the position: 0 for K = 2, 1 for K = 4, 3 for K = 8.
    // The taps cover sx - off to sx - off + K - 1.
    const int off = K / 2 - 1;
    int sum = 0;
    for (int k1 = 0; k1 < K; ++k1) {
        const int y = refBorder(sy - off + k1, src.rows, type);
        for (int k2 = 0; k2 < K; ++k2) {
            const int x = refBorder(sx - off + k2, src.cols, type);
            // A negative index in either direction stands for the border colour, which then takes
            // part in the sum with the tap's weight.
            const int v = (x < 0 || y < 0) ? bval : src.at(y, x);
            sum += w[k1 * K + k2] * v;
        }
    }
    // The weights are scaled by 32768, and adding half of that rounds half up: 100 and 51 at half
    // weight give 75.5, so 76.
    const int r = (sum + 16384) >> 15;
    // Cubic and Lanczos weights can be negative, so the sum may leave 0..255 and has to be
    // clamped.
    return r < 0 ? 0 : (r > 255 ? 255 : r);
}

// One destination pixel of remap by the rules of the kernel routines.
int refRemapPixel(const Grey& src, int method, int sx, int sy, int a, int type, int bval, int prev) {
    const int C = src.cols, R = src.rows;
    // Nearest ignores the sub-pixel index a. Transparent border (type 5) returns prev, the
    // destination's value before the call.
    if (method == 0) {
        if (sx >= 0 && sx < C && sy >= 0 && sy < R) return src.at(sy, sx);
        if (type == 5) return prev;
        const int x = refBorder(sx, C, type), y = refBorder(sy, R, type);
        return (x < 0 || y < 0) ? bval : src.at(y, x);
    }
    // Method 3 has no table of its own and is computed as bilinear.
    if (method == 3) method = 1;
    const int K = method == 1 ? 2 : (method == 2 ? 4 : 8);
    const int off = K / 2 - 1;
    // The index has ten useful bits, five for y above five for x, so higher bits in the map are
    // dropped.
    const short* w = fixedTable(method) + (a & 1023) * K * K;
    // True when the whole kernel lies on the image. One tap over the edge is enough to need the
    // border rules, even if its weight is 0.
    const bool inside = sx - off >= 0 && sx - off + K - 1 < C && sy - off >= 0 && sy - off + K - 1 < R;
    if (inside) return refSum(src, K, sx, sy, w, 0, bval);
    if (type == 5) {
        // Under a transparent border the larger kernels still write a pixel whose position itself
        // is on the image, filling the missing taps by mirroring (type 4). Bilinear has no such
        // case: unless its four taps are inside, the old pixel stays.
        if (K > 2 && sx >= 0 && sx < C && sy >= 0 && sy < R) return refSum(src, K, sx, sy, w, 4, bval);
        return prev;
    }
    // With constant border and no tap on the image, the pixel is the border colour itself.
    if (type == 0 && (sx - off + K - 1 < 0 || sy - off + K - 1 < 0 || sx - off >= C || sy - off >= R)) return bval;
    return refSum(src, K, sx, sy, w, type, bval);
}

// ---------------------------------------------------------------- rotation matrix

TEST(WarpRotationMatrix, NinetyDegreesAboutPoint) {
    Mat_<double, 1> M(2, 3);
    EXPECT_EQ(0, vyn::getRotationMatrix2D(vyn::Point_<float>(10, 20), 90, 1, M));
    // The centre must map to itself: x' = 20 - 10 = 10 and y' = -10 + 30 = 20. The tolerance is
    // there because the cosine of 90 degrees is not exactly 0 in floating point.
    const double expected[6] = {0, 1, -10, -1, 0, 30};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(expected[i], M.at(i / 3, i % 3), 1e-12) << i;
}

TEST(WarpRotationMatrix, ScaleAndAngle) {
    Mat_<double, 1> M(2, 3);
    vyn::getRotationMatrix2D(vyn::Point_<float>(4, 6), 30, 2, M);
    const double a = std::cos(std::numbers::pi / 6) * 2, b = std::sin(std::numbers::pi / 6) * 2;
    EXPECT_NEAR(a, M.at(0, 0), 1e-12);
    EXPECT_NEAR(b, M.at(0, 1), 1e-12);
    // The last column makes the centre (4, 6) a fixed point: a * 4 + b * 6 plus this term gives 4
    // again, whatever the angle and scale.
    EXPECT_NEAR((1 - a) * 4 - b * 6, M.at(0, 2), 1e-12);
    EXPECT_NEAR(-b, M.at(1, 0), 1e-12);
    EXPECT_NEAR(a, M.at(1, 1), 1e-12);
    EXPECT_NEAR(b * 4 + (1 - a) * 6, M.at(1, 2), 1e-12);
}

TEST(WarpRotationMatrix, RefusesWrongShape) {
    // The matrix has to arrive as 2x3; it is not reshaped for the caller.
    Mat_<double, 1> M(2, 2);
    EXPECT_THROW(vyn::getRotationMatrix2D(vyn::Point_<float>(0, 0), 10, 1, M), vyn::VYNAssertException);
}

// ---------------------------------------------------------------- tables

TEST(WarpTables, UnknownMethodsThrow) {
    // Nearest (0) needs no weights and 3 borrows those of bilinear, so neither has a table to ask
    // for.
    for (int method : {0, 3, 5, -1})
        EXPECT_THROW(vyn::initInterTab2D<unsigned char>(method, true), vyn::VYNErrorException) << method;
    // The result is the address of the global table itself, so there is nothing to free. The flag
    // picks the fixed-point table (true) or the float one (false).
    EXPECT_EQ(static_cast<const void*>(&vyn::BilinearTab_i[0][0][0]), vyn::initInterTab2D<unsigned char>(1, true));
    EXPECT_EQ(static_cast<const void*>(&vyn::BicubicTab_f[0][0][0]), vyn::initInterTab2D<unsigned char>(2, false));
    EXPECT_EQ(static_cast<const void*>(&vyn::Lanczos4Tab_i[0][0][0]), vyn::initInterTab2D<unsigned char>(4, true));
}

// The tables cost about 500 KB of memory touched: a program pays for them
// only when it first warps. Checked in a fresh process (the threadsafe death
// test style runs the test program again), where nothing warped before.
TEST(WarpTables, AreBuiltOnFirstUseOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process can report back just its exit code, so the three checks are folded into 0
    // or 1. The entries looked at are ones that are non-zero once built, otherwise an empty table
    // could not be told from a filled one.
    EXPECT_EXIT(
        {
            const bool emptyBefore = vyn::BilinearTab_i[16][0][0] == 0 && vyn::Lanczos4Tab_i[0][3][3] == 0 &&
                                     vyn::BicubicTab_f[0][1][1] == 0.f;
            fixedTable(1);
            const bool bilinearAfter = vyn::BilinearTab_i[16][0][0] == 16384;
            const bool othersStillEmpty = vyn::Lanczos4Tab_i[0][3][3] == 0 && vyn::BicubicTab_f[0][1][1] == 0.f;
            std::exit(emptyBefore && bilinearAfter && othersStillEmpty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

struct TableCase {
    int method;
    int ksize;
    // Equals ksize / 2 - 1, since the kernel starts that many pixels before the position: 0, 1 and
    // 3 for sizes 2, 4 and 8.
    int unitTap;  // tap of offset 0
};

// Readable in test listings and failure messages.
void PrintTo(const TableCase& c, std::ostream* os) { *os << "method " << c.method << ", ksize " << c.ksize; }

class WarpTableTest : public ::testing::TestWithParam<TableCase> {};

// Index 0 puts the whole weight on the tap of offset 0 (saturated to 32767,
// which still copies bytes exactly); every other block sums to 32768.
TEST_P(WarpTableTest, BlocksSumToOneAndIndexZeroIsUnit) {
    const TableCase tc = GetParam();
    const short* tab = fixedTable(tc.method);
    const int k2 = tc.ksize * tc.ksize;
    for (int i = 0; i < k2; ++i) {
        // Row and column of the unit tap are the same, so its flat index is 1 * 4 + 1 = 5 for
        // bicubic and 3 * 8 + 3 = 27 for Lanczos. 32768 itself would not fit in a short.
        const int expected = i == tc.unitTap * tc.ksize + tc.unitTap ? 32767 : 0;
        EXPECT_EQ(expected, tab[i]) << i;
    }
    // Starts at 1 because block 0 adds up to 32767. An exact sum elsewhere means that an area of
    // one colour keeps its value.
    for (int a = 1; a < 1024; ++a) {
        int sum = 0;
        for (int i = 0; i < k2; ++i) sum += tab[a * k2 + i];
        ASSERT_EQ(32768, sum) << "entry " << a;
    }
    // The float table has no such exception, so block 0 is included; the tolerance covers rounding
    // in the additions.
    const float* ftab = static_cast<const float*>(vyn::initInterTab2D<unsigned char>(tc.method, false));
    for (int a = 0; a < 1024; ++a) {
        float sum = 0;
        for (int i = 0; i < k2; ++i) sum += ftab[a * k2 + i];
        ASSERT_NEAR(1.0f, sum, 1e-5f) << "entry " << a;
    }
}

// One entry per existing table, which is why method 3 is absent.
INSTANTIATE_TEST_SUITE_P(Methods, WarpTableTest,
                         ::testing::Values(TableCase{1, 2, 0}, TableCase{2, 4, 1}, TableCase{4, 8, 3}),
                         [](const auto& info) { return "Method" + std::to_string(info.param.method); });

TEST(WarpTables, BilinearHalfPixel) {
    fixedTable(1);
    // Fractions are counted in 32nds and the index is y * 32 + x, so 528 is half a pixel both
    // ways. Each of the four weights is 0.5 * 0.5 = 0.25, or 8192.
    const int a = 16 * 32 + 16;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(8192, (&vyn::BilinearTab_i[a][0][0])[i]);
        EXPECT_FLOAT_EQ(0.25f, (&vyn::BilinearTab_f[a][0][0])[i]);
    }
    // x half, y whole: the two taps of the first row.
    EXPECT_EQ(16384, vyn::BilinearTab_i[16][0][0]);
    EXPECT_EQ(16384, vyn::BilinearTab_i[16][0][1]);
    EXPECT_EQ(0, vyn::BilinearTab_i[16][1][0]);
}

TEST(WarpTables, BicubicHalfPixelIsOuterProduct) {
    fixedTable(2);
    const int a = 16 * 32 + 16;
    // One-dimensional cubic weights halfway between two pixels; they add up to 1. The products
    // scale to whole numbers: corners 288, edges -1824, centre 11552, and 4 * 288 - 8 * 1824 + 4 *
    // 11552 = 32768. This block therefore needs no sum correction and can be compared directly.
    const double k[4] = {-0.09375, 0.59375, 0.59375, -0.09375};
    for (int k1 = 0; k1 < 4; ++k1)
        for (int k2 = 0; k2 < 4; ++k2)
            EXPECT_EQ(static_cast<int>(std::lround(k[k1] * k[k2] * 32768)), vyn::BicubicTab_i[a][k1][k2]);
    EXPECT_EQ(288, vyn::BicubicTab_i[a][0][0]);
    EXPECT_EQ(288, vyn::BicubicTab_i[a][3][3]);
}

TEST(WarpTables, BicubicSumCorrectionIsCommon) {
    // Rounding the products alone misses 32768 in most bicubic entries; the
    // correction moves the difference onto one central weight.
    fixedTable(2);
    int corrected = 0;
    for (int a = 0; a < 1024; ++a) {
        int sum = 0;
        for (int i = 0; i < 16; ++i) {
            const float s = (&vyn::BicubicTab_f[a][0][0])[i] * 32768.f;
            // The cast cuts towards zero, so 0.5 is added or subtracted by sign to round to
            // nearest.
            sum += static_cast<int>(s >= 0 ? s + 0.5f : s - 0.5f);
        }
        // Entry 0 is left out, since its sum misses 32768 through saturation of its single weight
        // and not through rounding.
        if (sum != 32768 && a != 0) ++corrected;
    }
    // The count has to lie between 513 and 818. The bounds fail if a change to the tables makes
    // the correction step rare, or needed nearly everywhere.
    EXPECT_GT(corrected, 1024 / 2);
    EXPECT_LT(corrected, 1024 * 4 / 5);
}

// ---------------------------------------------------------------- warp

class WarpMethodTest : public ::testing::TestWithParam<int> {};

TEST_P(WarpMethodTest, IdentityReproducesSourceExactly) {
    const int method = GetParam();
    const Grey src = randomImage(37, 53, 11);
    // Type 5 is missing here: under a transparent border bilinear leaves the last row and column
    // of the destination untouched, so even the identity is no full copy. The border colour 99
    // must not show up for the others.
    for (int border : {0, 1, 2, 3, 4}) {
        // The identity is its own inverse, so the result has to be the same with and without flag
        // 16.
        for (int inverse : {0, 16}) {
            Grey dst(37, 53, 0);
            EXPECT_EQ(0, warp(src, dst, matrix(1, 0, 0, 0, 1, 0), method | inverse, border, 99));
            EXPECT_TRUE(sameImage(src, dst)) << "method " << method << " border " << border;
        }
    }
}

TEST_P(WarpMethodTest, IntegerTranslationShiftsExactly) {
    const int method = GetParam();
    const Grey src = randomImage(20, 30, 12);
    Grey dst(20, 30, 0);
    // Without flag 16 the matrix moves source pixels by (+3, -2), so destination (x, y) reads
    // source (x - 3, y + 2), and what falls outside gets the border colour 7. Whole shifts have
    // sub-pixel index 0, which is why the wide kernels give exact copies too.
    warp(src, dst, matrix(1, 0, 3, 0, 1, -2), method, 0, 7);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            const int sx = x - 3, sy = y + 2;
            const bool in = sx >= 0 && sx < 30 && sy >= 0 && sy < 20;
            ASSERT_EQ(in ? src.at(sy, sx) : 7, dst.at(y, x)) << y << "," << x << " method " << method;
        }
    }
}

TEST_P(WarpMethodTest, SingularMatrixReadsTopLeftPixel) {
    const Grey src = randomImage(5, 6, 13);
    Grey dst(4, 4, 0);
    // The determinant is 0, so there is no inverse. The warp falls back to reading source (0, 0)
    // for each pixel, and the offsets 3 and 2 play no part.
    warp(src, dst, matrix(0, 0, 3, 0, 0, 2), GetParam(), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(src.at(0, 0), dst.at(y, x));
}

INSTANTIATE_TEST_SUITE_P(Methods, WarpMethodTest, ::testing::Values(0, 1, 2, 3, 4),
                         [](const auto& info) { return "Method" + std::to_string(info.param); });

TEST(Warp, Rotate3x3By180AboutCentreReversesPixels) {
    const Grey src = fromRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    Mat_<double, 1> M(2, 3);
    vyn::getRotationMatrix2D(vyn::Point_<float>(1, 1), 180, 1, M);
    Grey dst(3, 3, 0);
    warp(src, dst, M, 1, 0);
    EXPECT_TRUE(sameImage(fromRows({{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}), dst));
}

TEST(Warp, Rotate3x3By90AboutOriginKeepsOnlyMappedPixels) {
    const Grey src = fromRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    Mat_<double, 1> M(2, 3);
    vyn::getRotationMatrix2D(vyn::Point_<float>(0, 0), 90, 1, M);
    // The fill of 55 shows that pixels without a source are written with the border colour 0 and
    // not skipped.
    Grey dst(3, 3, 55);
    warp(src, dst, M, 1, 0);
    // Destination (x, y) reads source (-y, x): only the first row has a source.
    EXPECT_TRUE(sameImage(fromRows({{1, 4, 7}, {0, 0, 0}, {0, 0, 0}}), dst));
}

// Rotations by multiples of 90 degrees about a centre on the pixel grid are
// pixel permutations; checked on images large enough for several blocks.
TEST(Warp, QuarterTurnsArePermutations) {
    const int rows = 101, cols = 171;
    const Grey src = randomImage(rows, cols, 14);
    for (int angle : {90, 180, 270}) {
        for (int method : {1, 2, 4}) {
            // A quarter turn exchanges width and height; a half turn keeps them.
            const bool swap = angle != 180;
            const int drows = swap ? cols : rows, dcols = swap ? rows : cols;
            Mat_<double, 1> M(2, 3);
            // The centre is (85, 50), a whole pixel because both sides are odd. With an even side
            // it would lie between pixels.
            vyn::getRotationMatrix2D(vyn::Point_<float>((cols - 1) * 0.5f, (rows - 1) * 0.5f), angle, 1, M);
            // Moves the rotated image to the centre of the destination. For 90 degrees the shift
            // is (101 - 171) / 2 = -35, and 85 - 35 = 50 is the middle of 101 columns; vertically
            // 50 + 35 = 85 is the middle of 171 rows.
            M.at(0, 2) += (dcols - cols) * 0.5;
            M.at(1, 2) += (drows - rows) * 0.5;
            Grey dst(drows, dcols, 0);
            warp(src, dst, M, method, 0);
            for (int y = 0; y < drows; ++y) {
                for (int x = 0; x < dcols; ++x) {
                    int sx, sy;
                    if (angle == 90) {
                        // From the forward map y' = 170 - x, so the source column is cols - 1 - y.
                        sx = cols - 1 - y;
                        sy = x;
                    } else if (angle == 180) {
                        sx = cols - 1 - x;
                        sy = rows - 1 - y;
                    } else {
                        sx = y;
                        sy = rows - 1 - x;
                    }
                    ASSERT_EQ(src.at(sy, sx), dst.at(y, x)) << angle << " " << method << " at " << y << "," << x;
                }
            }
        }
    }
}

TEST(Warp, HalfPixelShiftAveragesNeighbours) {
    const Grey src = fromRows({{0, 100, 200, 50}, {10, 20, 30, 40}});
    Grey dst(2, 3, 0);
    // Flag 16 means the matrix is read from destination to source: pixel x samples at x + 0.5. The
    // last pixel lies between 200 and 50 and gives 125.
    warp(src, dst, matrix(1, 0, 0.5, 0, 1, 0), 1 | 16, 1);
    // (a + b) / 2 rounded half up.
    EXPECT_TRUE(sameImage(fromRows({{50, 150, 125}, {15, 25, 35}}), dst));
}

TEST(Warp, TransparentBorderKeepsDestination) {
    const Grey src = randomImage(6, 6, 15);
    for (int method : {0, 1}) {
        Grey dst(6, 6, 9);
        // Destination x reads source x + 2. Column 3 reads source column 5, which nearest accepts,
        // while bilinear would need column 6 and so leaves the 9.
        warp(src, dst, matrix(1, 0, 2, 0, 1, 0), method | 16, 5);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                // Bilinear needs the pixel to the right and below inside too.
                const bool inside = method == 0 ? x + 2 < 6 : (x + 2 < 5 && y < 5);
                ASSERT_EQ(inside ? src.at(y, x + 2) : 9, dst.at(y, x)) << method << " at " << y << "," << x;
            }
        }
    }
}

TEST(Warp, UnimplementedMethodsLeaveDestination) {
    const Grey src = randomImage(5, 5, 16);
    for (int method : {5, 6, 7}) {
        Grey dst(5, 5, 42);
        // The warp returns 0 although nothing is written, so the return value does not tell a
        // caller that the method was ignored. remap returns -1 for an unknown method.
        EXPECT_EQ(0, warp(src, dst, matrix(1, 0, 0, 0, 1, 0), method, 0));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(42, dst.at(y, x));
    }
}

TEST(Warp, Preconditions) {
    Grey src = randomImage(5, 5, 17);
    Grey dst(5, 5, 0);
    // Working in place is refused, because later pixels would read source values already
    // overwritten. The view below shares the same memory and is refused for the same reason,
    // though it is a different object.
    EXPECT_THROW(warp(src, src, matrix(1, 0, 0, 0, 1, 0), 1, 0), vyn::VYNAssertException);
    Grey view(src, vyn::Rect_<int>(1, 1, 3, 3));
    EXPECT_THROW(warp(src, view, matrix(1, 0, 0, 0, 1, 0), 1, 0), vyn::VYNAssertException);
    Mat_<double, 1> small(2, 2, 0);
    EXPECT_THROW(warp(src, dst, small, 1, 0), vyn::VYNAssertException);
    Grey empty;
    EXPECT_THROW(warp(empty, dst, matrix(1, 0, 0, 0, 1, 0), 1, 0), vyn::VYNAssertException);
    EXPECT_THROW(warp(src, empty, matrix(1, 0, 0, 0, 1, 0), 1, 0), vyn::VYNAssertException);
}

TEST(Warp, WritesIntoViewOnly) {
    const Grey src = randomImage(8, 8, 18);
    Grey canvas(10, 12, 3);
    // The view starts at column 2, row 1, leaving a margin of 2 columns on each side and 1 row
    // above and below, filled with 3.
    Grey view(canvas, vyn::Rect_<int>(2, 1, 8, 8));
    warp(src, view, matrix(1, 0, 0, 0, 1, 0), 1, 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool in = y >= 1 && y < 9 && x >= 2 && x < 10;
            ASSERT_EQ(in ? src.at(y - 1, x - 2) : 3, canvas.at(y, x)) << y << "," << x;
        }
    }
}

// Vector and scalar paths agree bit for bit on random images and matrices,
// including maps that saturate the 16-bit positions.
TEST(Warp, VectorAndScalarPathsAgree) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> angle(-180, 180), scale(0.3, 3), shift(-20, 20);
    for (int trial = 0; trial < 12; ++trial) {
        const int rows = 20 + static_cast<int>(rng() % 60), cols = 20 + static_cast<int>(rng() % 90);
        const Grey src = randomImage(rows, cols, 100 + trial);
        Mat_<double, 1> M(2, 3);
        vyn::getRotationMatrix2D(vyn::Point_<float>(cols / 2.f, rows / 2.f), angle(rng), scale(rng), M);
        // Two trials out of three get some shear, so the matrix is not always a pure rotation with
        // scale.
        M.at(0, 1) += 0.1 * (trial % 3);
        M.at(0, 2) += shift(rng);
        int inverse = 0;
        if (trial == 10) {  // column offsets saturate and the sums wrap
            M = matrix(1e7, 0, 0, 0, 1, 0);
            inverse = 16;
        }
        if (trial == 11) {  // positions far outside the 16-bit range
            M = matrix(1e4, 0, 0, 0, 1, -1e6);
            inverse = 16;
        }
        const int drows = 30 + static_cast<int>(rng() % 50), dcols = 30 + static_cast<int>(rng() % 80);
        for (int method = 0; method <= 4; ++method) {
            for (int border = 0; border <= 5; ++border) {
                // Equal fills matter for border 5 and for pixels left alone: both images then keep
                // the same 77.
                Grey a(drows, dcols, 77), b(drows, dcols, 77);
                {
                    // The inner scopes end each guard before the next one starts, so the old
                    // setting is restored between the two runs.
                    VectorPathGuard on(true);
                    warp(src, a, M, method | inverse, border, 123);
                }
                {
                    VectorPathGuard off(false);
                    warp(src, b, M, method | inverse, border, 123);
                }
                ASSERT_TRUE(sameImage(a, b)) << "trial " << trial << " method " << method << " border " << border;
            }
        }
    }
}

// ---------------------------------------------------------------- remap

struct RemapCase {
    // Methods run from 0 to 4 and border types from 0 to 5; type 5 leaves destination pixels as
    // they were.
    int method;
    int border;
};

// Readable in test listings and failure messages.
void PrintTo(const RemapCase& c, std::ostream* os) { *os << "method " << c.method << ", border " << c.border; }

class RemapTest : public ::testing::TestWithParam<RemapCase> {};

// Random positions in and around small sources, random (and out-of-range)
// sub-pixel indices: every pixel follows the kernel and border rules.
TEST_P(RemapTest, FollowsKernelAndBorderRules) {
    const RemapCase rc = GetParam();
    // Border types stay below 10, so each pair of method and border gets a seed of its own and a
    // failure can be repeated.
    std::mt19937 rng(static_cast<uint32_t>(rc.method * 10 + rc.border));
    // The 1x1 and 2x3 sources are smaller than the 4 and 8 tap kernels, so positions have to be
    // folded back more than once.
    for (const auto& size : std::vector<std::pair<int, int>>{{9, 11}, {1, 1}, {2, 3}, {12, 5}}) {
        const Grey src = randomImage(size.first, size.second, rng());
        const int rows = 13, cols = 29;
        Mat_<short, 2> map1(rows, cols);
        Mat_<unsigned short, 1> map2(rows, cols);
        Grey dst(rows, cols);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                // Runs of inside positions as well as scattered outside ones.
                const bool near = rng() % 3 != 0;
                const int pad = near ? 0 : 12;
                // Near positions run from 0 to cols inclusive, one past the last column, so the
                // edge is met even there. Others run from -12 to cols + 12. The remainder is cast
                // to int before pad is subtracted so that negative positions come out right.
                map1.at(y, x, 0) = static_cast<short>(static_cast<int>(rng() % (src.cols + 2 * pad + 1)) - pad);
                map1.at(y, x, 1) = static_cast<short>(static_cast<int>(rng() % (src.rows + 2 * pad + 1)) - pad);
                // The full 16 bits are used on purpose: remap must take the low ten, as the
                // reference does.
                map2.at(y, x) = static_cast<unsigned short>(rng());
                dst.at(y, x) = static_cast<unsigned char>(rng());
            }
        }
        // Taken before the call, because under border 5 the expected value of a skipped pixel is
        // what the destination held earlier.
        const Grey before = Grey(dst);
        if (rc.method == 0) {
            // Nearest takes an empty second map. The border colour 200.4 becomes the byte 200,
            // which is the value handed to the reference.
            EXPECT_EQ(0, vyn::remap(src, dst, map1, Mat_<float, 1>(), 0, rc.border, vyn::Scalar_<double>(200.4)));
        } else {
            EXPECT_EQ(0, vyn::remap(src, dst, map1, map2, rc.method, rc.border, vyn::Scalar_<double>(200.4)));
        }
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                const int expected = refRemapPixel(src, rc.method, map1.at(y, x, 0), map1.at(y, x, 1), map2.at(y, x),
                                                   rc.border, 200, before.at(y, x));
                ASSERT_EQ(expected, dst.at(y, x)) << "src " << size.first << "x" << size.second << " at " << y << ","
                                                  << x << " pos " << map1.at(y, x, 0) << "," << map1.at(y, x, 1);
            }
        }
    }
}

std::vector<RemapCase> allRemapCases() {
    std::vector<RemapCase> v;
    // Gives 5 * 6 = 30 cases.
    for (int m = 0; m <= 4; ++m)
        for (int b = 0; b <= 5; ++b) v.push_back({m, b});
    return v;
}

INSTANTIATE_TEST_SUITE_P(AllModes, RemapTest, ::testing::ValuesIn(allRemapCases()),
                         [](const ::testing::TestParamInfo<RemapCase>& info) {
                             return "method" + std::to_string(info.param.method) + "_border" +
                                    std::to_string(info.param.border);
                         });

// Hand-checked values of each border rule with nearest and bilinear reads.
TEST(Remap, BorderRulesOnARow) {
    const Grey src = fromRows({{10, 20, 30, 40}});
    struct Case {
        int border;
        int expected[4];  // positions -2, -1, 4, 5
    };
    // Traced for border 4 with four pixels (period 6): -2 becomes 4 and then 6 - 4 = 2, value 30;
    // 5 becomes 6 - 5 = 1, value 20.
    const Case cases[] = {{0, {99, 99, 99, 99}},
                          {1, {10, 10, 40, 40}},
                          {2, {20, 10, 40, 30}},
                          {3, {30, 40, 10, 20}},
                          {4, {30, 20, 30, 20}}};
    const int xs[4] = {-2, -1, 4, 5};
    for (const Case& c : cases) {
        Mat_<short, 2> map1(1, 4);
        for (int i = 0; i < 4; ++i) {
            map1.at(0, i, 0) = static_cast<short>(xs[i]);
            // The row stays inside, so the horizontal rule alone decides the result.
            map1.at(0, i, 1) = 0;
        }
        Grey dst(1, 4, 0);
        vyn::remap(src, dst, map1, Mat_<float, 1>(), 0, c.border, vyn::Scalar_<double>(99));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.expected[i], dst.at(0, i)) << "border " << c.border << " x " << xs[i];
    }
}

TEST(Remap, BilinearEdgeMixesBorderValue) {
    const Grey src = fromRows({{10, 20, 30, 40}, {50, 60, 70, 80}});
    Mat_<short, 2> map1(1, 3);
    Mat_<unsigned short, 1> map2(1, 3, 16);  // half a pixel to the right
    const int xs[3] = {-1, 1, 3};
    for (int i = 0; i < 3; ++i) {
        map1.at(0, i, 0) = static_cast<short>(xs[i]);
        map1.at(0, i, 1) = 1;
    }
    Grey dst(1, 3, 0);
    // The second kernel row lies below the image, but its weight is 0 as there is no vertical
    // fraction. The border colour 100 therefore enters from the left or right side only.
    vyn::remap(src, dst, map1, map2, 1, 0, vyn::Scalar_<double>(100));
    EXPECT_EQ(75, dst.at(0, 0));  // (100 + 50) / 2
    EXPECT_EQ(65, dst.at(0, 1));  // (60 + 70) / 2, bottom row: not wholly inside
    EXPECT_EQ(90, dst.at(0, 2));  // (80 + 100) / 2
    // With the edge repeated, both taps at -1 and 0 read 50, and those at 3 and 4 read 80, so the
    // border colour has no effect.
    vyn::remap(src, dst, map1, map2, 1, 1, vyn::Scalar_<double>(100));
    EXPECT_EQ(50, dst.at(0, 0));
    EXPECT_EQ(80, dst.at(0, 2));
}

TEST(Remap, UnknownMethodLeavesDestination) {
    const Grey src = randomImage(4, 4, 19);
    Mat_<short, 2> map1(2, 2, 0);
    Mat_<unsigned short, 1> map2(2, 2, 0);
    for (int method : {7, 5, -1}) {
        Grey dst(2, 2, 33);
        EXPECT_EQ(-1, vyn::remap(src, dst, map1, map2, method, 0, vyn::Scalar_<double>(0)));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(33, dst.at(i / 2, i % 2));
    }
}

TEST(Remap, Preconditions) {
    const Grey src = randomImage(4, 4, 20);
    Mat_<short, 2> map1(2, 2, 0);
    // One column more than the position map; the two maps must agree in size.
    Mat_<unsigned short, 1> map2(2, 3, 0);
    Grey dst(2, 2, 0);
    const vyn::Scalar_<double> v(0);
    EXPECT_THROW(vyn::remap(src, dst, map1, map2, 1, 0, v), vyn::VYNAssertException);
    // Nearest has no use for sub-pixel indices, so a second map that is not empty is refused even
    // when its size fits.
    Mat_<float, 1> fmap(2, 2, 0.f);
    EXPECT_THROW(vyn::remap(src, dst, map1, fmap, 0, 0, v), vyn::VYNAssertException);
    EXPECT_THROW(vyn::remap(src, dst, Mat_<short, 2>(), Mat_<float, 1>(), 0, 0, v), vyn::VYNAssertException);
    // The destination must have the size of the map, not of the source.
    Grey bigger(3, 3, 0);
    EXPECT_THROW(vyn::remap(src, bigger, map1, Mat_<float, 1>(), 0, 0, v), vyn::VYNAssertException);
    EXPECT_THROW(vyn::remap(Grey(), dst, map1, Mat_<float, 1>(), 0, 1, v), vyn::VYNAssertException);
    Grey same(src);
    // The view shares memory with the source, which is refused as in the warp.
    Grey view(same, vyn::Rect_<int>(0, 0, 2, 2));
    EXPECT_THROW(vyn::remap(same, view, map1, Mat_<float, 1>(), 0, 0, v), vyn::VYNAssertException);
}

TEST(Remap, UnknownBorderTypeThrowsOnlyNearTheEdge) {
    const Grey src = randomImage(6, 6, 21);
    // The fill goes to both channels, so the position is x = 2, y = 2.
    Mat_<short, 2> inside(1, 1, 2);
    Grey dst(1, 1, 0);
    // The border type is consulted when a position leaves the image. A wrong type can go unnoticed
    // for as long as the positions stay inside.
    EXPECT_EQ(0, vyn::remap(src, dst, inside, Mat_<float, 1>(), 0, 9, vyn::Scalar_<double>(0)));
    EXPECT_EQ(src.at(2, 2), dst.at(0, 0));
    Mat_<short, 2> outside(1, 1, -1);
    EXPECT_THROW(vyn::remap(src, dst, outside, Mat_<float, 1>(), 0, 9, vyn::Scalar_<double>(0)),
                 vyn::VYNErrorException);
    EXPECT_THROW(vyn::remap(src, dst, outside, Mat_<float, 1>(), 0, 16, vyn::Scalar_<double>(0)),
                 vyn::VYNErrorException);
}

TEST(Remap, EmptyIndexMapMeansIntegerPositions) {
    const Grey src = randomImage(8, 8, 22);
    Mat_<short, 2> map1(1, 3);
    const int pos[3][2] = {{2, 3}, {5, 1}, {0, 6}};
    for (int i = 0; i < 3; ++i) {
        map1.at(0, i, 0) = static_cast<short>(pos[i][0]);
        map1.at(0, i, 1) = static_cast<short>(pos[i][1]);
    }
    for (int method : {1, 2, 4}) {
        Grey dst(1, 3, 0);
        // Without an index map the wide methods behave as if the sub-pixel index were 0. Position
        // (0, 6) has kernel taps off the image for methods 2 and 4; their weight is 0, so the
        // mirrored pixels do not change the copy.
        vyn::remap(src, dst, map1, Mat_<float, 1>(), method, 4, vyn::Scalar_<double>(0));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(src.at(pos[i][1], pos[i][0]), dst.at(0, i)) << method;
    }
}

}  // namespace

}  // namespace vyn_warp_test
