/*
 * Stores the grid as one run of words, rowSize per row, and does bulk work by copying or
 * complementing words instead of single bits. Both ways of construction make sure the storage
 * covers height × rowSize words and that this count fits an int, which later index arithmetic
 * depends on. Rows leave through getRow() as BitArray copies, and rotate180() uses those copies to
 * reverse and exchange rows. Methods returning a matrix give it words of its own, while rotation
 * writes into the current storage.
 */
#include "zxing/common/BitMatrix.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zxing/common/Exception.h"

namespace zxing {

namespace {

void copyWords(int32_t* dst, const int32_t* src, int n) {
    std::memcpy(dst, src, sizeof(int32_t) * static_cast<std::size_t>(n));
}

}  // namespace

BitMatrix::BitMatrix(int dimension) { init(dimension, dimension); }

BitMatrix::BitMatrix(int width, int height) { init(width, height); }

// Everything is checked before a field is assigned. A row size larger than the width needs is
// accepted, leaving padding words at the end of each row.
BitMatrix::BitMatrix(int width, int height, int rowSize, std::shared_ptr<SmartArray<int>> bits) {
    if (width < 1 || height < 1) throw IllegalArgumentException("Both dimensions must be greater than 0");
    // Inline bit access trusts the layout, so storage that cannot hold the
    // rows is refused here rather than read past its end later.
    if (!bits || rowSize < ((width + 31) >> 5) ||
        static_cast<int64_t>(bits->size_) < static_cast<int64_t>(height) * rowSize)
        throw IllegalArgumentException("Bit storage does not fit the matrix");
    this->width = width;
    this->height = height;
    this->rowSize = rowSize;
    this->bits = std::move(bits);
}

BitMatrix::~BitMatrix() = default;

void BitMatrix::init(int width, int height) {
    if (width < 1 || height < 1) throw IllegalArgumentException("Both dimensions must be greater than 0");
    this->width = width;
    this->height = height;
    rowSize = (width + 31) >> 5;
    // The product is formed in 64 bits so that an excessive size is refused before the count is
    // narrowed to int. Other methods compute rowSize * height in plain int and rely on this limit.
    int64_t words = static_cast<int64_t>(rowSize) * height;
    if (words > INT32_MAX) throw std::bad_alloc();
    bits = std::make_shared<SmartArray<int>>(static_cast<int>(words));
}

void BitMatrix::checkInside(int x, int y) const {
    if (x < 0 || x >= width || y < 0 || y >= height) throw IllegalArgumentException("Position outside the matrix");
}

// Checked, unlike the inline get() and set(), because a bad position would write into another row
// or outside the storage.
void BitMatrix::flip(int x, int y) {
    checkInside(x, y);
    int32_t* w = bits->storage_.get() + (y * rowSize + (x >> 5));
    *w = static_cast<int32_t>(static_cast<uint32_t>(*w) ^ (1u << (x & 31)));
}

void BitMatrix::setRegion(int left, int top, int width, int height) {
    if (top < 0 || left < 0) throw IllegalArgumentException("Left and top must be nonnegative");
    if (height < 1 || width < 1) throw IllegalArgumentException("Height and width must be at least 1");
    // 64-bit sums: a huge width must not wrap around and pass the test.
    if (static_cast<int64_t>(top) + height > this->height || static_cast<int64_t>(left) + width > this->width)
        throw IllegalArgumentException("The region must fit inside the matrix");
    // These sums cannot overflow, since the test above bounds them by the matrix size.
    int right = left + width;
    int bottom = top + height;
    int32_t* w = bits->storage_.get();
    for (int y = top; y < bottom; ++y) {
        int32_t* row = w + static_cast<std::size_t>(y) * rowSize;
        for (int x = left; x < right; ++x)
            row[x >> 5] = static_cast<int32_t>(static_cast<uint32_t>(row[x >> 5]) | (1u << (x & 31)));
    }
}

// The handle comes in by value, so a caller must use the returned one: a replacement array is not
// visible through its own. A longer array keeps its size, and its words beyond the copied ones
// keep their old contents.
Ref<BitArray> BitMatrix::getRow(int y, Ref<BitArray> row) {
    if (y < 0 || y >= height) throw IllegalArgumentException("Row outside the matrix");
    if (row.empty() || row->getSize() < width) row = Ref<BitArray>(new BitArray(width));
    const std::shared_ptr<SmartArray<int>>& words = row->getBitArray();
    // The shorter count wins, since either side may have more words per row than the other.
    int n = std::min(rowSize, words->size_);
    copyWords(words->storage_.get(), bits->storage_.get() + static_cast<std::size_t>(y) * rowSize, n);
    return row;
}

// Finds the first nonzero word and then its lowest bit. The x is that of the first set bit in the
// topmost row with any, not the smallest x of the whole matrix.
SmartArray<int> BitMatrix::getTopLeftOnBit() const {
    const int32_t* w = bits->storage_.get();
    int n = rowSize * height;
    int i = 0;
    while (i < n && w[i] == 0) ++i;
    if (i == n) return SmartArray<int>();
    int y = i / rowSize;
    // With rowSize 2, word 5 lies in row 2 as its second word; if its lowest set bit is 3, x = 32
    // + 3 = 35.
    int x = ((i - y * rowSize) << 5) + std::countr_zero(static_cast<uint32_t>(w[i]));
    SmartArray<int> result(2);
    result.storage_.get()[0] = x;
    result.storage_.get()[1] = y;
    return result;
}

SmartArray<int> BitMatrix::getBottomRightOnBit() const {
    const int32_t* w = bits->storage_.get();
    int i = rowSize * height - 1;
    while (i >= 0 && w[i] == 0) --i;
    if (i < 0) return SmartArray<int>();
    int y = i / rowSize;
    // The leading zeros locate the highest set bit: 0x14 has 27 of them, so 31 - 27 gives bit 4.
    int x = ((i - y * rowSize) << 5) + 31 - std::countl_zero(static_cast<uint32_t>(w[i]));
    SmartArray<int> result(2);
    result.storage_.get()[0] = x;
    result.storage_.get()[1] = y;
    return result;
}

Ref<BitMatrix> BitMatrix::getInverseBinary() const {
    int n = rowSize * height;
    auto words = std::make_shared<SmartArray<int>>(n);
    const int32_t* src = bits->storage_.get();
    int32_t* dst = words->storage_.get();
    for (int i = 0; i < n; ++i) dst[i] = ~src[i];
    // The row size is passed on unchanged because padding words were copied along with the rest.
    return Ref<BitMatrix>(new BitMatrix(width, height, rowSize, words));
}

void BitMatrix::rotate180() {
    Ref<BitArray> topRow(new BitArray(width));
    Ref<BitArray> bottomRow(new BitArray(width));
    int32_t* w = bits->storage_.get();
    // Rounding up includes the middle row of an odd height. There i equals j, and both copies
    // write the same reversed row.
    for (int i = 0; i < (height + 1) / 2; ++i) {
        int j = height - 1 - i;
        // Both rows are read before either is overwritten.
        topRow = getRow(i, topRow);
        bottomRow = getRow(j, bottomRow);
        topRow->reverse();
        bottomRow->reverse();
        // The word pointers are fetched after reverse(), which replaces the storage. Padding words
        // of an adopted layout are left as they are.
        int n = std::min(rowSize, topRow->getRowSize());
        copyWords(w + static_cast<std::size_t>(i) * rowSize, bottomRow->getBitArray()->storage_.get(), n);
        copyWords(w + static_cast<std::size_t>(j) * rowSize, topRow->getBitArray()->storage_.get(), n);
    }
}

Ref<BitMatrix> BitMatrix::clone() const {
    int n = rowSize * height;
    auto words = std::make_shared<SmartArray<int>>(n);
    copyWords(words->storage_.get(), bits->storage_.get(), n);
    return Ref<BitMatrix>(new BitMatrix(width, height, rowSize, words));
}

}  // namespace zxing
