// zovscan: decodes barcodes in picture files and generates code pictures.
//
//   zovscan decode [--multi] [--raw] [--camera [--frame-count N]] [--formats LIST] FILE...|-
//   zovscan generate --format F --size WxH [-o OUT.png] TEXT
//   zovscan --version
//
// decode prints one JSON object per file, one per line, in the order given:
//   {"file": "<path>", "result": <result dictionary>, "points_px": [[x, y], ...]}
//   {"file": "<path>", "result": null}
// (with --multi "result" is an array of result dictionaries and "points_px"
// one array of points per result), and for a file that cannot be read
//   {"file": "<path>", "error": "<why>"}
// together with a message on standard error. The dictionary's points are in
// screen points; "points_px" gives the same points in picture pixels. With
// --raw only the decoded texts are printed, one per line. "-" reads the
// picture from standard input. A damaged picture that still gives a picture
// is decoded, with a warning on standard error naming the damage.
// Exit status of decode: 1 when a file could not be read, otherwise 0 when
// at least one file gave a text and 4 when none did; 2 for a usage error.

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/ZovBitMap.h"
#include "api/ZovImageProcess.h"
#include "api/ZovMultiFormatWriter.h"
#include "api/ZovResultDictionary.h"
#include "api/ZovScanOptions.h"
#include "platform/Dict.h"
#include "platform/Dispatch.h"
#include "platform/Image.h"
#include "platform/Screen.h"
#include "platform/Text.h"
#include "zxing/common/BarcodeFormat.h"

