/*
 * Builds the table of forty QR Code versions when the program loads, then answers lookups in it by
 * version number, by symbol width in modules or by a possibly damaged version information word.
 * The shared state is VERSIONS: buildVersions fills it in ascending order, and the lookups index
 * it with the version number minus one. N_VERSIONS, the upper bound of those lookups, takes its
 * value from the same build, so until this file's statics are initialised it is zero and
 * getVersionForNumber throws. A version found this way gives the block structure per level and,
 * through buildFunctionPattern, a map of the modules without data.
 */
#include "zxing/qrcode/Version.h"

#include <climits>
#include <cstdarg>

#include "zxing/common/Exception.h"
#include "zxing/qrcode/FormatInformation.h"

namespace zxing::qrcode {

// The group must come from new and belong to nobody else, because the destructor deletes it.
// ecCodewords counts the error correction codewords of one block, not of the whole symbol.
ECBlocks::ECBlocks(int ecCodewords, ECB* ecBlocks) : ecCodewords(ecCodewords), ecBlocks(1, ecBlocks) {}

// For levels whose blocks come in two lengths. In the table below, blocks of the second group hold
// one data codeword more than those of the first, such as 15 and 16 for version 5 at level Q.
ECBlocks::ECBlocks(int ecCodewords, ECB* ecBlocks1, ECB* ecBlocks2) : ecCodewords(ecCodewords), ecBlocks(1, ecBlocks1) {
    ecBlocks.push_back(ecBlocks2);
}

// Copying is deleted in the header, so two objects cannot end up freeing the same groups.
ECBlocks::~ECBlocks() {
    for (ECB* b : ecBlocks) delete b;
}

// Entry i is the 18-bit information word of version i + 7; smaller versions carry no such word.
// The top six bits are the version number and the other twelve are check bits: 0x07C94 >> 12 is 7
// and 0x28C69 >> 12 is 40. The order must stay, because decodeVersionInformation derives the
// version from the index alone.
unsigned int Version::VERSION_DECODE_INFO[] = {
    0x07C94, 0x085BC, 0x09A99, 0x0A4D3, 0x0BBF6, 0x0C762, 0x0D847, 0x0E60D, 0x0F928, 0x10B78, 0x1145D, 0x12A17,
    0x13532, 0x149A6, 0x15683, 0x168C9, 0x177EC, 0x18EC4, 0x191E1, 0x1AFAB, 0x1B08E, 0x1CC1A, 0x1D33F, 0x1ED75,
    0x1F250, 0x209D5, 0x216F0, 0x228BA, 0x2379F, 0x24B0B, 0x2542E, 0x26A64, 0x27541, 0x28C69};
// Must equal the number of entries above, since the search loop has no other bound. The 34 words
// cover versions 7 to 40.
int Version::N_VERSION_DECODE_INFOS = 34;

// Entry v - 1 holds version v. This definition has to stay above that of N_VERSIONS: statics in
// one file are initialised from top to bottom, and the build appends to this vector.
std::vector<Ref<Version>> Version::VERSIONS;

// The codeword total is worked out from level L alone, because a version holds the same number of
// codewords at each level and only the split between data and correction changes. ecBlocks1 is
// therefore dereferenced here and must not be null.
Version::Version(int versionNumber, std::vector<int>* alignmentPatternCenters, ECBlocks* ecBlocks1, ECBlocks* ecBlocks2,
                 ECBlocks* ecBlocks3, ECBlocks* ecBlocks4)
    : versionNumber(versionNumber), alignmentPatternCenters(alignmentPatternCenters), ecBlocks(4), totalCodewords(0) {
    // The slots have to follow the ordinals of the error correction levels, since
    // getECBlocksForLevel indexes this vector with ordinal().
    ecBlocks[0] = ecBlocks1;
    ecBlocks[1] = ecBlocks2;
    ecBlocks[2] = ecBlocks3;
    ecBlocks[3] = ecBlocks4;
    int total = 0;
    int ecCodewords = ecBlocks1->getECCodewords();
    // Correction codewords are added once per block. Version 5 at level L gives 1 * (108 + 26) =
    // 134, and level Q would give the same: 2 * (15 + 18) + 2 * (16 + 18) = 134.
    for (ECB* ecBlock : ecBlocks1->getECBlocks())
        total += ecBlock->getCount() * (ecBlock->getDataCodewords() + ecCodewords);
    totalCodewords = total;
}

// The centres and the block structures are deleted here, so they must have been allocated with new
// and given to one Version only.
Version::~Version() {
    delete alignmentPatternCenters;
    for (ECBlocks* b : ecBlocks) delete b;
}

// The pointer is borrowed: VERSIONS keeps the reference that owns the object, so callers must not
// delete it.
Version* Version::getVersionForNumber(int versionNumber) {
    // The test has to precede the lookup, because version 0 would become a huge index once -1 is
    // cast to size_t.
    if (versionNumber < 1 || versionNumber > N_VERSIONS)
        throw ReaderException("versionNumber must be between 1 and 40");
    return VERSIONS[static_cast<std::size_t>(versionNumber - 1)].get();
}

// Inverts getDimensionForVersion, which is 17 + 4 * version. A dimension of 21 gives version 1 and
// 177 gives version 40.
Version* Version::getProvisionalVersionForDimension(int dimension) {
    if (dimension % 4 != 1) throw FormatException();
    int versionNumber = (dimension - 17) >> 2;
    // Both ends need a test even after the mod 4 check: 17 passes that check but would give
    // version 0, and 181 passes it but would give version 41.
    if (dimension - 17 < 4 || versionNumber > N_VERSIONS)
        throw ReaderException("versionNumber must be between 1 and 40");
    return VERSIONS[static_cast<std::size_t>(versionNumber - 1)].get();
}

// Finds the table word nearest to the bits read, counting differing bits. Any two valid words
// differ in at least 8 bits, so a word with up to 3 misread bits still has one nearest version.
Version* Version::decodeVersionInformation(unsigned int versionBits) {
    int bestDifference = INT_MAX;
    int bestVersion = 0;
    for (int i = 0; i < N_VERSION_DECODE_INFOS; i++) {
        unsigned int targetVersion = VERSION_DECODE_INFO[i];
        // An exact match ends the search at once. The offset 7 is the version of the first table
        // entry.
        if (targetVersion == versionBits) return getVersionForNumber(i + 7);
        int bitsDifference = FormatInformation::numBitsDiffering(static_cast<int>(versionBits),
                                                                 static_cast<int>(targetVersion));
        // The strict comparison keeps the lower version on a tie. Two words can only tie at 4 bits
        // or more, which the limit below refuses, so a tie never decides a result.
        if (bitsDifference < bestDifference) {
            bestVersion = i + 7;
            bestDifference = bitsDifference;
        }
    }
    // For example, 0x07C97 differs from 0x07C94 in two bits and is taken as version 7. With more
    // than 3 differing bits the caller gets null, and readVersion then turns to the other copy in
    // the symbol.
    if (bestDifference <= 3) return getVersionForNumber(bestVersion);
    return nullptr;
}

// A set module here means "not data", whatever its colour in the symbol; readCodewords skips these
// positions. The regions must cover the function modules exactly, or the codeword count goes
// wrong. For version 1, 441 modules less 225 in the finder areas and 8 timing modules leave 208,
// which is 26 codewords of 8 bits.
Ref<BitMatrix> Version::buildFunctionPattern() {
    int dimension = getDimensionForVersion();
    Ref<BitMatrix> functionPattern(new BitMatrix(dimension));

    // Finder patterns with separators and format information.
    functionPattern->setRegion(0, 0, 9, 9);
    // The arguments are left, top, width and height. This area is 8 wide because its separator
    // lies on the left, and 9 high to take in the format bits of row 8. The bottom-left area is
    // its transpose and also covers the fixed dark module at column 8, row dimension - 8.
    functionPattern->setRegion(dimension - 8, 0, 8, 9);
    functionPattern->setRegion(0, dimension - 8, 9, 8);

    // Alignment patterns, except where they would overlap the finders.
    std::size_t max = alignmentPatternCenters->size();
    // Version 1 has no centres, so max is 0 and the body is not entered; max - 1 therefore cannot
    // wrap around.
    for (std::size_t x = 0; x < max; x++) {
        // A pattern is 5 x 5 modules, so it starts two modules before its centre. x selects the
        // row and y the column.
        int i = (*alignmentPatternCenters)[x] - 2;
        for (std::size_t y = 0; y < max; y++) {
            // Drops the top-left, top-right and bottom-left combinations. Version 7 has 3 centres,
            // hence 9 combinations and 6 patterns; version 2 keeps only the one at (18, 18).
            // Patterns centred on row or column 6 overlap the timing lines, where setting a module
            // twice changes nothing.
            if ((x == 0 && (y == 0 || y == max - 1)) || (x == max - 1 && y == 0)) continue;
            functionPattern->setRegion((*alignmentPatternCenters)[y] - 2, i, 5, 5);
        }
    }

    // Timing patterns.
    functionPattern->setRegion(6, 9, 1, dimension - 17);
    // Both lines fill the gap between the finder areas, modules 9 to dimension - 9. That is
    // dimension - 17 modules, or 4 for version 1.
    functionPattern->setRegion(9, 6, dimension - 17, 1);

    // The two 18-module blocks sit directly against the finder areas. In version 7, with 45
    // modules a side, they take columns 34 to 36 and, transposed, rows 34 to 36.
    if (versionNumber > 6) {
        // Version information blocks.
        functionPattern->setRegion(dimension - 11, 0, 3, 6);
        functionPattern->setRegion(0, dimension - 11, 6, 3);
    }
    return functionPattern;
}

// The first argument is the count, not an element: intArray(3, 6, 22, 38) holds 6, 22 and 38. The
// compiler does not check the count, and passing fewer than n ints is undefined behaviour. The
// caller owns the vector.
std::vector<int>* intArray(std::size_t n, ...) {
    va_list ap;
    va_start(ap, n);
    // With n = 0 the vector is empty but not null, which matters because buildFunctionPattern
    // dereferences the centres of version 1 too.
    auto* result = new std::vector<int>(n);
    for (std::size_t i = 0; i < n; i++) (*result)[i] = va_arg(ap, int);
    va_end(ap);
    return result;
}

// Entries must be appended in version order, since lookups go by position and not by
// versionNumber. When changing an entry, check that count * (data + correction), summed over the
// groups, is equal at its four levels; the constructor does not test this. A second call would
// append the versions again.
int Version::buildVersions() {
    // Alignment-pattern centres (ISO/IEC 18004 Annex E) and error-correction
    // blocks (Table 9), levels in the order L, M, Q, H.
    VERSIONS.push_back(Ref<Version>(new Version(1, intArray(0),
        new ECBlocks(7, new ECB(1, 19)),
        new ECBlocks(10, new ECB(1, 16)),
        new ECBlocks(13, new ECB(1, 13)),
        new ECBlocks(17, new ECB(1, 9)))));
    // The first centre is 6 from here on and the last is the dimension less 7, here 25 - 7 = 18.
    VERSIONS.push_back(Ref<Version>(new Version(2, intArray(2, 6, 18),
        new ECBlocks(10, new ECB(1, 34)),
        new ECBlocks(16, new ECB(1, 28)),
        new ECBlocks(22, new ECB(1, 22)),
        new ECBlocks(28, new ECB(1, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(3, intArray(2, 6, 22),
        new ECBlocks(15, new ECB(1, 55)),
        new ECBlocks(26, new ECB(1, 44)),
        new ECBlocks(18, new ECB(2, 17)),
        new ECBlocks(22, new ECB(2, 13)))));
    // Shows how the levels share one total: 1 * (80 + 20), 2 * (32 + 18), 2 * (24 + 26) and 4 * (9
    // + 16) are each 100 codewords, but the data part falls from 80 to 64, 48 and 36.
    VERSIONS.push_back(Ref<Version>(new Version(4, intArray(2, 6, 26),
        new ECBlocks(20, new ECB(1, 80)),
        new ECBlocks(18, new ECB(2, 32)),
        new ECBlocks(26, new ECB(2, 24)),
        new ECBlocks(16, new ECB(4, 9)))));
    VERSIONS.push_back(Ref<Version>(new Version(5, intArray(2, 6, 30),
        new ECBlocks(26, new ECB(1, 108)),
        new ECBlocks(24, new ECB(2, 43)),
        new ECBlocks(18, new ECB(2, 15), new ECB(2, 16)),
        new ECBlocks(22, new ECB(2, 11), new ECB(2, 12)))));
    VERSIONS.push_back(Ref<Version>(new Version(6, intArray(2, 6, 34),
        new ECBlocks(18, new ECB(2, 68)),
        new ECBlocks(16, new ECB(4, 27)),
        new ECBlocks(24, new ECB(4, 19)),
        new ECBlocks(28, new ECB(4, 15)))));
    // The first version with information blocks and with a centre between the outer two. Level H
    // gives 4 * (13 + 26) + 1 * (14 + 26) = 196 codewords, as does level L with 2 * (78 + 20).
    VERSIONS.push_back(Ref<Version>(new Version(7, intArray(3, 6, 22, 38),
        new ECBlocks(20, new ECB(2, 78)),
        new ECBlocks(18, new ECB(4, 31)),
        new ECBlocks(18, new ECB(2, 14), new ECB(4, 15)),
        new ECBlocks(26, new ECB(4, 13), new ECB(1, 14)))));
    VERSIONS.push_back(Ref<Version>(new Version(8, intArray(3, 6, 24, 42),
        new ECBlocks(24, new ECB(2, 97)),
        new ECBlocks(22, new ECB(2, 38), new ECB(2, 39)),
        new ECBlocks(22, new ECB(4, 18), new ECB(2, 19)),
        new ECBlocks(26, new ECB(4, 14), new ECB(2, 15)))));
    VERSIONS.push_back(Ref<Version>(new Version(9, intArray(3, 6, 26, 46),
        new ECBlocks(30, new ECB(2, 116)),
        new ECBlocks(22, new ECB(3, 36), new ECB(2, 37)),
        new ECBlocks(20, new ECB(4, 16), new ECB(4, 17)),
        new ECBlocks(24, new ECB(4, 12), new ECB(4, 13)))));
    VERSIONS.push_back(Ref<Version>(new Version(10, intArray(3, 6, 28, 50),
        new ECBlocks(18, new ECB(2, 68), new ECB(2, 69)),
        new ECBlocks(26, new ECB(4, 43), new ECB(1, 44)),
        new ECBlocks(24, new ECB(6, 19), new ECB(2, 20)),
        new ECBlocks(28, new ECB(6, 15), new ECB(2, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(11, intArray(3, 6, 30, 54),
        new ECBlocks(20, new ECB(4, 81)),
        new ECBlocks(30, new ECB(1, 50), new ECB(4, 51)),
        new ECBlocks(28, new ECB(4, 22), new ECB(4, 23)),
        new ECBlocks(24, new ECB(3, 12), new ECB(8, 13)))));
    VERSIONS.push_back(Ref<Version>(new Version(12, intArray(3, 6, 32, 58),
        new ECBlocks(24, new ECB(2, 92), new ECB(2, 93)),
        new ECBlocks(22, new ECB(6, 36), new ECB(2, 37)),
        new ECBlocks(26, new ECB(4, 20), new ECB(6, 21)),
        new ECBlocks(28, new ECB(7, 14), new ECB(4, 15)))));
    VERSIONS.push_back(Ref<Version>(new Version(13, intArray(3, 6, 34, 62),
        new ECBlocks(26, new ECB(4, 107)),
        new ECBlocks(22, new ECB(8, 37), new ECB(1, 38)),
        new ECBlocks(24, new ECB(8, 20), new ECB(4, 21)),
        new ECBlocks(22, new ECB(12, 11), new ECB(4, 12)))));
    // Four centres from here to version 20: 16 combinations less 3 corners make 13 alignment
    // patterns.
    VERSIONS.push_back(Ref<Version>(new Version(14, intArray(4, 6, 26, 46, 66),
        new ECBlocks(30, new ECB(3, 115), new ECB(1, 116)),
        new ECBlocks(24, new ECB(4, 40), new ECB(5, 41)),
        new ECBlocks(20, new ECB(11, 16), new ECB(5, 17)),
        new ECBlocks(24, new ECB(11, 12), new ECB(5, 13)))));
    VERSIONS.push_back(Ref<Version>(new Version(15, intArray(4, 6, 26, 48, 70),
        new ECBlocks(22, new ECB(5, 87), new ECB(1, 88)),
        new ECBlocks(24, new ECB(5, 41), new ECB(5, 42)),
        new ECBlocks(30, new ECB(5, 24), new ECB(7, 25)),
        new ECBlocks(24, new ECB(11, 12), new ECB(7, 13)))));
    VERSIONS.push_back(Ref<Version>(new Version(16, intArray(4, 6, 26, 50, 74),
        new ECBlocks(24, new ECB(5, 98), new ECB(1, 99)),
        new ECBlocks(28, new ECB(7, 45), new ECB(3, 46)),
        new ECBlocks(24, new ECB(15, 19), new ECB(2, 20)),
        new ECBlocks(30, new ECB(3, 15), new ECB(13, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(17, intArray(4, 6, 30, 54, 78),
        new ECBlocks(28, new ECB(1, 107), new ECB(5, 108)),
        new ECBlocks(28, new ECB(10, 46), new ECB(1, 47)),
        new ECBlocks(28, new ECB(1, 22), new ECB(15, 23)),
        new ECBlocks(28, new ECB(2, 14), new ECB(17, 15)))));
    VERSIONS.push_back(Ref<Version>(new Version(18, intArray(4, 6, 30, 56, 82),
        new ECBlocks(30, new ECB(5, 120), new ECB(1, 121)),
        new ECBlocks(26, new ECB(9, 43), new ECB(4, 44)),
        new ECBlocks(28, new ECB(17, 22), new ECB(1, 23)),
        new ECBlocks(28, new ECB(2, 14), new ECB(19, 15)))));
    VERSIONS.push_back(Ref<Version>(new Version(19, intArray(4, 6, 30, 58, 86),
        new ECBlocks(28, new ECB(3, 113), new ECB(4, 114)),
        new ECBlocks(26, new ECB(3, 44), new ECB(11, 45)),
        new ECBlocks(26, new ECB(17, 21), new ECB(4, 22)),
        new ECBlocks(26, new ECB(9, 13), new ECB(16, 14)))));
    VERSIONS.push_back(Ref<Version>(new Version(20, intArray(4, 6, 34, 62, 90),
        new ECBlocks(28, new ECB(3, 107), new ECB(5, 108)),
        new ECBlocks(26, new ECB(3, 41), new ECB(13, 42)),
        new ECBlocks(30, new ECB(15, 24), new ECB(5, 25)),
        new ECBlocks(28, new ECB(15, 15), new ECB(10, 16)))));
    // Five centres from here to version 27, which makes 22 alignment patterns.
    VERSIONS.push_back(Ref<Version>(new Version(21, intArray(5, 6, 28, 50, 72, 94),
        new ECBlocks(28, new ECB(4, 116), new ECB(4, 117)),
        new ECBlocks(26, new ECB(17, 42)),
        new ECBlocks(28, new ECB(17, 22), new ECB(6, 23)),
        new ECBlocks(30, new ECB(19, 16), new ECB(6, 17)))));
    VERSIONS.push_back(Ref<Version>(new Version(22, intArray(5, 6, 26, 50, 74, 98),
        new ECBlocks(28, new ECB(2, 111), new ECB(7, 112)),
        new ECBlocks(28, new ECB(17, 46)),
        new ECBlocks(30, new ECB(7, 24), new ECB(16, 25)),
        new ECBlocks(24, new ECB(34, 13)))));
    VERSIONS.push_back(Ref<Version>(new Version(23, intArray(5, 6, 30, 54, 78, 102),
        new ECBlocks(30, new ECB(4, 121), new ECB(5, 122)),
        new ECBlocks(28, new ECB(4, 47), new ECB(14, 48)),
        new ECBlocks(30, new ECB(11, 24), new ECB(14, 25)),
        new ECBlocks(30, new ECB(16, 15), new ECB(14, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(24, intArray(5, 6, 28, 54, 80, 106),
        new ECBlocks(30, new ECB(6, 117), new ECB(4, 118)),
        new ECBlocks(28, new ECB(6, 45), new ECB(14, 46)),
        new ECBlocks(30, new ECB(11, 24), new ECB(16, 25)),
        new ECBlocks(30, new ECB(30, 16), new ECB(2, 17)))));
    VERSIONS.push_back(Ref<Version>(new Version(25, intArray(5, 6, 32, 58, 84, 110),
        new ECBlocks(26, new ECB(8, 106), new ECB(4, 107)),
        new ECBlocks(28, new ECB(8, 47), new ECB(13, 48)),
        new ECBlocks(30, new ECB(7, 24), new ECB(22, 25)),
        new ECBlocks(30, new ECB(22, 15), new ECB(13, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(26, intArray(5, 6, 30, 58, 86, 114),
        new ECBlocks(28, new ECB(10, 114), new ECB(2, 115)),
        new ECBlocks(28, new ECB(19, 46), new ECB(4, 47)),
        new ECBlocks(28, new ECB(28, 22), new ECB(6, 23)),
        new ECBlocks(30, new ECB(33, 16), new ECB(4, 17)))));
    VERSIONS.push_back(Ref<Version>(new Version(27, intArray(5, 6, 34, 62, 90, 118),
        new ECBlocks(30, new ECB(8, 122), new ECB(4, 123)),
        new ECBlocks(28, new ECB(22, 45), new ECB(3, 46)),
        new ECBlocks(30, new ECB(8, 23), new ECB(26, 24)),
        new ECBlocks(30, new ECB(12, 15), new ECB(28, 16)))));
    // Six centres from here to version 34, which makes 33 alignment patterns.
    VERSIONS.push_back(Ref<Version>(new Version(28, intArray(6, 6, 26, 50, 74, 98, 122),
        new ECBlocks(30, new ECB(3, 117), new ECB(10, 118)),
        new ECBlocks(28, new ECB(3, 45), new ECB(23, 46)),
        new ECBlocks(30, new ECB(4, 24), new ECB(31, 25)),
        new ECBlocks(30, new ECB(11, 15), new ECB(31, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(29, intArray(6, 6, 30, 54, 78, 102, 126),
        new ECBlocks(30, new ECB(7, 116), new ECB(7, 117)),
        new ECBlocks(28, new ECB(21, 45), new ECB(7, 46)),
        new ECBlocks(30, new ECB(1, 23), new ECB(37, 24)),
        new ECBlocks(30, new ECB(19, 15), new ECB(26, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(30, intArray(6, 6, 26, 52, 78, 104, 130),
        new ECBlocks(30, new ECB(5, 115), new ECB(10, 116)),
        new ECBlocks(28, new ECB(19, 47), new ECB(10, 48)),
        new ECBlocks(30, new ECB(15, 24), new ECB(25, 25)),
        new ECBlocks(30, new ECB(23, 15), new ECB(25, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(31, intArray(6, 6, 30, 56, 82, 108, 134),
        new ECBlocks(30, new ECB(13, 115), new ECB(3, 116)),
        new ECBlocks(28, new ECB(2, 46), new ECB(29, 47)),
        new ECBlocks(30, new ECB(42, 24), new ECB(1, 25)),
        new ECBlocks(30, new ECB(23, 15), new ECB(28, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(32, intArray(6, 6, 34, 60, 86, 112, 138),
        new ECBlocks(30, new ECB(17, 115)),
        new ECBlocks(28, new ECB(10, 46), new ECB(23, 47)),
        new ECBlocks(30, new ECB(10, 24), new ECB(35, 25)),
        new ECBlocks(30, new ECB(19, 15), new ECB(35, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(33, intArray(6, 6, 30, 58, 86, 114, 142),
        new ECBlocks(30, new ECB(17, 115), new ECB(1, 116)),
        new ECBlocks(28, new ECB(14, 46), new ECB(21, 47)),
        new ECBlocks(30, new ECB(29, 24), new ECB(19, 25)),
        new ECBlocks(30, new ECB(11, 15), new ECB(46, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(34, intArray(6, 6, 34, 62, 90, 118, 146),
        new ECBlocks(30, new ECB(13, 115), new ECB(6, 116)),
        new ECBlocks(28, new ECB(14, 46), new ECB(23, 47)),
        new ECBlocks(30, new ECB(44, 24), new ECB(7, 25)),
        new ECBlocks(30, new ECB(59, 16), new ECB(1, 17)))));
    // Seven centres from here to version 40, which makes 46 alignment patterns.
    VERSIONS.push_back(Ref<Version>(new Version(35, intArray(7, 6, 30, 54, 78, 102, 126, 150),
        new ECBlocks(30, new ECB(12, 121), new ECB(7, 122)),
        new ECBlocks(28, new ECB(12, 47), new ECB(26, 48)),
        new ECBlocks(30, new ECB(39, 24), new ECB(14, 25)),
        new ECBlocks(30, new ECB(22, 15), new ECB(41, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(36, intArray(7, 6, 24, 50, 76, 102, 128, 154),
        new ECBlocks(30, new ECB(6, 121), new ECB(14, 122)),
        new ECBlocks(28, new ECB(6, 47), new ECB(34, 48)),
        new ECBlocks(30, new ECB(46, 24), new ECB(10, 25)),
        new ECBlocks(30, new ECB(2, 15), new ECB(64, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(37, intArray(7, 6, 28, 54, 80, 106, 132, 158),
        new ECBlocks(30, new ECB(17, 122), new ECB(4, 123)),
        new ECBlocks(28, new ECB(29, 46), new ECB(14, 47)),
        new ECBlocks(30, new ECB(49, 24), new ECB(10, 25)),
        new ECBlocks(30, new ECB(24, 15), new ECB(46, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(38, intArray(7, 6, 32, 58, 84, 110, 136, 162),
        new ECBlocks(30, new ECB(4, 122), new ECB(18, 123)),
        new ECBlocks(28, new ECB(13, 46), new ECB(32, 47)),
        new ECBlocks(30, new ECB(48, 24), new ECB(14, 25)),
        new ECBlocks(30, new ECB(42, 15), new ECB(32, 16)))));
    VERSIONS.push_back(Ref<Version>(new Version(39, intArray(7, 6, 26, 54, 82, 110, 138, 166),
        new ECBlocks(30, new ECB(20, 117), new ECB(4, 118)),
        new ECBlocks(28, new ECB(40, 47), new ECB(7, 48)),
        new ECBlocks(30, new ECB(43, 24), new ECB(22, 25)),
        new ECBlocks(30, new ECB(10, 15), new ECB(67, 16)))));
    // The largest symbol: 177 modules a side and 19 * (118 + 30) + 6 * (119 + 30) = 3706
    // codewords.
    VERSIONS.push_back(Ref<Version>(new Version(40, intArray(7, 6, 30, 58, 86, 114, 142, 170),
        new ECBlocks(30, new ECB(19, 118), new ECB(6, 119)),
        new ECBlocks(28, new ECB(18, 47), new ECB(31, 48)),
        new ECBlocks(30, new ECB(34, 24), new ECB(34, 25)),
        new ECBlocks(30, new ECB(20, 15), new ECB(61, 16)))));
    // This size becomes N_VERSIONS, so the range checks follow the number of entries built.
    return static_cast<int>(VERSIONS.size());
}

// The initialiser is what triggers the build. Static initialisers in other source files have no
// fixed order relative to this one and should not look up versions.
int N_VERSIONS = Version::buildVersions();

}  // namespace zxing::qrcode
