// Filter engine, separable linear filters, Sobel and the box mean, against
// naive references written here.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/morph.h"

namespace vyn_filter_test {

using vyn::Mat_;
typedef Mat_<unsigned char, 1> Grey;
typedef Mat_<float, 1> Floats;

namespace {

// Source pixel with the border rule on both axes; the constant border reads 0.
float pixelOrBorder(const Grey& src, int y, int x, int border) {
    // The image edge is handled on each axis separately: borderInterpolate maps an outside index
    // back into the image, or gives a negative value when the pixel belongs to the constant
    // border. A corner pixel reads 0 as soon as one of its axes says so.
    const int yy = vyn::borderInterpolate(y, src.rows, border);
    const int xx = vyn::borderInterpolate(x, src.cols, border);
    if (yy < 0 || xx < 0) return 0.f;
    return src.at(yy, xx);
}

// Row pass then column pass, each summed in kernel order as the filters do.
Floats naiveSepFilter(const Grey& src, const std::vector<float>& kx, const std::vector<float>& ky, int ax, int ay,
                      float delta, int border) {
    Floats out(src.rows, src.cols);
    const int nx = static_cast<int>(kx.size()), ny = static_cast<int>(ky.size());
    for (int y = 0; y < src.rows; y++)
        for (int x = 0; x < src.cols; x++) {
            float acc = 0;
            for (int j = 0; j < ny; j++) {
                const int sy = y + j - ay;
                float rowSum;
                // Such a row counts as zero without running the row kernel, so kx plays no part in
                // it.
                if (vyn::borderInterpolate(sy, src.rows, border) < 0) {
                    rowSum = 0;  // the constant row
                } else {
                    rowSum = kx[0] * pixelOrBorder(src, sy, x - ax, border);
                    for (int i = 1; i < nx; i++) rowSum += kx[i] * pixelOrBorder(src, sy, x + i - ax, border);
                }
                // delta enters with the first tap, not after the sum. Float addition is not
                // associative, so adding it last could round differently once the coefficients are
                // fractions.
                acc = j == 0 ? delta + ky[0] * rowSum : acc + ky[j] * rowSum;
            }
            out.at(y, x) = acc;
        }
    return out;
}

// Makes a 1 x n row or an n x 1 column matrix. The fill goes through ptr(0)[i] in both shapes,
// which relies on the one-float rows of a column lying directly one after another.
Floats kernelOf(const std::vector<float>& k, bool column) {
    Floats m(column ? static_cast<int>(k.size()) : 1, column ? 1 : static_cast<int>(k.size()));
    for (size_t i = 0; i < k.size(); i++) m.ptr(0)[i] = k[i];
    return m;
}

// Runs fn at every vector level this processor has and checks that each
// gives the scalar level's bytes.
template <typename Fn>
void expectSameAtEveryLevel(Fn fn) {
    // The level is process-wide state read by the filters, so it is saved here and put back at the
    // end; otherwise later tests would run at the last level tried.
    const int saved = vyn::simdLevel();
    vyn::setSimdLevel(vyn::SIMD_SCALAR);
    // fn runs once per level, so it has to build its own output buffers and return a value
    // comparable with ==. Reusing a buffer could let one level's result hide a pixel that another
    // level failed to write.
    const auto scalar = fn();
    for (int level = vyn::SIMD_SSE2; level <= vyn::maxSimdLevel(); level++) {
        vyn::setSimdLevel(level);
        EXPECT_EQ(fn(), scalar) << "vector level " << level;
    }
    vyn::setSimdLevel(saved);
}

// ---------------------------------------------------------------- separable filtering

struct SepCase {
    int rows, cols, ksize, border;
};

// Becomes part of the test name, where GoogleTest accepts only letters, digits and underscores.
// All four fields go in, because names within a suite must be unique: {9, 13, 3, 4} gives
// 9x13_k3_border4.
std::string sepCaseText(const SepCase& c) {
    return std::to_string(c.rows) + "x" + std::to_string(c.cols) + "_k" + std::to_string(c.ksize) + "_border" +
           std::to_string(c.border);
}

std::string sepCaseName(const testing::TestParamInfo<SepCase>& info) { return sepCaseText(info.param); }

// GoogleTest finds this overload by argument-dependent lookup and prints the readable text on a
// failure instead of the struct's raw bytes.
void PrintTo(const SepCase& c, std::ostream* os) { *os << sepCaseText(c); }

class SepFilterTest : public testing::TestWithParam<SepCase> {};

// Compares sepFilter2D with naiveSepFilter for anchors at both ends of the kernel and, for the
// longer kernels, between them.
TEST_P(SepFilterTest, MatchesTheNaiveSumForEveryAnchor) {
    const SepCase c = GetParam();
    // The seed comes from the case itself, so a failing case gets the same pixels when it is run
    // alone.
    const Grey src = vyntest::randomBytes(c.rows, c.cols, 17u + c.ksize * 31u + c.rows);
    // Integer kernels keep every sum exact, so the comparison can be exact.
    std::vector<float> kx, ky;
    // Five taps give kx = -2, 0, 2, -1, 1 and ky = 1, 4, 3, 2, 1. With seven taps the absolute
    // values add up to 8 and 18, so no sum exceeds 8 * 18 * 255 = 36720, and that plus the delta
    // of 0.5 is exact in a float.
    for (int i = 0; i < c.ksize; i++) {
        kx.push_back(static_cast<float>((i * 7) % 5 - 2));
        ky.push_back(static_cast<float>((i * 3) % 4 + 1));
    }
    // For ksize 5 the step is 2, so ax takes 0, 2, 4 and ay takes 4, 2, 0. The max with 1 matters
    // for ksize 1, where ksize / 2 is 0 and the loops would not end.
    for (int ax = 0; ax < c.ksize; ax += std::max(1, c.ksize / 2))
        for (int ay = c.ksize - 1; ay >= 0; ay -= std::max(1, c.ksize / 2)) {
            Floats dst(c.rows, c.cols, 0);
            vyn::sepFilter2D(src, dst, kernelOf(kx, false), kernelOf(ky, true), vyn::Point(ax, ay), 0.5, c.border);
            const Floats ref = naiveSepFilter(src, kx, ky, ax, ay, 0.5f, c.border);
            ASSERT_EQ(vyntest::pixels(dst), vyntest::pixels(ref)) << "anchor " << ax << "," << ay;
        }
}

// Four border codes, six kernel lengths and four image sizes make 96 cases. Code 3 is left out
// because sepFilter2D refuses it, as SepFilterRefusesBadArguments checks.
std::vector<SepCase> sepCases() {
    std::vector<SepCase> out;
    for (int border : {0, 1, 2, 4})
        for (int k : {1, 2, 3, 4, 5, 7}) {
            out.push_back({9, 13, k, border});
            // With seven taps up to six of them fall outside on each axis, so the border rule has
            // to cope with distances far larger than the image.
            out.push_back({1, 1, k, border});  // one pixel
            out.push_back({1, 23, k, border}); // one row
            out.push_back({21, 2, k, border}); // very thin
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(VynFilter, SepFilterTest, testing::ValuesIn(sepCases()), sepCaseName);

// The side taps are 0, so the border code has no influence and the output is the source plus 0.5,
// which a float holds exactly for every byte.
TEST(VynFilter, SepFilterIdentityKernelAddsDelta) {
    const Grey src = vyntest::randomBytes(6, 7, 3);
    Floats dst(6, 7, 0);
    vyn::sepFilter2D(src, dst, kernelOf({0, 1, 0}, false), kernelOf({0, 1, 0}, true), vyn::Point(-1, -1), 0.5, 4);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 7; x++) ASSERT_EQ(dst.at(y, x), src.at(y, x) + 0.5f);
}

// The default anchor is (ksize - 1) / 2: 1 for the four taps of kx and 0 for the two of ky. Using
// ksize / 2 would give 2 and 1. Neither kernel is symmetric, so a shifted anchor changes the sums.
TEST(VynFilter, DefaultAnchorOfAnEvenKernelIsLeftOfCentre) {
    const Grey src = vyntest::randomBytes(7, 9, 12);
    Floats byDefault(7, 9, 0);
    const std::vector<float> kx = {1, 2, 4, 8}, ky = {1, 3};
    vyn::sepFilter2D(src, byDefault, kernelOf(kx, false), kernelOf(ky, true), vyn::Point(-1, -1), 0, 1);
    EXPECT_EQ(vyntest::pixels(byDefault), vyntest::pixels(naiveSepFilter(src, kx, ky, 1, 0, 0.f, 1)));
}

TEST(VynFilter, SepFilterOfAViewReadsOnlyTheView) {
    // A view inside a larger image: the filter must treat the view's edges
    // as image edges (it wraps exactly the view's rows).
    const Grey big = vyntest::randomBytes(20, 30, 5);
    const Grey view(big, vyn::Rect(4, 3, 11, 9));
    // dense holds the view's pixels without the surrounding ones of big. If the filter read across
    // the view's edge, a would pick up neighbours that b does not have.
    Grey dense;
    view.copyTo(dense);
    Floats a(9, 11, 0), b(9, 11, 0);
    vyn::sepFilter2D(view, a, kernelOf({1, 2, 1}, false), kernelOf({1, 0, -1}, true), vyn::Point(-1, -1), 0, 1);
    vyn::sepFilter2D(dense, b, kernelOf({1, 2, 1}, false), kernelOf({1, 0, -1}, true), vyn::Point(-1, -1), 0, 1);
    EXPECT_EQ(vyntest::bits(a), vyntest::bits(b));
}

TEST(VynFilter, SepFilterRefusesBadArguments) {
    const Grey src = vyntest::randomBytes(5, 5, 1);
    Floats dst(5, 5, 0), small(4, 5, 0);
    const Floats k = kernelOf({1, 2, 1}, false);
    // A destination of another size would be overrun.
    EXPECT_THROW(vyn::sepFilter2D(src, small, k, k, vyn::Point(-1, -1), 0, 4), vyn::VYNAssertException);
    // Wrapping rows is not served.
    EXPECT_THROW(vyn::sepFilter2D(src, dst, k, k, vyn::Point(-1, -1), 0, 3), vyn::VYNAssertException);
    // An unknown border code ends in VYNErrorException, a different type from the assertions
    // raised by the other bad arguments.
    EXPECT_THROW(vyn::sepFilter2D(src, dst, k, k, vyn::Point(-1, -1), 0, 7), vyn::VYNErrorException);
    // A three-tap kernel has anchors 0 to 2, so x = 3 lies just past the end.
    EXPECT_THROW(vyn::sepFilter2D(src, dst, k, k, vyn::Point(3, 1), 0, 4), vyn::VYNAssertException);
}

// ---------------------------------------------------------------- kernel type

TEST(VynFilter, KernelTypeClassifiesSymmetryAndSmoothness) {
    // SMOOTH goes with coefficients that add up to 1, here 0.25 + 0.5 + 0.25. INTEGER is missing
    // because they are fractions.
    EXPECT_EQ(vyn::getKernelType(kernelOf({0.25f, 0.5f, 0.25f}, false), vyn::Point(1, 0)),
              vyn::KERNEL_SYMMETRICAL | vyn::KERNEL_SMOOTH);
    EXPECT_EQ(vyn::getKernelType(kernelOf({-1, 0, 1}, false), vyn::Point(1, 0)),
              vyn::KERNEL_ASYMMETRICAL | vyn::KERNEL_INTEGER);
    // Symmetric and integer, but the sum is 16 and not 1, so SMOOTH must stay off.
    EXPECT_EQ(vyn::getKernelType(kernelOf({3, 10, 3}, true), vyn::Point(0, 1)),
              vyn::KERNEL_SYMMETRICAL | vyn::KERNEL_INTEGER);
    // Off-centre anchor: no symmetry flags at all.
    EXPECT_EQ(vyn::getKernelType(kernelOf({0.25f, 0.5f, 0.25f}, false), vyn::Point(0, 0)), vyn::KERNEL_SMOOTH);
    // A single 1 meets all three conditions at once: it mirrors onto itself, sums to 1 and is
    // whole.
    EXPECT_EQ(vyn::getKernelType(kernelOf({1}, false), vyn::Point(0, 0)),
              vyn::KERNEL_SYMMETRICAL | vyn::KERNEL_SMOOTH | vyn::KERNEL_INTEGER);
}

// ---------------------------------------------------------------- Sobel

TEST(VynFilter, SobelOfAStepIsSixteenAtTheEdge) {
    Grey step(6, 10, 0);
    for (int y = 0; y < 6; y++)
        for (int x = 5; x < 10; x++) step.at(y, x) = 1;
    Floats gx(6, 10, 0), gy(6, 10, 0);
    vyn::Sobel(step, gx, 1, 0, 0, 4);
    vyn::Sobel(step, gy, 0, 1, 0, 4);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++) {
            EXPECT_EQ(gx.at(y, x), (x == 4 || x == 5) ? 16.f : 0.f) << x << "," << y;
            EXPECT_EQ(gy.at(y, x), 0.f);
        }
}

TEST(VynFilter, SobelIsZeroOnAConstantImageAndChecksOrders) {
    const Grey flat(7, 9, 77);
    // Filled with 1 so that a pixel Sobel failed to write would show up in the check for 0.
    Floats g(7, 9, 1);
    vyn::Sobel(flat, g, 0, 1, 0, 4);
    for (float v : vyntest::pixels(g)) EXPECT_EQ(v, 0.f);
    EXPECT_THROW(vyn::Sobel(flat, g, 0, 0, 0, 4), vyn::VYNAssertException);
    EXPECT_THROW(vyn::Sobel(flat, g, 1, 1, 0, 4), vyn::VYNAssertException);
    // The orders -1 and 2 add up to 1 just like the valid pairs, so a check of the sum alone would
    // let them through.
    EXPECT_THROW(vyn::Sobel(flat, g, -1, 2, 0, 4), vyn::VYNAssertException);
}

// gy swaps the two kernels of gx, and delta is 2. The largest possible sum, 16 * 255 + 2 = 4082,
// is exact in a float, so the values can be compared for equality.
TEST(VynFilter, SobelMatchesTheNaiveFilterInBothDirections) {
    for (int border : {0, 1, 2, 4}) {
        const Grey src = vyntest::randomBytes(15, 37, 9u + border);
        Floats gx(15, 37, 0), gy(15, 37, 0);
        vyn::Sobel(src, gx, 1, 0, 2.0, border);
        vyn::Sobel(src, gy, 0, 1, 2.0, border);
        EXPECT_EQ(vyntest::pixels(gx), vyntest::pixels(naiveSepFilter(src, {-1, 0, 1}, {3, 10, 3}, 1, 1, 2.f, border)));
        EXPECT_EQ(vyntest::pixels(gy), vyntest::pixels(naiveSepFilter(src, {3, 10, 3}, {-1, 0, 1}, 1, 1, 2.f, border)));
    }
}

TEST(VynFilter, VectorLoopsGiveTheScalarResults) {
    // Widths around the vector lengths exercise the tails.
    for (int cols : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 64, 70}) {
        const Grey src = vyntest::randomBytes(5, cols, 100u + cols);
        expectSameAtEveryLevel([&] {
            Floats gx(5, cols, 0), gy(5, cols, 0), gen(5, cols, 0);
            vyn::Sobel(src, gx, 1, 0, 0, 4);
            vyn::Sobel(src, gy, 0, 1, 0.25, 1);
            // General row and column filters with fractional coefficients.
            vyn::sepFilter2D(src, gen, kernelOf({0.1f, -0.7f, 0.3f, 1.9f, 0.05f}, false),
                             kernelOf({0.3f, 0.2f, -1.5f, 0.7f}, true), vyn::Point(-1, -1), 0.125, 2);
            // The three outputs are joined into one vector for a single comparison. Each takes 5 *
            // cols entries in the order gx, gy, gen, so the index of a mismatch tells which filter
            // differs.
            std::vector<uint32_t> all = vyntest::bits(gx);
            for (uint32_t b : vyntest::bits(gy)) all.push_back(b);
            for (uint32_t b : vyntest::bits(gen)) all.push_back(b);
            return all;
        });
    }
}

// ---------------------------------------------------------------- box mean

Grey naiveBlur(const Grey& src, int k) {
    Grey out(src.rows, src.cols);
    const int r = k / 2;
    for (int y = 0; y < src.rows; y++)
        for (int x = 0; x < src.cols; x++) {
            int s = 0;
            for (int dy = -r; dy <= r; dy++)
                for (int dx = -r; dx <= r; dx++) s += src.at(std::clamp(y + dy, 0, src.rows - 1), std::clamp(x + dx, 0, src.cols - 1));
            out.at(y, x) = static_cast<unsigned char>(std::floor(static_cast<double>(s) / (k * k) + 0.5));
        }
    return out;
}

TEST(VynFilter, BlurIsTheRoundedReplicatedMean) {
    for (int k : {3, 5, 7})
        for (auto size : {std::pair{1, 1}, std::pair{1, 9}, std::pair{8, 1}, std::pair{11, 14}}) {
            Grey src = vyntest::randomBytes(size.first, size.second, 40u + k);
            Grey dst(size.first, size.second, 0);
            EXPECT_EQ(blur(src, dst, k), 1);
            EXPECT_EQ(vyntest::pixels(dst), vyntest::pixels(naiveBlur(src, k))) << k;
            // In place gives the same.
            Grey same = src;
            // A filter writing over its input must not read pixels it has already blurred. dst was
            // filled before this call and serves as the reference.
            blur(same, same, k);
            EXPECT_EQ(vyntest::pixels(same), vyntest::pixels(dst));
        }
}

TEST(VynFilter, BlurEdgeCases) {
    Grey one(1, 1, 200), out(1, 1, 0);
    blur(one, out, 3);
    EXPECT_EQ(out.at(0, 0), 200);
    // For the left pixel each window row is 10 + 10 + 13 = 33, three rows make 99, and 99 / 9 =
    // 11. The right one gets 10 + 13 + 13 = 36 per row, hence 108 / 9 = 12.
    Grey pair = vyntest::fromRows<unsigned char>({{10, 13}});
    Grey res(1, 2, 0);
    blur(pair, res, 3);
    EXPECT_EQ(vyntest::pixels(res), (std::vector<unsigned char>{11, 12}));
    // An odd size is not enough: 1 and -3 are refused along with the even 4 and 0.
    for (int bad : {4, 1, -3, 0}) EXPECT_THROW(blur(pair, res, bad), vyn::VYNAssertException);
    Grey wrong(2, 2, 0);
    EXPECT_THROW(blur(pair, wrong, 3), vyn::VYNAssertException);
}

TEST(VynFilter, BlurSumsDoNotOverflowOnLargeBrightImages) {
    // 3000 x 3000 pixels of 255 add up past 2^31 in the integral image; the
    // window sums must stay exact.
    Grey bright(3000, 3000, 255);
    blur(bright, bright, 3);
    // Of the nine samples only the bottom right one lies where the sum from the top left corner
    // has passed 2^31, so it is the one that exposes an overflow.
    for (int y : {0, 1500, 2999})
        for (int x : {0, 1700, 2999}) ASSERT_EQ(bright.at(y, x), 255) << y << "," << x;
}

// ---------------------------------------------------------------- engine

TEST(VynFilterEngine, RefusesWrapColumnsAndFloatTwoDimensionalFilters) {
    const vyn::Ptr<vyn::BaseRowFilter> rowF = vyn::getLinearRowFilter(0, 5, kernelOf({1, 1, 1}, false), 1, 0);
    const vyn::Ptr<vyn::BaseColumnFilter> colF = vyn::getLinearColumnFilter(5, 5, kernelOf({1, 1, 1}, false), 1, 0);
    // The fourth argument is the border within a row and the fifth the one across rows. Rows are
    // fed from top to bottom, so wrapping across rows would need the last rows before they arrive.
    EXPECT_THROW(vyn::LinearFilterEngine(vyn::Ptr<vyn::BaseFilter>(), rowF, colF, 3, 3, vyn::Scalar()),
                 vyn::VYNAssertException);
    // Wrapping columns within a row is fine.
    EXPECT_NO_THROW(vyn::LinearFilterEngine(vyn::Ptr<vyn::BaseFilter>(), rowF, colF, 3, 1, vyn::Scalar()));
    Grey cross(3, 3, 0);
    vyn::getStructuringElement(cross, vyn::MORPH_CROSS, vyn::Size(3, 3));
    const vyn::Ptr<vyn::BaseFilter> f2d = vyn::getMorphologyFilter<unsigned char, 1>(1, cross, vyn::Point(-1, -1));
    EXPECT_THROW(vyn::LinearFilterEngine(f2d, vyn::Ptr<vyn::BaseRowFilter>(), vyn::Ptr<vyn::BaseColumnFilter>(), 1, 1,
                                         vyn::Scalar()),
                 vyn::VYNAssertException);
    // The same arguments pass here, so the refusal above comes from the linear engine and not from
    // the filter itself.
    EXPECT_NO_THROW(vyn::MorphFilterEngine(f2d, vyn::Ptr<vyn::BaseRowFilter>(), vyn::Ptr<vyn::BaseColumnFilter>(), 1,
                                           1, vyn::Scalar()));
    // Missing separable filters.
    EXPECT_THROW(vyn::LinearFilterEngine(vyn::Ptr<vyn::BaseFilter>(), rowF, vyn::Ptr<vyn::BaseColumnFilter>(), 1, 1,
                                         vyn::Scalar()),
                 vyn::VYNAssertException);
}

// The kernel 1, 0, 0 with anchor 1 copies the left neighbour, so column 0 shows the border value
// as the engine stored it: 300 becomes 255, -3 becomes 0 and 7.4 becomes 7. Column 1 still reads
// the source's 100.
TEST(VynFilterEngine, ConstantBorderValueIsRoundedAndSaturated) {
    const Grey src(3, 4, 100);
    for (auto [value, expected] : {std::pair{300.0, 255.f}, std::pair{-3.0, 0.f}, std::pair{7.4, 7.f}}) {
        auto rowF = vyn::getLinearRowFilter(0, 5, kernelOf({1, 0, 0}, false), 1, 0);  // picks the left neighbour
        // A single column tap stays inside the image, so only the row border can affect the
        // result.
        auto colF = vyn::getLinearColumnFilter(5, 5, kernelOf({1}, false), 0, 0);
        vyn::LinearFilterEngine e(vyn::Ptr<vyn::BaseFilter>(), rowF, colF, 0, 1, vyn::Scalar(value));
        Floats dst(3, 4, -1);
        e.apply(src, dst);
        for (int y = 0; y < 3; y++) {
            EXPECT_EQ(dst.at(y, 0), expected);
            EXPECT_EQ(dst.at(y, 1), 100.f);
        }
    }
}

TEST(VynFilterEngine, EmptyRegionWritesNothingAndRowsCanBeFedInChunks) {
    const Grey src = vyntest::randomBytes(12, 9, 8);
    auto rowF = vyn::getLinearRowFilter(0, 5, kernelOf({1, 2, 3}, false), 1, 0);
    auto colF = vyn::getLinearColumnFilter(5, 5, kernelOf({1, 1, 1, 1, 1}, false), 2, 0);
    vyn::LinearFilterEngine e(vyn::Ptr<vyn::BaseFilter>(), rowF, colF, 4, 4, vyn::Scalar());
    Floats dst(12, 9, -1);
    // The region has width 0, so the -1 fill must survive. The same engine then runs twice more,
    // which also checks that an empty run leaves it usable.
    e.apply(src, dst, vyn::Rect(2, 2, 0, 5));
    for (float v : vyntest::pixels(dst)) EXPECT_EQ(v, -1.f);

    Floats whole(12, 9, 0), chunked(12, 9, 0);
    e.apply(src, whole);
    // Feed the rows three at a time.
    int y = e.start(src, vyn::Rect(0, 0, -1, -1), false);
    int written = 0;
    while (e.remainingInputRows() > 0) {
        const int n = std::min(3, e.remainingInputRows());
        // proceed returns the rows it wrote, which can differ from the rows fed. With five column
        // taps and anchor 2, output row y needs source row y + 2, so the first three rows yield at
        // most row 0. That is why the destination advances by written and the source by n.
        written += e.proceed(src.ptr(y), src.step, n, reinterpret_cast<unsigned char*>(chunked.ptr(written)),
                             chunked.step);
        y += n;
    }
    EXPECT_EQ(written, 12);
    EXPECT_EQ(vyntest::bits(chunked), vyntest::bits(whole));
}

TEST(VynFilterEngine, OneRowImageUsesItsRowForEveryTap) {
    const Grey src = vyntest::fromRows<unsigned char>({{1, 2, 3}});
    auto rowF = vyn::getLinearRowFilter(0, 5, kernelOf({1}, false), 0, 0);
    auto colF = vyn::getLinearColumnFilter(5, 5, kernelOf({1, 10, 100}, false), 1, 0);
    // Codes 4 and 1 map the missing rows above and below onto the one row, giving 1 + 10 + 100 =
    // 111 times the pixel. Under code 0 they read 0 and just the middle tap of 10 remains.
    for (auto [border, factor] : {std::pair{4, 111.f}, std::pair{1, 111.f}, std::pair{0, 10.f}}) {
        vyn::LinearFilterEngine e(vyn::Ptr<vyn::BaseFilter>(), rowF, colF, border, border, vyn::Scalar());
        Floats dst(1, 3, 0);
        e.apply(src, dst);
        EXPECT_EQ(vyntest::pixels(dst), (std::vector<float>{factor, 2 * factor, 3 * factor})) << border;
    }
}

}  // namespace

}  // namespace vyn_filter_test
