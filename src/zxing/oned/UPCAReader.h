#pragma once
// UPC-A: read as an EAN-13 symbol whose leading digit is 0; the 0 is dropped.

#include "zxing/oned/EAN13Reader.h"

namespace zxing::oned {

class UPCAReader : public UPCEANReader {
public:
    UPCAReader();

    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) override;
    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, Range startRange, const DecodeHints& hints) override;
    Ref<Result> decode(Ref<BinaryBitmap>& image) override;
    Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) override;

    int decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& resultString) override;
    bool checkModelNum(Range startRange, Range endRange) override;
    bool checkQuietZoom(int start, int end, Ref<BitArray>& row) override;
    BarcodeFormat getBarcodeFormat() override;

    // The EAN-13 result without its leading 0, as UPC_A; FormatException
    // for any other leading digit.
    static Ref<Result> maybeReturnResult(Ref<Result> result);

private:
    EAN13Reader ean13Reader;
    int standardWidth = 113;
};

}  // namespace zxing::oned
