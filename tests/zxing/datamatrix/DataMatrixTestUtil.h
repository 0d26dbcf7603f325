#pragma once
// Helpers for the Data Matrix tests: Zint renders of a chosen size, grey
// images turned into bitmaps, a decode that reports "nothing" instead of
// throwing, and a guard for the process-wide strategy flags the reader reads.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Result.h"
#include "zxing/datamatrix/DataMatrixReader.h"
#include "zxing/datamatrix/Version.h"
#include "zxing/pipeline/ReaderTestSupport.h"

namespace dmtest {

// Photo mode (one sample per module) for one test.
using ScopedStrategy = readertest::ScopedDecodeModes;

enum class Binarizer { Hybrid, Global };

inline zxing::Ref<zxing::BinaryBitmap> bitmapOf(const zovtest::GreyImage& img, Binarizer kind = Binarizer::Hybrid) {
    return readertest::bitmapOf(img, kind == Binarizer::Hybrid);
}

struct Decoded {
    bool hasText = false;
    std::string text;
    zxing::BarcodeFormat format = zxing::NONE;
    int rawSize = 0;
    int numBits = 0;
    std::vector<std::pair<float, float>> points;
};

inline Decoded decodedOf(const zxing::Ref<zxing::Result>& r) {
    Decoded d;
    d.hasText = !r->getText().empty();
    if (d.hasText) d.text = r->getText()->getText();
    d.format = r->getBarcodeFormat();
    d.rawSize = r->getRawBytes().size();
    d.numBits = r->getNumBits();
    const zxing::ResultPoints& p = r->getResultPoints();
    for (int i = 0; i < p.size(); ++i) d.points.emplace_back(p[i]->getX(), p[i]->getY());
    return d;
}

// One reader decode of the image; nothing when it throws.
inline std::optional<Decoded> decode(const zovtest::GreyImage& img, Binarizer kind = Binarizer::Hybrid) {
    try {
        zxing::datamatrix::DataMatrixReader reader;
        zxing::Ref<zxing::BinaryBitmap> bitmap = bitmapOf(img, kind);
        zxing::Ref<zxing::Result> r = reader.decode(bitmap);
        if (r.empty()) return std::nullopt;
        return decodedOf(r);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Data codewords of size `number` (1..30).
inline int dataCodewordsOf(int number) {
    zxing::Ref<zxing::datamatrix::Version> v = zxing::datamatrix::Version::VERSIONS[static_cast<std::size_t>(number - 1)];
    int total = 0;
    for (auto* b : v->getECBlocks()->getECBlocks()) total += b->getCount() * b->getDataCodewords();
    return total;
}

// Printable text that fills about half of size `number` in ASCII encodation.
inline std::string textForSize(int number, uint32_t seed = 1) {
    const int n = std::max(1, dataCodewordsOf(number) / 2);
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+/.:";
    std::string s;
    uint32_t state = seed * 2654435761u + static_cast<uint32_t>(number);
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        s.push_back(alphabet[(state >> 24) % (sizeof(alphabet) - 1)]);
    }
    return s;
}

inline zovtest::RenderedSymbol renderSize(int number, const std::string& text, int moduleSize = 4, int quietZone = 2) {
    zovtest::RenderOptions o;
    o.moduleSize = moduleSize;
    o.quietZone = quietZone;
    o.dataMatrixSize = number;
    return zovtest::render(zovtest::Symbology::DataMatrix, text, o);
}

// A bit grid from rows of '1' (dark) and anything else.
inline zxing::Ref<zxing::BitMatrix> gridOf(const std::vector<std::string>& rows) {
    zxing::Ref<zxing::BitMatrix> m(new zxing::BitMatrix(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '1') m->set(static_cast<int>(x), static_cast<int>(y));
    return m;
}

// The module grid of a render, as the detector would sample it.
inline zxing::Ref<zxing::BitMatrix> gridOf(const zovtest::RenderedSymbol& s) {
    zxing::Ref<zxing::BitMatrix> m(new zxing::BitMatrix(s.modulesWide, s.matrixRows));
    for (int y = 0; y < s.matrixRows; ++y)
        for (int x = 0; x < s.modulesWide; ++x)
            if (s.isDark(x, y)) m->set(x, y);
    return m;
}

// Draws a module grid (set = dark) with `moduleSize` pixels per module and a
// quiet zone of `quietZone` modules.
inline zovtest::GreyImage imageOf(const zxing::BitMatrix& grid, int moduleSize = 4, int quietZone = 2) {
    const int w = (grid.getWidth() + 2 * quietZone) * moduleSize;
    const int h = (grid.getHeight() + 2 * quietZone) * moduleSize;
    zovtest::GreyImage img(w, h, 255);
    for (int y = 0; y < grid.getHeight(); ++y)
        for (int x = 0; x < grid.getWidth(); ++x)
            if (grid.get(x, y))
                for (int dy = 0; dy < moduleSize; ++dy)
                    for (int dx = 0; dx < moduleSize; ++dx)
                        img.at((x + quietZone) * moduleSize + dx, (y + quietZone) * moduleSize + dy) = 0;
    return img;
}

// The render's grid with `share` (0..1) of its inner modules flipped in a
// fixed pseudo-random pattern; the finder and timing border stay intact.
inline zxing::Ref<zxing::BitMatrix> scrambled(const zovtest::RenderedSymbol& s, double share, uint32_t seed = 5) {
    zxing::Ref<zxing::BitMatrix> grid = gridOf(s);
    uint32_t state = seed;
    for (int y = 1; y < s.matrixRows - 1; ++y)
        for (int x = 1; x < s.modulesWide - 1; ++x) {
            state = state * 1664525u + 1013904223u;
            if ((state >> 8) % 1000 < static_cast<uint32_t>(share * 1000)) grid->flip(x, y);
        }
    return grid;
}

}  // namespace dmtest
