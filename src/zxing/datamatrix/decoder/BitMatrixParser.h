#pragma once
// Reads the codewords out of a sampled Data Matrix grid: finds the size,
// strips the finder and timing border of every data region and walks the
// ECC 200 module placement over the joined mapping matrix.

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/datamatrix/Version.h"

namespace zxing::datamatrix {

class BitMatrixParser : public Counted {
public:
    // Throws ReaderException when the grid height is odd or outside 8..144,
    // or when no size matches the grid.
    explicit BitMatrixParser(Ref<BitMatrix> bitMatrix);

    // The size found in construction (the argument is only used the first
    // time).
    Ref<Version> readVersion(Ref<BitMatrix> bitMatrix);
    // Every codeword of the symbol in placement order (blocks interleaved).
    // Reads once per parser.
    ArrayRef<char> readCodewords();

    bool readModule(int row, int column, int numRows, int numColumns);
    // The codeword whose eight modules stand at these (row, column)
    // places, most significant first.
    int readCodeword(std::initializer_list<std::pair<int, int>> modules, int numRows, int numColumns);
    int readUtah(int row, int column, int numRows, int numColumns);
    int readCorner1(int numRows, int numColumns);
    int readCorner2(int numRows, int numColumns);
    int readCorner3(int numRows, int numColumns);
    int readCorner4(int numRows, int numColumns);

    // The data regions of the grid joined without their borders.
    Ref<BitMatrix> extractDataRegion(Ref<BitMatrix> bitMatrix);

    Ref<BitMatrix> getMappingMatrix() const { return bitMatrix; }

private:
    Ref<BitMatrix> bitMatrix;
    Ref<Version> parsedVersion;
    Ref<BitMatrix> readBitMatrix;
};

}  // namespace zxing::datamatrix
