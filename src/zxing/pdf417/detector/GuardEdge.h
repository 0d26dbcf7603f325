#pragma once
// The left edge of a guard pattern's wide bar, followed row by row through
// a binary matrix: the edge the start and stop patterns' vertices lie on,
// fitted as a line x = a + b y.

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"

namespace zxing {
namespace pdf417 {
namespace detector {

struct GuardEdge {
    // Shorter edges say too little about the slant.
    static constexpr float kMinHeight = 8.0f;

    double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    int firstRow = 0;  // the rows the edge was followed through
    int lastRow = -1;

    void add(double y, double x);
    // False when too few rows were found or they fix no line.
    bool fitted() const;
    double slope() const;  // dx/dy
    double xAt(double y) const;

    // Follows the white-to-black edge whose ends the detector gave as `top`
    // and `bottom` out from its middle, up to `beyond` rows past either end,
    // and adds every row's step. An edge under 8 rows high adds nothing.
    static GuardEdge trace(const BitMatrix& m, const Ref<ResultPoint>& top, const Ref<ResultPoint>& bottom,
                           int beyond);
};

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
