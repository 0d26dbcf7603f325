// Code 39 and Code 93 readers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/Exception.h"
#include "zxing/oned/Code39Reader.h"
#include "zxing/oned/Code93Reader.h"

namespace oned_code39_code93_reader_test {

namespace {

using namespace onedtest;
using zxing::BitArray;
using zxing::DecodeHints;
using zxing::Ref;
using zxing::oned::Code39Reader;
using zxing::oned::Code93Reader;

// Appends one Code 39 character (narrow n, wide w pixels), then a narrow gap
// unless last.
void addCode39(RowBuilder& b, char c, int n, int w, bool gap = true) {
    const char* p = std::strchr(Code39Reader::ALPHABET_STRING, c);
    const int pattern = Code39Reader::CHARACTER_ENCODINGS[p - Code39Reader::ALPHABET_STRING];
    for (int i = 0; i < 9; ++i) {
        const int width = ((pattern >> (8 - i)) & 1) ? w : n;
        i % 2 == 0 ? b.black(width) : b.white(width);
    }
    if (gap) b.white(n);
}

// "*TEXT*" with narrow 4 and wide 12: every character is 60 pixels wide.
RowBuilder code39(const std::string& text, RowBuilder b = RowBuilder().white(40)) {
    const std::string all = "*" + text + "*";
    for (std::size_t i = 0; i < all.size(); ++i) addCode39(b, all[i], 4, 12, i + 1 < all.size());
    return b;
}

TEST(Code39ReaderTest, NarrowWidePattern) {
    EXPECT_EQ(Code39Reader::toNarrowWidePattern({1, 3, 1, 1, 3, 1, 3, 1, 1}), 0x94);
    EXPECT_EQ(Code39Reader::toNarrowWidePattern({2, 6, 2, 2, 6, 2, 6, 2, 2}), 0x94);
    // Widest six times the narrowest still passes; seven times is rejected
    // before the wide elements are counted.
    EXPECT_EQ(Code39Reader::toNarrowWidePattern({1, 6, 1, 1, 6, 1, 6, 1, 1}), 0x94);
    EXPECT_EQ(Code39Reader::toNarrowWidePattern({1, 7, 1, 1, 7, 1, 7, 1, 1}), -1);
    // A wide element as wide as the other two together.
    EXPECT_EQ(Code39Reader::toNarrowWidePattern({1, 2, 1, 1, 2, 1, 4, 1, 1}), -1);
    // Two wide elements only.
    EXPECT_EQ(Code39Reader::toNarrowWidePattern({1, 3, 1, 1, 3, 1, 1, 1, 1}), -1);
    EXPECT_EQ(Code39Reader::patternToChar(0x034), '0');
    EXPECT_EQ(Code39Reader::patternToChar(0x02A), '%');
    EXPECT_THROW(Code39Reader::patternToChar(0x1FF), zxing::ReaderException);
}

TEST(Code39ReaderTest, DecodesAndReportsTheOuterEnds) {
    RowBuilder b = code39("AB-1");
    const int end = b.size();
    b.white(30);
    Code39Reader reader;
    auto d = decodeRowWith(reader, b.build(), 9);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "AB-1");
    EXPECT_EQ(d->format, zxing::CODE_39);
    EXPECT_FLOAT_EQ(d->x0, 40.0f);
    EXPECT_FLOAT_EQ(d->x1, static_cast<float>(end));
    EXPECT_FLOAT_EQ(d->y1, 9.0f);
}

TEST(Code39ReaderTest, WhiteBeforeTheStartIsAFifthOfItsWidth) {
    Code39Reader reader;
    for (int white : {11, 12}) {
        RowBuilder b = code39("AB", RowBuilder().white(5).black(20).white(white));
        b.white(30);
        EXPECT_EQ(decodeRowWith(reader, b.build()).has_value(), white == 12) << white;
    }
    // At the row's left edge the zone shrinks to what the row has.
    RowBuilder edge = code39("AB", RowBuilder().white(3));
    edge.white(30);
    EXPECT_TRUE(decodeRowWith(reader, edge.build()));
}

// A single character between other bars is what a row through another
// symbol reads by chance: it needs half the asterisk's width of white on
// each side (or the row's end), where longer texts need a fifth.
TEST(Code39ReaderTest, SingleCharacterNeedsHalfAnAsteriskOfWhite) {
    Code39Reader reader;
    const int asterisk = 3 * 12 + 6 * 4;  // three wide elements and six narrow
    for (int white : {12, asterisk / 2 - 1, asterisk / 2}) {
        RowBuilder before = code39("5", RowBuilder().white(5).black(20).white(white));
        before.white(asterisk);
        RowBuilder after = code39("5", RowBuilder().white(asterisk));
        after.white(white).black(20).white(10);
        const bool enough = white >= asterisk / 2;
        EXPECT_EQ(decodeRowWith(reader, before.build()).has_value(), enough) << "before, " << white;
        EXPECT_EQ(decodeRowWith(reader, after.build()).has_value(), enough) << "after, " << white;
    }
    // At the row's ends the zones shrink to what the row has.
    RowBuilder edges = code39("5", RowBuilder().white(3));
    edges.white(2);
    const auto d = decodeRowWith(reader, edges.build());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "5");
}

