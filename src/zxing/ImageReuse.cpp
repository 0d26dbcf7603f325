/*
 * Fills the image slots through one helper and holds the two grey transforms that some of them
 * use. A getter pairs its own slot with a builder: a resize, the gamma table or the contrast
 * stretch. The transform getters take no factor and keep the size of their input, so a caller
 * first asks for a scaled variant and then passes that bitmap on. Both transforms reduce to a
 * 256-entry table applied in one pass over the grey bytes. Slots are filled without locking, so
 * one instance belongs to one thread at a time.
 */
#include "zxing/ImageReuse.h"

#include <array>
#include <cstddef>
#include <memory>

#include "zxing/ImageResize.h"
#include "zxing/common/FloatToInt.h"

namespace zxing {

// The index is the input grey. Entries never decrease, so the order of brightness survives, and
// they lie in 0 to 254, so narrowing them to a byte loses nothing.
const int32_t ImageReuse::GAMMA_CORRECTION_LUT[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   1,
    1,   1,   1,   2,   2,   2,   2,   2,   3,   3,   3,   3,   4,   4,   4,   4,   5,   5,   5,   6,   6,   6,
    7,   7,   7,   8,   8,   9,   9,   9,   10,  10,  11,  11,  11,  12,  12,  13,  13,  14,  14,  15,  15,  16,
    16,  17,  17,  18,  18,  19,  20,  20,  21,  21,  22,  22,  23,  24,  24,  25,  26,  26,  27,  28,  28,  29,
    30,  30,  31,  32,  32,  33,  34,  35,  35,  36,  37,  38,  38,  39,  40,  41,  42,  42,  43,  44,  45,  46,
    47,  48,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,
    68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  81,  82,  83,  84,  85,  86,  87,  89,  90,  91,
    92,  93,  95,  96,  97,  98,  100, 101, 102, 103, 105, 106, 107, 109, 110, 111, 113, 114, 115, 117, 118, 119,
    121, 122, 123, 125, 126, 128, 129, 131, 132, 133, 135, 136, 138, 139, 141, 142, 144, 145, 147, 148, 150, 151,
    153, 154, 156, 158, 159, 161, 162, 164, 166, 167, 169, 170, 172, 174, 175, 177, 179, 180, 182, 184, 185, 187,
    189, 191, 192, 194, 196, 198, 199, 201, 203, 205, 207, 208, 210, 212, 214, 216, 217, 219, 221, 223, 225, 227,
    229, 231, 233, 234, 236, 238, 240, 242, 244, 246, 248, 250, 252, 254,
};

// Build runs only on a miss, so a hit costs no pixel work. The template body lives here because
// its callers are the getters below; a call from another source file would find no definition to
// instantiate.
template <typename Build>
Ref<BinaryBitmap> ImageReuse::cached(Ref<BinaryBitmap>& slot, Build build) {
    if (slot.empty()) {
        // Assigned only once built: a throwing build leaves the slot empty.
        Ref<BinaryBitmap> made = build();
        slot = made;
    }
    return slot;
}

// At a factor of exactly 1 the resize hands back its input, so the slot then shares the caller's
// bitmap instead of holding a scaled copy. The lambda may capture by reference because it runs
// before the getter returns.
Ref<BinaryBitmap> ImageReuse::getResized1080(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resized1080, [&] { return ImageResize::resizeBinaryBitmap(bitmap, factor); });
}

// Uses the bilinear resize and its own slot, so the full-image 2D road can try both resizes at the
// same factor without one answering for the other.
Ref<BinaryBitmap> ImageReuse::getResized1080Hybrid(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resized1080Hybrid, [&] { return ImageResize::resizeBinaryBitmapNew(bitmap, factor); });
}

Ref<BinaryBitmap> ImageReuse::getResized1080Gamma(const Ref<BinaryBitmap>& bitmap) {
    return cached(resized1080Gamma, [&] { return gammaCorrect(bitmap); });
}

Ref<BinaryBitmap> ImageReuse::getResized1080GammaRot90(const Ref<BinaryBitmap>& bitmap) {
    return cached(resized1080GammaRot90, [&] { return gammaCorrect(bitmap); });
}

Ref<BinaryBitmap> ImageReuse::getResized1080GrayEnh(const Ref<BinaryBitmap>& bitmap) {
    return cached(resized1080GrayEnh, [&] { return grayEnhancement(bitmap); });
}

Ref<BinaryBitmap> ImageReuse::getResized800(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resized800, [&] { return ImageResize::resizeBinaryBitmap(bitmap, factor); });
}

Ref<BinaryBitmap> ImageReuse::getResizedCrop800(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resizedCrop800, [&] { return ImageResize::resizeBinaryBitmap(bitmap, factor); });
}

Ref<BinaryBitmap> ImageReuse::getResized500(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resized500, [&] { return ImageResize::resizeBinaryBitmap(bitmap, factor); });
}

Ref<BinaryBitmap> ImageReuse::getResizedCrop500Hybrid(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resizedCrop500Hybrid, [&] { return ImageResize::resizeBinaryBitmap(bitmap, factor); });
}

Ref<BinaryBitmap> ImageReuse::getResizedCrop500(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resizedCrop500, [&] { return ImageResize::resizeBinaryBitmap(bitmap, factor); });
}

Ref<BinaryBitmap> ImageReuse::getResizedCrop500NoRotate(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resizedCrop500NoRotate, [&] { return ImageResize::resizeBinaryBitmap(bitmap, factor); });
}

Ref<BinaryBitmap> ImageReuse::getResizedCrop500GrayEnh(const Ref<BinaryBitmap>& bitmap) {
    return cached(resizedCrop500GrayEnh, [&] { return grayEnhancement(bitmap); });
}

