// Codabar and ITF readers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/Exception.h"
#include "zxing/oned/CodaBarReader.h"
#include "zxing/oned/ITFReader.h"
#include "zxing/oned/MultiFormatOneDReader.h"

namespace oned_coda_bar_itfreader_test {

namespace {

using namespace onedtest;
using zxing::BitArray;
using zxing::DecodeHints;
using zxing::Ref;
using zxing::oned::CodaBarReader;
using zxing::oned::ITFReader;

// Appends the characters (narrow n, wide w pixels; the character at index
// scaledChar drawn `scale` times wider), separated by narrow gaps.
RowBuilder& codabar(RowBuilder& b, const std::string& text, int n = 2, int w = 6, int scaledChar = -1, int scale = 1) {
    // Bits are read from bit 6 down to bit 0, so element 0 is the leftmost bar. Even elements are
    // bars and odd ones spaces, and a set bit makes the element wide.
    for (std::size_t k = 0; k < text.size(); ++k) {
        // The text may hold only characters of ALPHABET_STRING. For another one strchr returns
        // null and the subtraction gives no usable index.
        const int pattern =
            CodaBarReader::CHARACTER_ENCODINGS[std::strchr(CodaBarReader::ALPHABET_STRING, text[k]) - CodaBarReader::ALPHABET_STRING];
        const int f = static_cast<int>(k) == scaledChar ? scale : 1;
        for (int i = 0; i < 7; ++i) {
            // The scale multiplies narrow and wide elements alike, so the character keeps its own
            // 1:3 ratio and only its size against its neighbours changes.
            const int width = (((pattern >> (6 - i)) & 1) ? w : n) * f;
            i % 2 == 0 ? b.black(width) : b.white(width);
        }
        // No gap follows the last character, so b.size() right after this call is the column just
        // past the stop's last bar. The callers add the white that follows.
        if (k + 1 < text.size()) b.white(n);
    }
    return b;
}

TEST(CodaBarReaderTest, ThresholdIsTheMeanOfDistinctWidths) {
    CodaBarReader reader;
    // '0' is 0000011: the last two elements wide.
    Ref<BitArray> twoWidths = RowBuilder().white(5).bars({2, 2, 2, 2, 2, 6, 6}).white(5).build();
    reader.setCounters(twoWidths);
    // Nine runs: the leading white, the seven elements and the trailing white.
    EXPECT_EQ(reader.getCounterLength(), 9);
    // Index 0 is the leading white, so the character starts at run 1. The distinct widths 2 and 6
    // give threshold 8 / 2 = 4. The result 0 is the position of '0' in the alphabet, not its bit
    // pattern, which is 3.
    EXPECT_EQ(reader.toNarrowWidePattern(1), 0);
    // Widths 2, 3 and 7: threshold 12 / 3 = 4, so 3 is narrow.
    Ref<BitArray> threeWidths = RowBuilder().white(5).bars({2, 3, 2, 3, 2, 7, 7}).white(5).build();
    reader.setCounters(threeWidths);
    EXPECT_EQ(reader.toNarrowWidePattern(1), 0);
    // Seven elements need a run after them.
    Ref<BitArray> noGap = RowBuilder().white(5).bars({2, 2, 2, 2, 2, 6, 6}).build();
    reader.setCounters(noGap);
    // The row has only 8 runs, and 1 + 7 = 8 is already past the last index. The reader is reused,
    // so this also shows that the runs of the earlier rows are gone; left in place, they would
    // still give a '0' here.
    EXPECT_EQ(reader.toNarrowWidePattern(1), -1);
    Ref<BitArray> black = RowBuilder().black(20).build();
    // The row has no white pixel, so there is no white run to start counting from.
    EXPECT_THROW(reader.setCounters(black), zxing::NotFoundException);
}

TEST(CodaBarReaderTest, DecodesWithStartAndStopInTheText) {
    CodaBarReader reader;
    RowBuilder b;
    b.white(20);
    codabar(b, "A1234B");
    // Taken before the trailing white is added. "A" and "B" take 26 pixels each, the four digits
    // 22 each and the five gaps 2 each: 150 in all, so the end is column 170.
    const int end = b.size();
    b.white(20);
    auto d = decodeRowWith(reader, b.build(), 2);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "A1234B");
    EXPECT_EQ(d->format, zxing::CODABAR);
    // The points lie on the outer edges of the symbol, the left edge of the start and the right
    // edge of the stop, and y is the row number passed in.
    EXPECT_FLOAT_EQ(d->x0, 20.0f);
    EXPECT_FLOAT_EQ(d->x1, static_cast<float>(end));
    EXPECT_FLOAT_EQ(d->y0, 2.0f);
}

TEST(CodaBarReaderTest, StartNeedsHalfItsWidthOfWhiteUnlessFirst) {
    CodaBarReader reader;
    // "A" is 26 pixels wide here: 13 white pixels needed after another bar.
    for (int white : {12, 13}) {
        RowBuilder b;
        // The 4 pixel bar is there so that the start character is not the first thing in the row,
        // which would lift the demand for white.
        b.white(10).black(4).white(white);
        codabar(b, "A1234B").white(20);
        EXPECT_EQ(decodeRowWith(reader, b.build()).has_value(), white == 13) << white;
    }
    RowBuilder first;
    first.white(1);
    codabar(first, "A1234B").white(20);
    EXPECT_TRUE(decodeRowWith(reader, first.build()));
}

TEST(CodaBarReaderTest, WhiteAfterTheStop) {
    CodaBarReader reader;
    // "B" is 26 pixels: a bar after fewer than 13 white pixels fails.
    for (int white : {12, 13}) {
        RowBuilder b;
        b.white(20);
        codabar(b, "A1234B").white(white).black(4).white(10);
        EXPECT_EQ(decodeRowWith(reader, b.build()).has_value(), white == 13) << white;
    }
    // White up to the row's end: accepted however short.
    RowBuilder tail;
    tail.white(20);
    codabar(tail, "A1234B").white(1);
    EXPECT_TRUE(decodeRowWith(reader, tail.build()));
    // The stop character's last bar on the row's last pixel: its seven
    // elements have no run after them and it is not read.
    RowBuilder cut;
    cut.white(20);
    codabar(cut, "A1234B");
    EXPECT_FALSE(decodeRowWith(reader, cut.build()));
}

TEST(CodaBarReaderTest, LengthAndStartStopCharacters) {
    CodaBarReader reader;
    // The shortest accepted text has four characters, start and stop included: "A12B" passes while
    // "A1B" and "C0D" do not. The last text covers the characters that are not digits, with D as
    // the start and C as the stop.
    for (auto [text, ok] : {std::pair{"A12B", true}, std::pair{"A1B", false}, std::pair{"C0D", false},
                            std::pair{"D$:/.+-C", true}}) {
        RowBuilder b;
        b.white(20);
        codabar(b, text).white(20);
        auto d = decodeRowWith(reader, b.build());
        EXPECT_EQ(d.has_value(), ok) << text;
        if (d) {
            EXPECT_EQ(d->text, text);
        }
    }
}

TEST(CodaBarReaderTest, ElementWidthsAreValidatedAcrossTheSymbol) {
    CodaBarReader reader;
    RowBuilder same;
    same.white(20);
    // A scale of 1 changes nothing. This control shows that the rejection below comes from the
    // scaling alone.
    codabar(same, "A1234B", 2, 6, 2, 1).white(40);
    EXPECT_TRUE(decodeRowWith(reader, same.build()));
    // The character "2" drawn three times wider: each character alone is
    // fine, but its narrow elements are wider than the symbol's boundary.
    RowBuilder wide;
    wide.white(20);
    // Index 2 is the character "2". Its elements become 6 and 18 pixels, so its narrow ones equal
    // the wide ones of its neighbours.
    codabar(wide, "A1234B", 2, 6, 2, 3).white(40);
    EXPECT_FALSE(decodeRowWith(reader, wide.build()));
    EXPECT_TRUE(CodaBarReader::arrayContains("ABCD", 'C'));
    EXPECT_FALSE(CodaBarReader::arrayContains("ABCD", 'E'));
}

// ITF rows: start pattern (four narrow), pairs, end pattern (wide, narrow,
// narrow), narrow n and wide w pixels.
RowBuilder& itf(RowBuilder& b, const std::string& digits, int n = 2, int w = 6) {
    b.bars({n, n, n, n});
    // Digits are taken two at a time, and an odd last digit would be left out without notice. The
    // characters must be '0' to '9', since they index PATTERNS directly.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int* bars = ITFReader::PATTERNS[digits[i] - '0'];
        const int* spaces = ITFReader::PATTERNS[digits[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            // The first digit of a pair sets the bars and the second the spaces between them. With
            // the default widths a digit has two wide and three narrow elements, 2 * 6 + 3 * 2 =
            // 18 pixels, so a pair takes 36.
            b.black(bars[k] == 1 ? n : w);
            b.white(spaces[k] == 1 ? n : w);
        }
    }
    return b.black(w).white(n).black(n);
}

TEST(ITFReaderTest, StartPatternCompare) {
    ITFReader reader;
    // Accepted: the next ten runs (the first pair) give the widest element.
    Ref<BitArray> ok = RowBuilder().white(30).bars({2, 2, 3, 2}).bars({2, 2, 2, 2, 6, 6, 6, 6, 2, 2}).black(2).white(10).build();
    std::vector<int> r = reader.findGuardPatternStart(ok, 30, ITFReader::START_PATTERN);
    // The result holds the start, the end and a position two elements on. The pattern is 2 + 2 + 3
    // + 2 = 9 pixels, so it ends at 39, and its second bar begins at 30 + 2 + 2 = 34.
    EXPECT_EQ(r, (std::vector<int>{30, 39, 34}));
    EXPECT_EQ(reader.getWidestLineWidth(), 6);
    // 1, 1, 4, 1: the widest is four times the narrowest.
    Ref<BitArray> bad = RowBuilder().white(30).bars({1, 1, 4, 1}).white(2).black(50).white(10).build();
    EXPECT_THROW(reader.findGuardPatternStart(bad, 30, ITFReader::START_PATTERN), zxing::Exception);
    // The row is only 99 pixels long, so a search from 500 has nothing to look at.
    EXPECT_THROW(reader.findGuardPatternStart(bad, 500, ITFReader::START_PATTERN), zxing::ReaderException);
}

TEST(ITFReaderTest, EndPatternCompare) {
    Ref<BitArray> rejected = RowBuilder().white(5).bars({2, 2, 3}).white(5).build();
    // The pattern is in reversed order, two narrow elements and then the wide one. A wide element
    // of 3 against a narrow 2 is too close to narrow; the 4 below, twice the narrow width, is
    // enough.
    EXPECT_THROW(ITFReader::findGuardPatternEnd(rejected, 5, ITFReader::END_PATTERN_REVERSED), zxing::ReaderException);
    Ref<BitArray> accepted = RowBuilder().white(5).bars({2, 2, 4}).white(5).build();
    // As for the start pattern, the third value is where the third element begins: 5 + 2 + 2 = 9.
    EXPECT_EQ(ITFReader::findGuardPatternEnd(accepted, 5, ITFReader::END_PATTERN_REVERSED), (std::vector<int>{5, 13, 9}));
}

TEST(ITFReaderTest, WhiteZoneOnBothSides) {
    struct Case {
        int widest;
        int zone;
    };
    // Narrow 2: max(20, 1.5 × widest).
    for (const Case& c : {Case{6, 20}, Case{16, 24}}) {
        for (int white : {c.zone - 1, c.zone}) {
            Ref<BitArray> row = RowBuilder()
                                    .white(white)
                                    .bars({2, 2, 2, 2})
                                    .bars({2, 2, 2, 2, c.widest, c.widest, 2, 2, 2, 2})
                                    .black(2)
                                    .white(40)
                                    .build();
            // A new reader for each row, because the narrow and widest widths found by decodeStart
            // are kept in the reader.
            ITFReader reader;
            if (white == c.zone) {
                std::vector<int> s = reader.decodeStart(row);
                EXPECT_EQ(s[0], white);
                EXPECT_EQ(reader.getNarrowLineWidth(), 2);
                EXPECT_EQ(reader.getWidestLineWidth(), c.widest);
            } else {
                // Passed over even though everything to its left is white.
                try {
                    std::vector<int> s = reader.decodeStart(row);
                    // With one pixel too few the search may still settle on a later place in the
                    // row or throw. Both are accepted; only a start at this position is wrong.
                    EXPECT_NE(s[0], white);
                } catch (const zxing::Exception&) {
                }
            }
        }
    }
}

TEST(ITFReaderTest, DecodesPairsAndBothZones) {
    for (int zone : {19, 20}) {
        for (bool rightSide : {false, true}) {
            RowBuilder b;
            // One side gets the zone under test and the other a generous 30 pixels, so a failure
            // at 19 can come only from the side being tested.
            b.white(rightSide ? 30 : zone);
            itf(b, "123456");
            b.white(rightSide ? zone : 30);
            ITFReader reader;
            auto d = decodeRowWith(reader, b.build(), 1);
            EXPECT_EQ(d.has_value(), zone == 20) << zone << rightSide;
            if (d) {
                EXPECT_EQ(d->text, "123456");
                EXPECT_EQ(d->format, zxing::ITF);
                // The first point is where the pairs begin, behind the start pattern of four 2
                // pixel elements, hence the 8 added to the left zone.
                EXPECT_FLOAT_EQ(d->x0, (rightSide ? 30.0f : 20.0f) + 8.0f);
            }
        }
    }
}

TEST(ITFReaderTest, PairRules) {
    // "00" with wide 6: bars and spaces 2 2 6 6 2.
    Ref<BitArray> pair = RowBuilder().white(4).bars({2, 2, 2, 2, 6, 6, 6, 6, 2, 2}).black(6).white(4).build();
    std::string text;
    // One pair of 36 pixels starting at 4 ends at 40, which is where the 6 pixel bar begins.
    ITFReader::decodeMiddle(pair, 4, 40, text);
    EXPECT_EQ(text, "00");
    // The pairs must end exactly where the end pattern starts.
    std::string overrun;
    EXPECT_THROW(ITFReader::decodeMiddle(pair, 4, 39, overrun), zxing::ReaderException);
    // Widest run nine times the narrowest.
    Ref<BitArray> spread = RowBuilder().white(4).bars({2, 2, 2, 2, 18, 18, 18, 18, 2, 2}).black(6).white(4).build();
    std::string t;
    // Four elements of 18 and six of 2 make 84 pixels, so 88 is the exact end of the pair. The
    // ratio of widths, not an overrun, causes the exception.
    EXPECT_THROW(ITFReader::decodeMiddle(spread, 4, 88, t), zxing::ReaderException);
    EXPECT_EQ(ITFReader::decodeDigit({1, 1, 3, 3, 1}), 0);
    // A wide element only twice the narrow one is still told apart. Equal widths, as in the next
    // call, match no digit.
    EXPECT_EQ(ITFReader::decodeDigit({2, 1, 1, 2, 1}), 8);
    EXPECT_THROW(ITFReader::decodeDigit({1, 1, 1, 1, 1}), zxing::ReaderException);
}

TEST(ITFReaderTest, RowIsRestoredAfterTheEndSearch) {
    Ref<BitArray> row = RowBuilder().white(10).bars({2, 2, 2, 2}).white(30).build();
    const std::string before = rowToString(*row);
    ITFReader reader;
    // The row holds a start pattern but no end pattern, so the search fails. The row must be back
    // in its original order on this path too, or a later reader would see it mirrored.
    EXPECT_THROW(reader.decodeEnd(row), zxing::ReaderException);
    EXPECT_EQ(rowToString(*row), before);
    RowBuilder b;
    b.white(30);
    itf(b, "123456");
    b.white(30);
    Ref<BitArray> good = b.build();
    const std::string goodBefore = rowToString(*good);
    // decodeStart comes first, as in a full read, and leaves the narrow and widest widths in the
    // reader.
    reader.decodeStart(good);
    std::vector<int> e = reader.decodeEnd(good);
    // The positions count from the left of the restored row, although the pattern is looked for in
    // reverse. The row is 30 + 8 + 3 * 36 + 10 + 30 = 186 pixels, so the end pattern, 6 + 2 + 2 =
    // 10 wide, spans 146 to 156.
    EXPECT_EQ(e[1], good->getSize() - 30);
    EXPECT_EQ(e[0], good->getSize() - 30 - 10);
    EXPECT_EQ(rowToString(*good), goodBefore);
}

TEST(ITFReaderTest, AllowedLengths) {
    // Lengths 2 and 4 are refused although the symbols are well formed, because a row across part
    // of a longer ITF symbol can read as a short one. Lengths 6, 14, 16 and 18 pass.
    for (auto [data, ok] : {std::pair{"12", false}, std::pair{"1234", false}, std::pair{"123456", true},
                            std::pair{"12345678901234", true}, std::pair{"1234567890123456", true},
                            std::pair{"123456789012345678", true}}) {
        auto img = zovtest::renderSymbol(zovtest::Symbology::Itf, data, {.moduleSize = 2});
        zxing::oned::MultiFormatOneDReader reader{DecodeHints(1u << zxing::ITF)};
        auto d = decodeWith(reader, img, DecodeHints(1u << zxing::ITF));
        EXPECT_EQ(d.has_value(), ok) << data;
        if (d) {
            EXPECT_EQ(d->text, data);
        }
    }
    // The loop tries four accepted lengths, so this count also notices an entry added to or
    // removed from the list that the loop does not touch.
    EXPECT_EQ(ITFReader::DEFAULT_ALLOWED_LENGTHS.size(), 5);
}

}  // namespace

}  // namespace oned_coda_bar_itfreader_test
