// Whole images through MultiFormatOneDReader: every one-dimensional
// symbology rendered by Zint at several module widths, with text under the
// bars, turned, blurred, noisy, with short quiet zones and wrong checks.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "UpcEanEncoding.h"
#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/oned/Code128Reader.h"
#include "zxing/oned/Code93Reader.h"
#include "zxing/oned/MultiFormatOneDReader.h"

namespace oned_one_dend_to_end_test {

namespace {

using namespace onedtest;
using zovtest::GreyImage;
using zovtest::RenderOptions;
using zovtest::Symbology;
using zxing::DecodeHints;

struct Sample {
    Symbology symbology;
    std::string data;
    std::string text;
    zxing::BarcodeFormat format;
};

// Readable in test listings and failure messages.
void PrintTo(const Sample& c, std::ostream* os) { *os << zovtest::symbologyName(c.symbology) << " \"" << c.data << "\""; }

const std::vector<Sample>& samples() {
    static const std::vector<Sample> all{
        {Symbology::Ean13, "590123412345", "5901234123457", zxing::EAN_13},
        {Symbology::Ean8, "9638507", "96385074", zxing::EAN_8},
        {Symbology::UpcA, "03600029145", "036000291452", zxing::UPC_A},
        {Symbology::UpcE, "0123456", "01234565", zxing::UPC_E},
        {Symbology::Code128, "Code128-Test", "Code128-Test", zxing::CODE_128},
        {Symbology::Code39, "CODE39 TEST", "CODE39 TEST", zxing::CODE_39},
        {Symbology::Code93, "CODE93 TEST", "CODE93 TEST", zxing::CODE_93},
        {Symbology::Codabar, "A40156B", "A40156B", zxing::CODABAR},
        {Symbology::Itf, "12345678", "12345678", zxing::ITF},
    };
    return all;
}

const DecodeHints kDefaultHints(0x1FFF);

std::optional<Decoded> decode(const GreyImage& img, const DecodeHints& hints = kDefaultHints) {
    zxing::oned::MultiFormatOneDReader reader(hints);
    return decodeWith(reader, img, hints);
}

class OneDEndToEndTest : public ::testing::TestWithParam<Sample> {
protected:
    StrategyStateGuard guard;
};

std::string sampleName(const ::testing::TestParamInfo<Sample>& info) { return zovtest::symbologyName(info.param.symbology); }

TEST_P(OneDEndToEndTest, ModuleWidthsWithAndWithoutText) {
    const Sample& s = GetParam();
    for (int m = 1; m <= 4; ++m) {
        for (bool text : {false, true}) {
            if (text && m < 2) continue;  // Zint draws text from module 2 on
            zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = m, .humanReadable = text});
            auto d = decode(r.image);
            ASSERT_TRUE(d) << "module " << m << " text " << text;
            EXPECT_EQ(d->text, s.text);
            EXPECT_EQ(d->format, s.format);
            // Both ends lie on the symbol, on one of the scanned rows.
            const float left = static_cast<float>(r.symbolLeft);
            const float right = static_cast<float>(r.symbolLeft + r.modulesWide * m);
            for (float x : {d->x0, d->x1}) {
                EXPECT_GE(x, left - 1.0f);
                EXPECT_LE(x, right + 1.0f);
            }
            EXPECT_LT(d->x0, d->x1);
            EXPECT_EQ(d->y0, d->y1);
            EXPECT_GE(d->y0, static_cast<float>(r.symbolTop));
            EXPECT_LT(d->y0, static_cast<float>(r.symbolTop + r.modulesHigh * m));
        }
    }
}

TEST_P(OneDEndToEndTest, QuarterTurnsAndSmallTilts) {
    const Sample& s = GetParam();
    const GreyImage img = zovtest::renderSymbol(s.symbology, s.data, {.moduleSize = 3});
    // Upside down: read on the mirrored row.
    auto upsideDown = decode(zovtest::rotate(img, 180));
    ASSERT_TRUE(upsideDown);
    EXPECT_EQ(upsideDown->text, s.text);
    EXPECT_EQ(upsideDown->format, s.format);
    // The readers scan rows only: a quarter turn is the caller's to undo.
    for (double turn : {90.0, 270.0}) {
        const GreyImage turned = zovtest::rotate(img, turn);
        EXPECT_FALSE(decode(turned)) << turn;
        auto back = decode(zovtest::rotate(turned, -turn));
        ASSERT_TRUE(back) << turn;
        EXPECT_EQ(back->text, s.text);
    }
    for (double tilt : {-4.0, 3.0, 176.0}) {
        auto d = decode(zovtest::rotate(img, tilt));
        ASSERT_TRUE(d) << tilt;
        EXPECT_EQ(d->text, s.text);
    }
}

