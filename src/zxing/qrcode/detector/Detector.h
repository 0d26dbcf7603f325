#pragma once
// Locates a QR Code in a binarised image and samples its module grid: finder
// search, module size and dimension estimates, alignment patterns, the
// transform from module grid to image, and the sampling itself.

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/DetectorResult.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/common/ResultPointCallback.h"
#include "zxing/qrcode/detector/AlignmentPattern.h"
#include "zxing/qrcode/detector/FinderPattern.h"
#include "zxing/qrcode/detector/FinderPatternInfo.h"

namespace zxing::qrcode {

class Detector : public Counted {
public:
    explicit Detector(Ref<BitMatrix> image);
    ~Detector() override;

    Ref<BitMatrix> getImage() const { return image; }
    Ref<ResultPointCallback> getResultPointCallback() const { return callback; }

    // Finds the three finder patterns and samples the symbol. Every failure
    // is an exception of the zxing::Exception family (or std::bad_alloc).
    Ref<DetectorResult> detect(const DecodeHints& hints);
    // Tries the measured module size first and the finders' estimate second.
    Ref<DetectorResult> processFinderPatternInfo2(Ref<FinderPatternInfo>& info);
    // The sampling ladder for one module size. Pushes the dimension it
    // computes onto the strategy state's dimension stack.
    Ref<DetectorResult> processFinderPatternInfo(Ref<FinderPattern>& topLeft, Ref<FinderPattern>& topRight,
                                                 Ref<FinderPattern>& bottomLeft, float moduleSize);

    float calculateModuleSize(Ref<FinderPattern>& topLeft, Ref<FinderPattern>& topRight,
                              Ref<FinderPattern>& bottomLeft);
    // Module size measured through both patterns along the line joining
    // them, or NaN.
    float calculateModuleSizeOneWay(Ref<FinderPattern>& pattern, Ref<FinderPattern>& otherPattern);
    float sizeOfBlackWhiteBlackRunBothWays(int fromX, int fromY, int toX, int toY);
    float sizeOfBlackWhiteBlackRun(int fromX, int fromY, int toX, int toY);

    // Symbol dimension from the finder centres, always 1 more than a
    // multiple of 4.
    static int computeDimension(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight, Ref<ResultPoint> bottomLeft,
                                float moduleSize);
    // Module grid to image. Without an alignment pattern the fourth corner
    // is the parallelogram corner at grid (D - 3.5, D - 3.5).
    static Ref<PerspectiveTransform> createTransform(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight,
                                                     Ref<ResultPoint> bottomLeft, Ref<ResultPoint> alignmentPattern,
                                                     Ref<ResultPoint> alignmentGridPosition, int dimension);
    // The point clamped into the image, keeping its possible flag.
    Ref<ResultPoint> compressionPoint(Ref<ResultPoint>& point);
    // Throws ReaderException when the window is too small or holds no pattern.
    Ref<AlignmentPattern> findAlignmentInRegion(float moduleSize, int estAlignmentX, int estAlignmentY,
                                                float allowanceFactor);
    static Ref<BitMatrix> sampleGrid(Ref<BitMatrix>& image, int dimension, Ref<PerspectiveTransform>& transform);
    // The four outer corners of a dimension x dimension grid through
    // transform, kept inside the image, with the given possible flags.
    ArrayRef<Ref<ResultPoint>> cornerPoints(Ref<PerspectiveTransform>& transform, int dimension, bool topLeftPossible,
                                            bool topRightPossible, bool bottomLeftPossible);

protected:
    Ref<BitMatrix> image;
    Ref<ResultPointCallback> callback;

private:
    Ref<DetectorResult> samplePureSymbol(Ref<FinderPattern>& topLeft, Ref<FinderPattern>& topRight,
                                         Ref<FinderPattern>& bottomLeft, float moduleSize, int dimension);
    // The growing-window search for one alignment pattern, accepted within
    // four modules of its estimate; empty when none is found.
    Ref<AlignmentPattern> searchAlignmentLadder(float moduleSize, int estX, int estY, int startFactor, int capFactor);
};

}  // namespace zxing::qrcode
