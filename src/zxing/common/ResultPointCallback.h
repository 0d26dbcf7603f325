#pragma once

#include "zxing/common/Counted.h"

namespace zxing {

class ResultPoint;

// Told about every candidate point a detector accepts.
class ResultPointCallback : public Counted {
public:
    virtual void pointFound(const ResultPoint& point) = 0;
};

}  // namespace zxing
