/*
 * Turns a symbology, a string and options into a grey image, together with the module matrix and
 * the place of the symbol in that image; Zint does the encoding. render() drives it: validate()
 * rejects bad input, encodeSymbol() creates and fills a zint_symbol, then the matrix is copied out
 * and painted as whole-pixel blocks. Linear symbols with text take another path, where Zint's own
 * bitmap is recoloured and padded. In both paths the quiet zone is added here, not by Zint.
 * Failures leave as exceptions.
 */
#include "support/SymbolRenderer.h"

#include <zint.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace zovtest {

namespace {

// ZBarcode_Delete also frees what Zint attached to the symbol, such as its bitmap, so pixels must
// be copied out before the pointer goes. It runs on exceptions too.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using SymbolPtr = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Zint keeps one bit per module, least significant bit first in each byte.
bool moduleIsSet(const zint_symbol& s, int row, int col) {
    // Column 10, for example, is bit 2 of byte 1. There is no bounds check; encodeSymbol() limits
    // rows and width beforehand.
    return ((s.encoded_data[row][col >> 3] >> (col & 7)) & 1) != 0;
}

// For data or options that cannot be rendered; bad option values raise std::invalid_argument
// instead. [[noreturn]] lets encodeSymbol() end in a call to this without returning a value.
[[noreturn]] void refuse(Symbology s, const std::string& why) {
    throw std::runtime_error(std::string("render ") + symbologyName(s) + ": " + why);
}

// Both ends of the range are allowed.
void requireRange(Symbology s, const char* name, int v, int lo, int hi) {
    if (v < lo || v > hi)
        throw std::invalid_argument(std::string("render ") + symbologyName(s) + ": " + name + " " + std::to_string(v) +
                                    " outside " + std::to_string(lo) + ".." + std::to_string(hi));
}

// Digits before an optional "+add-on".
int mainDigitCount(const std::string& data) {
    // "590123412345+12" gives 12. A non-digit before the plus gives -1, which fails the length
    // tests in validate(); what follows the plus is left to Zint.
    std::size_t end = data.find('+');
    if (end == std::string::npos) end = data.size();
    for (std::size_t i = 0; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(data[i]))) return -1;
    return static_cast<int>(end);
}

// EAN-13 and EAN-8 share one Zint symbology, so the digit count alone separates them; validate()
// has to check it first.
int zintSymbology(Symbology s, const RenderOptions& opt) {
    switch (s) {
        case Symbology::QrCode: return BARCODE_QRCODE;
        case Symbology::DataMatrix: return BARCODE_DATAMATRIX;
        case Symbology::Aztec: return BARCODE_AZTEC;
        case Symbology::Pdf417: return BARCODE_PDF417;
        case Symbology::Ean13:
        case Symbology::Ean8: return BARCODE_EANX;
        case Symbology::UpcA: return BARCODE_UPCA;
        case Symbology::UpcE: return BARCODE_UPCE;
        case Symbology::Code128: return opt.inputMode == InputMode::Gs1 ? BARCODE_GS1_128 : BARCODE_CODE128;
        case Symbology::Code39: return opt.code39FullAscii ? BARCODE_EXCODE39 : BARCODE_CODE39;
        case Symbology::Code93: return BARCODE_CODE93;
        case Symbology::Codabar: return BARCODE_CODABAR;
        case Symbology::Itf: return BARCODE_C25INTER;
    }
    throw std::invalid_argument("render: unknown symbology");
}

