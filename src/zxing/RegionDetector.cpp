/*
 * Holds the process-wide detector and the fallback provider behind one mutex. active() prefers the
 * installed detector and otherwise calls the provider. The provider's answer is handed back
 * without being stored, so setActive alone fills the detector slot.
 */
#include "zxing/RegionDetector.h"

#include <mutex>
#include <utility>

namespace zxing {

namespace {

struct ActiveDetector {
    std::mutex lock;
    std::shared_ptr<RegionDetector> detector;
    RegionDetector::DefaultProvider provider = nullptr;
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
    DefaultProvider provider = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // The returned copy shares ownership, so the detector stays alive for this caller even if
        // setActive replaces it meanwhile.
        if (s.detector) return s.detector;
        provider = s.provider;
    }
    // Asked outside the lock: a provider may look at files.
    return provider ? provider() : nullptr;
}

void RegionDetector::setDefaultProvider(DefaultProvider provider) {
    ActiveDetector& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    s.provider = provider;
}

}  // namespace zxing
