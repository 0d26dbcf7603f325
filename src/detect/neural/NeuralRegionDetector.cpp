#include "detect/neural/NeuralRegionDetector.h"

#include "api/CPPClassImpl.h"

namespace zxing {

RegionList NeuralRegionDetector::detect(const SharedArray<char>& grey, int width, int height, int multi,
                                        bool third) {
    Ref<MultipleBarcodeDetector> detector(new MultipleBarcodeDetector());
    latest = detector;
    detector->process(false, grey, height, width, multi, third);
    return detector->results;
}

bool NeuralRegionDetector::modelsPresent() {
    CPPClassImpl impl;
    impl.init();
    return impl.searchResourcesByName("detect.qx").has_value() && impl.searchResourcesByName("anchors.bin").has_value();
}

std::shared_ptr<RegionDetector> NeuralRegionDetector::defaultDetector() {
    static const std::shared_ptr<RegionDetector> instance = std::make_shared<NeuralRegionDetector>();
    return modelsPresent() ? instance : nullptr;
}

}  // namespace zxing

// Nothing references this object; the library's link option keeps it, so
// every program that links the library has the detector as the default.
extern "C" int ZovNeuralRegionDetector;
int ZovNeuralRegionDetector = (zxing::RegionDetector::setDefaultProvider(&zxing::NeuralRegionDetector::defaultDetector), 1);
