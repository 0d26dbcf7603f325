#pragma once
// One error-correction block of a QR Code: its data codewords followed by
// its error-correction codewords, split out of the interleaved sequence.

#include <vector>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/qrcode/ErrorCorrectionLevel.h"
#include "zxing/qrcode/Version.h"

namespace zxing::qrcode {

class DataBlock : public Counted {
public:
    DataBlock(int numDataCodewords, ArrayRef<char> codewords);

    int getNumDataCodewords() const { return numDataCodewords; }
    ArrayRef<char> getCodewords() const { return codewords; }

    // De-interleaves raw (the version's total codewords) into the blocks of
    // the level, in table order.
    static std::vector<Ref<DataBlock>> getDataBlocks(ArrayRef<char> rawCodewords, Version* version,
                                                     ErrorCorrectionLevel& ecLevel);
    static bool isIdxValid(ArrayRef<char> array, int index);

private:
    int numDataCodewords;
    ArrayRef<char> codewords;
};

}  // namespace zxing::qrcode