// Every option range is checked whatever the symbology, so a qrVersion of 41 is refused even for
// Code 39.
void validate(Symbology s, const std::string& data, const RenderOptions& opt) {
    requireRange(s, "moduleSize", opt.moduleSize, 1, 256);
    requireRange(s, "quietZone", opt.quietZone, -1, 1000);
    requireRange(s, "eci", opt.eci, 0, 999999);
    requireRange(s, "qrVersion", opt.qrVersion, 0, 40);
    requireRange(s, "qrMask", opt.qrMask, -1, 7);
    // strchr also finds the terminating zero, so 0 (Zint's choice) is tested for separately.
    if (opt.qrEcLevel != 0 && std::strchr("LMQH", opt.qrEcLevel) == nullptr)
        throw std::invalid_argument(std::string("render: qrEcLevel must be L, M, Q, H or 0"));
    requireRange(s, "dataMatrixSize", opt.dataMatrixSize, 0, 30);
    requireRange(s, "aztecEcLevel", opt.aztecEcLevel, 0, 4);
    requireRange(s, "aztecSize", opt.aztecSize, 0, 36);
    requireRange(s, "pdf417Columns", opt.pdf417Columns, 0, 30);
    requireRange(s, "pdf417EcLevel", opt.pdf417EcLevel, -1, 8);
    requireRange(s, "pdf417RowHeight", opt.pdf417RowHeight, 1, 100);
    requireRange(s, "barHeight", opt.barHeight, 1, 2000);
    // A count of 0 turns structured append off and 1 is refused. The count is checked before it
    // serves as the upper bound of the index.
    if (opt.structuredAppendCount != 0) {
        requireRange(s, "structuredAppendCount", opt.structuredAppendCount, 2, 99);
        requireRange(s, "structuredAppendIndex", opt.structuredAppendIndex, 1, opt.structuredAppendCount);
        if (opt.structuredAppendId.size() > 31) throw std::invalid_argument("render: structuredAppendId too long");
    }
    if (data.empty()) refuse(s, "no data");
    if (data.size() > ZINT_MAX_DATA_LEN) refuse(s, "data too long");
    // Zint picks EAN-8 or EAN-13 (or a lone add-on) from the digit count.
    if (s == Symbology::Ean13) {
        int n = mainDigitCount(data);
        if (n != 12 && n != 13) refuse(s, "needs 12 digits (13 with the check digit)");
    } else if (s == Symbology::Ean8) {
        int n = mainDigitCount(data);
        if (n != 7 && n != 8) refuse(s, "needs 7 digits (8 with the check digit)");
    }
}

void applyOptions(zint_symbol& z, Symbology s, const RenderOptions& opt) {
    switch (opt.inputMode) {
        case InputMode::Bytes: z.input_mode = DATA_MODE; break;
        case InputMode::Utf8: z.input_mode = UNICODE_MODE; break;
        case InputMode::Gs1: z.input_mode = GS1_MODE; break;
    }
    z.eci = opt.eci;
    z.show_hrt = opt.humanReadable ? 1 : 0;
    z.height = static_cast<float>(opt.barHeight);
    // The meaning of option_1 to option_3 depends on the symbology, so each case sets just its
    // own; what is not set keeps the value from ZBarcode_Create.
    switch (s) {
        case Symbology::QrCode:
            // The position in "LMQH" plus one is Zint's level: L gives 1, Q gives 3.
            if (opt.qrEcLevel) z.option_1 = 1 + static_cast<int>(std::strchr("LMQH", opt.qrEcLevel) - "LMQH");
            z.option_2 = opt.qrVersion;
            // Bits 8 and up of option_3 hold the mask number plus one.
            if (opt.qrMask >= 0) z.option_3 = (opt.qrMask + 1) << 8;
            break;
        case Symbology::DataMatrix:
            // Rectangular is not handled here: encodeSymbol() overwrites option_2 with each
            // rectangular size in turn.
            if (opt.dataMatrixShape == DataMatrixShape::Square) z.option_3 = DM_SQUARE;
            z.option_2 = opt.dataMatrixSize;
            break;
        case Symbology::Aztec:
            z.option_1 = opt.aztecEcLevel;
            z.option_2 = opt.aztecSize;
            break;
        case Symbology::Pdf417:
            z.option_1 = opt.pdf417EcLevel;
            z.option_2 = opt.pdf417Columns;
            break;
        case Symbology::Code39:
            if (opt.code39CheckDigit) z.option_2 = 1;
            break;
        default:
            break;
    }
    if (opt.structuredAppendCount >= 2) {
        z.structapp.count = opt.structuredAppendCount;
        z.structapp.index = opt.structuredAppendIndex;
        // Clearing first leaves zeros after a short id; validate() caps the id at 31 characters.
        std::memset(z.structapp.id, 0, sizeof z.structapp.id);
        std::memcpy(z.structapp.id, opt.structuredAppendId.data(), opt.structuredAppendId.size());
    }
}

