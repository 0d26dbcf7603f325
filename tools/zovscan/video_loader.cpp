// Loads zovscan's video module (see VideoModule.h) on first use.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "VideoModule.h"

#ifndef ZOVSCAN_VIDEO_MODULE_DIR
// Joined to the folder of the running program, so a relative value moves with the installation; an
// absolute one would replace that folder.
#define ZOVSCAN_VIDEO_MODULE_DIR "../lib/zovscan"
#endif

namespace zovscan {
namespace {

// After load() either module is set or error says why not, never both.
struct Loaded {
    const VideoModule* module = nullptr;
    std::string error;
};

// The places the module may be, from the program's own folder: beside it
// (a build tree), then the library folder the program is installed with.
std::vector<std::filesystem::path> candidates() {
    std::error_code ec;
    // The kernel's link to the running executable, so the result depends neither on the working
    // directory nor on how the program was called.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path dir = program.parent_path();
    // With the default folder, /usr/bin/zovscan gives /usr/bin first, then /usr/lib/zovscan.
    return {dir / kVideoModuleFile, (dir / ZOVSCAN_VIDEO_MODULE_DIR / kVideoModuleFile).lexically_normal()};
}

// The first place that holds the file decides: if that file fails to load or to match, the search
// ends with its error instead of trying the next place.
Loaded load() {
    Loaded out;
    const std::vector<std::filesystem::path> places = candidates();
    std::string looked;
    for (const std::filesystem::path& p : places) {
        std::error_code ec;
        looked += (looked.empty() ? "" : ", ") + p.parent_path().string();
        if (!std::filesystem::is_regular_file(p, ec)) continue;
        // RTLD_NOW resolves every function here, so an unresolved one becomes an error message
        // now, not a crash in the middle of a scan.
        void* handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            out.error = "the video module " + p.string() + " cannot be loaded (" + (why ? why : "unknown error") +
                        "); video sources need the FFmpeg libraries (libavformat, libavcodec, libavdevice, "
                        "libswscale, libavutil)";
            return out;
        }
        auto entry = reinterpret_cast<const VideoModule* (*)()>(dlsym(handle, "zovscanVideoModule"));
        const VideoModule* module = entry ? entry() : nullptr;
        // Checked before any function pointer in the table is used.
        if (module == nullptr || std::string(module->version) != ZOVSCAN_VERSION) {
            out.error = "the video module " + p.string() + " does not belong to this zovscan (" ZOVSCAN_VERSION ")";
            return out;
        }
        // Never unloaded: the devices it makes live until the program ends.
        out.module = module;
        return out;
    }
    out.error = "scanning needs zovscan's video module (" + std::string(kVideoModuleFile) +
                "), which is not installed (looked in " + (looked.empty() ? "no folder" : looked) +
                "): install zovscan's video component, built with the FFmpeg libraries";
    return out;
}

}  // namespace

// Failure is remembered as well: later calls don't search again but report the same error. On
// success the error string is left untouched.
const VideoModule* videoModule(std::string* error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (loaded.module == nullptr && error != nullptr) *error = loaded.error;
    return loaded.module;
}

}  // namespace zovscan
