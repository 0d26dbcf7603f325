#pragma once
// Reads the codewords of a PDF417 symbol already sampled into a matrix of
// one pixel per module, row by row, with erasures for unreadable codewords.
// Part of the line-sampling path; its getCodeword is that path's lookup.

#include <cstdint>

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"

namespace zxing {
namespace pdf417 {
namespace decoder {

class BitMatrixParser : public Counted {
public:
    static constexpr int MAX_ROWS = 90;
    static constexpr int MAX_CW_CAPACITY = 929;
    static constexpr int MODULES_IN_SYMBOL = 17;
    static constexpr int SYMBOL_TABLE_LENGTH = 2787;
    // The PDF417Common tables.
    static const int* const SYMBOL_TABLE;
    static const int* const CODEWORD_TABLE;

    explicit BitMatrixParser(Ref<BitMatrix> bitMatrix);

    // Throws FormatException.
    ArrayRef<int> readCodewords();
    int processRow(int rowNumber, ArrayRef<int> codewords, int next);
    ArrayRef<int> getErasures() const { return erasures; }
    int getECLevel() const { return ecLevel; }

    // Codeword 0..928 or -1; writes the cluster index 0..2 when found.
    static int getCodeword(int64_t symbol, int* pi = nullptr);
    static int findCodewordIndex(int64_t symbol);
    static ArrayRef<int> trimArray(ArrayRef<int> array, int size);

    bool VerifyOuterColumns(int rownumber);
    static bool IsEqual(int& a, int& b, int rownumber);

private:
    Ref<BitMatrix> bitMatrix;
    int rows = 0;
    int leftColumnECData = 0;
    int rightColumnECData = 0;
    int aLeftColumnTriple[3] = {0, 0, 0};
    int aRightColumnTriple[3] = {0, 0, 0};
    int eraseCount = 0;
    ArrayRef<int> erasures;
    int ecLevel = -1;
};

}  // namespace decoder
}  // namespace pdf417
}  // namespace zxing
