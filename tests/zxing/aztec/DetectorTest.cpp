// The Aztec detector: bull's-eye walk, orientation, mode message over
// GF(16), grid sizes, and pixel reads that never leave the picture.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "AztecTestUtil.h"
#include "support/Degrade.h"
#include "zxing/aztec/detector/Detector.h"
#include "zxing/common/Exception.h"
#include "zxing/common/ReedSolomonTestEncoder.h"

namespace aztec_detector_test {

using namespace zxing;
using namespace zxing::aztec;
using namespace aztectest;

namespace {

// The mode message words (data then check words over GF(16)) packed into
// the detector's parameter word, the first word highest.
int64_t modeMessage(const std::vector<int>& data, int checkWords, const std::vector<int>& errors = {}) {
    rstest::ReedSolomonTestEncoder rs(0x13, 16, 1);
    std::vector<int> words = rs.encode(data, checkWords);
    for (std::size_t i = 0; i < errors.size() && i < words.size(); i++) words[i] ^= errors[i];
    int64_t packed = 0;
    for (int w : words) packed = (packed << 4) + w;
    return packed;
}

// Four mode-message sides of `length` bits whose corner bits, read as the
// detector reads them, equal `cornerBits`.
std::array<int, 4> sidesWithCorners(int cornerBits, int length) {
    const int unrotated = ((cornerBits << 1) & 0xFFF) | (cornerBits >> 11);
    std::array<int, 4> sides{};
    for (int i = 0; i < 4; i++) {
        const int t = (unrotated >> (3 * (3 - i))) & 7;
        sides[static_cast<std::size_t>(i)] = ((t >> 1) << (length - 2)) | (t & 1);
    }
    return sides;
}

Ref<BitMatrix> blackMatrixOf(const zovtest::GreyImage& img) { return bitmapOf(img)->getBlackMatrix(); }

}  // namespace

TEST(AztecModeMessage, CompactAndFullRangeWords) {
    // Compact 0x4A: 2 layers, 11 data words; full range 0x1805: 4 and 6.
    EXPECT_EQ(Detector::correctParameterData(modeMessage({0x4, 0xA}, 5), true), 0x4A);
    EXPECT_EQ(Detector::correctParameterData(modeMessage({0x1, 0x8, 0x0, 0x5}, 6), false), 0x1805);
}

TEST(AztecModeMessage, RepairsUpToTheCheckWordsAllow) {
    EXPECT_EQ(Detector::correctParameterData(modeMessage({0x4, 0xA}, 5, {0x3, 0, 0, 0x9}), true), 0x4A);
    EXPECT_EQ(Detector::correctParameterData(modeMessage({0x1, 0x8, 0x0, 0x5}, 6, {0xF, 0, 0x1, 0, 0, 0, 0x6}), false),
              0x1805);
}

// The repair count, and a compact message that needed the full repair of
// two words refused: three wrong words are now and then "repaired" into
// another valid message, a data length one codeword off.
TEST(AztecModeMessage, MessagesRepairedToTheLimitAreRefused) {
    struct Case {
        std::vector<int> errors;
        int repaired;
    };
    for (const Case& c : {Case{{}, 0}, Case{{0x3}, 1}, Case{{0x3, 0, 0, 0x9}, 2}}) {
        int repaired = -1;
        EXPECT_EQ(Detector::correctParameterData(modeMessage({0x4, 0xA}, 5, c.errors), true, &repaired), 0x4A);
        EXPECT_EQ(repaired, c.repaired);
    }
    int repaired = -1;
    Detector::correctParameterData(modeMessage({0x1, 0x8, 0x0, 0x5}, 6, {0xF, 0, 0x1, 0, 0, 0, 0x6}), false, &repaired);
    EXPECT_EQ(repaired, 3);

    // The ring of a compact symbol read with the message 0x4A (2 layers, 11
    // data words) and the given errors, orientation marks as printed.
    zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Aztec, "A", aztecOptions(3, 1));
    Detector detector(blackMatrixOf(s.image));
    detector.detect(false);
    auto ring = [](const std::vector<int>& errors) {
        std::array<int, 4> sides = sidesWithCorners(0xEE0, 10);
        const int64_t message = modeMessage({0x4, 0xA}, 5, errors);
        for (int i = 0; i < 4; i++) sides[static_cast<std::size_t>(i)] |= static_cast<int>((message >> (7 * (3 - i))) & 0x7F) << 1;
        return sides;
    };
    detector.readModeMessage(ring({0x3}).data());
    EXPECT_EQ(detector.getNbLayers(), 2);
    EXPECT_EQ(detector.getNbDataBlocks(), 11);
    EXPECT_THROW(detector.readModeMessage(ring({0x3, 0, 0, 0x9}).data()), ReaderException);
}

