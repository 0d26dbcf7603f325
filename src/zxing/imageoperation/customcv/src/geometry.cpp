// Convex hull (Sklansky's scan over sorted points), minimum-area rectangle
// (rotating calipers), rotated rectangles and 4-connected components.

#include "zxing/imageoperation/customcv/include/geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vyn {

// Turns point sets into hulls and boxes and splits masks into regions. minAreaRect calls
// convexHull, which truncates the points to integers, lets hullIndices sort pointers to them and
// join four Sklansky_ chains, and returns the corners as a matrix; minAreaRect then turns a box
// around that hull and fills a RotatedRect, whose angle is in degrees. points and boundingRect
// convert such a box back to corners and to an upright integer rectangle. getConnectedDomainPoint
// works apart from these and groups mask pixels by a flood fill. No state is kept between calls.
void RotatedRect::points(Point_<float> pt[4]) const {
    const double theta = angle * 3.141592653589793 / 180.0;
    const float a = static_cast<float>(std::sin(theta) * 0.5);
    const float b = static_cast<float>(std::cos(theta) * 0.5);
    // At angle 0 the sine term vanishes and b is 0.5, so pt[0] is (center.x - width/2, center.y +
    // height/2) and pt[1] lies at the same x with center.y - height/2.
    pt[0].x = center.x - a * size.height - b * size.width;
    pt[0].y = center.y + b * size.height - a * size.width;
    pt[1].x = center.x + a * size.height - b * size.width;
    pt[1].y = center.y - b * size.height - a * size.width;
    // The opposite corners are mirror images through the center, so pt[2] faces pt[0] and pt[3]
    // faces pt[1], and the four run in order around the box.
    pt[2].x = 2 * center.x - pt[0].x;
    pt[2].y = 2 * center.y - pt[0].y;
    pt[3].x = 2 * center.x - pt[1].x;
    pt[3].y = 2 * center.y - pt[1].y;
}

Rect_<int> RotatedRect::boundingRect() const {
    Point_<float> pt[4];
    points(pt);
    const float minX = std::min(std::min(pt[0].x, pt[1].x), std::min(pt[2].x, pt[3].x));
    const float minY = std::min(std::min(pt[0].y, pt[1].y), std::min(pt[2].y, pt[3].y));
    const float maxX = std::max(std::max(pt[0].x, pt[1].x), std::max(pt[2].x, pt[3].x));
    const float maxY = std::max(std::max(pt[0].y, pt[1].y), std::max(pt[2].y, pt[3].y));
    // Minima round down and maxima round up, and the extra 1 counts both end pixels. Corners from
    // x = 1.2 to 4.6 give x = 1 and w = 5 - 1 + 1 = 5, covering columns 1 to 5.
    const int x = zxing::common::truncateToInt(std::floor(minX));
    const int y = zxing::common::truncateToInt(std::floor(minY));
    const int w = zxing::common::truncateToInt(std::ceil(maxX)) - x + 1;
    const int h = zxing::common::truncateToInt(std::ceil(maxY)) - y + 1;
    return Rect_<int>(x, y, w, h);
}

}  // namespace vyn

