#pragma once
// A window of a grey buffer seen turned by 90 degrees: row y of the view is
// buffer column dataWidth - 1 - top - y, read downwards from buffer row left.

#include "zxing/common/LuminanceSource.h"

namespace zxing {

class GreyscaleRotatedLuminanceSource : public LuminanceSource {
public:
    // left + width must fit in the buffer's height and top + height in its
    // width (the view's axes are the buffer's swapped).
    GreyscaleRotatedLuminanceSource(std::shared_ptr<SmartArray<char>> greyData, int dataWidth, int dataHeight,
                                    int left, int top, int width, int height);

    std::shared_ptr<SmartArray<char>> getRow(int y, std::shared_ptr<SmartArray<char>>& row) const override;
    std::shared_ptr<SmartArray<char>> getMatrix() const override;

private:
    void readRow(int y, char* out) const;

    std::shared_ptr<SmartArray<char>> greyData;
    int dataWidth;
    int left;
    int top;
};

}  // namespace zxing
