// Versions, error-correction levels and format information.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QrTestUtil.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/ErrorCorrectionLevel.h"
#include "zxing/qrcode/FormatInformation.h"
#include "zxing/qrcode/Version.h"

namespace qr_version_test {

using namespace zxing;
using namespace zxing::qrcode;

namespace {

// Standard number of codewords of versions 1 to 40.
const int kTotalCodewords[40] = {26,   44,   70,   100,  134,  172,  196,  242,  292,  346,  404,  466,  532,  581,
                                 655,  733,  815,  901,  991,  1085, 1156, 1258, 1364, 1474, 1588, 1706, 1828, 1921,
                                 2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};

// Remainder bits left after the last codeword.
int remainderBits(int v) {
    // These counts close the sum in FunctionPatternLeavesExactlyTheCodewordModules: the modules
    // outside the function patterns are eight per codeword plus this remainder. Version 2 has 44
    // codewords, so 8 * 44 + 7 = 359 modules must stay clear.
    if (v == 1) return 0;
    if (v <= 6) return 7;
    if (v <= 13) return 0;
    if (v <= 20) return 3;
    if (v <= 27) return 4;
    if (v <= 34) return 3;
    return 0;
}

// Listed in ordinal order, which differs from the order of the format bits (L is 1, M is 0, Q is
// 3, H is 2). The entries point at the shared level objects, so nothing here owns or frees them.
ErrorCorrectionLevel* const kLevels[4] = {&ErrorCorrectionLevel::L, &ErrorCorrectionLevel::M,
                                          &ErrorCorrectionLevel::Q, &ErrorCorrectionLevel::H};

// Polynomial remainder of value * x^(degree of generator) over GF(2).
unsigned int bchRemainder(unsigned int value, unsigned int generator, int genDegree) {
    // The shift makes room for the check bits below the value. The value must fit in 32 -
    // genDegree bits, otherwise its top bits are lost.
    unsigned int r = value << genDegree;
    // Long division from the top bit down: each set bit is cancelled by the generator aligned
    // under it, so the generator's highest set bit must be bit genDegree. For version 7 with
    // 0x1F25 and degree 12, r starts as 0x7000; bit 14 is set, and 0x7000 ^ 0x7C94 leaves 0x0C94,
    // where no bit from 12 upwards remains.
    for (int bit = 31; bit >= genDegree; --bit)
        if (r & (1u << bit)) r ^= generator << (bit - genDegree);
    // The result is below 1 << genDegree, so callers can OR it under the shifted value without
    // disturbing it.
    return r;
}

// A run of equal blocks: count of them, each carrying data data codewords. Error-correction
// codewords are not included in data.
struct Group {
    int count;
    int data;
};
// The expected layout of one version at one level. ec is per block and the same for every group,
// so {18, {{2, 15}, {2, 16}}} stands for 2 * (15 + 18) + 2 * (16 + 18) = 134 codewords, the total
// of version 5.
struct LevelRow {
    int ec;
    std::vector<Group> groups;
};

// Compares one level of a version with its expected row, group by group and in order. A fatal
// assertion in here only leaves this helper; the calling test goes on to its next row.
void expectLevel(Version* v, ErrorCorrectionLevel& level, const LevelRow& row) {
    ECBlocks& b = v->getECBlocksForLevel(level);
    EXPECT_EQ(b.getECCodewords(), row.ec) << "version " << v->getVersionNumber() << " level " << level.name();
    // Must be fatal: the loop below indexes both lists with the same i, and a shorter list in the
    // version would be read past its end.
    ASSERT_EQ(b.getECBlocks().size(), row.groups.size());
    for (std::size_t i = 0; i < row.groups.size(); ++i) {
        EXPECT_EQ(b.getECBlocks()[i]->getCount(), row.groups[i].count);
        EXPECT_EQ(b.getECBlocks()[i]->getDataCodewords(), row.groups[i].data);
    }
}

}  // namespace

// Pins two separate numberings: ordinal() follows rising strength, while bits() is the two-bit
// value stored in the format information. Mixing them up would swap L with M and Q with H.
TEST(ErrorCorrectionLevel, FourLevelsAndTheirBits) {
    EXPECT_EQ(ErrorCorrectionLevel::L.ordinal(), 0);
    EXPECT_EQ(ErrorCorrectionLevel::M.ordinal(), 1);
    EXPECT_EQ(ErrorCorrectionLevel::Q.ordinal(), 2);
    EXPECT_EQ(ErrorCorrectionLevel::H.ordinal(), 3);
    EXPECT_EQ(ErrorCorrectionLevel::L.bits(), 1);
    EXPECT_EQ(ErrorCorrectionLevel::M.bits(), 0);
    EXPECT_EQ(ErrorCorrectionLevel::Q.bits(), 3);
    EXPECT_EQ(ErrorCorrectionLevel::H.bits(), 2);
    // The level is used directly where a string is expected, so this checks the implicit
    // conversion rather than name().
    const std::string& name = ErrorCorrectionLevel::Q;
    EXPECT_EQ(name, "Q");
    EXPECT_EQ(ErrorCorrectionLevel::H.name(), "H");
    // Addresses are compared, not contents: forBits must hand back the shared level objects
    // themselves. Other tests here identify levels by address too.
    EXPECT_EQ(&ErrorCorrectionLevel::forBits(0), &ErrorCorrectionLevel::M);
    EXPECT_EQ(&ErrorCorrectionLevel::forBits(1), &ErrorCorrectionLevel::L);
    EXPECT_EQ(&ErrorCorrectionLevel::forBits(2), &ErrorCorrectionLevel::H);
    EXPECT_EQ(&ErrorCorrectionLevel::forBits(3), &ErrorCorrectionLevel::Q);
    // The bad values lie just below, just above and far above the valid range 0 to 3. If a call
    // returns normally, FAIL() ends the test at once and the remaining values are not tried.
    for (int bad : {-1, 4, 100}) {
        try {
            ErrorCorrectionLevel::forBits(bad);
            FAIL() << bad;
        } catch (const ReaderException& e) {
            EXPECT_STREQ(e.what(), "Ellegal error correction level bits");
        }
    }
}

// Literal rows from both ends of the table and from between, including version 1, which has no
// alignment patterns, and version 7, the first with version information. They catch a wrong split
// into blocks that still adds up to the right total, which the sum test below cannot see.
TEST(Version, CheckRowsOfTheTable) {
    Version* v1 = Version::getVersionForNumber(1);
    EXPECT_TRUE(v1->getAlignmentPatternCenters().empty());
    EXPECT_EQ(v1->getTotalCodewords(), 26);
    expectLevel(v1, ErrorCorrectionLevel::L, {7, {{1, 19}}});
    expectLevel(v1, ErrorCorrectionLevel::M, {10, {{1, 16}}});
    expectLevel(v1, ErrorCorrectionLevel::Q, {13, {{1, 13}}});
    expectLevel(v1, ErrorCorrectionLevel::H, {17, {{1, 9}}});

    Version* v5 = Version::getVersionForNumber(5);
    EXPECT_EQ(v5->getAlignmentPatternCenters(), (std::vector<int>{6, 30}));
    EXPECT_EQ(v5->getTotalCodewords(), 134);
    expectLevel(v5, ErrorCorrectionLevel::L, {26, {{1, 108}}});
    expectLevel(v5, ErrorCorrectionLevel::M, {24, {{2, 43}}});
    expectLevel(v5, ErrorCorrectionLevel::Q, {18, {{2, 15}, {2, 16}}});
    expectLevel(v5, ErrorCorrectionLevel::H, {22, {{2, 11}, {2, 12}}});

    Version* v7 = Version::getVersionForNumber(7);
    EXPECT_EQ(v7->getAlignmentPatternCenters(), (std::vector<int>{6, 22, 38}));
    EXPECT_EQ(v7->getTotalCodewords(), 196);
    expectLevel(v7, ErrorCorrectionLevel::L, {20, {{2, 78}}});
    expectLevel(v7, ErrorCorrectionLevel::M, {18, {{4, 31}}});
    expectLevel(v7, ErrorCorrectionLevel::Q, {18, {{2, 14}, {4, 15}}});
    expectLevel(v7, ErrorCorrectionLevel::H, {26, {{4, 13}, {1, 14}}});

    Version* v40 = Version::getVersionForNumber(40);
    EXPECT_EQ(v40->getAlignmentPatternCenters(), (std::vector<int>{6, 30, 58, 86, 114, 142, 170}));
    EXPECT_EQ(v40->getTotalCodewords(), 3706);
    expectLevel(v40, ErrorCorrectionLevel::L, {30, {{19, 118}, {6, 119}}});
    expectLevel(v40, ErrorCorrectionLevel::M, {28, {{18, 47}, {31, 48}}});
    expectLevel(v40, ErrorCorrectionLevel::Q, {30, {{34, 24}, {34, 25}}});
    expectLevel(v40, ErrorCorrectionLevel::H, {30, {{20, 15}, {61, 16}}});
}

TEST(Version, EveryLevelSumsToTheStandardTotal) {
    ASSERT_EQ(N_VERSIONS, 40);
    // Checked before the loop so that a table of the wrong size stops the test before any version
    // is looked up.
    ASSERT_EQ(Version::VERSIONS.size(), 40u);
    for (int n = 1; n <= 40; ++n) {
        Version* v = Version::getVersionForNumber(n);
        EXPECT_EQ(v->getVersionNumber(), n);
        EXPECT_EQ(v->getDimensionForVersion(), 17 + 4 * n);
        EXPECT_EQ(v->getTotalCodewords(), kTotalCodewords[n - 1]) << "version " << n;
        for (ErrorCorrectionLevel* level : kLevels) {
            ECBlocks& b = v->getECBlocksForLevel(*level);
            int sum = 0;
            auto& groups = b.getECBlocks();
            ASSERT_GE(groups.size(), 1u);
            ASSERT_LE(groups.size(), 2u);
            // Error-correction codewords are counted once per block, not once per group. Version
            // 40 at level L gives 19 * (118 + 30) + 6 * (119 + 30) = 3706.
            for (ECB* g : groups) sum += g->getCount() * (g->getDataCodewords() + b.getECCodewords());
            EXPECT_EQ(sum, kTotalCodewords[n - 1]) << "version " << n << " level " << level->name();
            // When the data does not divide evenly, the longer blocks come second and hold exactly
            // one more data codeword. Swapping the two groups keeps the sum but fails here.
            if (groups.size() == 2) {
                EXPECT_EQ(groups[1]->getDataCodewords(), groups[0]->getDataCodewords() + 1);
            }
        }
    }
}

TEST(Version, AlignmentCentresAscendAndEndSixFromTheEdge) {
    // Starts at 2 because version 1 has an empty list, which neither the count formula nor front()
    // and back() would suit.
    for (int n = 2; n <= 40; ++n) {
        Version* v = Version::getVersionForNumber(n);
        const std::vector<int>& c = v->getAlignmentPatternCenters();
        // Integer division adds one centre every seven versions: version 2 has 2, version 7 has 3
        // and version 40 has 7. The check is fatal because front() and back() need a list that is
        // not empty.
        ASSERT_EQ(c.size(), static_cast<std::size_t>(n / 7 + 2)) << n;
        EXPECT_EQ(c.front(), 6);
        // The last centre is six modules in from the last index, d - 1. Version 7 is 45 modules
        // wide, so its last centre is 38.
        EXPECT_EQ(c.back(), v->getDimensionForVersion() - 7) << n;
        for (std::size_t i = 1; i < c.size(); ++i) {
            EXPECT_GT(c[i], c[i - 1]);
            // Even coordinates let patterns centred on row or column 6 agree with the timing
            // pattern, whose even modules are dark.
            EXPECT_EQ(c[i] % 2, 0) << n;
        }
        // All steps after the first are equal.
        for (std::size_t i = 2; i + 1 < c.size(); ++i) EXPECT_EQ(c[i + 1] - c[i], c[i] - c[i - 1]) << n;
    }
}

TEST(Version, AlignmentCentresMatchZintSymbols) {
    // The centre of every alignment pattern is dark, its 3x3 ring light and
    // its 5x5 ring dark, in Zint's own symbols.
    for (int n = 2; n <= 40; ++n) {
        // The version is forced, so a single character still yields a symbol of the full size,
        // with one matrix cell per module.
        Ref<BitMatrix> m = qrtest::qrModules("A", qrtest::qrOptions('L', n));
        Version* v = Version::getVersionForNumber(n);
        // Fatal because the centres below are used as matrix coordinates and are only meaningful
        // if the sizes agree.
        ASSERT_EQ(m->getWidth(), v->getDimensionForVersion());
        const std::vector<int>& c = v->getAlignmentPatternCenters();
        std::size_t last = c.size() - 1;
        for (std::size_t a = 0; a < c.size(); ++a)
            for (std::size_t b = 0; b < c.size(); ++b) {
                // These three grid corners are covered by the finder patterns and carry no
                // alignment pattern. The fourth, bottom-right, does and is checked; version 7 thus
                // has 9 - 3 = 6 patterns.
                if ((a == 0 && b == 0) || (a == 0 && b == last) || (a == last && b == 0)) continue;
                int cx = c[b], cy = c[a];
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        // The larger of the two offsets numbers the square rings: 0 is the centre,
                        // 1 the light ring, 2 the dark outer ring. An offset of (2, -1) is in ring
                        // 2 and must be dark.
                        int ring = std::max(std::abs(dx), std::abs(dy));
                        bool dark = ring != 1;
                        ASSERT_EQ(m->get(cx + dx, cy + dy), dark) << "version " << n << " centre " << cx << "," << cy;
                    }
            }
    }
}

