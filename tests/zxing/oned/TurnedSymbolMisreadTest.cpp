// Symbols turned upside down, slightly skewed or blurred, as the region
// detector hands them over: a reader may fail on them but must never return
// another text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/oned/EAN8Reader.h"
#include "zxing/oned/ITFReader.h"
#include "zxing/oned/UPCEReader.h"

namespace oned_turned_symbol_misread_test {

namespace {

using namespace onedtest;
using zovtest::Symbology;

struct Turned {
    std::string data;  // given to Zint
    std::string text;  // what a right read reports
    double module;     // pixels per module after scaling
    double turn;       // degrees
    double blur;       // Gaussian sigma in pixels
};

zovtest::GreyImage turnedSymbol(Symbology s, const Turned& c, int barHeight = 20) {
    zovtest::GreyImage img = zovtest::renderSymbol(s, c.data, {.moduleSize = 4, .barHeight = barHeight});
    img = zovtest::scale(img, c.module / 4.0, zovtest::ScaleFilter::Area);
    img = zovtest::rotate(img, c.turn, 255);
    return zovtest::gaussianBlur(img, c.blur);
}

TEST(TurnedSymbolMisreadTest, UpsideDownUpcEIsNotReadFromTheEndGuard) {
    // Read from the wrong end, the six-module end guard offers a start guard
    // and the digits come out shifted by three modules; some of these shifted
    // readings passed the parity pattern and the check digit (number system 1).
    StrategyStateGuard guard;
    const std::vector<Turned> cases{
        {"0089047", "00890472", 2.0, 180.0, 0.6},
        {"0089047", "00890472", 3.0, 178.5, 0.8},
        {"0965542", "09655429", 2.5, 178.5, 0.8},
        {"0965542", "09655429", 1.75, 180.0, 1.0},
        {"0978068", "09780682", 1.5, 178.5, 0.8},
    };
    for (const Turned& c : cases) {
        zxing::oned::UPCEReader reader;
        const auto d = decodeWith(reader, turnedSymbol(Symbology::UpcE, c, 20), zxing::DecodeHints());
        if (d) {
            EXPECT_EQ(d->text, c.text) << c.data << " module " << c.module << " turn " << c.turn;
        }
    }
}

TEST(TurnedSymbolMisreadTest, ShortSymbolDigitsBetweenTwoPatternsAreRefused) {
    // Modules of one and a half to two pixels, blurred: a digit's runs fit
    // two patterns almost equally, and the wrong pick now and then left a
    // valid check digit (and for UPC-E a valid parity pattern).
    StrategyStateGuard guard;
    struct Case {
        Symbology symbology;
        Turned symbol;
        int barHeight;
        double noise;  // grey levels
    };
    const std::vector<Case> cases{
        {Symbology::UpcE, {"0592217", "05922178", 1.48, 180.2, 0.6}, 20, 0},
        {Symbology::UpcE, {"0137086", "01370867", 1.42, 175.0, 0.6}, 20, 0},
        {Symbology::UpcE, {"0825514", "08255143", 1.52, 3.2, 0.6}, 25, 0},
        {Symbology::UpcE, {"0528985", "05289851", 1.62, 181.6, 0.6}, 30, 0},
        {Symbology::UpcE, {"0020488", "00204880", 1.3, 1.9, 0.6}, 30, 0},
        {Symbology::Ean8, {"4681087", "46810878", 1.98, 182.0, 0.6}, 25, 8},
    };
    for (const Case& c : cases) {
        zovtest::GreyImage img = turnedSymbol(c.symbology, c.symbol, c.barHeight);
        if (c.noise > 0) img = zovtest::addNoise(img, c.noise, 541);
        zxing::oned::UPCEReader upce;
        zxing::oned::EAN8Reader ean8;
        zxing::oned::OneDReader& reader =
            c.symbology == Symbology::UpcE ? static_cast<zxing::oned::OneDReader&>(upce) : ean8;
        const auto d = decodeWith(reader, img, zxing::DecodeHints());
        if (d) {
            EXPECT_EQ(d->text, c.symbol.text) << c.symbol.data << " module " << c.symbol.module;
        }
    }
}

struct Tilted {
    std::string data;
    int module;
    int barHeight;
    double yaw;
    double pitch;
};

zovtest::GreyImage tiltedItf(const Tilted& c) {
    zovtest::GreyImage img =
        zovtest::renderSymbol(Symbology::Itf, c.data, {.moduleSize = c.module, .barHeight = c.barHeight});
    return zovtest::tilt(img, c.yaw, c.pitch, 2.0, 255);
}

TEST(TurnedSymbolMisreadTest, ItfRowEnteringThroughTheTopEdgeIsNotATail) {
    // On a tilted symbol a row near the top or bottom edge enters the bars
    // part way along, right before narrow elements that pass as a start
    // pattern with white before it; the pairs after it and the end pattern
    // are genuine, so the row alone read the symbol's last digits.
    StrategyStateGuard guard;
    const std::vector<Tilted> cases{
        {"856226658779", 5, 29, 30, 20},    {"76234182135310", 4, 25, 30, -20},
        {"8898388643", 5, 16, -30, 20},     {"562096861171", 6, 33, 30, 20},
        {"109247163113", 3, 30, 30, -20},   {"72455887821128", 6, 18, -30, 20},
        {"18586976880828", 5, 15, -30, -20},
    };
    for (const Tilted& c : cases) {
        zxing::oned::ITFReader reader;
        const auto d = decodeWith(reader, tiltedItf(c), zxing::DecodeHints());
        if (d) {
            EXPECT_EQ(d->text, c.data) << "yaw " << c.yaw << " pitch " << c.pitch;
        }
    }
}

TEST(TurnedSymbolMisreadTest, ItfElementsShareTheirNarrowAndWideWidths) {
    // Each digit is matched on its own, wide elements of two or three
    // modules alike, so nothing held the elements of a row to one narrow and
    // one wide width. A row entering a tilted symbol through a bar cut on the
    // slant took that bar, far wider than the other narrow bars, into its
    // start pattern.
    StrategyStateGuard guard;
    zxing::oned::ITFReader reader;
    const Tilted cut{"53507673698046", 5, 16, -30, -20};
    const auto d = decodeWith(reader, tiltedItf(cut), zxing::DecodeHints());
    if (d) {
        EXPECT_EQ(d->text, cut.data);
    }
}

}  // namespace

}  // namespace oned_turned_symbol_misread_test
