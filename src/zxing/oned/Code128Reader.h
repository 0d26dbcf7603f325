#pragma once
// Code 128: a start symbol with ten modules of (mostly) white before it,
// symbols of six elements in code sets A, B and C with shifts and FNC4, the
// modulo-103 check symbol and the seven-element stop symbol.

#include <vector>

#include "zxing/oned/OneDReader.h"

namespace zxing::oned {

class Code128Reader : public OneDReader {
public:
    static const float MAX_AVG_VARIANCE;
    static const float MAX_INDIVIDUAL_VARIANCE;
    // Element widths in modules of the values 0..106; 0..105 have six
    // elements (seventh entry 0), 106 is the stop symbol with seven.
    static const int CODE_PATTERNS[107][7];

    static constexpr int CODE_SHIFT = 98;
    static constexpr int CODE_CODE_C = 99;
    static constexpr int CODE_CODE_B = 100;
    static constexpr int CODE_CODE_A = 101;
    static constexpr int CODE_FNC_1 = 102;
    static constexpr int CODE_FNC_2 = 97;
    static constexpr int CODE_FNC_3 = 96;
    static constexpr int CODE_FNC_4_A = 101;
    static constexpr int CODE_FNC_4_B = 100;
    static constexpr int CODE_START_A = 103;
    static constexpr int CODE_START_B = 104;
    static constexpr int CODE_START_C = 105;
    static constexpr int CODE_STOP = 106;

    Code128Reader() = default;

    Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) override;

    // {start, end, start code} of the first start symbol on the row.
    static std::vector<int> findStartPattern(Ref<BitArray>& row);
    // The symbol value at rowOffset (STOP when the stop symbol fits better).
    static int decodeCode(Ref<BitArray>& row, std::vector<int>& counters, int rowOffset);
    // Variance of the six counters plus the bar after them against the stop
    // symbol.
    static float matchStop(Ref<BitArray>& row, const std::vector<int>& counters, int rowOffset);
    // Whether [start, end) is white with at most (end - start - 1) / 10
    // black pixels.
    static bool checkQuiet(Ref<BitArray>& row, int start, int end);
    BarcodeFormat getBarcodeFormat() const { return CODE_128; }
};

}  // namespace zxing::oned
