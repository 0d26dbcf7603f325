#pragma once
// A copy of the part of a binary matrix around one PDF417 symbol seen in
// perspective, in which the symbol's rows run level and its guard patterns
// stand upright.
//
// A symbol turned towards the camera about both axes has rows that fan out:
// their slant changes from the top of the symbol to the bottom, and the
// start and stop patterns lean by different amounts. No single shear levels
// all rows (see RowShear); the projective map through the four ends of the
// two guard patterns' wide bars does. Each pixel of the copy takes the value
// of the source pixel under its centre, so module edges move by at most one
// pixel.

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/pdf417/detector/PDF417DetectorResult.h"

namespace zxing {
namespace pdf417 {
namespace detector {

class RectifiedCopy {
public:
    // Follows the left edges of the start and stop patterns' wide bars
    // (vertices 0 and 1, 6 and 7) to their ends. The copy is made only when
    // both are found, form a quadrilateral and that quadrilateral is far
    // enough from a turned rectangle for the copy to differ from a shear:
    // opposite sides whose lengths differ by a tenth or more, or rows that
    // do not cross the guard patterns at right angles.
    RectifiedCopy(const BitMatrix& source, const PDF417Vertices& vertices);

    // Empty when no copy was made.
    Ref<BitMatrix> matrix() const { return copy; }
    // A point of the copy in source coordinates; empty stays empty.
    Ref<ResultPoint> toSource(const Ref<ResultPoint>& p) const;

private:
    Ref<BitMatrix> copy;
    Ref<PerspectiveTransform> copyToSource;
};

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
