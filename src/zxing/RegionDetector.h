#pragma once
// The code-region detector seen from the decode pipeline: one call that
// takes a grey image and answers where codes lie in it.
//
// The pipeline asks the process-wide active detector (setActive / active)
// once per request, through DetectorRotate::multiCodeDetect. When none was
// installed, a library may provide a default (the neural detector does when
// its model files are in the resource bundle); without either, the pipeline
// behaves as if every detection found nothing.
//
// Plugging in a detector:
//
//   class NeuralRegionDetector : public zxing::RegionDetector {
//   public:
//       zxing::RegionList detect(const zxing::SharedArray<char>& grey, int width, int height,
//                                int multi, bool third) override { ... }
//   };
//   zxing::RegionDetector::setActive(std::make_shared<NeuralRegionDetector>());
//
// Contract of detect:
// - grey holds width x height bytes, rows top to bottom (the detection
//   image: the whole frame, a centre crop or a padded canvas).
// - The answer is a list handle that always holds an array (possibly of
//   length 0): one zxing::MultiDetectorResult per detected region, highest
//   score first, in the coordinates of the given image. The axis rectangle
//   may reach outside the image; rectification clips it.
// - multi is 0 for single-code and 1 for multi-code decoding; third is the
//   request's thirdPriority flag. Neither has to change the detection.
// - It runs inside a decode request, under the engine's decode lock, on the
//   caller's thread. It may throw anything derived from std::exception; the
//   pipeline then carries on as if nothing was found.

#include <memory>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/common/MultiDetectorResult.h"

namespace zxing {

// A list of detected regions (shared handle to an array of region handles).
using RegionList = ArrayRef<Ref<MultiDetectorResult>>;

class RegionDetector {
public:
    virtual ~RegionDetector() = default;

    virtual RegionList detect(const SharedArray<char>& grey, int width, int height, int multi, bool third) = 0;

    // Installs the detector every later request uses; nullptr removes it.
    // Safe to call from any thread; a request already running keeps the
    // detector it started with.
    static void setActive(std::shared_ptr<RegionDetector> detector);
    // The installed detector; when there is none, the default provider's
    // answer; nullptr when that gives none either.
    static std::shared_ptr<RegionDetector> active();

    // A function asked for the default detector on every active() call
    // without an installed one (it may answer nullptr). Set once, at load.
    using DefaultProvider = std::shared_ptr<RegionDetector> (*)();
    static void setDefaultProvider(DefaultProvider provider);
};

}  // namespace zxing
