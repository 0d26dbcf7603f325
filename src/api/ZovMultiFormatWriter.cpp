#include "api/ZovMultiFormatWriter.h"

#include <zint.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/ScanUtil/CommonUtil.h"
#include "platform/Text.h"
#include "zxing/common/FloatToInt.h"

namespace {

using platform::UIImage;
using platform::UIImagePtr;

// The format bits of the public format mask.
enum FormatBit : int {
    kAztec = 1,
    kCodabar = 2,
    kCode39 = 4,
    kCode93 = 8,
    kCode128 = 16,
    kDataMatrix = 32,
    kEan8 = 64,
    kEan13 = 128,
    kItf = 256,
    kPdf417 = 512,
    kQrCode = 1024,
    kUpcA = 2048,
    kUpcE = 4096,
};

constexpr int kUtf8Eci = 26;
constexpr int kAztecQuietZone = 2;
constexpr int kPdf417RowHeight = 3;  // modules per codeword row
constexpr std::size_t kItfShortest = 6;  // the ITF reader's shortest length

const char* formatTitle(int codeFormat);

// What Zint is asked to encode, and how the modules are laid out.
struct EncodeRequest {
    int symbology = 0;
    int inputMode = UNICODE_MODE;
    int eci = 0;
    int option3 = 0;
    std::string data;
    bool linear = false;
    int quietZone = 0;  // modules on each side (linear: left and right only)
    int rowHeight = 1;  // modules per encoded row (2D)
};

// Zint's module matrix: `rows` rows of `width` modules, 1 = dark.
struct ModuleMatrix {
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> dark;

    bool at(int row, int col) const {
        return dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col)] != 0;
    }
};

struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Empty when Zint refuses the request; `why` then holds Zint's own message.
std::optional<ModuleMatrix> encodeWithZint(const EncodeRequest& req, std::string& why) {
    if (req.data.empty() || req.data.size() > static_cast<std::size_t>(ZINT_MAX_DATA_LEN)) {
        why = "the text is too long for the encoder";
        return std::nullopt;
    }
    std::unique_ptr<zint_symbol, ZintDeleter> z(ZBarcode_Create());
    if (!z) {
        why = "the encoder could not start";
        return std::nullopt;
    }
    z->symbology = req.symbology;
    z->input_mode = req.inputMode;
    z->eci = req.eci;
    z->option_3 = req.option3;
    const int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(req.data.data()),
                                   static_cast<int>(req.data.size()));
    if (rc >= ZINT_ERROR) {
        why = z->errtxt[0] != '\0' ? std::string(z->errtxt) : "the encoder refused the text";
        return std::nullopt;
    }

    constexpr int kMaxRows = static_cast<int>(sizeof z->encoded_data / sizeof z->encoded_data[0]);
    constexpr int kMaxCols = static_cast<int>(sizeof z->encoded_data[0]) * 8;
    if (z->rows < 1 || z->width < 1 || z->rows > kMaxRows || z->width > kMaxCols) {
        why = "the encoder gave a symbol larger than it can hold";
        return std::nullopt;
    }

    ModuleMatrix m;
    m.width = z->width;
    // A linear symbol is one row of bars; Zint may keep extra rows only for
    // separators of composite symbols, which are never asked for here.
    m.rows = req.linear ? 1 : z->rows;
    m.dark.resize(static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.rows));
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.width; ++c)
            // One bit per module, least significant bit first in each byte.
            m.dark[static_cast<std::size_t>(r) * static_cast<std::size_t>(m.width) + static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>((z->encoded_data[r][c >> 3] >> (c & 7)) & 1);
    return m;
}

// For each of `pixels` output pixels, the symbol module it shows (-1: white
// margin) when the symbol's modules are drawn `scale` pixels each, centred.
std::vector<int> fittedMap(int pixels, int symbolModules, int scale) {
    std::vector<int> map(static_cast<std::size_t>(pixels), -1);
    const int start = (pixels - symbolModules * scale) / 2;
    for (int p = 0; p < pixels; ++p) {
        const int off = p - start;
        if (off >= 0 && off < symbolModules * scale) map[static_cast<std::size_t>(p)] = off / scale;
    }
    return map;
}

