#pragma once
// What the PDF417 detector found: the matrix it searched last (the rotated
// copy after a retry) and one vertex set of eight corner points per symbol.

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"

namespace zxing {

using PDF417Vertices = ArrayRef<Ref<ResultPoint>>;

class PDF417DetectorResult : public Counted {
public:
    PDF417DetectorResult(Ref<BitMatrix> bits, ArrayRef<PDF417Vertices> points) : bits(bits), points(points) {}
    Ref<BitMatrix> getBits() const { return bits; }
    ArrayRef<PDF417Vertices> getPoints() const { return points; }

private:
    Ref<BitMatrix> bits;
    ArrayRef<PDF417Vertices> points;
};

}  // namespace zxing