TEST(AztecModeMessage, DamagedBeyondRepairThrowsReaderException) {
    // Every word of the compact message wrong.
    int failures = 0;
    for (int flip = 1; flip < 16; flip++) {
        try {
            Detector::correctParameterData(modeMessage({0x4, 0xA}, 5, std::vector<int>(7, flip)), true);
        } catch (const ReaderException& e) {
            EXPECT_STREQ(e.what(), "failed to decode parameter data");
            failures++;
        }
    }
    EXPECT_GT(failures, 0);
}

TEST(AztecOrientation, NearestPatternWithinTwoBits) {
    const int expected[4] = {0xEE0, 0x1DC, 0x83B, 0x707};
    for (int s = 0; s < 4; s++) {
        EXPECT_EQ(Detector::getRotation(sidesWithCorners(expected[s], 10).data(), 10), s);
        EXPECT_EQ(Detector::getRotation(sidesWithCorners(expected[s], 14).data(), 14), s);
    }
    // Two bits off 0x1DC still reads as 1.
    EXPECT_EQ(Detector::getRotation(sidesWithCorners(0x1DC ^ 0x081, 10).data(), 10), 1);
}

TEST(AztecOrientation, ThreeBitsFromEveryPatternThrows) {
    // 0x000 is at least 6 bits from every pattern; 0x1DC with 3 bits flipped
    // is 3 bits from 0x1DC and farther from the others.
    for (int bits : {0x000, 0x1DC ^ 0x0C1}) {
        try {
            Detector::getRotation(sidesWithCorners(bits, 10).data(), 10);
            FAIL() << std::hex << bits;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "shift exception");
        }
    }
}

TEST(AztecDetector, FindsSizeLayersAndCornersOfZintSymbols) {
    struct Case {
        int zintSize;
        bool compact;
        int layers;
        int dimension;
    };
    // 27 layers: 4 x 27 + 14 modules of layers and core, plus 9 grid lines.
    for (const Case c : {Case{1, true, 1, 15}, Case{4, true, 4, 27}, Case{5, false, 1, 19}, Case{8, false, 4, 31},
                         Case{9, false, 5, 37}, Case{16, false, 12, 67}, Case{31, false, 27, 131},
                         Case{36, false, 32, 151}}) {
        zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Aztec, "DETECT", aztecOptions(3, c.zintSize));
        Detector detector(blackMatrixOf(s.image));
        Ref<AztecDetectorResult> r = detector.detect(false);
        EXPECT_EQ(r->isCompact(), c.compact) << c.zintSize;
        EXPECT_EQ(r->getNBLayers(), c.layers) << c.zintSize;
        EXPECT_EQ(detector.getNbCenterLayers(), c.compact ? 5 : 7) << c.zintSize;
        EXPECT_EQ(r->getBits()->getWidth(), c.dimension) << c.zintSize;
        EXPECT_EQ(detector.getDimension(), c.dimension) << c.zintSize;
        // Corners: top-right, bottom-right, bottom-left, top-left of the symbol.
        const float l = static_cast<float>(s.symbolLeft);
        const float t = static_cast<float>(s.symbolTop);
        const float side = static_cast<float>(s.modulesWide * s.moduleSize);
        const float expected[4][2] = {{l + side, t}, {l + side, t + side}, {l, t + side}, {l, t}};
        ASSERT_EQ(r->getPoints().size(), 4);
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(r->getPoints()[i]->getX(), expected[i][0], 2.5f) << c.zintSize << " corner " << i;
            EXPECT_NEAR(r->getPoints()[i]->getY(), expected[i][1], 2.5f) << c.zintSize << " corner " << i;
        }
    }
}

TEST(AztecDetector, MirroredSymbolReadsOnlyWithTheMirroredCorners) {
    zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Aztec, "MIRROR", aztecOptions(3, 2));
    Detector normal(blackMatrixOf(s.image));
    EXPECT_NO_THROW(normal.detect(false));
    Detector mirrored(blackMatrixOf(zovtest::mirror(s.image)));
    Ref<AztecDetectorResult> r = mirrored.detect(true);
    EXPECT_EQ(r->getNBLayers(), 2);
    EXPECT_TRUE(r->isCompact());
}

