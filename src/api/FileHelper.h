#pragma once

// Whole-file readers that hand file contents to the decode engine as shared
// buffers: model files from the resource bundle, any file by path, and files
// from the Documents directory. An empty pointer means no data (missing,
// unreadable or empty file).

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "api/CPPClassImpl.h"
#include "platform/Paths.h"
#include "zxing/common/Array.h"

class FileHelper {
public:
    FileHelper() = delete;

    // A resource of the bundle by "<name>.<type>" ("detect.qx").
    template <typename T>
    static zxing::SharedArray<T> readModelDataFromResource(const std::string& name) {
        CPPClassImpl impl;
        impl.init();
        const std::optional<std::string> path = impl.searchResourcesByName(name.c_str());
        if (!path) return nullptr;
        return readDataFromDisk<T>(*path);
    }

    // The whole file; the element count is the file length in elements
    // (bytes for char). A short read leaves the rest zero.
    template <typename T>
    static zxing::SharedArray<T> readDataFromDisk(const std::string& path) {
        static_assert(std::is_trivially_copyable_v<T>);
        // A folder opens as a stream too, with a length the file system makes up.
        if (!platform::isRegularFile(path)) return nullptr;
        std::ifstream file(path, std::ios::binary);
        if (!file) return nullptr;
        file.seekg(0, std::ios::end);
        const std::streamoff length = file.tellg();
        if (length <= 0) return nullptr;
        file.seekg(0, std::ios::beg);
        const auto count = static_cast<std::uint64_t>(length) / sizeof(T);
        if (count == 0 || count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
        zxing::SharedArray<T> data;
        try {
            data = zxing::makeSharedArray<T>(static_cast<int>(count));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        file.read(reinterpret_cast<char*>(data->data()), static_cast<std::streamsize>(count * sizeof(T)));
        return data;
    }

    // A file of the Documents directory by name; a name that would leave
    // the directory gives nothing.
    template <typename T>
    static zxing::SharedArray<T> readDataFromDocument(const std::string& name) {
        CPPClassImpl impl;
        impl.init();
        const std::optional<std::string> path = platform::pathInDirectory(impl.documentdirPath(), name);
        if (!path) return nullptr;
        return readDataFromDisk<T>(*path);
    }
};
