// Convex hull, minimum-area rectangle, rotated rectangles and connected
// components.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/morph.h"

namespace vyn_geometry_test {

using vyn::Point2f;
typedef std::vector<Point2f> Points;

namespace {

// The hull comes back as one point per row, with x in channel 0 and y in channel 1.
Points hullPoints(const vyn::Mat_<float, 2>& h) {
    Points out;
    for (int i = 0; i < h.rows; i++) out.emplace_back(h.at(i, 0, 0), h.at(i, 0, 1));
    return out;
}

// Twice the signed area of the triangle o, a, b, and 0 when the three are collinear. For (0,10),
// (10,10), (10,0) it is 10 * -10 - 0 * 10 = -100. The casts come before the subtraction so that no
// float rounding enters.
double cross(Point2f o, Point2f a, Point2f b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

TEST(VynGeometry, SquareWithCentrePoint) {
    Points pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}};
    // The exact list fixes the starting corner and the direction as well as the set of corners;
    // the inner point (5,5) must be gone.
    EXPECT_EQ(hullPoints(zovcv::convexHull(pts, true, false)), (Points{{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    const vyn::RotatedRect r = zovcv::minAreaRect(pts);
    EXPECT_FLOAT_EQ(r.center.x, 5);
    EXPECT_FLOAT_EQ(r.center.y, 5);
    EXPECT_FLOAT_EQ(r.size.width, 10);
    EXPECT_FLOAT_EQ(r.size.height, 10);
    EXPECT_FLOAT_EQ(r.angle, -90);
    // Fractions are truncated first.
    Points frac = {{0.9f, 0.9f}, {10.7f, 0.2f}, {10.2f, 10.9f}, {0.1f, 10.5f}};
    // The four points truncate to (0,0), (10,0), (10,10) and (0,10), so the result has to match
    // the square above.
    const vyn::RotatedRect f = zovcv::minAreaRect(frac);
    EXPECT_FLOAT_EQ(f.center.x, 5);
    EXPECT_FLOAT_EQ(f.size.width, 10);
    EXPECT_FLOAT_EQ(f.angle, -90);
}

TEST(VynGeometry, RectangleCollinearAndEqualPoints) {
    Points rect = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    const vyn::RotatedRect r = zovcv::minAreaRect(rect);
    EXPECT_FLOAT_EQ(r.center.x, 10);
    EXPECT_FLOAT_EQ(r.center.y, 5);
    // Width is measured along the direction given by angle. At -90 that is the vertical side, so
    // width is 10 and height 20 although the rectangle is 20 wide in the image.
    EXPECT_FLOAT_EQ(r.size.width, 10);
    EXPECT_FLOAT_EQ(r.size.height, 20);
    EXPECT_FLOAT_EQ(r.angle, -90);

    Points line = {{0, 0}, {1, 1}, {2, 2}};
    // The middle point of a straight run is dropped and the two ends stay. The rectangle then has
    // the length 2 * sqrt(2) as its width and no height.
    EXPECT_EQ(zovcv::convexHull(line, true, false).rows, 2);
    const vyn::RotatedRect l = zovcv::minAreaRect(line);
    EXPECT_FLOAT_EQ(l.center.x, 1);
    EXPECT_FLOAT_EQ(l.center.y, 1);
    EXPECT_NEAR(l.size.width, 2.828427, 1e-5);
    EXPECT_EQ(l.size.height, 0);
    EXPECT_FLOAT_EQ(l.angle, 45);

    Points same = {{3, 4}, {3, 4}, {3, 4}};
    const vyn::RotatedRect s = zovcv::minAreaRect(same);
    EXPECT_EQ(s.center, Point2f(3, 4));
    EXPECT_EQ(s.size.width, 0);
    EXPECT_EQ(s.angle, 0);

    Points two = {{0, 0}, {1, 1}};
    // At least three points are required, but they need not differ: the three equal ones above are
    // accepted.
    EXPECT_THROW(zovcv::minAreaRect(two), vyn::VYNAssertException);
    Points none;
    EXPECT_THROW(zovcv::convexHull(none, true, false), vyn::VYNAssertException);
}

TEST(VynGeometry, RotatedRectCornersAndBox) {
    const vyn::RotatedRect r(Point2f(5, 5), vyn::Size2f(10, 10), 0);
    Point2f p[4];
    r.points(p);
    EXPECT_EQ((Points{p[0], p[1], p[2], p[3]}), (Points{{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
    // The corners run from 0 to 10 inclusive, which covers 11 pixel columns and rows, hence 11 and
    // not 10.
    EXPECT_EQ(r.boundingRect(), vyn::Rect(0, 0, 11, 11));
}

// Random point sets, including many duplicates and collinear runs.
Points randomPoints(std::mt19937& gen, int n, int kind) {
    std::uniform_real_distribution<float> coord(-50.f, 250.f);
    // Five possible values per draw: kind 1 has at most 25 different points and kind 2 at most
    // five, so longer sets must contain duplicates.
    std::uniform_int_distribution<int> small(0, 4);
    Points pts;
    for (int i = 0; i < n; i++) {
        switch (kind) {
            case 0: pts.emplace_back(coord(gen), coord(gen)); break;
            case 1: pts.emplace_back(static_cast<float>(small(gen)), static_cast<float>(small(gen))); break;  // duplicates
            case 2: {
                const float t = static_cast<float>(small(gen) * 7);
                pts.emplace_back(t, 2 * t + 1);  // collinear
                break;
            }
            default: {
                // The angle spans -1.25 to 6.25 radians, more than a full turn, so the points lie
                // all around an ellipse with radii 60 and 25, shifted right by up to 4.
                const float a = coord(gen) / 40.f;
                pts.emplace_back(100 + 60 * std::cos(a) + small(gen), 80 + 25 * std::sin(a));
            }
        }
    }
    return pts;
}

TEST(VynGeometry, RandomSetsKeepTheInvariants) {
    std::mt19937 gen(2024);
    for (int trial = 0; trial < 400; trial++) {
        const int kind = trial % 4;
        // Kind and size both follow from trial: 61 gives kind 1 with 4 points. Sizes run from 3,
        // the fewest minAreaRect takes, to 62.
        Points pts = randomPoints(gen, 3 + trial % 60, kind);
        Points ints;
        // Repeats the library's truncation toward zero, -3.7 to -3 for instance. The checks below
        // must use these points, since an original at 10.7 may lie outside a hull built from 10.
        for (auto p : pts) ints.emplace_back(static_cast<float>(static_cast<int>(p.x)), static_cast<float>(static_cast<int>(p.y)));
        const Points hull = hullPoints(zovcv::convexHull(pts, true, false));
        ASSERT_GE(hull.size(), 1u);
        // Collinear or equal points leave a hull of one or two points, which has no inner side to
        // test.
        if (hull.size() >= 3) {
            // Clockwise in image coordinates: every turn is non-positive and
            // every point lies on the inner side of every edge.
            for (size_t i = 0; i < hull.size(); i++) {
                const Point2f a = hull[i], b = hull[(i + 1) % hull.size()];
                for (auto p : ints) ASSERT_LE(cross(a, b, p), 1e-6) << "trial " << trial;
            }
        }
        const vyn::RotatedRect r = zovcv::minAreaRect(pts);
        // Every point inside the rectangle (with float slack).
        const double th = r.angle * 3.141592653589793 / 180;
        // (ux, uy) is the unit vector along the width and (-uy, ux) the one along the height.
        // Projecting a point's offset from the centre onto each gives the distances to compare
        // with half the sides.
        const double ux = std::cos(th), uy = std::sin(th);
        const double tol = 1e-3 * (1 + r.size.width + r.size.height);
        for (auto p : ints) {
            const double dx = p.x - r.center.x, dy = p.y - r.center.y;
            ASSERT_LE(std::fabs(dx * ux + dy * uy), r.size.width / 2 + tol) << "trial " << trial;
            ASSERT_LE(std::fabs(-dx * uy + dy * ux), r.size.height / 2 + tol) << "trial " << trial;
        }
        // No larger than the axis-aligned bounding box.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (auto p : ints) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // The bounding box also encloses all points, so the minimum cannot exceed it. The added
        // 1e-3 is needed when the box has no area, where a relative margin would be 0.
        EXPECT_LE(static_cast<double>(r.size.width) * r.size.height,
                  static_cast<double>(maxX - minX) * (maxY - minY) * (1 + 1e-5) + 1e-3)
            << "trial " << trial;
        // The float chain scan gives the same hull.
        EXPECT_EQ(hullPoints(zovcv::convexHull(pts, true, true)), hull) << "trial " << trial;
    }
}

TEST(VynGeometry, CounterClockwiseHullIsTheReverseDirection) {
    Points pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}};
    const Points ccw = hullPoints(zovcv::convexHull(pts, false, false));
    ASSERT_EQ(ccw.size(), 4u);
    double area2 = 0;
    // Sums the shoelace terms to twice the signed area. The corner order expected in
    // SquareWithCentrePoint gives -200, so a positive sum proves the opposite direction.
    for (size_t i = 0; i < ccw.size(); i++) area2 += cross(Point2f(0, 0), ccw[i], ccw[(i + 1) % ccw.size()]);
    EXPECT_GT(area2, 0);
}

TEST(VynGeometry, ConnectedComponentsAreFourConnected) {
    vyn::Mat_<unsigned char, 1> full(2, 5, 1);
    vyn::Mat_<int, 1> labels(2, 5, 0);
    std::map<int, Points> parts;
    zovcv::getConnectedDomainPoint(full, labels, parts);
    // This has to stop the test on a mismatch, because parts[1] on a map would silently insert an
    // empty entry for a missing label.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[1].size(), 10u);
    // Points are stored as (x, y) in row order: indices 0 to 4 fill the first row, so index 5
    // opens the second at x = 0, y = 1.
    EXPECT_EQ(parts[1][5], Point2f(0, 1));
    for (int v : vyntest::pixels(labels)) EXPECT_EQ(v, 1);

    // Any nonzero value counts as foreground, 255 here and 1 above. Labels start at 1 and follow
    // the scan order, so the top left pixel gets 1.
    vyn::Mat_<unsigned char, 1> diag = vyntest::fromRows<unsigned char>({{255, 0, 0}, {0, 0, 0}, {0, 0, 255}});
    vyn::Mat_<int, 1> l2(3, 3, 0);
    std::map<int, Points> p2;
    zovcv::getConnectedDomainPoint(diag, l2, p2);
    ASSERT_EQ(p2.size(), 2u);
    EXPECT_EQ(p2[1], (Points{{0, 0}}));
    EXPECT_EQ(p2[2], (Points{{2, 2}}));

    // Diagonal neighbours stay apart; a U shape is one component.
    vyn::Mat_<unsigned char, 1> shapes = vyntest::fromRows<unsigned char>(
        {{1, 0, 1, 0, 0}, {1, 0, 1, 0, 1}, {1, 1, 1, 0, 0}, {0, 0, 0, 1, 0}});
    vyn::Mat_<int, 1> l3(4, 5, 0);
    std::map<int, Points> p3;
    // The arms of the U are met separately in the first row and join two rows later, so both must
    // end up under label 1 with 3 + 3 + 1 = 7 points. The pixel at x = 3, y = 3 touches the U only
    // by a corner; joining it would leave two components, the first with 8 points.
    zovcv::getConnectedDomainPoint(shapes, l3, p3);
    EXPECT_EQ(p3.size(), 3u);
    EXPECT_EQ(p3[1].size(), 7u);
}

}  // namespace

}  // namespace vyn_geometry_test