// The same when the modules (quiet zone included) are stretched over the
// pixels: pixel p shows the module under its centre.
std::vector<int> stretchedMap(int pixels, int symbolModules, int quiet) {
    std::vector<int> map(static_cast<std::size_t>(pixels), -1);
    const std::int64_t total = symbolModules + 2 * static_cast<std::int64_t>(quiet);
    for (int p = 0; p < pixels; ++p) {
        const std::int64_t module = (2 * static_cast<std::int64_t>(p) + 1) * total / (2 * static_cast<std::int64_t>(pixels)) - quiet;
        if (module >= 0 && module < symbolModules) map[static_cast<std::size_t>(p)] = static_cast<int>(module);
    }
    return map;
}

// Paints the matrix: colMap gives the module column of each x, rowMap the
// module row of each y (-1 for white).
UIImagePtr paint(const ModuleMatrix& m, const std::vector<int>& colMap, const std::vector<int>& rowMap) {
    const int w = static_cast<int>(colMap.size());
    const int h = static_cast<int>(rowMap.size());
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 255);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(w));
    int lineRow = -1;
    for (int y = 0; y < h; ++y) {
        const int row = rowMap[static_cast<std::size_t>(y)];
        if (row < 0) continue;
        if (row != lineRow) {
            for (int x = 0; x < w; ++x) {
                const int col = colMap[static_cast<std::size_t>(x)];
                line[static_cast<std::size_t>(x)] = (col >= 0 && m.at(row, col)) ? 0 : 255;
            }
            lineRow = row;
        }
        std::memcpy(grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), line.data(), line.size());
    }
    return UIImage::fromGrey(grey.data(), w, h);
}

// Rows of the drawing in modules: a 2D symbol's encoded rows may stand for
// several modules each (PDF417 codeword rows).
std::vector<int> expandRows(const std::vector<int>& moduleRowMap, int rowHeight) {
    std::vector<int> out(moduleRowMap.size());
    for (std::size_t i = 0; i < moduleRowMap.size(); ++i)
        out[i] = moduleRowMap[i] < 0 ? -1 : moduleRowMap[i] / rowHeight;
    return out;
}

UIImagePtr drawStretched(const ModuleMatrix& m, int quiet, int rowHeight, int width, int height) {
    const std::vector<int> cols = stretchedMap(width, m.width, quiet);
    const std::vector<int> rows = expandRows(stretchedMap(height, m.rows * rowHeight, quiet), rowHeight);
    return paint(m, cols, rows);
}

// The decoder refuses pictures under 30 pixels on a side, so a smaller
// code picture could never be read back.
constexpr int kDecodableSide = 30;

// Aztec symbols of one pixel per module do not read back (the bull's eye's
// rings merge when binarised); from two on they do.
constexpr int kAztecModulePixels = 2;

// The smallest picture that gives every module at least `modulePixels`
// pixels, quiet zone included, and that the decoder takes.
platform::Size smallestSize(const ModuleMatrix& m, int quiet, int rowHeight, bool linear, int modulePixels = 1) {
    const int w = std::max((m.width + 2 * quiet) * modulePixels, kDecodableSide);
    const int h = std::max(linear ? 1 : (m.rows * rowHeight + 2 * quiet) * modulePixels, kDecodableSide);
    return {static_cast<double>(w), static_cast<double>(h)};
}

bool fits(const platform::Size& smallest, int width, int height) {
    return width >= smallest.width && height >= smallest.height;
}

// A picture too small for the symbol would be unreadable: the error names
// the smallest size that works.
void storeTooSmallError(platform::Error* error, const platform::Size& smallest) {
    platform::setError(error, ZovMultiFormatWriter::kErrorDomain, ZovMultiFormatWriter::kErrorCode,
                       std::string(ZovMultiFormatWriter::kErrorDescription) +
                           ": the size is too small for this code; the smallest size is " +
                           std::to_string(static_cast<int>(smallest.width)) + "x" +
                           std::to_string(static_cast<int>(smallest.height)));
}

// The writer's error with what was wrong: "Parameter error: <why>".
void storeError(platform::Error* error, const std::string& why) {
    platform::setError(error, ZovMultiFormatWriter::kErrorDomain, ZovMultiFormatWriter::kErrorCode,
                       std::string(ZovMultiFormatWriter::kErrorDescription) + ": " + why);
}

