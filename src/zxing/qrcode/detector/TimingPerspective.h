#pragma once
// The perspective of a QR Code symbol fitted to its timing patterns.
//
// Three finder centres fix a projective map but for two parameters: how
// much the symbol shrinks towards the top-right and towards the bottom-left
// finder as it turns away from the camera. The finders' apparent sizes say
// that only roughly, and a parallelogram not at all, so far from the finders
// the sampling drifts by modules. The timing patterns, a row and a column of
// alternating modules between the finders, pin both parameters down: the
// right ones put every timing module where it is.

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/common/ResultPoint.h"

namespace zxing::qrcode {

class TimingPerspective {
public:
    // The map from module coordinates of a symbol of `dimension` modules
    // (finder centres at 3.5 and dimension - 3.5) into `image`, for the
    // given finder centres; empty when no parameters put nine in ten timing
    // modules of each pattern right.
    static Ref<PerspectiveTransform> fit(const BitMatrix& image, const ResultPoint& topLeft,
                                         const ResultPoint& topRight, const ResultPoint& bottomLeft, int dimension);
};

}  // namespace zxing::qrcode
