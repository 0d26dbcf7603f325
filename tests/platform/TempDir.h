/*
 * Creates a uniquely named directory under the system temp path on construction and deletes it
 * with its contents on destruction; an empty path() means the creation failed.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace platform::testing {

// A fresh folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zov_platform_test_XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable string.
        if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace platform::testing
