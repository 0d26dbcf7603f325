/*
 * Turns the format hints into a list of symbology readers once, at construction, and then offers
 * each row to them in list order. The first non-empty result wins, so the order settles which
 * symbology claims a row that several could read. When no reader succeeds, decodeRow throws, and
 * OneDReader goes on to try the mirrored row.
 */
#include "zxing/oned/MultiFormatOneDReader.h"

#include <exception>

#include "zxing/common/Exception.h"
#include "zxing/oned/CodaBarReader.h"
#include "zxing/oned/Code128Reader.h"
#include "zxing/oned/Code39Reader.h"
#include "zxing/oned/Code93Reader.h"
#include "zxing/oned/ITFReader.h"
#include "zxing/oned/MultiFormatUPCEANReader.h"

namespace zxing::oned {

MultiFormatOneDReader::MultiFormatOneDReader(DecodeHints hints) {
    if (hints.containsFormat(EAN_13) || hints.containsFormat(EAN_8) || hints.containsFormat(UPC_A) ||
        hints.containsFormat(UPC_E)) {
        // One reader covers all four formats; it picks its own sub-readers from the same hints.
        readers.push_back(Ref<OneDReader>(new MultiFormatUPCEANReader(hints)));
    }
    if (hints.containsFormat(CODE_39)) readers.push_back(Ref<OneDReader>(new Code39Reader()));
    if (hints.containsFormat(CODE_93)) readers.push_back(Ref<OneDReader>(new Code93Reader()));
    if (hints.containsFormat(CODE_128)) readers.push_back(Ref<OneDReader>(new Code128Reader()));
    if (hints.containsFormat(ITF)) readers.push_back(Ref<OneDReader>(new ITFReader()));
    if (hints.containsFormat(CODABAR)) readers.push_back(Ref<OneDReader>(new CodaBarReader()));
    // No hinted format has a reader here, so all are tried. ITF, which has no check digit, comes
    // last.
    if (readers.empty()) {
        readers.push_back(Ref<OneDReader>(new MultiFormatUPCEANReader(hints)));
        readers.push_back(Ref<OneDReader>(new Code39Reader()));
        readers.push_back(Ref<OneDReader>(new CodaBarReader()));
        readers.push_back(Ref<OneDReader>(new Code93Reader()));
        readers.push_back(Ref<OneDReader>(new Code128Reader()));
        readers.push_back(Ref<OneDReader>(new ITFReader()));
    }
}

MultiFormatOneDReader::~MultiFormatOneDReader() {
    while (!readers.empty()) readers.pop_back();
}

Ref<Result> MultiFormatOneDReader::decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) {
    for (const Ref<OneDReader>& reader : readers) {
        // The try sits inside the loop so that one reader's failure only passes the row to the
        // next.
        try {
            Ref<Result> result = reader->decodeRow(rowNumber, row, hints);
            if (!result.empty()) return result;
        } catch (const std::exception&) {
        }
    }
    throw NotFoundException();
}

}  // namespace zxing::oned
