#pragma once
// The 15-bit format information of a QR Code: error-correction level and
// data-mask reference.

#include <ostream>

#include "zxing/common/Counted.h"
#include "zxing/qrcode/ErrorCorrectionLevel.h"

namespace zxing::qrcode {

class FormatInformation : public Counted {
public:
    static int FORMAT_INFO_MASK_QR;
    static int FORMAT_INFO_DECODE_LOOKUP[][2];
    static int N_FORMAT_INFO_DECODE_LOOKUPS;
    static int BITS_SET_IN_HALF_BYTE[];

    // formatInfo: the 5-bit format value (level bits 4..3, mask bits 2..0).
    explicit FormatInformation(int formatInfo);

    ErrorCorrectionLevel& getErrorCorrectionLevel() const { return errorCorrectionLevel; }
    char getDataMask() const { return dataMask; }

    static int numBitsDiffering(int a, int b);
    // Empty when neither word is within 3 bits of a format word, with or
    // without the 0x5412 mask.
    static Ref<FormatInformation> decodeFormatInformation(int maskedFormatInfo1, int maskedFormatInfo2);
    static Ref<FormatInformation> doDecodeFormatInformation(int maskedFormatInfo1, int maskedFormatInfo2);

    friend bool operator==(const FormatInformation& a, const FormatInformation& b);
    friend std::ostream& operator<<(std::ostream& out, const FormatInformation& fi);

private:
    ErrorCorrectionLevel& errorCorrectionLevel;
    char dataMask;
};

}  // namespace zxing::qrcode
