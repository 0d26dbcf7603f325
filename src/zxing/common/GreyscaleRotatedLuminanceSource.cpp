/*
 * Presents a grey buffer window turned by a quarter, without storing a turned copy. The
 * constructor proves that the window lies inside the buffer, and readRow relies on that to walk
 * down one buffer column with no checks of its own. Single rows and the full matrix both go
 * through readRow.
 */
#include "zxing/common/GreyscaleRotatedLuminanceSource.h"

#include <cstdint>
#include <utility>

#include "zxing/common/Exception.h"

namespace zxing {

GreyscaleRotatedLuminanceSource::GreyscaleRotatedLuminanceSource(std::shared_ptr<SmartArray<char>> greyData,
                                                                 int dataWidth, int dataHeight, int left, int top,
                                                                 int width, int height)
    : LuminanceSource(width, height), greyData(std::move(greyData)), dataWidth(dataWidth), left(left), top(top) {
    // The sums are formed in 64 bits, so a large left or top cannot wrap round and pass the test.
    if (left < 0 || top < 0 || width < 0 || height < 0 || static_cast<int64_t>(left) + width > dataHeight ||
        static_cast<int64_t>(top) + height > dataWidth)
        throw IllegalArgumentException("Crop rectangle does not fit within image data.");
    if (!this->greyData || static_cast<int64_t>(this->greyData->size_) < static_cast<int64_t>(dataWidth) * dataHeight)
        throw IllegalArgumentException("Image data is smaller than its dimensions.");
}

void GreyscaleRotatedLuminanceSource::readRow(int y, char* out) const {
    const char* src = greyData->data();
    const std::size_t stride = static_cast<std::size_t>(dataWidth);
    // With dataWidth 10, left 2 and top 1, row 0 is column 8: it starts at offset 28 and goes on
    // to 38 and 48.
    std::size_t offset = static_cast<std::size_t>(left) * stride + static_cast<std::size_t>(dataWidth - 1 - top - y);
    const int width = getWidth();
    for (int x = 0; x < width; ++x, offset += stride) out[x] = src[offset];
}

std::shared_ptr<SmartArray<char>> GreyscaleRotatedLuminanceSource::getRow(
    int y, std::shared_ptr<SmartArray<char>>& row) const {
    // The index must be checked first, since a y out of range would make readRow address a wrong
    // column.
    checkRowIndex(y, getHeight());
    prepareRow(row, getWidth());
    readRow(y, row->data());
    return row;
}

std::shared_ptr<SmartArray<char>> GreyscaleRotatedLuminanceSource::getMatrix() const {
    const int width = getWidth();
    const int height = getHeight();
    auto matrix = std::make_shared<SmartArray<char>>(width * height);
    for (int y = 0; y < height; ++y) readRow(y, matrix->data() + static_cast<std::size_t>(y) * width);
    return matrix;
}

}  // namespace zxing
