#pragma once
// QR Code segment modes and the width of their character counts.

#include <string>

namespace zxing::qrcode {

class Version;

class Mode {
public:
    static Mode TERMINATOR;
    static Mode NUMERIC;
    static Mode ALPHANUMERIC;
    static Mode STRUCTURED_APPEND;
    static Mode BYTE;
    static Mode ECI;
    static Mode KANJI;
    static Mode FNC1_FIRST_POSITION;
    static Mode FNC1_SECOND_POSITION;
    static Mode HANZI;

    Mode(int cbv0_9, int cbv10_26, int cbv27, int bits, const char* name);
    Mode(const Mode&) = delete;
    Mode& operator=(const Mode&) = delete;

    // Throws zxing::ReaderException "Illegal mode bits: <n>" for an
    // indicator that names no mode.
    static Mode& forBits(int bits);
    int getCharacterCountBits(const Version* version) const;
    const std::string& getName() const { return name; }

private:
    int characterCountBitsForVersions0To9;
    int characterCountBitsForVersions10To26;
    int characterCountBitsForVersions27AndHigher;
    std::string name;
};

}  // namespace zxing::qrcode
