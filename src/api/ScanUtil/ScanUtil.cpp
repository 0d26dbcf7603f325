/*
 * Finds the resource bundle, keeps it in one mutex-guarded cache and reads localised texts from
 * it, so that a text lookup searches the resources only until a bundle has been found.
 */
#include "api/ScanUtil/ScanUtil.h"

#include <mutex>

#include "platform/Localization.h"

namespace {

struct BundleCache {
    std::mutex mutex;
    platform::BundlePtr bundle;
};

BundleCache& bundleCache() {
    static BundleCache cache;
    return cache;
}

}  // namespace

platform::BundlePtr ScanUtil::quorvelBundleWithName(const std::string& name) {
    BundleCache& cache = bundleCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // The search runs under the lock, so two threads never search at once and a waiting one sees
    // what the other found.
    if (!cache.bundle) cache.bundle = platform::Bundle::findBundle(name);
    return cache.bundle;
}

void ScanUtil::clearCachedBundle() {
    BundleCache& cache = bundleCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.bundle.reset();
}

std::string ScanUtil::getLanguageFromSystem() { return platform::languageFromSystem(); }

std::string ScanUtil::QuorvellocalizedStringForKey(const std::string& key, const std::string& value) {
    const platform::BundlePtr bundle = quorvelBundleWithName(platform::kResourceBundleName);
    if (!bundle) return value;
    return platform::localizedString(*bundle, key, value);
}
