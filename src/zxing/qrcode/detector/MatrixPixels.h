#pragma once
// Bounds-safe pixel reads on a bit matrix through its word layout, shared by
// the finder, alignment and detector walks. A position is read as bit
// (x & 31) of word y * rowSize + x / 32 (division truncating toward zero);
// a word index outside the storage reads light. Coordinates just outside the
// width therefore read the row's spare bits or the next row, exactly as the
// walks expect, and nothing is ever read outside the storage.

#include <cstdint>

#include "zxing/common/BitMatrix.h"

namespace zxing::qrcode::detail {

class MatrixPixels {
public:
    explicit MatrixPixels(const BitMatrix& matrix)
        : words(reinterpret_cast<const uint32_t*>(matrix.getBits()->data())),
          wordCount(matrix.getBits()->size()),
          rowSize(matrix.getRowSize()),
          width(matrix.getWidth()),
          height(matrix.getHeight()) {}

    bool dark(int64_t x, int64_t y) const {
        const int64_t index = y * rowSize + x / 32;
        if (index < 0 || index >= wordCount) return false;
        return ((words[index] >> (x & 31)) & 1u) != 0;
    }

    const uint32_t* words;
    int64_t wordCount;
    int64_t rowSize;
    int width;
    int height;
};

}  // namespace zxing::qrcode::detail