TEST_P(OneDEndToEndTest, BlurNoiseAndScale) {
    const Sample& s = GetParam();
    const GreyImage img = zovtest::renderSymbol(s.symbology, s.data, {.moduleSize = 3});
    struct Variant {
        const char* name;
        GreyImage image;
    };
    const std::vector<Variant> variants{
        {"blur", zovtest::gaussianBlur(img, 1.0)},
        {"noise", zovtest::addNoise(img, 20.0, 7)},
        {"blur+noise", zovtest::addNoise(zovtest::gaussianBlur(img, 0.8), 12.0, 11)},
        {"scaled 0.8", zovtest::scale(img, 0.8, zovtest::ScaleFilter::Area)},
        {"grey print", zovtest::contrast(img, 70, 200)},
        {"on a canvas", zovtest::placeOnCanvas(img, img.width + 40, img.height + 200, 20, 120, 230)},
    };
    for (const Variant& v : variants) {
        auto d = decode(v.image);
        ASSERT_TRUE(d) << v.name;
        EXPECT_EQ(d->text, s.text) << v.name;
        EXPECT_EQ(d->format, s.format) << v.name;
    }
}

INSTANTIATE_TEST_SUITE_P(AllLinear, OneDEndToEndTest, ::testing::ValuesIn(samples()), sampleName);

// The symbol at module 2 with `left` and `right` pixels of white around it,
// up to the image's edges.
GreyImage withZones(Symbology s, const std::string& data, int left, int right) {
    GreyImage sym = zovtest::renderSymbol(s, data, {.moduleSize = 2, .quietZone = 0});
    return zovtest::pad(sym, left, 0, right, 0);
}

TEST(OneDQuietZoneTest, UpcEanAndItfAtTheImageEdge) {
    // Module 2. UPC/EAN: the 6-pixel start guard needs 3 white pixels
    // before it; after the end guard the row must hold more than the guard's
    // width (7) for EAN-13 and UPC-A, 1.5 guard widths (9, strictly white)
    // for EAN-8 and the 6-module end guard's width plus one (13) for UPC-E.
    // ITF: ten narrow widths (20) on each side; on the right the narrowed
    // row variant ends the end pattern one pixel earlier (19).
    struct Case {
        Symbology s;
        std::string data;
        int left;
        int right;
    };
    const std::vector<Case> cases{
        {Symbology::Ean13, "590123412345", 3, 7}, {Symbology::UpcA, "03600029145", 3, 7},
        {Symbology::Ean8, "9638507", 3, 9},       {Symbology::UpcE, "0123456", 3, 13},
        {Symbology::Itf, "12345678", 20, 19},
    };
    for (const Case& c : cases) {
        const char* name = zovtest::symbologyName(c.s);
        EXPECT_TRUE(decode(withZones(c.s, c.data, c.left, 40))) << name;
        EXPECT_FALSE(decode(withZones(c.s, c.data, c.left - 1, 40))) << name;
        EXPECT_TRUE(decode(withZones(c.s, c.data, 40, c.right))) << name;
        EXPECT_FALSE(decode(withZones(c.s, c.data, 40, c.right - 1))) << name;
    }
}

TEST(OneDQuietZoneTest, OtherSymbologiesNeedNoZoneAtTheImageEdge) {
    for (const Sample& s : samples()) {
        if (s.symbology != Symbology::Code128 && s.symbology != Symbology::Code39 && s.symbology != Symbology::Code93)
            continue;
        auto d = decode(withZones(s.symbology, s.data, 0, 0));
        ASSERT_TRUE(d) << zovtest::symbologyName(s.symbology);
        EXPECT_EQ(d->text, s.text);
    }
}

// A dark bar 4 pixels wide `gap` pixels left (or right) of the symbol,
// with plenty of white beyond it.
GreyImage withNeighbour(Symbology s, const std::string& data, int gap, bool right) {
    GreyImage sym = zovtest::renderSymbol(s, data, {.moduleSize = 2, .quietZone = 0});
    const int far = 60;
    GreyImage out = zovtest::pad(sym, right ? far : far + 4 + gap, 0, right ? far + 4 + gap : far, 0);
    zovtest::fillRect(out, right ? far + sym.width + gap : far, 0, 4, out.height, 0);
    return out;
}

