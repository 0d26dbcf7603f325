// The detector on adversarial bit matrices: noise, degenerate sizes, and
// scattered pattern fragments near the borders. It must either return a
// well-formed result or throw an exception of the zxing::Exception family.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DetectorTestSupport.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/detector/Detector.h"

namespace qr_detector_robustness_test {

using zxing::DecodeHints;
using zxing::DecodeMultiCodes;
using zxing::Ref;
using zxing::qrcode::Detector;
using namespace detectortest;

namespace {

// One strategy setting as a plain aggregate. The rows below fill it by position, so a new or moved
// field has to be matched in each row and in apply(), or the booleans shift without a compile
// error.
struct Flags {
    const char* name;
    bool isDetect, hybrid, secondPriority, specialMethod, pure, photo, specialCase, singlePoint;
    int decodeCount;
};

// Positional rows: "quadratic fit" sets isDetect, secondPriority and specialMethod and leaves the
// other five booleans false. Tests pick a row by iteration modulo the table size, so adding a row
// changes which setting each random image meets.
const Flags kFlagSets[] = {
    {"plain", false, false, false, false, false, false, false, false, 1},
    {"detector region", true, false, false, false, false, false, false, false, 1},
    {"hybrid", false, true, false, false, false, false, false, false, 2},
    {"quadratic fit", true, false, true, true, false, false, false, false, 1},
    {"pure", false, false, true, false, true, true, false, false, 1},
    {"special case", false, false, false, false, false, false, true, true, 2},
};

// The detector takes its strategy from these static members, not from arguments, so this has to
// run before detect(). All nine are written each time, which keeps one row's settings from leaking
// into the next.
void apply(const Flags& f) {
    DecodeMultiCodes::isDetect = f.isDetect;
    DecodeMultiCodes::qrHybridMethod = f.hybrid;
    DecodeMultiCodes::secondPriority = f.secondPriority;
    DecodeMultiCodes::qrSpecialMethod = f.specialMethod;
    DecodeMultiCodes::pureBarcode = f.pure;
    DecodeMultiCodes::photoMode = f.photo;
    DecodeMultiCodes::qrSpecialCase = f.specialCase;
    DecodeMultiCodes::singlePoint = f.singlePoint;
    DecodeMultiCodes::qrDecodeCount = f.decodeCount;
}

// A run normally raises exactly one counter. A foreign exception raises neither, so the random
// tests' closing sums fall short as well.
struct Outcome {
    int results = 0;
    int failures = 0;
};

// Runs the detector and checks whatever it returns.
void runOne(const Ref<zxing::BitMatrix>& image, Outcome& outcome, const std::string& label) {
    // The stack is not cleared between runs of one test, so growth is measured against its size at
    // this point.
    const std::size_t stackBefore = DecodeMultiCodes::qrDimension.size();
    Ref<Detector> detector(new Detector(image));
    try {
        auto result = detector->detect(DecodeHints());
        // Counted before the checks, because a failing ASSERT below returns from the function at
        // once.
        ++outcome.results;
        auto bits = result->getBits();
        const int d = bits->getWidth();
        EXPECT_EQ(d, bits->getHeight()) << label;
        // QR Code sides are 17 + 4 * version: 21 for version 1, 177 for version 40, with remainder
        // 1 modulo 4.
        EXPECT_EQ(1, d % 4) << label;
        EXPECT_GE(d, 21) << label;
        EXPECT_LE(d, 177) << label;
        EXPECT_TRUE(result->getPoints().size() == 3 || result->getPoints().size() == 4) << label;
        auto corners = result->getCornerpoints();
        // Fatal, unlike its neighbours, since the loop indexes four corners.
        ASSERT_EQ(4, corners.size()) << label;
        for (int k = 0; k < 4; ++k) {
            const float x = corners[k]->getX(), y = corners[k]->getY();
            // Clamping lets a coordinate that is not a number through, and it would fail both
            // range comparisons. Each axis is tested separately, so a bad x does not hide a y
            // outside the image.
            if (!std::isnan(x)) {
                EXPECT_GE(x, 0.0f) << label;
                EXPECT_LE(x, static_cast<float>(image->getWidth() - 1)) << label;
            }
            if (!std::isnan(y)) {
                EXPECT_GE(y, 0.0f) << label;
                EXPECT_LE(y, static_cast<float>(image->getHeight() - 1)) << label;
            }
        }
    } catch (const zxing::Exception& e) {
        ++outcome.failures;
        EXPECT_NE(nullptr, e.what()) << label;
    } catch (const std::exception& e) {
        ADD_FAILURE() << label << ": foreign exception " << e.what();
    }
    // One dimension per ladder run, at most two runs per detection.
    EXPECT_LE(DecodeMultiCodes::qrDimension.size(), stackBefore + 2) << label;
}

// Draws one number per pixel, row by row. Density 0 leaves the image light and 100 makes it all
// dark. The generator is taken by reference, so image size and loop order both affect everything
// drawn later.
Ref<zxing::BitMatrix> noise(std::mt19937& rng, int width, int height, uint32_t densityPercent) {
    auto m = blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rng() % 100 < densityPercent) m->set(x, y);
    return m;
}

// Finder and alignment patterns of random sizes at random places, many of
// them cut by the borders, over sparse noise.
Ref<zxing::BitMatrix> fragments(std::mt19937& rng, int width, int height) {
    // Background density is 0 to 7 percent.
    auto m = noise(rng, width, height, rng() % 8);
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < count; ++k) {
        const int module = 1 + static_cast<int>(rng() % 6);
        // Starts range from -10 to width + 9; a width of 8 gives -10 to 17. The subtraction
        // follows the cast to int, since in unsigned arithmetic it would wrap instead of going
        // negative.
        const int x = static_cast<int>(rng() % static_cast<uint32_t>(width + 20)) - 10;
        const int y = static_cast<int>(rng() % static_cast<uint32_t>(height + 20)) - 10;
        if (rng() % 3 == 0) {
            drawAlignment(*m, x, y, module);
        } else {
            drawFinder(*m, x, y, module);
        }
    }
    return m;
}

