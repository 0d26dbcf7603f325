/*
 * Draws known module patterns into bit images, samples them back through GridSampler and compares
 * the grids. One transform maps image to grid for drawing, and its counterpart maps grid to image
 * for sampling. The samplers also read process-wide flags in DecodeMultiCodes, so the tests that
 * sample hold a FlagGuard, which clears the flags at the start and puts the old values back at the
 * end. Samples that fall outside the image come out dark from the single-sample sampler and white
 * from the majority one, and several tests use that difference to tell which of them ran.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/GridSampler.h"
#include "zxing/common/PerspectiveTransform.h"

namespace common_grid_sampler_test {

using namespace zxing;

namespace {

// Saves the sampler's strategy flags and restores them on exit.
class FlagGuard {
public:
    // The initialisers copy the current flags before the body clears them, so a test starts from a
    // known state and the destructor can still restore the old one.
    FlagGuard()
        : hybrid(DecodeMultiCodes::qrHybridMethod),
          single(DecodeMultiCodes::singlePoint),
          second(DecodeMultiCodes::secondPriority),
          special(DecodeMultiCodes::qrSpecialMethod) {
        set(false, false, false, false);
    }
    ~FlagGuard() { set(hybrid, single, second, special); }
    // Static, so that a test can change the flags midway while its guard keeps the values saved at
    // the start.
    static void set(bool h, bool s, bool sec, bool sp) {
        DecodeMultiCodes::qrHybridMethod = h;
        DecodeMultiCodes::singlePoint = s;
        DecodeMultiCodes::secondPriority = sec;
        DecodeMultiCodes::qrSpecialMethod = sp;
    }

private:
    bool hybrid, single, second, special;
};

using Pattern = std::vector<std::vector<bool>>;  // [row][col]

// The generator is seeded by the caller and its output sequence is fixed by the C++ standard.
// Taking the low bit directly, without a library distribution, gives the same pattern on every
// platform.
Pattern randomPattern(int cols, int rows, unsigned seed) {
    std::mt19937 rng(seed);
    Pattern p(static_cast<std::size_t>(rows), std::vector<bool>(static_cast<std::size_t>(cols)));
    for (auto& row : p)
        for (std::size_t c = 0; c < row.size(); c++) row[c] = (rng() & 1u) != 0;
    return p;
}

// Patterns are indexed by row and then column, while BitMatrix takes x first, so the indices swap
// places here.
Pattern toPattern(const Ref<BitMatrix>& m) {
    Pattern p(static_cast<std::size_t>(m->getHeight()), std::vector<bool>(static_cast<std::size_t>(m->getWidth())));
    for (int y = 0; y < m->getHeight(); y++)
        for (int x = 0; x < m->getWidth(); x++)
            p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = m->get(x, y);
    return p;
}

Pattern filled(int cols, int rows, bool value) {
    return Pattern(static_cast<std::size_t>(rows), std::vector<bool>(static_cast<std::size_t>(cols), value));
}

// Renders the module pattern into a width x height image: every pixel centre
// is mapped into grid space and takes the colour of the module it falls in.
Ref<BitMatrix> render(const Pattern& p, int width, int height, const Ref<PerspectiveTransform>& imageToGrid) {
    Ref<BitMatrix> image(new BitMatrix(width, height));
    const int rows = static_cast<int>(p.size());
    const int cols = static_cast<int>(p[0].size());
    // Holds one image row of points as x, y pairs. transformPoints overwrites them with grid
    // positions, so the buffer is filled again for each row.
    SmartArray<float> pts(2 * width);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            pts[2 * x] = static_cast<float>(x) + 0.5f;
            pts[2 * x + 1] = static_cast<float>(y) + 0.5f;
        }
        imageToGrid->transformPoints(pts);
        for (int x = 0; x < width; x++) {
            float gx = pts[2 * x], gy = pts[2 * x + 1];
            // This test has to come before truncation, which rounds towards zero: a position of
            // -0.4 would become 0 and paint the first module outside its border. It also keeps the
            // pattern indices in range.
            if (gx < 0 || gy < 0 || gx >= static_cast<float>(cols) || gy >= static_cast<float>(rows)) continue;
            if (p[static_cast<std::size_t>(common::truncateToInt(gy))]
                 [static_cast<std::size_t>(common::truncateToInt(gx))])
                image->set(x, y);
        }
    }
    return image;
}

// One drawing setup. The corners go round the grid in the same order as the points passed to the
// two transform helpers below; changing the order would twist or mirror the mapping.
struct Scene {
    int cols, rows;
    int width, height;
    std::vector<float> corners;  // image corners of grid (0,0), (cols,0), (cols,rows), (0,rows)
};

// Readable in test listings and failure messages.
void PrintTo(const Scene& c, std::ostream* os) { *os << c.cols << " x " << c.rows << " grid in " << c.width << " x " << c.height; }

// This is the direction the samplers need: a module position goes in and an image position comes
// out.
Ref<PerspectiveTransform> gridToImage(const Scene& s) {
    const auto& c = s.corners;
    const float w = static_cast<float>(s.cols), h = static_cast<float>(s.rows);
    return PerspectiveTransform::quadrilateralToQuadrilateral(0, 0, w, 0, w, h, 0, h, c[0], c[1], c[2], c[3], c[4],
                                                              c[5], c[6], c[7]);
}

// The same corner pairs with source and target swapped, which gives the inverse mapping. It is
// built from the corners on its own, so the drawing does not depend on inverting the sampler's
// transform.
Ref<PerspectiveTransform> imageToGrid(const Scene& s) {
    const auto& c = s.corners;
    const float w = static_cast<float>(s.cols), h = static_cast<float>(s.rows);
    return PerspectiveTransform::quadrilateralToQuadrilateral(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 0, 0, w,
                                                              0, w, h, 0, h);
}

// Returns the message so that a test can compare it. When nothing is thrown, the placeholder text
// makes the comparison fail; exceptions of other types pass through to the test framework.
template <typename F>
std::string exceptionText(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

// A transform that sends every grid point far to the right of any image.
Ref<PerspectiveTransform> farAway() {
    // Adds a million to x and leaves y alone, so the centre of the first module, (0.5, 0.5), lands
    // near (1000000.5, 0.5).
    return Ref<PerspectiveTransform>(new PerspectiveTransform(1, 0, 1e6f, 0, 1, 0, 0, 0, 1));
}

}  // namespace

class GridSamplerScenes : public ::testing::TestWithParam<Scene> {};

TEST_P(GridSamplerScenes, BothSamplersRecoverTheDrawnGrid) {
    FlagGuard guard;
    const Scene& s = GetParam();
    // The seed comes from the grid size, so a failing scene can be repeated exactly: a 21 x 21
    // grid uses 21 * 31 + 21 = 672.
    Pattern p = randomPattern(s.cols, s.rows, static_cast<unsigned>(s.cols * 31 + s.rows));
    Ref<BitMatrix> image = render(p, s.width, s.height, imageToGrid(s));
    GridSampler& sampler = GridSampler::getInstance();
    Ref<PerspectiveTransform> t = gridToImage(s);
    Ref<BitMatrix> ori = sampler.sampleGridOri(image, s.cols, s.rows, t);
    EXPECT_EQ(ori->getWidth(), s.cols);
    EXPECT_EQ(ori->getHeight(), s.rows);
    EXPECT_EQ(toPattern(ori), p);
    EXPECT_EQ(toPattern(sampler.sampleGridNew(image, s.cols, s.rows, t)), p);
    // Dispatch: flag equal to qrHybridMethod (both clear) -> single sample;
    // flag set -> majority; same grid either way on a clean image.
    EXPECT_EQ(toPattern(sampler.sampleGrid(image, s.cols, s.rows, t, false)), p);
    // The guard has cleared qrHybridMethod, so a true flag differs from it and selects the
    // majority sampler.
    EXPECT_EQ(toPattern(sampler.sampleGrid(image, s.cols, s.rows, t, true)), p);
}

// The first scene spans 84 pixels for 21 modules, so a module is 4 pixels wide. The majority
// sampler's points lie 0.2 modules from the centre, here 0.8 pixels, and so stay inside the
// module.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GridSamplerScenes,
    ::testing::Values(Scene{21, 21, 120, 110, {7, 5, 91, 5, 91, 89, 7, 89}},              // axis-aligned, 4 px
                      Scene{17, 9, 100, 60, {3, 4, 88, 4, 88, 49, 3, 49}},                // not square
                      Scene{25, 25, 200, 200, {20, 30, 170, 20, 180, 175, 15, 165}},      // mild perspective
                      Scene{1, 1, 10, 10, {2, 2, 8, 2, 8, 8, 2, 8}},                      // a single module
                      Scene{33, 33, 260, 260, {130, 10, 250, 130, 130, 250, 10, 130}}),
                         [](const auto& info) {
        const Scene& s = info.param;
        // Test names may hold only letters, digits and underscores and must be unique, so the
        // index is appended. The first scene becomes 21x21_In_120x110_0.
        return std::to_string(s.cols) + "x" + std::to_string(s.rows) + "_In_" + std::to_string(s.width) + "x" +
               std::to_string(s.height) + "_" + std::to_string(info.index);
    });  // rotated 45 degrees

TEST(GridSampler, AllOutsideIsDarkForSingleSampleAndWhiteForMajority) {
    FlagGuard guard;
    // The image starts blank, so the dark modules expected from the single-sample sampler can only
    // come from the rule for outside points.
    Ref<BitMatrix> image(new BitMatrix(50, 40));
    GridSampler& sampler = GridSampler::getInstance();
    EXPECT_EQ(toPattern(sampler.sampleGridOri(image, 5, 4, farAway())), filled(5, 4, true));
    EXPECT_EQ(toPattern(sampler.sampleGridNew(image, 5, 4, farAway())), filled(5, 4, false));
    EXPECT_EQ(toPattern(sampler.sampleGrid(image, 5, farAway())), filled(5, 5, true));
    // Also for an image that is dark everywhere.
    image->setRegion(0, 0, 50, 40);
    EXPECT_EQ(toPattern(sampler.sampleGridNew(image, 3, 3, farAway())), filled(3, 3, false));
}

TEST(GridSampler, NotANumberPositionsReadThePixelAtTheOrigin) {
    FlagGuard guard;
    // Collinear corners: the transform has non-finite coefficients.
    Ref<PerspectiveTransform> t = PerspectiveTransform::squareToQuadrilateral(0, 5, 1, 1, 2, 2, 3, 3);
    Ref<BitMatrix> image(new BitMatrix(8, 8));
    GridSampler& sampler = GridSampler::getInstance();
    EXPECT_EQ(toPattern(sampler.sampleGridOri(image, 2, 2, t)), filled(2, 2, false));
    EXPECT_EQ(toPattern(sampler.sampleGridNew(image, 2, 2, t)), filled(2, 2, false));
    // Setting this one pixel turns all four modules dark in both samplers, which shows that the
    // invalid positions become (0, 0) and are not treated as outside. The majority sampler reads
    // the same pixel five times, so its vote is unanimous.
    image->set(0, 0);
    EXPECT_EQ(toPattern(sampler.sampleGridOri(image, 2, 2, t)), filled(2, 2, true));
    EXPECT_EQ(toPattern(sampler.sampleGridNew(image, 2, 2, t)), filled(2, 2, true));
}

// One module sampled through a translation that puts its centre (0.5, 0.5) at
// (0.5 + dx, 0.5 + dy).
struct EdgeCase {
    const char* name;
    int width, height;
    // The shift is added to the module centre and the result is truncated towards zero. A dx of -2
    // gives -1.5 and so reads x = -1, while a dx of -3 gives -2.5 and reads x = -2, which counts
    // as outside.
    float dx, dy;
    int darkX, darkY;  // pixel set in the image, or -1
    // Expected result of the single-sample sampler. Dark can mean that the set pixel was read or
    // that the point was outside; the cases with no set pixel isolate the second meaning.
    bool oriDark;
};

TEST(GridSampler, PositionsOnePixelBeyondTheEdgeReadThroughTheWordLayout) {
    const EdgeCase cases[] = {
        // x = -1 reads bit 31 of the row's first word.
        {"x=-1 reads bit 31", 40, 10, -2.0f, 3.0f, 31, 3, true},
        {"x=-1 bit 31 clear is white", 40, 10, -2.0f, 3.0f, 30, 3, false},
        {"x=-2 is outside", 40, 10, -3.0f, 3.0f, -1, -1, true},
        // x = width with width a multiple of 32 reads bit 0 of the next row.
        {"x=width reads next row", 32, 10, 31.6f, 2.0f, 0, 3, true},
        // y = height: the word lies past the storage and reads white.
        {"y=height reads white", 40, 10, 3.0f, 9.6f, 3, 9, false},
        {"y=height+1 is outside", 40, 10, 3.0f, 10.6f, -1, -1, true},
        // y = -1 with x < 32: negative word index reads white.
        {"y=-1 reads white", 40, 10, 3.0f, -2.0f, 3, 0, false},
        {"inside", 40, 10, 3.0f, 2.0f, 3, 2, true},
    };
    FlagGuard guard;
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<BitMatrix> image(new BitMatrix(c.width, c.height));
        // With dx = 31.6 and dy = 2 the sample is at x = 32, y = 2. A row 32 pixels wide takes one
        // word, so the read lands in the word of row 3, and the pixel to set is (0, 3).
        if (c.darkX >= 0) image->set(c.darkX, c.darkY);
        Ref<PerspectiveTransform> t(new PerspectiveTransform(1, 0, c.dx, 0, 1, c.dy, 0, 0, 1));
        EXPECT_EQ(GridSampler::getInstance().sampleGridOri(image, 1, 1, t)->get(0, 0), c.oriDark);
        EXPECT_EQ(GridSampler::getInstance().sampleGrid(image, 1, t)->get(0, 0), c.oriDark);
    }
}

TEST(GridSampler, MajorityNeedsThreeOfFiveDarkSamples) {
    FlagGuard guard;
    // Module (2, 1) of a grid scaled by 10 and shifted; find the five pixels
    // the majority sampler reads, exactly as it computes them.
    Ref<PerspectiveTransform> t(new PerspectiveTransform(10, 0, 3, 0, 10, 4, 0, 0, 1));
    const int col = 2, row = 1;
    SmartArray<float> pts(10);
    const float c = static_cast<float>(col), r = static_cast<float>(row);
    // The order is left, right, top, bottom, centre, and bit k of the mask below stands for sample
    // k. The additions are grouped as in the sampler, because another grouping could round
    // differently and move a truncated position by one pixel.
    const float raw[10] = {(c + -0.2f) + 0.5f, r + 0.5f, (c + 0.2f) + 0.5f, r + 0.5f, c + 0.5f,
                           (r + -0.2f) + 0.5f, c + 0.5f, (r + 0.2f) + 0.5f, c + 0.5f, r + 0.5f};
    for (int i = 0; i < 10; i++) pts[i] = raw[i];
    t->transformPoints(pts);
    int px[5], py[5];
    for (int k = 0; k < 5; k++) {
        px[k] = common::truncateToInt(pts[2 * k]);
        py[k] = common::truncateToInt(pts[2 * k + 1]);
        // The five samples must hit five different pixels. If two shared one, setting it would
        // give two dark votes while the loop below counted one.
        for (int j = 0; j < k; j++) ASSERT_FALSE(px[j] == px[k] && py[j] == py[k]);
    }
    // Tries every combination of dark samples. Mask 7 darkens three, so the majority says dark
    // although the centre is white. Mask 24 darkens two, including the centre (bit 16), so the
    // majority says white while the single-sample sampler says dark.
    for (int mask = 0; mask < 32; mask++) {
        Ref<BitMatrix> image(new BitMatrix(60, 40));
        int count = 0;
        for (int k = 0; k < 5; k++) {
            if (mask & (1 << k)) {
                image->set(px[k], py[k]);
                count++;
            }
        }
        Ref<BitMatrix> out = GridSampler::getInstance().sampleGridNew(image, 4, 3, t);
        EXPECT_EQ(out->get(col, row), count >= 3) << "mask " << mask;
        // The centre sample alone decides the single-sample sampler.
        EXPECT_EQ(GridSampler::getInstance().sampleGridOri(image, 4, 3, t)->get(col, row), (mask & 16) != 0);
    }
}

TEST(GridSampler, StrategyFlagsChooseTheSampler) {
    struct Row {
        bool flag, hybrid, single;
        bool expectOri;
    };
    // The single-sample sampler runs when singlePoint is set or when the flag equals
    // qrHybridMethod; otherwise the majority one runs. The last two rows have a flag that differs
    // from qrHybridMethod, yet singlePoint overrides it.
    const Row rows[] = {
        {true, true, false, true},   {false, true, false, false}, {true, false, false, false},
        {false, false, false, true}, {true, false, true, true},   {false, true, true, true},
    };
    FlagGuard guard;
    Ref<BitMatrix> image(new BitMatrix(20, 20));
    for (const Row& r : rows) {
        FlagGuard::set(r.hybrid, r.single, false, false);
        // Outside samples: dark from the single-sample sampler, white from the majority one.
        Ref<BitMatrix> out = GridSampler::getInstance().sampleGrid(image, 3, 3, farAway(), r.flag);
        EXPECT_EQ(out->get(1, 1), r.expectOri) << r.flag << r.hybrid << r.single;
    }
    // The sixteen-float form runs with the flag clear.
    FlagGuard::set(true, false, false, false);
    // This form takes no flag argument. With qrHybridMethod set, its clear flag differs and the
    // majority sampler gives white; once both are clear, the single-sample one gives dark.
    EXPECT_FALSE(GridSampler::getInstance()
                     .sampleGrid(image, 3, 0, 0, 3, 0, 3, 3, 0, 3, 1e6f, 0, 1e6f + 3, 0, 1e6f + 3, 3, 1e6f, 3)
                     ->get(1, 1));
    FlagGuard::set(false, false, false, false);
    EXPECT_TRUE(GridSampler::getInstance()
                    .sampleGrid(image, 3, 0, 0, 3, 0, 3, 3, 0, 3, 1e6f, 0, 1e6f + 3, 0, 1e6f + 3, 3, 1e6f, 3)
                    ->get(1, 1));
}

TEST(GridSampler, QuadraticModelOnlyWithBothFlags) {
    FlagGuard guard;
    // The corners span 45 pixels for 9 modules, which is the 5 pixels per module and offset of 6
    // used by the quadratic model below.
    Scene s{9, 9, 60, 60, {6, 6, 51, 6, 51, 51, 6, 51}};
    Pattern p = randomPattern(9, 9, 5);
    Ref<BitMatrix> image = render(p, s.width, s.height, imageToGrid(s));
    // M sends everything away; the quadratic model is the true mapping
    // x' = 5 x + 6, y' = 5 y + 6.
    Ref<PerspectiveTransform> t = farAway();
    // Adds the second model and leaves the matrix pointing far away, so the result shows which
    // model was used. The module centre (0.5, 0.5) goes to (8.5, 8.5) under the quadratic one.
    t->perspectiveTransformQuad(5, 0, 0, 0, 6, 0, 5, 0, 0, 6, 0, 0, 0, 0);
    GridSampler& sampler = GridSampler::getInstance();
    // Bit 0 drives secondPriority and bit 1 qrSpecialMethod, so only the value 3 sets both. The
    // values 1 and 2 show that neither flag is enough alone.
    for (int both = 0; both < 4; both++) {
        const bool second = both & 1, special = both & 2;
        FlagGuard::set(false, false, second, special);
        SCOPED_TRACE(std::to_string(both));
        if (second && special) {
            EXPECT_EQ(toPattern(sampler.sampleGridOri(image, 9, 9, t)), p);
            EXPECT_EQ(toPattern(sampler.sampleGridNew(image, 9, 9, t)), p);
        } else {
            EXPECT_EQ(toPattern(sampler.sampleGridOri(image, 9, 9, t)), filled(9, 9, true));
            EXPECT_EQ(toPattern(sampler.sampleGridNew(image, 9, 9, t)), filled(9, 9, false));
        }
        // The square single-sample form always uses M.
        EXPECT_EQ(toPattern(sampler.sampleGrid(image, 9, t)), filled(9, 9, true));
    }
}

TEST(GridSampler, SixteenFloatFormWithEqualCornersSamplesEachPixel) {
    FlagGuard guard;
    const int d = 13;
    Pattern p = randomPattern(d, d, 77);
    // One pixel per module: with equal corner lists the mapping is the identity, so a module
    // centre such as (0.5, 0.5) truncates to its own pixel (0, 0).
    Ref<BitMatrix> image(new BitMatrix(d, d));
    for (int y = 0; y < d; y++)
        for (int x = 0; x < d; x++)
            if (p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) image->set(x, y);
    const float f = static_cast<float>(d);
    Ref<BitMatrix> out =
        GridSampler::getInstance().sampleGrid(image, d, 0, 0, f, 0, f, f, 0, f, 0, 0, f, 0, f, f, 0, f);
    EXPECT_EQ(toPattern(out), p);
}

TEST(GridSampler, EmptyGridThrowsWithTheSamplersText) {
    FlagGuard guard;
    Ref<BitMatrix> image(new BitMatrix(10, 10));
    Ref<PerspectiveTransform> t(new PerspectiveTransform(1, 0, 0, 0, 1, 0, 0, 0, 1));
    GridSampler& s = GridSampler::getInstance();
    // A zero or negative dimension is rejected. The message names the sampler that ran, so the
    // last two checks, made through sampleGrid, also confirm which one the flag selected.
    EXPECT_EQ(exceptionText([&] { s.sampleGridOri(image, 0, 5, t); }), "sampleGridOri exception");
    EXPECT_EQ(exceptionText([&] { s.sampleGridOri(image, 5, -1, t); }), "sampleGridOri exception");
    EXPECT_EQ(exceptionText([&] { s.sampleGridNew(image, 0, 5, t); }), "sampleGridNew exception");
    EXPECT_EQ(exceptionText([&] { s.sampleGridNew(image, 5, 0, t); }), "sampleGridNew exception");
    EXPECT_EQ(exceptionText([&] { s.sampleGrid(image, 0, 3, t, false); }), "sampleGridOri exception");
    EXPECT_EQ(exceptionText([&] { s.sampleGrid(image, 0, 3, t, true); }), "sampleGridNew exception");
}

// Positions are truncated before they are judged, so -1.5 counts as -1 and is moved to 0, while
// -0.5 counts as 0 and stays. In the long example the forward pass fixes two points and stops at
// (5, 5); the backward pass fixes the last and stops at (2, -0.5). The point (-1, 4) between them
// is never reached and keeps its -1.
TEST(GridSampler, CheckAndNudgePoints) {
    Ref<BitMatrix> image(new BitMatrix(20, 10));
    // The points are changed in place, so the lambda works on its own array and returns a copy
    // that can be compared.
    auto run = [&](std::vector<float> v) {
        SmartArray<float> a(static_cast<int>(v.size()));
        for (int i = 0; i < a.size(); i++) a[i] = v[static_cast<std::size_t>(i)];
        GridSampler::checkAndNudgePoints(image, a);
        return std::vector<float>(a.data(), a.data() + a.size());
    };
    // Forward pass nudges the first points until one needs no change; the
    // backward pass does the same from the end; the middle is left alone.
    EXPECT_EQ(run({-1.5f, 3, 20.2f, 10.9f, 5, 5, -1, 4, 7, 7, 2, -0.5f, -1.2f, 10}),
              (std::vector<float>{0, 3, 19, 9, 5, 5, -1, 4, 7, 7, 2, -0.5f, 0, 9}));
    EXPECT_EQ(run({3, 3, 4, 4}), (std::vector<float>{3, 3, 4, 4}));
    // Only one pixel beyond an edge is repaired: -2.1 truncates to -2 and throws, as does 11 for a
    // height of 10, whereas 10 itself is moved to 9.
    EXPECT_THROW(run({-2.1f, 3}), ReaderException);
    EXPECT_THROW(run({3, 11.0f}), ReaderException);
    EXPECT_THROW(run({1, 1, 5, 5, 21, 3}), ReaderException);  // caught by the backward pass
}

}  // namespace common_grid_sampler_test
