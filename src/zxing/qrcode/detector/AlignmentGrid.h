#pragma once
// Piecewise sampling of large QR Codes. One projective map through the
// finders and one alignment pattern does not follow a symbol of version 7
// or more that is bent (a curled page, a label on a bottle) or seen at a
// strong angle: far from its four anchors the map drifts by a module or
// more. Here every alignment pattern is searched where its nearest found
// neighbours put it, and each cell between four anchors (finder or
// alignment centres) is sampled through its own map, so the drift never
// builds up beyond one cell.

#include "zxing/common/BitMatrix.h"
#include "zxing/common/LuminanceSource.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/common/ResultPoint.h"

namespace zxing::qrcode {

class AlignmentGrid {
public:
    // Samples a dimension x dimension grid (dimension 45 to 177: versions
    // with three or more alignment rows) from the finder centres and the
    // module size. Empty when the dimension has no such grid or when fewer
    // than half of the alignment patterns are found (the cells would be
    // guesses). `outer`, when given, receives the map through the three
    // finders and the last alignment pattern, for the symbol's corners.
    // With `grey` (the picture the matrix binarises, same size), modules are
    // judged by their grey at the centre against their surroundings instead
    // of read from the matrix: a blurred lone module that the binarizer's
    // block threshold loses still differs from its neighbours.
    static Ref<BitMatrix> sample(const Ref<BitMatrix>& image, const ResultPoint& topLeft, const ResultPoint& topRight,
                                 const ResultPoint& bottomLeft, float moduleSize, int dimension,
                                 Ref<PerspectiveTransform>* outer = nullptr, const LuminanceSource* grey = nullptr);
};

}  // namespace zxing::qrcode
