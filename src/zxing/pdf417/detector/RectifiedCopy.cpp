#include "zxing/pdf417/detector/RectifiedCopy.h"

#include <algorithm>
#include <cmath>

#include "zxing/pdf417/detector/GuardEdge.h"

namespace zxing {
namespace pdf417 {
namespace detector {

namespace {

// Opposite sides differing by less than this share are a parallelogram's,
// within what the traced bar ends tell.
constexpr double kMinSideDifference = 0.1;
// Rows further than this slope from square to the guard patterns are
// sheared, as in perspective, not only turned.
constexpr double kMinShear = 0.05;
// Smaller quadrilaterals hold no readable symbol.
constexpr double kMinWidth = 20.0;
constexpr double kMinHeight = 8.0;
// The copy is never much larger than the source, whatever the ends say.
constexpr int kMaxGrowth = 2;

struct Point {
    double x, y;
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Corners in order round the quadrilateral, all turning the same way.
bool convex(const Point (&q)[4]) {
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const double c = cross(q[i], q[(i + 1) % 4], q[(i + 2) % 4]);
        positive += c > 0 ? 1 : 0;
        negative += c < 0 ? 1 : 0;
    }
    return positive == 4 || negative == 4;
}

bool present(const PDF417Vertices& v, int i) { return i < v.size() && !v[i].empty(); }

}  // namespace

RectifiedCopy::RectifiedCopy(const BitMatrix& source, const PDF417Vertices& v) {
    if (!present(v, 0) || !present(v, 1) || !present(v, 6) || !present(v, 7)) return;
    // Past the detector's ends by as much again as the pattern it followed:
    // in perspective its full match covers only the middle of the bar.
    const int reach = static_cast<int>(std::max(v[1]->getY() - v[0]->getY(), v[7]->getY() - v[6]->getY()));
    const GuardEdge start = GuardEdge::trace(source, v[0], v[1], reach);
    const GuardEdge stop = GuardEdge::trace(source, v[6], v[7], reach);
    if (!start.fitted() || !stop.fitted()) return;
    // The wide bars' ends, the bottom ones at the lower edge of their last
    // row.
    const Point q[4] = {{start.xAt(start.firstRow), static_cast<double>(start.firstRow)},
                        {stop.xAt(stop.firstRow), static_cast<double>(stop.firstRow)},
                        {stop.xAt(stop.lastRow + 1), static_cast<double>(stop.lastRow + 1)},
                        {start.xAt(start.lastRow + 1), static_cast<double>(start.lastRow + 1)}};
    // The stop pattern right of the start pattern, the four ends round a
    // quadrilateral.
    if (q[1].x - q[0].x < kMinWidth || q[2].x - q[3].x < kMinWidth || !convex(q)) return;
    const double top = distance(q[0], q[1]);
    const double bottom = distance(q[3], q[2]);
    const double left = distance(q[0], q[3]);
    const double right = distance(q[1], q[2]);
    const auto differ = [](double a, double b) { return std::fabs(a - b) >= kMinSideDifference * std::max(a, b); };
    // Rows at right angles to the guard patterns, as on a symbol that is
    // only turned, have dy/dx = -dx/dy of the patterns' edges.
    const double rowSlope = ((q[1].y - q[0].y) / (q[1].x - q[0].x) + (q[2].y - q[3].y) / (q[2].x - q[3].x)) / 2;
    const double edgeSlope = ((q[3].x - q[0].x) / (q[3].y - q[0].y) + (q[2].x - q[1].x) / (q[2].y - q[1].y)) / 2;
    const bool sheared = std::fabs(rowSlope + edgeSlope) >= kMinShear;
    if (!differ(top, bottom) && !differ(left, right) && !sheared) return;
    const double width = std::max(top, bottom);
    const double height = std::max(left, right);
    if (!(width >= kMinWidth && height >= kMinHeight)) return;

    // Room for the stop pattern right of its wide bar's edge (18 modules
    // against the start pattern's 17, which lies between vertices 0 and 4),
    // for the quiet zones and for rows the trace missed.
    double stopWidth = 0.25 * width;
    if (present(v, 4)) stopWidth = 1.06 * std::fabs(v[4]->getX() - v[0]->getX());
    if (present(v, 2)) stopWidth = std::max(stopWidth, static_cast<double>(std::fabs(v[2]->getX() - v[6]->getX())));
    const double padLeft = 16.0 + width / 16;
    const double padRight = 16.0 + 1.5 * stopWidth;
    const double padY = 16.0 + height / 4;
    const int outWidth = static_cast<int>(std::ceil(padLeft + width + padRight));
    const int outHeight = static_cast<int>(std::ceil(height + 2 * padY));
    if (outWidth > kMaxGrowth * source.getWidth() + 64 || outHeight > kMaxGrowth * source.getHeight() + 64) return;

    const float x0 = static_cast<float>(padLeft);
    const float x1 = static_cast<float>(padLeft + width);
    const float y0 = static_cast<float>(padY);
    const float y1 = static_cast<float>(padY + height);
    copyToSource = PerspectiveTransform::quadrilateralToQuadrilateral(
        x0, y0, x1, y0, x1, y1, x0, y1,  //
        static_cast<float>(q[0].x), static_cast<float>(q[0].y), static_cast<float>(q[1].x),
        static_cast<float>(q[1].y), static_cast<float>(q[2].x), static_cast<float>(q[2].y),
        static_cast<float>(q[3].x), static_cast<float>(q[3].y));
    copy = new BitMatrix(outWidth, outHeight);
    const float sourceWidth = static_cast<float>(source.getWidth());
    const float sourceHeight = static_cast<float>(source.getHeight());
    SmartArray<float> row(2 * outWidth);
    for (int j = 0; j < outHeight; ++j) {
        for (int i = 0; i < outWidth; ++i) {
            row[2 * i] = static_cast<float>(i) + 0.5f;
            row[2 * i + 1] = static_cast<float>(j) + 0.5f;
        }
        copyToSource->transformPoints(row);
        for (int i = 0; i < outWidth; ++i) {
            const float x = row[2 * i];
            const float y = row[2 * i + 1];
            // Also false for NaN, beyond the quadrilateral's horizon.
            if (!(x >= 0 && y >= 0 && x < sourceWidth && y < sourceHeight)) continue;
            if (source.get(static_cast<int>(x), static_cast<int>(y))) copy->set(i, j);
        }
    }
}

Ref<ResultPoint> RectifiedCopy::toSource(const Ref<ResultPoint>& p) const {
    if (p.empty() || copyToSource.empty()) return p;
    SmartArray<float> xy(2);
    xy[0] = p->getX();
    xy[1] = p->getY();
    copyToSource->transformPoints(xy);
    return Ref<ResultPoint>(new ResultPoint(xy[0], xy[1]));
}

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
