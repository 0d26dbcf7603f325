/*
 * Wraps another luminance source and flips its values at the moment they are read, so no inverted
 * copy is kept between calls. Rows are flipped inside the caller's holder and matrices into a
 * fresh buffer, while crops and rotations are made by the delegate first and then wrapped again.
 */
#include "zxing/common/InvertedLuminanceSource.h"

namespace zxing {

// The size is taken from the delegate once, here, so the delegate must not be null.
InvertedLuminanceSource::InvertedLuminanceSource(const Ref<LuminanceSource>& delegate)
    : LuminanceSource(delegate->getWidth(), delegate->getHeight()), delegate(delegate) {}

std::shared_ptr<SmartArray<char>> InvertedLuminanceSource::getRow(int y,
                                                                  std::shared_ptr<SmartArray<char>>& row) const {
    row = delegate->getRow(y, row);
    // Flipping in place relies on getRow having put a copy in the holder. A value of 200 becomes
    // 55.
    unsigned char* p = reinterpret_cast<unsigned char*>(row->data());
    const int width = getWidth();
    for (int x = 0; x < width; ++x) p[x] = static_cast<unsigned char>(255 - p[x]);
    return row;
}

std::shared_ptr<SmartArray<char>> InvertedLuminanceSource::getMatrix() const {
    std::shared_ptr<SmartArray<char>> matrix = delegate->getMatrix();
    const int length = getWidth() * getHeight();
    auto inverted = std::make_shared<SmartArray<char>>(length);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(matrix->data());
    unsigned char* dst = reinterpret_cast<unsigned char*>(inverted->data());
    for (int i = 0; i < length; ++i) dst[i] = static_cast<unsigned char>(255 - src[i]);
    return inverted;
}

bool InvertedLuminanceSource::isCropSupported() const { return delegate->isCropSupported(); }

Ref<LuminanceSource> InvertedLuminanceSource::crop(int left, int top, int width, int height) const {
    return Ref<LuminanceSource>(new InvertedLuminanceSource(delegate->crop(left, top, width, height)));
}

bool InvertedLuminanceSource::isRotateSupported() const { return delegate->isRotateSupported(); }

// Two inversions cancel out, so returning the delegate avoids a second pass over the pixels.
Ref<LuminanceSource> InvertedLuminanceSource::invert() { return delegate; }

Ref<LuminanceSource> InvertedLuminanceSource::rotateCounterClockwise() const {
    return Ref<LuminanceSource>(new InvertedLuminanceSource(delegate->rotateCounterClockwise()));
}

}  // namespace zxing
