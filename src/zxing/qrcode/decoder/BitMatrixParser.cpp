/*
 * Reads the format information, version and raw codewords out of a sampled QR Code grid, either as
 * it stands or transposed. readCodewords drives the normal path: it fetches format and version,
 * unmasks the shared matrix in place and walks the data modules. To try the mirrored reading on
 * the same matrix, call remask, then setMirror(true), read version and format, call mirror, and
 * only then readCodewords. That order matters because copyBit honours isMirror while readCodewords
 * takes the matrix as it lies.
 */
#include "zxing/qrcode/decoder/BitMatrixParser.h"

#include "zxing/common/Exception.h"
#include "zxing/qrcode/decoder/DataMask.h"

namespace zxing::qrcode {

BitMatrixParser::BitMatrixParser(Ref<BitMatrix> bitMatrix) : bitMatrix(bitMatrix) {
    int dimension = bitMatrix->getHeight();
    // A matrix narrower than it is high would make the mask and the mirror
    // write outside it, so only square matrices are taken.
    if (dimension < 21 || (dimension & 0x03) != 1 || bitMatrix->getWidth() != dimension)
        throw ReaderException("Dimension must be 1 mod 4 and >= 21");
}

// Modules are packed 32 to an int, lowest bit first. With a row size of 2, module (37, 2) is bit 5
// of word 2 * 2 + 1 = 5. The bound covers the whole array and not the row, so x must stay below
// the width.
bool BitMatrixParser::moduleAt(std::size_t x, std::size_t y) const {
    const SmartArray<int>& words = *bitMatrix->getBits();
    std::size_t offset = y * static_cast<std::size_t>(bitMatrix->getRowSize()) + (x >> 5);
    if (offset >= static_cast<std::size_t>(words.size())) return false;
    return ((static_cast<unsigned int>(words.data()[offset]) >> (x & 0x1F)) & 1u) != 0;
}

// Appends one module as the new lowest bit, so the first module read ends up highest: dark, light,
// dark gives 5. In mirror mode the coordinates are swapped instead of the matrix.
int BitMatrixParser::copyBit(std::size_t i, std::size_t j, int versionBits) {
    bool bit = isMirror ? moduleAt(j, i) : moduleAt(i, j);
    return static_cast<int>((static_cast<unsigned int>(versionBits) << 1) | (bit ? 1u : 0u));
}

// A successful result is kept until setMirror clears it, so later calls do not touch the matrix,
// which may be unmasked by then.
Ref<FormatInformation> BitMatrixParser::readFormatInformation() {
    if (!parsedFormatInfo.empty()) return parsedFormatInfo;

    // Around the top-left finder pattern, skipping the timing patterns.
    int formatInfoBits1 = 0;
    // The 15 bits come as 6 + 3 + 6; (6, 8) and (8, 6) are left out as timing modules.
    for (int i = 0; i < 6; i++) formatInfoBits1 = copyBit(i, 8, formatInfoBits1);
    formatInfoBits1 = copyBit(7, 8, formatInfoBits1);
    formatInfoBits1 = copyBit(8, 8, formatInfoBits1);
    formatInfoBits1 = copyBit(8, 7, formatInfoBits1);
    for (int j = 5; j >= 0; j--) formatInfoBits1 = copyBit(8, j, formatInfoBits1);

    // Beside the top-right and below the bottom-left finder patterns.
    int dimension = bitMatrix->getHeight();
    // The second copy has 7 bits from column 8 and 8 from row 8. It stops at row dimension - 7
    // because the module above is the fixed dark one.
    int formatInfoBits2 = 0;
    int jMin = dimension - 7;
    for (int j = dimension - 1; j >= jMin; j--) formatInfoBits2 = copyBit(8, j, formatInfoBits2);
    for (int i = dimension - 8; i < dimension; i++) formatInfoBits2 = copyBit(i, 8, formatInfoBits2);

    parsedFormatInfo = FormatInformation::decodeFormatInformation(formatInfoBits1, formatInfoBits2);
    if (parsedFormatInfo.empty()) throw ReaderException("Could not decode format information");
    return parsedFormatInfo;
}

Version* BitMatrixParser::readVersion() {
    if (parsedVersion != nullptr) return parsedVersion;

    int dimension = bitMatrix->getHeight();
    int provisionalVersion = (dimension - 17) >> 2;
    // Below 45 modules a side the symbol carries no version word and the size alone decides: 41
    // gives (41 - 17) >> 2 = 6.
    if (dimension - 17 < 28) return Version::getVersionForNumber(provisionalVersion);

    // Left of the top-right finder pattern.
    int versionBits = 0;
    for (int j = 5; j >= 0; j--) {
        for (int i = dimension - 9; i >= dimension - 11; i--) versionBits = copyBit(i, j, versionBits);
    }
    parsedVersion = Version::decodeVersionInformation(static_cast<unsigned int>(versionBits));
    // A damaged word can land near another version's, so the decoded version must also fit the
    // matrix size before it is accepted; otherwise the second copy is tried.
    if (parsedVersion != nullptr && parsedVersion->getDimensionForVersion() == dimension) return parsedVersion;

    // Above the bottom-left finder pattern.
    versionBits = 0;
    // The same 18 bits in the same order, with rows and columns exchanged.
    for (int i = 5; i >= 0; i--) {
        for (int j = dimension - 9; j >= dimension - 11; j--) versionBits = copyBit(i, j, versionBits);
    }
    parsedVersion = Version::decodeVersionInformation(static_cast<unsigned int>(versionBits));
    if (parsedVersion != nullptr && parsedVersion->getDimensionForVersion() == dimension) return parsedVersion;
    throw ReaderException("Could not decode version");
}

ArrayRef<char> BitMatrixParser::readCodewords() {
    Ref<FormatInformation> formatInfo = readFormatInformation();
    Version* version = readVersion();

    DataMask& dataMask = DataMask::forReference(static_cast<int>(formatInfo->getDataMask()));
    int dimension = bitMatrix->getHeight();
    // Changes the matrix itself, so format and version are read before it. The mask is an
    // exclusive or: a second call without remask in between would put it back on.
    dataMask.unmaskBitMatrix(*bitMatrix, static_cast<std::size_t>(dimension));

    Ref<BitMatrix> functionPattern = version->buildFunctionPattern();
    // A version decoded from a damaged symbol still has this dimension
    // (readVersion checks it), so the pattern covers the whole matrix.
    int patternSide = functionPattern->getHeight();

    bool readingUp = true;
    int total = version->getTotalCodewords();
    ArrayRef<char> result(total);
    int resultOffset = 0;
    int currentByte = 0;
    int bitsRead = 0;
    // Column pairs from the right edge, skipping the vertical timing pattern.
    for (int x = dimension - 1; x > 0; x -= 2) {
        // Column 6 is all timing, so the pairs shift by one from here: (8, 7) is followed by (5,
        // 4), and the last is (1, 0).
        if (x == 6) x--;
        for (int counter = 0; counter < dimension; counter++) {
            int y = readingUp ? dimension - 1 - counter : counter;
            for (int col = 0; col < 2; col++) {
                int xx = x - col;
                // The bounds are tested first, so get is not called outside the pattern.
                bool function = xx >= patternSide || y >= patternSide || functionPattern->get(xx, y);
                if (function) continue;
                bitsRead++;
                currentByte <<= 1;
                if (moduleAt(static_cast<std::size_t>(xx), static_cast<std::size_t>(y))) currentByte |= 1;
                if (bitsRead == 8) {
                    // The offset keeps counting past the end without writing, which lets the final
                    // check notice too many codewords as well as too few.
                    if (resultOffset < total) result[resultOffset] = static_cast<char>(currentByte);
                    resultOffset++;
                    bitsRead = 0;
                    currentByte = 0;
                }
            }
        }
        readingUp = !readingUp;
    }
    // Fewer than 8 left-over bits are dropped: version 2 has 359 data modules, which is 44
    // codewords and 7 spare bits.
    if (resultOffset != total) throw ReaderException("Did not read all codewords");
    return result;
}

// Applying the same mask twice restores the matrix, so call this only after readCodewords has
// unmasked it, and before setMirror, which discards the format information needed here.
void BitMatrixParser::remask() {
    if (parsedFormatInfo.empty()) return;
    DataMask& dataMask = DataMask::forReference(static_cast<int>(parsedFormatInfo->getDataMask()));
    int dimension = bitMatrix->getHeight();
    dataMask.unmaskBitMatrix(*bitMatrix, static_cast<std::size_t>(dimension));
}

// Cached results belong to the orientation they were read in, so both are dropped.
void BitMatrixParser::setMirror(bool mirror) {
    parsedVersion = nullptr;
    parsedFormatInfo.reset(nullptr);
    isMirror = mirror;
}

void BitMatrixParser::mirror() {
    int width = bitMatrix->getWidth();
    int dimension = bitMatrix->getHeight();
    for (int x = 0; x < width; x++) {
        // Starting above the diagonal visits each pair once; a second visit would swap it back.
        // Flipping both modules of an unequal pair exchanges them.
        for (int y = x + 1; y < dimension; y++) {
            if (moduleAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y)) !=
                moduleAt(static_cast<std::size_t>(y), static_cast<std::size_t>(x))) {
                bitMatrix->flip(y, x);
                bitMatrix->flip(x, y);
            }
        }
    }
}

}  // namespace zxing::qrcode
