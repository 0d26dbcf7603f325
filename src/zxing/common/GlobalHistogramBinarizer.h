#pragma once
// One black point per image (or per row), taken from a 32-bucket luminance
// histogram.

#include <memory>

#include "zxing/common/Array.h"
#include "zxing/common/Binarizer.h"

namespace zxing {

class GlobalHistogramBinarizer : public Binarizer {
public:
    explicit GlobalHistogramBinarizer(const Ref<LuminanceSource>& source);
    ~GlobalHistogramBinarizer() override;

    // Row y with a sharpening filter against the row's own black point;
    // the first and last pixel stay white (unless the row is under 3 wide).
    Ref<BitArray> getBlackRow(int y, Ref<BitArray>& row) override;
    // Every pixel below one black point taken from four sample rows; sets
    // DecodeMultiCodes::globalBinaryTarget.
    Ref<BitMatrix> getBlackMatrix() override;
    Ref<Binarizer> createBinarizer(const Ref<LuminanceSource>& source) override;
    // Like getBlackRow, but with the black point of the first image that
    // came here in this process. row must exist, be clear and hold the width.
    Ref<BitArray> getBlackMatrixOneRow(int y, Ref<BitArray>& row) override;

    // The luminance row holder has at least luminanceSize bytes; buckets are 0.
    void initArrays(int luminanceSize);
    // The valley between the two main peaks of the histogram, as a
    // luminance (a multiple of 8). Throws NotFoundException when the peaks are
    // two buckets apart or closer. With setTarget it records whether the
    // histogram looks like a dark, low-contrast image in
    // DecodeMultiCodes::globalBinaryTarget.
    static int estimateBlackPoint(const std::shared_ptr<SmartArray<int>>& buckets, bool setTarget);

protected:
    // Histogram of the central three fifths of rows height × k / 5, k = 1..4.
    void histogramSampleRows();

    std::shared_ptr<SmartArray<char>> luminances;
    std::shared_ptr<SmartArray<int>> buckets;
};

}  // namespace zxing
