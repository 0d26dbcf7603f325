#pragma once
// Recognition of one PDF417 symbol character from the eight run lengths
// measured in an image row.

#include <cstdint>

#include "zxing/common/Array.h"

namespace zxing {

class PDF417CodewordDecoder {
public:
    // Row i: the eight run widths of SYMBOL_TABLE[i], each divided by 17.
    static ArrayRef<ArrayRef<float>> RATIOS_TABLE;

    // A pattern of the symbol table, or -1.
    static int getDecodedValue(ArrayRef<int> moduleBitCount);
    // The run lengths resampled to 17 modules.
    static ArrayRef<int> sampleBitCounts(ArrayRef<int> moduleBitCount);
    static int getDecodedCodewordValue(ArrayRef<int> moduleBitCount);
    static int getBitValue(ArrayRef<int> moduleBitCount);
    static int getClosestDecodedValue(ArrayRef<int> moduleBitCount);
    static int init_tables();
};

}  // namespace zxing