// A refusal by the encoder, with its own message.
void storeEncoderError(platform::Error* error, int codeFormat, const std::string& why) {
    storeError(error, std::string(formatTitle(codeFormat)) + " cannot hold this text (the encoder says: " + why + ")");
}

// Whole pixels per module, as large as fits; the caller has checked that
// the symbol with its quiet zone fits at one pixel per module.
UIImagePtr drawFitted(const ModuleMatrix& m, const EncodeRequest& req, int width, int height) {
    const int q = req.quietZone;
    if (req.linear) {
        const int scale = width / (m.width + 2 * q);
        // The bars run the full height.
        return paint(m, fittedMap(width, m.width, scale), std::vector<int>(static_cast<std::size_t>(height), 0));
    }
    const int modulesHigh = m.rows * req.rowHeight;
    const int scale = std::min(width / (m.width + 2 * q), height / (modulesHigh + 2 * q));
    return paint(m, fittedMap(width, m.width, scale), expandRows(fittedMap(height, modulesHigh, scale), req.rowHeight));
}

std::optional<ModuleMatrix> encodeAztec(const std::string& text, std::string& why) {
    EncodeRequest req;
    req.symbology = BARCODE_AZTEC;
    req.inputMode = DATA_MODE;  // the UTF-8 bytes as they are
    req.data = text;
    return encodeWithZint(req, why);
}

// The name of a format bit, as the messages give it.
const char* formatTitle(int codeFormat) {
    switch (codeFormat) {
        case kAztec: return "Aztec";
        case kCodabar: return "Codabar";
        case kCode39: return "Code 39";
        case kCode93: return "Code 93";
        case kCode128: return "Code 128";
        case kDataMatrix: return "Data Matrix";
        case kEan8: return "EAN-8";
        case kEan13: return "EAN-13";
        case kItf: return "ITF";
        case kPdf417: return "PDF417";
        case kQrCode: return "QR Code";
        case kUpcA: return "UPC-A";
        case kUpcE: return "UPC-E";
        default: return "this format";
    }
}

// A character of the text as a message shows it: 'x', or U+XXXX for the
// invisible ones.
std::string shown(char16_t c) {
    if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The first character of the text that is not a digit, or empty.
std::string firstNonDigit(std::string_view text) {
    for (char16_t c : platform::toUtf16(text))
        if (c < u'0' || c > u'9') return shown(c);
    return {};
}

// The UPC/EAN check digit of the digits (weights 3, 1, 3, ... from the right).
int upcEanCheckDigit(std::string_view digits) {
    int sum = 0;
    bool three = true;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, three = !three) sum += (*it - '0') * (three ? 3 : 1);
    return (10 - sum % 10) % 10;
}

// The twelve-digit UPC-A that a UPC-E of number system and six digits
// (seven characters) stands for, without its check digit.
std::string upcEExpanded(std::string_view e) {
    const std::string_view d = e.substr(1, 6);
    std::string a(1, e[0]);
    switch (d[5]) {
        case '0': case '1': case '2': a += std::string(d.substr(0, 2)) + d[5] + "0000" + std::string(d.substr(2, 3)); break;
        case '3': a += std::string(d.substr(0, 3)) + "00000" + std::string(d.substr(3, 2)); break;
        case '4': a += std::string(d.substr(0, 4)) + "00000" + d[4]; break;
        default: a += std::string(d.substr(0, 5)) + "0000" + d[5]; break;
    }
    return a;
}

// Digits for the UPC/EAN formats: `lengths` digits without the check digit
// (`dataDigits`) or with it. Empty when acceptable; else what is wrong.
std::string checkProductDigits(std::string_view text, const char* title, std::size_t dataDigits) {
    const std::string count = std::to_string(dataDigits) + " digits, or " + std::to_string(dataDigits + 1) +
                              " with the check digit";
    const std::string bad = firstNonDigit(text);
    if (!bad.empty()) return std::string(title) + " takes digits only (" + count + "); the text holds " + bad;
    if (text.size() != dataDigits && text.size() != dataDigits + 1) {
        return std::string(title) + " takes " + count + "; the text has " + std::to_string(text.size()) + " digits";
    }
    return {};
}

