// zovscan: decodes barcodes in picture files and generates code pictures.
//
//   zovscan decode [--multi] [--camera [--frame-count N]] [--formats LIST] FILE...
//   zovscan generate --format F --size WxH [-o OUT.png] TEXT
//
// decode prints one JSON object per file, one per line, in the order given:
//   {"file": "<path>", "result": <result dictionary, or null>}
// (with --multi "result" is an array of result dictionaries, or null), and
// for a file that cannot be read
//   {"file": "<path>", "error": "<why>"}
// together with a message on standard error. Exit status: 0 when every file
// was read (whether or not a code was found), 1 when a file could not be
// read or a code could not be generated, 2 for a usage error.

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

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kFormatCount = 13;  // the formats of the public format mask

const char* const kMainHelp =
    "Usage: zovscan <command> [options]\n"
    "\n"
    "Commands:\n"
    "  decode     decode the barcodes in picture files (PNG or JPEG)\n"
    "  generate   write a barcode picture (PNG)\n"
    "\n"
    "Run 'zovscan <command> --help' for the options of a command.\n";

const char* const kDecodeHelp =
    "Usage: zovscan decode [--multi] [--camera [--frame-count N]] [--formats LIST] FILE...\n"
    "\n"
    "Decodes each picture (PNG or JPEG) and prints one JSON object per file,\n"
    "one per line:\n"
    "  {\"file\": \"<path>\", \"result\": {...}}    the result dictionary\n"
    "  {\"file\": \"<path>\", \"result\": null}     no code found\n"
    "  {\"file\": \"<path>\", \"error\": \"...\"}     the file could not be read\n"
    "\n"
    "Options:\n"
    "  --multi           decode every code; \"result\" is an array of dictionaries\n"
    "  --camera          decode as a camera frame instead of a still picture\n"
    "  --frame-count N   camera frame number (with --camera; default 0), which\n"
    "                    selects the decode strategy of that frame\n"
    "  --formats LIST    comma-separated formats to look for (default: all):\n"
    "                    AZTEC, CODABAR, CODE_39, CODE_93, CODE_128, DATA_MATRIX,\n"
    "                    EAN_8, EAN_13, ITF, PDF_417, QR_CODE, UPC_A, UPC_E, ALL\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when a file could not be read,\n"
    "2 for a usage error.\n";

const char* const kGenerateHelp =
    "Usage: zovscan generate --format F --size WxH [-o OUT.png] TEXT\n"
    "\n"
    "Writes a black-and-white code picture of exactly W x H pixels holding TEXT.\n"
    "\n"
    "Options:\n"
    "  --format F        AZTEC, CODABAR, CODE_39, CODE_93, CODE_128, DATA_MATRIX,\n"
    "                    EAN_8, EAN_13, ITF, PDF_417, QR_CODE, UPC_A or UPC_E\n"
    "  --size WxH        picture size in pixels, each side 1 to 5120 (N means NxN)\n"
    "  -o, --output F    the PNG file to write (default: code.png)\n"
    "  -h, --help        show this help\n"
    "\n"
    "The text must not be empty and may have at most 2953 characters.\n"
    "Exit status: 0 on success, 1 when the code could not be made or written,\n"
    "2 for a usage error.\n";

int usageError(const std::string& message, const char* help) {
    std::cerr << "zovscan: " << message << "\n\n" << help;
    return kExitUsage;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The bit of the public format mask for a format name ("QR_CODE", ...).
std::optional<int> formatBit(std::string_view name) {
    const std::string wanted = upper(name);
    for (int f = 0; f < kFormatCount; ++f)
        if (wanted == zxing::barcodeFormatName(f)) return 1 << f;
    return std::nullopt;
}

// "QR_CODE,EAN_13" -> mask; "ALL" -> every format.
std::optional<std::uint32_t> formatMask(std::string_view list, std::string& bad) {
    std::uint32_t mask = 0;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view name = list.substr(start, comma - start);
        if (upper(name) == "ALL") {
            mask |= ZovScanOptions::kAllFormats;
        } else if (const std::optional<int> bit = formatBit(name)) {
            mask |= static_cast<std::uint32_t>(*bit);
        } else {
            bad = std::string(name);
            return std::nullopt;
        }
        start = comma + 1;
    }
    return mask;
}

