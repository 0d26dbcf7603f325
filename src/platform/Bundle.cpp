/*
 * Finds resource folders and reads files and translated texts out of them. The search settings
 * live in one process-wide record behind a mutex; setters write to it, and lookups copy what they
 * need and release the lock before they touch the disk. findBundle tries the places in order
 * through bundleWithPath, where null means there is no folder and, past the two overrides, moves
 * the search on. A found bundle holds only its path, so every resource lookup goes back to the
 * disk.
 */
#include "platform/Bundle.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/Localization.h"
#include "platform/Paths.h"

namespace platform {
namespace {

struct BundleSettings {
    std::mutex mutex;
    std::string mainResourceDirectory;  // empty: the program's folder
    std::string resourceBundlePath;     // empty: no override
    std::string installedBundlePath;    // empty: none registered
};

// Built on first use, so a setter called while another file's statics are being initialised finds
// it ready.
BundleSettings& settings() {
    static BundleSettings s;
    return s;
}

// The folder of the file (program or shared library) holding this code.
std::string libraryDirectory() {
    Dl_info info{};
    // The address of this function stands for the whole library: dladdr maps it to the file it was
    // loaded from. On failure the result is empty, and findBundle skips this place.
    if (dladdr(reinterpret_cast<void*>(&libraryDirectory), &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) return {};
    return file.parent_path().string();
}

}  // namespace

BundlePtr Bundle::bundleWithPath(const std::string& path) {
    if (!isDirectory(path)) return nullptr;
    return std::make_shared<const Bundle>(path);
}

std::string Bundle::mainResourceDirectory() {
    {
        BundleSettings& s = settings();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.mainResourceDirectory.empty()) return s.mainResourceDirectory;
    }
    return executableDirectory();
}

void Bundle::setMainResourceDirectory(const std::string& path) {
    BundleSettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mainResourceDirectory = path;
}

BundlePtr Bundle::mainBundle() { return bundleWithPath(mainResourceDirectory()); }

void Bundle::setResourceBundlePath(const std::string& path) {
    BundleSettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.resourceBundlePath = path;
}

bool Bundle::setInstalledBundlePath(const std::string& path) {
    BundleSettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.installedBundlePath = path;
    return true;
}

std::vector<std::string> Bundle::installedBundleCandidates() {
    std::vector<std::string> folders;
    {
        BundleSettings& s = settings();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.installedBundlePath.empty()) folders.push_back(s.installedBundlePath);
    }
    // A program installed in <prefix>/bin finds <prefix>/share/zovscan.
    const std::string programDir = executableDirectory();
    // With "/opt/app/bin" this gives "/opt/app/share/zovscan/" followed by the bundle name.
    if (!programDir.empty()) {
        const std::filesystem::path shared =
            std::filesystem::path(programDir).parent_path() / "share" / "zovscan" / kResourceBundleName;
        folders.push_back(shared.string());
    }
#ifdef ZOV_CONFIGURED_BUNDLE_DIR
    folders.emplace_back(ZOV_CONFIGURED_BUNDLE_DIR);
#endif
    return folders;
}

BundlePtr Bundle::findBundle(const std::string& name) {
    if (!isSafeFileName(name)) return nullptr;
    if (name == kResourceBundleName) {
        std::string overridePath;
        {
            // Copied in its own scope because mainResourceDirectory() below locks the same
            // non-recursive mutex; holding it that far would deadlock.
            BundleSettings& s = settings();
            std::lock_guard<std::mutex> lock(s.mutex);
            overridePath = s.resourceBundlePath;
        }
        if (!overridePath.empty()) return bundleWithPath(overridePath);
        // A variable that is set but empty counts as not set, and the search goes on.
        if (const char* env = std::getenv(kBundlePathEnvironmentVariable); env != nullptr && *env != '\0') {
            return bundleWithPath(env);
        }
    }
    if (BundlePtr b = bundleWithPath(joinPath(mainResourceDirectory(), name))) return b;
    const std::string libDir = libraryDirectory();
    if (!libDir.empty()) {
        if (BundlePtr b = bundleWithPath(joinPath(libDir, name))) return b;
    }
    // Other names end here, since the installed places hold the library's own bundle whatever name
    // was asked for.
    if (name != kResourceBundleName) return nullptr;
    for (const std::string& folder : installedBundleCandidates()) {
        if (BundlePtr b = bundleWithPath(folder)) return b;
    }
    return nullptr;
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    // An empty type is allowed and leaves out the dot: "logo" and "png" give "logo.png", while
    // "logo" alone stays "logo".
    if (!isSafeFileName(name) || (!type.empty() && !isSafeFileName(type))) return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    const std::string path = joinPath(path_, file);
    if (!isRegularFile(path)) return std::nullopt;
    return path;
}

BundlePtr Bundle::localizationBundle(std::string_view language) const {
    const std::string folder = std::string(language) + ".lproj";
    if (language.empty() || !isSafeFileName(language) || !isSafeFileName(folder)) return nullptr;
    return bundleWithPath(joinPath(path_, folder));
}

// Reads and parses the table on each call. A refused table name, an unreadable or unparsable file
// and an unknown key all give the same fallback; a key present with an empty text gives that empty
// text.
std::string Bundle::localizedString(const std::string& key, const std::string& value, const std::string& table) const {
    const std::string missing = value.empty() ? key : value;
    const std::string file = table + ".strings";
    if (!isSafeFileName(file)) return missing;
    const auto bytes = readFile(joinPath(path_, file));
    if (!bytes) return missing;
    const auto parsed =
        parseStringsFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!parsed) return missing;
    const auto it = parsed->find(key);
    return it == parsed->end() ? missing : it->second;
}

}  // namespace platform