// Empty when the last of the digits is their check digit; else what is wrong.
std::string checkDigitProblem(std::string_view digits, std::string_view checked, const char* title) {
    const int expected = upcEanCheckDigit(checked);
    const int given = digits.back() - '0';
    if (given == expected) return {};
    return std::string("wrong ") + title + " check digit " + std::to_string(given) + ": the check digit of " +
           std::string(digits.substr(0, digits.size() - 1)) + " is " + std::to_string(expected);
}

// The request for one format; empty when the format or the text is refused
// before encoding, with the reason in `why`.
std::optional<EncodeRequest> prepare(const std::string& text, int codeFormat, std::string& why) {
    EncodeRequest req;
    req.data = text;
    switch (codeFormat) {
        case kCodabar: {
            // Start and stop characters are part of Codabar data; a text
            // without them gets "A" at both ends, one with them keeps its own.
            const auto isGuard = [](char c) { return c != '\0' && std::strchr("ABCDabcd", c) != nullptr; };
            const bool first = isGuard(text.front()), last = isGuard(text.back());
            if (first && last && text.size() >= 2) {
                req.data.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
                req.data.back() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
            } else if (!first && !last) {
                req.data = "A" + text + "A";
            } else {
                why = "a Codabar text either starts and ends with one of A, B, C, D or has none of them at its ends; "
                      "this text has one at one end only";
                return std::nullopt;
            }
            req.symbology = BARCODE_CODABAR;
            req.linear = true;
            break;
        }
        case kCode39:
        case kCode93: {
            if (!ZovMultiFormatWriter::convertToCode93(text)) {
                std::string bad;
                for (char16_t c : platform::toUtf16(text)) {
                    if (c == u'&' || (c >= u':' && c <= u'@') || c > u'Z') {
                        bad = shown(c);
                        break;
                    }
                }
                why = std::string(formatTitle(codeFormat)) + " cannot hold " + bad +
                      ": lower-case letters, '&', ':' to '@' and everything after 'Z' are refused";
                return std::nullopt;
            }
            if (codeFormat == kCode93) {
                req.symbology = BARCODE_CODE93;
            } else {
                // Characters outside the basic set need the full-ASCII encoding.
                const bool basic = std::all_of(text.begin(), text.end(), [](char c) {
                    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c != '\0' && std::strchr("-. $/+%", c) != nullptr);
                });
                req.symbology = basic ? BARCODE_CODE39 : BARCODE_EXCODE39;
            }
            req.linear = true;
            break;
        }
        case kCode128:
            req.symbology = BARCODE_CODE128;
            req.linear = true;
            break;
        case kDataMatrix:
            // The text goes in as unicode2ISO88591(text): one ISO-8859-1
            // character per UTF-8 byte, that is, exactly the text's bytes. So
            // the bytes go to Zint as data (as UTF-8 input Zint would not
            // map U+0080..U+009F to ISO-8859-1 and would add an ECI instead).
            req.inputMode = DATA_MODE;
            req.symbology = BARCODE_DATAMATRIX;
            req.option3 = DM_SQUARE;
            req.quietZone = 2;
            break;
        case kEan8:
            // Zint picks the EAN variant from the digit count and would pad
            // eight digits to an EAN-13; with the check digit given, the
            // variant that verifies it keeps them an EAN-8.
            why = checkProductDigits(text, "EAN-8", 7);
            if (why.empty() && text.size() == 8) why = checkDigitProblem(text, text.substr(0, 7), "EAN-8");
            if (!why.empty()) return std::nullopt;
            req.symbology = text.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX;
            req.linear = true;
            break;
        case kEan13:
            if (!ZovMultiFormatWriter::convertToEan13(text)) {
                why = "an EAN-13 that starts with 0 is a UPC-A: make it as UPC_A from the digits after the 0";
                return std::nullopt;
            }
            why = checkProductDigits(text, "EAN-13", 12);
            if (why.empty() && text.size() == 13) why = checkDigitProblem(text, text.substr(0, 12), "EAN-13");
            if (!why.empty()) return std::nullopt;
            req.symbology = BARCODE_EANX;
            req.linear = true;
            break;
        case kItf: {
            // Zint would put a 0 in front of an odd number of digits, and the
            // reader takes 6 digits or more: a code must carry exactly the
            // text it was asked for, and be readable.
            const std::string bad = firstNonDigit(text);
            if (!bad.empty()) {
                why = "ITF takes digits only; the text holds " + bad;
            } else if (text.size() % 2 != 0) {
                why = "ITF takes an even number of digits; the text has " + std::to_string(text.size());
            } else if (text.size() < kItfShortest) {
                why = "ITF takes at least " + std::to_string(kItfShortest) +
                      " digits (shorter ones are not read back); the text has " + std::to_string(text.size());
            }
            if (!why.empty()) return std::nullopt;
            req.symbology = BARCODE_C25INTER;
            req.linear = true;
            break;
        }
        case kPdf417:
            if (!ZovMultiFormatWriter::convertToPDF417(text)) {
                why = "PDF417 generation refuses full-width punctuation, corner and angle brackets, "
                      "'{', '}', '|' and '~'";
                return std::nullopt;
            }
            // Chinese text goes in as UTF-8 with its ECI; any other text in
            // the default character set (Zint adds an ECI by itself for
            // characters outside ISO-8859-1 rather than lose them).
            if (ZovMultiFormatWriter::convertChineseCharacters(text)) req.eci = kUtf8Eci;
            req.symbology = BARCODE_PDF417;
            req.quietZone = 2;
            req.rowHeight = kPdf417RowHeight;
            break;
        case kQrCode:
            req.eci = kUtf8Eci;
            req.symbology = BARCODE_QRCODE;
            req.quietZone = 4;
            break;
        case kUpcA:
            why = checkProductDigits(text, "UPC-A", 11);
            if (why.empty() && text.size() == 12) why = checkDigitProblem(text, text.substr(0, 11), "UPC-A");
            if (!why.empty()) return std::nullopt;
            req.symbology = BARCODE_UPCA;
            req.linear = true;
            break;
        case kUpcE:
            // The first digit is the number system, which is 0 or 1 for
            // UPC-E; Zint would silently make any other one a 0.
            why = checkProductDigits(text, "UPC-E", 7);
            if (why.empty() && text[0] != '0' && text[0] != '1') {
                why = std::string("UPC-E has the number systems 0 and 1 only; the text starts with ") + text[0];
            }
            if (why.empty() && text.size() == 8) why = checkDigitProblem(text, upcEExpanded(text), "UPC-E");
            if (!why.empty()) return std::nullopt;
            req.symbology = BARCODE_UPCE;
            req.linear = true;
            break;
        default:
            // No symbology: nothing to encode with.
            why = "the format " + std::to_string(codeFormat) +
                  " is not one of the thirteen format bits (1 Aztec, 2 Codabar, ... 4096 UPC-E)";
            return std::nullopt;
    }
    if (req.linear) req.quietZone = 10;
    return req;
}

}  // namespace

