/*
 * Recovers a QR Code's error-correction level and data mask from two readings of its format word.
 * decodeFormatInformation searches the lookup table with the words as read and, if that fails,
 * with the mask XORed into both. Each search takes an exact match at once, otherwise the nearest
 * table word by numBitsDiffering. The 5-bit value of the chosen row goes to the constructor, which
 * splits it into level and mask.
 */
#include "zxing/qrcode/FormatInformation.h"

#include <climits>

namespace zxing::qrcode {

int FormatInformation::FORMAT_INFO_MASK_QR = 0x5412;

// (masked BCH(15,5) word, 5-bit format value), ISO/IEC 18004 Annex C.
int FormatInformation::FORMAT_INFO_DECODE_LOOKUP[][2] = {
    {0x5412, 0x00}, {0x5125, 0x01}, {0x5E7C, 0x02}, {0x5B4B, 0x03}, {0x45F9, 0x04}, {0x40CE, 0x05}, {0x4F97, 0x06},
    {0x4AA0, 0x07}, {0x77C4, 0x08}, {0x72F3, 0x09}, {0x7DAA, 0x0A}, {0x789D, 0x0B}, {0x662F, 0x0C}, {0x6318, 0x0D},
    {0x6C41, 0x0E}, {0x6976, 0x0F}, {0x1689, 0x10}, {0x13BE, 0x11}, {0x1CE7, 0x12}, {0x19D0, 0x13}, {0x0762, 0x14},
    {0x0255, 0x15}, {0x0D0C, 0x16}, {0x083B, 0x17}, {0x355F, 0x18}, {0x3068, 0x19}, {0x3F31, 0x1A}, {0x3A06, 0x1B},
    {0x24B4, 0x1C}, {0x2183, 0x1D}, {0x2EDA, 0x1E}, {0x2BED, 0x1F},
};
int FormatInformation::N_FORMAT_INFO_DECODE_LOOKUPS = 32;

int FormatInformation::BITS_SET_IN_HALF_BYTE[] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The & 0x03 keeps the code within forBits' range. For 0x1A (binary 11010) the level code is 3,
// which is Q, and the mask is 2.
FormatInformation::FormatInformation(int formatInfo)
    : errorCorrectionLevel(ErrorCorrectionLevel::forBits((formatInfo >> 3) & 0x03)),
      dataMask(static_cast<char>(formatInfo & 0x07)) {}

// Sums the set bits of a ^ b over eight 4-bit groups: 0x5412 against 0x5125 leaves 0x0537, so 2 +
// 2 + 3 = 7.
int FormatInformation::numBitsDiffering(int a, int b) {
    unsigned int x = static_cast<unsigned int>(a ^ b);
    int n = 0;
    for (int i = 0; i < 8; ++i) n += BITS_SET_IN_HALF_BYTE[(x >> (4 * i)) & 0x0F];
    return n;
}

Ref<FormatInformation> FormatInformation::decodeFormatInformation(int maskedFormatInfo1, int maskedFormatInfo2) {
    Ref<FormatInformation> result(doDecodeFormatInformation(maskedFormatInfo1, maskedFormatInfo2));
    if (!result.empty()) return result;
    // Some encoders leave out the mask; try again as if it had been applied.
    return doDecodeFormatInformation(maskedFormatInfo1 ^ FORMAT_INFO_MASK_QR, maskedFormatInfo2 ^ FORMAT_INFO_MASK_QR);
}

Ref<FormatInformation> FormatInformation::doDecodeFormatInformation(int maskedFormatInfo1, int maskedFormatInfo2) {
    if (N_FORMAT_INFO_DECODE_LOOKUPS < 1) return Ref<FormatInformation>();
    int bestDifference = INT_MAX;
    int bestFormatInfo = 0;
    for (int i = 0; i < N_FORMAT_INFO_DECODE_LOOKUPS; i++) {
        int targetInfo = FORMAT_INFO_DECODE_LOOKUP[i][0];
        if (targetInfo == maskedFormatInfo1 || (maskedFormatInfo1 != maskedFormatInfo2 && targetInfo == maskedFormatInfo2))
            return Ref<FormatInformation>(new FormatInformation(FORMAT_INFO_DECODE_LOOKUP[i][1]));
        int bitsDifference = numBitsDiffering(maskedFormatInfo1, targetInfo);
        // Strictly less, so on a tie the earlier row stays.
        if (bitsDifference < bestDifference) {
            bestFormatInfo = FORMAT_INFO_DECODE_LOOKUP[i][1];
            bestDifference = bitsDifference;
        }
        if (maskedFormatInfo1 != maskedFormatInfo2) {
            bitsDifference = numBitsDiffering(maskedFormatInfo2, targetInfo);
            if (bitsDifference < bestDifference) {
                bestFormatInfo = FORMAT_INFO_DECODE_LOOKUP[i][1];
                bestDifference = bitsDifference;
            }
        }
    }
    // Words of this BCH(15,5) code differ in at least 7 bits, so a reading within 3 bits of one is
    // at least 4 from the others; a higher limit could pick a wrong row.
    if (bestDifference <= 3) return Ref<FormatInformation>(new FormatInformation(bestFormatInfo));
    return Ref<FormatInformation>();
}

bool operator==(const FormatInformation& a, const FormatInformation& b) {
    return &a.errorCorrectionLevel == &b.errorCorrectionLevel && a.dataMask == b.dataMask;
}

std::ostream& operator<<(std::ostream& out, const FormatInformation& fi) {
    const FormatInformation* fip = &fi;
    // Writes the address, so two equal objects print differently.
    out << "FormatInformation @ " << static_cast<const void*>(fip);
    return out;
}

}  // namespace zxing::qrcode