TEST(OneDQuietZoneTest, ZonesMeasuredAgainstNeighbouringBars) {
    // Module 2. Code 128: ten modules (20 pixels) before the start, one
    // black pixel tolerated. Code 39: a fifth of the 24-pixel asterisk
    // before the start (4) and after the stop (5, as 5 × white must reach
    // 24). Codabar: half of the 20-pixel start or stop character (10).
    struct Case {
        Symbology s;
        std::string data;
        bool right;
        int limit;
    };
    const std::vector<Case> cases{
        {Symbology::Code128, "Code128-Test", false, 19},
        {Symbology::Code39, "CODE39 TEST", false, 4},
        {Symbology::Code39, "CODE39 TEST", true, 5},
        {Symbology::Codabar, "A40156B", false, 10},
        {Symbology::Codabar, "A40156B", true, 10},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(zovtest::symbologyName(c.s)) + (c.right ? " right" : " left");
        auto d = decode(withNeighbour(c.s, c.data, c.limit, c.right));
        ASSERT_TRUE(d) << name;
        EXPECT_EQ(d->text, c.data) << name;
        EXPECT_FALSE(decode(withNeighbour(c.s, c.data, c.limit - 1, c.right))) << name;
    }
}

GreyImage fromModules(const std::string& modules, int m = 2) {
    return imageFromModules(modules, m, 12 * m, 12 * m, 40);
}

std::string code128Modules(const std::vector<int>& values) {
    std::string out;
    for (int v : values) {
        const int n = v == zxing::oned::Code128Reader::CODE_STOP ? 7 : 6;
        for (int k = 0; k < n; ++k)
            out.append(static_cast<std::size_t>(zxing::oned::Code128Reader::CODE_PATTERNS[v][k]), k % 2 == 0 ? '1' : '0');
    }
    return out;
}

TEST(OneDCheckDigitTest, WrongCheckDigitsGiveNoResult) {
    // UPC/EAN drawn by the tests' own writer (Zint refuses wrong check
    // digits): the good symbol reads, every wrong check digit does not.
    struct Case {
        std::string (*modules)(const std::string&);
        std::string good;
        std::string text;
    };
    const std::vector<Case> cases{
        {ean13Modules, "5901234123457", "5901234123457"},
        {ean13Modules, "0036000291452", "036000291452"},
        {ean8Modules, "96385074", "96385074"},
        {upceModules, "01234565", "01234565"},
    };
    for (const Case& c : cases) {
        auto d = decode(fromModules(c.modules(c.good)));
        ASSERT_TRUE(d) << c.good;
        EXPECT_EQ(d->text, c.text);
        for (char check = '0'; check <= '9'; ++check) {
            if (check == c.good.back()) continue;
            std::string bad = c.good;
            bad.back() = check;
            EXPECT_FALSE(decode(fromModules(c.modules(bad)))) << bad;
        }
    }
}

TEST(OneDCheckDigitTest, WrongCheckSymbolsInAlteredZintSymbols) {
    using zxing::oned::Code128Reader;
    // Code 128 "Hi" (start B, 40, 73): check value 1 is right, 2 is not.
    const int check = (104 + 40 + 2 * 73) % 103;
    auto good = decode(fromModules(code128Modules({104, 40, 73, check, Code128Reader::CODE_STOP})));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->text, "Hi");
    EXPECT_FALSE(decode(fromModules(code128Modules({104, 40, 73, (check + 1) % 103, Code128Reader::CODE_STOP}))));

    // Code 93 from Zint with one check character replaced.
    zovtest::RenderedSymbol r = zovtest::render(Symbology::Code93, "CODE93", {.moduleSize = 1});
    std::string modules;
    for (int i = 0; i < r.modulesWide; ++i) modules.push_back(r.isDark(i, 0) ? '1' : '0');
    ASSERT_TRUE(decode(fromModules(modules)));
    // Characters are 9 modules; the last ones are C, K, the stop and the
    // termination bar.
    const std::size_t kAt = modules.size() - 1 - 9 - 9;
    for (std::size_t at : {kAt, kAt - 9}) {
        std::string altered = modules;
        const std::string current = altered.substr(at, 9);
        // Any other character of the alphabet.
        for (int i = 0; i < 43; ++i) {
            std::string replacement;
            for (int b = 8; b >= 0; --b)
                replacement.push_back(((zxing::oned::Code93Reader::CHARACTER_ENCODINGS[i] >> b) & 1) ? '1' : '0');
            if (replacement == current) continue;
            altered.replace(at, 9, replacement);
            break;
        }
        EXPECT_FALSE(decode(fromModules(altered))) << at;
    }
}

TEST(OneDCheckDigitTest, ItfLengthsOutsideTheAllowedSet) {
    for (auto [data, ok] : {std::pair{"1234", false}, std::pair{"123456", true}, std::pair{"1234567890", true},
                            std::pair{"1234567890123456", true}}) {
        auto d = decode(zovtest::renderSymbol(Symbology::Itf, data, {.moduleSize = 2}));
        EXPECT_EQ(d.has_value(), ok) << data;
    }
}

}  // namespace

}  // namespace oned_one_dend_to_end_test
