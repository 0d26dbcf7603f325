// UPC/EAN symbols of 1.2 to 2.5 pixels per module, turned, blurred and
// noised: at that size a digit's runs often fit a wrong pattern, and one
// such row in ten still passes the check digit. The readers may fail on
// these symbols but should hardly ever return another text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "support/UpcEanDigits.h"
#include "zxing/oned/MultiFormatUPCEANReader.h"

namespace oned_small_module_upc_ean_test {

namespace {

using namespace onedtest;
using zovtest::Symbology;

using zovtest::upcEanCheckDigit;
using zovtest::upceExpanded;


// Zint's data and the text a right read reports.
struct Content {
    std::string data;
    std::string text;
};

Content contentOf(Symbology s, const std::string& data) {
    if (s == Symbology::UpcE) return {data, data + upcEanCheckDigit(upceExpanded(data))};
    return {data, data + upcEanCheckDigit(data)};
}

struct Symbol {
    Symbology symbology;
    std::string data;
    double module;  // pixels per module
    double turn;    // degrees
    double blur;    // Gaussian sigma in pixels
    double noise;   // grey levels
    int barHeight;  // modules
    uint32_t noiseSeed;
};

zovtest::GreyImage draw(const Symbol& c) {
    zovtest::GreyImage img = zovtest::renderSymbol(c.symbology, c.data, {.moduleSize = 4, .barHeight = c.barHeight});
    img = zovtest::scale(img, c.module / 4.0, zovtest::ScaleFilter::Area);
    img = zovtest::rotate(img, c.turn, 255);
    img = zovtest::gaussianBlur(zovtest::pad(img, 8, 255), c.blur);
    if (c.noise > 0) img = zovtest::addNoise(img, c.noise, c.noiseSeed);
    return img;
}

std::optional<Decoded> readUpcEan(const zovtest::GreyImage& img) {
    zxing::oned::MultiFormatUPCEANReader reader{zxing::DecodeHints()};
    return decodeWith(reader, img, zxing::DecodeHints());
}

Symbol randomSymbol(Symbology s, std::mt19937& rng) {
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto digits = [&](int n, char first) {
        std::string d(1, static_cast<char>(first + std::uniform_int_distribution<int>(0, '9' - first)(rng)));
        for (int i = 1; i < n; ++i) d.push_back(static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(rng)));
        return d;
    };
    Symbol c{};
    c.symbology = s;
    c.data = s == Symbology::Ean13  ? digits(12, '1')
             : s == Symbology::UpcA ? digits(11, '0')
             : s == Symbology::Ean8 ? digits(7, '0')
                                    : "0" + digits(6, '0');
    c.module = uniform(1.2, 2.5);
    c.turn = uniform(-4.0, 4.0) + (uniform(0.0, 1.0) < 0.5 ? 180.0 : 0.0);
    c.blur = std::max(0.5, uniform(0.25, 0.5) * c.module);
    c.noise = uniform(0.0, 1.0) < 0.5 ? uniform(4.0, 25.0) : 0.0;
    c.barHeight = std::uniform_int_distribution<int>(15, 40)(rng);
    c.noiseSeed = static_cast<uint32_t>(rng());
    return c;
}

void expectNoWrongRead(const std::vector<Symbol>& cases) {
    for (const Symbol& c : cases) {
        const auto d = readUpcEan(draw(c));
        if (d) {
            EXPECT_EQ(d->text, contentOf(c.symbology, c.data).text) << c.data << " module " << c.module;
        }
    }
}

TEST(SmallModuleUpcEanTest, DigitWhoseEdgePairsNameAnotherPatternIsRefused) {
    // Blur and the threshold widen or narrow every bar of these rows by a
    // fraction of a pixel, which at under two pixels per module moves the
    // runs of a digit closest to another digit's pattern; the check digit
    // then passed one time in ten.
    StrategyStateGuard guard;
    expectNoWrongRead({
        {Symbology::Ean13, "694157208203", 1.8484837469381241, 2.1940294674311565, 0.52750261850017544, 0, 16, 3095269622u},
        {Symbology::Ean13, "410545766623", 1.9757928191754313, 178.50763504607772, 0.54322172815134806, 12.950512112719153, 18, 3449113713u},
        {Symbology::Ean13, "356559352614", 1.4373373775133211, 1.3973002655120812, 0.5, 0, 30, 883092572u},
        {Symbology::Ean13, "857343222207", 1.8838798856588879, 179.16673299359317, 0.92018791825564228, 17.761133466841471, 25, 1871077395u},
        {Symbology::Ean13, "306654765952", 1.5887316064754351, -3.3861765601423928, 0.66745017886417624, 0, 32, 1848255448u},
        {Symbology::Ean13, "838197793816", 1.5564127859082859, -1.0030175879992442, 0.70845218469443494, 0, 34, 1109363653u},
        {Symbology::UpcA, "09219592734", 1.3418786995769143, -2.1563537142700602, 0.5, 18.572030470537673, 30, 978238454u},
        {Symbology::UpcA, "45229744281", 1.6091661027276334, 2.9913842646028961, 0.53585498304015389, 18.861891037507089, 29, 1035517159u},
        {Symbology::UpcA, "08979954391", 1.7262693184612794, 176.58117617567015, 0.67208081605584014, 0, 23, 284795621u},
    });
}

TEST(SmallModuleUpcEanTest, SmallSymbolIsReadOnTwoRows) {
    // Noise put one digit of one row onto another pattern, close enough to
    // pass every test of the digit, and the check digit passed too; the rows
    // above and below read the right text or nothing.
    StrategyStateGuard guard;
    expectNoWrongRead({
        {Symbology::Ean13, "613563904818", 1.3478819259404391, 2.9048657490585112, 0.5, 9.0212497727497833, 22, 1854775742u},
        {Symbology::Ean13, "275121521667", 1.602979072820687, -0.026271400797269084, 0.5, 10.655912189912236, 22, 3046144341u},
        {Symbology::Ean13, "526019044098", 1.2175847834338345, 176.31394292444554, 0.5, 20.461460633529114, 29, 3389721816u},
        {Symbology::Ean13, "626103611298", 1.4078517212852428, 183.46770471982768, 0.5, 9.8115614102015787, 27, 2322847151u},
        {Symbology::UpcA, "94807203297", 1.5350070274475303, 182.99836443163579, 0.73811700698777871, 0, 37, 1458454002u},
    });
}

TEST(SmallModuleUpcEanTest, LoneRowAtUnderThreePixelsPerModuleIsNotTaken) {
    // At 2.5 pixels per module a row whose threshold the black corners of a
    // turned crop pulled far off read another valid EAN-13. Here the middle
    // row, scanned first, carries another symbol: a text that no row nearby
    // gives again must not be the answer when the rest of the bars agree.
    StrategyStateGuard guard;
    auto drawn = [](const std::string& data) {
        zovtest::GreyImage img = zovtest::renderSymbol(Symbology::Ean13, data, {.moduleSize = 4, .barHeight = 40});
        return zovtest::pad(zovtest::scale(img, 2.5 / 4.0, zovtest::ScaleFilter::Area), 8, 255);
    };
    zovtest::GreyImage img = drawn("401234567890");
    const zovtest::GreyImage lone = drawn("590123412345");
    ASSERT_EQ(img.width, lone.width);
    ASSERT_EQ(img.height, lone.height);
    const int middle = img.height / 2;
    for (int x = 0; x < img.width; ++x) img.at(x, middle) = lone.at(x, middle);
    const auto d = readUpcEan(img);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, contentOf(Symbology::Ean13, "401234567890").text);
}

