#pragma once
// The three finder patterns of one symbol, ordered bottom-left, top-left,
// top-right.

#include <vector>

#include "zxing/common/Counted.h"
#include "zxing/qrcode/detector/FinderPattern.h"

namespace zxing::qrcode {

class FinderPatternInfo : public Counted {
public:
    // patterns must hold exactly three entries: bottom-left, top-left,
    // top-right.
    explicit FinderPatternInfo(const std::vector<Ref<FinderPattern>>& patterns);

    Ref<FinderPattern>& getBottomLeft() { return bottomLeft; }
    Ref<FinderPattern>& getTopLeft() { return topLeft; }
    Ref<FinderPattern>& getTopRight() { return topRight; }

private:
    Ref<FinderPattern> bottomLeft;
    Ref<FinderPattern> topLeft;
    Ref<FinderPattern> topRight;
};

}  // namespace zxing::qrcode