Ref<BinaryBitmap> ImageReuse::getResizedCrop250(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resizedCrop250, [&] { return ImageResize::resizeBinaryBitmap(bitmap, factor); });
}

// The 1D and 2D region roads pass the bitmap from getResizedCrop250 here, so this slot must be
// dropped together with that one.
Ref<BinaryBitmap> ImageReuse::getResizedCrop250Gamma(const Ref<BinaryBitmap>& bitmap) {
    return cached(resizedCrop250Gamma, [&] { return gammaCorrect(bitmap); });
}

Ref<BinaryBitmap> ImageReuse::getResizedCrop250GrayEnh(const Ref<BinaryBitmap>& bitmap) {
    return cached(resizedCrop250GrayEnh, [&] { return grayEnhancement(bitmap); });
}

Ref<BinaryBitmap> ImageReuse::getResizedCrop128(const Ref<BinaryBitmap>& bitmap, float factor) {
    return cached(resizedCrop128, [&] { return ImageResize::resizeBinaryBitmap(bitmap, factor); });
}

// Must run before the first request for a new region; otherwise the getters would answer with the
// previous region's pixels. A newly added region slot needs its reset here too.
void ImageReuse::clearReuseImage() {
    resizedCrop800.reset(nullptr);
    resizedCrop500Hybrid.reset(nullptr);
    resizedCrop500.reset(nullptr);
    resizedCrop500NoRotate.reset(nullptr);
    resizedCrop500GrayEnh.reset(nullptr);
    resizedCrop250.reset(nullptr);
    resizedCrop250Gamma.reset(nullptr);
    resizedCrop250GrayEnh.reset(nullptr);
    resizedCrop128.reset(nullptr);
}

namespace {

// Maps every grey byte of the bitmap through a 256-entry table into a new
// bitmap of the same size.
Ref<BinaryBitmap> mapGrey(const Ref<BinaryBitmap>& bitmap, const std::shared_ptr<SmartArray<char>>& grey,
                          const std::array<unsigned char, 256>& table) {
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto out = std::make_shared<SmartArray<char>>(static_cast<int>(count));
    // Plain char may be signed: a grey of 200 would then read as -56 and index outside the table.
    const auto* src = reinterpret_cast<const unsigned char*>(grey->data());
    auto* dst = reinterpret_cast<unsigned char*>(out->data());
    for (std::size_t i = 0; i < count; ++i) dst[i] = table[src[i]];
    return ImageResize::wrapGrey(out, width, height);
}

}  // namespace

Ref<BinaryBitmap> ImageReuse::grayEnhancement(const Ref<BinaryBitmap>& bitmap) {
    // An empty handle passes this test and makes greyPixels throw. Past this point there is at
    // least one pixel, so at least one value is present.
    if (!bitmap.empty() && (bitmap->getWidth() < 1 || bitmap->getHeight() < 1)) return bitmap;
    const auto grey = ImageResize::greyPixels(bitmap);
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    // The curve depends on the grey value alone: evaluate it once per value
    // present, and take the extremes over those values.
    std::array<bool, 256> present{};
    const auto* src = reinterpret_cast<const unsigned char*>(grey->data());
    for (std::size_t i = 0; i < count; ++i) present[src[i]] = true;

    std::array<float, 256> curved{};
    // Curve values lie in 0 to 1, so the first present value replaces 255 here, and a largest of 0
    // is right when only black is present.
    float smallest = 255.0f;
    float largest = 0.0f;
    for (int v = 0; v < 256; ++v) {
        // Absent values must not count: they would widen the extremes and weaken the stretch.
        if (!present[static_cast<std::size_t>(v)]) continue;
        float l = static_cast<float>(v) / 255.0f;
        // Pushes dark greys down and light greys up around 0.5, which stays put. Grey 64 is 0.251
        // and becomes about 0.126; grey 192 is 0.753 and becomes about 0.878.
        if (l < 0.5f) l = 2.0f * l * l;
        else if (l > 0.5f) l = 1.0f - 2.0f * (l - 1.0f) * (l - 1.0f);
        curved[static_cast<std::size_t>(v)] = l;
        if (l < smallest) smallest = l;
        if (l > largest) largest = l;
    }

    std::array<unsigned char, 256> table{};
    // A picture of a single grey has equal extremes; skipping the stretch avoids 0 / 0 and leaves
    // the table at zero, so the result is all black.
    if (largest != smallest) {
        for (int v = 0; v < 256; ++v) {
            if (!present[static_cast<std::size_t>(v)]) continue;
            // With greys 64, 128 and 192 present, the smallest maps to 0, the largest to 255, and
            // 128 (curved to about 0.504) to 128 after truncation.
            const float stretched = (curved[static_cast<std::size_t>(v)] - smallest) / (largest - smallest) * 255.0f;
            table[static_cast<std::size_t>(v)] = static_cast<unsigned char>(common::truncateToInt(stretched));
        }
    }
    return mapGrey(bitmap, grey, table);
}

// The table is fixed, so equal greys give equal results in any picture, unlike grayEnhancement,
// whose mapping depends on the extremes present.
Ref<BinaryBitmap> ImageReuse::gammaCorrect(const Ref<BinaryBitmap>& bitmap) {
    const auto grey = ImageResize::greyPixels(bitmap);
    std::array<unsigned char, 256> table{};
    for (std::size_t v = 0; v < 256; ++v) table[v] = static_cast<unsigned char>(GAMMA_CORRECTION_LUT[v]);
    return mapGrey(bitmap, grey, table);
}

}  // namespace zxing
