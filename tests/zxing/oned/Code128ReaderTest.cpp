// Code 128 reader: symbols drawn from symbol values.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/Exception.h"
#include "zxing/oned/Code128Reader.h"

namespace oned_code128_reader_test {

namespace {

using namespace onedtest;
using zxing::BitArray;
using zxing::DecodeHints;
using zxing::Ref;
using zxing::oned::Code128Reader;

// Appends the elements of value v, m pixels per module.
void addSymbol(RowBuilder& b, int v, int m) {
    const int n = v == Code128Reader::CODE_STOP ? 7 : 6;
    std::vector<int> widths(Code128Reader::CODE_PATTERNS[v], Code128Reader::CODE_PATTERNS[v] + n);
    b.bars(widths, m);
}

int checkValue(int startCode, const std::vector<int>& values) {
    int total = startCode;
    for (std::size_t i = 0; i < values.size(); ++i) total += static_cast<int>(i + 1) * values[i];
    return total % 103;
}

struct Drawn {
    Ref<BitArray> row;
    int symbolStart;
    int symbolEnd;
};

// Start symbol, the values, the check symbol (or a given one) and stop.
Drawn drawSymbol(int startCode, const std::vector<int>& values, int m = 2, int left = 30, int right = 30,
                 int forcedCheck = -1) {
    RowBuilder b;
    b.white(left);
    addSymbol(b, startCode, m);
    for (int v : values) addSymbol(b, v, m);
    addSymbol(b, forcedCheck >= 0 ? forcedCheck : checkValue(startCode, values), m);
    addSymbol(b, Code128Reader::CODE_STOP, m);
    const int end = b.size();
    b.white(right);
    return {b.build(), left, end};
}

std::optional<Decoded> decode(const Drawn& d) {
    Code128Reader reader;
    return decodeRowWith(reader, d.row, 5);
}

constexpr int kStartA = Code128Reader::CODE_START_A;
constexpr int kStartB = Code128Reader::CODE_START_B;
constexpr int kStartC = Code128Reader::CODE_START_C;

TEST(Code128ReaderTest, PatternTable) {
    std::set<std::vector<int>> distinct;
    for (int v = 0; v < 106; ++v) {
        int sum = 0;
        for (int k = 0; k < 6; ++k) sum += Code128Reader::CODE_PATTERNS[v][k];
        EXPECT_EQ(sum, 11) << v;
        EXPECT_EQ(Code128Reader::CODE_PATTERNS[v][6], 0) << v;
        distinct.insert(std::vector<int>(Code128Reader::CODE_PATTERNS[v], Code128Reader::CODE_PATTERNS[v] + 6));
    }
    EXPECT_EQ(distinct.size(), 106u);
    int stop = 0;
    for (int k = 0; k < 7; ++k) stop += Code128Reader::CODE_PATTERNS[106][k];
    EXPECT_EQ(stop, 13);
}

TEST(Code128ReaderTest, SetBTextPointsAndRawCodes) {
    // "Hi" in set B: H = 40, i = 73.
    Drawn d = drawSymbol(kStartB, {40, 73});
    Code128Reader reader;
    Ref<zxing::Result> r = reader.decodeRow(5, d.row, DecodeHints());
    EXPECT_EQ(r->getText()->getText(), "Hi");
    EXPECT_EQ(r->getBarcodeFormat(), zxing::CODE_128);
    EXPECT_FLOAT_EQ(r->getResultPoints()[0]->getX(), static_cast<float>(d.symbolStart));
    EXPECT_FLOAT_EQ(r->getResultPoints()[1]->getX(), static_cast<float>(d.symbolEnd));
    EXPECT_FLOAT_EQ(r->getResultPoints()[1]->getY(), 5.0f);
    const zxing::ArrayRef<char>& raw = r->getRawBytes();
    ASSERT_EQ(raw.size(), 24);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(raw[i], 0);
    EXPECT_EQ(raw[20], 40);
    EXPECT_EQ(raw[21], 73);
    EXPECT_EQ(raw[22], checkValue(kStartB, {40, 73}));
    EXPECT_EQ(raw[23], 106);
    EXPECT_EQ(r->getNumBits(), 24 * 8);
}

TEST(Code128ReaderTest, CodeSetsShiftsAndFnc4) {
    struct Case {
        const char* name;
        int start;
        std::vector<int> values;
        std::string text;
    };
    const std::vector<Case> cases{
        {"set C pairs", kStartC, {7, 42, 99 - 0}, "074299"},
        {"set A controls", kStartA, {33, 64, 65, 95}, std::string("A\0\x01\x1F", 4)},
        {"B then C", kStartB, {33, Code128Reader::CODE_CODE_C, 12}, "A12"},
        {"shift B to A for one", kStartB, {65, Code128Reader::CODE_SHIFT, 65, 65}, "a\x01" "a"},
        // SHIFT in set A, then CODE_C read in set B, ends in set A.
        {"shift A then code C", kStartA, {33, Code128Reader::CODE_SHIFT, Code128Reader::CODE_CODE_C, 65}, "A\x01"},
        {"FNC1 adds nothing", kStartC, {Code128Reader::CODE_FNC_1, 12, 34}, "1234"},
        // FNC4 once: the next character + 128, ISO-8859-1 as UTF-8.
        {"FNC4 once", kStartB, {Code128Reader::CODE_FNC_4_B, 73, 73}, "\xC3\xA9i"},
        // FNC4 twice: upper mode until two more.
        {"FNC4 twice", kStartB,
         {Code128Reader::CODE_FNC_4_B, Code128Reader::CODE_FNC_4_B, 33, 34, Code128Reader::CODE_FNC_4_B,
          Code128Reader::CODE_FNC_4_B, 33},
         "\xC3\x81\xC3\x82" "A"},
        // In upper mode FNC4 once gives the next character without the offset.
        {"FNC4 in upper mode", kStartB,
         {Code128Reader::CODE_FNC_4_B, Code128Reader::CODE_FNC_4_B, Code128Reader::CODE_FNC_4_B, 33, 33},
         "A\xC3\x81"},
        {"FNC4 in set A", kStartA, {Code128Reader::CODE_FNC_4_A, 64}, "\xC2\x80"},
    };
    for (const Case& c : cases) {
        auto d = decode(drawSymbol(c.start, c.values));
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->text, c.text) << c.name;
    }
}

TEST(Code128ReaderTest, CheckSymbolCharactersAreDropped) {
    // Check symbol read in set C removes two digits, in set B one character;
    // when the check symbol is extended (FNC4 just before it) its whole
    // character goes.
    auto c = decode(drawSymbol(kStartC, {12, 34}));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "1234");
    const int check = checkValue(kStartB, {33, Code128Reader::CODE_FNC_4_B});
    ASSERT_LT(check, 96);
    auto b = decode(drawSymbol(kStartB, {33, Code128Reader::CODE_FNC_4_B}));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text, "A");
}

