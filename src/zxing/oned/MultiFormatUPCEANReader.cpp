/*
 * Runs the UPC/EAN readers chosen at construction over a row and returns the first result. A
 * reader that throws or returns nothing is passed over, and NotFoundException follows when none is
 * left. UPC-A and EAN-13 share bars, so one reader serves both and the text's first digit settles
 * the reported format.
 */
#include "zxing/oned/MultiFormatUPCEANReader.h"

#include <exception>

#include "zxing/common/Exception.h"
#include "zxing/oned/EAN13Reader.h"
#include "zxing/oned/EAN8Reader.h"
#include "zxing/oned/UPCAReader.h"
#include "zxing/oned/UPCEReader.h"

namespace zxing::oned {

MultiFormatUPCEANReader::MultiFormatUPCEANReader(DecodeHints hints) {
    // With both formats hinted, only the EAN-13 reader is added; decodeRow renames its
    // leading-zero results.
    if (hints.containsFormat(EAN_13)) {
        readers.push_back(Ref<UPCEANReader>(new EAN13Reader()));
    } else if (hints.containsFormat(UPC_A)) {
        readers.push_back(Ref<UPCEANReader>(new UPCAReader()));
    }
    if (hints.containsFormat(EAN_8)) readers.push_back(Ref<UPCEANReader>(new EAN8Reader()));
    if (hints.containsFormat(UPC_E)) readers.push_back(Ref<UPCEANReader>(new UPCEReader()));
    if (readers.empty()) {
        // UPC-A symbols come out of the EAN-13 reader.
        readers.push_back(Ref<UPCEANReader>(new EAN13Reader()));
        readers.push_back(Ref<UPCEANReader>(new EAN8Reader()));
        readers.push_back(Ref<UPCEANReader>(new UPCEReader()));
    }
}

MultiFormatUPCEANReader::~MultiFormatUPCEANReader() {
    while (!readers.empty()) readers.pop_back();
}

Ref<Result> MultiFormatUPCEANReader::decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) {
    // A row without any start guard cannot hold a UPC/EAN symbol. Each
    // reader looks for the guard again by itself.
    UPCEANReader::findStartGuardPattern(row);
    for (const Ref<UPCEANReader>& reader : readers) {
        Ref<Result> result;
        try {
            result = reader->decodeRow(rowNumber, row, hints);
        } catch (const std::exception&) {
            continue;
        }
        if (result.empty()) continue;
        const Ref<String>& text = result->getText();
        // "0012345678905" becomes "012345678905" as UPC_A, with the same points. The format test
        // comes first so that an EAN-8 text starting with 0 keeps all its digits.
        if (result->getBarcodeFormat() == EAN_13 && !text.empty() && text->size() > 0 && text->charAt(0) == '0') {
            return Ref<Result>(
                new Result(text->substring(1), result->getRawBytes(), result->getResultPoints(), UPC_A));
        }
        return result;
    }
    throw NotFoundException();
}

}  // namespace zxing::oned
