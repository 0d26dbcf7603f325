#pragma once
// EAN-13: six left digits in number sets A and B (their parity pattern gives
// the leading digit), the centre guard, six right digits.

#include "zxing/oned/UPCEANReader.h"

namespace zxing::oned {

class EAN13Reader : public UPCEANReader {
public:
    // Parity pattern of the left digits for each leading digit (bit 5 is the
    // first left digit, 1 for number set B).
    static const int FIRST_DIGIT_ENCODINGS[10];

    EAN13Reader();

    int decodeMiddle(Ref<BitArray>& row, Range startRange, std::string& resultString) override;
    bool checkModelNum(Range startRange, Range endRange) override;
    bool checkQuietZoom(int start, int end, Ref<BitArray>& row) override;
    BarcodeFormat getBarcodeFormat() override;

    // Inserts the leading digit whose parity pattern is lgPattern.
    static void determineFirstDigit(std::string& resultString, int lgPattern);
    // Whether the last digit is the check digit of the others.
    static bool checkEndNum(const std::string& resultString);

private:
    int standardWidth = 95;
    int upcaWidth = 113;
    std::vector<int> decodeMiddleCounters;
    std::string firstDigit;
};

}  // namespace zxing::oned
