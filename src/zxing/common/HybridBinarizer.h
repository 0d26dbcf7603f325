#pragma once
// Local thresholds: the image is cut into square blocks, each block gets a
// black point from its own pixels (or its neighbours' when it is flat), and
// each pixel is compared with the mean black point of the 5 × 5 blocks around
// its block. Rows still come from the global-histogram method.
//
// The block geometry is process-wide: every construction sets it from
// DecodeMultiCodes::qrHybridMethod (4-pixel blocks when set, 8-pixel blocks
// otherwise), and a binarizer computes its matrix with the geometry in force
// at that moment.

#include <memory>

#include "zxing/common/Array.h"
#include "zxing/common/GlobalHistogramBinarizer.h"

namespace zxing {

class HybridBinarizer : public GlobalHistogramBinarizer {
public:
    explicit HybridBinarizer(const Ref<LuminanceSource>& source);
    ~HybridBinarizer() override;

    // Computed once and cached. Images smaller than five blocks in either
    // direction use the global-histogram matrix.
    Ref<BitMatrix> getBlackMatrix() override;
    // A new hybrid binarizer. Called through the Binarizer interface,
    // createBinarizer yields a global-histogram one instead.
    Ref<Binarizer> createBinarizer(Ref<LuminanceSource> source);

    // Integral image of the per-block black points, subWidth × subHeight.
    static std::shared_ptr<SmartArray<int>> calculateBlackPoints(const std::shared_ptr<SmartArray<char>>& luminances,
                                                                 int subWidth, int subHeight, int width, int height);
    // The matrix thresholded against the 5 × 5 block means of the integral
    // image.
    static Ref<BitMatrix> calculateThresholdForBlock(const std::shared_ptr<SmartArray<char>>& luminances,
                                                     int subWidth, int subHeight, int width, int height,
                                                     const std::shared_ptr<SmartArray<int>>& blackPoints);
    // Word storage of a width × height matrix: a pixel is black when its
    // luminance is at most its block's threshold.
    static std::shared_ptr<SmartArray<int>> hybridThresholdBlock(const std::shared_ptr<SmartArray<char>>& luminances,
                                                                 const std::shared_ptr<SmartArray<int>>& thresholds,
                                                                 int subWidth, int unused, int width, int height);
    // Sets the bits of one block whose luminance is at most threshold.
    static void thresholdBlock(const std::shared_ptr<SmartArray<char>>& luminances, int xoffset, int yoffset,
                               int threshold, int stride, const Ref<BitMatrix>& matrix);

private:
    Ref<BitMatrix> matrix;
};

}  // namespace zxing