std::optional<int> parseInt(std::string_view s, int lo, int hi) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// The installed layout keeps the resource bundle in share/zovscan next to
// bin/; the build tree has it next to the program, where the library looks
// by itself.
void locateResourceBundle() {
    if (std::getenv(platform::kBundlePathEnvironmentVariable) != nullptr) return;
    std::error_code ec;
    const std::filesystem::path dir = platform::executableDirectory();
    if (std::filesystem::is_directory(dir / platform::kResourceBundleName, ec)) return;
    const std::filesystem::path installed = dir.parent_path() / "share" / "zovscan" / platform::kResourceBundleName;
    if (std::filesystem::is_directory(installed, ec)) platform::Bundle::setResourceBundlePath(installed.string());
}

struct DecodeArgs {
    bool multi = false;
    bool camera = false;
    std::optional<int> frameCount;
    std::uint32_t mask = ZovScanOptions::kAllFormats;
    std::vector<std::string> files;
};

// The JSON of one decode: a dictionary, an array of them, or null.
std::string decodeFile(const platform::UIImagePtr& image, const DecodeArgs& args) {
    if (args.camera) {
        // The bridge itself, as the camera screens call it: camera mode with
        // the frame count, on the decode queue.
        const int frame = args.frameCount.value_or(0);
        const int mask = static_cast<int>(args.mask);
        if (args.multi) {
            ResultArrayPtr results = platform::decodeQueue()->sync(
                [&] { return ZovImageProcess::multiDecodeMode(image, false, frame, mask); });
            return results ? platform::Value(*results).toJson() : "null";
        }
        ResultDictPtr result = platform::decodeQueue()->sync(
            [&] { return ZovImageProcess::dataFromCPlusMatImage(image, false, frame, mask); });
        return result ? result->toJson() : "null";
    }
    const ZovScanOptionsPtr options = ZovScanOptions::createWithScanFormatType(args.mask, true);
    if (args.multi) {
        ResultArrayPtr results = ZovBitMap::multiDecodeBitMapForImage(image, options);
        return results ? platform::Value(*results).toJson() : "null";
    }
    ResultDictPtr result = ZovBitMap::bitMapForImage(image, options);
    return result ? result->toJson() : "null";
}

int runDecode(const std::vector<std::string>& argv) {
    DecodeArgs args;
    bool optionsDone = false;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
            args.files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
        } else if (a == "-h" || a == "--help") {
            std::cout << kDecodeHelp;
            return kExitOk;
        } else if (a == "--multi") {
            args.multi = true;
        } else if (a == "--camera") {
            args.camera = true;
        } else if (a == "--frame-count" || a == "--formats") {
            if (i + 1 >= argv.size()) return usageError(a + " needs a value", kDecodeHelp);
            const std::string& v = argv[++i];
            if (a == "--frame-count") {
                args.frameCount = parseInt(v, 0, 1'000'000'000);
                if (!args.frameCount) return usageError("bad frame count '" + v + "'", kDecodeHelp);
            } else {
                std::string bad;
                const std::optional<std::uint32_t> mask = formatMask(v, bad);
                if (!mask) return usageError("unknown format '" + bad + "'", kDecodeHelp);
                args.mask = *mask;
            }
        } else {
            return usageError("unknown option '" + a + "'", kDecodeHelp);
        }
    }
    if (args.frameCount && !args.camera) return usageError("--frame-count needs --camera", kDecodeHelp);
    if (args.files.empty()) return usageError("no picture files given", kDecodeHelp);

    locateResourceBundle();
    int status = kExitOk;
    for (const std::string& file : args.files) {
        const std::string fileJson = platform::jsonQuote(platform::ensureUtf8(file));
        platform::Error error;
        const platform::UIImagePtr image = platform::UIImage::imageWithContentsOfFile(file, &error);
        if (!image) {
            const std::string why = error.description.empty() ? "cannot read the picture" : error.description;
            std::cerr << "zovscan: cannot read '" << file << "': " << why << "\n";
            std::cout << "{\"file\": " << fileJson << ", \"error\": " << platform::jsonQuote(platform::ensureUtf8(why))
                      << "}\n";
            status = kExitFailure;
            continue;
        }
        std::cout << "{\"file\": " << fileJson << ", \"result\": " << decodeFile(image, args) << "}\n";
        std::cout.flush();
    }
    return status;
}

