#pragma once
// Recognition of one PDF417 symbol character from the eight run lengths
// measured in an image row.

#include <cstdint>

#include "zxing/common/Array.h"

namespace zxing {

class PDF417CodewordDecoder {
public:
    // Row i: the eight run widths of SYMBOL_TABLE[i], each divided by 17.
    // Built on first use (thousands of small rows, which a program that
    // reads no PDF417 should not pay for when it starts).
    static const ArrayRef<ArrayRef<float>>& ratiosTable();

    // A pattern of the symbol table, or -1.
    static int getDecodedValue(ArrayRef<int> moduleBitCount);
    // The run lengths resampled to 17 modules.
    static ArrayRef<int> sampleBitCounts(ArrayRef<int> moduleBitCount);
    static int getDecodedCodewordValue(ArrayRef<int> moduleBitCount);
    static int getBitValue(ArrayRef<int> moduleBitCount);
    static int getClosestDecodedValue(ArrayRef<int> moduleBitCount);
};

}  // namespace zxing
