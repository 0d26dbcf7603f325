#pragma once
// What a reader is asked to look for: one bit per format (1 << format),
// bit 31 for try-harder, and an optional callback for accepted points.

#include <cstdint>

#include "zxing/common/BarcodeFormat.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPointCallback.h"

namespace zxing {

class DecodeHints {
public:
    static const DecodeHints PRODUCT_HINT;
    static const DecodeHints ONED_HINT;
    static const DecodeHints TWOD_HINT;
    static const DecodeHints QR_HINT;
    static const DecodeHints PDF417_HINT;
    static const DecodeHints DEFAULT_HINT;
    // Key of a character-set name in the bit-stream decoders' hint map.
    static constexpr uint32_t CHARACTER_SET = 0x40000000u;

    static constexpr uint32_t TRYHARDER_HINT = 0x80000000u;

    DecodeHints() = default;
    explicit DecodeHints(uint32_t word) : hintWord(word) {}

    // Both throw IllegalArgumentException "Unrecognizd barcode format" for a
    // format outside 0..12.
    void addFormat(BarcodeFormat f);
    bool containsFormat(BarcodeFormat f) const;

    void setTryHarder(bool on);
    bool getTryHarder() const { return (hintWord & TRYHARDER_HINT) != 0; }
    uint32_t getFormatInfo() const { return hintWord; }

    void setResultPointCallback(const Ref<ResultPointCallback>& cb) { pointCallback = cb; }
    Ref<ResultPointCallback> getResultPointCallback() const { return pointCallback; }

    friend DecodeHints operator|(const DecodeHints& l, const DecodeHints& r);
    friend DecodeHints operator&(const DecodeHints& l, const DecodeHints& r);

private:
    uint32_t hintWord = 0;
    Ref<ResultPointCallback> pointCallback;
};

DecodeHints operator|(const DecodeHints& l, const DecodeHints& r);
DecodeHints operator&(const DecodeHints& l, const DecodeHints& r);

}  // namespace zxing
