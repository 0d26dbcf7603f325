// UPC/EAN base and the EAN-13, EAN-8, UPC-A and UPC-E readers.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "UpcEanEncoding.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/Exception.h"
#include "zxing/oned/EAN13Reader.h"
#include "zxing/oned/EAN8Reader.h"
#include "zxing/oned/MultiFormatOneDReader.h"
#include "zxing/oned/UPCAReader.h"
#include "zxing/oned/UPCEANReader.h"
#include "zxing/oned/UPCEReader.h"

namespace oned_upceanreader_test {

namespace {

using namespace onedtest;
using zxing::BitArray;
using zxing::DecodeHints;
using zxing::Ref;
using zxing::oned::OneDReader;
using zxing::oned::UPCEANReader;
using Range = zxing::oned::OneDReader::Range;

// A row of the modules, m pixels each, between white margins.
Ref<BitArray> moduleRow(const std::string& modules, int m, int left, int right) {
    RowBuilder b;
    b.white(left);
    for (char c : modules) {
        if (c == '1') b.black(m);
        else b.white(m);
    }
    b.white(right);
    return b.build();
}

Ref<zxing::String> str(const std::string& s) { return Ref<zxing::String>(new zxing::String(s)); }

TEST(UpcEanEncodingTest, MatchesTheZintEncoder) {
    // Guards the test's own writer against Zint's symbols.
    struct Case {
        zovtest::Symbology s;
        std::string data;
        std::string modules;
    };
    const std::vector<Case> cases{
        {zovtest::Symbology::Ean13, "590123412345", ean13Modules("5901234123457")},
        {zovtest::Symbology::UpcA, "03600029145", ean13Modules("0036000291452")},
        {zovtest::Symbology::Ean8, "9638507", ean8Modules("96385074")},
        {zovtest::Symbology::UpcE, "0123456", upceModules("01234565")},
    };
    for (const Case& c : cases) {
        zovtest::RenderedSymbol r = zovtest::render(c.s, c.data, {.moduleSize = 1});
        std::string zint;
        for (int i = 0; i < r.modulesWide; ++i) zint.push_back(r.isDark(i, 0) ? '1' : '0');
        EXPECT_EQ(zint, c.modules) << zovtest::symbologyName(c.s);
    }
}

TEST(UPCEANReaderTest, StartGuardNeedsWhiteBeforeIt) {
    // Guard 6 pixels wide (2 per module) needs 6 - 3 = 3 white pixels.
    // (The wide bar before it does not form a guard with it.)
    auto guardAfter = [](int white) {
        return RowBuilder().white(2).black(8).white(white).bars({1, 1, 1}, 2).white(10).build();
    };
    Ref<BitArray> ok = guardAfter(3);
    Range r = UPCEANReader::findStartGuardPattern(ok);
    EXPECT_EQ(r.start, 13);
    EXPECT_EQ(r.end, 19);
    Ref<BitArray> tooClose = guardAfter(2);
    EXPECT_THROW(UPCEANReader::findStartGuardPattern(tooClose), zxing::ReaderException);

    // A guard 3 pixels wide needs nothing, even at pixel 0.
    Ref<BitArray> atZero = RowBuilder().bars({1, 1, 1}).white(5).build();
    r = UPCEANReader::findStartGuardPattern(atZero);
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.end, 3);