namespace zovcv {

using vyn::Point_;

namespace {
// The result is -1, 0 or 1, so Sklansky_ can compare it directly with nsign and sign2.
template <typename T>
inline int sign(T v) {
    return (v > 0) - (v < 0);
}
}  // namespace

// Walks array from start to end, in either direction, and leaves the indices of one hull chain in
// stack, both ends included; the return value is their count. nsign is the y direction to skip and
// sign2 the turn to keep. stack needs one slot more than the number of points walked, because the
// lookahead index is stored on top.
template <typename T, typename DotT>
int Sklansky_(Point_<T>** array, int start, int end, int* stack, int nsign, int sign2) {
    const int incr = end > start ? 1 : -1;
    int pprev = start, pcur = pprev + incr, pnext = pcur + incr;
    int stacksize = 3;
    // A chain whose ends coincide has one vertex. Leaving here also keeps array[pcur] from being
    // read beyond a one-point range.
    if (start == end || (array[start]->x == array[end]->x && array[start]->y == array[end]->y)) {
        stack[0] = start;
        return 1;
    }
    stack[0] = pprev;
    stack[1] = pcur;
    stack[2] = pnext;
    // end becomes the position just past the last point, so the loop still handles the last point
    // before it stops. Two neighbouring points skip the loop and return 2.
    end += incr;
    while (pnext != end) {
        const T cury = array[pcur]->y;
        const T nexty = array[pnext]->y;
        const T by = nexty - cury;
        // A step in y towards nsign leads away from the extreme this chain is heading for, so that
        // point is passed over without a turn test.
        if (sign(by) != nsign) {
            const T ax = array[pcur]->x - array[pprev]->x;
            const T bx = array[pnext]->x - array[pcur]->x;
            const T ay = cury - array[pprev]->y;
            // This is the cross product of the two latest edges. It is taken in DotT, so for int
            // coordinates the products are formed in long long and do not overflow int.
            const DotT convexity = static_cast<DotT>(ay) * bx - static_cast<DotT>(ax) * by;
            // A strict match with sign2 drops collinear middle points, whose product is 0. The ax,
            // ay test keeps a repeated point from counting as an edge.
            if (sign(convexity) == sign2 && (ax != 0 || ay != 0)) {
                pprev = pcur;
                pcur = pnext;
                pnext += incr;
                stack[stacksize] = pnext;
                ++stacksize;
            } else if (pprev == start) {
                // With no earlier vertex to fall back to, the middle point is simply replaced.
                // Scanning (0,0), (1,0), (2,2) with nsign -1 and sign2 1 gives convexity 0*1 - 1*2
                // = -2, so (1,0) is dropped and the chain is 0, 2.
                pcur = pnext;
                stack[1] = pcur;
                pnext += incr;
                stack[2] = pnext;
            } else {
                // The middle point is popped and pnext stays put, so the same candidate is tested
                // again against the previous edge. This repeats until the turn fits or the chain
                // is back at start.
                stack[stacksize - 2] = pnext;
                pcur = pprev;
                pprev = stack[stacksize - 4];
                --stacksize;
            }
        } else {
            pnext += incr;
            stack[stacksize - 1] = pnext;
        }
    }
    // The top entry is the lookahead index just past the end, not a vertex, so it is not counted.
    return --stacksize;
}

// These are the two pairings hullIndices uses: exact integer turn tests and double precision ones
// over float coordinates.
template int Sklansky_<int, long long>(Point_<int>**, int, int, int*, int, int);
template int Sklansky_<float, double>(Point_<float>**, int, int, int*, int, int);

namespace {

// Hull of the sorted pointers as positions in data0; T is the scan's
// coordinate type.
template <typename T, typename DotT>
std::vector<int> hullIndices(std::vector<Point_<T>>& pts, bool clockwise) {
    const int total = static_cast<int>(pts.size());
    std::vector<Point_<T>*> pointer(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) pointer[static_cast<size_t>(i)] = &pts[static_cast<size_t>(i)];
    // Only the pointers are sorted. pts keeps its order, so subtracting data0 from a pointer later
    // gives the position of that point in the input.
    std::sort(pointer.begin(), pointer.end(), CHullCmpPoints<T>());
    Point_<T>** P = pointer.data();
    const Point_<T>* data0 = pts.data();

    // The strict comparisons keep the first of several equal extremes in sorted order. Both chains
    // of each half meet at that one index.
    int minyInd = 0, maxyInd = 0;
    for (int i = 1; i < total; ++i) {
        const T y = P[i]->y;
        if (P[minyInd]->y > y) minyInd = i;
        if (P[maxyInd]->y < y) maxyInd = i;
    }
    std::vector<int> hull;
    hull.reserve(static_cast<size_t>(total));
    if (P[0]->x == P[total - 1]->x && P[0]->y == P[total - 1]->y) {
        hull.push_back(static_cast<int>(P[0] - data0));
        return hull;
    }
    // Two chains share the buffer, the second starting where the first one's vertices end.
    // Together they hold at most total + 1 vertices, since the meeting point appears twice, plus
    // one lookahead slot.
    std::vector<int> stackBuf(static_cast<size_t>(total) + 2);
    int* stack = stackBuf.data();

    // Upper part.
    int* tlStack = stack;
    int tlCount = Sklansky_<T, DotT>(P, 0, maxyInd, tlStack, -1, 1);
    int* trStack = stack + tlCount;
    int trCount = Sklansky_<T, DotT>(P, total - 1, maxyInd, trStack, -1, -1);
    // Swapping the chains reverses the direction in which the outline is put together; the scans
    // themselves are the same for both directions.
    if (!clockwise) {
        std::swap(tlStack, trStack);
        std::swap(tlCount, trCount);
    }
    // The first chain omits its last vertex and the second, read backwards, omits its start. The
    // meeting point is therefore written once, and the far end is left for the lower part to
    // write.
    for (int i = 0; i < tlCount - 1; ++i) hull.push_back(static_cast<int>(P[tlStack[i]] - data0));
    for (int i = trCount - 1; i > 0; --i) hull.push_back(static_cast<int>(P[trStack[i]] - data0));
    // This remembers the vertex next to the end of the upper part, as an index by value, because
    // the lower scans overwrite the same buffer.
    const int stopIdx = trCount > 2 ? trStack[1] : tlCount > 2 ? tlStack[tlCount - 2] : -1;

    // Lower part.
    int* blStack = stack;
    int blCount = Sklansky_<T, DotT>(P, 0, minyInd, blStack, 1, -1);
    int* brStack = stack + blCount;
    int brCount = Sklansky_<T, DotT>(P, total - 1, minyInd, brStack, 1, 1);
    if (clockwise) {
        std::swap(blStack, brStack);
        std::swap(blCount, brCount);
    }
    if (stopIdx >= 0) {
        const int checkIdx = blCount > 2 ? blStack[1] : blCount + brCount > 2 ? brStack[2 - blCount] : -1;
        if (checkIdx == stopIdx ||
            (checkIdx >= 0 && P[checkIdx]->x == P[stopIdx]->x && P[checkIdx]->y == P[stopIdx]->y)) {
            // Collinear points: the lower part would retrace the upper one.
            blCount = std::min(blCount, 2);
            brCount = std::min(brCount, 2);
        }
    }
    // The same joining rule closes the outline without repeating a corner. For (0,0), (1,1), (2,2)
    // the upper part gives the first point and the lower part the last, so the hull has two
    // entries.
    for (int i = 0; i < blCount - 1; ++i) hull.push_back(static_cast<int>(P[blStack[i]] - data0));
    for (int i = brCount - 1; i > 0; --i) hull.push_back(static_cast<int>(P[brStack[i]] - data0));

    // Start where the positions run monotonically, when they do cyclically.
    const int nout = static_cast<int>(hull.size());
    // Rotation changes only where the outline starts, not its cyclic order, and needs at least
    // three entries to matter.
    if (nout > 2) {
        int minIdx = 0, maxIdx = 0;
        for (int i = 1; i < nout; ++i) {
            if (hull[static_cast<size_t>(i)] < hull[static_cast<size_t>(minIdx)]) minIdx = i;
            if (hull[static_cast<size_t>(i)] > hull[static_cast<size_t>(maxIdx)]) maxIdx = i;
        }
        auto isRotationOfMonotone = [&](int from, bool ascending) {
            for (int i = 0; i < nout - 1; ++i) {
                const int a = hull[static_cast<size_t>((from + i) % nout)];
                const int b = hull[static_cast<size_t>((from + i + 1) % nout)];
                if (ascending ? !(a < b) : !(a > b)) return false;
            }
            return true;
        };
        int begin = -1;
        // The maximum must sit directly before the minimum for an ascending run. For positions 3,
        // 5, 0, 1 that holds, and the result becomes 0, 1, 3, 5.
        if ((maxIdx + 1) % nout == minIdx && isRotationOfMonotone(minIdx, true))
            begin = minIdx;
        else if ((minIdx + 1) % nout == maxIdx && isRotationOfMonotone(maxIdx, false))
            begin = maxIdx;
        // A begin of 0 is already in place, and -1 means that no monotone start exists, so the
        // order is left alone.
        if (begin > 0) std::rotate(hull.begin(), hull.begin() + begin, hull.end());
    }
    return hull;
}

}  // namespace

// Returns an n x 1 matrix with x and y as its two channels. The corners carry the truncated
// integer coordinates, not the original fractions, whichever scan is chosen.
vyn::Mat_<float, 2> convexHull(std::vector<Point_<float>>& points, bool clockwise, bool floatScan) {
    const size_t total = points.size();
    // At least three input points are needed, though the hull may still shrink to one or two. The
    // upper limit keeps the int counts and indices below from overflowing.
    VYN_ASSERT(total >= 3 && total <= static_cast<size_t>(INT32_MAX / 2));
    std::vector<Point_<int>> ipts(total);
    for (size_t i = 0; i < total; ++i)
        ipts[i] = Point_<int>(zxing::common::truncateToInt(points[i].x), zxing::common::truncateToInt(points[i].y));
    std::vector<int> idx;
    if (floatScan) {
        // The same integer points, scanned with floating-point turn tests.
        std::vector<Point_<float>> fpts(total);
        for (size_t i = 0; i < total; ++i)
            fpts[i] = Point_<float>(static_cast<float>(ipts[i].x), static_cast<float>(ipts[i].y));
        // fpts has the same order as ipts, so the returned positions can index ipts below in both
        // branches.
        idx = hullIndices<float, double>(fpts, clockwise);
    } else {
        idx = hullIndices<int, long long>(ipts, clockwise);
    }
    VYN_ASSERT(!idx.empty());
    vyn::Mat_<float, 2> hull(static_cast<int>(idx.size()), 1);
    for (size_t i = 0; i < idx.size(); ++i) {
        const Point_<int>& p = ipts[static_cast<size_t>(idx[i])];
        hull.at(static_cast<int>(i), 0, 0) = static_cast<float>(p.x);
        hull.at(static_cast<int>(i), 0, 1) = static_cast<float>(p.y);
    }
    return hull;
}

// Tries boxes that lie flush with a hull edge and keeps the one of least area. Each branch below
// leaves box.angle in radians, and the last step converts it to degrees.
vyn::RotatedRect minAreaRect(std::vector<Point_<float>>& points) {
    const vyn::Mat_<float, 2> hullMat = convexHull(points, true, false);
    const int n = hullMat.rows;
    std::vector<Point_<float>> q(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) q[static_cast<size_t>(i)] = Point_<float>(hullMat.at(i, 0, 0), hullMat.at(i, 0, 1));

    vyn::RotatedRect box;
    if (n == 1) {
        box.center = q[0];
        box.size = vyn::Size_<float>(0.f, 0.f);
        box.angle = 0.f;
    } else if (n == 2) {
        // Two hull points give a box without height along the segment. (0,0) and (3,4) give center
        // (1.5, 2), width 5 and an angle of about 53.13 degrees.
        box.center.x = (q[0].x + q[1].x) * 0.5f;
        box.center.y = (q[0].y + q[1].y) * 0.5f;
        const double dx = q[1].x - q[0].x;
        const double dy = q[1].y - q[0].y;
        box.size.width = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        box.size.height = 0.f;
        box.angle = static_cast<float>(std::atan2(dy, dx));
    } else {
        std::vector<Point_<float>> vect(static_cast<size_t>(n));
        std::vector<float> invLen(static_cast<size_t>(n));
        int left = 0, bottom = 0, right = 0, top = 0;
        // top is the largest y and bottom the smallest, whatever the direction of the image axis.
        float leftX = q[0].x, rightX = q[0].x, topY = q[0].y, bottomY = q[0].y;
        for (int i = 0; i < n; ++i) {
            const Point_<float>& p0 = q[static_cast<size_t>(i)];
            if (p0.x < leftX) leftX = p0.x, left = i;
            if (p0.x > rightX) rightX = p0.x, right = i;
            if (p0.y > topY) topY = p0.y, top = i;
            if (p0.y < bottomY) bottomY = p0.y, bottom = i;
            const Point_<float>& p1 = q[static_cast<size_t>(i + 1 < n ? i + 1 : 0)];
            const double dx = p1.x - p0.x, dy = p1.y - p0.y;
            vect[static_cast<size_t>(i)] = Point_<float>(static_cast<float>(dx), static_cast<float>(dy));
            // The inverse edge lengths are stored so that the loop below can form cosines without
            // another square root.
            invLen[static_cast<size_t>(i)] = static_cast<float>(1. / std::sqrt(dx * dx + dy * dy));
        }
        float orientation = 0;
        {
            // Starting with the last edge makes the turn at vertex 0 the first one tested.
            // Straight joints give 0 and are passed over until a real turn shows the winding.
            double ax = vect[static_cast<size_t>(n - 1)].x, ay = vect[static_cast<size_t>(n - 1)].y;
            for (int i = 0; i < n; ++i) {
                const double bx = vect[static_cast<size_t>(i)].x, by = vect[static_cast<size_t>(i)].y;
                const double convexity = ax * by - ay * bx;
                if (convexity != 0) {
                    orientation = convexity > 0 ? 1.f : -1.f;
                    break;
                }
                ax = bx;
                ay = by;
            }
            VYN_ASSERT(orientation != 0);
        }
        // The base direction starts along x, signed by the winding so that it agrees with the edge
        // leaving the bottom vertex. With -1, width and height below both come out negative, so
        // their product is positive and keptA * keptW is positive again.
        float baseA = orientation, baseB = 0;
        int seq[4] = {bottom, right, top, left};
        float minArea = FLT_MAX;
        float keptA = 0, keptB = 0, keptW = 0, keptH = 0;
        int keptLeft = 0, keptBottom = 0;
        auto V = [&](int i) -> const Point_<float>& { return vect[static_cast<size_t>(i)]; };
        auto W = [&](int i) { return invLen[static_cast<size_t>(i)]; };
        auto Q = [&](int i) -> const Point_<float>& { return q[static_cast<size_t>(i)]; };
        for (int k = 0; k < n; ++k) {
            // Each value is the cosine between the edge leaving a touching vertex and the box side
            // there; the base is turned by a further quarter for each side. The largest cosine
            // means the smallest turn.
            const float dp[4] = {
                (baseA * V(seq[0]).x + baseB * V(seq[0]).y) * W(seq[0]),
                (baseA * V(seq[1]).y - baseB * V(seq[1]).x) * W(seq[1]),
                (-baseA * V(seq[2]).x - baseB * V(seq[2]).y) * W(seq[2]),
                (baseB * V(seq[3]).x - baseA * V(seq[3]).y) * W(seq[3]),
            };
            int mainElement = 0;
            float maxCos = dp[0];
            for (int i = 1; i < 4; ++i)
                if (dp[i] > maxCos) {
                    mainElement = i;
                    maxCos = dp[i];
                }
            const int pindex = seq[mainElement];
            const float leadX = V(pindex).x * W(pindex);
            const float leadY = V(pindex).y * W(pindex);
            // The chosen edge direction is turned back by the quarter turns of its side, so that
            // (baseA, baseB) again describes the bottom side.
            switch (mainElement) {
                case 0: baseA = leadX; baseB = leadY; break;
                case 1: baseA = leadY; baseB = -leadX; break;
                case 2: baseA = -leadX; baseB = -leadY; break;
                default: baseA = -leadY; baseB = leadX; break;
            }
            // The touching vertex moves on to the other end of its edge, wrapping after the last
            // point. This must come before the extents are measured.
            seq[mainElement] = pindex + 1 == n ? 0 : pindex + 1;
            const float width = baseA * (Q(seq[1]).x - Q(seq[3]).x) + baseB * (Q(seq[1]).y - Q(seq[3]).y);
            const float height = baseA * (Q(seq[2]).y - Q(seq[0]).y) - baseB * (Q(seq[2]).x - Q(seq[0]).x);
            const float area = width * height;
            // With <=, the last of several equal boxes wins. The hull (0,0), (0,2), (4,2), (4,0)
            // gives area 8 at each step and ends as width 2, height 4, angle -90.
            if (area <= minArea) {
                minArea = area;
                keptA = baseA;
                keptB = baseB;
                keptW = width;
                keptH = height;
                keptLeft = seq[3];
                keptBottom = seq[0];
            }
        }
        // The base comes from rounded float products and is not exactly of unit length, so its
        // squared length is divided out.
        const float kk = 1.f / (keptA * keptA + keptB * keptB);
        // c1 and c2 fix the line through the left vertex and the line through the bottom vertex.
        // Solving the two equations gives the corner where they cross.
        const float c1 = keptA * Q(keptLeft).x + keptB * Q(keptLeft).y;
        const float c2 = keptA * Q(keptBottom).y - keptB * Q(keptBottom).x;
        const float cornerX = kk * (keptA * c1 - keptB * c2);
        const float cornerY = kk * (keptA * c2 + keptB * c1);
        const float ux = keptA * keptW, uy = keptB * keptW;
        const float tx = -keptB * keptH, ty = keptA * keptH;
        // u and t are the side vectors starting at that corner, so half of each leads to the
        // center.
        box.center.x = cornerX + (ux + tx) * 0.5f;
        box.center.y = cornerY + (uy + ty) * 0.5f;
        box.size.width = static_cast<float>(std::sqrt(static_cast<double>(ux) * ux + static_cast<double>(uy) * uy));
        box.size.height = static_cast<float>(std::sqrt(static_cast<double>(tx) * tx + static_cast<double>(ty) * ty));
        box.angle = static_cast<float>(std::atan2(static_cast<double>(uy), static_cast<double>(ux)));
    }
    box.angle = static_cast<float>((box.angle * 180) / 3.141592653589793);
    return box;
}

// Numbers the regions from 1 in the order a row by row scan meets them, writes the numbers to
// labels and adds the pixels of each to parts. Pixels that touch only diagonally belong to
// different regions.
void getConnectedDomainPoint(vyn::Mat_<unsigned char, 1>& mask, vyn::Mat_<int, 1>& labels,
                             std::map<int, std::vector<Point_<float>>>& parts) {
    const int rows = mask.rows, cols = mask.cols;
    // An empty mask returns without touching labels or parts.
    if (mask.data == nullptr || rows <= 0 || cols <= 0) return;
    VYN_ASSERT(labels.data != nullptr && labels.rows == rows && labels.cols == cols);
    std::vector<int> stack;
    stack.reserve(static_cast<size_t>(cols) * (static_cast<size_t>(rows) + 1));
    int next = 0;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* m = mask.ptr(y);
        for (int x = 0; x < cols; ++x) {
            // A nonzero label counts as visited, so labels has to be zero wherever a pixel should
            // still be assigned.
            if (m[x] == 0 || labels.at(y, x) != 0) continue;
            ++next;
            labels.at(y, x) = next;
            stack.push_back(y * cols + x);
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int py = p / cols, px = p % cols;
                // At the border a neighbour is clamped to the pixel itself, which already has a
                // label and is skipped, so no separate range test is needed.
                const int nx[4] = {std::max(px - 1, 0), std::min(px + 1, cols - 1), px, px};
                const int ny[4] = {py, py, std::max(py - 1, 0), std::min(py + 1, rows - 1)};
                for (int k = 0; k < 4; ++k) {
                    if (mask.at(ny[k], nx[k]) == 0 || labels.at(ny[k], nx[k]) != 0) continue;
                    // Labelling at the moment of pushing, not of popping, puts each pixel on the
                    // stack at most once.
                    labels.at(ny[k], nx[k]) = next;
                    stack.push_back(ny[k] * cols + nx[k]);
                }
            }
        }
    }
    // A second pass collects the points row by row, so their order does not depend on the fill.
    // Points are appended, so lists already in parts keep their contents.
    for (int y = 0; y < labels.rows; ++y) {
        const int* l = labels.ptr(y);
        for (int x = 0; x < labels.cols; ++x)
            if (l[x] >= 1) parts[l[x]].push_back(Point_<float>(static_cast<float>(x), static_cast<float>(y)));
    }
}

}  // namespace zovcv