// "640x480" or "640" (square).
bool parseSize(std::string_view s, int& w, int& h) {
    const std::size_t x = s.find_first_of("xX");
    const std::optional<int> a = parseInt(s.substr(0, x), 0, 1'000'000);
    const std::optional<int> b = x == std::string_view::npos ? a : parseInt(s.substr(x + 1), 0, 1'000'000);
    if (!a || !b) return false;
    w = *a;
    h = *b;
    return true;
}

int runGenerate(const std::vector<std::string>& argv) {
    std::optional<int> bit;
    std::string formatName;
    int width = 0, height = 0;
    bool haveSize = false;
    std::string output = "code.png";
    std::vector<std::string> texts;
    bool optionsDone = false;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
            texts.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
        } else if (a == "-h" || a == "--help") {
            std::cout << kGenerateHelp;
            return kExitOk;
        } else if (a == "--format" || a == "--size" || a == "-o" || a == "--output") {
            if (i + 1 >= argv.size()) return usageError(a + " needs a value", kGenerateHelp);
            const std::string& v = argv[++i];
            if (a == "--format") {
                formatName = v;
                bit = formatBit(v);
                if (!bit) return usageError("unknown format '" + v + "'", kGenerateHelp);
            } else if (a == "--size") {
                if (!parseSize(v, width, height)) return usageError("bad size '" + v + "' (use WxH)", kGenerateHelp);
                haveSize = true;
            } else {
                output = v;
            }
        } else {
            return usageError("unknown option '" + a + "'", kGenerateHelp);
        }
    }
    if (!bit) return usageError("--format is required", kGenerateHelp);
    if (!haveSize) return usageError("--size is required", kGenerateHelp);
    if (texts.size() != 1) return usageError("give exactly one TEXT", kGenerateHelp);

    platform::Error error;
    const platform::UIImagePtr image = ZovMultiFormatWriter::createCodeWithString(
        texts[0], platform::Size{static_cast<double>(width), static_cast<double>(height)}, *bit, &error);
    if (!image) {
        if (!error.domain.empty() && error.description != ZovMultiFormatWriter::kErrorDescription) {
            // The writer says what was wrong (a size too small for the code).
            std::cerr << "zovscan: cannot generate " << upper(formatName) << " (" << error.domain << " " << error.code
                      << ": " << error.description << ")\n";
        } else if (!error.domain.empty()) {
            std::cerr << "zovscan: " << upper(formatName) << " cannot hold this text (" << error.domain << " "
                      << error.code << ": " << error.description << ")\n";
        } else {
            std::cerr << "zovscan: the size must be 1 to 5120 on each side and the text 1 to 2953 characters "
                         "(\"null\", \"<null>\" and \"(null)\" count as empty)\n";
        }
        return kExitFailure;
    }
    platform::Error writeError;
    if (!image->writePng(output, &writeError)) {
        std::cerr << "zovscan: cannot write '" << output << "': " << writeError.description << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kMainHelp;
        return kExitUsage;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "-h" || command == "--help" || command == "help") {
        if (!args.empty() && args[0] == "decode") std::cout << kDecodeHelp;
        else if (!args.empty() && args[0] == "generate") std::cout << kGenerateHelp;
        else std::cout << kMainHelp;
        return kExitOk;
    }
    try {
        if (command == "decode") return runDecode(args);
        if (command == "generate") return runGenerate(args);
    } catch (const std::exception& e) {
        std::cerr << "zovscan: " << e.what() << "\n";
        return kExitFailure;
    }
    return usageError("unknown command '" + command + "'", kMainHelp);
}
