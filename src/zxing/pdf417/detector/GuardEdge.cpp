#include "zxing/pdf417/detector/GuardEdge.h"

#include <algorithm>
#include <cmath>

namespace zxing {
namespace pdf417 {
namespace detector {

namespace {

// How far the middle of an edge may lie from the line through the
// detector's end points, and how far the edge moves from one row to the
// next at the steepest slant followed.
constexpr int kFirstSearch = 4;
constexpr int kRowSearch = 2;
// Rows in succession without the edge before the trace ends.
constexpr int kMaxMisses = 3;

inline bool black(const BitMatrix& m, int x, int y) {
    return x >= 0 && y >= 0 && x < m.getWidth() && y < m.getHeight() && m.get(x, y);
}

// The column of the white-to-black step in row y nearest to x, within
// reach; -1 when there is none.
int stepNear(const BitMatrix& m, int x, int y, int reach) {
    for (int d = 0; d <= reach; ++d) {
        if (!black(m, x + d - 1, y) && black(m, x + d, y)) return x + d;
        if (d > 0 && !black(m, x - d - 1, y) && black(m, x - d, y)) return x - d;
    }
    return -1;
}

}  // namespace

void GuardEdge::add(double y, double x) {
    if (n == 0) {
        firstRow = lastRow = static_cast<int>(y);
    } else {
        firstRow = std::min(firstRow, static_cast<int>(y));
        lastRow = std::max(lastRow, static_cast<int>(y));
    }
    n += 1;
    sy += y;
    sx += x;
    syy += y * y;
    sxy += x * y;
}

bool GuardEdge::fitted() const { return n >= kMinHeight && n * syy - sy * sy > 0; }

double GuardEdge::slope() const { return (n * sxy - sy * sx) / (n * syy - sy * sy); }

double GuardEdge::xAt(double y) const { return (sx - slope() * sy) / n + slope() * y; }

// The detector's end rows are where the whole guard pattern first and last
// matched, which near a slanted top or bottom cuts into the wide bar, so
// the end points alone misjudge the slant and the bar's length.
GuardEdge GuardEdge::trace(const BitMatrix& m, const Ref<ResultPoint>& top, const Ref<ResultPoint>& bottom,
                           int beyond) {
    GuardEdge fit;
    const float y0 = top->getY();
    const float y1 = bottom->getY();
    if (y1 - y0 < kMinHeight) return fit;
    const int middle = static_cast<int>(std::lround((y0 + y1) / 2));
    const int guess = static_cast<int>(std::lround((top->getX() + bottom->getX()) / 2));
    const int start = stepNear(m, guess, middle, kFirstSearch);
    if (start < 0) return fit;
    fit.add(middle, start);
    for (int direction : {-1, 1}) {
        int x = start;
        int misses = 0;
        const int end = direction < 0 ? std::max(0, static_cast<int>(std::ceil(y0)) - beyond)
                                       : std::min(m.getHeight() - 1, static_cast<int>(std::floor(y1)) + beyond);
        for (int y = middle + direction; direction < 0 ? y >= end : y <= end; y += direction) {
            const int found = stepNear(m, x, y, kRowSearch);
            if (found < 0) {
                if (++misses > kMaxMisses) break;
                continue;
            }
            misses = 0;
            x = found;
            fit.add(y, x);
        }
    }
    return fit;
}

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