TEST(Code39ReaderTest, WhiteAfterTheStopIsAFifthOfItsWidth) {
    Code39Reader reader;
    for (int white : {11, 12}) {
        RowBuilder b = code39("AB");
        b.white(white).black(20).white(10);
        EXPECT_EQ(decodeRowWith(reader, b.build()).has_value(), white == 12) << white;
    }
    // White up to the row's end is enough, however short.
    RowBuilder b = code39("AB");
    b.white(1);
    EXPECT_TRUE(decodeRowWith(reader, b.build()));
    // A row that ends in the stop's last bar does not end in white: the
    // edge of a crop may have cut a character whose remains read as the
    // asterisk.
    EXPECT_FALSE(decodeRowWith(reader, code39("AB").build()));
}

TEST(Code39ReaderTest, EmptyTextFails) {
    RowBuilder b = code39("");
    b.white(30);
    Code39Reader reader;
    EXPECT_FALSE(decodeRowWith(reader, b.build()));
}

TEST(Code39ReaderTest, CheckCharacter) {
    // "CODE39": C12 + O24 + D13 + E14 + 3 + 9 = 75; 75 mod 43 = 32 ("W").
    Code39Reader checking(true);
    RowBuilder good = code39("CODE39W");
    good.white(30);
    auto d = decodeRowWith(checking, good.build());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "CODE39");
    RowBuilder bad = code39("CODE39X");
    bad.white(30);
    EXPECT_FALSE(decodeRowWith(checking, bad.build()));
    // Only a check character: empty after it is removed.
    RowBuilder lone = code39("0");
    lone.white(30);
    EXPECT_FALSE(decodeRowWith(checking, lone.build()));

    // Zint's check character.
    auto img = zovtest::renderSymbol(zovtest::Symbology::Code39, "CODE39 TEST", {.moduleSize = 2, .code39CheckDigit = true});
    auto z = decodeWith(checking, img, DecodeHints());
    ASSERT_TRUE(z);
    EXPECT_EQ(z->text, "CODE39 TEST");
    Code39Reader plain;
    auto withCheck = decodeWith(plain, img, DecodeHints());
    ASSERT_TRUE(withCheck);
    EXPECT_EQ(withCheck->text.size(), 12u);
}

TEST(Code39ReaderTest, ExtendedDecoding) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    const std::vector<Case> cases{
        {"+A+Z", "az"},
        {"$A$Z", "\x01\x1A"},
        {"%A%E%F%J%K%O%P%T", "\x1B\x1F;?[_{\x7F"},
        {"%V%W%X%Y%Z", "@`\x7F\x7F\x7F"},
        {"/A/O/Z", "!/:"},
        {"AB-. 09", "AB-. 09"},
        // The zero byte is an ordinary character: the text goes on after it.
        {"A%UB", std::string("A\0B", 3)},
        {"%U%U", std::string("\0\0", 2)},
    };
    for (const Case& c : cases) {
        Ref<zxing::String> s = Code39Reader::decodeExtended(c.encoded);
        EXPECT_EQ(s->getText(), c.decoded) << c.encoded;
        EXPECT_EQ(s->size(), static_cast<int>(c.decoded.size())) << c.encoded;
    }
    for (const char* bad : {"+", "A%", "+1", "$-", "%1", "/P", "/Y"}) {
        EXPECT_THROW(Code39Reader::decodeExtended(bad), zxing::ReaderException) << bad;
    }
}

TEST(Code39ReaderTest, FullAsciiSymbolKeepsZeroBytes) {
    const std::string data("a\0b@`~", 6);
    auto img = zovtest::renderSymbol(zovtest::Symbology::Code39, data, {.moduleSize = 2, .code39FullAscii = true});
    Code39Reader extended(false, true);
    auto d = decodeWith(extended, img, DecodeHints());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, data);
    // Without full-ASCII decoding the shift pairs stay as they are.
    Code39Reader plain;
    auto p = decodeWith(plain, img, DecodeHints());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text, "+A%U+B%V%W%S");
}

// Code 93: modules of the characters, the termination bar appended.
std::string code93Modules(const std::string& content) {
    std::string m;
    for (char c : content) {
        const char* p = std::strchr(Code93Reader::ALPHABET_STRING, c);
        const int pattern = Code93Reader::CHARACTER_ENCODINGS[p - Code93Reader::ALPHABET_STRING];
        for (int i = 8; i >= 0; --i) m.push_back(((pattern >> i) & 1) ? '1' : '0');
    }
    return m;
}