TEST(Code128ReaderTest, WrongCheckSymbolAndStartInsideAreRejected) {
    const int good = checkValue(kStartB, {40, 73});
    EXPECT_FALSE(decode(drawSymbol(kStartB, {40, 73}, 2, 30, 30, (good + 1) % 103)));
    EXPECT_FALSE(decode(drawSymbol(kStartB, {40, kStartA, 73})));
    // Nothing but the check symbol: the text is tested for emptiness before
    // the check symbol's character is dropped, so the result is empty.
    auto only = decode(drawSymbol(kStartB, {}));
    ASSERT_TRUE(only);
    EXPECT_EQ(only->text, "");
}

TEST(Code128ReaderTest, CharactersFittingTwoPatternsEquallyAreNotGuessed) {
    // Values 1 and 52 drawn at 2 pixels per module with one pixel moved
    // between two elements fit values 0 and 18 just as well. Reading both
    // as the lower value shifts the check sum by 1 * -1 + 3 * -34 = -103,
    // so the wrong text " A2B" passes the check symbol of "!ATB".
    const std::vector<int> values = {1, 33, 52, 34};
    RowBuilder b;
    b.white(30);
    addSymbol(b, kStartB, 2);
    b.bars({4, 3, 4, 3, 4, 4});  // value 1, or value 0
    addSymbol(b, 33, 2);
    b.bars({4, 3, 6, 5, 2, 2});  // value 52, or value 18
    addSymbol(b, 34, 2);
    addSymbol(b, checkValue(kStartB, values), 2);
    addSymbol(b, Code128Reader::CODE_STOP, 2);
    b.white(30);
    const Drawn ambiguous{b.build(), 30, b.size() - 30};
    EXPECT_FALSE(decode(ambiguous));

    // The same symbol drawn cleanly reads.
    auto clean = decode(drawSymbol(kStartB, values));
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->text, "!ATB");
}

