// The symbol tables against Zint, and the recognition of codewords from run
// lengths.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "Pdf417TestEncoder.h"
#include "zxing/pdf417/PDF417CodewordDecoder.h"
#include "zxing/pdf417/PDF417Common.h"
#include "zxing/pdf417/PDF417ScanningDecoder.h"

namespace pdf417_tables_test {

using namespace zxing;
using namespace pdf417test;

namespace {

ArrayRef<int> counts(std::vector<int> v) { return ArrayRef<int>(new Array<int>(v)); }

// The eight run lengths of a 17-bit pattern, first bar first.
std::vector<int> runsOf(int pattern) {
    std::vector<int> runs;
    // Counting starts on a bar, so the pattern's top bit must be set; otherwise a run of length 0
    // would come first. For example, 66142 gives 1, 6, 1, 2, 1, 1, 4, 1, which add up to 17.
    int bit = 1, run = 0;
    for (int m = 16; m >= 0; --m) {
        const int b = (pattern >> m) & 1;
        if (b == bit) {
            ++run;
        } else {
            runs.push_back(run);
            run = 1;
            bit = b;
        }
    }
    // A run is stored only when the colour changes, so the last one is still pending when the loop
    // ends.
    runs.push_back(run);
    return runs;
}

}  // namespace

// Fresh Zint renders of byte-compacted random data, with codewords known by
// base-900 arithmetic and the test encoder's error correction, until every
// codeword value of every cluster has been seen; each must match the table.
TEST(Pdf417TablesTest, EveryCodewordOfEveryClusterMatchesZint) {
    std::mt19937 rng(20261214);
    std::vector<std::vector<bool>> seen(3, std::vector<bool>(929, false));
    int seenCount = 0, mismatches = 0;
    // The loop stops as soon as all 2787 values have been seen. The cap of 400 symbols bounds it
    // if some value never turns up, and the count checked at the end then fails.
    for (int symbol = 0; symbol < 400 && seenCount < 3 * 929; ++symbol) {
        // Columns cycle through 24 to 30 and levels through 3 to 8. As 7 and 6 share no factor,
        // every pairing comes up once in 42 symbols.
        const int cols = 24 + symbol % 7;
        const int level = 3 + symbol % 6;
        // Each group makes five codewords. At level 3 this gives at most (880 - 16) / 5 = 172
        // groups, so 860 codewords plus the length descriptor, the latch and 16 for error
        // correction make 878. That leaves room for padding the last row within the 928 codewords
        // a symbol can hold.
        const int groups = (880 - (2 << level)) / 5 - symbol % 5;
        const ByteGroups bg = randomByteGroups(groups, rng);
        zovtest::RenderOptions o;
        o.moduleSize = 1;
        o.pdf417Columns = cols;
        o.pdf417EcLevel = level;
        const SymbolPatterns p = readPatterns(zovtest::render(zovtest::Symbology::Pdf417, bg.bytes, o));
        // The row count is taken from the render, because the length descriptor, the padding and
        // therefore the error correction all depend on the symbol's final size.
        const std::vector<int> cw = expectedCodewords(bg.codewords, p.rows, p.cols, level);
        for (int r = 0; r < p.rows; ++r) {
            const auto ri = rowIndicators(r, p.rows, p.cols, level);
            for (int c = 0; c < p.cols + 2; ++c) {
                // Column 0 is the left row indicator and column cols + 1 the right one, so data
                // column c sits at index c - 1 of its row's codewords.
                const int value = c == 0 ? ri.first : c == p.cols + 1 ? ri.second : cw[static_cast<std::size_t>(r * p.cols + c - 1)];
                const int pattern = p.patterns[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                const int index = PDF417Common::findCodewordIndex(pattern);
                // Table entries count from 1 across the three clusters, 929 values to each. Entry
                // 2627 minus 1 is 2 * 929 + 768, so it stands for codeword 768 in rows where r % 3
                // is 2. A negative index is caught first, before it can be used on the table.
                if (index < 0 || PDF417Common::CODEWORD_TABLE[index] - 1 != (r % 3) * 929 + value) {
                    // Only the first four mismatches are described; later ones are just counted.
                    // Skipping the rest of the step keeps a wrong pattern from being marked as
                    // seen.
                    if (++mismatches < 5) ADD_FAILURE() << "row " << r << " column " << c << " pattern " << pattern;
                    continue;
                }
                if (!seen[static_cast<std::size_t>(r % 3)][static_cast<std::size_t>(value)]) {
                    seen[static_cast<std::size_t>(r % 3)][static_cast<std::size_t>(value)] = true;
                    ++seenCount;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(seenCount, 3 * 929);
}

TEST(Pdf417TablesTest, TablesAreSortedUniqueAndCoverEveryClusterValue) {
    EXPECT_EQ(PDF417Common::SYMBOL_TABLE[0], 66142);
    EXPECT_EQ(PDF417Common::SYMBOL_TABLE[1], 66170);
    EXPECT_EQ(PDF417Common::SYMBOL_TABLE[2], 66206);
    EXPECT_EQ(PDF417Common::SYMBOL_TABLE[2785], 129974);
    EXPECT_EQ(PDF417Common::SYMBOL_TABLE[2786], 130010);
    EXPECT_EQ(PDF417Common::CODEWORD_TABLE[0], 2627);
    EXPECT_EQ(PDF417Common::CODEWORD_TABLE[1], 1819);
    EXPECT_EQ(PDF417Common::CODEWORD_TABLE[2], 2622);
    std::set<int> values;
    for (int i = 0; i < PDF417Common::SYMBOL_TABLE_LENGTH; ++i) {
        if (i > 0) {
            // Strictly rising values prove the order and the absence of duplicates in one check.
            ASSERT_LT(PDF417Common::SYMBOL_TABLE[i - 1], PDF417Common::SYMBOL_TABLE[i]);
        }
        const int s = PDF417Common::SYMBOL_TABLE[i];
        // A pattern must begin with a bar (bit 16 set) and end with a space (bit 0 clear), which
        // is also what runsOf needs to split it into whole runs.
        ASSERT_TRUE((s & 0x10000) != 0 && (s & 1) == 0) << s;
        values.insert(PDF417Common::CODEWORD_TABLE[i]);
        // The cluster of the table agrees with the run-length bucket.
        const int cluster = (PDF417Common::CODEWORD_TABLE[i] - 1) / 929 * 3;
        ASSERT_EQ(PDF417ScanningDecoder::getCodewordBucketNumber(s), cluster) << s;
        ASSERT_EQ(runsOf(s).size(), 8u) << s;
    }
    // 2787 distinct values whose smallest is 1 and largest 2787 leave no gap, so each codeword of
    // each cluster is present.
    EXPECT_EQ(values.size(), 2787u);
    EXPECT_EQ(*values.begin(), 1);
    EXPECT_EQ(*values.rbegin(), 2787);
}

TEST(Pdf417TablesTest, GetCodewordMasksToEighteenBitsAndRefusesNonSymbols) {
    EXPECT_EQ(PDF417Common::getCodeword(66142), 768);
    // Bit 20 lies above the eighteen bits that getCodeword keeps, so the lookup still succeeds,
    // while findCodewordIndex compares the number as given and finds nothing.
    EXPECT_EQ(PDF417Common::getCodeword(66142 | (1 << 20)), 768);
    EXPECT_EQ(PDF417Common::findCodewordIndex(66142 | (1 << 20)), -1);
    // Setting the lowest bit makes the pattern end in a bar, which no table entry does.
    EXPECT_EQ(PDF417Common::getCodeword(66143), -1);
    EXPECT_EQ(PDF417Common::getCodeword(0), -1);
    EXPECT_EQ(PDF417Common::toIntArray(ArrayRef<int>()).size(), 0);
    // An empty reference yields an array of length zero that can still be dereferenced, not
    // another empty reference.
    EXPECT_FALSE(PDF417Common::toIntArray(ArrayRef<int>()).empty());
}

TEST(Pdf417TablesTest, RatiosTableRowsAreTheRunWidthsOverSeventeen) {
    for (int i : {0, 1000, 2786}) {
        const std::vector<int> runs = runsOf(PDF417Common::SYMBOL_TABLE[i]);
        float sum = 0;
        for (int k = 0; k < 8; ++k) {
            EXPECT_FLOAT_EQ(PDF417CodewordDecoder::ratiosTable()[i][k], runs[static_cast<std::size_t>(k)] / 17.0f);
            sum += PDF417CodewordDecoder::ratiosTable()[i][k];
        }
        // The eight runs cover all 17 modules, so the ratios add up to 1 apart from float
        // rounding.
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
}

TEST(Pdf417TablesTest, WholeMultiplesOfModuleWidthsReadDirectly) {
    for (int i = 0; i < PDF417Common::SYMBOL_TABLE_LENGTH; i += 97) {
        const int s = PDF417Common::SYMBOL_TABLE[i];
        for (int scale : {1, 2, 3, 5}) {
            // The runs are rebuilt for each scale because the next line multiplies them in place.
            std::vector<int> runs = runsOf(s);
            for (int& r : runs) r *= scale;
            EXPECT_EQ(PDF417CodewordDecoder::getDecodedValue(counts(runs)), s);
        }
    }
}

TEST(Pdf417TablesTest, SampleBitCountsOfStartPatternAtTwoPixelsPerModule) {
    // The widths add up to 34 pixels over 17 modules, so each count should come out halved: 16
    // becomes 8 and 6 becomes 3.
    ArrayRef<int> sampled = PDF417CodewordDecoder::sampleBitCounts(counts({16, 2, 2, 2, 2, 2, 2, 6}));
    EXPECT_EQ(sampled->values, (std::vector<int>{8, 1, 1, 1, 1, 1, 1, 3}));
}

TEST(Pdf417TablesTest, UnreadableRunsFallBackToTheClosestTableRow) {
    // A slightly distorted symbol: the closest row is the original pattern.
    const int s = PDF417Common::SYMBOL_TABLE[1234];
    std::vector<int> runs = runsOf(s);
    for (int& r : runs) r *= 4;
    // One pixel is added here and one taken away below, so the total stays at 68, four pixels per
    // module, and only the proportions change.
    runs[0] += 1;
    runs[3] -= 1;
    const int v = PDF417CodewordDecoder::getDecodedValue(counts(runs));
    // This accepts any pattern found in the table, not just s.
    EXPECT_NE(PDF417Common::getCodeword(v), -1);
    // Degenerate sums are compared as eight zero ratios: still a table pattern.
    for (std::vector<int> degenerate : {std::vector<int>(8, 0), std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}})
        EXPECT_NE(PDF417Common::getCodeword(PDF417CodewordDecoder::getClosestDecodedValue(counts(degenerate))), -1);
}

}  // namespace pdf417_tables_test
