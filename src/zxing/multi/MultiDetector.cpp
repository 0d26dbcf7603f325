#include "zxing/multi/MultiDetector.h"

#include "zxing/common/Exception.h"
#include "zxing/multi/MultiFinderPatternFinder.h"

namespace zxing::multi {

MultiDetector::MultiDetector(Ref<BitMatrix> image) : Detector(image) {}

MultiDetector::~MultiDetector() = default;

std::vector<Ref<DetectorResult>> MultiDetector::detectMulti(DecodeHints hints) {
    Ref<BitMatrix> img = getImage();
    MultiFinderPatternFinder finder(img, hints.getResultPointCallback());
    std::vector<Ref<qrcode::FinderPatternInfo>> infos = finder.findMulti(hints);
    std::vector<Ref<DetectorResult>> result;
    for (Ref<qrcode::FinderPatternInfo>& info : infos) {
        try {
            result.push_back(processFinderPatternInfo2(info));
        } catch (const zxing::Exception&) {
            // This triple does not sample (the detector reports some of its
            // failures with the base class); try the next one.
        }
    }
    return result;
}

}  // namespace zxing::multi