TEST(Version, NumberAndDimensionLookups) {
    EXPECT_EQ(Version::getVersionForNumber(1)->getVersionNumber(), 1);
    EXPECT_EQ(Version::getVersionForNumber(40)->getVersionNumber(), 40);
    for (int bad : {0, 41, -5}) {
        try {
            Version::getVersionForNumber(bad);
            FAIL() << bad;
        } catch (const ReaderException& e) {
            EXPECT_STREQ(e.what(), "versionNumber must be between 1 and 40");
        }
    }
    // The dimension is 17 + 4 * version, so 21 gives 1, 25 gives 2 and 177 gives 40.
    EXPECT_EQ(Version::getProvisionalVersionForDimension(21)->getVersionNumber(), 1);
    EXPECT_EQ(Version::getProvisionalVersionForDimension(25)->getVersionNumber(), 2);
    EXPECT_EQ(Version::getProvisionalVersionForDimension(177)->getVersionNumber(), 40);
    // These sizes all have the form 17 + 4 * n, but n is 41, 0, -1 and -4. They must be refused
    // for the version number, not for the shape of the dimension, hence the separate handler for
    // FormatException.
    for (int bad : {181, 17, 13, 1}) {
        try {
            Version::getProvisionalVersionForDimension(bad);
            FAIL() << bad;
        } catch (const FormatException&) {
            FAIL() << "FormatException for " << bad;
        } catch (const ReaderException& e) {
            EXPECT_STREQ(e.what(), "versionNumber must be between 1 and 40") << bad;
        }
    }
    // These sizes do not leave remainder 1 when divided by 4. That includes -3, since -3 % 4 is -3
    // in C++ although -3 equals 17 + 4 * -5.
    for (int bad : {22, 23, 24, -3, 0}) EXPECT_THROW(Version::getProvisionalVersionForDimension(bad), FormatException) << bad;
}

