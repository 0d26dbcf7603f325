#pragma once
// Interleaved 2 of 5: digit pairs (five bars for the first digit, the five
// spaces between them for the second) between a narrow start pattern and a
// wide-narrow-narrow end pattern, with a white zone on both sides.

#include <string>
#include <vector>

#include "zxing/common/Array.h"
#include "zxing/oned/OneDReader.h"

namespace zxing::oned {

class ITFReader : public OneDReader {
public:
    static const float MAX_AVG_VARIANCE;
    static const float MAX_INDIVIDUAL_VARIANCE;
    static const int START_PATTERN[4];
    static const int END_PATTERN_REVERSED[3];
    static const ArrayRef<int> DEFAULT_ALLOWED_LENGTHS;
    // Digits 0-9 with wide = 2 modules, then 0-9 with wide = 3.
    static const int PATTERNS[20][5];

    ITFReader();

    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) override;

    // {start, end, next} of the start pattern that has its white zone.
    std::vector<int> decodeStart(Ref<BitArray>& row);
    // {start, end} of the end pattern, in image coordinates.
    std::vector<int> decodeEnd(Ref<BitArray>& row);
    std::vector<int> findGuardPatternStart(Ref<BitArray>& row, int rowOffset, const int pattern[4]);
    static std::vector<int> findGuardPatternEnd(Ref<BitArray>& row, int rowOffset, const int pattern[3]);
    static void decodeMiddle(Ref<BitArray>& row, int payloadStart, int payloadEnd, std::string& resultString);
    // The same, also holding the start pattern's element widths (when given)
    // to the narrow width of the digits.
    static void decodeMiddle(Ref<BitArray>& row, int payloadStart, int payloadEnd, std::string& resultString,
                             const std::vector<int>& startPattern);
    static int decodeDigit(const std::vector<int>& counters);
    // Row of PATTERNS that matches best (0-9 wide 2, 10-19 wide 3).
    static int decodeDigitIndex(const std::vector<int>& counters);
    bool validateQuietZone(Ref<BitArray>& row, int startPattern);
    static int skipWhiteSpace(Ref<BitArray>& row);

    int getNarrowLineWidth() const { return narrowLineWidth; }
    int getWidestLineWidth() const { return widestLineWidth; }

private:
    // White needed on each side: ten narrow widths or one and a half widest
    // elements of the first pair, whichever is larger.
    int quietZoneWidth() const;

    int narrowLineWidth = -1;
    int widestLineWidth = -1;
};

}  // namespace zxing::oned
