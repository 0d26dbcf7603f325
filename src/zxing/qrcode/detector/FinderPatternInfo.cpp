/*
 * Checks the count before indexing, then assigns corners purely by position, so the caller must
 * have ordered the list already.
 */
#include "zxing/qrcode/detector/FinderPatternInfo.h"

#include "zxing/common/Exception.h"

namespace zxing::qrcode {

FinderPatternInfo::FinderPatternInfo(const std::vector<Ref<FinderPattern>>& patterns) {
    if (patterns.size() != 3) throw IllegalArgumentException("FinderPatternInfo needs three patterns");
    bottomLeft = patterns[0];
    topLeft = patterns[1];
    topRight = patterns[2];
}

}  // namespace zxing::qrcode