// The guard member is constructed before SetUp() runs, so it exists before the flags are cleared.
// Each test gets a fresh fixture and starts with an empty dimension stack.
class DetectorRobustnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        StrategyStateGuard::clearFlags();
        DecodeMultiCodes::qrDimension.clear();
    }
    StrategyStateGuard guard;
};

TEST_F(DetectorRobustnessTest, UniformAndDegenerateImages) {
    struct Size {
        int width, height;
    };
    // Single rows and columns, strips, and widths just below, at and above 32.
    const Size sizes[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 300}, {300, 1}, {3, 3}, {7, 7},
                          {31, 33}, {32, 32}, {33, 31}, {3, 500}, {500, 3}, {97, 5}};
    for (const auto& flags : kFlagSets) {
        apply(flags);
        for (const auto& size : sizes) {
            for (bool dark : {false, true}) {
                auto m = blank(size.width, size.height);
                if (dark) fillRect(*m, 0, 0, size.width, size.height, true);
                const std::string label = std::string(flags.name) + " " + std::to_string(size.width) + "x" +
                                          std::to_string(size.height) + (dark ? " dark" : " light");
                Detector detector(m);
                try {
                    detector.detect(DecodeHints());
                    // Non-fatal, so the remaining sizes and flag sets still run.
                    ADD_FAILURE() << label << ": a uniform image gave a result";
                } catch (const zxing::Exception& e) {
                    // Nothing is filed, so the selection's first strategy fails.
                    EXPECT_STREQ("distortion numeric limits exception", e.what()) << label;
                }
            }
        }
    }
    // No detection got as far as estimating a dimension.
    EXPECT_TRUE(DecodeMultiCodes::qrDimension.empty());
}

TEST_F(DetectorRobustnessTest, RandomNoise) {
    // The standard fixes this generator's output, so a seed gives the same images everywhere.
    // State carries over between iterations, so reproducing image 50 means drawing the 50 before
    // it too.
    std::mt19937 rng(20240611u);
    Outcome outcome;
    for (int iteration = 0; iteration < 240; ++iteration) {
        // 240 iterations over six rows give each setting 40 images.
        const Flags& flags = kFlagSets[static_cast<std::size_t>(iteration) % std::size(kFlagSets)];
        apply(flags);
        const int width = 1 + static_cast<int>(rng() % 160);
        const int height = 1 + static_cast<int>(rng() % 160);
        // 101 makes both extremes possible, fully light and fully dark.
        const uint32_t density = rng() % 101;
        runOne(noise(rng, width, height, density), outcome,
               std::string(flags.name) + " noise " + std::to_string(iteration));
    }
    EXPECT_EQ(240, outcome.results + outcome.failures);
}

TEST_F(DetectorRobustnessTest, PatternFragmentsNearTheBorders) {
    std::mt19937 rng(77031u);
    Outcome outcome;
    for (int iteration = 0; iteration < 360; ++iteration) {
        const Flags& flags = kFlagSets[static_cast<std::size_t>(iteration) % std::size(kFlagSets)];
        apply(flags);
        const int width = 8 + static_cast<int>(rng() % 180);
        const int height = 8 + static_cast<int>(rng() % 180);
        runOne(fragments(rng, width, height), outcome, std::string(flags.name) + " fragments " + std::to_string(iteration));
    }
    // The fragments do reach the later stages: some triples get sampled.
    EXPECT_GT(outcome.results, 0);
    // Both outcomes must occur, otherwise the generator has drifted toward images that exercise
    // just one path.
    EXPECT_GT(outcome.failures, 0);
    EXPECT_EQ(360, outcome.results + outcome.failures);
}

TEST_F(DetectorRobustnessTest, DimensionStackStaysBounded) {
    // A long camera session: every detection pushes, nothing pops.
    auto m = blank(200, 200);
    // Finder centres land at (24, 24), (164, 24) and (24, 164), 140 pixels apart on both axes.
    drawFinder(*m, 10, 10, 4);
    drawFinder(*m, 150, 10, 4);
    drawFinder(*m, 10, 150, 4);
    for (int k = 0; k < 200; ++k) {
        Detector detector(m);
        // No try block: these finders must give a result every time, and an exception fails the
        // test.
        detector.detect(DecodeHints());
    }
    // Equality also requires the 200 detections to be enough to fill the stack, so raising the
    // limit beyond their pushes means raising the loop count.
    EXPECT_EQ(DecodeMultiCodes::kMaxQrDimensionEntries, DecodeMultiCodes::qrDimension.size());
    EXPECT_EQ(41, DecodeMultiCodes::qrDimension.back());  // 140 / 4 + 7 = 42, rounded to 41
}

}  // namespace

}  // namespace qr_detector_robustness_test
