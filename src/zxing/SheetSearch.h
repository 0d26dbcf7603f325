#pragma once
// The search of a large photo for many small QR Codes (a sheet of labels,
// a page of tickets) at full resolution. The region detector sees the photo
// at 320 x 320 and the whole-picture readers at 800 pixels or so; a code of
// 200 pixels in a 12-megapixel photo is a few pixels there, too small to
// read or even to find. Here the finder patterns are searched over the
// photo's full resolution, grouped three by three into codes by their
// geometry, and every code is read from its own crop with the QR Code
// reader and its checks. Photos only.

#include <vector>

#include "zxing/common/Counted.h"
#include "zxing/common/LuminanceSource.h"
#include "zxing/common/Result.h"

namespace zxing {

class SheetSearch {
public:
    // Pictures with a longer side up to this are left to the other roads.
    static constexpr int kMinLongerSide = 1600;
    // Finder triples whose sides exceed this many modules (version 13 and
    // more) are left to the other roads as well: they show there.
    static constexpr float kMaxSideModules = 60.0f;
    // Crops read in vain before the search gives up, so that a picture full
    // of finder-like print costs a bounded time.
    static constexpr int kMaxFailedReads = 80;

    // Every code read, points in picture coordinates. Codes whose centre
    // lies inside one of `known`'s bounds are not read again.
    static std::vector<Ref<Result>> decode(const Ref<LuminanceSource>& source, const std::vector<Ref<Result>>& known);
};

}  // namespace zxing