TEST(AztecDetector, NoBullsEyeThrowsRingCount) {
    for (const zovtest::GreyImage& img :
         {zovtest::GreyImage(120, 90, 255), zovtest::GreyImage(120, 90, 0),
          zovtest::renderSymbol(zovtest::Symbology::QrCode, "NOT AZTEC", aztecOptions(3))}) {
        Detector detector(blackMatrixOf(img));
        try {
            detector.detect(false);
            FAIL();
        } catch (const ReaderException& e) {
            EXPECT_STREQ(e.what(), "encountered wrong bullseye ring count");
        } catch (const Exception&) {
            // A stray ring pattern may get as far as the orientation.
        }
    }
}

TEST(AztecDetector, TinyPictureStillGetsACentre) {
    // Too small for the white-rectangle square: the centre comes from the
    // walks around the middle.
    Ref<BitMatrix> m(new BitMatrix(12, 12));
    Detector detector(m);
    Ref<Point> c = detector.getMatrixCenter();
    EXPECT_GE(c->x, 0.0f);
    EXPECT_LT(c->x, 12.0f);
    EXPECT_GE(c->y, 0.0f);
    EXPECT_LT(c->y, 12.0f);
    EXPECT_THROW(detector.detect(false), ReaderException);
}

TEST(AztecPixelWalks, ReadsAtTheRightEdgeDoNotSeeTheNextRow) {
    // 32 columns: the word after a row's last one is the next row's first.
    Ref<BitMatrix> m(new BitMatrix(32, 8));
    for (int y = 0; y < 8; y++) m->set(0, y);
    Detector detector(m);
    EXPECT_FALSE(detector.pixel(32, 3));
    EXPECT_FALSE(detector.pixel(-1, 3));
    EXPECT_FALSE(detector.pixel(5, 8));
    EXPECT_TRUE(detector.pixel(0, 4));
    // A white line running off the right edge stays white.
    EXPECT_EQ(detector.getColor(Ref<Point>(new Point(28, 3)), Ref<Point>(new Point(36, 3))), -1);
    // Sampling past the edge reads white.
    EXPECT_EQ(detector.sampleLine(Ref<Point>(new Point(30, 2)), Ref<Point>(new Point(38, 2)), 8), 0);
    // A walk to the right stops at the last column, a walk up at row 1.
    Ref<Point> p = detector.getFirstDifferent(Ref<Point>(new Point(28, 6)), false, 1, -1);
    EXPECT_LE(p->x, 31.0f);
    EXPECT_GE(p->y, 1.0f);
    EXPECT_TRUE(detector.isValid(0, 1));
    EXPECT_FALSE(detector.isValid(0, 0));
    EXPECT_FALSE(detector.isValid(32, 1));
}

TEST(AztecDetector, SymbolsCutByThePictureEdgeFailCleanly) {
    zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Aztec, "EDGE CASE", aztecOptions(3, 6));
    for (int cut : {10, 25, 40}) {
        for (int side = 0; side < 4; side++) {
            const int w = s.image.width;
            const int h = s.image.height;
            zovtest::GreyImage img = zovtest::placeOnCanvas(s.image, w, h,
                                                            side == 0   ? cut
                                                            : side == 1 ? -cut
                                                                        : 0,
                                                            side == 2   ? cut
                                                            : side == 3 ? -cut
                                                                        : 0);
            Detector detector(blackMatrixOf(img));
            try {
                detector.detect(false);
                detector.detect(true);
            } catch (const Exception&) {
            }
        }
    }
}

TEST(AztecDetector, RandomPicturesOnlyThrowTheExceptionFamily) {
    std::mt19937 rng(7);
    for (int i = 0; i < 150; i++) {
        const int w = 16 + static_cast<int>(rng() % 90);
        const int h = 16 + static_cast<int>(rng() % 90);
        Ref<BitMatrix> m(new BitMatrix(w, h));
        const unsigned density = rng() % 4 + 1;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (rng() % (density + 1) == 0) m->set(x, y);
        Detector detector(m);
        for (bool mirror : {false, true}) {
            try {
                detector.detect(mirror);
            } catch (const Exception&) {
            }
        }
    }
}

TEST(AztecDetector, ModeMessageHelperReadsBitsInOrder) {
    zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Aztec, "A", aztecOptions(3, 1));
    Detector detector(blackMatrixOf(s.image));
    detector.detect(false);  // compact
    Ref<BitArray> bits(new BitArray(8));
    bits->set(1);  // layers 01 -> 2
    bits->set(7);  // data words 000001 -> 2
    detector.getParameters(bits);
    EXPECT_EQ(detector.getNbLayers(), 2);
    EXPECT_EQ(detector.getNbDataBlocks(), 2);
    EXPECT_THROW(detector.getParameters(Ref<BitArray>(new BitArray(4))), FormatException);
}