TEST(Version, VersionInformationWordsAreTheBchCodewords) {
    ASSERT_EQ(Version::N_VERSION_DECODE_INFOS, 34);
    // The first and last words are also pinned as literals, independently of bchRemainder.
    EXPECT_EQ(Version::VERSION_DECODE_INFO[0], 0x07C94u);
    EXPECT_EQ(Version::VERSION_DECODE_INFO[33], 0x28C69u);
    for (int k = 0; k < 34; ++k) {
        unsigned int v = static_cast<unsigned int>(k + 7);
        // The version sits above twelve check bits. For version 7 that is 0x7000 | 0xC94 =
        // 0x07C94, the first entry; index k belongs to version k + 7 because smaller versions
        // carry no version information.
        unsigned int word = (v << 12) | bchRemainder(v, 0x1F25, 12);
        EXPECT_EQ(Version::VERSION_DECODE_INFO[k], word) << "version " << v;
    }
}

TEST(Version, DecodeVersionInformationToleratesThreeBitErrors) {
    EXPECT_EQ(Version::decodeVersionInformation(0x07C94)->getVersionNumber(), 7);
    EXPECT_EQ(Version::decodeVersionInformation(0x28C69)->getVersionNumber(), 40);
    for (int k = 0; k < 34; ++k) {
        unsigned int w = Version::VERSION_DECODE_INFO[k];
        // The flipped bits are 0, 8 and 17, so damage reaches both the check bits and the topmost
        // version bit.
        unsigned int damaged = w ^ 0x00001u ^ 0x00100u ^ 0x20000u;  // three bits off
        Version* v = Version::decodeVersionInformation(damaged);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->getVersionNumber(), k + 7);
    }
    // Find a word 4 or more bits away from every entry: it gives null.
    int tested = 0;
    // Steps through the 18-bit words in strides of 97 to get a spread of samples, and stops once
    // 20 hopeless words have been tried.
    for (unsigned int w = 0; w < (1u << 18) && tested < 20; w += 97) {
        // Starts above any possible distance, which is at most 32, so the first entry always
        // replaces it.
        int best = 99;
        for (int k = 0; k < 34; ++k)
            best = std::min(best, FormatInformation::numBitsDiffering(static_cast<int>(w),
                                                                      static_cast<int>(Version::VERSION_DECODE_INFO[k])));
        if (best >= 4) {
            EXPECT_EQ(Version::decodeVersionInformation(w), nullptr) << std::hex << w;
            ++tested;
        } else {
            // Words within three bits of some entry are met along the way and must decode, so both
            // sides of the limit are exercised.
            EXPECT_NE(Version::decodeVersionInformation(w), nullptr) << std::hex << w;
        }
    }
    // Without this the loop could run out of words and pass having checked few or no null results.
    EXPECT_EQ(tested, 20);
}

