#pragma once
// Reads format information, version and codewords from a sampled QR Code
// module matrix (set bit = dark module). Reading the codewords unmasks the
// matrix in place; remask() puts the mask back, mirror() transposes it.

#include <cstddef>

#include "zxing/common/Array.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/qrcode/FormatInformation.h"
#include "zxing/qrcode/Version.h"

namespace zxing::qrcode {

class BitMatrixParser : public Counted {
public:
    // Throws zxing::ReaderException unless the matrix is square, at least
    // 21 modules high and its height is 1 mod 4.
    explicit BitMatrixParser(Ref<BitMatrix> bitMatrix);
    ~BitMatrixParser() override = default;

    Ref<FormatInformation> readFormatInformation();
    Version* readVersion();
    // The version's total codewords; leaves the matrix unmasked.
    ArrayRef<char> readCodewords();
    // Applies the remembered format information's mask again.
    void remask();
    // Forgets version and format information and sets the mirror flag.
    void setMirror(bool mirror);
    // Transposes the matrix in place.
    void mirror();

    // bits << 1 with the module at column i, row j (row i, column j when
    // mirrored) in bit 0.
    int copyBit(std::size_t i, std::size_t j, int versionBits);

private:
    // Module (x, y) read through the word layout; outside the storage is light.
    bool moduleAt(std::size_t x, std::size_t y) const;

    Ref<BitMatrix> bitMatrix;
    Version* parsedVersion = nullptr;
    Ref<FormatInformation> parsedFormatInfo;
    bool isMirror = false;
};

}  // namespace zxing::qrcode
