#include "zxing/RegionDetector.h"

#include <mutex>
#include <utility>

namespace zxing {

namespace {

struct ActiveDetector {
    std::mutex lock;
    std::shared_ptr<RegionDetector> detector;
};

ActiveDetector& slot() {
    static ActiveDetector instance;
    return instance;
}

}  // namespace

void RegionDetector::setActive(std::shared_ptr<RegionDetector> detector) {
    ActiveDetector& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    s.detector = std::move(detector);
}

std::shared_ptr<RegionDetector> RegionDetector::active() {
    ActiveDetector& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.detector;
}

}  // namespace zxing
