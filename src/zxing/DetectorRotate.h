#pragma once
// Bridge between the code-region detector and the readers: runs the
// detector, cuts one region out of the full image and turns it upright, and
// maps points found in that upright crop back to the full image.
//
// The geometry of the region rectified last (the rotation record) is
// process-wide, so the decoders can map their points without being handed
// it. It is unguarded: the engine's decode lock keeps requests apart.
//
// Order of use in one request: multiCodeDetect once; then per region
// process, a decoder working on getImageRot(), and reverseRotate on the
// decoder's points before the next region is rectified.

#include <memory>

#include "zxing/ImageResize.h"
#include "zxing/RegionDetector.h"
#include "zxing/common/Array.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/Result.h"
#include "zxing/common/ResultPoint.h"

namespace zxing {

class DetectorRotate {
public:
    // Detector of the last detection pass.
    static std::shared_ptr<RegionDetector> multiDetect;
    // Rotation record of the last rectified region: canvas centre x and y,
    // canvas growth x and y, angle in radians; or an empty handle.
    static ArrayRef<float> rotateTranslation;
    static Ref<BinaryBitmap> imageCrop;  // axis-aligned crop of the last region
    static Ref<BinaryBitmap> imageRot;   // upright, trimmed crop of the last region
    static float barcodeWidth;
    static float barcodeHeight;
    static int crop_w;
    static int crop_h;
    static int left;     // position of the axis crop in the full image
    static int top;
    static int leftTwo;  // position of the trimmed window in the rotated canvas
    static int topTwo;
    static float rowSize;  // longer side of the last region's rectangle
    static bool isScale;

    // Regions in the image's coordinates, highest score first. Without an
    // active detector the list is empty. An empty list drops the rotation
    // record. The detector's exceptions pass to the caller.
    static RegionList multiCodeDetect(bool flag, const Ref<BinaryBitmap>& image, int multi, bool third);

    // Rectifies a region given in full-image coordinates into imageCrop and
    // imageRot and writes the rotation record. Throws zxing::Exception
    // "crop_w <= 0 || crop_h <= 0" for a rectangle outside the image.
    static void process(bool flag, const Ref<BinaryBitmap>& image, const Ref<MultiDetectorResult>& region);

    // Replaces each point in place by its full-image position; scale undoes
    // a resize the decoder applied to imageRot. The points keep their
    // "possible" marks.
    static void reverseRotate(ResultPoints& points, float scale);
    // One point of the rotated canvas mapped to the full image.
    static Ref<ResultPoint> conversion(float x, float y);

    // Replaces the result's points by the four corners of the bar area of a
    // decoded one-dimensional row, in full-image coordinates: top-left,
    // top-right, bottom-right, bottom-left of the symbol as it reads (a row
    // read right to left is a symbol upside down), as the two-dimensional
    // readers order theirs. Bars left slanted by a region turned at a
    // slightly wrong angle give the turned rectangle along them. The matrix
    // is the rectified region's (mapped back through the rotation record),
    // or with `throughRegion` false the whole picture's, scaled by `scale`.
    static void locateOneDBarPoints(const Ref<BitMatrix>& matrix, const Ref<Result>& result, float scale,
                                    const ImageResize::Shear* shear = nullptr, bool throughRegion = true);

    static Ref<BinaryBitmap> getImageRot() { return imageRot; }
    static std::shared_ptr<RegionDetector> getMultiDetect() { return multiDetect; }
    static float getBarcodeWidth() { return barcodeWidth; }
    static float getBarcodeHeight() { return barcodeHeight; }
    static float getRowSize() { return rowSize; }
    static void setIsScale(bool on) { isScale = on; }
    static bool getIscale() { return isScale; }

    // Drops the rotation record and the trim position.
    static void clearDetectTopLeft();
    // Drops the whole rotation record and the crop geometry (what a
    // detection pass without regions does).
    static void clearRotationRecord();
};

}  // namespace zxing