    // A guard 9 pixels wide needs six white pixels, also at the row's start.
    for (int white = 4; white <= 6; ++white) {
        Ref<BitArray> row = RowBuilder().white(white).bars({1, 1, 1}, 3).white(10).build();
        if (white < 6) {
            EXPECT_THROW(UPCEANReader::findStartGuardPattern(row), zxing::ReaderException) << white;
        } else {
            EXPECT_EQ(UPCEANReader::findStartGuardPattern(row).start, 6);
        }
    }
}

TEST(UPCEANReaderTest, GuardSearchSkipsMisfitsAndStartsAtOffset) {
    // 1:3:1 does not fit 1:1:1; the search moves two runs on.
    Ref<BitArray> row = RowBuilder().white(4).black(2).white(6).black(2).white(2).black(2).white(8).build();
    Range r = UPCEANReader::findGuardPattern(row, 0, false, UPCEANReader::START_END_PATTERN);
    EXPECT_EQ(r.start, 12);
    EXPECT_EQ(r.end, 18);
    // White-first search (centre guard).
    Ref<BitArray> mid = RowBuilder().black(3).bars({1, 1, 1, 1, 1}, 2, false).black(4).build();
    r = UPCEANReader::findGuardPattern(mid, 0, true, UPCEANReader::MIDDLE_PATTERN);
    EXPECT_EQ(r.start, 3);
    EXPECT_EQ(r.end, 13);
    EXPECT_THROW(UPCEANReader::findGuardPattern(mid, 100, true, UPCEANReader::MIDDLE_PATTERN), zxing::ReaderException);
}

TEST(UPCEANReaderTest, StandardChecksum) {
    Ref<zxing::String> good = str("5901234123457");
    EXPECT_TRUE(UPCEANReader::checkStandardUPCEANChecksum(good));
    for (std::size_t i = 0; i < 13; ++i) {
        std::string bad = "5901234123457";
        bad[i] = static_cast<char>('0' + (bad[i] - '0' + 1) % 10);
        Ref<zxing::String> s = str(bad);
        EXPECT_FALSE(UPCEANReader::checkStandardUPCEANChecksum(s)) << bad;
    }
    Ref<zxing::String> empty = str("");
    EXPECT_FALSE(UPCEANReader::checkStandardUPCEANChecksum(empty));
    Ref<zxing::String> letter = str("59012341A3457");
    EXPECT_FALSE(UPCEANReader::checkStandardUPCEANChecksum(letter));
    EXPECT_EQ(UPCEANReader::getStandardUPCEANChecksum("590123412345"), 7);
    EXPECT_EQ(UPCEANReader::getStandardUPCEANChecksum("03600029145"), 2);
    EXPECT_EQ(UPCEANReader::getStandardUPCEANChecksum("12a"), -1);
}

TEST(UPCEANReaderTest, LAndGPatternsAreSetAThenItsMirror) {
    ASSERT_EQ(UPCEANReader::L_AND_G_PATTERNS.size(), 20u);
    for (int d = 0; d < 10; ++d) {
        const auto& l = UPCEANReader::L_PATTERNS[static_cast<std::size_t>(d)];
        const auto& g = UPCEANReader::L_AND_G_PATTERNS[static_cast<std::size_t>(d + 10)];
        EXPECT_EQ(UPCEANReader::L_AND_G_PATTERNS[static_cast<std::size_t>(d)], l);
        EXPECT_EQ(g, std::vector<int>(l.rbegin(), l.rend()));
        EXPECT_EQ(l[0] + l[1] + l[2] + l[3], 7);
    }
}

// Drives the base's row decode with a middle that ends where it is told.
class FakeUpcEan : public UPCEANReader {
public:
    int endStart = 0;
    std::string text = "12345670";
    bool widthOk = true;
    bool quietOk = true;
    int middleCalls = 0;
    bool quietConsulted = false;

