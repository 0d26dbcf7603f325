// The turn of a PDF417's rows measured from the picture's gradients.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/RowTurn.h"

namespace pipeline_row_turn_test {

using zovtest::GreyImage;

namespace {

GreyImage turnedPdf417(double degrees, int moduleSize) {
    zovtest::RenderOptions o;
    o.moduleSize = moduleSize;
    o.pdf417Columns = 4;
    o.quietZone = 2;
    const GreyImage symbol = zovtest::renderSymbol(zovtest::Symbology::Pdf417, "Rows turned by any angle 0123", o);
    return zovtest::gaussianBlur(zovtest::pad(zovtest::rotate(symbol, degrees, 255), 20, 140), 0.7);
}

std::optional<float> measure(const GreyImage& img, float regionAngle) {
    return zxing::RowTurn::measure(img.pixels.data(), img.width, img.height, img.width, regionAngle);
}

// The difference of two angles modulo 180 degrees, in [0, 90].
double apart180(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

}  // namespace

TEST(RowTurn, MeasuresTheRowsOfASymbolTurnedByAnyAngle) {
    // A symbol turned counter-clockwise by t is levelled by the region
    // angle -t; the detector's guess is 25 degrees off either way.
    for (double turn : {0.0, 8.0, 37.0, 66.0, 95.0, 104.0, 142.0, 171.0, 222.0, 289.0, 333.0}) {
        for (double off : {-25.0, 25.0}) {
            const double guess = -turn + off;
            const std::optional<float> m = measure(turnedPdf417(turn, 3), static_cast<float>(guess));
            ASSERT_TRUE(m.has_value()) << "turn " << turn;
            EXPECT_LT(apart180(*m, -turn), 1.5) << "turn " << turn << " measured " << *m;
            // The detector's way up is kept: the measure lies within 45
            // degrees of its guess.
            EXPECT_LE(std::fabs(*m - guess), 45.0) << "turn " << turn;
        }
    }
}

TEST(RowTurn, SmallModulesStillShowTheRows) {
    const std::optional<float> m = measure(turnedPdf417(77.0, 2), -60.0f);
    ASSERT_TRUE(m.has_value());
    EXPECT_LT(apart180(*m, -77.0), 2.0) << *m;
}

TEST(RowTurn, PicturesWithoutOneDirectionGiveNothing) {
    // Flat grey, and noise whose edges point every way.
    EXPECT_FALSE(measure(GreyImage(200, 120, 128), 10.0f).has_value());
    EXPECT_FALSE(measure(zovtest::addNoise(GreyImage(200, 120, 128), 40.0, 7u), 10.0f).has_value());
    // Too small to say anything, or no picture at all.
    EXPECT_FALSE(measure(GreyImage(10, 10, 128), 0.0f).has_value());
    EXPECT_FALSE(zxing::RowTurn::measure(nullptr, 100, 100, 100, 0.0f).has_value());
}

TEST(RowTurn, DetectorAnglesThatMeanNoTurnGiveNothing) {
    // A clear symbol, but a detector angle that is not a number or many
    // thousand turns: nothing to keep the way up of.
    const GreyImage img = turnedPdf417(30.0, 3);
    ASSERT_TRUE(measure(img, -30.0f).has_value());
    for (float angle : {std::nanf(""), INFINITY, -INFINITY, 1e20f, -4000.0f})
        EXPECT_FALSE(measure(img, angle).has_value()) << angle;
    // Within the limit, the measure keeps to the guess's turn.
    const std::optional<float> far = measure(img, 3540.0f + 20.0f);
    ASSERT_TRUE(far.has_value());
    EXPECT_LE(std::fabs(*far - 3570.0f), 45.0f);
    EXPECT_LT(apart180(*far, -30.0), 1.5);
}

TEST(RowTurn, AGuessFurtherOffThanTheLimitStands) {
    // Rows at -30: a guess 40 degrees off is corrected, one 60 or 90 off is
    // not (it could be the symbol's columns that the picture shows).
    const GreyImage img = turnedPdf417(30.0, 3);
    EXPECT_TRUE(measure(img, -30.0f + 40.0f).has_value());
    EXPECT_TRUE(measure(img, -30.0f - 40.0f).has_value());
    for (float off : {60.0f, -60.0f, 90.0f})
        EXPECT_FALSE(measure(img, -30.0f + off).has_value()) << off;
}

TEST(RowTurn, ADominanceDemandTellsRowsFromAGridOfSquareModules) {
    // The square classes' module grids may show a clear direction too (two,
    // a quarter turn apart, alike): only PDF417's bars outweigh the edges
    // across them.
    auto turned = [](zovtest::Symbology symbology, double degrees, int moduleSize) {
        zovtest::RenderOptions o;
        o.moduleSize = moduleSize;
        o.quietZone = 2;
        const GreyImage symbol = zovtest::renderSymbol(symbology, "Rows or a grid of squares 0123", o);
        return zovtest::gaussianBlur(zovtest::pad(zovtest::rotate(symbol, degrees, 255), 20, 140), 0.7);
    };
    auto dominant = [](const GreyImage& img, float guess) {
        return zxing::RowTurn::measure(img.pixels.data(), img.width, img.height, img.width, guess, 1.5);
    };
    for (double turn : {20.0, 130.0}) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        for (int module : {2, 3}) {
            const GreyImage img = turnedPdf417(turn, module);
            const std::optional<float> rows = dominant(img, static_cast<float>(-turn + 10.0));
            ASSERT_TRUE(rows.has_value()) << "PDF417, module " << module;
            EXPECT_LT(apart180(*rows, -turn), 2.0);
            // A guess a quarter turn off (a square class's angle) stands by
            // default and is corrected with a limit of 90 degrees.
            const float across = static_cast<float>(-turn + 80.0);
            EXPECT_FALSE(measure(img, across).has_value());
            const std::optional<float> anyWay =
                zxing::RowTurn::measure(img.pixels.data(), img.width, img.height, img.width, across, 1.5, 90.0f);
            ASSERT_TRUE(anyWay.has_value());
            EXPECT_LT(apart180(*anyWay, -turn), 2.0);
            EXPECT_LE(std::fabs(*anyWay - across), 90.0f);
        }
        for (zovtest::Symbology square :
             {zovtest::Symbology::DataMatrix, zovtest::Symbology::QrCode, zovtest::Symbology::Aztec}) {
            const GreyImage grid = turned(square, turn, 4);
            EXPECT_FALSE(dominant(grid, static_cast<float>(-turn)).has_value()) << static_cast<int>(square);
        }
    }
}

}  // namespace pipeline_row_turn_test
