#pragma once
// Border rule and framed copies.
//   int sx = vyn::borderInterpolate(x, cols, vyn::BORDER_REFLECT_101);  // -1 for BORDER_CONSTANT
//   vyn::copyMakeBorder(src, dst, top, bottom, left, right, vyn::BORDER_REPLICATE);

#include <cstdint>

#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn {

enum BorderTypes {
    BORDER_CONSTANT = 0,     // no source pixel: the caller's border value
    BORDER_REPLICATE = 1,    // aaaa|abcd|dddd
    BORDER_REFLECT = 2,      // dcba|abcd|dcba (edge pixel repeated)
    BORDER_WRAP = 3,         // abcd|abcd|abcd
    BORDER_REFLECT_101 = 4,  // dcb|abcd|cba (edge pixel not repeated)
    BORDER_TRANSPARENT = 5,  // remapping only
    BORDER_DEFAULT = BORDER_REFLECT_101,
    BORDER_ISOLATED = 16     // copyMakeBorder: never read outside a view
};

// The coordinate to read for position p on an axis of length n, or -1 for the
// constant border. Positions inside [0, n) are returned as they are whatever
// the type; an unknown type throws VYNErrorException, an axis without pixels
// VYNAssertException.
template <typename T>
inline T borderInterpolate(T p, T n, int borderType) {
    if (static_cast<uint64_t>(static_cast<int64_t>(p)) < static_cast<uint64_t>(static_cast<int64_t>(n))) return p;
    if (borderType == BORDER_CONSTANT) return static_cast<T>(-1);
    if (borderType == BORDER_REPLICATE) {
        VYN_ASSERT(n > 0);
        return p < 0 ? static_cast<T>(0) : static_cast<T>(n - 1);
    }
    if (borderType == BORDER_REFLECT || borderType == BORDER_REFLECT_101) {
        VYN_ASSERT(n > 0);
        if (n == 1) return 0;
        const int64_t delta = borderType == BORDER_REFLECT_101 ? 1 : 0;
        const int64_t nn = n;
        int64_t q = p;
        // The reflection repeats with this period; folding far positions
        // first keeps the loop short and free of overflow.
        const int64_t period = 2 * nn - 2 * delta;
        if (q < -period || q >= nn + period) {
            q %= period;
            if (q < 0) q += period;
        }
        do {
            if (q < 0)
                q = -q - 1 + delta;
            else
                q = nn - 1 - (q - nn) - delta;
        } while (static_cast<uint64_t>(q) >= static_cast<uint64_t>(nn));
        return static_cast<T>(q);
    }
    if (borderType == BORDER_WRAP) {
        VYN_ASSERT(n > 0);
        int64_t q = p;
        const int64_t nn = n;
        if (q < 0) q -= ((q - nn + 1) / nn) * nn;
        if (q >= nn) q %= nn;
        return static_cast<T>(q);
    }
    throw VYNErrorException();
}

// dst = src framed by the margins, filled by the border type (flag
// BORDER_ISOLATED may be or-ed in). Unless isolated, a view's own
// surroundings in its block supply as much of the margins as they can, by
// growing the view (src's header changes). dst is written in place when it
// already has the framed size, otherwise it becomes a new owning image.
template <typename T, int cn>
int copyMakeBorder(Mat_<T, cn>& src, Mat_<T, cn>& dst, int top, int bottom, int left, int right, int borderType,
                   const Scalar_<double>& value = Scalar_<double>());

}  // namespace vyn
