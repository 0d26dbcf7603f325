#include "api/ZovMultiFormatWriter.h"

#include <zint.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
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

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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

std::optional<ModuleMatrix> encodeWithZint(const EncodeRequest& req) {
    if (req.data.empty() || req.data.size() > static_cast<std::size_t>(ZINT_MAX_DATA_LEN)) return std::nullopt;
    std::unique_ptr<zint_symbol, ZintDeleter> z(ZBarcode_Create());
    if (!z) return std::nullopt;
    z->symbology = req.symbology;
    z->input_mode = req.inputMode;
    z->eci = req.eci;
    z->option_3 = req.option3;
    const int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(req.data.data()),
                                   static_cast<int>(req.data.size()));
    if (rc >= ZINT_ERROR) return std::nullopt;

    constexpr int kMaxRows = static_cast<int>(sizeof z->encoded_data / sizeof z->encoded_data[0]);
    constexpr int kMaxCols = static_cast<int>(sizeof z->encoded_data[0]) * 8;
    if (z->rows < 1 || z->width < 1 || z->rows > kMaxRows || z->width > kMaxCols) return std::nullopt;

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

// The smallest picture that gives every module at least one pixel, quiet
// zone included, and that the decoder takes.
platform::Size smallestSize(const ModuleMatrix& m, int quiet, int rowHeight, bool linear) {
    const int w = std::max(m.width + 2 * quiet, kDecodableSide);
    const int h = std::max(linear ? 1 : m.rows * rowHeight + 2 * quiet, kDecodableSide);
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

std::optional<ModuleMatrix> encodeAztec(const std::string& text) {
    EncodeRequest req;
    req.symbology = BARCODE_AZTEC;
    req.inputMode = DATA_MODE;  // the UTF-8 bytes as they are
    req.data = text;
    return encodeWithZint(req);
}

// The request for one format; empty when the format or the text is refused
// before encoding (the caller then reports the error).
std::optional<EncodeRequest> prepare(const std::string& text, int codeFormat) {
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
            }
            req.symbology = BARCODE_CODABAR;
            req.linear = true;
            break;
        }
        case kCode39: {
            if (!ZovMultiFormatWriter::convertToCode93(text)) return std::nullopt;
            // Characters outside the basic set need the full-ASCII encoding.
            const bool basic = std::all_of(text.begin(), text.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c != '\0' && std::strchr("-. $/+%", c) != nullptr);
            });
            req.symbology = basic ? BARCODE_CODE39 : BARCODE_EXCODE39;
            req.linear = true;
            break;
        }
        case kCode93:
            if (!ZovMultiFormatWriter::convertToCode93(text)) return std::nullopt;
            req.symbology = BARCODE_CODE93;
            req.linear = true;
            break;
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
            if (!allDigits(text) || (text.size() != 7 && text.size() != 8)) req.symbology = -1;
            else req.symbology = text.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX;
            req.linear = true;
            break;
        case kEan13:
            if (!ZovMultiFormatWriter::convertToEan13(text)) return std::nullopt;
            if (!allDigits(text) || (text.size() != 12 && text.size() != 13)) req.symbology = -1;
            else req.symbology = BARCODE_EANX;
            req.linear = true;
            break;
        case kItf:
            // Zint would put a 0 in front of an odd number of digits; a code
            // must carry exactly the text it was asked for.
            if (text.size() % 2 != 0) req.symbology = -1;
            else req.symbology = BARCODE_C25INTER;
            req.linear = true;
            break;
        case kPdf417:
            if (!ZovMultiFormatWriter::convertToPDF417(text)) return std::nullopt;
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
            if (!allDigits(text) || (text.size() != 11 && text.size() != 12)) req.symbology = -1;
            else req.symbology = BARCODE_UPCA;
            req.linear = true;
            break;
        case kUpcE:
            if (!allDigits(text) || (text.size() != 7 && text.size() != 8)) req.symbology = -1;
            else req.symbology = BARCODE_UPCE;
            req.linear = true;
            break;
        default:
            // No symbology: nothing to encode with.
            return std::nullopt;
    }
    if (req.linear) req.quietZone = 10;
    if (req.symbology < 0) return std::nullopt;
    return req;
}

}  // namespace

void ZovMultiFormatWriter::convertWriterCodeError(platform::Error* error) {
    platform::setError(error, kErrorDomain, kErrorCode, kErrorDescription);
}

UIImagePtr ZovMultiFormatWriter::createCodeWithString(const std::string& text, const platform::Size& size,
                                                      int codeFormat, platform::Error* error) {
    const int width = zxing::common::truncateToInt(size.width);
    const int height = zxing::common::truncateToInt(size.height);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return nullptr;
    if (CommonUtil::isEmptyString(text) || platform::utf16Length(text) > kMaxTextLength) return nullptr;

    if (codeFormat == kAztec) {
        const std::optional<ModuleMatrix> matrix = encodeAztec(text);
        if (!matrix) return nullptr;
        const platform::Size smallest = smallestSize(*matrix, kAztecQuietZone, 1, false);
        if (!fits(smallest, width, height)) {
            storeTooSmallError(error, smallest);
            return nullptr;
        }
        return drawStretched(*matrix, kAztecQuietZone, 1, width, height);
    }

    const std::optional<EncodeRequest> req = prepare(text, codeFormat);
    if (!req) {
        convertWriterCodeError(error);
        return nullptr;
    }
    const std::optional<ModuleMatrix> matrix = encodeWithZint(*req);
    if (!matrix) {
        convertWriterCodeError(error);
        return nullptr;
    }
    const platform::Size smallest = smallestSize(*matrix, req->quietZone, req->rowHeight, req->linear);
    if (!fits(smallest, width, height)) {
        storeTooSmallError(error, smallest);
        return nullptr;
    }
    UIImagePtr image = drawFitted(*matrix, *req, width, height);
    if (!image) convertWriterCodeError(error);
    return image;
}

UIImagePtr ZovMultiFormatWriter::aztecForcontent(const std::string& text, float width, float height) {
    const int w = zxing::common::truncateToInt(width);
    const int h = zxing::common::truncateToInt(height);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return nullptr;
    const std::optional<ModuleMatrix> matrix = encodeAztec(text);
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
