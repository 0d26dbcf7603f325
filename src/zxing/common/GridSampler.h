#pragma once
// Samples a symbol's module grid out of a binarised image through a
// perspective transform: one sample per module, or a five-sample majority.
// Which sampler runs, and whether the projective or the quadratic model maps
// the samples, follows the process-wide decode strategy flags.

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/PerspectiveTransform.h"

namespace zxing {

class GridSampler {
private:
    static GridSampler gridSampler;
    GridSampler();

public:
    static GridSampler& getInstance();

    // dimensionX columns by dimensionY rows. The single-sample sampler runs
    // when flag equals DecodeMultiCodes::qrHybridMethod or when
    // DecodeMultiCodes::singlePoint is set; otherwise the majority sampler.
    Ref<BitMatrix> sampleGrid(Ref<BitMatrix> image, int dimensionX, int dimensionY, Ref<PerspectiveTransform> transform,
                              bool flag);
    // The grid corners (first eight floats) are mapped onto the image corners
    // (last eight floats); then sampled as a square grid with the flag clear.
    Ref<BitMatrix> sampleGrid(Ref<BitMatrix> image, int dimension, float p1ToX, float p1ToY, float p2ToX, float p2ToY,
                              float p3ToX, float p3ToY, float p4ToX, float p4ToY, float p1FromX, float p1FromY,
                              float p2FromX, float p2FromY, float p3FromX, float p3FromY, float p4FromX, float p4FromY);
    // One sample per module through the projective model; positions outside
    // the image read dark.
    Ref<BitMatrix> sampleGrid(Ref<BitMatrix> image, int dimension, Ref<PerspectiveTransform> transform);

    // One sample per module centre; positions outside the image read dark.
    Ref<BitMatrix> sampleGridOri(Ref<BitMatrix> image, int dimensionX, int dimensionY,
                                 Ref<PerspectiveTransform> transform);
    // Five samples per module (centre and +-0.2 module horizontally and
    // vertically); dark with 3 or more dark votes; outside votes white.
    Ref<BitMatrix> sampleGridNew(Ref<BitMatrix> image, int dimensionX, int dimensionY,
                                 Ref<PerspectiveTransform> transform);

    // Moves image positions just outside the image (by one pixel) onto its
    // border; positions further out throw ReaderException.
    static void checkAndNudgePoints(Ref<BitMatrix> image, SmartArray<float>& points);
};

}  // namespace zxing
