/*
 * Serves luminance bytes from a rectangular window of a grey buffer, passing the buffer, its
 * stride dataWidth and the window origin to shared helpers on each read. Cropping and turning
 * build new sources that hold the same buffer, so no pixels are copied until a row or matrix is
 * read.
 */
#include "zxing/common/GreyscaleLuminanceSource.h"

#include <utility>

#include "zxing/common/GreyscaleRotatedLuminanceSource.h"

namespace zxing {

GreyscaleLuminanceSource::GreyscaleLuminanceSource(std::shared_ptr<SmartArray<char>> greyData, int dataWidth,
                                                   int dataHeight, int left, int top, int width, int height)
    : LuminanceSource(width, height),
      greyData(std::move(greyData)),
      dataWidth(dataWidth),
      dataHeight(dataHeight),
      left(left),
      top(top) {
    // The member is checked because the parameter of the same name was moved from and is now null.
    checkWindow(this->greyData, dataWidth, dataHeight, left, top, width, height);
}

std::shared_ptr<SmartArray<char>> GreyscaleLuminanceSource::getRow(int y,
                                                                   std::shared_ptr<SmartArray<char>>& row) const {
    return readWindowRow(greyData, dataWidth, left, top, y, row);
}

std::shared_ptr<SmartArray<char>> GreyscaleLuminanceSource::getMatrix() const {
    return copyWindow(greyData, dataWidth, left, top);
}

Ref<LuminanceSource> GreyscaleLuminanceSource::crop(int left, int top, int width, int height) const {
    return Ref<LuminanceSource>(
        new GreyscaleLuminanceSource(greyData, dataWidth, dataHeight, left, top, width, height));
}

Ref<LuminanceSource> GreyscaleLuminanceSource::rotateCounterClockwise() const {
    // The axes swap: a window at left 20, top 10, sized 100 by 50, becomes left 10, top 20, sized
    // 50 by 100.
    return Ref<LuminanceSource>(new GreyscaleRotatedLuminanceSource(greyData, dataWidth, dataHeight, top, left,
                                                                    getHeight(), getWidth()));
}

}  // namespace zxing
