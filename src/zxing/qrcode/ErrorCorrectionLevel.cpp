/*
 * Defines the four shared level objects and the table through which forBits turns a 2-bit code
 * into a reference to one.
 */
#include "zxing/qrcode/ErrorCorrectionLevel.h"

#include "zxing/common/Exception.h"

namespace zxing::qrcode {

ErrorCorrectionLevel::ErrorCorrectionLevel(int ordinal, int bits, const char* name)
    : ordinal_(ordinal), bits_(bits), name_(name) {}

ErrorCorrectionLevel ErrorCorrectionLevel::L(0, 0x01, "L");
ErrorCorrectionLevel ErrorCorrectionLevel::M(1, 0x00, "M");
ErrorCorrectionLevel ErrorCorrectionLevel::Q(2, 0x03, "Q");
ErrorCorrectionLevel ErrorCorrectionLevel::H(3, 0x02, "H");
// Code order, not ordinal order: each entry's index must equal its bits(), so code 0 gives M,
// whose ordinal is 1.
ErrorCorrectionLevel* ErrorCorrectionLevel::FOR_BITS[] = {&M, &L, &H, &Q};
const int ErrorCorrectionLevel::N_LEVELS = 4;

ErrorCorrectionLevel& ErrorCorrectionLevel::forBits(int bits) {
    if (bits < 0 || bits >= N_LEVELS) throw ReaderException("Ellegal error correction level bits");
    return *FOR_BITS[bits];
}

}  // namespace zxing::qrcode
