#pragma once
// The PDF417 symbol character tables and the lookups on them.
//
// A symbol pattern is the 17 modules of a symbol character as a 17-bit
// number, first module in bit 16, bar = 1. Every pattern starts with a bar
// and ends with a space.

#include <cstdint>

#include "zxing/common/Array.h"

namespace zxing {

class PDF417Common {
public:
    static constexpr int SYMBOL_TABLE_LENGTH = 2787;
    static constexpr int NUMBER_OF_CODEWORDS = 929;
    static constexpr int MAX_CODEWORDS_IN_BARCODE = NUMBER_OF_CODEWORDS - 1;
    static constexpr int MIN_ROWS_IN_BARCODE = 3;
    static constexpr int MAX_ROWS_IN_BARCODE = 90;
    static constexpr int MODULES_IN_CODEWORD = 17;
    static constexpr int MODULES_IN_STOP_PATTERN = 18;
    static constexpr int BARS_IN_MODULE = 8;

    // All 2787 patterns (929 codewords in each of the clusters 0, 3, 6),
    // ascending.
    static const int SYMBOL_TABLE[SYMBOL_TABLE_LENGTH];
    // Parallel to SYMBOL_TABLE: (cluster / 3) * 929 + codeword + 1.
    static const int CODEWORD_TABLE[SYMBOL_TABLE_LENGTH];

    // Codeword 0..928 of a pattern (low 18 bits looked up), or -1.
    static int getCodeword(int64_t symbol);
    // Index of the pattern in SYMBOL_TABLE (no masking), or -1.
    static int findCodewordIndex(int64_t symbol);
    static int getBitCountSum(const ArrayRef<int>& array);
    // A copy; an empty handle gives an empty array, never an empty handle.
    static ArrayRef<int> toIntArray(const ArrayRef<int>& list);
};

}  // namespace zxing
