// Ratio tests and cross-checks of finder pattern candidates. The walks read
// only the bit matrix; a refusal is a quiet NaN (or false), never an
// exception.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/qrcode/detector/FinderPatternFinder.h"
#include "zxing/qrcode/detector/FinderPatternRatios.h"
#include "zxing/qrcode/detector/MatrixPixels.h"

namespace zxing::qrcode {

using detail::crossRatio;
using detail::ratioTest;
using detail::ringRatio;

namespace {

// NaN compares unequal even to itself, so a refusal has to be tested with std::isnan. Zero could
// not serve, as it is a valid pixel position.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Row and column arguments arrive as 64-bit unsigned values; only their low
// 32 bits are meaningful.
int32_t low32(unsigned long v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Widening the first term makes the whole sum 64-bit, so five large counts cannot overflow.
int64_t sum5(const int* c) { return static_cast<int64_t>(c[0]) + c[1] + c[2] + c[3] + c[4]; }

bool anyZero5(const int* c) { return c[0] == 0 || c[1] == 0 || c[2] == 0 || c[3] == 0 || c[4] == 0; }

// The ring checks accept a column total within 40 % of the row total.
bool ringSizeMismatch(int64_t total, int64_t rowTotal) { return 5 * std::llabs(total - rowTotal) >= 2 * rowTotal; }

// Counts the five runs of a finder pattern through start on a line of size
// pixels, dark(k) reading pixel k of the line: the dark core and the light
// and dark rings before it walking back (rings up to maxRun), then the rest
// of the core and the rings after it walking on (rings below maxRun).
// Returns the position just past the last run, or -1 when the line ends or
// a ring is too wide.
template <typename Dark>
inline int64_t countCrossRuns(int32_t start, int64_t size, int maxRun, int* c, Dark dark) {
    // The counts are only ever incremented, so c must arrive zeroed. Position i is 64-bit and
    // signed because the backward walk may end at -1.
    int64_t i = start;
    while (i >= 0 && dark(i)) {
        ++c[2];
        --i;
    }
    // A core that reaches the start of the line has no room for the rings before it.
    if (i < 0) return -1;
    // The loop lets the count reach maxRun + 1, which is how a ring that is too wide shows. With
    // maxRun 10, a ring of 10 passes and one of 11 is refused below.
    while (i >= 0 && !dark(i) && c[1] <= maxRun) {
        ++c[1];
        --i;
    }
    if (i < 0 || c[1] > maxRun) return -1;
    while (i >= 0 && dark(i) && c[0] <= maxRun) {
        ++c[0];
        --i;
    }
    // No test for i < 0 here: the outer ring is the last run on this side and may touch the edge
    // of the image.
    if (c[0] > maxRun) return -1;

    // Begins one past start, which the backward walk has already counted; the two halves of the
    // core add up in c[2].
    i = static_cast<int64_t>(start) + 1;
    while (i < size && dark(i)) {
        ++c[2];
        ++i;
    }
    if (i >= size) return -1;
    while (i < size && !dark(i) && c[3] < maxRun) {
        ++c[3];
        ++i;
    }
    // This side is one pixel stricter: with maxRun 10 a ring of 9 passes and one of 10 is refused.
    if (i >= size || c[3] >= maxRun) return -1;
    while (i < size && dark(i) && c[4] < maxRun) {
        ++c[4];
        ++i;
    }
    if (c[4] >= maxRun) return -1;
    // Equals size when the outer ring touches the far edge, which is still a valid end for
    // centerFromEnd.
    return i;
}

}  // namespace

bool FinderPatternFinder::foundPatternCross(int* runCounts) { return ratioTest(runCounts, 0.75f, 3.0f); }

bool FinderPatternFinder::foundPatternCross(int* runCounts, bool loose) { return crossRatio(runCounts, loose); }

bool FinderPatternFinder::foundPatternDiagonal(int* runCounts) { return ratioTest(runCounts, 0.75f, 3.0f); }

bool FinderPatternFinder::foundPatternCrossOne(int* runCounts) { return detail::oneFiveOne(runCounts); }

float FinderPatternFinder::centerFromEnd(int* runCounts, int end) {
    // Steps back over the last two rings to the end of the core, then half the core. Runs 2, 2, 6,
    // 2, 2 ending at 20 put the core on pixels 10 to 15 and the centre at 13.
    return static_cast<float>(static_cast<int64_t>(end) - runCounts[4] - runCounts[3]) -
           static_cast<float>(runCounts[2]) * 0.5f;
}

// Confirms a row candidate along its column and returns the refined centre row. The tests go from
// runs to total to ratio, and the first failure ends the check.
float FinderPatternFinder::crossCheckVertical(unsigned long startRowArg, unsigned long centerColArg, int maxRun,
                                              int rowTotal, bool loose) {
    const int32_t startRow = low32(startRowArg);
    const int32_t col = low32(centerColArg);
    // The narrowing to 32 bits can turn a large argument negative, and such a position lies
    // outside the image.
    if (startRow < 0 || col < 0) return kNaN;
    const detail::MatrixPixels px(*image);
    const int64_t h = px.height;
    int c[5] = {0, 0, 0, 0, 0};
    // The column is fixed and k is the row; crossCheckHorizontal swaps the roles and shares the
    // same counting.
    const int64_t i = countCrossRuns(startRow, h, maxRun, c, [&](int64_t k) { return px.dark(col, k); });
    if (i < 0) return kNaN;

    if (anyZero5(c)) return kNaN;
    const int64_t total = sum5(c);
    // Seven pixels is the smallest 1:1:3:1:1 pattern, at one pixel per module.
    if (total < 7) return kNaN;
    const int64_t o = rowTotal;
    if (loose) {
        // Within 60 % of the row total: for 20, totals 9 to 31 pass. This band is narrower than
        // the one used without loose.
        if (!(5 * std::llabs(total - o) < 3 * o)) return kNaN;
    } else {
        // Between a third and three times the row total, both excluded: for 20, totals 7 to 59
        // pass. The products avoid a rounding division.
        if (!(total < 3 * o && 3 * total > o)) return kNaN;
    }
    if (!crossRatio(c, loose)) return kNaN;
    return centerFromEnd(c, static_cast<int>(i));
}

float FinderPatternFinder::crossCheckHorizontal(unsigned long startColArg, unsigned long centerRowArg, int maxRun,
                                                int rowTotal, bool loose) {
    const int32_t startCol = low32(startColArg);
    const int32_t row = low32(centerRowArg);
    if (startCol < 0 || row < 0) return kNaN;
    const detail::MatrixPixels px(*image);
    const int64_t w = px.width;
    int c[5] = {0, 0, 0, 0, 0};
    const int64_t j = countCrossRuns(startCol, w, maxRun, c, [&](int64_t k) { return px.dark(k, row); });
    if (j < 0) return kNaN;

    if (anyZero5(c)) return kNaN;
    const int64_t total = sum5(c);
    if (total < 7) return kNaN;
    const int64_t o = rowTotal;
    // The horizontal check keeps one band for both modes, under 20 % difference: for 20, totals 17
    // to 23 pass.
    if (!(5 * std::llabs(total - o) < o)) return kNaN;
    if (!crossRatio(c, loose)) return kNaN;
    return centerFromEnd(c, static_cast<int>(j));
}

// Walks from the centre to the upper left, then to the lower right. It has no run limit and no row
// total to compare with, so the image border and the final ratio test bound it.
bool FinderPatternFinder::crossCheckDiagonal(int centerRow, int centerCol) {
    if (centerRow < 0 || centerCol < 0) return false;
    const detail::MatrixPixels px(*image);
    const int64_t h = px.height;
    const int64_t w = px.width;
    const int64_t r0 = centerRow;
    const int64_t c0 = centerCol;
    // Tests the lower limits and the upper ones too, since the given centre may itself lie beyond
    // the far edges. The downward test can omit the lower limits because both coordinates start at
    // zero or more.
    auto insideUp = [&](int64_t k) { return r0 - k >= 0 && c0 - k >= 0 && r0 - k < h && c0 - k < w; };
    auto insideDown = [&](int64_t k) { return r0 + k < h && c0 + k < w; };
    int c[5] = {0, 0, 0, 0, 0};

    int64_t k = 0;
    while (insideUp(k) && px.dark(c0 - k, r0 - k)) {
        ++c[2];
        ++k;
    }
    // The centre pixel itself must be dark, otherwise there is no core to measure.
    if (c[2] == 0) return false;
    if (!insideUp(k)) return false;
    while (insideUp(k) && !px.dark(c0 - k, r0 - k)) {
        ++c[1];
        ++k;
    }
    // The light ring has to end at a dark pixel inside the image, while the outer ring after it
    // may run up to the border.
    if (c[1] == 0 || !insideUp(k)) return false;
    while (insideUp(k) && px.dark(c0 - k, r0 - k)) {
        ++c[0];
        ++k;
    }
    if (c[0] == 0) return false;

    if (r0 + 1 >= h) return false;
    // Step 0 is the centre, already counted on the way up.
    k = 1;
    while (insideDown(k) && px.dark(c0 + k, r0 + k)) {
        ++c[2];
        ++k;
    }
    if (!insideDown(k)) return false;
    while (insideDown(k) && !px.dark(c0 + k, r0 + k)) {
        ++c[3];
        ++k;
    }
    if (c[3] == 0 || !insideDown(k)) return false;
    while (insideDown(k) && px.dark(c0 + k, r0 + k)) {
        ++c[4];
        ++k;
    }
    if (c[2] == 0 || c[4] == 0) return false;
    if (sum5(c) <= 6) return false;
    return foundPatternDiagonal(c);
}

// For a start in the light ring above the core, not in the core itself. Going up it meets the rest
// of that ring and the outer ring, going down the remaining four runs.
float FinderPatternFinder::crossCheckVerticalOne(unsigned long startRowArg, unsigned long centerColArg, int maxRun,
                                                 int rowTotal) {
    const int32_t startRow = low32(startRowArg);
    const int32_t col = low32(centerColArg);
    if (startRow < 0 || col < 0) return kNaN;
    const detail::MatrixPixels px(*image);
    const int64_t h = px.height;
    // From the top: b dark (outer ring), a light (holds the start), c dark
    // core, d light, e dark.
    int a = 0, b = 0, core = 0, d = 0, e = 0;

    int64_t i = startRow;
    while (i >= 0 && !px.dark(col, i) && a <= maxRun) {
        ++a;
        --i;
    }
    if (i < 0 || a > maxRun) return kNaN;
    while (i >= 0 && px.dark(col, i) && b <= maxRun) {
        ++b;
        --i;
    }
    if (b > maxRun) return kNaN;

    i = static_cast<int64_t>(startRow) + 1;
    // Continues the same count as the upward walk, so maxRun limits the whole light ring and not
    // each half.
    while (i < h && !px.dark(col, i) && a <= maxRun) {
        ++a;
        ++i;
    }
    if (a > maxRun || i >= h) return kNaN;
    // The core has no limit of its own; the comparison with the row total and the ratio test bound
    // it.
    while (i < h && px.dark(col, i)) {
        ++core;
        ++i;
    }
    if (i >= h) return kNaN;
    while (i < h && !px.dark(col, i) && d < maxRun) {
        ++d;
        ++i;
    }
    if (d >= maxRun || i >= h) return kNaN;
    while (i < h && px.dark(col, i) && e < maxRun) {
        ++e;
        ++i;
    }
    if (e >= maxRun) return kNaN;

    // Reorders the counts from top to bottom, the order in which the ratio test needs the core in
    // the middle.
    int c[5] = {b, a, core, d, e};
    const int64_t total = sum5(c);
    // For a row total of 20 a difference of 8 is already refused, so totals 13 to 27 remain.
    if (ringSizeMismatch(total, rowTotal)) return kNaN;
    if (anyZero5(c) || total < 7) return kNaN;
    if (!ringRatio(c)) return kNaN;
    // The same sum as centerFromEnd, with i just past the lowest ring.
    return static_cast<float>(i - e - d) - static_cast<float>(core) * 0.5f;
}

// Mirror case for a start in the light ring below the core: the upward walk crosses the core and
// both upper rings, the downward walk only the rest of this ring and the outer ring.
float FinderPatternFinder::crossCheckVerticalOneReverse(int startRow, int centerCol, int maxRun, int rowTotal) {
    if (startRow < 0 || centerCol < 0) return kNaN;
    const detail::MatrixPixels px(*image);
    const int64_t h = px.height;
    const int col = centerCol;
    // From the top: b dark, d light, c dark core, a light (holds the
    // start), e dark.
    int a = 0, b = 0, core = 0, d = 0, e = 0;

    int64_t i = startRow;
    while (i >= 0 && !px.dark(col, i) && a <= maxRun) {
        ++a;
        --i;
    }
    if (i < 0 || a > maxRun) return kNaN;
    // Here the core is held to maxRun, unlike in crossCheckVerticalOne.
    while (i >= 0 && px.dark(col, i) && core <= maxRun) {
        ++core;
        --i;
    }
    if (i < 0 || core > maxRun) return kNaN;
    while (i >= 0 && !px.dark(col, i) && d <= maxRun) {
        ++d;
        --i;
    }
    if (i < 0 || d > maxRun) return kNaN;
    while (i >= 0 && px.dark(col, i) && b <= maxRun) {
        ++b;
        --i;
    }
    if (b > maxRun) return kNaN;

    i = static_cast<int64_t>(startRow) + 1;
    while (i < h && !px.dark(col, i) && a <= maxRun) {
        ++a;
        ++i;
    }
    // A light run that reaches the bottom of the image is not refused here; it leaves e at 0 and
    // fails the zero test.
    if (a > maxRun) return kNaN;
    while (i < h && px.dark(col, i)) {
        ++e;
        ++i;
    }
    if (e > maxRun) return kNaN;

    int c[5] = {b, d, core, a, e};
    const int64_t total = sum5(c);
    if (ringSizeMismatch(total, rowTotal)) return kNaN;
    if (anyZero5(c) || total < 7) return kNaN;
    if (!ringRatio(c)) return kNaN;
    // Count a covers the whole light ring, including the part above startRow, so subtracting it
    // from the end lands on the lower edge of the core.
    return static_cast<float>(i - e - a) - static_cast<float>(core) * 0.5f;
}

// Looks for a column that misses the core and crosses only the light ring beside it: dark, light,
// dark in the ratio 1:5:1. Only the two given columns are tried, none between them.
float FinderPatternFinder::crossfindVerticalOne(int startRow, int leftCol, int rightCol, int maxRun, int rowTotal) {
    if (rightCol < leftCol) return kNaN;
    const detail::MatrixPixels px(*image);
    const int64_t h = px.height;
    const double runLimit = 1.5 * static_cast<double>(maxRun);

    auto tryColumn = [&](int col) -> float {
        if (startRow < 0) return kNaN;
        int light = 0, top = 0, bottom = 0;
        int64_t i = startRow;
        // If the limit cuts a longer light run short, the next pixel is still light, the dark
        // count stays 0 and the column is refused further down.
        while (i >= 0 && !px.dark(col, i) && light <= maxRun) {
            ++light;
            --i;
        }
        if (i < 0 || static_cast<double>(light) > runLimit) return kNaN;
        while (i >= 0 && px.dark(col, i) && top <= maxRun) {
            ++top;
            --i;
        }
        // An outer ring may take at most half of maxRun, rounded down: 4 pixels for maxRun 9.
        if (top > maxRun / 2) return kNaN;
        i = static_cast<int64_t>(startRow) + 1;
        while (i < h && !px.dark(col, i) && light <= maxRun) {
            ++light;
            ++i;
        }
        if (static_cast<double>(light) > runLimit) return kNaN;
        while (i < h && px.dark(col, i)) {
            ++bottom;
            ++i;
        }
        const int64_t total = static_cast<int64_t>(light) + top + bottom;
        if (ringSizeMismatch(total, rowTotal)) return kNaN;
        if (light == 0 || top == 0 || bottom == 0 || total < 7) return kNaN;
        const float moduleSize = static_cast<float>(total) / 7.0f;
        const float maxVariance = moduleSize * 0.5f;
        // Each run may differ from its share by less than half a module. Runs 3, 15, 3 give module
        // size 3 and pass; 4, 13, 4 have the same total but miss 15 by 2, over the 1.5 allowed.
        if (!(std::fabs(moduleSize - static_cast<float>(top)) < maxVariance &&
              std::fabs(5.0f * moduleSize - static_cast<float>(light)) < maxVariance &&
              std::fabs(moduleSize - static_cast<float>(bottom)) < maxVariance))
            return kNaN;
        // Middle of the light run, in whole pixels because light / 2 is an integer division: end
        // 30, bottom 3 and light 15 give 20.
        return static_cast<float>(i - bottom - light / 2);
    };

    float result = tryColumn(leftCol);
    // The left column wins when both would pass. Row 0 is not mistaken for a refusal, since only
    // NaN moves on to the right column.
    if (!std::isnan(result)) return result;
    return tryColumn(rightCol);
}

}  // namespace zxing::qrcode
