#pragma once
// The neural detector as the decode pipeline sees it: one counted object per
// detection, holding one region object per ten-float record, best first.
//
//   zxing::Ref<MultipleBarcodeDetector> d(new MultipleBarcodeDetector());
//   d->process(false, grey, rows, cols, 0, false);
//   for (int i = 0; i < d->results->size(); ++i) ... d->results[i]->getReferenceBin() ...
//
// A class label outside 1 to 5 (the ten-zero records that stand for regions
// beyond the per-anchor limit) selects no reader.

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/common/MultiDetectorResult.h"

class MultipleBarcodeDetector : public zxing::Counted {
public:
    MultipleBarcodeDetector();
    ~MultipleBarcodeDetector() override;

    // Runs the neural detector on a rows x cols grey image and appends its
    // regions to results. Nothing found, or a failure, adds nothing and sets
    // count to 0. The flag, multi and third do not change the detection.
    void process(bool flag, zxing::SharedArray<char> grey, int rows, int cols, int multi, bool third);

    static bool isIdxValid(const zxing::SharedArray<float>& records, int index);

    // Releases the regions (last first) and sets count to 0.
    void clear();

    int count = 0;  // records of the last detection
    zxing::ArrayRef<zxing::Ref<zxing::MultiDetectorResult>> results;
};