TEST(Version, FunctionPatternLeavesExactlyTheCodewordModules) {
    for (int n = 1; n <= 40; ++n) {
        Version* v = Version::getVersionForNumber(n);
        Ref<BitMatrix> f = v->buildFunctionPattern();
        int d = v->getDimensionForVersion();
        ASSERT_EQ(f->getWidth(), d);
        ASSERT_EQ(f->getHeight(), d);
        int clear = 0;
        for (int y = 0; y < d; ++y)
            for (int x = 0; x < d; ++x)
                if (!f->get(x, y)) ++clear;
        // Set modules are reserved, clear ones carry data. Version 1 must leave 8 * 26 + 0 = 208
        // clear; one pattern misplaced or sized wrongly usually shifts this count.
        EXPECT_EQ(clear, 8 * v->getTotalCodewords() + remainderBits(n)) << "version " << n;
    }
    // Version 1: no alignment pattern, no version blocks.
    Ref<BitMatrix> f1 = Version::getVersionForNumber(1)->buildFunctionPattern();
    // (14, 14) is dimension - 7 on both axes, where larger versions have their last alignment
    // pattern.
    EXPECT_FALSE(f1->get(14, 14));
    EXPECT_FALSE(f1->get(0, 10));
    // Version 7: alignment patterns and version blocks.
    Ref<BitMatrix> f7 = Version::getVersionForNumber(7)->buildFunctionPattern();
    EXPECT_TRUE(f7->get(22, 22));
    EXPECT_TRUE(f7->get(20, 6));   // pattern centred at (22, 6)
    EXPECT_TRUE(f7->get(38, 38));
    EXPECT_TRUE(f7->get(34, 0));   // version block left of the top-right finder
    EXPECT_TRUE(f7->get(0, 34));   // version block above the bottom-left finder
    // The version block starts at column 45 - 11 = 34, so column 33 is the nearest one outside it
    // and must stay free for data.
    EXPECT_FALSE(f7->get(33, 0));
}

