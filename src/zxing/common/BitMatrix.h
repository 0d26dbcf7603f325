#pragma once
// A two-dimensional grid of bits: a binarised image or a sampled symbol.
//
// Layout: bit (x, y) is bit (x mod 32), counted from the least significant
// bit, of 32-bit word y * getRowSize() + x / 32 of getBits(); every row starts
// on a word boundary and getRowSize() = (width + 31) / 32 unless the storage
// was adopted with another row size. A set bit is a dark pixel or module.
// Readers may read the words directly through this layout.

#include <cstdint>
#include <memory>

#include "zxing/common/Array.h"
#include "zxing/common/BitArray.h"
#include "zxing/common/Counted.h"

namespace zxing {

class BitMatrix : public Counted {
public:
    // Square matrix, all clear.
    explicit BitMatrix(int dimension);
    BitMatrix(int width, int height);
    // Adopts existing word storage without copying. The storage must hold
    // height * rowSize words and rowSize must cover the width.
    BitMatrix(int width, int height, int rowSize, std::shared_ptr<SmartArray<int>> bits);
    ~BitMatrix() override;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // 32-bit words per row.
    int getRowSize() const { return rowSize; }
    // The word storage itself (shared, not a copy).
    const std::shared_ptr<SmartArray<int>>& getBits() const { return bits; }

    // Unchecked single-bit access for hot loops: 0 <= x < width, 0 <= y < height.
    bool get(int x, int y) const {
        return ((static_cast<uint32_t>(bits->storage_.get()[y * rowSize + (x >> 5)]) >> (x & 31)) & 1u) != 0;
    }
    void set(int x, int y) {
        int32_t* w = bits->storage_.get() + (y * rowSize + (x >> 5));
        *w = static_cast<int32_t>(static_cast<uint32_t>(*w) | (1u << (x & 31)));
    }

    // Toggles bit (x, y).
    void flip(int x, int y);
    // Sets every bit of the rectangle.
    void setRegion(int left, int top, int width, int height);
    // Copies row y into row (or into a new array of width bits when row is
    // empty or shorter than the width) and returns the array written.
    Ref<BitArray> getRow(int y, Ref<BitArray> row);
    // (x, y) of the first / last set bit in storage order, or an empty array.
    SmartArray<int> getTopLeftOnBit() const;
    SmartArray<int> getBottomRightOnBit() const;
    // A new matrix whose every word is complemented (spare bits included).
    Ref<BitMatrix> getInverseBinary() const;
    // Turns the matrix by 180 degrees in place.
    void rotate180();
    Ref<BitMatrix> clone() const;

private:
    void init(int width, int height);
    void checkInside(int x, int y) const;

    int width = 0;
    int height = 0;
    int rowSize = 0;
    std::shared_ptr<SmartArray<int>> bits;
};

}  // namespace zxing
