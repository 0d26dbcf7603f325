#pragma once
// A QR Code detector that samples every finder triple of the image.

#include <vector>

#include "zxing/common/DetectorResult.h"
#include "zxing/qrcode/detector/Detector.h"

namespace zxing::multi {

class MultiDetector : public qrcode::Detector {
public:
    explicit MultiDetector(Ref<BitMatrix> image);
    ~MultiDetector() override;

    // One result per triple that samples; possibly none. The finder's
    // "No code detected" reaches the caller.
    std::vector<Ref<DetectorResult>> detectMulti(DecodeHints hints);
};

}  // namespace zxing::multi
