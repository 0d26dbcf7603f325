#pragma once
// Helpers for the Aztec tests: Zint renders and decoding a grey image
// through a binarizer and the Aztec reader.

#include <string>

#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"
#include "zxing/aztec/AztecReader.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/pipeline/ReaderTestSupport.h"

namespace aztectest {

using readertest::bitmapOf;

inline zxing::Ref<zxing::Result> decodeImage(const zovtest::GreyImage& img, bool hybrid = true) {
    zxing::Ref<zxing::BinaryBitmap> bitmap = bitmapOf(img, hybrid);
    zxing::aztec::AztecReader reader;
    return reader.decode(bitmap, zxing::DecodeHints(1u << zxing::AZTEC));
}

inline std::string textOf(const zxing::Ref<zxing::Result>& r) {
    return r->getText().empty() ? std::string("<no text>") : r->getText()->getText();
}

inline zovtest::RenderOptions aztecOptions(int moduleSize, int size = 0, int ecLevel = 0) {
    zovtest::RenderOptions o;
    o.moduleSize = moduleSize;
    o.aztecSize = size;
    o.aztecEcLevel = ecLevel;
    return o;
}

// Zint's module matrix as a bit matrix (set = dark).
inline zxing::Ref<zxing::BitMatrix> toModuleMatrix(const zovtest::RenderedSymbol& s) {
    zxing::Ref<zxing::BitMatrix> m(new zxing::BitMatrix(s.modulesWide, s.matrixRows));
    for (int y = 0; y < s.matrixRows; ++y)
        for (int x = 0; x < s.modulesWide; ++x)
            if (s.isDark(x, y)) m->set(x, y);
    return m;
}

// Text of n printable characters mixing the character tables.
inline std::string sampleText(int n) {
    static const char alphabet[] = "Aztec 2D code, layer test: 0123456789 abcXYZ!?";
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(alphabet[(i * 7) % (sizeof(alphabet) - 1)]);
    return s;
}

using ScopedModes = readertest::ScopedDecodeModes;

}  // namespace aztectest