    int decodeMiddle(Ref<BitArray>&, Range, std::string& result) override {
        ++middleCalls;
        result += text;
        return endStart;
    }
    bool checkQuietZoom(int, int, Ref<BitArray>&) override {
        quietConsulted = true;
        return quietOk;
    }
    bool checkModelNum(Range, Range) override { return widthOk; }
    zxing::BarcodeFormat getBarcodeFormat() override { return zxing::EAN_8; }
};

TEST(UPCEANReaderTest, RowDecodeTests) {
    // Start guard at 10..13, end guard at 40..43, row of 47 pixels.
    auto row = [](int gapBeforeEnd, int after) {
        return RowBuilder().white(10).bars({1, 1, 1}).white(27 - gapBeforeEnd).white(gapBeforeEnd).bars({1, 1, 1}).white(after).build();
    };
    const Range start{10, 13};
    {
        FakeUpcEan r;
        r.endStart = 40;
        Ref<BitArray> a = row(0, 4);
        Ref<zxing::Result> res = r.decodeRow(7, a, start, DecodeHints());
        EXPECT_EQ(res->getText()->getText(), "12345670");
        EXPECT_FLOAT_EQ(res->getResultPoints()[0]->getX(), 11.5f);
        EXPECT_FLOAT_EQ(res->getResultPoints()[1]->getX(), 41.5f);
        EXPECT_FLOAT_EQ(res->getResultPoints()[1]->getY(), 7.0f);
        EXPECT_EQ(res->getBarcodeFormat(), zxing::EAN_8);
    }
    {
        // The end guard must begin within one pixel of the digits' end.
        FakeUpcEan r;
        Ref<BitArray> a = row(0, 4);
        r.endStart = 39;
        EXPECT_EQ(r.decodeRow(0, a, start, DecodeHints())->getText()->getText(), "12345670");
        r.endStart = 38;
        EXPECT_THROW(r.decodeRow(0, a, start, DecodeHints()), zxing::ReaderException);
    }
    {
        // 2 × end − start must stay below the row's size, before the quiet
        // zone is consulted.
        FakeUpcEan r;
        r.endStart = 40;
        Ref<BitArray> exact = row(0, 3);  // size 46 = 2 × 43 − 40
        EXPECT_THROW(r.decodeRow(0, exact, start, DecodeHints()), zxing::ReaderException);
        EXPECT_FALSE(r.quietConsulted);
        Ref<BitArray> more = row(0, 4);
        EXPECT_EQ(r.decodeRow(0, more, start, DecodeHints())->getText()->getText(), "12345670");
        EXPECT_TRUE(r.quietConsulted);
    }
    {
        FakeUpcEan r;
        r.endStart = 40;
        Ref<BitArray> a = row(0, 4);
        r.text = "1234565";
        EXPECT_THROW(r.decodeRow(0, a, start, DecodeHints()), zxing::FormatException);
        r.text = "12345671";  // wrong check digit
        EXPECT_THROW(r.decodeRow(0, a, start, DecodeHints()), zxing::ReaderException);
        r.text = "12345670";
        r.widthOk = false;
        EXPECT_THROW(r.decodeRow(0, a, start, DecodeHints()), zxing::ReaderException);
        r.widthOk = true;
        r.quietOk = false;
        EXPECT_THROW(r.decodeRow(0, a, start, DecodeHints()), zxing::ReaderException);
        // The text buffer starts empty on every row.
        r.quietOk = true;
        Ref<zxing::Result> res = r.decodeRow(0, a, start, DecodeHints());
        EXPECT_EQ(res->getText()->getText(), "12345670");
    }
}

// Sets the EAN-13 reader's remembered first digit by decoding the middle of
// a real symbol.
void primeFirstDigit(zxing::oned::EAN13Reader& reader, const std::string& digits) {
    Ref<BitArray> row = moduleRow(ean13Modules(digits), 2, 20, 20);
    Range start = UPCEANReader::findStartGuardPattern(row);
    std::string text;
    reader.decodeMiddle(row, start, text);
    ASSERT_EQ(text, digits);
}

TEST(EAN13ReaderTest, WidthTestAllowsUpcAWidthOnlyForLeadingZero) {
    // Guards of 2-pixel modules: modules = end / 2.
    auto modules = [](int n) { return std::make_pair(Range{0, 6}, Range{2 * n - 6, 2 * n}); };
    struct Case {
        int modules;
        bool anyDigit;
        bool leadingZero;
    };
    const std::vector<Case> cases{{76, false, false}, {77, true, true},   {95, true, true},  {113, true, true},
                                  {114, false, true}, {120, false, true}, {134, false, true}, {135, false, false}};
    zxing::oned::EAN13Reader zero;
    primeFirstDigit(zero, "0036000291452");
    zxing::oned::EAN13Reader five;
    primeFirstDigit(five, "5901234123457");
    for (const Case& c : cases) {
        auto [s, e] = modules(c.modules);
        EXPECT_EQ(five.checkModelNum(s, e), c.anyDigit) << c.modules;
        EXPECT_EQ(zero.checkModelNum(s, e), c.leadingZero) << c.modules;
    }
}

TEST(EAN13ReaderTest, FirstDigitFromParity) {
    const int patterns[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};
    for (int d = 0; d < 10; ++d) {
        std::string text = "123456";
        zxing::oned::EAN13Reader::determineFirstDigit(text, patterns[d]);
        EXPECT_EQ(text, std::to_string(d) + "123456");
    }
    std::string text = "123456";
    EXPECT_THROW(zxing::oned::EAN13Reader::determineFirstDigit(text, 0x3F), zxing::NotFoundException);
    EXPECT_TRUE(zxing::oned::EAN13Reader::checkEndNum("5901234123457"));
    EXPECT_FALSE(zxing::oned::EAN13Reader::checkEndNum("5901234123458"));
}

TEST(EAN13ReaderTest, DecodesRowsAndRejectsBadCheckDigits) {
    zxing::oned::EAN13Reader reader;
    auto good = decodeRowWith(reader, moduleRow(ean13Modules("4006381333931"), 2, 20, 20), 3);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->text, "4006381333931");
    EXPECT_EQ(good->format, zxing::EAN_13);
    // Centres of the guards: 20 + 3 and 20 + 2 × 92 + 3.
    EXPECT_FLOAT_EQ(good->x0, 23.0f);
    EXPECT_FLOAT_EQ(good->x1, 207.0f);
    EXPECT_FLOAT_EQ(good->y0, 3.0f);
    for (char check = '0'; check <= '9'; ++check) {
        if (check == '1') continue;
        EXPECT_FALSE(decodeRowWith(reader, moduleRow(ean13Modules(std::string("400638133393") + check), 2, 20, 20)))
            << check;
    }
}

