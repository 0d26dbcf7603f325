/*
 * Names a format number through a table indexed by the number itself, so the table must keep the
 * exact order of the enum.
 */
#include "zxing/common/BarcodeFormat.h"

namespace zxing {

const char* barcodeFormatName(int format) {
    static const char* const names[] = {"AZTEC",  "CODABAR", "CODE_39", "CODE_93", "CODE_128",
                                        "DATA_MATRIX", "EAN_8", "EAN_13", "ITF", "PDF_417",
                                        "QR_CODE", "UPC_A", "UPC_E", "NONE"};
    if (format < 0 || format > NONE) return "NONE";
    return names[format];
}

}  // namespace zxing
