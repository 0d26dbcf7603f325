#pragma once
// A located Aztec symbol: its module grid sampled one module per cell, the
// four symbol corners, and what the mode message says about it.

#include "zxing/common/DetectorResult.h"

namespace zxing::aztec {

class AztecDetectorResult : public DetectorResult {
public:
    AztecDetectorResult(Ref<BitMatrix> bits, ArrayRef<Ref<ResultPoint>> points, bool compact, int nbDatablocks,
                        int nbLayers)
        : DetectorResult(bits, points), compact(compact), nbDatablocks(nbDatablocks), nbLayers(nbLayers) {}

    bool isCompact() const { return compact; }
    int getNBDatablocks() const { return nbDatablocks; }
    int getNBLayers() const { return nbLayers; }

private:
    bool compact;
    int nbDatablocks;
    int nbLayers;
};

}  // namespace zxing::aztec