namespace {

// Zint's module matrix drawn at `scale` pixels per module with a 2-module
// quiet zone, after flipping the given modules.
zovtest::GreyImage drawFlipped(const zovtest::RenderedSymbol& s, const std::vector<std::pair<int, int>>& flips,
                               int scale) {
    Ref<BitMatrix> m = toModuleMatrix(s);
    for (auto [x, y] : flips) m->flip(x, y);
    const int quiet = 2;
    zovtest::GreyImage img((s.modulesWide + 2 * quiet) * scale, (s.matrixRows + 2 * quiet) * scale, 255);
    for (int y = 0; y < s.matrixRows; y++)
        for (int x = 0; x < s.modulesWide; x++)
            if (m->get(x, y)) zovtest::fillRect(img, (x + quiet) * scale, (y + quiet) * scale, scale, scale, 0);
    return img;
}

struct ModeMessageCase {
    const char* name;
    int zintSize;
    int flipsPerSide;  // mode-message modules flipped along each listed side
    int sides;         // how many sides of the ring get flips
    bool readable;
};

}  // namespace

namespace {
// Found by argument-dependent lookup, so it lives beside the case type.
void PrintTo(const ModeMessageCase& c, std::ostream* os) { *os << c.name; }
}  // namespace

class AztecDamagedModeMessage : public ::testing::TestWithParam<ModeMessageCase> {};

// The mode message ring lies 5 (compact) or 7 (full range) modules from the
// centre; its orientation marks sit at the corners, so flips start two
// modules in. A few flipped modules are corrected over GF(16); many end in
// the exception family, never in a wrong read.
TEST_P(AztecDamagedModeMessage, CorrectedOrRefused) {
    const ModeMessageCase c = GetParam();
    const std::string data = "MODE MESSAGE";
    zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Aztec, data, aztecOptions(1, c.zintSize));
    const int centre = s.modulesWide / 2;
    const int r = c.zintSize <= 4 ? 5 : 7;
    std::vector<std::pair<int, int>> flips;
    for (int side = 0; side < c.sides; side++)
        for (int i = 0; i < c.flipsPerSide; i++) {
            const int along = -r + 2 + i;
            // Skip the reference-grid module in the middle of a full-range side.
            const int t = (r == 7 && along >= 0) ? along + 1 : along;
            switch (side) {
                case 0: flips.push_back({centre + t, centre - r}); break;   // top
                case 1: flips.push_back({centre + r, centre + t}); break;   // right
                case 2: flips.push_back({centre - t, centre + r}); break;   // bottom
                default: flips.push_back({centre - r, centre - t}); break;  // left
            }
        }
    const zovtest::GreyImage img = drawFlipped(s, flips, 4);
    ScopedModes photo(true);
    try {
        Ref<Result> result = decodeImage(img);
        EXPECT_TRUE(c.readable) << "read despite a ruined mode message";
        EXPECT_EQ(textOf(result), data);
    } catch (const Exception& e) {
        EXPECT_FALSE(c.readable) << e.what();
    }
    // The detector alone: corrected, or one of its own failures.
    Detector detector(blackMatrixOf(img));
    try {
        detector.detect(false);
        EXPECT_TRUE(c.readable);
    } catch (const ReaderException&) {
        EXPECT_FALSE(c.readable);
    } catch (const Exception& e) {
        EXPECT_FALSE(c.readable);
        EXPECT_STREQ(e.what(), "shift exception");
    }
}

INSTANTIATE_TEST_SUITE_P(Flips, AztecDamagedModeMessage,
                         ::testing::Values(ModeMessageCase{"CompactOneModule", 2, 1, 1, true},
                                           ModeMessageCase{"CompactTwoModules", 2, 2, 1, true},
                                           ModeMessageCase{"CompactTwoSidesRuined", 2, 7, 2, false},
                                           ModeMessageCase{"CompactAllSidesRuined", 3, 7, 4, false},
                                           ModeMessageCase{"FullOneModule", 8, 1, 1, true},
                                           ModeMessageCase{"FullThreeModules", 9, 3, 1, true},
                                           ModeMessageCase{"FullTwoSidesRuined", 9, 10, 2, false},
                                           ModeMessageCase{"FullAllSidesRuined", 14, 10, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace aztec_detector_test
