/*
 * Checks 3x3 projective maps: how they are built from point pairs, composed, inverted and applied
 * to flat x, y, x, y arrays. Points go through one helper that copies them, transforms the copy in
 * place and hands it back, so each test can compare input with output. Expected values are exact
 * where the arithmetic allows it, and toleranced where coefficients are solved from corners. Four
 * shapes run through the same parameterized checks; fixed cases then pin composition order,
 * rounding, the separate quadratic model, and empty, odd-length and degenerate input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "zxing/common/Array.h"
#include "zxing/common/PerspectiveTransform.h"

namespace common_perspective_transform_test {

using namespace zxing;

namespace {

using Points = std::vector<float>;

// The transform calls overwrite the array they are given, so the points are copied first and the
// caller's vector stays usable as the reference value.
Points map(const Ref<PerspectiveTransform>& t, const Points& in, bool quad = false) {
    SmartArray<float> a(static_cast<int>(in.size()));
    for (int i = 0; i < a.size(); i++) a[i] = in[static_cast<std::size_t>(i)];
    if (quad) {
        t->transformPointsQuad(a);
    } else {
        t->transformPoints(a);
    }
    return Points(a.data(), a.data() + a.size());
}

std::string text(const Ref<PerspectiveTransform>& t) {
    std::ostringstream out;
    out << *t;
    return out.str();
}

// The size check guards the indexing of want. A failed ASSERT leaves only this helper, so the
// calling test carries on.
void expectNear(const Points& got, const Points& want, float tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
}

// Corner order is (0,0), (1,0), (1,1), (0,1). Quadrilateral arguments follow the same order, so
// corner i here must land on corner i there.
const Points kUnitCorners = {0, 0, 1, 0, 1, 1, 0, 1};

}  // namespace

TEST(PerspectiveTransform, ConstructorTakesRowsAndPrintsColumns) {
    Ref<PerspectiveTransform> t(new PerspectiveTransform(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(text(t), "1, 4, 7, \n2, 5, 8, \n3, 6, 9\n");
}

TEST(PerspectiveTransform, ParallelogramGivesAffineMap) {
    // Opposite corners have equal sums (10+35 = 30+15, 20+40 = 20+40), so no perspective term is
    // needed. The result is x' = 20x + 5y + 10, y' = 20y + 20, with a divisor of 1.
    Ref<PerspectiveTransform> t = PerspectiveTransform::squareToQuadrilateral(10, 20, 30, 20, 35, 40, 15, 40);
    EXPECT_EQ(text(t), "20, 0, 0, \n5, 20, 0, \n10, 20, 1\n");
    EXPECT_EQ(map(t, kUnitCorners), (Points{10, 20, 30, 20, 35, 40, 15, 40}));
    // Affine: the mapped midpoint is the midpoint of the mapped corners.
    expectNear(map(t, {0.5f, 0.5f}), {22.5f, 30.0f}, 1e-5f);
}

struct QuadCase {
    Points q;  // x0 y0 x1 y1 x2 y2 x3 y3
};

// Readable in test listings and failure messages.
void PrintTo(const QuadCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.q); }

class PerspectiveQuads : public ::testing::TestWithParam<QuadCase> {};

TEST_P(PerspectiveQuads, SquareToQuadrilateralMapsTheCorners) {
    const Points& q = GetParam().q;
    Ref<PerspectiveTransform> t =
        PerspectiveTransform::squareToQuadrilateral(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    // Image coordinates reach 900, where neighbouring floats are about 6e-5 apart, so the
    // tolerance is looser than for results in the unit square.
    expectNear(map(t, kUnitCorners), q, 1e-3f);
}

TEST_P(PerspectiveQuads, QuadrilateralToSquareIsTheInverse) {
    const Points& q = GetParam().q;
    Ref<PerspectiveTransform> t =
        PerspectiveTransform::quadrilateralToSquare(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    expectNear(map(t, q), kUnitCorners, 1e-4f);
}

// Points are compared rather than matrices, because any non-zero multiple of the identity matrix
// also maps each point to itself.
TEST_P(PerspectiveQuads, QuadrilateralToItselfIsTheIdentityMapping) {
    const Points& q = GetParam().q;
    Ref<PerspectiveTransform> t = PerspectiveTransform::quadrilateralToQuadrilateral(
        q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    // One corner, the midpoint of a diagonal, and a point slightly off the fourth corner, so the
    // check is not limited to the points that define the map.
    Points inside = {q[0], q[1], (q[0] + q[4]) / 2, (q[1] + q[5]) / 2, q[6] + 0.25f, q[7] - 0.5f};
    expectNear(map(t, inside), inside, 2e-3f);
}

TEST_P(PerspectiveQuads, GridToImageAndBackRoundTrips) {
    const Points& q = GetParam().q;
    const float d = 21;
    Ref<PerspectiveTransform> toImage = PerspectiveTransform::quadrilateralToQuadrilateral(
        0, 0, d, 0, d, d, 0, d, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    Ref<PerspectiveTransform> toGrid = PerspectiveTransform::quadrilateralToQuadrilateral(
        q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], 0, 0, d, 0, d, d, 0, d);
    expectNear(map(toImage, {0, 0, d, 0, d, d, 0, d}), q, 2e-3f);
    Points grid = {0.5f, 0.5f, 3.5f, 17.5f, 20.5f, 10.5f, 11, 11};
    expectNear(map(toGrid, map(toImage, grid)), grid, 2e-3f);
    // The composition equals applying the two transforms one after the other.
    expectNear(map(toGrid->times(toImage), grid), grid, 2e-3f);
}

// The shapes of the quadrilaterals below, in order.
std::string quadName(const ::testing::TestParamInfo<QuadCase>& info) {
    // Indexed by the position of the case, so a shape added to the instantiation below needs a
    // name at the same place here.
    static const char* const kNames[] = {"Parallelogram", "MildPerspective", "StrongPerspective", "Rotated45"};
    return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Shapes, PerspectiveQuads,
                         ::testing::Values(QuadCase{{10, 20, 30, 20, 35, 40, 15, 40}},         // parallelogram
                                           QuadCase{{100, 100, 400, 120, 380, 420, 90, 390}},  // mild perspective
                                           QuadCase{{50, 300, 600, 250, 700, 900, 20, 800}},
                                           QuadCase{{300, 50, 500, 300, 300, 550, 50, 300}}),
                         quadName);  // rotated 45 degrees

TEST(PerspectiveTransform, TimesAppliesTheArgumentFirst) {
    Ref<PerspectiveTransform> scale(new PerspectiveTransform(2, 0, 0, 0, 3, 0, 0, 0, 1));
    Ref<PerspectiveTransform> shift(new PerspectiveTransform(1, 0, 5, 0, 1, -1, 0, 0, 1));
    EXPECT_EQ(map(scale->times(shift), {1, 1}), (Points{12, 0}));  // (1+5)*2, (1-1)*3
    EXPECT_EQ(map(shift->times(scale), {1, 1}), (Points{7, 2}));   // 1*2+5, 1*3-1
}

TEST(PerspectiveTransform, AdjointUndoesTheMapping) {
    Ref<PerspectiveTransform> t = PerspectiveTransform::squareToQuadrilateral(100, 100, 400, 120, 380, 420, 90, 390);
    // The adjoint is the inverse times the determinant. That common factor appears in both
    // numerator and divisor and cancels when a point is mapped.
    Ref<PerspectiveTransform> adj = t->buildAdjoint();
    Points p = {0.25f, 0.75f, 0.9f, 0.1f};
    expectNear(map(adj, map(t, p)), p, 1e-5f);
    // The determinant is 1·(0-24) - 2·(0-20) + 3·(0-5) = 1, so the expected adjoint is also the
    // exact inverse, printed column by column.
    Ref<PerspectiveTransform> m(new PerspectiveTransform(1, 2, 3, 0, 1, 4, 5, 6, 0));
    EXPECT_EQ(text(m->buildAdjoint()), "-24, 20, -5, \n18, -15, 4, \n5, -4, 1\n");
}

TEST(PerspectiveTransform, PointMappingIsBitExact) {
    const float a = 1.37f, b = -0.21f, c = 12.5f, d = 0.093f, e = 2.71f, f = -7.25f, g = 0.0031f, h = -0.0017f,
                i = 1.01f;
    Ref<PerspectiveTransform> t(new PerspectiveTransform(a, b, c, d, e, f, g, h, i));
    const float x = 13.5f, y = 27.25f;
    // Float addition is not associative, so the grouping here and in the expectations below is
    // part of the contract: the constant is added last, to the sum of the two products. Regrouping
    // the sums in the implementation can change the last bit and fail the exact comparison.
    const float w = i + (g * x + h * y);
    Points got = map(t, {x, y});
    EXPECT_EQ(got[0], (c + (a * x + b * y)) / w);
    EXPECT_EQ(got[1], (f + (d * x + e * y)) / w);
}

TEST(PerspectiveTransform, QuadraticModelPlaceholdersAndStoredCoefficients) {
    Ref<PerspectiveTransform> t(new PerspectiveTransform(1, 2, 3, 4, 5, 6, 7, 8, 9));
    // With these values the placeholder model gives x' = 2+6+12+36+5 = 61 and y' = 12+21+32+81 =
    // 146.
    const float x = 2, y = 3;
    // Placeholders: q0..q8 = M row by row, q9..q13 = 0, so d = 1.
    EXPECT_EQ(map(t, {x, y}, true), (Points{1 * x + 2 * y + 3 * x * x + 4 * y * y + 5,  //
                                            6 * x + 7 * y + 8 * x * x + 9 * y * y}));
    // Taken before the quadratic coefficients are replaced, to show later that the projective
    // mapping does not use them.
    Points projective = map(t, {x, y});

    t->perspectiveTransformQuad(1, 0, 0, 0, 10, 0, 1, 0, 0, 20, 0.5f, 0, 0, 0);
    // x' = (x + 10) / (0.5 x + 1), y' = (y + 20) / (0.5 x + 1).
    EXPECT_EQ(map(t, {x, y}, true), (Points{12.0f / 2.0f, 23.0f / 2.0f}));
    EXPECT_EQ(map(t, {x, y}), projective);  // M is unchanged
    // Exercises the squared terms: x² = 4 and y² = 9 are the numerators, and the last coefficient
    // adds 0.25·9 to the divisor, giving 3.25.
    t->perspectiveTransformQuad(0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f);
    EXPECT_EQ(map(t, {x, y}, true), (Points{4.0f / 3.25f, 9.0f / 3.25f}));
}

TEST(PerspectiveTransform, PointArraysOfAnyLength) {
    // Maps each coordinate v to 2v + 1, so a value that was wrongly transformed or skipped is easy
    // to spot.
    Ref<PerspectiveTransform> t(new PerspectiveTransform(2, 0, 1, 0, 2, 1, 0, 0, 1));
    EXPECT_EQ(map(t, {3, 4}), (Points{7, 9}));
    SmartArray<float> empty;
    t->transformPoints(empty);
    t->transformPointsQuad(empty);
    EXPECT_EQ(empty.size(), 0);
    // A trailing unpaired value is left alone.
    EXPECT_EQ(map(t, {3, 4, 5}), (Points{7, 9, 5}));
}

TEST(PerspectiveTransform, DegenerateQuadrilateralGivesNonFinitePoints) {
    // (x1,y1), (x2,y2), (x3,y3) on one line: den = 0.
    Ref<PerspectiveTransform> t = PerspectiveTransform::squareToQuadrilateral(0, 5, 1, 1, 2, 2, 3, 3);
    Points p = map(t, {0.5f, 0.5f});
    // Construction and mapping raise no error here; the degeneracy shows only in the output, where
    // at least one coordinate is infinite or NaN.
    EXPECT_FALSE(std::isfinite(p[0]) && std::isfinite(p[1]));
}

}  // namespace common_perspective_transform_test
