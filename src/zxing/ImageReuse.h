#pragma once
// Per-request cache of image variants. Several decode stages ask for the
// same scaled or enhanced image; each variant is built on its first request
// and kept. Whole-image variants live for the request; region ("Crop")
// variants are dropped by clearReuseImage when the pipeline moves to the
// next detected region.
//
// The first request of a slot decides what it holds: later calls return the
// stored bitmap and ignore the bitmap and factor they pass. When building a
// variant throws, nothing is stored and the exception goes to the caller.

#include <cstdint>

#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Counted.h"

namespace zxing {

class ImageReuse : public Counted {
public:
    // Gamma-corrected grey value for each grey value.
    static const int32_t GAMMA_CORRECTION_LUT[256];

    ImageReuse() = default;
    ~ImageReuse() override = default;
    ImageReuse(const ImageReuse&) = delete;
    ImageReuse& operator=(const ImageReuse&) = delete;

    // Whole image.
    Ref<BinaryBitmap> getResized1080(const Ref<BinaryBitmap>& bitmap, float factor);
    Ref<BinaryBitmap> getResized1080Hybrid(const Ref<BinaryBitmap>& bitmap, float factor);
    Ref<BinaryBitmap> getResized1080Gamma(const Ref<BinaryBitmap>& bitmap);
    // Gamma-corrected like getResized1080Gamma; it is not turned.
    Ref<BinaryBitmap> getResized1080GammaRot90(const Ref<BinaryBitmap>& bitmap);
    Ref<BinaryBitmap> getResized1080GrayEnh(const Ref<BinaryBitmap>& bitmap);
    Ref<BinaryBitmap> getResized800(const Ref<BinaryBitmap>& bitmap, float factor);
    Ref<BinaryBitmap> getResized500(const Ref<BinaryBitmap>& bitmap, float factor);

    // Current region.
    Ref<BinaryBitmap> getResizedCrop800(const Ref<BinaryBitmap>& bitmap, float factor);
    Ref<BinaryBitmap> getResizedCrop500Hybrid(const Ref<BinaryBitmap>& bitmap, float factor);
    Ref<BinaryBitmap> getResizedCrop500(const Ref<BinaryBitmap>& bitmap, float factor);
    Ref<BinaryBitmap> getResizedCrop500NoRotate(const Ref<BinaryBitmap>& bitmap, float factor);
    Ref<BinaryBitmap> getResizedCrop500GrayEnh(const Ref<BinaryBitmap>& bitmap);
    Ref<BinaryBitmap> getResizedCrop250(const Ref<BinaryBitmap>& bitmap, float factor);
    Ref<BinaryBitmap> getResizedCrop250Gamma(const Ref<BinaryBitmap>& bitmap);
    Ref<BinaryBitmap> getResizedCrop250GrayEnh(const Ref<BinaryBitmap>& bitmap);
    Ref<BinaryBitmap> getResizedCrop128(const Ref<BinaryBitmap>& bitmap, float factor);

    // Drops the region variants.
    void clearReuseImage();

    // Contrast stretch through an S-curve; the given bitmap itself when it
    // has no pixels.
    static Ref<BinaryBitmap> grayEnhancement(const Ref<BinaryBitmap>& bitmap);
    // Every grey value through GAMMA_CORRECTION_LUT.
    static Ref<BinaryBitmap> gammaCorrect(const Ref<BinaryBitmap>& bitmap);

private:
    template <typename Build>
    static Ref<BinaryBitmap> cached(Ref<BinaryBitmap>& slot, Build build);

    // Declaration order is release order in reverse.
    Ref<BinaryBitmap> resized1080;
    Ref<BinaryBitmap> resized1080Hybrid;
    Ref<BinaryBitmap> resized1080Gamma;
    Ref<BinaryBitmap> resized1080GammaRot90;
    Ref<BinaryBitmap> resized1080GrayEnh;
    Ref<BinaryBitmap> resized800;
    Ref<BinaryBitmap> resizedCrop800;
    Ref<BinaryBitmap> resized500;
    Ref<BinaryBitmap> resizedCrop500Hybrid;
    Ref<BinaryBitmap> resizedCrop500;
    Ref<BinaryBitmap> resizedCrop500NoRotate;
    Ref<BinaryBitmap> resizedCrop500GrayEnh;
    Ref<BinaryBitmap> resizedCrop250;
    Ref<BinaryBitmap> resizedCrop250Gamma;
    Ref<BinaryBitmap> resizedCrop250GrayEnh;
    Ref<BinaryBitmap> resizedCrop128;
};

}  // namespace zxing
