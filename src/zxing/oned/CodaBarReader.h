#pragma once
// Codabar: the whole row as run widths, a start character A-D with white
// before it, characters of seven elements separated by a gap up to a stop
// character A-D, element widths validated against the symbol's own narrow
// and wide averages. Start and stop characters stay in the text.

#include <string>
#include <vector>

#include "zxing/oned/OneDReader.h"

namespace zxing::oned {

class CodaBarReader : public OneDReader {
public:
    static const char* const ALPHABET_STRING;
    // Seven-bit patterns (first element in bit 6, 1 for wide) in the order
    // of ALPHABET_STRING.
    static const int CHARACTER_ENCODINGS[20];
    static const char* const STARTEND_ENCODING;
    static const float MAX_ACCEPTABLE;
    static const float PADDING;

    CodaBarReader();

    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) override;

    // Run widths from the row's first white pixel to its end.
    void setCounters(Ref<BitArray>& row);
    void counterAppend(int e);
    // Run index of the start character.
    int findStartPattern();
    // Alphabet index of the character whose seven elements start at run
    // position, or -1.
    int toNarrowWidePattern(int position);
    void validatePattern(int start);
    static bool arrayContains(const char* array, char key);

    int getCounterLength() const { return counterLength; }
    const std::vector<int>& getCounters() const { return counters; }

private:
    std::vector<int> counters;
    int counterLength = 0;
    int firstWhite = 0;
    std::string decodeRowResult;
};

}  // namespace zxing::oned
