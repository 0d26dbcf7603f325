#pragma once
// The neural detector behind the decode pipeline's region-detector seam.
//
// Programs that link this library get it as the pipeline's default
// detector, active whenever the resource bundle holds "detect.qx" and
// "anchors.bin"; without them the pipeline runs as if no detector existed,
// and the first request that would have used it says so on standard error
// (once per process).
// A detector installed with zxing::RegionDetector::setActive takes
// precedence.

#include <memory>
#include <string>

#include "detect/neural/MultipleBarcodeDetector.h"
#include "zxing/RegionDetector.h"

namespace zxing {

class NeuralRegionDetector : public RegionDetector {
public:
    RegionList detect(const SharedArray<char>& grey, int width, int height, int multi, bool third) override;

    // The detector of the last detection (its region list), kept until the
    // next one replaces it.
    Ref<MultipleBarcodeDetector> last() const { return latest; }

    // Whether the bundle holds the detection model and its anchors.
    static bool modelsPresent();
    // The process-wide neural detector when modelsPresent(), else null (the
    // first time with the warning below on standard error).
    static std::shared_ptr<RegionDetector> defaultDetector();
    // The warning given when the models are missing.
    static std::string missingModelsWarning();

private:
    Ref<MultipleBarcodeDetector> latest;
};

}  // namespace zxing
