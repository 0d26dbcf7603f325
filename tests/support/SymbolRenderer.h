#pragma once
// Renders test symbols with the Zint encoder into crisp grey images with
// whole-pixel modules.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/GreyImage.h"

namespace zovtest {

enum class Symbology {
    QrCode,
    DataMatrix,
    Aztec,
    Pdf417,
    Ean13,
    Ean8,
    UpcA,
    UpcE,
    Code128,
    Code39,
    Code93,
    Codabar,
    Itf,
};

// Every symbology above, in declaration order (for table-driven tests).
const std::vector<Symbology>& allSymbologies();
const char* symbologyName(Symbology s);
// Readable in test listings and failure messages.
inline void PrintTo(Symbology s, std::ostream* os) { *os << symbologyName(s); }
bool isLinear(Symbology s);  // the one-dimensional symbologies
// Valid content for the symbology, e.g. "A40156B" for Codabar.
std::string sampleData(Symbology s);
// The default quiet zone in modules: 4 for QR Code, 2 for Data Matrix, Aztec
// and PDF417, 10 for the one-dimensional symbologies.
int defaultQuietZone(Symbology s);

enum class InputMode {
    Bytes,  // data taken as raw bytes
    Utf8,   // data is UTF-8; Zint converts it to the symbology's character set
            // or adds an ECI by itself when it must
    Gs1,    // GS1 element strings in Zint's "[01]..." form (Code 128 becomes GS1-128)
};

enum class DataMatrixShape { Auto, Square, Rectangular };

struct RenderOptions {
    int moduleSize = 4;  // pixels per module, >= 1
    int quietZone = -1;  // modules on every side; -1 = defaultQuietZone(s), 0 allowed
    uint8_t dark = 0;    // grey of dark modules
    uint8_t light = 255; // grey of light modules and of the quiet zone

    InputMode inputMode = InputMode::Bytes;
    int eci = 0;  // ECI designator written into the symbol; 0 = none

    // QR Code
    char qrEcLevel = 0;  // 'L', 'M', 'Q', 'H'; 0 = Zint's choice
    int qrVersion = 0;   // 1..40; 0 = smallest that fits
    int qrMask = -1;     // 0..7; -1 = Zint's choice
    // Structured append (QR Code, Data Matrix, Aztec, PDF417): used when
    // structuredAppendCount >= 2; index is 1-based. For QR Code the id is
    // the parity byte as a decimal string ("" lets Zint choose).
    int structuredAppendIndex = 0;
    int structuredAppendCount = 0;
    std::string structuredAppendId{};

    // Data Matrix
    DataMatrixShape dataMatrixShape = DataMatrixShape::Auto;
    int dataMatrixSize = 0;  // Zint's option_2: 1..24 square, 25..30 rectangular; 0 = auto
    // Aztec
    int aztecEcLevel = 0;  // 1..4 (10%, 23%, 36%, 50%); 0 = Zint's default
    int aztecSize = 0;     // Zint's option_2: 1..4 compact, 5..36 full range; 0 = auto
    // PDF417
    int pdf417Columns = 0;   // 1..30 data columns; 0 = auto
    int pdf417EcLevel = -1;  // 0..8; -1 = auto
    int pdf417RowHeight = 3; // modules per row
    // Code 39
    bool code39FullAscii = false;
    bool code39CheckDigit = false;

    // One-dimensional symbologies
    int barHeight = 40;          // bar height in modules
    bool humanReadable = false;  // text under the bars, drawn by Zint (needs moduleSize >= 2)
};

struct RenderedSymbol {
    GreyImage image;
    int moduleSize = 0;
    int quietZonePx = 0;   // quiet zone actually requested, in pixels
    // The symbol proper (bars or modules, no quiet zone, no text) occupies
    // [symbolLeft, symbolLeft + modulesWide * moduleSize) x
    // [symbolTop, symbolTop + modulesHigh * moduleSize) in the image.
    int symbolLeft = 0;
    int symbolTop = 0;
    int modulesWide = 0;
    int modulesHigh = 0;   // 1D: bar height; PDF417: rows x row height
    // Zint's module matrix: matrixRows rows of modulesWide entries, 1 = dark.
    // 1D symbols have one row; PDF417 one entry per codeword row.
    int matrixRows = 0;
    std::vector<uint8_t> matrix;
    std::string warning;  // Zint's warning text, if it gave one

    bool isDark(int col, int row) const {
        return matrix[static_cast<std::size_t>(row) * static_cast<std::size_t>(modulesWide) + static_cast<std::size_t>(col)] != 0;
    }
};

// Encodes `data` and draws it. Throws std::runtime_error with Zint's message
// when Zint refuses the data or the options (also when Zint would silently
// override an option), std::invalid_argument for bad RenderOptions.
RenderedSymbol render(Symbology s, const std::string& data, const RenderOptions& opt = {});
// Same, image only.
GreyImage renderSymbol(Symbology s, const std::string& data, const RenderOptions& opt = {});

}  // namespace zovtest
