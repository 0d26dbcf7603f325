/*
 * Works out the home, documents and temporary folders, and wraps common file operations. The
 * folder getters read one shared settings object under its mutex and compute a value that is not
 * set on each call, so a change of home carries over to the others. The file helpers use the
 * error_code forms of std::filesystem and report failure through their results, with an Error
 * where the caller can pass one.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

// The mutex guards all three strings. An empty string means "not set", so an empty path cannot be
// chosen as a folder.
struct DirectorySettings {
    std::mutex mutex;
    std::string home;       // empty: default
    std::string documents;  // empty: derived
    std::string temporary;  // empty: derived
};

DirectorySettings& settings() {
    static DirectorySettings s;
    return s;
}

// An empty HOME counts as unset, and the user database is asked next. Its entry lives in storage
// owned by the C library, so the path is copied into the returned string. Callers here hold the
// settings mutex.
std::string defaultHome() {
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/";
}

}  // namespace

std::string homeDirectory() {
    DirectorySettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.home.empty() ? defaultHome() : s.home;
}

std::string documentsDirectory() {
    DirectorySettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.documents.empty()) return s.documents;
    // The home rule is repeated here because homeDirectory() would lock the same non-recursive
    // mutex again.
    return joinPath(s.home.empty() ? defaultHome() : s.home, "Documents");
}

// Only names the folder; nothing here creates it.
std::string temporaryDirectory() {
    DirectorySettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.temporary.empty()) return s.temporary;
    // Applies only to a home set by the program. With the default home, the system's temporary
    // folder is used instead.
    if (!s.home.empty()) return joinPath(s.home, "tmp");
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    // The user id keeps users who share the system folder apart: user 1000 gets a name ending in
    // "-1000".
    return joinPath(base.string(), "zovscan-" + std::to_string(getuid()));
}

// Drops the other two settings, so a program that wants its own documents or temporary folder must
// set them after the home.
void setHomeDirectory(const std::string& path) {
    DirectorySettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.home = path;
    s.documents.clear();
    s.temporary.clear();
}

void setDocumentsDirectory(const std::string& path) {
    DirectorySettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.documents = path;
}

void setTemporaryDirectory(const std::string& path) {
    DirectorySettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.temporary = path;
}

// An empty home means the default, and setting it clears the other two as well.
void resetDirectories() { setHomeDirectory(""); }

// An empty folder gives the bare name, not "/name", so the result stays relative. The name is not
// checked; pathInDirectory() does that.
std::string joinPath(const std::string& folder, std::string_view name) {
    if (folder.empty() || folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

std::string executableDirectory() {
    std::error_code ec;
    // The link names the running program whatever the working directory is. If it cannot be read,
    // the working directory is used, and if that fails too the result is empty.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

// Accepts a single path component only. A NUL is refused because system calls would end the name
// there.
bool isSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> pathInDirectory(const std::string& folder, std::string_view name) {
    if (!isSafeFileName(name)) return std::nullopt;
    return joinPath(folder, name);
}

// Links are followed, so a dangling link counts as missing, and a failed query also gives false.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, Error* error, std::size_t maxBytes) {
    if (path.find('\0') != std::string::npos) {
        setError(error, kFileErrorDomain, kFileErrorUnsafeName, "Path holds a NUL byte");
        return std::nullopt;
    }
    // Turns away folders and also pipes, whose opening could block.
    if (!isRegularFile(path)) {
        setError(error, kFileErrorDomain, kFileErrorNotFound, "No such file: " + path);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, kFileErrorDomain, kFileErrorCannotRead, "Cannot open " + path);
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0) {
        setError(error, kFileErrorDomain, kFileErrorCannotRead, "Cannot size " + path);
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so the limit also bounds the memory used.
    if (static_cast<std::uint64_t>(length) > maxBytes) {
        setError(error, kFileErrorDomain, kFileErrorTooLarge, "File too large: " + path);
        return std::nullopt;
    }
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    // An empty file skips the read and returns an empty vector, which is distinct from nullopt. A
    // file that shrank since it was measured fails here.
    if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        setError(error, kFileErrorDomain, kFileErrorCannotRead, "Short read from " + path);
        return std::nullopt;
    }
    return bytes;
}

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, Error* error) {
    static std::atomic<unsigned> counter{0};
    if (path.empty() || path.find('\0') != std::string::npos) {
        setError(error, kFileErrorDomain, kFileErrorUnsafeName, "Invalid path");
        return false;
    }
    // The temporary file sits beside the target so that the rename stays on one file system.
    // Process id and counter keep concurrent writers apart, as in "a.txt.tmp-42-0".
    const std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // Flushing here brings out late write errors, such as a full disk, before the target is
        // touched.
        if (!out || (size > 0 && !out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size))) ||
            !out.flush()) {
            std::error_code ec;
            fs::remove(temp, ec);
            setError(error, kFileErrorDomain, kFileErrorCannotWrite, "Cannot write " + path);
            return false;
        }
    }
    std::error_code ec;
    // Replaces an existing file in one step, so readers see the old content or the new. The stream
    // was closed at the end of the block above.
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        setError(error, kFileErrorDomain, kFileErrorCannotWrite, "Cannot rename into " + path);
        return false;
    }
    return true;
}

// Empties the folder but keeps the folder itself.
bool removeDirectoryContents(const std::string& folder, Error* error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        setError(error, kFileErrorDomain, kFileErrorNotFound, "No such folder: " + folder);
        return false;
    }
    bool ok = true;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which ends the loop, so one entry that cannot be removed does not
        // stop the rest.
        std::error_code removeError;
        // Symbolic links are removed themselves, never followed.
        fs::remove_all(it->path(), removeError);
        if (removeError) ok = false;
    }
    // Covers a folder that could not be opened as well as a listing that broke off.
    if (ec) ok = false;
    if (!ok) setError(error, kFileErrorDomain, kFileErrorCannotWrite, "Could not remove everything in " + folder);
    return ok;
}

}  // namespace platform
