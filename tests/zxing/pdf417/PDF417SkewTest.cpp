// Turned PDF417 symbols: the camera road turns each region upright by a
// predicted angle that is often several degrees off, so the reader has to
// cope with rows that run at a slant, also with the black corners the turn
// leaves, with small modules and with mild blur and noise.

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Pdf417TestUtil.h"
#include "zxing/common/Exception.h"

namespace pdf417_skew_test {

using namespace zxing;
using namespace pdf417test;
using zovtest::GreyImage;

namespace {

const std::string kShort = "zovscan PDF417 12345";
const std::string kLong = "Parcel 4711-0815 to Hamburg, 12 boxes, 2026-12-14, handle with care";

struct SkewLook {
    const char* name;
    const std::string* data;
    int moduleSize;
    int columns;  // 0: Zint's choice
    int level;
    double blur;   // Gaussian sigma in pixels, 0: none
    double noise;  // grey levels, 0: none
};

const SkewLook kLooks[] = {
    {"Module3", &kShort, 3, 0, -1, 0, 0},
    {"Module4Wide", &kLong, 4, 6, 4, 0, 0},
    {"Module2", &kShort, 2, 3, 3, 0, 0},
    {"Module2BlurNoise", &kLong, 2, 5, 4, 0.6, 6},
    {"Module3BlurNoise", &kLong, 3, 4, 4, 1.0, 8},
};

GreyImage degrade(const GreyImage& img, const SkewLook& look, uint32_t seed) {
    GreyImage out = img;
    if (look.blur > 0) out = zovtest::gaussianBlur(out, look.blur);
    if (look.noise > 0) out = zovtest::addNoise(out, look.noise, seed);
    return out;
}

GreyImage renderLook(const SkewLook& look) {
    return zovtest::renderSymbol(zovtest::Symbology::Pdf417, *look.data,
                                 pdfOptions(look.moduleSize, look.columns, look.level));
}

// Reads with both binarizers; each must give the text.
void expectReads(const GreyImage& img, const std::string& data) {
    for (bool hybrid : {true, false}) {
        std::string text;
        try {
            text = textOf(readPdf417(img, hybrid));
        } catch (const zxing::Exception& e) {
            text = std::string("<failed: ") + e.what() + ">";
        }
        EXPECT_EQ(text, data) << (hybrid ? "hybrid" : "global histogram") << " binarizer";
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The symbol turned about its centre on a white canvas grown to hold it.

class PDF417SkewTest : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PDF417SkewTest, Reads) {
    const SkewLook& look = kLooks[std::get<0>(GetParam())];
    const int degrees = std::get<1>(GetParam());
    const GreyImage turned = zovtest::rotate(zovtest::pad(renderLook(look), 8), degrees, 255);
    expectReads(degrade(turned, look, 17u + static_cast<uint32_t>(degrees + 20)), *look.data);
}

INSTANTIATE_TEST_SUITE_P(Angles, PDF417SkewTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kLooks))),
                                            ::testing::Values(-15, -12, -8, -4, 0, 4, 8, 12, 15)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                             const int d = std::get<1>(i.param);
                             return std::string(kLooks[std::get<0>(i.param)].name) + (d < 0 ? "_Minus" : "_Plus") +
                                    std::to_string(d < 0 ? -d : d);
                         });

// ---------------------------------------------------------------------------
// As the camera road hands it over: the crop turned by a wrong angle and cut
// to its axis-aligned box, so the corners the turn uncovered are black and
// reach close to the symbol.

class PDF417BlackCornerTest : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PDF417BlackCornerTest, Reads) {
    const SkewLook& look = kLooks[std::get<0>(GetParam())];
    const int degrees = std::get<1>(GetParam());
    const GreyImage turned = zovtest::rotate(renderLook(look), degrees, 0);
    // The turned picture's corners really are black.
    ASSERT_EQ(turned.at(0, 0), 0);
    ASSERT_EQ(turned.at(turned.width - 1, turned.height - 1), 0);
    expectReads(degrade(turned, look, 5u + static_cast<uint32_t>(degrees + 20)), *look.data);
}

INSTANTIATE_TEST_SUITE_P(Angles, PDF417BlackCornerTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kLooks))),
                                            ::testing::Values(-12, -9, 9, 12)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                             const int d = std::get<1>(i.param);
                             return std::string(kLooks[std::get<0>(i.param)].name) + (d < 0 ? "_Minus" : "_Plus") +
                                    std::to_string(d < 0 ? -d : d);
                         });

// Turned and damaged symbols: the right text or a reader failure, never
// another text.
TEST(PDF417SkewRobustnessTest, TurnedDamagedSymbolsNeverGiveAWrongText) {
    std::mt19937 rng(1217);
    int read = 0;
    for (int trial = 0; trial < 80; ++trial) {
        std::string data;
        const int n = 5 + static_cast<int>(rng() % 50);
        for (int i = 0; i < n; ++i) data.push_back(static_cast<char>(rng() % 256));
        const int moduleSize = 2 + static_cast<int>(rng() % 2);
        const int columns = 2 + static_cast<int>(rng() % 6);
        const int level = 2 + static_cast<int>(rng() % 4);
        GreyImage img = zovtest::renderSymbol(zovtest::Symbology::Pdf417, data, pdfOptions(moduleSize, columns, level));
        const int blots = static_cast<int>(rng() % 5);
        for (int b = 0; b < blots; ++b) {
            const int w = 2 + static_cast<int>(rng() % 30);
            const int h = 2 + static_cast<int>(rng() % 15);
            const int x = static_cast<int>(rng() % static_cast<uint32_t>(img.width));
            const int y = static_cast<int>(rng() % static_cast<uint32_t>(img.height));
            zovtest::fillRect(img, x, y, w, h, (rng() % 2) ? 0 : 255);
        }
        const double degrees = static_cast<double>(static_cast<int>(rng() % 361) - 180) / 10.0;
        img = zovtest::rotate(img, degrees, (rng() % 2) ? 0 : 255);
        if (trial % 3 == 0) img = zovtest::addNoise(img, 20, static_cast<uint32_t>(rng()));
        try {
            EXPECT_EQ(textOf(readPdf417(img, trial % 2 == 0)), data) << "trial " << trial << ", " << degrees << " degrees";
            ++read;
        } catch (const zxing::Exception&) {
        }
    }
    EXPECT_GT(read, 0);
}

}  // namespace pdf417_skew_test