TEST(Code128ReaderTest, WhiteZoneOfTenModulesBeforeTheStart) {
    // Module 2: the start symbol is 22 pixels, the zone 20 pixels with at
    // most one black pixel.
    auto withSpeck = [](int blackPixels, int distance) {
        RowBuilder b;
        b.white(10).black(blackPixels).white(distance);
        addSymbol(b, kStartB, 2);
        for (int v : {40, 73, checkValue(kStartB, {40, 73})}) addSymbol(b, v, 2);
        addSymbol(b, Code128Reader::CODE_STOP, 2);
        b.white(10);
        return b.build();
    };
    Code128Reader reader;
    Ref<BitArray> one = withSpeck(1, 19);
    EXPECT_TRUE(decodeRowWith(reader, one));
    Ref<BitArray> two = withSpeck(2, 18);
    try {
        reader.decodeRow(0, two, DecodeHints());
        FAIL() << "expected the white zone to fail";
    } catch (const zxing::ReaderException&) {
        FAIL() << "expected the plain exception";
    } catch (const zxing::Exception& e) {
        EXPECT_STREQ(e.what(), "decodeRow exception");
    }
    Ref<BitArray> far = withSpeck(4, 20);
    EXPECT_TRUE(decodeRowWith(reader, far));
    // A symbol starting within ten modules of the row's start needs nothing.
    EXPECT_TRUE(decode(drawSymbol(kStartB, {40, 73}, 2, 20, 10)));
    EXPECT_TRUE(decode(drawSymbol(kStartB, {40, 73}, 2, 0, 10)));
}

TEST(Code128ReaderTest, StopAtTheRowsEnd) {
    // The stop symbol's last bar reaching the row's end is not a stop.
    EXPECT_FALSE(decode(drawSymbol(kStartB, {40, 73}, 2, 30, 0)));
    auto d = decode(drawSymbol(kStartB, {40, 73}, 2, 30, 1));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "Hi");
    // Nothing more is needed after the stop symbol: a bar right after it.
    RowBuilder b;
    b.white(30);
    addSymbol(b, kStartB, 2);
    for (int v : {40, 73, checkValue(kStartB, {40, 73})}) addSymbol(b, v, 2);
    addSymbol(b, Code128Reader::CODE_STOP, 2);
    b.white(1).black(6).white(3);
    Code128Reader reader;
    EXPECT_TRUE(decodeRowWith(reader, b.build()));
}

TEST(Code128ReaderTest, FindStartPatternReportsTheStartCode) {
    for (int code : {kStartA, kStartB, kStartC}) {
        Drawn d = drawSymbol(code, {1, 2});
        std::vector<int> info = Code128Reader::findStartPattern(d.row);
        ASSERT_EQ(info.size(), 3u);
        EXPECT_EQ(info[0], d.symbolStart);
        EXPECT_EQ(info[1], d.symbolStart + 22);
        EXPECT_EQ(info[2], code);
    }
    Ref<BitArray> blank = RowBuilder().white(50).build();
    EXPECT_THROW(Code128Reader::findStartPattern(blank), zxing::ReaderException);
}

TEST(Code128ReaderTest, CheckQuiet) {
    Ref<BitArray> row = RowBuilder().white(10).black(1).white(10).build();
    EXPECT_TRUE(Code128Reader::checkQuiet(row, 0, 21));   // 1 of 21: (20) / 10 = 2 allowed
    EXPECT_FALSE(Code128Reader::checkQuiet(row, 5, 15));  // 1 of 10: none allowed
    EXPECT_FALSE(Code128Reader::checkQuiet(row, 0, 40));  // beyond the row
}

TEST(Code128ReaderTest, RenderedSymbolsOfAllSets) {
    // Zint picks the code sets; Latin-1 data needs FNC4.
    const std::vector<std::string> texts{"Code128-Test", "1234567890", "ABC\x01" "def", "caf\xE9 \xC0\xFF"};
    const std::vector<std::string> expected{"Code128-Test", "1234567890", "ABC\x01" "def", "caf\xC3\xA9 \xC3\x80\xC3\xBF"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto img = zovtest::renderSymbol(zovtest::Symbology::Code128, texts[i], {.moduleSize = 2});
        Code128Reader reader;
        auto d = decodeWith(reader, img, DecodeHints());
        ASSERT_TRUE(d) << i;
        EXPECT_EQ(d->text, expected[i]);
    }
}

}  // namespace

}  // namespace oned_code128_reader_test
