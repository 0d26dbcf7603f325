#pragma once
// The factor that maps points found on a cached image variant back to the
// image it was made from.
//
// A cache slot keeps whatever its first request built, so a later stage that
// asks the same slot with another factor gets an image of another size.
// Points are mapped by the factor the variant really has: the requested one
// when the variant has the size that factor makes, else the measured ratio.

#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/FloatToInt.h"

namespace zxing {

inline float variantFactor(const Ref<BinaryBitmap>& original, const Ref<BinaryBitmap>& variant, float requested) {
    if (original.empty() || variant.empty()) return requested;
    if (original == variant) return 1.0f;
    const int w = original->getWidth();
    const int h = original->getHeight();
    if (requested != 1.0f && common::truncateToInt(static_cast<float>(w) / requested) == variant->getWidth() &&
        common::truncateToInt(static_cast<float>(h) / requested) == variant->getHeight())
        return requested;
    if (variant->getWidth() <= 0) return requested;
    return static_cast<float>(w) / static_cast<float>(variant->getWidth());
}

}  // namespace zxing
