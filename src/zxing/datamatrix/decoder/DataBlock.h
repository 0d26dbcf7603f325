#pragma once
// One Reed-Solomon block of a Data Matrix symbol: its data codewords followed
// by its error-correction codewords, split out of the interleaved stream.

#include <vector>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/datamatrix/Version.h"

namespace zxing::datamatrix {

class DataBlock : public Counted {
public:
    DataBlock(int numDataCodewords, ArrayRef<char> codewords);

    int getNumDataCodewords() const { return numDataCodewords; }
    ArrayRef<char> getCodewords() const { return codewords; }

    // De-interleaves the symbol's codewords into its blocks, group by group.
    // Throws IllegalArgumentException when rawCodewords is not exactly the
    // size's total.
    static std::vector<Ref<DataBlock>> getDataBlocks(ArrayRef<char> rawCodewords, Version* version);

private:
    int numDataCodewords;
    ArrayRef<char> codewords;
};

}  // namespace zxing::datamatrix
