// The older vertex API of the PDF417 detector: fixed-step corner searches,
// skew correction through the wide guard bars, and line sampling. Nothing in
// the decode road calls it.

#include <cmath>
#include <cstdlib>
#include <limits>

#include "zxing/common/Exception.h"
#include "zxing/common/GridSampler.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/pdf417/detector/Detector.h"

namespace zxing {
namespace pdf417 {
namespace detector {

namespace {

// The bar walk and the search for the next bar may step past an edge; such pixels count as white.
inline bool pixel(const BitMatrix& m, int x, int y) {
    if (x < 0 || y < 0 || x >= m.getWidth() || y >= m.getHeight()) return false;
    return m.get(x, y);
}

Ref<ResultPoint> point(int x, int y) { return Ref<ResultPoint>(new ResultPoint(static_cast<float>(x), static_cast<float>(y))); }

float dist(const Ref<ResultPoint>& a, const Ref<ResultPoint>& b) { return ResultPoint::distance(a, b); }

// One guard pattern looked for on every rowStep-th row, between column and
// width (as findGuardPattern takes them). Each search gives the first row it
// is found on, and its ends in loc, or -1.
struct GuardRowSearch {
    Ref<BitMatrix> matrix;
    int column;
    int width;
    bool whiteFirst;
    const int* pattern;
    int patternLength;
    // Scratch space for findGuardPattern. It must have patternLength entries, because the variance
    // test takes the number of runs from its size.
    ArrayRef<int> counters;
    // Must be at least 1, or the loops below would not advance; both callers raise smaller values
    // first.
    int rowStep;

