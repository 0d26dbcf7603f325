#pragma once
// Offers a row to the UPC/EAN readers chosen from the hints, after a quick
// look for a start guard. An EAN-13 result with a leading 0 is reported as
// UPC-A.

#include <vector>

#include "zxing/oned/OneDReader.h"
#include "zxing/oned/UPCEANReader.h"

namespace zxing::oned {

class MultiFormatUPCEANReader : public OneDReader {
public:
    explicit MultiFormatUPCEANReader(DecodeHints hints);
    ~MultiFormatUPCEANReader() override;

    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) override;

    const std::vector<Ref<UPCEANReader>>& getReaders() const { return readers; }

private:
    std::vector<Ref<UPCEANReader>> readers;
};

}  // namespace zxing::oned
