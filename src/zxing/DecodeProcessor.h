#pragma once
// Everything one decode request derives from its image: the grey source,
// two binarisations of the full image, the rectified region being decoded,
// the cache of image variants and the camera zoom feedback. The single-code
// and multi-code drivers make one processor per request and call its
// operations, grouped by road:
//   - QR Code over the full image or a region (DecodeProcessorQR.cpp),
//   - detection and region rectification (DecodeProcessorDetect.cpp),
//   - zoom and exposure feedback (DecodeProcessorFeedback.cpp),
//   - the decoders of the other classes (DecodeProcessorClasses.cpp).
// Every point a decoder hands back is in full-image coordinates.

#include <optional>

#include "zxing/ImageReuse.h"
#include "zxing/RegionDetector.h"
#include "zxing/common/Array.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/LuminanceSource.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/Result.h"

namespace zxing {

class DecodeProcessor : public Counted {
public:
    float minResizeFactor = 1.25f;  // smaller down-scale factors are replaced by 1
    bool isNeedzoom = false;
    float zoomValue = 0.0f;    // from a located QR Code
    float zoomValueDL = 0.0f;  // from detected region sizes
    float zoomValue2d = 0.0f;  // from a located Data Matrix or Aztec code
    float wideAspectRatio = 1.778f;
    int detectOffsetX = 0;  // origin of the detection image in the full image
    int detectOffsetY = 0;
    int detectWidth = 0;  // size of the detection image (0: regions from elsewhere)
    int detectHeight = 0;
    Ref<LuminanceSource> source;
    Ref<BinaryBitmap> bitmap;        // global-histogram binarisation
    Ref<BinaryBitmap> hybridBitmap;  // hybrid binarisation
    Ref<BinaryBitmap> detectBitmap;  // upright crop of the region being decoded
    Ref<ImageReuse> reuse;

    explicit DecodeProcessor(const Ref<LuminanceSource>& source);
    ~DecodeProcessor() override;

    // --- Shared helpers ---------------------------------------------------
    // Local adaptive threshold (block 45, smaller for small images) as a bit
    // matrix: black where the pixel is darker than its neighbourhood mean
    // by 2 or more. Throws IllegalArgumentException when the image library
    // cannot threshold the buffer.
    static Ref<BitMatrix> adaptivebinary(const SharedArray<char>& grey, int width, int height);
    // Maps the four points of a result found on a variant resized by factor
    // (and shifted by dx, dy) back to the image; other results unchanged.
    static Ref<Result>& correctResizeCropCornerPoints(Ref<Result>& result, float factor, int dx, int dy);
    // Camera zoom that makes a located QR Code fill a centred square.
    static float resultToZoom(int width, int height, ResultPoints& points);

    // --- QR Code roads ----------------------------------------------------
    // The ladder: full image without a region, the rectified region with one.
    Ref<Result> decodeQR(const DecodeHints& hints, const Ref<MultiDetectorResult>& region);
    Ref<Result> decodeQRUseFullImg(const DecodeHints& hints);
    Ref<Result> decodeQRSimple(const DecodeHints& hints, const Ref<MultiDetectorResult>& region);
    Ref<Result> decodeQRHybrid(const DecodeHints& hints);
    Ref<Result> decodeQRUseDetRes(const DecodeHints& hints);
    // The rectified region at full resolution (enlarged twice when the copy
    // stays within four megapixels), hybrid-binarised; a text result only,
    // in full-image coordinates.
    Ref<Result> decodeRegionAtFullResolution(const DecodeHints& hints);
    // The whole picture at full resolution, hybrid-binarised, when it is
    // larger than the ladder's 800-pixel working copy; a code located there
    // is read again from its own crop enlarged twice. A text result only,
    // in full-image coordinates.
    Ref<Result> decodeQRAtFullResolution(const DecodeHints& hints);
    // Re-samples a located code (prior information) and decodes it with three
    // binarisations; `located` follows the outcome of each decode. Text
    // results come back in the coordinates of `image`.
    Ref<Result> rotatedQRBinarizer(Ref<BinaryBitmap>& image, const DecodeHints& hints, Ref<Result>& located,
                                   ArrayRef<double>& transform);

    // --- Detection --------------------------------------------------------
    // Regions in full-image coordinates; multi is 0 for single-code and 1 for
    // multi-code decoding, flag is passed to the detector.
    RegionList detectCodes(int multi, bool flag);
    Ref<BinaryBitmap> detectImageCrop(const Ref<BinaryBitmap>& image);
    Ref<BinaryBitmap> detectImageChange(const Ref<BinaryBitmap>& image);
    void correctDetectResults(RegionList& regions);
    // Grows a region's box past the edges of a detection crop it reaches
    // (photos and camera frames that may try harder only).
    void growPastCropEdges(const Ref<MultiDetectorResult>& region, int W, int H) const;
    // Sorts the list by score (highest first) and returns its first two.
    static RegionList pickDetectorResult(RegionList& regions);
    // Rectifies the region into detectBitmap; on failure detectBitmap is
    // emptied (and the rotation record dropped). A PDF417 or one-dimensional
    // region is turned by measuredTurn unless `measureTurn` is false;
    // regionTurnMeasured says whether that replaced the detector's angle.
    void cropAndRotate(const Ref<MultiDetectorResult>& region, bool measureTurn = true);
    bool regionTurnMeasured = false;
    // A PDF417 or one-dimensional region turned by the angle its rows show
    // in the picture (RowTurn), when that differs from the detector's; else
    // the region.
    Ref<MultiDetectorResult> measuredTurn(const Ref<MultiDetectorResult>& region) const;
    // A region of another class as a PDF417 region, turned by the direction
    // its rows show in the picture; empty when the picture shows none.
    Ref<MultiDetectorResult> asPdf417Region(const Ref<MultiDetectorResult>& region) const;
    // RowTurn's measure of the rows' direction inside the region's box, taken
    // near `angle`, with RowTurn's minDominance and maxCorrection.
    std::optional<float> measureRows(const Ref<MultiDetectorResult>& region, float angle, double minDominance,
                                     float maxCorrection) const;
    static Ref<ResultPoint> fourPoint(float x1, float y1, float x2, float y2, float x3, float y3);
    float getZoomValue() const { return zoomValue; }
    float getZoomValueDL() const { return zoomValueDL; }
    float getZoomValue2d() const { return zoomValue2d; }
    bool getisNeedzoom() const { return isNeedzoom; }

    // --- Feedback ---------------------------------------------------------
    static float resultToZoom2D(int width, int height, const ResultPoints& points);
    bool detectZoom(RegionList& regions);
    Ref<Result> adjustmentExposure(RegionList& regions, Ref<DecodeProcessor>& processor);
    static float getLuminance(const Ref<BinaryBitmap>& image);

    // --- Other classes ----------------------------------------------------
    Ref<Result> decode1d(const DecodeHints& hints, const Ref<MultiDetectorResult>& region);
    Ref<Result> decode2d(const DecodeHints& hints, const Ref<MultiDetectorResult>& region);
    Ref<Result> decodePdf417(const DecodeHints& hints, const Ref<MultiDetectorResult>& region);
    // decodePdf417's reading of one crop (or of the whole picture).
    Ref<Result> decodePdf417Crop(const DecodeHints& hints, const Ref<MultiDetectorResult>& region);
    Ref<Result> decodeQRMulti(const DecodeHints& hints, const Ref<MultiDetectorResult>& region);
};

}  // namespace zxing
