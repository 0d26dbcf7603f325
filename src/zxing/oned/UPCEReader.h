#pragma once
// UPC-E: six digits whose parity pattern carries the number system (0 or 1)
// and the check digit; the end guard starts with a white element. The check
// digit is tested on the expanded UPC-A form.

#include "zxing/oned/UPCEANReader.h"

namespace zxing::oned {

class UPCEReader : public UPCEANReader {
public:
    static const std::vector<int> MIDDLE_END_PATTERN;
    // Parity patterns by number system (row) and check digit (column).
    static const int NUMSYS_AND_CHECK_DIGIT_PATTERNS[2][10];

    UPCEReader();

    int decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& result) override;
    Range decodeEnd(Ref<BitArray>& row, int endStart) override;
    bool checkModelNum(Range startRange, Range endRange) override;
    bool checkQuietZoom(int start, int end, Ref<BitArray>& row) override;
    bool checkChecksum(Ref<String>& text) override;
    BarcodeFormat getBarcodeFormat() override;
    // White inside an EAN-13 or UPC-A is at most four modules wide: a
    // shorter symbol found inside one starts after no more than that.
    int startQuietModules() const override { return 5; }

    static void determineNumSysAndCheckDigit(std::string& resultString, int lgPattern);
    // Number system, six digits and (optionally) the check digit, expanded to
    // the twelve digits of UPC-A; shorter texts come back unchanged.
    static Ref<String> convertUPCEtoUPCA(Ref<String> text);
    // Digit match with the UPC-E thresholds.
    static int decodeDigitShort(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset,
                                const std::vector<std::vector<int>>& patterns);

private:
    std::vector<int> decodeMiddleCounters;
};

}  // namespace zxing::oned
