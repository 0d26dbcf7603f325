#pragma once
// The one-dimensional reader the pipeline uses: offers every row the scan
// tries to the symbology readers chosen from the hints, in a fixed order.

#include <vector>

#include "zxing/oned/OneDReader.h"

namespace zxing::oned {

class MultiFormatOneDReader : public OneDReader {
public:
    explicit MultiFormatOneDReader(DecodeHints hints);
    ~MultiFormatOneDReader() override;

    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) override;

    const std::vector<Ref<OneDReader>>& getReaders() const { return readers; }

private:
    std::vector<Ref<OneDReader>> readers;
};

}  // namespace zxing::oned
