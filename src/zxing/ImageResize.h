#pragma once
// Scaled and turned copies of a binary bitmap: the grey bytes behind the
// bitmap are resized or turned and wrapped again with a hybrid binarizer,
// ready for the readers.

#include <cstdint>
#include <memory>

#include "zxing/common/Array.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Counted.h"

namespace zxing {

class ImageResize {
public:
    // Factor f is source size over result size (2 halves each side); result
    // sides are W / f and H / f in float, truncated. f exactly 1 returns the
    // given bitmap. A factor that leaves a side below one pixel, or a resize
    // the image library refuses, throws IllegalArgumentException.
    static Ref<BinaryBitmap> resizeBinaryBitmap(const Ref<BinaryBitmap>& bitmap, float factor);
    // Bilinear sampling at (x * f, y * f), without half-pixel offset.
    static Ref<BinaryBitmap> resizeBinaryBitmapNew(const Ref<BinaryBitmap>& bitmap, float factor);
    // Moves every column up by round(slope * x) pixels, on a canvas tall
    // enough for all of them (white where no source pixel falls), so that a
    // line of that slope becomes a row. Column widths are kept exactly.
    // `shear` tells where a point of the result lies in the source.
    struct Shear {
        float slope = 0.0f;
        int lift = 0;  // the largest column shift, or 0
        float sourceY(float x, float y) const;
    };
    // Throws IllegalArgumentException for a slope that is not finite or is
    // steeper than 4, and for a result over kMaxShearPixels.
    static constexpr int64_t kMaxShearPixels = int64_t{1} << 23;
    static Ref<BinaryBitmap> shearColumns(const Ref<BinaryBitmap>& bitmap, float slope, Shear& shear);
    // A quarter turn clockwise: source (x, y) goes to (H - 1 - y, x).
    static Ref<BinaryBitmap> rotate90(const Ref<BinaryBitmap>& bitmap);
    // The same turn on width x height grey bytes: a new buffer of height x
    // width bytes (the result is height wide).
    static std::shared_ptr<SmartArray<char>> turnGreyClockwise(const char* grey, int width, int height);

    // Grey buffer of height rows x width columns scaled down by a whole
    // number; scale 1 returns the buffer itself. Empty for a scale below 1,
    // a buffer shorter than width x height, or a refused resize. The flag is
    // not used.
    static std::shared_ptr<SmartArray<char>> resizeBytesImage(bool flag, const std::shared_ptr<SmartArray<char>>& grey,
                                                              int width, int height, int scale);
    // The same to a given size; an unchanged size returns the buffer itself.
    static std::shared_ptr<SmartArray<char>> resizeBytesImage(bool flag, const std::shared_ptr<SmartArray<char>>& grey,
                                                              int width, int height, int newWidth, int newHeight);

    // upper when value >= upper, else the larger of value and lower.
    static int32_t clip(int32_t value, int32_t upper, int32_t lower);

    // The grey bytes of the bitmap's luminance source. Throws
    // IllegalArgumentException for an empty handle or a source whose matrix
    // does not hold width x height bytes.
    static std::shared_ptr<SmartArray<char>> greyPixels(const Ref<BinaryBitmap>& bitmap);
    // width x height grey bytes as a new bitmap: planar source (no crop, no
    // mirroring), hybrid binarizer.
    static Ref<BinaryBitmap> wrapGrey(const std::shared_ptr<SmartArray<char>>& grey, int width, int height);
};

}  // namespace zxing
