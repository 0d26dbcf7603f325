// The classic detectors on synthetic scenes: Zint symbols of both kinds,
// several sizes and angles, on a cluttered, noisy background.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace classic_detect_classic_scene_test {

using zovtest::GreyImage;
using zovtest::Symbology;

namespace {

// Hides a rendered symbol in a noisy grey frame, runs multiBarcodeDetect on it and checks that a
// record of the right kind covers the symbol's centre. sceneCases lists the symbology, module size
// and angle combinations; foundRate turns them into scenes with makeScene, judges the results with
// found and returns the share of hits. The centre travels with the image in one struct because it
// is the only ground truth the check needs. The last test builds its own frame instead and looks
// at the final record.
struct Scene {
    GreyImage image;
    double cx = 0, cy = 0;  // symbol centre in the image
};

// A lit, noisy background with a few flat rectangles of other greys.
GreyImage background(int w, int h, uint32_t seed) {
    GreyImage img(w, h);
    std::mt19937 gen(seed);
    // The gradient runs from 120 at the top left to just under 210 at the bottom right, so the
    // cast to a byte cannot overflow.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img.at(x, y) = static_cast<uint8_t>(120 + 60.0 * x / w + 30.0 * y / h);
    // The distribution needs its upper bound to be no less than 20, which max(21, w / 6) ensures
    // for narrow frames; at w = 640 the sides range from 20 to 106.
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1), side(20, std::max(21, w / 6)),
        grey(40, 220);
    for (int i = 0; i < 6; i++) zovtest::fillRect(img, px(gen), py(gen), side(gen), side(gen) / 2, static_cast<uint8_t>(grey(gen)));
    return zovtest::addNoise(img, 5.0, seed + 1);
}

Scene makeScene(Symbology s, int moduleSize, double angle, int w, int h, uint32_t seed) {
    zovtest::RenderOptions opt;
    opt.moduleSize = moduleSize;
    opt.barHeight = 30;
    GreyImage sym = zovtest::renderSymbol(s, zovtest::sampleData(s), opt);
    sym = zovtest::rotate(sym, angle, 255);
    Scene sc;
    sc.image = background(w, h, seed);
    std::mt19937 gen(seed * 7 + 3);
    // Sizes are taken after the turn. The floor of 1 keeps the range 0 to maxX - 1 valid: a symbol
    // as wide as the frame gets x = 0, and one 10 pixels narrower gets 0 to 9.
    const int maxX = std::max(1, w - sym.width), maxY = std::max(1, h - sym.height);
    const int x = std::uniform_int_distribution<int>(0, maxX - 1)(gen);
    const int y = std::uniform_int_distribution<int>(0, maxY - 1)(gen);
    zovtest::paste(sc.image, sym, x, y);
    // Blurring after the paste softens the symbol's outline together with the background.
    sc.image = zovtest::gaussianBlur(sc.image, 0.7);
    sc.cx = x + sym.width / 2.0;
    sc.cy = y + sym.height / 2.0;
    return sc;
}

// Whether a record of one of the kinds has its axis rectangle around the centre.
bool found(const zxing::SharedArray<float>& res, double cx, double cy, bool linear) {
    if (!res) return false;
    // Records are ten floats long; i + 9 < size leaves out an incomplete last one.
    for (int i = 0; i + 9 < res->size(); i += 10) {
        const float* r = res->data() + i;
        // r[9] is the kind: 1 for linear codes, 2 or -2 for matrix codes.
        const bool kindOk = linear ? r[9] == 1.f : (r[9] == 2.f || r[9] == -2.f);
        if (kindOk && cx >= r[0] && cx <= r[0] + r[2] && cy >= r[1] && cy <= r[1] + r[3]) return true;
    }
    return false;
}

struct SceneCase {
    Symbology symbology;
    int moduleSize;
    double angle;
};

std::vector<SceneCase> sceneCases(bool linear) {
    std::vector<SceneCase> out;
    const std::vector<Symbology> kinds = linear
                                             ? std::vector<Symbology>{Symbology::Code128, Symbology::Ean13, Symbology::Code39}
                                             : std::vector<Symbology>{Symbology::QrCode, Symbology::DataMatrix, Symbology::Aztec};
    // Bars from 2 pixels a module; matrix codes from about a sixth of the
    // frame's height, since a two-dimensional group needs at least 2 x 2
    // blocks of a twelfth of the short side.
    const std::vector<int> modules = linear ? std::vector<int>{2, 3, 4} : std::vector<int>{4, 6, 8};
    // Three kinds, three sizes and four angles make 36 cases. Their order matters: foundRate
    // numbers its seeds by position, so a case inserted early changes the scenes after it.
    for (Symbology s : kinds)
        for (int m : modules)
            for (double a : {0.0, 17.0, 45.0, 90.0}) out.push_back({s, m, a});
    return out;
}

double foundRate(bool linear, int variant, bool print) {
    int hits = 0, total = 0;
    // Incremented before use, so the scenes take seeds 101 to 136 or 201 to 236, and both variants
    // of the matrix test are given the same seeds.
    uint32_t seed = linear ? 100 : 200;
    for (const SceneCase& c : sceneCases(linear)) {
        const Scene sc = makeScene(c.symbology, c.moduleSize, c.angle, 640, 480, ++seed);
        const auto res = zxing::ImageProcess::multiBarcodeDetect(zovtest::toSmartArray(sc.image), sc.image.height,
                                                                 sc.image.width, variant, true);
        const bool ok = found(res, sc.cx, sc.cy, linear);
        hits += ok;
        total++;
        if (print && !ok)
            std::printf("  missed %s module %d angle %.0f\n", zovtest::symbologyName(c.symbology), c.moduleSize, c.angle);
    }
    const double rate = static_cast<double>(hits) / total;
    if (print) std::printf("%s, variant %d: found %d of %d (%.0f%%)\n", linear ? "1D" : "2D", variant, hits, total, 100 * rate);
    return rate;
}

// With 36 scenes, 0.75 means at least 27 found.
TEST(ClassicScene, FindsOneDimensionalCodes) { EXPECT_GE(foundRate(true, 0, true), 0.75); }

TEST(ClassicScene, FindsTwoDimensionalCodes) {
    EXPECT_GE(foundRate(false, 0, true), 0.75);
    EXPECT_GE(foundRate(false, 1, true), 0.75);
}

TEST(ClassicScene, LargeCentralSquareGivesTheCentralRecord) {
    GreyImage img = background(800, 600, 9);
    zovtest::RenderOptions opt;
    opt.moduleSize = 9;
    const GreyImage qr = zovtest::renderSymbol(Symbology::QrCode, zovtest::sampleData(Symbology::QrCode), opt);
    zovtest::paste(img, qr, (800 - qr.width) / 2, (600 - qr.height) / 2);
    const auto res = zxing::ImageProcess::multiBarcodeDetect(zovtest::toSmartArray(img), 600, 800, 0, false);
    ASSERT_TRUE(res);
    // Only the last record is examined: its kind must be -2 and its centre, in fields 4 and 5,
    // within 40 pixels of the frame's centre (400, 300).
    const float* last = res->data() + res->size() - 10;
    EXPECT_EQ(last[9], -2.f);
    EXPECT_NEAR(last[4], 400, 40);
    EXPECT_NEAR(last[5], 300, 40);
}

}  // namespace

}  // namespace classic_detect_classic_scene_test