TEST(FormatInformation, LookupTableHoldsTheMaskedBchCodewords) {
    ASSERT_EQ(FormatInformation::N_FORMAT_INFO_DECODE_LOOKUPS, 32);
    for (int v = 0; v < 32; ++v) {
        // Five format bits are followed by ten check bits, then the whole word is XORed with the
        // mask. For v = 1 the remainder is 0x137, so the word is 0x537 ^ 0x5412 = 0x5125.
        unsigned int word = ((static_cast<unsigned int>(v) << 10) | bchRemainder(static_cast<unsigned int>(v), 0x537, 10)) ^ 0x5412u;
        EXPECT_EQ(FormatInformation::FORMAT_INFO_DECODE_LOOKUP[v][0], static_cast<int>(word)) << v;
        // The second column is the unmasked five-bit value, which here equals the row index; the
        // decoding tests below rely on that.
        EXPECT_EQ(FormatInformation::FORMAT_INFO_DECODE_LOOKUP[v][1], v);
    }
    EXPECT_EQ(FormatInformation::FORMAT_INFO_DECODE_LOOKUP[31][0], 0x2BED);
}

TEST(FormatInformation, ConstructorSplitsLevelAndMask) {
    // The upper two of the five bits select the level and the lower three the data mask. 8 is 01
    // 000, level bits 1 (L) with mask 0; 31 is 11 111, level bits 3 (Q) with mask 7.
    FormatInformation f0(0), f31(31), f8(8);
    EXPECT_EQ(&f0.getErrorCorrectionLevel(), &ErrorCorrectionLevel::M);
    EXPECT_EQ(f0.getDataMask(), 0);
    EXPECT_EQ(&f31.getErrorCorrectionLevel(), &ErrorCorrectionLevel::Q);
    EXPECT_EQ(f31.getDataMask(), 7);
    EXPECT_EQ(&f8.getErrorCorrectionLevel(), &ErrorCorrectionLevel::L);
    EXPECT_EQ(f8.getDataMask(), 0);
    EXPECT_TRUE(FormatInformation(13) == FormatInformation(13));
    // 13 and 12 share the level bits and differ only in the mask, so equality must take the mask
    // into account.
    EXPECT_FALSE(FormatInformation(13) == FormatInformation(12));
    std::ostringstream out;
    out << f8;
    // rfind from position 0 can match only at the start, so only the prefix is fixed and the rest
    // of the text is left open.
    EXPECT_EQ(out.str().rfind("FormatInformation @ ", 0), 0u);
}

