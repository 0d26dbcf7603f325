#pragma once
// The options of one decode request.

#include "zxing/common/Counted.h"

namespace zxing {

class ScanAlgDecodeOption : public Counted {
public:
    int width = 0;
    int height = 0;
    int formatMask = 8191;
    bool rotate90 = false;
    bool photoMode = false;
    int frameCount = 0;
};

}  // namespace zxing