TEST(EAN13ReaderTest, QuietZoneAfterTheEndGuardIsTolerant) {
    // End guard of 6 pixels: [end, end + 6) may hold (6 - 1) / 10 = 0 black
    // pixels; at module 4 (12 pixels) one black pixel is tolerated.
    const std::string m = ean13Modules("4006381333931");
    for (int moduleSize : {2, 4}) {
        RowBuilder b;
        b.white(20);
        for (char c : m) c == '1' ? b.black(moduleSize) : b.white(moduleSize);
        RowBuilder withSpeck = b;
        withSpeck.white(3 * moduleSize - 1).black(1).white(20);
        zxing::oned::EAN13Reader reader;
        EXPECT_EQ(decodeRowWith(reader, withSpeck.build()).has_value(), moduleSize == 4) << moduleSize;
    }
}

TEST(EAN8ReaderTest, GuardsMustAgreeOnModuleWidth) {
    zxing::oned::EAN8Reader reader;
    // 67 modules in both cases.
    EXPECT_FALSE(reader.checkModelNum(Range{0, 15}, Range{289, 301}));  // 25 % wider start guard
    EXPECT_TRUE(reader.checkModelNum(Range{0, 33}, Range{673, 703}));   // 10 % wider
    EXPECT_TRUE(reader.checkModelNum(Range{0, 6}, Range{128, 134}));    // 67 modules of 2
    EXPECT_TRUE(reader.checkModelNum(Range{0, 6}, Range{140, 146}));    // 73: 6 from 67
    EXPECT_FALSE(reader.checkModelNum(Range{0, 6}, Range{142, 148}));   // 74
}

TEST(EAN8ReaderTest, QuietZoneIsStrictAndInsideTheRow) {
    zxing::oned::EAN8Reader reader;
    // End guard 6 pixels: 9 strictly white pixels after it, inside the row.
    Ref<BitArray> row = RowBuilder().bars({1, 1, 1}, 2).white(9).build();
    EXPECT_TRUE(reader.checkQuietZoom(0, 6, row));
    Ref<BitArray> shortRow = RowBuilder().bars({1, 1, 1}, 2).white(8).build();
    EXPECT_FALSE(reader.checkQuietZoom(0, 6, shortRow));
    Ref<BitArray> speck = RowBuilder().bars({1, 1, 1}, 2).white(8).black(1).white(5).build();
    EXPECT_FALSE(reader.checkQuietZoom(0, 6, speck));

    auto good = decodeRowWith(reader, moduleRow(ean8Modules("96385074"), 2, 20, 20));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->text, "96385074");
    EXPECT_EQ(good->format, zxing::EAN_8);
    EXPECT_FALSE(decodeRowWith(reader, moduleRow(ean8Modules("96385075"), 2, 20, 20)));
}

