#pragma once
// A temporary folder for tests that read and write files.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zovtest {

// A fresh folder removed, with everything in it, at the end of the test.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "zov_test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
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

}  // namespace zovtest