    int at(int row, ArrayRef<int>& loc) {
        loc = Detector::findGuardPattern(matrix, column, row, width, whiteFirst, pattern, patternLength, counters);
        return loc.empty() ? -1 : row;
    }
    // Rows 0, rowStep, ... to the last.
    int fromTop(ArrayRef<int>& loc) {
        for (int i = 0; i < matrix->getHeight(); i += rowStep)
            if (at(i, loc) >= 0) return i;
        return -1;
    }
    // Rows height - 1, height - 1 - rowStep, ... down to row 1: row 0 is
    // never searched from below.
    int fromBottom(ArrayRef<int>& loc) {
        for (int i = matrix->getHeight() - 1; i > 0; i -= rowStep)
            if (at(i, loc) >= 0) return i;
        return -1;
    }
};

}  // namespace

// Searches the whole width from the top and from the bottom for each guard pattern and fills
// entries 0 to 7. One failed search gives up the whole set with an empty array. Entries 8 to 15
// stay empty until correctVertices works them out.
ArrayRef<Ref<ResultPoint>> Detector::findVertices(Ref<BitMatrix> matrix, int rowStep) {
    const int width = matrix->getWidth();
    if (rowStep < 1) rowStep = 1;
    ArrayRef<Ref<ResultPoint>> result(16);
    GuardRowSearch start{matrix, 0, width, false, START_PATTERN, START_PATTERN_LENGTH,
                         ArrayRef<int>(START_PATTERN_LENGTH), rowStep};
    ArrayRef<int> loc;
    int row = start.fromTop(loc);
    if (row < 0) return ArrayRef<Ref<ResultPoint>>();
    // The start pattern's left end is the outer corner and its right end borders the codewords.
    result[0] = point(loc[0], row);
    result[4] = point(loc[1], row);
    row = start.fromBottom(loc);
    if (row < 0) return ArrayRef<Ref<ResultPoint>>();
    result[1] = point(loc[0], row);
    result[5] = point(loc[1], row);
    GuardRowSearch stop{matrix, 0, width, false, STOP_PATTERN, STOP_PATTERN_LENGTH,
                        ArrayRef<int>(STOP_PATTERN_LENGTH), rowStep};
    row = stop.fromTop(loc);
    if (row < 0) return ArrayRef<Ref<ResultPoint>>();
    // The stop pattern is the other way round: its right end is the outer corner, so the two ends
    // swap places.
    result[2] = point(loc[1], row);
    result[6] = point(loc[0], row);
    row = stop.fromBottom(loc);
    if (row < 0) return ArrayRef<Ref<ResultPoint>>();
    result[3] = point(loc[1], row);
    result[7] = point(loc[0], row);
    return result;
}

// The same search for a symbol lying upside down, without turning the matrix. Its start pattern
// then stands on the right with its runs in reverse order, and its top is nearest the bottom of
// the picture, so top corners come from fromBottom.
ArrayRef<Ref<ResultPoint>> Detector::findVertices180(Ref<BitMatrix> matrix, int rowStep) {
    const int height = matrix->getHeight();
    const int width = matrix->getWidth();
    const int halfWidth = width >> 1;
    if (rowStep < 1) rowStep = 1;
    ArrayRef<Ref<ResultPoint>> result(16);
    // Reversed, the start pattern begins with its three-module space, so the search has to count
    // white first. It begins at the middle column.
    GuardRowSearch start{matrix, halfWidth, width, true, START_PATTERN_REVERSE, START_PATTERN_LENGTH,
                         ArrayRef<int>(START_PATTERN_LENGTH), rowStep};
    ArrayRef<int> loc;
    int row = start.fromBottom(loc);
    if (row < 0) return ArrayRef<Ref<ResultPoint>>();
    result[0] = point(loc[1], row);
    result[4] = point(loc[0], row);
    row = start.fromTop(loc);
    if (row < 0) return ArrayRef<Ref<ResultPoint>>();
    result[1] = point(loc[1], row);
    result[5] = point(loc[0], row);
    if (height < 2) return ArrayRef<Ref<ResultPoint>>();
    // Passing halfWidth as the width ends each row at the middle. The stop pattern both begins and
    // ends with a bar, so even reversed it starts on black.
    GuardRowSearch stop{matrix, 0, halfWidth, false, STOP_PATTERN_REVERSE, STOP_PATTERN_LENGTH,
                        ArrayRef<int>(STOP_PATTERN_LENGTH), rowStep};
    row = stop.fromBottom(loc);
    if (row < 0) return ArrayRef<Ref<ResultPoint>>();
    result[2] = point(loc[0], row);
    result[6] = point(loc[1], row);
    row = stop.fromTop(loc);
    if (row < 0) return ArrayRef<Ref<ResultPoint>>();
    result[3] = point(loc[0], row);
    result[7] = point(loc[1], row);
    return result;
}

// Adds entries 8 to 15 to a set from either vertex search, or throws NotFoundException. The
// wide-bar ends in 8 to 11 must come first, since the crossing points in 12 to 15 are taken from
// lines through them.
void Detector::correctVertices(Ref<BitMatrix> matrix, ArrayRef<Ref<ResultPoint>>& vertices, bool upsideDown) {
    if (vertices.size() < 16) throw NotFoundException("Cannot find enough PDF417 guard patterns!");
    for (int i = 0; i < 8; ++i)
        if (vertices[i].empty()) throw NotFoundException("Cannot find enough PDF417 guard patterns!");
    // A guard pattern less than 20 rows high gives too short a base for the edge lines drawn
    // through its two ends.
    const bool isLowLeft = std::fabs(vertices[4]->getY() - vertices[5]->getY()) < 20.0f;
    const bool isLowRight = std::fabs(vertices[6]->getY() - vertices[7]->getY()) < 20.0f;
    if (isLowLeft || isLowRight) throw NotFoundException("Cannot find enough PDF417 guard patterns!");
    // Rows count downwards, so the top of an upright symbol lies in the direction of -1.
    const int up = upsideDown ? 1 : -1;
    // The wide bar covers modules 0 to 8 of the 17 in the start pattern. In the stop pattern,
    // counted from its outer edge inwards, it covers 11 to 18 of 18.
    findWideBarTopBottom(matrix, vertices, 0, 0, 8, 17, up);
    findWideBarTopBottom(matrix, vertices, 1, 0, 8, 17, -up);
    findWideBarTopBottom(matrix, vertices, 2, 11, 7, 18, up);
    findWideBarTopBottom(matrix, vertices, 3, 11, 7, 18, -up);
    // Each corner of the codeword area is where the inner edge of a guard pattern, 4-5 or 6-7,
    // meets the line joining the top ends (8-10) or the bottom ends (9-11) of the two wide bars.
    findCrossingPoint(vertices, 12, 4, 5, 8, 10, matrix);
    findCrossingPoint(vertices, 13, 4, 5, 9, 11, matrix);
    findCrossingPoint(vertices, 14, 6, 7, 8, 10, matrix);
    findCrossingPoint(vertices, 15, 6, 7, 9, 11, matrix);
}

// Follows the wide bar of one guard pattern from a found corner, one row at a time in the
// direction of rowStep, and stores the last point reached eight entries after the corner. The
// vertex searches only sample every few rows, so the bar can go on beyond the corner.
void Detector::findWideBarTopBottom(Ref<BitMatrix> matrix, ArrayRef<Ref<ResultPoint>>& vertices, int offsetVertex,
                                    int startWideBar, int lenWideBar, int lenPattern, int rowStep) {
    const BitMatrix& m = *matrix;
    Ref<ResultPoint> vertex = vertices[offsetVertex];
    Ref<ResultPoint> vertex4 = vertices[offsetVertex + 4];
    if (vertex.empty() || vertex4.empty() || lenPattern <= 0) return;
    // The difference is signed, which lets the same sum serve both sides. Corners at 100 and 134
    // put the start bar at 100 to 116 with its middle at 108; corners at 400 and 364 put the stop
    // bar at 378 to 364 with its middle at 371.
    const float barDiff = vertex4->getX() - vertex->getX();
    const float barStart = vertex->getX() + barDiff * static_cast<float>(startWideBar) / static_cast<float>(lenPattern);
    const float barEnd =
        vertex->getX() + barDiff * static_cast<float>(startWideBar + lenWideBar) / static_cast<float>(lenPattern);
    int x = static_cast<int>(std::floor((barStart + barEnd) / 2.0f + 0.5f));
    int y = static_cast<int>(std::floor(vertex->getY() + 0.5f));
    const int width = m.getWidth();
    const int height = m.getHeight();
    // Distance from the middle of the wide bar to the next bar on its right.
    int next = x;
    while (next < width && pixel(m, next, y)) ++next;
    while (next < width && !pixel(m, next, y)) ++next;
    const int barDistance = next - x;

    for (int steps = 0; steps < height; ++steps) {
        if (y <= 0 || y >= height - 1) break;
        const int y2 = y + rowStep;
        if (pixel(m, x, y2)) {
            // Looks for the neighbouring bar at its first distance or one pixel further. If it is
            // missing, the walk ends on this row, even though the wide bar itself is still black
            // there.
            const bool nextBar = pixel(m, x + barDistance, y2) || pixel(m, x + barDistance + 1, y2);
            y = y2;
            if (!nextBar) break;
        } else if (pixel(m, x - 1, y2)) {
            --x;
            y = y2;
        } else if (pixel(m, x + 1, y2)) {
            ++x;
            y = y2;
        } else {
            break;  // the last row on the bar
        }
    }
    vertices[offsetVertex + 8] = point(x, y);
}

// Crosses two lines by determinants, treating them as endless, so the point may lie outside both
// segments. For (0,0)-(4,4) and (0,4)-(4,0), p is 0, q is -16 and denom is -32, which gives (2,
// 2).
Ref<ResultPoint> Detector::intersection(Line a, Line b) {
    const float dxa = a.x1 - a.x2, dxb = b.x1 - b.x2, dya = a.y1 - a.y2, dyb = b.y1 - b.y2;
    const float p = a.x1 * a.y2 - a.y1 * a.x2;
    const float q = b.x1 * b.y2 - b.y1 * b.x2;
    const float denom = dxa * dyb - dya * dxb;
    // Parallel lines, or a line whose two points coincide, give an infinite point, which
    // findCrossingPoint turns into an exception.
    if (std::fabs(denom) < 1e-12f) {
        const float inf = std::numeric_limits<float>::infinity();
        return Ref<ResultPoint>(new ResultPoint(inf, inf));
    }
    const float x = (p * dxb - dxa * q) / denom;
    const float y = (p * dyb - dya * q) / denom;
    return Ref<ResultPoint>(new ResultPoint(x, y));
}

void Detector::findCrossingPoint(ArrayRef<Ref<ResultPoint>>& vertices, int idxResult, int idxLineA1, int idxLineA2,
                                 int idxLineB1, int idxLineB2, Ref<BitMatrix> matrix) {
    const Ref<ResultPoint>& a1 = vertices[idxLineA1];
    const Ref<ResultPoint>& a2 = vertices[idxLineA2];
    const Ref<ResultPoint>& b1 = vertices[idxLineB1];
    const Ref<ResultPoint>& b2 = vertices[idxLineB2];
    if (a1.empty() || a2.empty() || b1.empty() || b2.empty())
        throw NotFoundException("PDF:Detector: cannot find the crossing of parallel lines!");
    Ref<ResultPoint> result = intersection(Line{a1->getX(), a1->getY(), a2->getX(), a2->getY()},
                                           Line{b1->getX(), b1->getY(), b2->getX(), b2->getY()});
    if (!std::isfinite(result->getX()) || !std::isfinite(result->getY()))
        throw NotFoundException("PDF:Detector: cannot find the crossing of parallel lines!");
    // Rounding serves the range test alone: a crossing at -0.4 still counts as column 0. The
    // stored point keeps its fractions for the later transform.
    const float x = std::floor(result->getX() + 0.5f);
    const float y = std::floor(result->getY() + 0.5f);
    if (x < 0 || x >= static_cast<float>(matrix->getWidth()) || y < 0 || y >= static_cast<float>(matrix->getHeight()))
        throw NotFoundException("PDF:Detector: crossing points out of region!");
    vertices[idxResult] = result;
}

// Averages the module width over both guard patterns, each measured at top and bottom. Start
// widths of 34 and 34 pixels give 68 / 34 = 2, stop widths of 36 and 36 give 72 / 36 = 2. Entries
// 0 to 7 must be filled.
float Detector::computeModuleWidth(ArrayRef<Ref<ResultPoint>>& vertices) {
    const float pixels1 = dist(vertices[0], vertices[4]);
    const float pixels2 = dist(vertices[1], vertices[5]);
    const float moduleWidth1 = (pixels1 + pixels2) / (17 * 2.0f);
    const float pixels3 = dist(vertices[6], vertices[2]);
    const float pixels4 = dist(vertices[7], vertices[3]);
    const float moduleWidth2 = (pixels3 + pixels4) / (18 * 2.0f);
    return (moduleWidth1 + moduleWidth2) / 2.0f;
}

int Detector::computeDimension(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight, Ref<ResultPoint> bottomLeft,
                               Ref<ResultPoint> bottomRight, float moduleWidth) {
    const int topRowDimension = static_cast<int>(dist(topLeft, topRight) / moduleWidth + 0.5f);
    const int bottomRowDimension = static_cast<int>(dist(bottomLeft, bottomRight) / moduleWidth + 0.5f);
    // Averages both rows and rounds to the nearest multiple of 17, the modules in one codeword.
    // Rows of 100 and 104 modules average 102, and (102 + 8) / 17 = 6 codewords give 102 again. An
    // average of 111 would become 119.
    return ((((topRowDimension + bottomRowDimension) >> 1) + 8) / 17) * 17;
}

// Height in modules, as the mean of both sides rounded down: 40 and 43 give 41. Unlike the width,
// it is not fitted to a multiple.
int Detector::computeYDimension(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight, Ref<ResultPoint> bottomLeft,
                                Ref<ResultPoint> bottomRight, float moduleWidth) {
    const int leftColumnDimension = static_cast<int>(dist(topLeft, bottomLeft) / moduleWidth + 0.5f);
    const int rightColumnDimension = static_cast<int>(dist(topRight, bottomRight) / moduleWidth + 0.5f);
    return (leftColumnDimension + rightColumnDimension) >> 1;
}

// Samples the codeword area into an upright grid, eight samples per unit of dimension across and
// four per unit of dimensionY down, so 102 by 40 becomes 816 by 160. It needs a detector
// constructed with an image, and correctVertices must have filled entries 12 to 15.
Ref<BitMatrix> Detector::sampleLines(ArrayRef<Ref<ResultPoint>> const& vertices, int dimensionY, int dimension) {
    const int sampleDimensionX = dimension * 8;
    const int sampleDimensionY = dimensionY * 4;
    if (image.empty() || vertices.size() < 16 || sampleDimensionX <= 0 || sampleDimensionY <= 0 ||
        vertices[12].empty() || vertices[13].empty() || vertices[14].empty() || vertices[15].empty())
        throw NotFoundException("PDF:Detector: no lines to sample");
    // Grid corners and picture corners are paired by position: top left with 12, top right with
    // 14, bottom left with 13, bottom right with 15. Reordering one list without the other would
    // twist the sampled grid.
    Ref<PerspectiveTransform> transform = PerspectiveTransform::quadrilateralToQuadrilateral(
        0.0f, 0.0f, static_cast<float>(sampleDimensionX), 0.0f, 0.0f, static_cast<float>(sampleDimensionY),
        static_cast<float>(sampleDimensionX), static_cast<float>(sampleDimensionY), vertices[12]->getX(),
        vertices[12]->getY(), vertices[14]->getX(), vertices[14]->getY(), vertices[13]->getX(), vertices[13]->getY(),
        vertices[15]->getX(), vertices[15]->getY());
    return GridSampler::getInstance().sampleGrid(image->getBlackMatrix(), sampleDimensionX, sampleDimensionY, transform,
                                                 false);
}

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