void ZovMultiFormatWriter::convertWriterCodeError(platform::Error* error) {
    platform::setError(error, kErrorDomain, kErrorCode, kErrorDescription);
}

std::string ZovMultiFormatWriter::requestLimitProblem(const std::string& text, const platform::Size& size) {
    const int width = zxing::common::truncateToInt(size.width);
    const int height = zxing::common::truncateToInt(size.height);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        char shownSize[64];
        std::snprintf(shownSize, sizeof shownSize, "%gx%g", size.width, size.height);
        const bool small = width < 1 || height < 1;
        return std::string("the size ") + shownSize + (small ? " has a side under 1 pixel" : " has a side over ") +
               (small ? "" : std::to_string(kMaxSide) + " pixels") + " (each side must be 1 to " +
               std::to_string(kMaxSide) + ")";
    }
    if (text.empty()) return "the text is empty";
    if (CommonUtil::isEmptyString(text)) return "the text \"" + text + "\" counts as empty";
    const std::size_t units = platform::utf16Length(text);
    if (units > kMaxTextLength) {
        return "the text is too long: " + std::to_string(units) + " characters (UTF-16 units), at most " +
               std::to_string(kMaxTextLength);
    }
    return {};
}

UIImagePtr ZovMultiFormatWriter::createCodeWithString(const std::string& text, const platform::Size& size,
                                                      int codeFormat, platform::Error* error) {
    const int width = zxing::common::truncateToInt(size.width);
    const int height = zxing::common::truncateToInt(size.height);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return nullptr;
    if (CommonUtil::isEmptyString(text) || platform::utf16Length(text) > kMaxTextLength) return nullptr;

    std::string why;
    if (codeFormat == kAztec) {
        // Drawn with whole pixels per module like the other symbols: an
        // Aztec stretched by a factor between whole pixels often does not
        // read back (modules of 3 and 4 pixels side by side).
        const std::optional<ModuleMatrix> matrix = encodeAztec(text, why);
        if (!matrix) {
            storeEncoderError(error, codeFormat, why);
            return nullptr;
        }
        const platform::Size smallest = smallestSize(*matrix, kAztecQuietZone, 1, false, kAztecModulePixels);
        if (!fits(smallest, width, height)) {
            storeTooSmallError(error, smallest);
            return nullptr;
        }
        EncodeRequest req;
        req.quietZone = kAztecQuietZone;
        return drawFitted(*matrix, req, width, height);
    }

    const std::optional<EncodeRequest> req = prepare(text, codeFormat, why);
    if (!req) {
        storeError(error, why);
        return nullptr;
    }
    const std::optional<ModuleMatrix> matrix = encodeWithZint(*req, why);
    if (!matrix) {
        storeEncoderError(error, codeFormat, why);
        return nullptr;
    }
    const platform::Size smallest = smallestSize(*matrix, req->quietZone, req->rowHeight, req->linear);
    if (!fits(smallest, width, height)) {
        storeTooSmallError(error, smallest);
        return nullptr;
    }
    UIImagePtr image = drawFitted(*matrix, *req, width, height);
    if (!image) storeError(error, "the picture could not be made");
    return image;
}

