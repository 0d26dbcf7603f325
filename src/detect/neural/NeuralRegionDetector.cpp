#include "detect/neural/NeuralRegionDetector.h"

#include <cstdio>
#include <mutex>

#include "api/CPPClassImpl.h"
#include "api/ScanUtil/ScanUtil.h"
#include "platform/Bundle.h"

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

std::string NeuralRegionDetector::missingModelsWarning() {
    const platform::BundlePtr bundle = ScanUtil::quorvelBundleWithName(platform::kResourceBundleName);
    const std::string where =
        bundle ? "they are not in the resource bundle " + bundle->bundlePath()
               : std::string("no resource bundle ") + platform::kResourceBundleName +
                     " was found; set " + platform::kBundlePathEnvironmentVariable + " to its folder";
    return "zovscan: warning: the code-region detector's files (detect.qx, anchors.bin) cannot be found (" + where +
           "); small, turned and off-centre codes and most codes in camera frames will not be read";
}

std::shared_ptr<RegionDetector> NeuralRegionDetector::defaultDetector() {
    static const std::shared_ptr<RegionDetector> instance = std::make_shared<NeuralRegionDetector>();
    if (modelsPresent()) return instance;
    // A library that silently reads less than it could is worse than one
    // that says why, once.
    static std::once_flag warned;
    std::call_once(warned, [] { std::fprintf(stderr, "%s\n", missingModelsWarning().c_str()); });
    return nullptr;
}

}  // namespace zxing

// Nothing references this object; the library's link option keeps it, so
// every program that links the library has the detector as the default.
extern "C" int ZovNeuralRegionDetector;
int ZovNeuralRegionDetector = (zxing::RegionDetector::setDefaultProvider(&zxing::NeuralRegionDetector::defaultDetector), 1);