TEST(UPCAReaderTest, KeepsOnlyLeadingZeroCodes) {
    zxing::oned::UPCAReader reader;
    auto upca = decodeRowWith(reader, moduleRow(ean13Modules("0036000291452"), 2, 20, 20));
    ASSERT_TRUE(upca);
    EXPECT_EQ(upca->text, "036000291452");
    EXPECT_EQ(upca->format, zxing::UPC_A);
    Ref<BitArray> ean = moduleRow(ean13Modules("4006381333931"), 2, 20, 20);
    EXPECT_THROW(reader.decodeRow(0, ean, DecodeHints()), zxing::FormatException);

    // Whole images through the inner reader's scan.
    auto img = zovtest::renderSymbol(zovtest::Symbology::UpcA, "03600029145", {.moduleSize = 2});
    auto d = decodeWith(reader, img, DecodeHints());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "036000291452");
    EXPECT_EQ(d->format, zxing::UPC_A);
    EXPECT_FALSE(decodeWith(reader, zovtest::renderSymbol(zovtest::Symbology::Ean13, "590123412345", {.moduleSize = 2}),
                            DecodeHints()));

    EXPECT_TRUE(reader.checkModelNum(Range{0, 6}, Range{2 * 108 - 6, 2 * 108}));   // 5 from 113
    EXPECT_FALSE(reader.checkModelNum(Range{0, 6}, Range{2 * 107 - 6, 2 * 107}));  // 6 from 113
    EXPECT_EQ(reader.getBarcodeFormat(), zxing::UPC_A);
}

