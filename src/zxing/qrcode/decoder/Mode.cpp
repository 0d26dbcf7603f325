/*
 * Defines the segment modes as static objects and maps the 4-bit mode indicator to them. Callers
 * compare modes by address, so forBits hands out references to these objects and not copies.
 */
#include "zxing/qrcode/decoder/Mode.h"

#include <string>

#include "zxing/common/Exception.h"
#include "zxing/qrcode/Version.h"

namespace zxing::qrcode {

// The first three numbers are the widths of the character count field for small, medium and large
// versions; they are zero for modes without such a field. The constructor ignores the fourth, so a
// new mode also needs a case in forBits.
Mode Mode::TERMINATOR(0, 0, 0, 0x00, "TERMINATOR");
Mode Mode::NUMERIC(10, 12, 14, 0x01, "NUMERIC");
Mode Mode::ALPHANUMERIC(9, 11, 13, 0x02, "ALPHANUMERIC");
Mode Mode::STRUCTURED_APPEND(0, 0, 0, 0x03, "STRUCTURED_APPEND");
Mode Mode::BYTE(8, 16, 16, 0x04, "BYTE");
Mode Mode::ECI(0, 0, 0, 0x07, "ECI");
Mode Mode::KANJI(8, 10, 12, 0x08, "KANJI");
Mode Mode::FNC1_FIRST_POSITION(0, 0, 0, 0x05, "FNC1_FIRST_POSITION");
Mode Mode::FNC1_SECOND_POSITION(0, 0, 0, 0x09, "FNC1_SECOND_POSITION");
Mode Mode::HANZI(8, 10, 12, 0x0D, "HANZI");

Mode::Mode(int cbv0_9, int cbv10_26, int cbv27, int /*bits*/, const char* name)
    : characterCountBitsForVersions0To9(cbv0_9), characterCountBitsForVersions10To26(cbv10_26),
      characterCountBitsForVersions27AndHigher(cbv27), name(name) {}

Mode& Mode::forBits(int bits) {
    switch (bits) {
    case 0x0: return TERMINATOR;
    case 0x1: return NUMERIC;
    case 0x2: return ALPHANUMERIC;
    case 0x3: return STRUCTURED_APPEND;
    case 0x4: return BYTE;
    case 0x5: return FNC1_FIRST_POSITION;
    case 0x7: return ECI;
    case 0x8: return KANJI;
    case 0x9: return FNC1_SECOND_POSITION;
    case 0xD: return HANZI;
    // Indicators without a case, such as 0x6, are refused, because the layout of the bits after
    // them is unknown.
    default: {
        std::string message = "Illegal mode bits: " + std::to_string(bits);
        throw ReaderException(message.c_str());
    }
    }
}

// The width changes after versions 9 and 26: a byte count takes 8 bits in version 9 and 16 in
// version 10.
int Mode::getCharacterCountBits(const Version* version) const {
    int number = version->getVersionNumber();
    if (number <= 9) return characterCountBitsForVersions0To9;
    if (number <= 26) return characterCountBitsForVersions10To26;
    return characterCountBitsForVersions27AndHigher;
}

}  // namespace zxing::qrcode
