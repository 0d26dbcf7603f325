#pragma once
// Helpers for the Aztec tests: Zint renders, decoding a grey image through
// a binarizer and the Aztec reader, and the process-wide modes the reader
// reads.

#include <string>

#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/aztec/AztecReader.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace aztectest {

inline zxing::Ref<zxing::BinaryBitmap> bitmapOf(const zovtest::GreyImage& img, bool hybrid = true) {
    zxing::Ref<zxing::LuminanceSource> source(new zxing::PlanarYUVLuminanceSource(
        zovtest::toSmartArray(img), img.width, img.height, 0, 0, img.width, img.height, false));
    zxing::Ref<zxing::Binarizer> binarizer;
    if (hybrid)
        binarizer = zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source));
    else
        binarizer = zxing::Ref<zxing::Binarizer>(new zxing::GlobalHistogramBinarizer(source));
    return zxing::Ref<zxing::BinaryBitmap>(new zxing::BinaryBitmap(binarizer));
}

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

// Sets the photo mode and the grid sampler (one sample per module, or the
// five-sample majority) for one test and puts them back.
class ScopedModes {
public:
    explicit ScopedModes(bool photo, bool majoritySampling = false)
        : photo(zxing::DecodeMultiCodes::photoMode),
          hybrid(zxing::DecodeMultiCodes::qrHybridMethod),
          single(zxing::DecodeMultiCodes::singlePoint) {
        zxing::DecodeMultiCodes::photoMode = photo;
        zxing::DecodeMultiCodes::qrHybridMethod = majoritySampling;
        zxing::DecodeMultiCodes::singlePoint = false;
    }
    ~ScopedModes() {
        zxing::DecodeMultiCodes::photoMode = photo;
        zxing::DecodeMultiCodes::qrHybridMethod = hybrid;
        zxing::DecodeMultiCodes::singlePoint = single;
    }
    ScopedModes(const ScopedModes&) = delete;
    ScopedModes& operator=(const ScopedModes&) = delete;

private:
    bool photo;
    bool hybrid;
    bool single;
};

}  // namespace aztectest
