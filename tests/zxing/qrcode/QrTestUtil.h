#pragma once
// Helpers for the QR Code reader tests: Zint-rendered module matrices and
// small bit-stream builders.

#include <cstdint>
#include <string>
#include <vector>

#include "support/SymbolRenderer.h"
#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"

namespace qrtest {

// Zint's module matrix of a rendered symbol as a bit matrix (set = dark).
inline zxing::Ref<zxing::BitMatrix> toModuleMatrix(const zovtest::RenderedSymbol& s) {
    zxing::Ref<zxing::BitMatrix> m(new zxing::BitMatrix(s.modulesWide, s.matrixRows));
    for (int y = 0; y < s.matrixRows; ++y)
        for (int x = 0; x < s.modulesWide; ++x)
            if (s.isDark(x, y)) m->set(x, y);
    return m;
}

inline zxing::Ref<zxing::BitMatrix> qrModules(const std::string& data, const zovtest::RenderOptions& opt = {}) {
    return toModuleMatrix(zovtest::render(zovtest::Symbology::QrCode, data, opt));
}

inline zovtest::RenderOptions qrOptions(char level, int version = 0, int mask = -1) {
    zovtest::RenderOptions o;
    o.moduleSize = 1;
    o.qrEcLevel = level;
    o.qrVersion = version;
    o.qrMask = mask;
    return o;
}

// Builds a bit stream most significant bit first, padded with zero bits to
// whole bytes.
class BitWriter {
public:
    BitWriter& put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) bitsOut.push_back(((value >> i) & 1u) != 0);
        return *this;
    }
    int size() const { return static_cast<int>(bitsOut.size()); }
    zxing::ArrayRef<char> bytes() const {
        int n = (size() + 7) / 8;
        zxing::ArrayRef<char> out(n);
        for (int i = 0; i < size(); ++i)
            if (bitsOut[static_cast<std::size_t>(i)]) out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
        return out;
    }

private:
    std::vector<bool> bitsOut;
};

inline std::string bytesOf(const zxing::ArrayRef<char>& a) {
    return a.empty() ? std::string() : std::string(a->values.begin(), a->values.end());
}

}  // namespace qrtest