TEST(UPCEReaderTest, ExpandsToUpcA) {
    struct Case {
        std::string upce;
        std::string upca;
    };
    const std::vector<Case> cases{
        {"01234565", "012345000065"}, {"01234505", "012000003455"}, {"01234515", "012100003455"},
        {"01234525", "012200003455"}, {"01234535", "012300000455"}, {"01234545", "012340000055"},
        {"11234595", "112345000095"}, {"0123456", "01234500006"},   {"012345", "012345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zxing::oned::UPCEReader::convertUPCEtoUPCA(str(c.upce))->getText(), c.upca) << c.upce;
    }
    zxing::oned::UPCEReader reader;
    Ref<zxing::String> good = str("01234565");
    EXPECT_TRUE(reader.checkChecksum(good));
    Ref<zxing::String> bad = str("01234566");
    EXPECT_FALSE(reader.checkChecksum(bad));
}

TEST(UPCEReaderTest, DecodesBothNumberSystems) {
    zxing::oned::UPCEReader reader;
    // Number system and six digits; the check digit is computed here.
    for (const std::string digits : {"0123456", "1123456", "0425261"}) {
        std::string upca = zxing::oned::UPCEReader::convertUPCEtoUPCA(str(digits.substr(0, 7)))->getText();
        const char check = static_cast<char>('0' + UPCEANReader::getStandardUPCEANChecksum(upca));
        const std::string full = digits.substr(0, 7) + check;
        auto d = decodeRowWith(reader, moduleRow(upceModules(full), 2, 20, 20));
        ASSERT_TRUE(d) << full;
        EXPECT_EQ(d->text, full);
        EXPECT_EQ(d->format, zxing::UPC_E);
        std::string wrong = full;
        wrong[7] = static_cast<char>('0' + (check - '0' + 1) % 10);
        EXPECT_FALSE(decodeRowWith(reader, moduleRow(upceModules(wrong), 2, 20, 20))) << wrong;
    }
}

TEST(UPCEReaderTest, DigitsMustAgreeOnModuleSize) {
    // The first digit drawn with 3 times (then 2.8 times) the module width of
    // the others.
    const std::string m = upceModules("01234565");
    auto row = [&](int firstDigitModule, int otherModule) {
        RowBuilder b;
        b.white(10 * otherModule);
        for (std::size_t i = 0; i < m.size(); ++i) {
            const int w = (i >= 3 && i < 10) ? firstDigitModule : otherModule;
            m[i] == '1' ? b.black(w) : b.white(w);
        }
        b.white(10 * otherModule);
        return b.build();
    };
    zxing::oned::UPCEReader reader;
    for (auto [wide, narrow, ok] : {std::tuple{15, 5, false}, std::tuple{14, 5, true}}) {
        Ref<BitArray> r = row(wide, narrow);
        Range start = UPCEANReader::findStartGuardPattern(r);
        std::string text;
        if (ok) {
            EXPECT_NO_THROW(reader.decodeMiddle(r, start, text));
            EXPECT_EQ(text, "01234565");
        } else {
            EXPECT_THROW(reader.decodeMiddle(r, start, text), zxing::ReaderException);
        }
    }
}

// A bar, gap modules of white, then the symbol: an EAN-8 or UPC-E found
// inside an EAN-13 or UPC-A starts after at most four modules of white.
TEST(UPCEANReaderTest, ShortSymbolsNeedFiveModulesOfWhiteBeforeThem) {
    const int m = 2;
    auto row = [&](const std::string& modules, int gap) {
        RowBuilder b;
        b.white(20).black(2 * m).white(gap * m);
        for (char c : modules) c == '1' ? b.black(m) : b.white(m);
        return b.white(20).build();
    };
    zxing::oned::EAN8Reader ean8;
    zxing::oned::UPCEReader upce;
    const std::string ean8Symbol = ean8Modules("96385074");
    const std::string upceSymbol = upceModules("01234565");
    for (auto [gap, read] : {std::pair{3, false}, std::pair{4, false}, std::pair{5, true}, std::pair{9, true}}) {
        EXPECT_EQ(decodeRowWith(ean8, row(ean8Symbol, gap)).has_value(), read) << "EAN-8, gap " << gap;
        EXPECT_EQ(decodeRowWith(upce, row(upceSymbol, gap)).has_value(), read) << "UPC-E, gap " << gap;
    }
    // White up to the row's start is enough: a crop may cut the white zone.
    EXPECT_TRUE(decodeRowWith(ean8, moduleRow(ean8Symbol, m, 3, 20)));
    EXPECT_TRUE(decodeRowWith(upce, moduleRow(upceSymbol, m, 3, 20)));
    // EAN-13 keeps its tolerant start: four modules are enough.
    zxing::oned::EAN13Reader ean13;
    RowBuilder b;
    b.white(20).black(2 * m).white(4 * m);
    for (char c : ean13Modules("4006381333931")) c == '1' ? b.black(m) : b.white(m);
    EXPECT_TRUE(decodeRowWith(ean13, b.white(20).build()));
}

// Toss-up digits: runs halfway between two digits' patterns, at 4 pixels a
// module, which the reader takes for the first of the two by a margin of
// nothing. 6, 10, 6, 6 lie between 1 and 7 (taken for 1), 12, 6, 4, 6
// between 0 and 9 (taken for 0), 4, 10, 4, 10 between 7 and 8 (taken for 7).
// A row is refused when taking some of them for the other digit passes the
// check digit too, and when it holds more than two.
TEST(EAN13ReaderTest, RowsWithTossUpDigitsThatPassTheCheckDigitEitherWayAreRefused) {
    using Runs = std::vector<int>;
    const Runs oneOrSeven{6, 10, 6, 6}, zeroOrNine{12, 6, 4, 6}, sevenOrEight{4, 10, 4, 10};
    // digits (led by 0: the left half all in number set A), with the runs of
    // some of them replaced (by position).
    auto row = [](const std::string& digits, const std::map<std::size_t, Runs>& tossUps) {
        const int m = 4;
        RowBuilder b;
        b.white(40).bars({1, 1, 1}, m);
        for (std::size_t i = 1; i <= 12; ++i) {
            if (i == 7) b.bars({1, 1, 1, 1, 1}, m, false);
            const int d = digits[i] - '0';
            const bool left = i <= 6;  // number set A, space first; right: bar first
            if (auto t = tossUps.find(i); t != tossUps.end())
                b.bars(t->second, 1, !left);
            else
                b.bars({kUpcEanL[d][0], kUpcEanL[d][1], kUpcEanL[d][2], kUpcEanL[d][3]}, m, !left);
        }
        return b.bars({1, 1, 1}, m).white(40).build();
    };
    const std::string ones = "0110100000005";  // 1 at weights 3, 1 and 1
    const std::string zeroSeven = "0901234501748";  // 0 and 7 at weight 1
    ASSERT_EQ(UPCEANReader::getStandardUPCEANChecksum(ones.substr(0, 12)), 5);
    ASSERT_EQ(UPCEANReader::getStandardUPCEANChecksum(zeroSeven.substr(0, 12)), 8);
    ASSERT_EQ(UPCEANReader::getStandardUPCEANChecksum("090123459184"), 8);  // taken for 9 and 8
    struct Case {
        std::string digits;
        std::map<std::size_t, Runs> tossUps;
        bool read;
    };
    const std::vector<Case> cases{
        {ones, {}, true},
        {ones, {{1, oneOrSeven}}, true},
        {ones, {{1, oneOrSeven}, {2, oneOrSeven}}, true},  // 7 and 7 fail the check digit
        {ones, {{1, oneOrSeven}, {2, oneOrSeven}, {4, oneOrSeven}}, false},
        {zeroSeven, {{8, zeroOrNine}}, true},
        {zeroSeven, {{8, zeroOrNine}, {10, sevenOrEight}}, false},  // 9 and 8 pass it
    };
    zxing::oned::EAN13Reader reader;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        auto d = decodeRowWith(reader, row(cases[k].digits, cases[k].tossUps));
        ASSERT_EQ(d.has_value(), cases[k].read) << "case " << k;
        if (d) {
            EXPECT_EQ(d->text, cases[k].digits) << "case " << k;
        }
    }
}

}  // namespace