// Encodes once; returns Zint's code and leaves the symbol filled in.
int encode(zint_symbol& z, const std::string& data) {
    // The explicit length keeps zero bytes inside the data. Zint takes a length of 0 as a request
    // to use strlen, but validate() has already refused empty data.
    return ZBarcode_Encode(&z, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

SymbolPtr encodeSymbol(Symbology s, const std::string& data, const RenderOptions& opt, std::string& warning) {
    // The rectangular Data Matrix sizes are options 25..30 (8x18 .. 16x48);
    // take the first that holds the data.
    std::vector<int> dmSizes{0};
    if (s == Symbology::DataMatrix && opt.dataMatrixShape == DataMatrixShape::Rectangular) dmSizes = {25, 26, 27, 28, 29, 30};

    std::string lastError;
    // The single entry 0 means one attempt with the options as given. Each attempt gets a new
    // symbol, so nothing from a failed one carries over.
    for (int dmSize : dmSizes) {
        SymbolPtr z(ZBarcode_Create());
        if (!z) throw std::bad_alloc();
        z->symbology = zintSymbology(s, opt);
        applyOptions(*z, s, opt);
        if (dmSize) z->option_2 = dmSize;
        // render() pads the raster itself, so quiet zones drawn by Zint would be counted twice.
        if (opt.humanReadable && isLinear(s)) z->output_options |= BARCODE_NO_QUIET_ZONES;
        int rc = encode(*z, data);
        // Codes from ZINT_ERROR up are failures, lower non-zero ones are warnings. Only "too long"
        // moves on to the next rectangular size; another error would not be cured by more room.
        if (rc >= ZINT_ERROR) {
            lastError = z->errtxt;
            if (rc == ZINT_ERROR_TOO_LONG && dmSize) continue;
            refuse(s, "Zint: " + lastError);
        }
        // Zint replaced an option by its own choice: the caller would test
        // something else than asked for.
        if (rc == ZINT_WARN_INVALID_OPTION) refuse(s, std::string("Zint: ") + z->errtxt);
        if (rc != 0) warning = z->errtxt;
        // These limits keep moduleIsSet() inside encoded_data: 1152 columns are 144 bytes per row.
        if (z->rows <= 0 || z->width <= 0 || z->rows > 200 || z->width > 1152) refuse(s, "Zint produced no symbol");
        // A QR Code grows by 4 modules per version: version 1 is 21 wide, version 7 is 45.
        if (s == Symbology::QrCode && opt.qrVersion > 0 && z->width != 17 + 4 * opt.qrVersion)
            refuse(s, "Zint did not honour version " + std::to_string(opt.qrVersion));
        return z;
    }
    refuse(s, "Zint: " + lastError);
}

// Pads `src` with `border` pixels of `grey` on every side.
GreyImage surround(const GreyImage& src, int border, uint8_t grey) {
    GreyImage out(src.width + 2 * border, src.height + 2 * border, grey);
    for (int y = 0; y < src.height; ++y)
        std::copy_n(src.pixels.begin() + static_cast<std::ptrdiff_t>(y) * src.width, src.width,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(y + border) * out.width + border);
    return out;
}

}  // namespace

const std::vector<Symbology>& allSymbologies() {
    static const std::vector<Symbology> all{
        Symbology::QrCode, Symbology::DataMatrix, Symbology::Aztec,   Symbology::Pdf417,  Symbology::Ean13,
        Symbology::Ean8,   Symbology::UpcA,       Symbology::UpcE,    Symbology::Code128, Symbology::Code39,
        Symbology::Code93, Symbology::Codabar,    Symbology::Itf,
    };
    return all;
}

const char* symbologyName(Symbology s) {
    switch (s) {
        case Symbology::QrCode: return "QrCode";
        case Symbology::DataMatrix: return "DataMatrix";
        case Symbology::Aztec: return "Aztec";
        case Symbology::Pdf417: return "Pdf417";
        case Symbology::Ean13: return "Ean13";
        case Symbology::Ean8: return "Ean8";
        case Symbology::UpcA: return "UpcA";
        case Symbology::UpcE: return "UpcE";
        case Symbology::Code128: return "Code128";
        case Symbology::Code39: return "Code39";
        case Symbology::Code93: return "Code93";
        case Symbology::Codabar: return "Codabar";
        case Symbology::Itf: return "Itf";
    }
    return "Unknown";
}

// A new two-dimensional symbology must be listed here, or render() would trim its light edge
// columns and stretch its rows to barHeight.
bool isLinear(Symbology s) {
    switch (s) {
        case Symbology::QrCode:
        case Symbology::DataMatrix:
        case Symbology::Aztec:
        case Symbology::Pdf417: return false;
        default: return true;
    }
}

// The EAN samples have the 12 and 7 digits validate() asks for. ITF encodes digits in pairs, hence
// the even count.
std::string sampleData(Symbology s) {
    switch (s) {
        case Symbology::QrCode: return "https://example.com/zov?id=42";
        case Symbology::DataMatrix: return "DataMatrix 0123456789";
        case Symbology::Aztec: return "Aztec Code 2D!";
        case Symbology::Pdf417: return "PDF417 test payload 1234567890";
        case Symbology::Ean13: return "590123412345";  // check digit 7 added
        case Symbology::Ean8: return "9638507";        // check digit 4 added
        case Symbology::UpcA: return "03600029145";    // check digit 2 added
        case Symbology::UpcE: return "0123456";        // number system 0, check digit added
        case Symbology::Code128: return "Code128-Test";
        case Symbology::Code39: return "CODE39 TEST";
        case Symbology::Code93: return "CODE93 TEST";
        case Symbology::Codabar: return "A40156B";
        case Symbology::Itf: return "12345678";
    }
    return "";
}

int defaultQuietZone(Symbology s) {
    switch (s) {
        case Symbology::QrCode: return 4;
        case Symbology::DataMatrix:
        case Symbology::Aztec:
        case Symbology::Pdf417: return 2;
        default: return 10;
    }
}

RenderedSymbol render(Symbology s, const std::string& data, const RenderOptions& opt) {
    validate(s, data, opt);
    RenderedSymbol out;
    SymbolPtr z = encodeSymbol(s, data, opt, out.warning);

    const int ms = opt.moduleSize;
    const int qz = opt.quietZone < 0 ? defaultQuietZone(s) : opt.quietZone;
    const bool linear = isLinear(s);
    // Height of one matrix row in modules: a PDF417 symbol of 10 rows at row height 3 is 30
    // modules high.
    const int rowModules = linear ? opt.barHeight : s == Symbology::Pdf417 ? opt.pdf417RowHeight : 1;

    // Zint may end a linear symbol with a light gap module (Codabar); it
    // belongs to the quiet zone, which must be exactly as requested.
    int firstCol = 0, lastCol = z->width - 1;
    if (linear) {
        // A column is light only if it is so in every row. The trimming loops stop when the two
        // ends meet, so at least one column remains.
        auto columnIsLight = [&](int c) {
            for (int r = 0; r < z->rows; ++r)
                if (moduleIsSet(*z, r, c)) return false;
            return true;
        };
        while (firstCol < lastCol && columnIsLight(firstCol)) ++firstCol;
        while (lastCol > firstCol && columnIsLight(lastCol)) --lastCol;
    }

    out.moduleSize = ms;
    out.quietZonePx = qz * ms;
    out.modulesWide = lastCol - firstCol + 1;
    out.matrixRows = z->rows;
    out.modulesHigh = z->rows * rowModules;
    // Column 0 of the matrix is firstCol of Zint's, so isDark() and symbolLeft agree after
    // trimming.
    out.matrix.resize(static_cast<std::size_t>(z->rows) * static_cast<std::size_t>(out.modulesWide));
    for (int r = 0; r < z->rows; ++r)
        for (int c = 0; c < out.modulesWide; ++c)
            out.matrix[static_cast<std::size_t>(r) * static_cast<std::size_t>(out.modulesWide) + static_cast<std::size_t>(c)] =
                moduleIsSet(*z, r, firstCol + c) ? 1 : 0;

    // Computed in 64 bits and checked before anything is allocated. A version 40 QR Code with
    // quiet zone 4 and 256 pixels per module would be 47360 pixels square, far over the limit of
    // 2^28. Passing the check also means both sides fit an int below.
    long long w = static_cast<long long>(out.modulesWide + 2 * qz) * ms;
    long long h = static_cast<long long>(out.modulesHigh + 2 * qz) * ms;
    if (w * h > (1LL << 28)) refuse(s, "image would be too large");

    if (linear && opt.humanReadable) {
        // Zint's raster output draws the text; its pixels per module are
        // twice the scale.
        z->scale = static_cast<float>(ms) / 2.0f;
        int rc = ZBarcode_Buffer(z.get(), 0);
        if (rc >= ZINT_ERROR) refuse(s, std::string("Zint: ") + z->errtxt);
        if (!z->bitmap || z->bitmap_width <= 0 || z->bitmap_height <= 0) refuse(s, "Zint produced no bitmap");
        GreyImage raster(z->bitmap_width, z->bitmap_height);
        for (std::size_t i = 0; i < raster.pixels.size(); ++i) {
            // Zint's bitmap has three bytes per pixel, averaged here to one grey.
            const unsigned char* p = z->bitmap + 3 * i;
            int v = (p[0] + p[1] + p[2]) / 3;
            // Maps 0..255 linearly onto dark..light: with dark 40 and light 200, 128 becomes 120.
            // Signed arithmetic lets dark be the lighter of the two. The search for the first bar
            // reads Zint's bitmap, not these greys, so its threshold of 128 holds for any colours.
            raster.pixels[i] = static_cast<uint8_t>(opt.dark + (opt.light - opt.dark) * v / 255);
        }
        // The bars start at the first dark pixel of the top row (text may
        // stick out to the left lower down).
        int left = 0;
        while (left < raster.width && (z->bitmap[3 * left] >= 128)) ++left;
        // Without this check the reported symbol area could reach beyond the raster.
        if (left + out.modulesWide * ms > raster.width || out.modulesHigh * ms > raster.height)
            refuse(s, "unexpected raster layout from Zint");
        out.image = surround(raster, qz * ms, opt.light);
        // With quiet zone 10, 4 pixels per module and bars starting at raster column 12, the
        // symbol starts at 52.
        out.symbolLeft = qz * ms + left;
        out.symbolTop = qz * ms;
        return out;
    }

    // The image starts out light, quiet zone included, so just the dark modules need painting.
    out.image = GreyImage(static_cast<int>(w), static_cast<int>(h), opt.light);
    out.symbolLeft = qz * ms;
    out.symbolTop = qz * ms;
    for (int r = 0; r < z->rows; ++r) {
        for (int c = 0; c < out.modulesWide; ++c) {
            if (!out.isDark(c, r)) continue;
            int x0 = out.symbolLeft + c * ms;
            // Row 2 of a PDF417 symbol with row height 3 and 4 pixels per module starts 24 pixels
            // below symbolTop and is 12 pixels high.
            int y0 = out.symbolTop + r * rowModules * ms;
            for (int y = y0; y < y0 + rowModules * ms; ++y)
                std::fill_n(out.image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.image.width + x0, ms, opt.dark);
        }
    }
    return out;
}

GreyImage renderSymbol(Symbology s, const std::string& data, const RenderOptions& opt) {
    return render(s, data, opt).image;
}

}  // namespace zovtest
