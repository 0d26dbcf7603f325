#pragma once
// End point of a one-dimensional symbol on the row it was read from.

#include "zxing/common/ResultPoint.h"

namespace zxing::oned {

class OneDResultPoint : public ResultPoint {
public:
    OneDResultPoint(float posX, float posY) : ResultPoint(posX, posY) {}
};

}  // namespace zxing::oned