// Seen in perspective, the module width changes steadily along the row: the
// guards differ by more than a fifth, but each fits the digit next to it.
// A guard that fits neither the other guard nor its digit still fails.
TEST(UPCEANReaderTest, GuardsOfASymbolSeenInPerspective) {
    // Modules from `from` pixels at the left end to `to` at the right,
    // each edge rounded to the pixel.
    auto row = [](const std::string& m, double from, double to, double firstGuardModule = 0) {
        RowBuilder b;
        b.white(12 * static_cast<int>(from));
        double edge = 0;
        int drawn = 0;
        for (std::size_t i = 0; i < m.size(); ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(m.size() - 1);
            edge += (i < 3 && firstGuardModule > 0) ? firstGuardModule : from + (to - from) * t;
            const int next = static_cast<int>(std::lround(edge));
            m[i] == '1' ? b.black(next - drawn) : b.white(next - drawn);
            drawn = next;
        }
        b.white(12 * static_cast<int>(from));
        return b.build();
    };
    struct Case {
        const char* name;
        bool ean8;
        double from, to, firstGuard;
        bool reads;
    };
    const Case cases[] = {
        {"EAN-8 from 6 to 4.4 pixels", true, 6.0, 4.4, 0, true},
        {"EAN-8 from 4.4 to 6 pixels", true, 4.4, 6.0, 0, true},
        {"EAN-8 even, start guard half again as wide", true, 4.0, 4.0, 6.0, false},
        {"UPC-E from 6 to 4.2 pixels", false, 6.0, 4.2, 0, true},
        {"UPC-E even, start guard half again as wide", false, 4.0, 4.0, 6.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zxing::oned::EAN8Reader ean8;
        zxing::oned::UPCEReader upce;
        const std::string modules = c.ean8 ? ean8Modules("52462214") : upceModules("01234565");
        const auto got = c.ean8 ? decodeRowWith(ean8, row(modules, c.from, c.to, c.firstGuard))
                                : decodeRowWith(upce, row(modules, c.from, c.to, c.firstGuard));
        EXPECT_EQ(got.has_value(), c.reads);
        if (got && c.reads) {
            EXPECT_EQ(got->text, c.ean8 ? "52462214" : "01234565");
        }
    }
}

}  // namespace oned_upceanreader_test
