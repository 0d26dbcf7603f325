#pragma once
// EAN-8: four digits, the centre guard, four digits, all in number set A.

#include "zxing/oned/UPCEANReader.h"

namespace zxing::oned {

class EAN8Reader : public UPCEANReader {
public:
    EAN8Reader();

    int decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& result) override;
    bool checkModelNum(Range startRange, Range endRange) override;
    bool checkQuietZoom(int start, int end, Ref<BitArray>& row) override;
    BarcodeFormat getBarcodeFormat() override;
    // White inside an EAN-13 or UPC-A is at most four modules wide: a
    // shorter symbol found inside one starts after no more than that.
    int startQuietModules() const override { return 5; }

    // Digit match with the tighter EAN-8 thresholds.
    static int decodeDigitShort(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset,
                                const std::vector<std::vector<int>>& patterns);

private:
    std::vector<int> decodeMiddleCounters;
    int standardWidth = 67;
};

}  // namespace zxing::oned
