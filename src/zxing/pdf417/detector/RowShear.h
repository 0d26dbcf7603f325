#pragma once
// A sheared copy of the part of a binary matrix around one PDF417 symbol, in
// which the symbol's rows run level and its columns upright.
//
// The scanning decoder reads codewords along pixel rows. A codeword is 17
// modules long and a symbol row commonly 3 modules high, so once the rows
// slant by more than about 3/17 (10 degrees) no pixel row stays inside one
// symbol row for a whole codeword, and well before that too few do. The
// start and stop patterns show the slant: their edges run perpendicular to
// the rows. Each column of the copy is shifted vertically by a whole number
// of pixels, so run lengths along a row are the source's own and nothing is
// interpolated; the columns stay slanted, which the decoder follows.

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/pdf417/detector/PDF417DetectorResult.h"

namespace zxing {
namespace pdf417 {
namespace detector {

class RowShear {
public:
    // dx/dy of the guard pattern edges from a vertex set (the mean over the
    // edges found, the taller ones weighing more); 0 when no edge is known.
    static float edgeSlope(const PDF417Vertices& vertices);
    // The same, fitted to the wide bars' edges traced in `matrix` row by
    // row; from the vertices alone when no edge can be traced.
    static float edgeSlope(const BitMatrix& matrix, const PDF417Vertices& vertices);

    // The copy for a symbol whose guard pattern edges have slope `edgeSlope`
    // and whose vertices are `vertices`, with room around it for rows the
    // detector missed.
    RowShear(Ref<BitMatrix> source, const PDF417Vertices& vertices, float edgeSlope);

    Ref<BitMatrix> matrix() const { return sheared; }
    // A point of the copy in source coordinates; empty stays empty.
    Ref<ResultPoint> toSource(const Ref<ResultPoint>& p) const;

private:
    Ref<BitMatrix> sheared;
    float slope = 0;        // source y of a copy row falls by slope per column
    float columnSlope = 0;  // source x of a copy column grows by this per row
    float centreX = 0;      // the source column whose rows keep their place
    float centreY = 0;      // the copy row that keeps its columns' place
    int left = 0;           // source column of the copy's column 0 on row centreY
    int top = 0;            // source row of the copy's row 0 at centreX
};

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
