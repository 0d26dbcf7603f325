#pragma once
// Symbology numbering shared by hints, readers, results and the public
// format mask: the hint bit of format f is 1 << f.

namespace zxing {

enum BarcodeFormat : int {
    AZTEC = 0,
    CODABAR = 1,
    CODE_39 = 2,
    CODE_93 = 3,
    CODE_128 = 4,
    DATA_MATRIX = 5,
    EAN_8 = 6,
    EAN_13 = 7,
    ITF = 8,
    PDF_417 = 9,
    QR_CODE = 10,
    UPC_A = 11,
    UPC_E = 12,
    NONE = 13,
};

// The enumerator's name ("QR_CODE", ...); "NONE" for anything else.
const char* barcodeFormatName(int format);

}  // namespace zxing
