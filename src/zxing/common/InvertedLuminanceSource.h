#pragma once
// A view of another source with every luminance v turned into 255 - v.

#include "zxing/common/LuminanceSource.h"

namespace zxing {

class InvertedLuminanceSource : public LuminanceSource {
public:
    explicit InvertedLuminanceSource(const Ref<LuminanceSource>& delegate);

    std::shared_ptr<SmartArray<char>> getRow(int y, std::shared_ptr<SmartArray<char>>& row) const override;
    // A new buffer; the delegate's matrix is never written.
    std::shared_ptr<SmartArray<char>> getMatrix() const override;
    bool isCropSupported() const override;
    Ref<LuminanceSource> crop(int left, int top, int width, int height) const override;
    bool isRotateSupported() const override;
    // The delegate itself.
    Ref<LuminanceSource> invert() override;
    Ref<LuminanceSource> rotateCounterClockwise() const override;

private:
    Ref<LuminanceSource> delegate;
};

}  // namespace zxing
