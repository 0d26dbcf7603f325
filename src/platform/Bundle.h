#pragma once

// Resource bundles: folders of resources. The library ships one,
// "QuorvelFrameWorkBundle.bundle", with the models, images and one
// "<language>.lproj/Localizable.strings" string table per language.
//
// Where the resource bundle is found, first match wins:
//   1. the path given to setResourceBundlePath();
//   2. the environment variable ZOVSCAN_BUNDLE;
//   3. "QuorvelFrameWorkBundle.bundle" in the main resource folder (the
//      folder of the running program, or the one given to
//      setMainResourceDirectory());
//   4. "QuorvelFrameWorkBundle.bundle" next to the library file itself;
//   5. an installed copy of the library's bundle: the folder registered with
//      setInstalledBundlePath() (programs compiled against the installed
//      headers register it before main, see platform/InstalledBundle.h),
//      then "../share/zovscan/QuorvelFrameWorkBundle.bundle" from the
//      program's folder (a program installed beside the library), then the
//      folder the library was configured to be installed in.
// A path given by 1 or 2 is final: when nothing is there, there is no bundle.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace platform {

inline constexpr const char* kResourceBundleName = "QuorvelFrameWorkBundle.bundle";
inline constexpr const char* kBundlePathEnvironmentVariable = "ZOVSCAN_BUNDLE";

class Bundle;
using BundlePtr = std::shared_ptr<const Bundle>;

class Bundle {
public:
    // A bundle over an existing folder; null when there is no folder there.
    static BundlePtr bundleWithPath(const std::string& path);

    // The application's main bundle: the main resource folder.
    static BundlePtr mainBundle();
    static std::string mainResourceDirectory();
    static void setMainResourceDirectory(const std::string& path);  // empty: the program's folder

    // Finds a bundle folder by name by the rules above (the override and the
    // environment variable apply to kResourceBundleName only). Null when none.
    static BundlePtr findBundle(const std::string& name = kResourceBundleName);
    static void setResourceBundlePath(const std::string& path);  // empty: no override

    // The installed bundle's folder (rule 5); empty forgets it. Returns true,
    // so that it can initialise a static.
    static bool setInstalledBundlePath(const std::string& path);
    // The folders rule 5 tries, in order (whether or not they exist).
    static std::vector<std::string> installedBundleCandidates();

    const std::string& bundlePath() const { return path_; }

    // "<bundle>/<name>.<type>" (type may be empty) when that file exists.
    // Names holding "/", NUL or dot-only parts are refused.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;

    // The "<language>.lproj" folder inside this bundle, when it exists.
    BundlePtr localizationBundle(std::string_view language) const;

    // The text for `key` in this bundle's "<table>.strings"; `value` when the
    // key or the table is missing (the key itself when value is empty too).
    std::string localizedString(const std::string& key, const std::string& value,
                                const std::string& table = "Localizable") const;

    explicit Bundle(std::string path) : path_(std::move(path)) {}

private:
    std::string path_;
};

}  // namespace platform