UIImagePtr ZovMultiFormatWriter::aztecForcontent(const std::string& text, float width, float height) {
    const int w = zxing::common::truncateToInt(width);
    const int h = zxing::common::truncateToInt(height);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return nullptr;
    std::string why;
    const std::optional<ModuleMatrix> matrix = encodeAztec(text, why);
    if (!matrix || !fits(smallestSize(*matrix, kAztecQuietZone, 1, false), w, h)) return nullptr;
    return drawStretched(*matrix, kAztecQuietZone, 1, w, h);
}

bool ZovMultiFormatWriter::convertToCode93(const std::string& text) {
    for (char16_t c : platform::toUtf16(text)) {
        if (c == u'&' || (c >= u':' && c <= u'@') || c > u'Z') return false;
    }
    return true;
}

bool ZovMultiFormatWriter::convertToEan13(const std::string& text) { return text.empty() || text.front() != '0'; }

bool ZovMultiFormatWriter::convertToPDF417(const std::string& text) {
    // None of these characters has a case or a decomposition, so a plain
    // search finds exactly what a case- and diacritic-insensitive one would.
    static constexpr std::array<std::string_view, 19> kRefused{
        "\u3001", "\uFF1A", "\uFF1B", "\uFF08", "\uFF09", "\u201C", "\u201D", "\u3002", "\uFF0C", "\uFF1F",
        "\uFF01", "\u3010", "\u3011", "{",      "}",      "|",      "~",      "\u300A", "\u300B",
    };
    for (std::string_view c : kRefused)
        if (text.find(c) != std::string::npos) return false;
    return true;
}

bool ZovMultiFormatWriter::convertChineseCharacters(const std::string& text) {
    for (char16_t c : platform::toUtf16(text))
        if (c >= 0x4E00 && c <= 0x9FA5) return true;
    return false;
}

bool ZovMultiFormatWriter::isChinese(const std::string& text) {
    const std::u16string units = platform::toUtf16(text);
    if (units.empty()) return false;
    return std::all_of(units.begin(), units.end(), [](char16_t c) { return c >= 0x4E00 && c <= 0x9FA5; });
}

std::string ZovMultiFormatWriter::unicode2ISO88591(const std::string& text) { return platform::latin1ToUtf8(text); }