TEST(SmallModuleUpcEanTest, ScanOfSmallDegradedSymbolsHardlyReadsAWrongText) {
    // Random symbols of every UPC/EAN kind; ZOVSCAN_UPC_SCAN sets how many
    // of each (a larger scan by hand). Wrong reads stay under one in 200
    // right ones (none at the default size).
    StrategyStateGuard guard;
    int perSymbology = 150;
    if (const char* n = std::getenv("ZOVSCAN_UPC_SCAN"); n != nullptr && std::atoi(n) > 0) perSymbology = std::atoi(n);
    int rightTotal = 0, wrongTotal = 0;
    for (Symbology s : {Symbology::Ean13, Symbology::UpcA, Symbology::Ean8, Symbology::UpcE}) {
        std::mt19937 rng(7919u + static_cast<uint32_t>(s));
        int right = 0, wrong = 0;
        for (int i = 0; i < perSymbology; ++i) {
            Symbol c = randomSymbol(s, rng);
            zovtest::GreyImage img;
            // Zint refuses some UPC-E digit strings: draw another.
            for (bool drawn = false; !drawn;) {
                try {
                    img = draw(c);
                    drawn = true;
                } catch (const std::exception&) {
                    c = randomSymbol(s, rng);
                }
            }
            const std::string text = contentOf(s, c.data).text;
            const auto d = readUpcEan(img);
            if (!d) continue;
            if (d->text == text) {
                ++right;
                continue;
            }
            ++wrong;
            std::cout << "wrong: " << zovtest::symbologyName(s) << " #" << i << " \"" << c.data << "\" module " << c.module
                          << " turn " << c.turn << " blur " << c.blur << " noise " << c.noise << " seed "
                          << c.noiseSeed << " bars " << c.barHeight << " read \"" << d->text << "\"\n";
        }
        std::printf("%-6s %4d symbols: %4d right, %3d wrong\n", zovtest::symbologyName(s), perSymbology, right, wrong);
        rightTotal += right;
        wrongTotal += wrong;
    }
    EXPECT_LE(200 * wrongTotal, rightTotal);
}

TEST(SmallModuleUpcEanTest, BlurredUpcEUnderOnePointTwoPixelsPerModuleIsNotRead) {
    // At 8 pixels a digit for its 7 modules every run is rounded to nearly
    // a whole module, and a one-pixel shift of an edge names another digit;
    // UPC-E has only its parity pattern to catch that. These symbols read
    // other valid texts on every row, so the second row did not help; of
    // 2000 random ones of 1.0-1.2 pixels per module, one read in 18 was
    // wrong.
    StrategyStateGuard guard;
    const std::vector<Symbol> misread = {
        {Symbology::UpcE, "0325540", 1.0652517576334466, 178.80117960368554, 0.5, 0, 28, 4146816466u},
        {Symbology::UpcE, "0225239", 1.0195150791456142, -2.5870075197202054, 0.5, 0, 30, 3786395729u},
        {Symbology::UpcE, "0634397", 1.1760975058504382, -1.8054938518141226, 0.5, 0, 15, 273710269u},
        {Symbology::UpcE, "0723016", 1.1214202094926966, 182.28511161514547, 0.5, 0, 25, 3544643797u},
    };
    for (const Symbol& c : misread) EXPECT_FALSE(readUpcEan(draw(c))) << c.data;
    // The same symbols larger still read.
    for (Symbol c : misread) {
        c.module = 2.0;
        const auto d = readUpcEan(draw(c));
        ASSERT_TRUE(d) << c.data;
        EXPECT_EQ(d->text, contentOf(c.symbology, c.data).text);
    }
}

}  // namespace

}  // namespace oned_small_module_upc_ean_test
