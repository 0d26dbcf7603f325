#pragma once
// An enlarged, block-binarised copy of a small picture, for the readers
// whose finders, corners and module counts work on whole pixels: with
// modules of two or three pixels they read far more reliably on a copy
// where a module spans several pixels and the binarizer's blocks hold whole
// modules. Points found on the copy map back to the picture.

#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Result.h"

namespace zxing {

class EnlargedCopy {
public:
    // The readers' limits: pictures whose shorter side is at most
    // kTargetSide / kMinFactor get a copy, at most kMaxFactor times larger.
    static constexpr int kTargetSide = 600;
    static constexpr float kMinFactor = 1.5f;
    static constexpr float kMaxFactor = 3.0f;

    // The copy whose shorter side reaches about targetSide pixels, enlarged
    // at most maxFactor times; none (empty()) when that is less than
    // minFactor times, when the copy would exceed four megapixels, or when the
    // picture has no readable grey pixels.
    static EnlargedCopy of(const Ref<BinaryBitmap>& image, int targetSide = kTargetSide, float minFactor = kMinFactor,
                           float maxFactor = kMaxFactor);

    bool empty() const { return bitmap.empty(); }
    Ref<BinaryBitmap>& getBitmap() { return bitmap; }
    // Moves the result's points from the copy back onto the picture.
    void mapBack(const Ref<Result>& result) const;

private:
    Ref<BinaryBitmap> bitmap;
    float scaleX = 1.0f;  // copy to picture
    float scaleY = 1.0f;
};

}  // namespace zxing
