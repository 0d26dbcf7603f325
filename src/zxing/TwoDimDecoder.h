#pragma once
// Second chance for a code that was located but not decoded: the square
// around its located corners is cut out, turned upright and enlarged so one
// module covers about three pixels. Points found in that prepared image are
// mapped back with getOriginalPoints.
//
// Transform record (six doubles, created {0, 0, 0, 0, 0, 1} by the caller):
//   [0] rotation in degrees applied to the square (added to, not replaced)
//   [1] left, [2] top, [3] width, [4] height of the square in the input image
//   [5] enlargement factor
// Size record (two ints): width and height of the prepared grey image.

#include "zxing/common/Array.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Result.h"

namespace zxing::common {

class TwoDimDecoder {
public:
    // The prepared grey image of a located QR Code or PDF417 result (hints
    // containing one of them, result without text); otherwise the image's own
    // grey bytes with its size. An empty image gives an empty pointer.
    static SharedArray<char> utilizePriorInformation(const Ref<BinaryBitmap>& image, DecodeHints hints,
                                                     const Ref<Result>& result, ArrayRef<int>& size,
                                                     ArrayRef<double>& transform);

    // The square around the points, turned and scaled; dims receives its size.
    // Crop and image-library failures pass to the caller as exceptions.
    static SharedArray<char> getCodeROI(const Ref<BinaryBitmap>& image, const ResultPoints& points,
                                        ArrayRef<double>& transform, const SharedArray<int>& dims);

    // Points of the prepared image back in the input image (new list, same
    // order, "possible" marks kept).
    static ResultPoints getOriginalPoints(const ResultPoints& points, int width, int height,
                                          const ArrayRef<double>& transform);

    // Direction from p to q in radians.
    static float getAngle(const Ref<ResultPoint>& p, const Ref<ResultPoint>& q);
};

}  // namespace zxing::common