TEST(FormatInformation, NumBitsDiffering) {
    // -1 has every bit set, so all 32 bits are counted.
    EXPECT_EQ(FormatInformation::numBitsDiffering(0, -1), 32);
    EXPECT_EQ(FormatInformation::numBitsDiffering(0x1234, 0x1234), 0);
    EXPECT_EQ(FormatInformation::numBitsDiffering(0x0F, 0xF0), 8);
    // Bits 0 and 31 differ. The top bit must count once, without being smeared by sign extension.
    EXPECT_EQ(FormatInformation::numBitsDiffering(1, 0x80000000), 2);
}

TEST(FormatInformation, DecodeWithBitErrors) {
    const auto& table = FormatInformation::FORMAT_INFO_DECODE_LOOKUP;
    // Exact match in both words.
    for (int v = 0; v < 32; ++v) {
        Ref<FormatInformation> f = FormatInformation::decodeFormatInformation(table[v][0], table[v][0]);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(&f->getErrorCorrectionLevel(), &ErrorCorrectionLevel::forBits((v >> 3) & 3));
        EXPECT_EQ(f->getDataMask(), v & 7);
    }
    // Up to three bit errors in one word are corrected.
    for (int v = 0; v < 32; ++v) {
        // Bits 0, 10 and 14 are flipped. Both arguments get the same damage, so an intact second
        // copy cannot rescue the result.
        int damaged = table[v][0] ^ 0x0001 ^ 0x0400 ^ 0x4000;
        Ref<FormatInformation> f = FormatInformation::decodeFormatInformation(damaged, damaged);
        ASSERT_FALSE(f.empty()) << v;
        EXPECT_EQ(f->getDataMask(), v & 7);
        EXPECT_EQ(f->getErrorCorrectionLevel().bits(), (v >> 3) & 3);
    }
    // Two exact matches: the lower format value wins.
    Ref<FormatInformation> both = FormatInformation::decodeFormatInformation(table[20][0], table[3][0]);
    // Value 3 is passed second and still wins over 20, so the result depends on the table order
    // and not on the argument order.
    EXPECT_EQ(both->getDataMask(), 3);
    EXPECT_EQ(&both->getErrorCorrectionLevel(), &ErrorCorrectionLevel::M);
    // First word hopeless, second word one bit off: the second decides.
    int hopeless = table[5][0] ^ 0x1F00;  // five bits away from entry 5
    // Being five bits from entry 5 does not rule out lying closer to another entry, so the
    // distance to the whole table is measured.
    int bestForHopeless = 99;
    for (int v = 0; v < 32; ++v)
        bestForHopeless = std::min(bestForHopeless, FormatInformation::numBitsDiffering(hopeless, table[v][0]));
    // The decoder also tries words with the mask removed, so the word must be far from every entry
    // in that form as well.
    int bestForHopelessUnmasked = 99;
    for (int v = 0; v < 32; ++v)
        bestForHopelessUnmasked = std::min(bestForHopelessUnmasked,
                                           FormatInformation::numBitsDiffering(hopeless ^ 0x5412, table[v][0]));
    // These two are preconditions for the cases below: at three bits or fewer the word would
    // decode by itself and prove nothing about the second argument.
    ASSERT_GE(bestForHopeless, 4);
    ASSERT_GE(bestForHopelessUnmasked, 4);
    Ref<FormatInformation> second = FormatInformation::decodeFormatInformation(hopeless, table[26][0] ^ 0x0100);
    ASSERT_FALSE(second.empty());
    // 26 is 11 010, so the level bits are 3 (Q) and the mask is 2.
    EXPECT_EQ(second->getDataMask(), 26 & 7);
    EXPECT_EQ(&second->getErrorCorrectionLevel(), &ErrorCorrectionLevel::Q);
    // Both words hopeless: empty.
    EXPECT_TRUE(FormatInformation::decodeFormatInformation(hopeless, hopeless).empty());
    // Two bits from one entry and two from another: the lower value wins.
    Ref<FormatInformation> tie =
        FormatInformation::decodeFormatInformation(table[17][0] ^ 0x0003, table[9][0] ^ 0x0300);
    ASSERT_FALSE(tie.empty());
    EXPECT_EQ(tie->getDataMask(), 9 & 7);
    // 17 is 10 001 and 9 is 01 001: both have mask 1, so only the level, L rather than H, shows
    // which entry won.
    EXPECT_EQ(&tie->getErrorCorrectionLevel(), &ErrorCorrectionLevel::L);
    // Words written without the 0x5412 mask are found by the second pass.
    Ref<FormatInformation> unmasked = FormatInformation::decodeFormatInformation(table[12][0] ^ 0x5412, table[12][0] ^ 0x5412);
    ASSERT_FALSE(unmasked.empty());
    // 12 is 01 100, which gives mask 4 and level bits 1 (L).
    EXPECT_EQ(unmasked->getDataMask(), 12 & 7);
    EXPECT_EQ(&unmasked->getErrorCorrectionLevel(), &ErrorCorrectionLevel::L);
}

}  // namespace qr_version_test