// "*", text, both check characters, "*" and the termination bar.
std::string code93Symbol(const std::string& text, bool terminationBar = true) {
    std::string all = text;
    for (int weightMax : {20, 15}) {
        int total = 0;
        int weight = 1;
        for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) {
            total += weight * static_cast<int>(std::strchr(Code93Reader::ALPHABET_STRING, all[static_cast<std::size_t>(i)]) -
                                               Code93Reader::ALPHABET_STRING);
            if (++weight > weightMax) weight = 1;
        }
        all.push_back(Code93Reader::ALPHABET_STRING[total % 47]);
    }
    return code93Modules("*" + all + "*") + (terminationBar ? "1" : "");
}

Ref<BitArray> modulesRow(const std::string& modules, int m, int left, int right) {
    RowBuilder b;
    b.white(left);
    for (char c : modules) c == '1' ? b.black(m) : b.white(m);
    b.white(right);
    return b.build();
}

TEST(Code93ReaderTest, Patterns) {
    EXPECT_EQ(Code93Reader::toPattern({1, 1, 1, 1, 4, 1}), 0x15E);
    EXPECT_EQ(Code93Reader::toPattern({3, 3, 3, 3, 12, 3}), 0x15E);
    // An element of five modules.
    EXPECT_EQ(Code93Reader::toPattern({1, 1, 1, 1, 5, 0}), -1);
    EXPECT_EQ(Code93Reader::patternToChar(0x15E), '*');
    EXPECT_EQ(Code93Reader::patternToChar(0x114), '0');
    EXPECT_THROW(Code93Reader::patternToChar(0x1FF), zxing::ReaderException);
}

TEST(Code93ReaderTest, DecodesWithChecksAndTerminationBar) {
    Code93Reader reader;
    const std::string modules = code93Symbol("TEST93");
    auto d = decodeRowWith(reader, modulesRow(modules, 2, 20, 20), 4);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "TEST93");
    EXPECT_EQ(d->format, zxing::CODE_93);
    // Centres of the start and the stop asterisk (9 modules each).
    EXPECT_FLOAT_EQ(d->x0, 20.0f + 9.0f);
    EXPECT_FLOAT_EQ(d->x1, 20.0f + 2.0f * static_cast<float>(modules.size() - 1) - 9.0f);
    // No termination bar: fails even with good characters and checks.
    EXPECT_FALSE(decodeRowWith(reader, modulesRow(code93Symbol("TEST93", false), 2, 20, 20)));
    // A wrong "K" or "C" check character.
    std::string wrongK = code93Symbol("TEST93");
    const std::size_t kAt = (wrongK.size() - 1) - 18;  // before the stop
    wrongK.replace(kAt, 9, code93Modules("Z"));
    EXPECT_FALSE(decodeRowWith(reader, modulesRow(wrongK, 2, 20, 20)));
    std::string wrongC = code93Symbol("TEST93");
    wrongC.replace(kAt - 9, 9, code93Modules("Z"));
    EXPECT_FALSE(decodeRowWith(reader, modulesRow(wrongC, 2, 20, 20)));
}

TEST(Code93ReaderTest, OnlyCheckCharactersGiveAnEmptyText) {
    Code93Reader reader;
    auto d = decodeRowWith(reader, modulesRow(code93Symbol(""), 2, 20, 20));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "");
    // One character between the asterisks cannot hold both checks.
    EXPECT_FALSE(decodeRowWith(reader, modulesRow(code93Modules("*A*") + "1", 2, 20, 20)));
}

TEST(Code93ReaderTest, ExtendedDecoding) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    const std::vector<Case> cases{
        {"dAdZ", "az"},
        {"aAaZ", "\x01\x1A"},
        {"bAbEbFbJbKbObPbS", "\x1B\x1F;?[_{~"},
        {"bT", "\x7F"},
        // The zero byte, "@" and "`" (written as bU, bV and bW).
        {"XbUY", std::string("X\0Y", 3)},
        {"bVbW", "@`"},
        {"bXbYbZ", "\x7F\x7F\x7F"},
        {"cAcOcZ", "!/:"},
    };
    for (const Case& c : cases) EXPECT_EQ(Code93Reader::decodeExtended(c.encoded)->getText(), c.decoded) << c.encoded;
    for (const char* bad : {"d", "Ad", "d1", "a-", "b1", "cP", "cY"}) {
        EXPECT_THROW(Code93Reader::decodeExtended(bad), zxing::ReaderException) << bad;
    }
}

TEST(Code93ReaderTest, FullAsciiRoundTrip) {
    // Zint writes "@", "`" and the zero byte as the shift pairs bV, bW, bU.
    const std::string data("a@b`c\x7F" "d\0!", 9);
    auto img = zovtest::renderSymbol(zovtest::Symbology::Code93, data, {.moduleSize = 2});
    Code93Reader reader;
    auto d = decodeWith(reader, img, DecodeHints());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, data);
}

}  // namespace

}  // namespace oned_code39_code93_reader_test
