// `zovscan generate` arguments into the writer: the input is split at zero
// bytes into command-line arguments after "generate". The picture goes to a
// scratch file of this process; an output option from the input is dropped
// so the fuzzer never writes elsewhere.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "api/ZovBitMap.h"
#include "api/ZovImageProcess.h"
#include "api/ZovMultiFormatWriter.h"
#include "api/ZovScanOptions.h"
#include "platform/Bundle.h"
#include "platform/Dict.h"
#include "platform/Dispatch.h"
#include "platform/Image.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "zxing/common/BarcodeFormat.h"

#define main zovscan_main
#include "zovscan/main.cpp"
#undef main

namespace {

const std::string& scratchFile() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("zovscan-fuzz-generate-" + std::to_string(getpid()) + ".png"))
            .string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        std::cout.rdbuf(nullptr);
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    (void)quiet;

    std::vector<std::string> tokens;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            tokens.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    tokens.push_back(current);

    std::vector<std::string> args = {"zovscan", "generate", "-o", scratchFile()};
    bool afterDashes = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!afterDashes && (tokens[i] == "-o" || tokens[i] == "--output")) {
            ++i;  // and its value
            continue;
        }
        if (tokens[i] == "--") afterDashes = true;
        args.push_back(tokens[i]);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    zovscan_main(static_cast<int>(args.size()), argv.data());
    std::error_code ec;
    std::filesystem::remove(scratchFile(), ec);
    return 0;
}
