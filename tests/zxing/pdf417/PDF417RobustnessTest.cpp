// Damaged and arbitrary pictures through the PDF417 reader: a right text or
// an exception of the decode engine's family, never a crash, a hang or a
// wrong text.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Pdf417TestUtil.h"
#include "zxing/common/Exception.h"
#include "zxing/pdf417/detector/Detector.h"

namespace pdf417_robustness_test {

using namespace zxing;
using namespace pdf417test;
using zovtest::GreyImage;

TEST(PDF417RobustnessTest, RandomDamageNeverGivesAWrongText) {
    std::mt19937 rng(417);
    int read = 0, failed = 0;
    for (int trial = 0; trial < 200; ++trial) {
        std::string data;
        const int n = 5 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) data.push_back(static_cast<char>(rng() % 256));
        // Levels 2 and up: with two or four error-correction codewords a
        // damaged word is too often within reach of another valid word.
        const int moduleSize = 2 + static_cast<int>(rng() % 2);
        const int columns = 2 + static_cast<int>(rng() % 6);
        const int level = 2 + static_cast<int>(rng() % 4);
        zovtest::RenderOptions o = pdfOptions(moduleSize, columns, level);
        GreyImage img = zovtest::renderSymbol(zovtest::Symbology::Pdf417, data, o);
        // Blots, flipped pixel runs and a smear.
        const int blots = 1 + static_cast<int>(rng() % 6);
        for (int b = 0; b < blots; ++b) {
            const int w = 2 + static_cast<int>(rng() % 40);
            const int h = 2 + static_cast<int>(rng() % 20);
            const int x = static_cast<int>(rng() % static_cast<uint32_t>(img.width));
            const int y = static_cast<int>(rng() % static_cast<uint32_t>(img.height));
            zovtest::fillRect(img, x, y, w, h, (rng() % 2) ? 0 : 255);
        }
        if (trial % 3 == 0) img = zovtest::addNoise(img, 40, static_cast<uint32_t>(rng()));
        try {
            Ref<Result> r = readPdf417(img, trial % 2 == 0);
            EXPECT_EQ(textOf(r), data) << "trial " << trial << ", level " << o.pdf417EcLevel << ", columns " << o.pdf417Columns;
            ++read;
        } catch (const zxing::Exception&) {
            ++failed;
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_EQ(read + failed, 200);
}

TEST(PDF417RobustnessTest, ArbitraryBarPatternsNeverCrash) {
    std::mt19937 rng(929);
    for (int trial = 0; trial < 80; ++trial) {
        const int w = 20 + static_cast<int>(rng() % 300);
        const int h = 12 + static_cast<int>(rng() % 120);
        GreyImage img(w, h, 255);
        // Vertical bars of random widths, sometimes broken by rows.
        int x = static_cast<int>(rng() % 10);
        while (x < w) {
            const int bar = 1 + static_cast<int>(rng() % 12);
            const int gap = 1 + static_cast<int>(rng() % 6);
            const int top = (rng() % 4 == 0) ? static_cast<int>(rng() % static_cast<uint32_t>(h)) : 0;
            zovtest::fillRect(img, x, top, bar, h - top, 0);
            x += bar + gap;
        }
        try {
            readPdf417(img, trial % 2 == 0);
        } catch (const std::exception&) {
        }
        // The search for several symbols ends as well.
        pdf417::detector::Detector::detect(true, bitmapOf(img)->getBlackMatrix());
    }
    SUCCEED();
}

// Symbols cut at any edge: the detector and decoder see partial rows,
// columns and guard patterns.
TEST(PDF417RobustnessTest, CroppedSymbolsNeverCrash) {
    const zovtest::RenderedSymbol s =
        zovtest::render(zovtest::Symbology::Pdf417, "Cropped symbol test 0123456789", pdfOptions(2, 4, 3));
    std::mt19937 rng(7);
    for (int trial = 0; trial < 60; ++trial) {
        const int left = static_cast<int>(rng() % static_cast<uint32_t>(s.image.width / 2));
        const int top = static_cast<int>(rng() % static_cast<uint32_t>(s.image.height / 2));
        const int w = 1 + static_cast<int>(rng() % static_cast<uint32_t>(s.image.width - left));
        const int h = 1 + static_cast<int>(rng() % static_cast<uint32_t>(s.image.height - top));
        GreyImage crop(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) crop.at(x, y) = s.image.at(left + x, top + y);
        try {
            Ref<Result> r = readPdf417(crop, trial % 2 == 0);
            EXPECT_EQ(textOf(r), "Cropped symbol test 0123456789");
        } catch (const std::exception&) {
        }
    }
}

}  // namespace pdf417_robustness_test
