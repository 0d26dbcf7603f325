#pragma once
// Grey test pictures given as a function of (x, y): as a luminance buffer
// and as a planar luminance source over it.

#include <functional>
#include <memory>

#include "zxing/common/Array.h"
#include "zxing/common/LuminanceSource.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace zxing::testutil {

using Pixels = std::function<int(int, int)>;

// w x h bytes, row by row; each pixel is f(x, y) cut to a byte.
inline std::shared_ptr<SmartArray<char>> bufferOf(int w, int h, const Pixels& f) {
    auto b = std::make_shared<SmartArray<char>>(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->data()[y * w + x] = static_cast<char>(f(x, y));
    return b;
}

inline Ref<LuminanceSource> sourceOf(int w, int h, const Pixels& f) {
    return Ref<LuminanceSource>(new PlanarYUVLuminanceSource(bufferOf(w, h, f), w, h, 0, 0, w, h, false));
}

}  // namespace zxing::testutil