namespace {

// Shared by all the commands here. kExitFailure also covers a code that could not be made or
// written, and an exception caught in main.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// runDecode gives this status only when every file could be read. One unreadable file turns the
// status into kExitFailure, whatever the others gave.
constexpr int kExitNothingFound = 4;
// formatBit tries the indices 0 to 12, and an index is also the format's bit position, so the
// highest single bit is 1 << 12 = 4096. A format added to the library stays unknown to --format
// and --formats until this count covers it.
constexpr int kFormatCount = 13;  // the formats of the public format mask

#ifndef ZOVSCAN_VERSION
// Used when the build defines no version; `zovscan --version` then prints "zovscan unknown".
#define ZOVSCAN_VERSION "unknown"
#endif

const char* const kMainHelp =
    "Usage: zovscan <command> [options]\n"
    "       zovscan --version\n"
    "\n"
    "Commands:\n"
    "  decode     decode the barcodes in picture files (PNG, JPEG, WebP, GIF, BMP, TIFF)\n"
    "  generate   write a barcode picture (PNG)\n"
    "  scan       scan a video file, a video device or a folder of pictures\n"
    "\n"
    "Run 'zovscan <command> --help' for the options of a command.\n";

// The format names and limits in the help texts are written out by hand, not taken from
// zxing::barcodeFormatName or the writer, so they have to be changed together with those. ALL
// belongs in this list only: formatMask knows the word, while generate goes through formatBit,
// which takes one single format.
const char* const kDecodeHelp =
    "Usage: zovscan decode [--multi] [--raw] [--camera [--frame-count N]] [--formats LIST] FILE...\n"
    "\n"
    "Decodes each picture (PNG, JPEG, WebP, GIF, BMP or TIFF, told apart by\n"
    "their content; '-' reads one from standard input; JPEG photos are turned\n"
    "upright by their EXIF orientation) and prints one JSON object per file,\n"
    "one per line:\n"
    "  {\"file\": \"<path>\", \"result\": {...}, \"points_px\": [[x, y], ...]}\n"
    "                                        the result dictionary, and its points\n"
    "                                        in picture pixels\n"
    "  {\"file\": \"<path>\", \"result\": null}     no code found\n"
    "  {\"file\": \"<path>\", \"error\": \"...\"}     the file could not be read\n"
    "The dictionary's ResultPoint entries are in screen points, as the library\n"
    "returns them. A damaged PNG or JPEG (cut short, a corrupt segment) is\n"
    "decoded as far as it could be read, with a warning on standard error.\n"
    "\n"
    "Options:\n"
    "  --multi           decode every code; \"result\" is an array of dictionaries\n"
    "                    and \"points_px\" an array of point lists\n"
    "  --raw             print only the decoded texts, one per line\n"
    "  --camera          decode as a camera frame instead of a still picture\n"
    "  --frame-count N   camera frame number (with --camera; default 0), which\n"
    "                    selects the decode strategy of that frame\n"
    "  --formats LIST    comma-separated formats to look for (default: all):\n"
    "                    AZTEC, CODABAR, CODE_39, CODE_93, CODE_128, DATA_MATRIX,\n"
    "                    EAN_8, EAN_13, ITF, PDF_417, QR_CODE, UPC_A, UPC_E, ALL\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 when at least one file gave a text, 4 when none did,\n"
    "1 when a file could not be read (even if others gave a text),\n"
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
    "The text must not be empty and may have at most 2953 characters. A size too\n"
    "small to give every module of the code (and its quiet zone) a pixel (two for\n"
    "Aztec) is refused; the message names the smallest size that works. Every\n"
    "refusal says on standard error what was wrong.\n"
    "Exit status: 0 on success, 1 when the code could not be made or written,\n"
    "2 for a usage error.\n";

// Writes to standard error, so standard output carries nothing but results, and returns the exit
// status so that a caller can end with `return usageError(...)`. The help passed in is that of the
// command being parsed.
int usageError(const std::string& message, const char* help) {
    std::cerr << "zovscan: " << message << "\n\n" << help;
    return kExitUsage;
}

// Changes the ASCII letters a to z only and does not depend on the locale. Bytes of a multi-byte
// UTF-8 character pass through unchanged, so a mistyped name is still intact in an error message.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The bit of the public format mask for a format name ("QR_CODE", ...).
std::optional<int> formatBit(std::string_view name) {
    // Only the given name is put in upper case, so names match in any case as long as the
    // library's own names are upper case. Index 10 gives 1 << 10 = 1024, the value the example
    // maker passes to the writer for a QR code.
    const std::string wanted = upper(name);
    for (int f = 0; f < kFormatCount; ++f)
        if (wanted == zxing::barcodeFormatName(f)) return 1 << f;
    return std::nullopt;
}

// "QR_CODE,EAN_13" -> mask; "ALL" -> every format.
std::optional<std::uint32_t> formatMask(std::string_view list, std::string& bad) {
    std::uint32_t mask = 0;
    std::size_t start = 0;
    // The test is <= so that the empty name after a trailing comma is looked at too. For
    // "QR_CODE," (8 characters) the second round starts at 8, finds an empty name and refuses the
    // list; with < the comma would pass unnoticed. After a last name, start becomes size + 1 and
    // the loop ends. An empty list is refused the same way.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        // Names are not trimmed: in "QR_CODE, EAN_13" the second name begins with a space and is
        // refused.
        const std::string_view name = list.substr(start, comma - start);
        if (upper(name) == "ALL") {
            mask |= ZovScanOptions::kAllFormats;
        } else if (const std::optional<int> bit = formatBit(name)) {
            mask |= static_cast<std::uint32_t>(*bit);
        } else {
            // Set only when the list is refused; the caller quotes it in its message. The bits
            // gathered up to here are dropped, so a list is taken whole or not at all.
            bad = std::string(name);
            return std::nullopt;
        }
        start = comma + 1;
    }
    return mask;
}

