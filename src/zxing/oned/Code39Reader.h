#pragma once
// Code 39: characters of nine elements, three of them wide, between two
// asterisks; optional modulo-43 check character and full-ASCII decoding.

#include <string>
#include <vector>

#include "zxing/common/String.h"
#include "zxing/oned/OneDReader.h"

namespace zxing::oned {

class Code39Reader : public OneDReader {
public:
    static const char* const ALPHABET_STRING;
    static const char* const CHECK_DIGIT_STRING;
    // Nine-bit narrow/wide patterns (first element in the top bit, 1 for
    // wide) in the order of ALPHABET_STRING.
    static const int CHARACTER_ENCODINGS[44];
    static const int ASTERISK_ENCODING;

    Code39Reader();
    explicit Code39Reader(bool usingCheckDigit);
    Code39Reader(bool usingCheckDigit, bool extendedMode);

    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) override;

    // {start, end} of the start asterisk; counters are the nine runs.
    static std::vector<int> findAsteriskPattern(Ref<BitArray>& row, std::vector<int>& counters);
    // The nine-bit pattern of nine run widths, or -1.
    static int toNarrowWidePattern(const std::vector<int>& counters);
    static char patternToChar(int pattern);
    // Full-ASCII decoding of the shift pairs ("+A" is "a", "%U" is a zero
    // byte, ...).
    static Ref<String> decodeExtended(const std::string& encoded);

private:
    void init(bool usingCheckDigit, bool extendedMode);

    bool usingCheckDigit = false;
    bool extendedMode = false;
    std::string decodeRowResult;
    std::vector<int> counters;
};

}  // namespace zxing::oned
