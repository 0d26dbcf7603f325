/*
 * Turns barcode formats into single bits of a hint word and combines such words into larger sets.
 * Adding and testing a format share one range-checked shift, while try-harder uses a bit above
 * that range.
 */
#include "zxing/common/DecodeHints.h"

#include "zxing/common/Exception.h"

namespace zxing {

namespace {
uint32_t formatBit(BarcodeFormat f) {
    // Negative formats become large unsigned values and fail the test too.
    if (static_cast<uint32_t>(f) > static_cast<uint32_t>(UPC_E))
        throw IllegalArgumentException("Unrecognizd barcode format");
    // At most 1 << 12, so a format can never touch the try-harder bit.
    return 1u << static_cast<uint32_t>(f);
}
}  // namespace

// Built in this order: the later sets are made from the earlier ones.
const DecodeHints DecodeHints::PRODUCT_HINT(0x18C0u);
// Bits 6, 7, 11 and 12 joined with bits 1 to 4 and 8 give 0x19DE.
const DecodeHints DecodeHints::ONED_HINT(DecodeHints::PRODUCT_HINT | DecodeHints(0x11Eu));
const DecodeHints DecodeHints::TWOD_HINT(0x21u);
const DecodeHints DecodeHints::QR_HINT(0x400u);
const DecodeHints DecodeHints::PDF417_HINT(0x200u);
// The union is 0x1FFF, format bits 0 to 12, with try-harder off.
const DecodeHints DecodeHints::DEFAULT_HINT(DecodeHints::ONED_HINT | DecodeHints::TWOD_HINT |
                                            DecodeHints::QR_HINT | DecodeHints::PDF417_HINT);

void DecodeHints::addFormat(BarcodeFormat f) { hintWord |= formatBit(f); }

bool DecodeHints::containsFormat(BarcodeFormat f) const { return (hintWord & formatBit(f)) != 0; }

void DecodeHints::setTryHarder(bool on) {
    if (on)
        hintWord |= TRYHARDER_HINT;
    else
        hintWord &= ~TRYHARDER_HINT;
}

DecodeHints operator|(const DecodeHints& l, const DecodeHints& r) {
    DecodeHints result(l.hintWord | r.hintWord);
    // The left callback wins; the right one is used only when the left is empty.
    result.pointCallback = l.pointCallback.empty() ? r.pointCallback : l.pointCallback;
    return result;
}

DecodeHints operator&(const DecodeHints& l, const DecodeHints& r) {
    DecodeHints result(l.hintWord & r.hintWord);
    // Callbacks are not intersected: one set on either side survives.
    result.pointCallback = l.pointCallback.empty() ? r.pointCallback : l.pointCallback;
    return result;
}

}  // namespace zxing