// Reads plain decimal digits and gives nothing for a sign, a space, any other character or a value
// outside lo..hi. Both bounds are inclusive.
std::optional<int> parseInt(std::string_view s, int lo, int hi) {
    // Nine digits are at most 999,999,999, which fits a 32-bit int, so the sum below cannot
    // overflow and needs no check at each step. Leading zeros count as digits too.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

struct DecodeArgs {
    bool multi = false;
    bool raw = false;
    bool camera = false;
    // Optional, so that runDecode can tell `--frame-count 0` from no option at all and refuse the
    // first without --camera. decodeFile uses frame 0 when it is empty.
    std::optional<int> frameCount;
    // Each --formats replaces the whole mask, so when the option is repeated the last list counts.
    std::uint32_t mask = ZovScanOptions::kAllFormats;
    std::vector<std::string> files;
};

// Pictures from standard input are held to the same limit as files.
constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

// Reads to the end of the input in chunks of 64 KiB. On failure it returns nothing and puts the
// reason in `why`; empty input is no failure here but gives an empty vector, which is left to the
// picture loader to judge.
std::optional<std::vector<std::uint8_t>> readStandardInput(std::string& why) {
    std::vector<std::uint8_t> bytes;
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        // Checked before the chunk is appended, so the vector never grows past the limit. Input of
        // exactly 1 GiB still passes.
        if (bytes.size() + n > kMaxInputBytes) {
            why = "standard input holds more than 1 GiB";
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end of the input and on an error. Without this test, input that
    // broke off halfway would be handed on as if it were complete.
    if (std::ferror(stdin)) {
        why = "cannot read standard input";
        return std::nullopt;
    }
    return bytes;
}

// A result point of the dictionary ("posX"/"posY" texts in screen points)
// back in picture pixels: single-code results stretch the picture over the
// screen, multi-code results fit its width and centre it vertically.
std::string pointsInPixels(const platform::Dict& result, const platform::UIImage& image, bool multi) {
    const platform::Size screen = platform::Screen::mainBounds();
    const double w = image.width(), h = image.height();
    // Picture pixels per screen point when the picture's width fills the screen's width.
    const float k = static_cast<float>(w / screen.width);
    // The empty band above the centred picture, in screen points. With a screen of 400 x 800 and a
    // picture of 800 x 1200, k is 2 and top is (1600 - 1200) / 4 = 100. It is negative when the
    // fitted picture is taller than the screen.
    const double top = (screen.height * static_cast<double>(k) - h) / (2.0 * static_cast<double>(k));
    std::string out = "[";
    const platform::Array* points = result.getArray(ZovResultKey::ResultPoint);
    if (points != nullptr) {
        for (const platform::Value& v : *points) {
            const platform::Dict* point = v.dictIf();
            if (point == nullptr) continue;
            // A missing coordinate counts as 0, and strtod also gives 0 for a text that is no
            // number, so the point keeps its place in the list.
            const double sx = std::strtod(point->getString(ZovResultKey::posX).value_or("0").c_str(), nullptr);
            const double sy = std::strtod(point->getString(ZovResultKey::posY).value_or("0").c_str(), nullptr);
            // With the sizes above, the screen point (50, 150) becomes (100, (150 - 100) * 2) =
            // (100, 100) for a multi-code result, but (50 * 800 / 400, 150 * 1200 / 800) = (100,
            // 225) for a single one. The wrong value of `multi` would therefore shift the points
            // without any error.
            const double x = multi ? sx * static_cast<double>(k) : sx * w / screen.width;
            const double y = multi ? (sy - top) * static_cast<double>(k) : sy * h / screen.height;
            char text[64];
            // `out` begins as "[" alone, so a size above 1 means that a point has already been
            // written and a comma is due. Counting entries instead would go wrong when an entry
            // that is no dictionary is skipped.
            std::snprintf(text, sizeof text, "%s[%.2f, %.2f]", out.size() > 1 ? ", " : "", x, y);
            out += text;
        }
    }
    return out + "]";
}

// What one picture gave.
struct Decoded {
    // The default is valid JSON as it stands, so a Decoded that was never filled prints as
    // "result": null without a special case.
    std::string json = "null";  // the result dictionary, an array of them, or null
    std::string pointsJson;     // "points_px": the points in pixels; empty without a result
    // runDecode decides from this list whether a file counts as read, and prints it with --raw. It
    // is empty exactly when `json` is "null".
    std::vector<std::string> texts;
};

// Covers a single result. The picture is needed only for its size, to turn the points into pixels.
// The overload for arrays below follows the same rule: without a text, the default Decoded goes
// back.
Decoded describe(const ResultDictPtr& result, const platform::UIImage& image) {
    Decoded d;
    // A camera frame without a text still gives the screens a dictionary
    // with zoom and exposure hints; for the tool nothing was read.
    if (!result) return d;
    const std::string text = result->getString(ZovResultKey::text).value_or("");
    if (text.empty()) return d;
    d.json = result->toJson();
    d.pointsJson = pointsInPixels(*result, image, false);
    d.texts.push_back(text);
    return d;
}

Decoded describe(const ResultArrayPtr& results, const platform::UIImage& image) {
    Decoded d;
    if (!results) return d;
    platform::Array read;
    // Built in step with `read`: an entry that is skipped adds to neither, so the n-th point list
    // always belongs to the n-th dictionary of "result".
    std::string points = "[";
    for (const platform::Value& v : *results) {
        const platform::Dict* result = v.dictIf();
        if (result == nullptr) continue;
        const std::string text = result->getString(ZovResultKey::text).value_or("");
        if (text.empty()) continue;  // only what was read
        read.push_back(v);
        if (points.size() > 1) points += ", ";
        points += pointsInPixels(*result, image, true);
        d.texts.push_back(text);
    }
    // When no entry had a text, the result is null and not an empty array, the same as for a
    // single code.
    if (read.empty()) return d;
    d.json = platform::Value(read).toJson();
    d.pointsJson = points + "]";
    return d;
}

// Takes one of four ways, by --camera and --multi, and brings them all to one Decoded; the type
// each call returns picks the describe overload. `image` must not be null, since it is
// dereferenced for its size.
Decoded decodeFile(const platform::UIImagePtr& image, const DecodeArgs& args) {
    if (args.camera) {
        // The bridge itself, as the camera screens call it: camera mode with
        // the frame count, on the decode queue.
        const int frame = args.frameCount.value_or(0);
        const int mask = static_cast<int>(args.mask);
        if (args.multi) {
            // The lambda captures locals by reference. That works because sync hands back the
            // lambda's result, so the call has finished before they go out of scope; a call that
            // did not wait would need copies.
            ResultArrayPtr results = platform::decodeQueue()->sync(
                [&] { return ZovImageProcess::multiDecodeMode(image, false, frame, mask); });
            return describe(results, *image);
        }
        ResultDictPtr result = platform::decodeQueue()->sync(
            [&] { return ZovImageProcess::dataFromCPlusMatImage(image, false, frame, mask); });
        return describe(result, *image);
    }
    const ZovScanOptionsPtr options = ZovScanOptions::createWithScanFormatType(args.mask, true);
    if (args.multi) return describe(ZovBitMap::multiDecodeBitMapForImage(image, options), *image);
    return describe(ZovBitMap::bitMapForImage(image, options), *image);
}

// Reads all the arguments before it opens the first file, so a usage error comes before any result
// is printed. After that, a file that cannot be read does not stop the rest; it only marks the
// exit status.
int runDecode(const std::vector<std::string>& argv) {
    DecodeArgs args;
    bool optionsDone = false;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // What counts as a file: anything after "--", an empty argument, a lone "-" and whatever
        // does not begin with a dash. A file named "-x" can be given after "--" or as "./-x".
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
        } else if (a == "--raw") {
            args.raw = true;
        } else if (a == "--camera") {
            args.camera = true;
        } else if (a == "--frame-count" || a == "--formats") {
            if (i + 1 >= argv.size()) return usageError(a + " needs a value", kDecodeHelp);
            // The next argument is taken as the value even if it looks like an option: `--formats
            // --raw` reads "--raw" as the list and is refused as an unknown format.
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
    // Checked after the loop, so --camera may come before or after --frame-count.
    if (args.frameCount && !args.camera) return usageError("--frame-count needs --camera", kDecodeHelp);
    if (args.files.empty()) return usageError("no picture files given", kDecodeHelp);
    // The first read uses up standard input, so a second "-" would find nothing left.
    if (std::count(args.files.begin(), args.files.end(), "-") > 1) {
        return usageError("standard input ('-') can be given only once", kDecodeHelp);
    }

    bool unreadable = false;
    bool anyText = false;
    for (const std::string& file : args.files) {
        // A file name on Linux is a string of bytes and need not be valid UTF-8, while JSON text
        // must be. The name is converted first and quoted afterwards; the file itself is opened
        // with the unchanged name.
        const std::string fileJson = platform::jsonQuote(platform::ensureUtf8(file));
        platform::Error error, warning;
        platform::UIImagePtr image;
        std::string readFailure;
        if (file == "-") {
            // On failure `image` stays null and readFailure holds the reason, so standard input
            // ends in the same error branch as a file.
            const std::optional<std::vector<std::uint8_t>> bytes = readStandardInput(readFailure);
            if (bytes) image = platform::UIImage::imageWithData(*bytes, &error, &warning);
        } else {
            image = platform::UIImage::imageWithContentsOfFile(file, &error, &warning);
        }
        const std::string name = file == "-" ? "standard input" : "'" + file + "'";
        std::error_code ec;
        // The form with an error code does not throw; for a path that does not exist it gives
        // false, and the loader's own message is kept. For a directory this clearer reason
        // replaces it.
        if (!image && file != "-" && std::filesystem::is_directory(file, ec)) {
            readFailure = "it is a directory, not a picture file";
        }
        if (!image) {
            // The tool's own reason comes first, then the loader's, then a general text, so the
            // message never ends in nothing.
            const std::string why = !readFailure.empty()          ? readFailure
                                    : !error.description.empty() ? error.description
                                                                 : "cannot read the picture";
            std::cerr << "zovscan: cannot read " << name << ": " << why << "\n";
            // With --raw, standard output holds decoded texts alone, so the failure shows only on
            // standard error and in the exit status.
            if (!args.raw) {
                std::cout << "{\"file\": " << fileJson
                          << ", \"error\": " << platform::jsonQuote(platform::ensureUtf8(why)) << "}\n";
            }
            unreadable = true;
            continue;
        }
        if (!warning.description.empty()) {
            std::cerr << "zovscan: warning: " << name << " is damaged, decoding what could be read: "
                      << warning.description << "\n";
        }
        const Decoded decoded = decodeFile(image, args);
        if (!decoded.texts.empty()) anyText = true;
        if (args.raw) {
            for (const std::string& text : decoded.texts) std::cout << text << "\n";
        } else {
            std::cout << "{\"file\": " << fileJson << ", \"result\": " << decoded.json;
            // Left out when nothing was read, so the key appears only beside a result that is not
            // null.
            if (!decoded.pointsJson.empty()) std::cout << ", \"points_px\": " << decoded.pointsJson;
            std::cout << "}\n";
        }
        // Hands on each picture's output as soon as it is decoded. When standard output is a pipe,
        // a reader would otherwise wait until the buffer fills or the program ends.
        std::cout.flush();
    }
    if (unreadable) return kExitFailure;
    return anyText ? kExitOk : kExitNothingFound;
}

// "640x480" or "640" (square).
bool parseSize(std::string_view s, int& w, int& h) {
    // Without an "x" the position is npos, so substr(0, x) is the whole text and the height copies
    // the width: "640" gives 640 x 640. "640x" and "x480" leave an empty part, which parseInt
    // refuses, and so does the "480x2" left over from "640x480x2".
    const std::size_t x = s.find_first_of("xX");
    // The range only keeps the number sensible. Whether a size can be used is the writer's
    // decision, so a side of 0 gets through here and ends, when the writer refuses it, with status
    // 1 and not as a usage error.
    const std::optional<int> a = parseInt(s.substr(0, x), 0, 1'000'000);
    const std::optional<int> b = x == std::string_view::npos ? a : parseInt(s.substr(x + 1), 0, 1'000'000);
    if (!a || !b) return false;
    // Written only after both parts were read, so a refused text leaves the caller's values as
    // they were.
    w = *a;
    h = *b;
    return true;
}

// Arguments are collected first and checked for completeness after the loop, so the options and
// the text may come in any order. A repeated option replaces the earlier value, but a second text
// is an error.
int runGenerate(const std::vector<std::string>& argv) {
    std::optional<int> bit;
    std::string formatName;
    int width = 0, height = 0;
    // A flag of its own, because 0 is a value parseSize accepts and so cannot stand for "not
    // given".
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
    // Catches a text of several words without quotes, which the shell passes as separate
    // arguments. A text that begins with a dash has to follow "--".
    if (texts.size() != 1) return usageError("give exactly one TEXT", kGenerateHelp);

    platform::Error error;
    const platform::UIImagePtr image = ZovMultiFormatWriter::createCodeWithString(
        texts[0], platform::Size{static_cast<double>(width), static_cast<double>(height)}, *bit, &error);
    if (!image) {
        std::cerr << "zovscan: cannot generate " << upper(formatName) << ": ";
        // The domain tells the two kinds of refusal apart: it is filled when the writer reported
        // an error and empty when it gave back no picture without one.
        if (!error.domain.empty()) {
            // The writer's error says what was wrong.
            std::cerr << error.domain << " " << error.code << ": " << platform::ensureUtf8(error.description) << "\n";
        } else {
            // Refused without an error: the size or the text is out of the
            // writer's limits.
            const std::string why = ZovMultiFormatWriter::requestLimitProblem(
                texts[0], platform::Size{static_cast<double>(width), static_cast<double>(height)});
            std::cerr << platform::ensureUtf8(why.empty() ? "the writer refused the request" : why) << "\n";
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

// Declared outside the unnamed namespace on purpose: inside it the name would be local to this
// file and would not link to the definition in scan.cpp.
int runScan(const std::vector<std::string>& argv);  // scan.cpp

int main(int argc, char** argv) {
    // A run of the tool is short. Large buffers come from the heap and what
    // a decode frees stays there for the next buffer, instead of each one
    // being mapped afresh and faulted in page by page.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Freed memory at the top of the heap goes back to the system only beyond 256 MiB; the line
    // above keeps blocks below 32 MiB off mmap. Both have to be set before the first large buffer
    // is allocated to have their full effect.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // With no command the help goes to standard error with the usage status. Help that was
        // asked for goes to standard output with status 0.
        std::cerr << kMainHelp;
        return kExitUsage;
    }
    const std::string command = args[0];
    // From here on `args` holds only what follows the command, which is what the run functions
    // expect.
    args.erase(args.begin());
    if (command == "--version" || command == "-V") {
        std::cout << "zovscan " << ZOVSCAN_VERSION << "\n";
        return kExitOk;
    }
    if (command == "-h" || command == "--help" || command == "help") {
        // `zovscan help decode` and `zovscan --help decode` both come here. The help of scan is
        // printed by runScan itself, and any other topic gets the main help.
        if (!args.empty() && args[0] == "decode") std::cout << kDecodeHelp;
        else if (!args.empty() && args[0] == "generate") std::cout << kGenerateHelp;
        else if (!args.empty() && args[0] == "scan") return runScan({"--help"});
        else std::cout << kMainHelp;
        return kExitOk;
    }
    // Turns a standard exception, such as a failed allocation, into a message and status 1 instead
    // of an abort. Results printed before it stay printed.
    try {
        if (command == "decode") return runDecode(args);
        if (command == "generate") return runGenerate(args);
        if (command == "scan") return runScan(args);
    } catch (const std::exception& e) {
        std::cerr << "zovscan: " << e.what() << "\n";
        return kExitFailure;
    }
    // Reached only by an unknown command, since each known one has returned above.
    return usageError("unknown command '" + command + "'", kMainHelp);
}
