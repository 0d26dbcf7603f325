/*
 * Hands row and image reads to an inner EAN-13 reader, which works on its own buffers, and passes
 * its result through maybeReturnResult. The image scan is over before that step. A symbol found
 * with another leading digit therefore ends decode with an exception, and no further rows are
 * tried.
 */
#include "zxing/oned/UPCAReader.h"

#include <cmath>

#include "zxing/common/Exception.h"

namespace zxing::oned {

// The inner reader is a member: the extra reference keeps a handle taken on
// it from ever deleting it.
UPCAReader::UPCAReader() { ean13Reader.addReference(); }

Ref<Result> UPCAReader::decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) {
    return maybeReturnResult(ean13Reader.decodeRow(rowNumber, row, hints));
}

Ref<Result> UPCAReader::decodeRow(int rowNumber, Ref<BitArray>& row, Range startRange, const DecodeHints& hints) {
    return maybeReturnResult(ean13Reader.decodeRow(rowNumber, row, startRange, hints));
}

Ref<Result> UPCAReader::decode(Ref<BinaryBitmap>& image) { return maybeReturnResult(ean13Reader.decode(image)); }

Ref<Result> UPCAReader::decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    return maybeReturnResult(ean13Reader.decode(image, hints));
}

int UPCAReader::decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& resultString) {
    return ean13Reader.decodeMiddle(row, startRange, resultString);
}

bool UPCAReader::checkModelNum(Range startRange, Range endRange) {
    return std::fabs(modulesOf(startRange, endRange, 6) - standardWidth) < 6.0;
}

bool UPCAReader::checkQuietZoom(int start, int end, Ref<BitArray>& row) {
    // The zone is as long as the guard: start 200 and end 206 give quietEnd 212. The quietEnd <
    // end test catches a start beyond end.
    const int quietEnd = 2 * end - start;
    if (end < 0 || quietEnd < end || quietEnd > row->getSize()) return false;
    return row->isRange(end, quietEnd, false, false);
}

BarcodeFormat UPCAReader::getBarcodeFormat() { return UPC_A; }

Ref<Result> UPCAReader::maybeReturnResult(Ref<Result> result) {
    if (result.empty() || result->getText().empty()) throw FormatException();
    Ref<String>& text = result->getText();
    // Dropping the 0 keeps the check digit valid, since weights count from the right and a 0 adds
    // nothing: 0123456789012 becomes 123456789012.
    if (text->size() > 0 && text->charAt(0) == '0') {
        return Ref<Result>(
            new Result(text->substring(1), result->getRawBytes(), result->getResultPoints(), UPC_A));
    }
    throw FormatException();
}

}  // namespace zxing::oned
