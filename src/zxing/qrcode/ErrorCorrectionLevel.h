#pragma once
// The four QR Code error-correction levels. Exactly four instances exist;
// a level is compared by identity.

#include <string>

namespace zxing::qrcode {

class ErrorCorrectionLevel {
public:
    static ErrorCorrectionLevel L;
    static ErrorCorrectionLevel M;
    static ErrorCorrectionLevel Q;
    static ErrorCorrectionLevel H;
    // Indexed by the level's 2-bit code in the format information.
    static ErrorCorrectionLevel* FOR_BITS[];
    static const int N_LEVELS;

    ErrorCorrectionLevel(int ordinal, int bits, const char* name);
    ErrorCorrectionLevel(const ErrorCorrectionLevel&) = delete;
    ErrorCorrectionLevel& operator=(const ErrorCorrectionLevel&) = delete;

    int ordinal() const { return ordinal_; }
    int bits() const { return bits_; }
    const std::string& name() const { return name_; }
    operator const std::string&() const { return name_; }

    // Throws zxing::ReaderException for bits outside 0..3.
    static ErrorCorrectionLevel& forBits(int bits);

private:
    int ordinal_;
    int bits_;
    std::string name_;
};

}  // namespace zxing::qrcode
