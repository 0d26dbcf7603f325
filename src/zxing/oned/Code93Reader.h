#pragma once
// Code 93: characters of six elements (nine modules) between two asterisks,
// a termination bar, two check characters and full-ASCII shift pairs.

#include <string>
#include <vector>

#include "zxing/common/String.h"
#include "zxing/oned/OneDReader.h"

namespace zxing::oned {

class Code93Reader : public OneDReader {
public:
    // a, b, c and d stand for the four shift characters.
    static const char* const ALPHABET_STRING;
    // Nine-module patterns (first module in the top bit, 1 for a bar) in
    // the order of ALPHABET_STRING.
    static const int CHARACTER_ENCODINGS[48];
    static const int ASTERISK_ENCODING;

    Code93Reader();

    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) override;

    // {start, end} of the start asterisk.
    std::vector<int> findAsteriskPattern(Ref<BitArray>& row);
    // The nine-module pattern of six run widths, or -1.
    static int toPattern(const std::vector<int>& counters);
    static char patternToChar(int pattern);
    // Tests the "C" and "K" check characters at the end of result.
    static void checkChecksums(const std::string& result);
    static void checkOneChecksum(const std::string& result, int checkPosition, int weightMax);
    static Ref<String> decodeExtended(const std::string& encoded);

private:
    std::string decodeRowResult;
    std::vector<int> counters;
};

}  // namespace zxing::oned
