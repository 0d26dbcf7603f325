// Structuring elements, dilation and erosion against a naive reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/morph.h"

namespace vyn_morph_test {

using vyn::Mat_;
typedef Mat_<unsigned char, 1> Grey;

namespace {

// Size takes the width first and the matrix the row count first, hence the swapped arguments. A
// negative anchor stands for the centre.
Grey element(int shape, int w, int h, vyn::Point anchor = vyn::Point(-1, -1)) {
    Grey k(h, w);
    vyn::getStructuringElement(k, shape, vyn::Size(w, h), anchor);
    return k;
}

// Max (dilate) or min (erode) over the element's members, borders by the
// rule, the constant border reading `value`.
Grey naiveMorph(const Grey& src, const Grey& k, vyn::Point anchor, bool dilate, int border, int value) {
    Grey out(src.rows, src.cols);
    for (int y = 0; y < src.rows; y++)
        for (int x = 0; x < src.cols; x++) {
            // These start values are neutral: 0 cannot win a maximum and 255 cannot win a minimum,
            // so the first member read replaces them or equals them.
            int m = dilate ? 0 : 255;
            bool any = false;
            for (int i = 0; i < k.rows; i++)
                for (int j = 0; j < k.cols; j++) {
                    if (k.at(i, j) == 0) continue;
                    any = true;
                    // The anchor lies over the output pixel: with a 3-wide element and anchor.x =
                    // 1, output x = 0 and j = 0 read column -1. A negative index coming back from
                    // borderInterpolate means that the constant border supplies the pixel.
                    const int yy = vyn::borderInterpolate(y + i - anchor.y, src.rows, border);
                    const int xx = vyn::borderInterpolate(x + j - anchor.x, src.cols, border);
                    const int v = (yy < 0 || xx < 0) ? value : src.at(yy, xx);
                    m = dilate ? std::max(m, v) : std::min(m, v);
                }
            if (!any) {  // no member: the single position (0, 0)
                const int yy = vyn::borderInterpolate(y - anchor.y, src.rows, border);
                const int xx = vyn::borderInterpolate(x - anchor.x, src.cols, border);
                m = (yy < 0 || xx < 0) ? value : src.at(yy, xx);
            }
            out.at(y, x) = static_cast<unsigned char>(m);
        }
    return out;
}

// The operators are tried on all 65536 byte pairs, so an error in the saturation table behind them
// cannot hide.
TEST(VynMorph, SaturationTableGivesMinAndMaxOfEveryPair) {
    vyn::MinOp<unsigned char> mn;
    vyn::MaxOp<unsigned char> mx;
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) {
            ASSERT_EQ(mn(a, b), std::min(a, b));
            ASSERT_EQ(mx(a, b), std::max(a, b));
        }
    // The table is entered at the value plus 256: index 0 stands for -256 and clamps to 0, index
    // 300 for 44, and index 767 for 511, which clamps to 255.
    EXPECT_EQ(vyn::icvSaturate8u_cv[0], 0);
    EXPECT_EQ(vyn::icvSaturate8u_cv[300], 44);
    EXPECT_EQ(vyn::icvSaturate8u_cv[767], 255);
}

TEST(VynMorph, StructuringElementShapes) {
    // Read in rows of five: the ellipse is one pixel wide in its top and bottom rows and full in
    // the three between.
    EXPECT_EQ(vyntest::pixels(element(vyn::MORPH_ELLIPSE, 5, 5)),
              (std::vector<unsigned char>{0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(vyntest::pixels(element(vyn::MORPH_ELLIPSE, 3, 3)), (std::vector<unsigned char>{0, 1, 0, 1, 1, 1, 0, 1, 0}));
    // An ellipse one row high keeps just its centre column, unlike a rectangle of that size.
    EXPECT_EQ(vyntest::pixels(element(vyn::MORPH_ELLIPSE, 5, 1)), (std::vector<unsigned char>{0, 0, 1, 0, 0}));
    EXPECT_EQ(vyntest::pixels(element(vyn::MORPH_CROSS, 5, 3)),
              (std::vector<unsigned char>{0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0}));
    for (int shape : {0, 1, 2}) EXPECT_EQ(vyntest::pixels(element(shape, 1, 1)), (std::vector<unsigned char>{1}));
    Grey k(3, 3);
    // Shape codes end at 2, and an anchor of x = 3 lies one column past a 3-wide element.
    EXPECT_THROW(vyn::getStructuringElement(k, 3, vyn::Size(3, 3)), vyn::VYNAssertException);
    EXPECT_THROW(vyn::getStructuringElement(k, 0, vyn::Size(3, 3), vyn::Point(3, 0)), vyn::VYNAssertException);
    // Too few rows, or too narrow to hold a row: refused, never overrun.
    EXPECT_THROW(vyn::getStructuringElement(k, 0, vyn::Size(3, 4)), vyn::VYNAssertException);
    EXPECT_THROW(vyn::getStructuringElement(k, 0, vyn::Size(4, 3)), vyn::VYNAssertException);
}

// One run of the parameterized test: the element's shape code and size, the border code, the image
// size, and whether the source also serves as destination.
struct MorphCase {
    int shape, kw, kh, border, rows, cols;
    bool inPlace;
};

// The name must be unique within the suite and hold just letters, digits and underscores, as
// GoogleTest demands. The case {0, 3, 2, 1, 11, 19, false} becomes rect3x2_border1_11x19. The
// shape indexes the array directly, so it has to stay within 0 to 2.
std::string morphCaseName(const testing::TestParamInfo<MorphCase>& info) {
    const MorphCase& c = info.param;
    static const char* shapes[] = {"rect", "cross", "ellipse"};
    return std::string(shapes[c.shape]) + std::to_string(c.kw) + "x" + std::to_string(c.kh) + "_border" +
           std::to_string(c.border) + "_" + std::to_string(c.rows) + "x" + std::to_string(c.cols) +
           (c.inPlace ? "_inplace" : "");
}

// GoogleTest finds this overload by argument type and prints the readable name instead of raw
// bytes. The index 0 is a filler, since morphCaseName reads just the parameter.
void PrintTo(const MorphCase& c, std::ostream* os) { *os << morphCaseName(testing::TestParamInfo<MorphCase>(c, 0)); }

class MorphTest : public testing::TestWithParam<MorphCase> {};

TEST_P(MorphTest, DilateAndErodeMatchTheNaiveReference) {
    const MorphCase c = GetParam();
    // The seed comes from the case's own sizes, so a failing case can be run again alone with the
    // same pixels.
    const Grey src = vyntest::randomBytes(c.rows, c.cols, 7u * c.kw + c.kh + c.rows);
    const Grey k = element(c.shape, c.kw, c.kh);
    // The centre and the two opposite corners of the element; the corners shift its reach entirely
    // to one side of the pixel.
    const std::vector<vyn::Point> anchors = {vyn::Point(-1, -1), vyn::Point(0, 0), vyn::Point(c.kw - 1, c.kh - 1)};
    for (const vyn::Point a0 : anchors) {
        // The filter is handed a0 and resolves the centre itself, while naiveMorph needs real
        // coordinates. Halving rounds down, so a 2-wide element has its centre at column 1 and a
        // 5-wide one at column 2.
        const vyn::Point a(a0.x < 0 ? c.kw / 2 : a0.x, a0.y < 0 ? c.kh / 2 : a0.y);
        for (bool dil : {true, false}) {
            // Default border value (no effect) and an explicit one.
            for (int value : {-1, 90}) {
                const vyn::Scalar bv = value < 0 ? vyn::morphologyDefaultBorderValue() : vyn::Scalar(value);
                // The reference knows no default border, so it gets the neutral value: 0 cannot
                // raise a maximum, nor can 255 lower a minimum.
                const int effective = value < 0 ? (dil ? 0 : 255) : value;
                Grey dst;
                // In this mode one matrix is both source and destination. A filter that overwrote
                // a row before the rows below had read it would differ from the reference, which
                // works on src.
                if (c.inPlace) dst = src;
                Grey& in = c.inPlace ? dst : const_cast<Grey&>(src);
                if (dil)
                    vyn::dilate(in, dst, k, a0, 1, c.border, bv);
                else
                    vyn::erode(in, dst, k, a0, 1, c.border, bv);
                ASSERT_EQ(vyntest::pixels(dst), vyntest::pixels(naiveMorph(src, k, a, dil, c.border, effective)))
                    << (dil ? "dilate" : "erode") << " anchor " << a.x << "," << a.y << " value " << value;
            }
        }
    }
}

// Four borders, three shapes and five element sizes with four images each give 240 cases. The 1x1,
// 1x40 and 37x2 images can be smaller than the element, so one pixel may need borders on both
// sides. Odd sizes run in place on the single row, even sizes on the narrow image. Border code 3
// is left out because dilate refuses it.
std::vector<MorphCase> morphCases() {
    std::vector<MorphCase> out;
    for (int border : {0, 1, 2, 4})
        for (int shape : {0, 1, 2})
            for (int ks : {1, 2, 3, 5, 7}) {
                out.push_back({shape, ks, ks == 1 ? 1 : ks - 1, border, 11, 19, false});
                out.push_back({shape, ks, ks, border, 1, 1, false});
                out.push_back({shape, ks, ks, border, 1, 40, ks % 2 == 1});
                out.push_back({shape, ks, ks, border, 37, 2, ks % 2 == 0});
            }
    return out;
}

INSTANTIATE_TEST_SUITE_P(VynMorph, MorphTest, testing::ValuesIn(morphCases()), morphCaseName);

TEST(VynMorph, SinglePixelGrowsIntoTheElement) {
    // With one bright pixel the result draws the element itself: a 3x3 block around (3, 3).
    Grey src(7, 7, 0);
    src.at(3, 3) = 255;
    Grey dst;
    vyn::dilate(src, dst, element(0, 3, 3));
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 7; x++)
            EXPECT_EQ(dst.at(y, x), (std::abs(y - 3) <= 1 && std::abs(x - 3) <= 1) ? 255 : 0);
    // A cross gives a plus sign (through the 2-D filter).
    Grey plus;
    // The test is now the sum of the distances: (2, 3) is 1 away and turns 255, while (2, 2) is 2
    // away and stays 0.
    vyn::dilate(src, plus, element(1, 3, 3));
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 7; x++)
            EXPECT_EQ(plus.at(y, x), (std::abs(y - 3) + std::abs(x - 3) <= 1) ? 255 : 0);
}

TEST(VynMorph, BorderValueDecidesWhatTheEdgesSee) {
    // In a flat image the border is the one possible source of a different value, so the default
    // border has to leave every pixel at 100.
    const Grey flat(5, 6, 100);
    Grey d, e;
    vyn::dilate(flat, d, element(0, 3, 3));
    vyn::erode(flat, e, element(0, 3, 3));
    for (int v : vyntest::pixels(d)) EXPECT_EQ(v, 100);
    for (int v : vyntest::pixels(e)) EXPECT_EQ(v, 100);
    // Now the constant border wins both contests, 255 the maximum and 0 the minimum. A 3x3 element
    // reaches one pixel out, so exactly the outermost frame changes.
    vyn::dilate(flat, d, element(0, 3, 3), vyn::Point(-1, -1), 1, 0, vyn::Scalar(255));
    vyn::erode(flat, e, element(0, 3, 3), vyn::Point(-1, -1), 1, 0, vyn::Scalar(0, 0, 0, 0));
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 6; x++) {
            const bool edge = y == 0 || x == 0 || y == 4 || x == 5;
            EXPECT_EQ(d.at(y, x), edge ? 255 : 100);
            EXPECT_EQ(e.at(y, x), edge ? 0 : 100);
        }
}

TEST(VynMorph, IterationsFoldIntoALargerRectangle) {
    const Grey src = vyntest::randomBytes(23, 29, 4);
    Grey twice, once5, noElement;
    // Each further pass with a 3x3 rectangle widens the reach by 2, so two passes equal one 5x5
    // pass: 3 + 2 = 5, with the anchor moved from 1 to 2.
    vyn::dilate(src, twice, element(0, 3, 3), vyn::Point(-1, -1), 2);
    vyn::dilate(src, once5, element(0, 5, 5), vyn::Point(2, 2), 1);
    EXPECT_EQ(vyntest::pixels(twice), vyntest::pixels(once5));
    // An empty element stands for the 3x3 rectangle, so two iterations again match the 5x5 result.
    vyn::dilate(src, noElement, Grey(), vyn::Point(-1, -1), 2);
    EXPECT_EQ(vyntest::pixels(noElement), vyntest::pixels(once5));
    // Iterations of a non-rectangular element repeat the pass in place.
    Grey crossTwice, crossOnce;
    // Two passes with a cross cover a diamond, which no larger cross can reproduce, so folding
    // would give wrong pixels here.
    vyn::erode(src, crossTwice, element(1, 3, 3), vyn::Point(-1, -1), 2);
    vyn::erode(src, crossOnce, element(1, 3, 3));
    vyn::erode(crossOnce, crossOnce, element(1, 3, 3));
    EXPECT_EQ(vyntest::pixels(crossTwice), vyntest::pixels(crossOnce));
}

TEST(VynMorph, AViewSeesItsParentAcrossItsEdges) {
    // A view is not isolated: the pixels of its parent around it take part,
    // and nothing outside the parent is read.
    Grey parent(8, 8, 0);
    parent.at(2, 5) = 200;  // just above the view's top-right corner
    // The view covers parent columns 3 to 5 and rows 3 to 6, so the bright pixel sits at row -1,
    // column 2 of the view. Its neighbours at columns 1 and 2 of row 0 reach it; column 0 and row
    // 1 do not. Reflection at the view's own edge would have read zeros alone.
    const Grey view(parent, vyn::Rect(3, 3, 3, 4));
    Grey out;
    vyn::dilate(view, out, element(0, 3, 3), vyn::Point(-1, -1), 1, vyn::BORDER_REFLECT_101);
    EXPECT_EQ(out.at(0, 2), 200);
    EXPECT_EQ(out.at(0, 1), 200);
    EXPECT_EQ(out.at(0, 0), 0);
    EXPECT_EQ(out.at(1, 2), 0);
    // A view on the parent's corner reads its borders by the rule instead.
    const Grey corner(parent, vyn::Rect(0, 0, 2, 2));
    Grey out2;
    // The 5x5 element reaches two pixels above and left of the parent, where replication repeats
    // edge zeros. To the right and below, parent pixels are read.
    vyn::erode(corner, out2, element(0, 5, 5), vyn::Point(-1, -1), 1, vyn::BORDER_REPLICATE);
    EXPECT_EQ(vyntest::pixels(out2), (std::vector<unsigned char>{0, 0, 0, 0}));
}

TEST(VynMorph, CopiesAndRefusals) {
    const Grey src = vyntest::randomBytes(6, 8, 2);
    Grey dst;
    // Zero iterations and a 1x1 element both have to leave a plain copy.
    vyn::dilate(src, dst, element(0, 3, 3), vyn::Point(-1, -1), 0);
    EXPECT_EQ(vyntest::pixels(dst), vyntest::pixels(src));
    Grey dst1;
    vyn::erode(src, dst1, element(0, 1, 1));
    EXPECT_EQ(vyntest::pixels(dst1), vyntest::pixels(src));
    Grey wrong(5, 8, 0);
    // A destination that already has another size, here 5 rows for 6, is refused and not
    // reallocated.
    EXPECT_THROW(vyn::dilate(src, wrong, element(0, 3, 3)), vyn::VYNAssertException);
    EXPECT_THROW(vyn::dilate(src, dst, element(0, 3, 3), vyn::Point(3, 0)), vyn::VYNAssertException);
    EXPECT_THROW(vyn::dilate(src, dst, element(0, 3, 3), vyn::Point(-1, -1), 1, 3), vyn::VYNAssertException);
    // Code 6 ends in another exception type than code 3 above, so the two expectations cannot be
    // merged.
    EXPECT_THROW(vyn::dilate(src, dst, element(0, 3, 3), vyn::Point(-1, -1), 1, 6), vyn::VYNErrorException);
    // The lambda hides the comma between the template arguments, which the EXPECT_THROW macro
    // would take as the end of its first argument.
    auto badOp = [] { vyn::getMorphologyFilter<unsigned char, 1>(2, element(1, 3, 3), vyn::Point(-1, -1)); };
    EXPECT_THROW(badOp(), vyn::VYNAssertException);
    EXPECT_THROW(vyn::dilate(Grey(), dst, element(0, 3, 3)), vyn::VYNAssertException);
}

TEST(VynMorph, EmptyElementMembersActAsTheOrigin) {
    std::vector<vyn::Point> coords;
    std::vector<unsigned char> coeffs;
    // An all-zero kernel still yields one point, so a filter built from the list has something to
    // read. The empty case in naiveMorph mirrors this.
    vyn::preprocess2DKernel<unsigned char, 1>(Grey(2, 3, 0), coords, coeffs);
    ASSERT_EQ(coords.size(), 1u);
    EXPECT_EQ(coords[0], vyn::Point(0, 0));
    // The lists are refilled, not appended to: the count is 5 and not 6. Points are (x, y) in row
    // order, so the cross runs (1,0), (0,1), (1,1), (2,1), (1,2).
    vyn::preprocess2DKernel<unsigned char, 1>(element(1, 3, 3), coords, coeffs);
    EXPECT_EQ(coords.size(), 5u);
    EXPECT_EQ(coords[0], vyn::Point(1, 0));
    EXPECT_EQ(coords[4], vyn::Point(1, 2));
}

TEST(VynMorph, VectorLoopsGiveTheScalarResults) {
    // The widths lie below, at and just above 16 and 32 bytes, where a vector loop hands over to
    // its scalar tail.
    for (int cols : {1, 5, 15, 16, 17, 31, 32, 33, 100}) {
        const Grey src = vyntest::randomBytes(9, cols, 300u + cols);
        for (int shape : {0, 2})
            for (int ks : {2, 3, 5}) {
                const Grey k = element(shape, ks, ks);
                // The level is shared by the whole process, so it is put back at the end of each
                // round. The checks inside use EXPECT because a failing ASSERT would return before
                // that happens.
                const int saved = vyn::simdLevel();
                vyn::setSimdLevel(vyn::SIMD_SCALAR);
                Grey d0, e0;
                vyn::dilate(src, d0, k, vyn::Point(-1, -1), 1, 4);
                vyn::erode(src, e0, k, vyn::Point(-1, -1), 1, 0);
                // Every level up to the machine's highest is compared with the scalar result; if
                // that highest is below SSE2, the loop body does not run.
                for (int level = vyn::SIMD_SSE2; level <= vyn::maxSimdLevel(); level++) {
                    vyn::setSimdLevel(level);
                    Grey d1, e1;
                    vyn::dilate(src, d1, k, vyn::Point(-1, -1), 1, 4);
                    vyn::erode(src, e1, k, vyn::Point(-1, -1), 1, 0);
                    EXPECT_EQ(vyntest::pixels(d1), vyntest::pixels(d0)) << level << " " << cols;
                    EXPECT_EQ(vyntest::pixels(e1), vyntest::pixels(e0)) << level << " " << cols;
                }
                vyn::setSimdLevel(saved);
            }
    }
}

}  // namespace

}  // namespace vyn_morph_test
