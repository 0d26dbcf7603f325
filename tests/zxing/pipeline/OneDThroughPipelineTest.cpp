// The one-dimensional readers end to end through the engine's single-code
// entry: every linear symbology rendered by Zint, placed on a larger frame,
// in photo mode (whole-image fallback) and in camera mode (only through a
// detected one-dimensional region), turned, tilted, blurred and noisy, with
// wrong check characters, and with the row-width rules of both roads.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PipelineDecodeSupport.h"
#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BarcodeFormat.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/oned/Code128Reader.h"
#include "zxing/oned/OneDTestUtil.h"
#include "zxing/oned/UpcEanEncoding.h"

namespace pipeline_one_dthrough_pipeline_test {

using namespace zxing;
using namespace pipelinetest;
using zovtest::PointF;
using zovtest::RenderOptions;
using zovtest::Symbology;

namespace {

constexpr int kOneDMask = static_cast<int>((1u << UPC_E) | (1u << UPC_A) | (1u << EAN_13) | (1u << EAN_8) |
                                           (1u << CODABAR) | (1u << CODE_39) | (1u << CODE_93) |
                                           (1u << CODE_128) | (1u << ITF));

struct LinearSample {
    Symbology symbology;
    std::string data;
    std::string text;
    BarcodeFormat format;
};

// Readable in test listings and failure messages.
void PrintTo(const LinearSample& c, std::ostream* os) { *os << zovtest::symbologyName(c.symbology) << " \"" << c.data << "\""; }

const std::vector<LinearSample>& linearSamples() {
    static const std::vector<LinearSample> all{
        {Symbology::Ean13, "590123412345", "5901234123457", EAN_13},
        {Symbology::Ean8, "9638507", "96385074", EAN_8},
        {Symbology::UpcA, "03600029145", "036000291452", UPC_A},
        {Symbology::UpcE, "0123456", "01234565", UPC_E},
        {Symbology::Code128, "Code128-Test", "Code128-Test", CODE_128},
        {Symbology::Code39, "CODE39 TEST", "CODE39 TEST", CODE_39},
        {Symbology::Code93, "CODE93 TEST", "CODE93 TEST", CODE_93},
        {Symbology::Codabar, "A40156B", "A40156B", CODABAR},
        {Symbology::Itf, "12345678", "12345678", ITF},
    };
    return all;
}

// A symbol drawn into a frame: the box of its bars (no quiet zone, no text)
// in frame coordinates, and the module width in frame pixels.
struct PlacedLinear {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    double module = 0;
    double length = 0;     // length of the bars' row (modules x module width)
    double textBelow = 0;  // height of the text line under the bars, if any
    double slackX = 0;     // room for the text line left and right of the bars
};

// Places `image` (a rendered symbol, possibly degraded) turned
// counter-clockwise by `degrees` with its centre at (cx, cy).
PlacedLinear placeRendered(GreyImage& frame, const zovtest::RenderedSymbol& s, const GreyImage& image, double cx,
                           double cy, double degrees) {
    PlacedLinear p;
    p.minX = p.minY = 1e9;
    p.maxX = p.maxY = -1e9;
    for (const PointF& m : pasteTurned(frame, s, image, cx, cy, degrees)) {
        p.minX = std::min(p.minX, m.x);
        p.maxX = std::max(p.maxX, m.x);
        p.minY = std::min(p.minY, m.y);
        p.maxY = std::max(p.maxY, m.y);
    }
    p.module = s.moduleSize;
    p.length = s.modulesWide * s.moduleSize;
    p.textBelow = s.image.height - (s.symbolTop + s.modulesHigh * s.moduleSize);
    return p;
}

// A light, slightly uneven frame sized so that the symbol's bars span
// `share` of its width (the whole-image road reads a row only when its ends
// lie more than 40 % of the width apart).
GreyImage frameFor(const zovtest::RenderedSymbol& s, double share) {
    const int span = s.modulesWide * s.moduleSize;
    const int w = std::max(static_cast<int>(std::lround(span / share)), s.image.width + 4);
    const int h = std::max(static_cast<int>(std::lround(w * 0.75)), s.image.height + 20);
    return backgroundFrame(w, h, 225);
}

zxing::Ref<ScanAlgDecodeOption> option(const GreyImage& img, bool photo, int mask, int frameCount = 0,
                                       bool turn = false) {
    zxing::Ref<ScanAlgDecodeOption> o(new ScanAlgDecodeOption(img.width, img.height, mask, turn, photo));
    o->setFrameCount(frameCount);
    return o;
}

Ref<Result> decodeGrey(const GreyImage& img, const zxing::Ref<ScanAlgDecodeOption>& o) {
    return DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(img), o);
}

// A decoded one-dimensional result from the pipeline: the text and format
// of the sample, and four corners (the ends of the decoded row at the top
// of the bar area, then at its bottom, as a parallelogram that may be turned
// with the region) that lie on the symbol in the coordinates of the decoded
// image, the row covering most of the bars.
void expectDecodedOnSymbol(const Ref<Result>& r, const LinearSample& s, const PlacedLinear& p,
                           const std::string& what) {
    ASSERT_TRUE(hasText(r)) << what;
    EXPECT_EQ(textOf(r), s.text) << what;
    EXPECT_EQ(r->getBarcodeFormat(), s.format) << what;
    const ResultPoints& pts = r->getResultPoints();
    ASSERT_FALSE(pts.empty()) << what;
    ASSERT_EQ(pts.size(), 4) << what;
    const double tol = 2.0 * p.module + 2.0;
    for (int i = 0; i < 4; ++i) {
        const double x = pts[i]->getX();
        const double y = pts[i]->getY();
        EXPECT_GE(x, p.minX - p.slackX - tol) << what << " corner " << i;
        EXPECT_LE(x, p.maxX + p.slackX + tol) << what << " corner " << i;
        EXPECT_GE(y, p.minY - tol) << what << " corner " << i;
        EXPECT_LE(y, p.maxY + p.textBelow + tol) << what << " corner " << i;
    }
    auto dx = [&](int a, int b) { return pts[b]->getX() - pts[a]->getX(); };
    auto dy = [&](int a, int b) { return pts[b]->getY() - pts[a]->getY(); };
    // Opposite sides agree (the corners are mapped with whole pixels).
    EXPECT_NEAR(dx(0, 1), dx(3, 2), 2.0) << what;
    EXPECT_NEAR(dy(0, 1), dy(3, 2), 2.0) << what;
    EXPECT_NEAR(dx(0, 3), dx(1, 2), 2.0) << what;
    EXPECT_NEAR(dy(0, 3), dy(1, 2), 2.0) << what;
    EXPECT_GT(std::hypot(dx(0, 1), dy(0, 1)), 0.75 * p.length) << what;
    EXPECT_GT(std::hypot(dx(0, 3), dy(0, 3)), 0.0) << what;
}

class OneDThroughPipeline : public ::testing::TestWithParam<LinearSample> {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

std::string sampleName(const ::testing::TestParamInfo<LinearSample>& info) {
    return zovtest::symbologyName(info.param.symbology);
}

// Photo mode, no region detector: the whole-image one-dimensional fallback
// reads the symbol at every module width, with or without the text line,
// through the grey entry with every format requested (the QR Code ladder
// runs first and finds nothing; the PDF417 attempt leaves the picture itself
// in the whole-image variant slot, so the rows are read at full size).
TEST_P(OneDThroughPipeline, PhotoModeModuleWidthsWithAndWithoutText) {
    const LinearSample& s = GetParam();
    for (int m = 1; m <= 4; ++m) {
        for (bool text : {false, true}) {
            if (text && m < 2) continue;  // Zint draws the text from module 2 on
            const std::string what = "module " + std::to_string(m) + (text ? " with text" : "");
            const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = m, .humanReadable = text});
            GreyImage frame = frameFor(r, 0.6);
            const PlacedLinear p = placeRendered(frame, r, r.image, frame.width * 0.5, frame.height * 0.45, 0.0);
            expectDecodedOnSymbol(decodeGrey(frame, option(frame, true, ScanAlgDecodeOption::kAllFormats)), s, p, what);
        }
    }
}

// The ARGB entry gives the same as the grey one.
TEST_P(OneDThroughPipeline, PhotoModeArgbEntry) {
    const LinearSample& s = GetParam();
    const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = 2});
    GreyImage frame = frameFor(r, 0.55);
    const PlacedLinear p = placeRendered(frame, r, r.image, frame.width * 0.55, frame.height * 0.5, 0.0);
    expectDecodedOnSymbol(
        DecodeMultiCodes::decodeSingleCode(zovtest::toArgbSmartArray(frame), option(frame, true, kOneDMask)), s, p,
        "argb");
}

// Turns: upside down reads on the mirrored row; a quarter turn leaves no
// row across the bars unless the request asks for its own quarter turn
// (rotate90), after which the points are in the turned image; a few degrees
// off still cross every bar on the middle rows.
TEST_P(OneDThroughPipeline, PhotoModeTurnsAndTilts) {
    const LinearSample& s = GetParam();
    const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = 2});

    for (double degrees : {180.0, -3.0, 4.0, 177.0}) {
        GreyImage frame = frameFor(r, 0.55);
        const PlacedLinear p = placeRendered(frame, r, r.image, frame.width * 0.5, frame.height * 0.5, degrees);
        expectDecodedOnSymbol(decodeGrey(frame, option(frame, true, kOneDMask)), s, p,
                              "turned " + std::to_string(degrees));
    }

    for (double degrees : {90.0, 270.0}) {
        // A portrait frame whose height the turned symbol spans like a
        // landscape frame's width.
        GreyImage upright = frameFor(r, 0.55);
        GreyImage frame = backgroundFrame(upright.height, upright.width, 225);
        const PlacedLinear p = placeRendered(frame, r, r.image, frame.width * 0.5, frame.height * 0.5, degrees);
        const std::string what = "quarter turn " + std::to_string(degrees);

        EXPECT_FALSE(hasText(decodeGrey(frame, option(frame, true, kOneDMask)))) << what;

        zxing::Ref<ScanAlgDecodeOption> o = option(frame, true, kOneDMask, 0, true);
        Ref<Result> turned = decodeGrey(frame, o);
        EXPECT_EQ(o->width, frame.height);
        EXPECT_EQ(o->height, frame.width);
        // The request's image is the frame turned clockwise: frame (x, y)
        // lies at (H - y, x).
        PlacedLinear q = p;
        q.minX = frame.height - p.maxY;
        q.maxX = frame.height - p.minY;
        q.minY = p.minX;
        q.maxY = p.maxX;
        q.textBelow = 0;
        // The text line may lie on either side of the bars once turned.
        q.slackX = p.textBelow;
        expectDecodedOnSymbol(turned, s, q, what + " with rotate90");
    }
}

// Blur, noise and a grey print on a grey background.
TEST_P(OneDThroughPipeline, PhotoModeBlurNoiseAndLowContrast) {
    const LinearSample& s = GetParam();
    const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = 3});
    struct Variant {
        const char* name;
        GreyImage image;
    };
    const std::vector<Variant> variants{
        {"blur", zovtest::gaussianBlur(r.image, 1.0)},
        {"noise", zovtest::addNoise(r.image, 20.0, 7)},
        {"blur+noise", zovtest::addNoise(zovtest::gaussianBlur(r.image, 0.8), 12.0, 11)},
        {"grey print", zovtest::contrast(r.image, 80, 190)},
    };
    for (const Variant& v : variants) {
        GreyImage frame = frameFor(r, 0.6);
        const PlacedLinear p = placeRendered(frame, r, v.image, frame.width * 0.5, frame.height * 0.5, 0.0);
        expectDecodedOnSymbol(decodeGrey(frame, option(frame, true, kOneDMask)), s, p, v.name);
    }
}

// Photo mode with regions that are all false (print taken for a code, of
// this or another class, turned so that a point mapped through its
// rectification would land far off): they must not end the search, the
// whole picture is read as without regions, in single- and multi-code
// decoding, with points on the symbol.
TEST_P(OneDThroughPipeline, PhotoModeFalseRegionsDoNotHideTheSymbol) {
    const LinearSample& s = GetParam();
    const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = 2});
    GreyImage frame = frameFor(r, 0.6);
    const PlacedLinear p = placeRendered(frame, r, r.image, frame.width * 0.5, frame.height * 0.6, 0.0);
    for (float label : {1.0f, 5.0f}) {
        const std::string what = "false region of class " + std::to_string(static_cast<int>(label));
        auto detector = scriptedDetector(frame, {regionRect(4, 4, frame.width * 0.3f, frame.height * 0.25f, label,
                                                            0.9f, 35.0f)});
        ScopedDetector scoped(detector);
        expectDecodedOnSymbol(decodeGrey(frame, option(frame, true, ScanAlgDecodeOption::kAllFormats)), s, p, what);
        const ArrayRef<Ref<Result>> all =
            DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), option(frame, true, ScanAlgDecodeOption::kAllFormats));
        ASSERT_EQ(all.size(), 1) << what;
        EXPECT_EQ(textOf(all[0]), s.text) << what;
        // Multi-code decoding gives the two ends of the decoded row.
        const double tol = 2.0 * p.module + 2.0;
        const ResultPoints& ends = all[0]->getResultPoints();
        EXPECT_GE(ends.size(), 2) << what;
        for (int i = 0; i < ends.size(); ++i) {
            const Ref<ResultPoint>& q = ends[i];
            EXPECT_NEAR(q->getX(), (p.minX + p.maxX) / 2, (p.maxX - p.minX) / 2 + tol) << what << ", multi-code";
            EXPECT_NEAR(q->getY(), (p.minY + p.maxY) / 2, (p.maxY - p.minY) / 2 + tol) << what << ", multi-code";
        }
        // A camera frame keeps to its regions: the search of the whole frame
        // is for photos.
        EXPECT_FALSE(hasText(decodeGrey(frame, option(frame, false, ScanAlgDecodeOption::kAllFormats, 0)))) << what;
    }
}

// Camera frames: without a region the one-dimensional road is not taken at
// all; with a one-dimensional region from the detector the symbol reads at
// every frame count, also turned (the region's angle uprights the crop).
TEST_P(OneDThroughPipeline, CameraModeReadsThroughAOneDRegionOnly) {
    const LinearSample& s = GetParam();
    FixedClockDigit clock(1);  // detection on the whole (unpadded 4:3) frame

    // Quarter turns are exact; a tilted region is resampled twice (the
    // frame, then its rectification), which 2-pixel modules of the tighter
    // symbologies do not survive on every row, so it is drawn at 3 pixels.
    for (auto [degrees, m] : {std::pair{0.0, 2}, std::pair{90.0, 2}, std::pair{-12.0, 3}}) {
        const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = m});
        GreyImage frame = backgroundFrame(640, 480, 215);
        const PlacedLinear p = placeRendered(frame, r, r.image, 330, 250, degrees);
        PlacedCode box;
        box.corners = {PointF{p.minX, p.minY}, PointF{p.maxX, p.minY}, PointF{p.maxX, p.maxY},
                       PointF{p.minX, p.maxY}};
        const std::string what = "turned " + std::to_string(degrees);

        if (degrees == 0.0) {
            for (int count = 0; count < 6; ++count)
                EXPECT_FALSE(hasText(decodeGrey(frame, option(frame, false, ScanAlgDecodeOption::kAllFormats, count))))
                    << "no region, frame " << count;
        }

        auto detector = scriptedDetector(frame, {regionAround(box, 5.0f, 0.9f, -degrees)});
        ScopedDetector scoped(detector);
        // Every strategy of a rotation period upright; turned, a frame
        // without and one with the second priority (the small-variant
        // retries).
        const int frames = degrees == 0.0 ? 6 : 2;
        for (int count = 0; count < frames; ++count) {
            const Ref<Result> res = decodeGrey(frame, option(frame, false, ScanAlgDecodeOption::kAllFormats, count));
            PlacedLinear q = p;
            q.textBelow = 0;
            expectDecodedOnSymbol(res, s, q, what + ", frame " + std::to_string(count));
        }
    }
}

// The orientation model's angle is a few degrees off now and then: the
// region's crop then shows the bars slanted. The corners still frame the
// bars where they are, upright for an upright symbol and inside the frame,
// in the symbol's own order (top-left, top-right, bottom-right, bottom-left
// as it reads, as the two-dimensional readers give theirs): for a symbol
// upside down in the frame the first corner is the frame's bottom right.
TEST_P(OneDThroughPipeline, CameraModeRegionAngleSlightlyOffGivesTheBarAreaInTheSymbolsOrder) {
    const LinearSample& s = GetParam();
    FixedClockDigit clock(1);
    const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = 3});
    for (const double turn : {0.0, 180.0}) {
        for (const double error : {-8.0, 6.0}) {
            GreyImage frame = backgroundFrame(640, 480, 215);
            const PlacedLinear p = placeRendered(frame, r, r.image, 330, 250, turn);
            PlacedCode box;
            box.corners = {PointF{p.minX, p.minY}, PointF{p.maxX, p.minY}, PointF{p.maxX, p.maxY},
                           PointF{p.minX, p.maxY}};
            auto detector = scriptedDetector(frame, {regionAround(box, 5.0f, 0.9f, -turn + error)});
            ScopedDetector scoped(detector);
            const std::string what = "turned " + std::to_string(turn) + ", angle off by " + std::to_string(error);
            const Ref<Result> res = decodeGrey(frame, option(frame, false, ScanAlgDecodeOption::kAllFormats, 1));
            ASSERT_TRUE(hasText(res)) << what;
            EXPECT_EQ(textOf(res), s.text) << what;
            const ResultPoints& pts = res->getResultPoints();
            ASSERT_EQ(pts.size(), 4) << what;
            // The bar area's corners in the symbol's order, in the frame.
            const bool upsideDown = turn == 180.0;
            const std::array<PointF, 4> expected =
                upsideDown ? std::array<PointF, 4>{box.corners[2], box.corners[3], box.corners[0], box.corners[1]}
                           : box.corners;
            // The row's ends lie on the symbol, where each reader marks them
            // (Code 93 and ITF a stop or start pattern inside the outer
            // bars); the bars' ends within a couple of modules.
            const double tolX = 7.0 * p.module + 2.0, tolY = 2.0 * p.module + 3.0;
            for (int i = 0; i < 4; ++i) {
                const double x = pts[i]->getX(), y = pts[i]->getY();
                EXPECT_GE(x, 0.0) << what << " corner " << i;
                EXPECT_LE(x, frame.width - 1.0) << what << " corner " << i;
                EXPECT_GE(y, 0.0) << what << " corner " << i;
                EXPECT_LE(y, frame.height - 1.0) << what << " corner " << i;
                EXPECT_NEAR(x, expected[static_cast<std::size_t>(i)].x, tolX) << what << " corner " << i;
                EXPECT_NEAR(y, expected[static_cast<std::size_t>(i)].y, tolY) << what << " corner " << i;
            }
            // Upright: the sides run along the rows and the bars (a turn of
            // one degree moves a corner by under 2 % of the side).
            const double slack = 0.02 * (p.maxX - p.minX) + 2.0;
            EXPECT_NEAR(pts[0]->getY(), pts[1]->getY(), slack) << what;
            EXPECT_NEAR(pts[3]->getY(), pts[2]->getY(), slack) << what;
            EXPECT_NEAR(pts[0]->getX(), pts[3]->getX(), 3.0) << what;
            EXPECT_NEAR(pts[1]->getX(), pts[2]->getX(), 3.0) << what;
        }
    }
}

// Departure from region rectification: a one-dimensional region is turned
// by its bars' own direction, not the detector's angle, when the two differ
// by 2-10 degrees. A picture that is all symbol (a generated code picture:
// the bars run from its top edge to its bottom one) gets a region reaching
// past both edges, where the crop shows fill, not the bars' ends; an angle a
// few degrees off then left the corners turned by it.
TEST_P(OneDThroughPipeline, DepartureBarsTurnTheRegionOfAPictureOfBarsAloneToUprightCorners) {
    const LinearSample& s = GetParam();
    FixedClockDigit clock(1);
    const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = 2});
    GreyImage bars(r.image.width, r.modulesHigh * r.moduleSize, 255);
    for (int y = 0; y < bars.height; ++y)
        for (int x = 0; x < bars.width; ++x) bars.at(x, y) = r.image.at(x, r.symbolTop + y);
    // As a picture generated at 300 x 120 shows it.
    const GreyImage picture = zovtest::scaleTo(bars, 300, 120);
    for (const float error : {-7.0f, 7.0f}) {
        // The box the detector draws around it: past the top and bottom.
        auto detector = scriptedDetector(picture, {regionRect(20, -23, 261, 164, 5.0f, 0.99f, error)});
        ScopedDetector scoped(detector);
        const std::string what = "angle off by " + std::to_string(error);
        const Ref<Result> res = decodeGrey(picture, option(picture, true, kOneDMask));
        ASSERT_TRUE(hasText(res)) << what;
        EXPECT_EQ(textOf(res), s.text) << what;
        const ResultPoints& pts = res->getResultPoints();
        ASSERT_EQ(pts.size(), 4) << what;
        const double slack = 0.02 * picture.width + 2.0;
        EXPECT_NEAR(pts[0]->getY(), pts[1]->getY(), slack) << what;
        EXPECT_NEAR(pts[3]->getY(), pts[2]->getY(), slack) << what;
        EXPECT_NEAR(pts[0]->getX(), pts[3]->getX(), 3.0) << what;
        EXPECT_NEAR(pts[1]->getX(), pts[2]->getX(), 3.0) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(AllLinear, OneDThroughPipeline, ::testing::ValuesIn(linearSamples()), sampleName);

// Camera frames on an even clock digit go to the detector as a centred crop
// of 1.2:1. A symbol that runs past the crop's edge gets a region that stops
// there; beyond the ladder, in frames with secondPriority, the region grows
// past such an edge so that the symbol is read whole. A frame without
// secondPriority reads the region as the detector drew it: the cut symbol
// gives no text.
TEST(OneDCutByTheDetectionCrop, RegionReachingTheCropEdgeIsReadWholeInSecondPriorityFrames) {
    resetProcessState();
    FixedClockDigit clock(2);  // detection on the centred crop: x from 208 to 1072
    GreyImage frame = backgroundFrame(1280, 720, 215);
    const zovtest::RenderedSymbol r = zovtest::render(Symbology::Code39, "CUT AT THE EDGE", {.moduleSize = 2});
    const PlacedLinear p = placeRendered(frame, r, r.image, 870, 360, 0.0);
    ASSERT_GT(p.maxX, 1072.0);  // the bars run past the crop
    ASSERT_LT(p.maxX, 1072.0 + 0.25 * (1072.0 - (p.minX - 20)));
    // The detector's box, clipped at the crop's right edge.
    const float left = static_cast<float>(p.minX - 20);
    auto detector = scriptedDetector(
        frame, {regionRect(left, static_cast<float>(p.minY - 10), 1072.0f - left, static_cast<float>(p.maxY - p.minY + 20),
                           5.0f, 0.9f)});
    ScopedDetector scoped(detector);
    EXPECT_EQ(textOf(decodeGrey(frame, option(frame, false, kOneDMask, 1))), "CUT AT THE EDGE");
    EXPECT_FALSE(hasText(decodeGrey(frame, option(frame, false, kOneDMask, 0))));
    resetProcessState();
}

// A symbol seen sheared: its bars upright but its baseline sloping, so much
// that no row of the upright region crosses every bar (as on a label seen
// from the side, or after a rectification that set the bars upright). A
// one-dimensional region reads it along the slope, beyond the ladder, in
// photos and camera frames with secondPriority, and so does a photo in which
// no region was found, with its corners on the sloping bar area; a camera
// frame without secondPriority keeps to the ladder and does not. Codabar
// and ITF, which carry no check character, are not read along slopes: a
// sloping row that enters through the bars' ends can read a shorter valid
// text. Nor is UPC-E: such a row can read the left half of an EAN-13 as one.
TEST(OneDShearedSymbol, RegionIsReadAlongTheBaselineSlopeInPhotosAndSecondPriorityFrames) {
    for (const LinearSample& s : linearSamples()) {
        for (double slope : {0.4, -0.3}) {
            const std::string what = std::string(zovtest::symbologyName(s.symbology)) + " slope " + std::to_string(slope);
            resetProcessState();
            FixedClockDigit clock(1);  // camera detection on the whole frame
            const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = 2, .barHeight = 30});
            const double w = r.image.width;
            const double h = r.image.height;
            const double d = std::max(0.0, -slope * w);  // keeps the corners at y >= 0
            zovtest::Homography toSheared;
            const GreyImage sheared = zovtest::warpPerspective(
                r.image, {PointF{0, d}, PointF{w, slope * w + d}, PointF{w, h + slope * w + d}, PointF{0, h + d}}, 0, 0,
                255, &toSheared);
            // Narrow enough that the bars span over 40 % of its width, as the
            // whole-picture road asks.
            GreyImage frame = backgroundFrame(static_cast<int>(w) + 60, static_cast<int>(sheared.height) + 200, 215);
            const int x0 = 30;
            const int y0 = 100;
            zovtest::paste(frame, sheared, x0, y0);
            const double l = r.symbolLeft, t = r.symbolTop;
            const double rt = r.symbolLeft + r.modulesWide * r.moduleSize, b = r.symbolTop + r.modulesHigh * r.moduleSize;
            PlacedCode box;
            std::array<PointF, 4> bars;
            int k = 0;
            for (const PointF& q : {PointF{l, t}, PointF{rt, t}, PointF{rt, b}, PointF{l, b}}) {
                const PointF m = toSheared.map(q);
                bars[static_cast<std::size_t>(k++)] = PointF{m.x + x0, m.y + y0};
            }
            box.corners = bars;
            auto detector = scriptedDetector(frame, {regionAround(box, 5.0f, 0.9f, 0.0)});
            ScopedDetector scoped(detector);

            const bool strong = s.format != CODABAR && s.format != ITF && s.format != UPC_E;
            auto none = scriptedDetector(frame, {});
            // Camera frame 0 keeps to the ladder: no sloping rows. Where no
            // level row crosses every bar it reads nothing.
            {
                const Ref<Result> level = decodeGrey(frame, option(frame, false, kOneDMask, 0));
                if (std::fabs(slope) * (rt - l) > b - t)
                    EXPECT_FALSE(hasText(level)) << what << ", camera frame 0";
                else
                    EXPECT_TRUE(!hasText(level) || textOf(level) == s.text) << what << ", camera frame 0";
            }
            for (int road = 0; road < 3; ++road) {
                // A camera frame with secondPriority and a photo with the
                // region; a photo in which the detector found nothing, read
                // whole.
                const bool photo = road > 0;
                std::unique_ptr<ScopedDetector> noRegion;
                if (road == 2) noRegion = std::make_unique<ScopedDetector>(none);
                const Ref<Result> res = decodeGrey(frame, option(frame, photo, kOneDMask, photo ? 0 : 1));
                const std::string mode = road == 0 ? ", camera frame 1" : road == 1 ? ", photo" : ", photo without region";
                if (!strong) {
                    EXPECT_TRUE(!hasText(res) || textOf(res) == s.text) << what << mode;
                    continue;
                }
                EXPECT_EQ(textOf(res), s.text) << what << mode;
                if (!hasText(res)) continue;
                const ResultPoints& pts = res->getResultPoints();
                ASSERT_EQ(pts.size(), 4) << what << mode;
                // Every corner lies near the sloping bar area. A short symbol
                // may be read along a gentler slope than its own (or none),
                // which moves its corners' rows by up to half the slope over
                // its width; a corner left on the sheared copy would be off by
                // the whole shift of its column.
                const double slack = 4 + std::fabs(slope) * (bars[1].x - bars[0].x) / 2;
                for (int i = 0; i < 4; ++i) {
                    const double x = pts[i]->getX();
                    const double y = pts[i]->getY();
                    EXPECT_GE(x, bars[0].x - 6) << what << mode << " corner " << i;
                    EXPECT_LE(x, bars[1].x + 6) << what << mode << " corner " << i;
                    const double f = (x - bars[0].x) / (bars[1].x - bars[0].x);
                    const double top = bars[0].y + f * (bars[1].y - bars[0].y);
                    const double bottom = bars[3].y + f * (bars[2].y - bars[3].y);
                    EXPECT_GE(y, top - slack) << what << mode << " corner " << i;
                    EXPECT_LE(y, bottom + slack) << what << mode << " corner " << i;
                }
            }
        }
    }
    resetProcessState();
}

// The left half of an EAN-13 up to just past its middle guard is a valid
// UPC-E, and a sloping row that leaves an EAN-13 through the bars' ends
// there reads it (a large EAN-13 in a camera frame gave "13724665"). Here
// that half stands alone, upright and sheared: upright it is a UPC-E; seen
// sheared, only a sloping row would read it, and none is tried for UPC-E.
TEST(OneDShearedSymbol, UpcEIsNotReadAlongSlopes) {
    resetProcessState();
    FixedClockDigit clock(1);
    const zovtest::RenderedSymbol r =
        zovtest::render(Symbology::Ean13, "537246646465", {.moduleSize = 3, .barHeight = 12});
    // Start guard, six digits, middle guard and the next bar.
    const int cut = r.symbolLeft + (3 + 42 + 5 + 1) * r.moduleSize;
    GreyImage half(cut + r.symbolLeft, r.image.height, 255);
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < cut; ++x) half.at(x, y) = r.image.at(x, y);
    const int upcE = static_cast<int>(1u << zxing::UPC_E);
    {
        GreyImage frame = backgroundFrame(half.width + 60, half.height + 200, 215);
        zovtest::paste(frame, half, 30, 100);
        auto none = scriptedDetector(frame, {});
        ScopedDetector scoped(none);
        EXPECT_EQ(textOf(decodeGrey(frame, option(frame, true, upcE, 0))), "13724665");
    }
    const double slope = 0.35;
    const double w = half.width;
    const double h = half.height;
    const GreyImage sheared = zovtest::warpPerspective(
        half, {PointF{0, 0}, PointF{w, slope * w}, PointF{w, h + slope * w}, PointF{0, h}}, 0, 0, 255, nullptr);
    GreyImage frame = backgroundFrame(sheared.width + 60, sheared.height + 200, 215);
    zovtest::paste(frame, sheared, 30, 100);
    auto none = scriptedDetector(frame, {});
    ScopedDetector scoped(none);
    EXPECT_FALSE(hasText(decodeGrey(frame, option(frame, true, upcE, 0))));
    resetProcessState();
}

// ---------------------------------------------------------------------------
// Wrong check characters

GreyImage symbolFromModules(const std::string& modules, int m) {
    return onedtest::imageFromModules(modules, m, 12 * m, 12 * m, 50 * m);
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

// Zint's Code 93 with two data characters swapped: the "C" and "K" checks
// no longer hold.
std::string code93SwappedModules(const std::string& data) {
    const zovtest::RenderedSymbol r = zovtest::render(Symbology::Code93, data, {.moduleSize = 1});
    std::string modules;
    for (int i = 0; i < r.modulesWide; ++i) modules.push_back(r.isDark(i, 0) ? '1' : '0');
    // Start character (9 modules), then the data characters.
    const std::string first = modules.substr(9, 9);
    const std::string second = modules.substr(18, 9);
    modules.replace(9, 9, second);
    modules.replace(18, 9, first);
    return modules;
}

struct CheckCase {
    const char* name;
    std::string goodModules;
    std::string badModules;
    std::string text;
};

std::vector<CheckCase> checkCases() {
    const int c128 = (104 + 40 + 2 * 73) % 103;  // "Hi" in code set B
    std::vector<CheckCase> cases{
        {"ean13", onedtest::ean13Modules("5901234123457"), onedtest::ean13Modules("5901234123450"), "5901234123457"},
        {"upca", onedtest::ean13Modules("0036000291452"), onedtest::ean13Modules("0036000291459"), "036000291452"},
        {"ean8", onedtest::ean8Modules("96385074"), onedtest::ean8Modules("96385071"), "96385074"},
        {"upce", onedtest::upceModules("01234565"), onedtest::upceModules("01234566"), "01234565"},
        {"code128",
         code128Modules({104, 40, 73, c128, zxing::oned::Code128Reader::CODE_STOP}),
         code128Modules({104, 40, 73, (c128 + 5) % 103, zxing::oned::Code128Reader::CODE_STOP}),
         "Hi"},
    };
    {
        const zovtest::RenderedSymbol r = zovtest::render(Symbology::Code93, "CODE93", {.moduleSize = 1});
        std::string good;
        for (int i = 0; i < r.modulesWide; ++i) good.push_back(r.isDark(i, 0) ? '1' : '0');
        cases.push_back({"code93", good, code93SwappedModules("CODE93"), "CODE93"});
    }
    return cases;
}

class OneDCheckThroughPipeline : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// A wrong check character gives no result on either road, while the same
// symbol with its right check character reads.
TEST_F(OneDCheckThroughPipeline, WrongCheckCharactersGiveNoResult) {
    FixedClockDigit clock(1);
    for (const CheckCase& c : checkCases()) {
        for (bool bad : {false, true}) {
            const GreyImage sym = symbolFromModules(bad ? c.badModules : c.goodModules, 2);
            const std::string what = std::string(c.name) + (bad ? " wrong check" : " right check");

            const std::string& modules = bad ? c.badModules : c.goodModules;
            const int w = std::max(sym.width + 4, static_cast<int>(modules.size() * 2 / 0.6));
            GreyImage photo = backgroundFrame(w, w * 3 / 4, 225);
            zovtest::paste(photo, sym, (photo.width - sym.width) / 2, (photo.height - sym.height) / 2);
            const Ref<Result> p = decodeGrey(photo, option(photo, true, ScanAlgDecodeOption::kAllFormats));
            EXPECT_EQ(textOf(p), bad ? std::string() : c.text) << what << " (photo)";

            GreyImage camera = backgroundFrame(640, 480, 215);
            const int x = (camera.width - sym.width) / 2;
            const int y = (camera.height - sym.height) / 2;
            zovtest::paste(camera, sym, x, y);
            auto detector = scriptedDetector(
                camera, {regionRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(sym.width),
                                    static_cast<float>(sym.height), 5.0f, 0.9f)});
            ScopedDetector scoped(detector);
            const Ref<Result> cam = decodeGrey(camera, option(camera, false, ScanAlgDecodeOption::kAllFormats, 1));
            EXPECT_EQ(textOf(cam), bad ? std::string() : c.text) << what << " (camera)";
        }
    }
}

// ---------------------------------------------------------------------------
// Which whole-image variant the one-dimensional road reads

class OneDPhotoVariant : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// The whole-image road asks the cache for the variant scaled to a shorter
// side of 1080, which enlarges small pictures; but the slot keeps what its
// first request built, and with PDF417 requested the PDF417 attempt (factor
// 1 below 1350 pixels) runs first.
TEST_F(OneDPhotoVariant, SmallPictureIsEnlargedUnlessThePdf417AttemptFilledTheSlot) {
    ScriptedFamily oneD(ReaderFamily::OneD, [](const ReaderCall&) { return Ref<Result>(); });
    const GreyImage frame = backgroundFrame(400, 300, 220);
    const int pdf417 = 1 << PDF_417;
    struct Case {
        int mask;
        int width;
        int height;
    };
    // 400 / (300 / 1080) in single precision, truncated: 1439.
    const float f = 300.0f / 1080.0f;
    const int enlargedWidth = static_cast<int>(400.0f / f);
    for (const Case& c : {Case{kOneDMask, enlargedWidth, 1080}, Case{kOneDMask | pdf417, 400, 300},
                          Case{ScanAlgDecodeOption::kAllFormats, 400, 300}}) {
        const std::size_t before = oneD.calls().size();
        EXPECT_FALSE(hasText(decodeGrey(frame, option(frame, true, c.mask))));
        const std::vector<ReaderCall> calls = oneD.calls();
        // The variant, then two copies of it sheared along slopes.
        ASSERT_EQ(calls.size(), before + 3) << "mask " << c.mask;
        EXPECT_EQ(calls[before].width, c.width) << "mask " << c.mask;
        EXPECT_EQ(calls[before].height, c.height) << "mask " << c.mask;
        EXPECT_EQ(calls.back().width, c.width) << "mask " << c.mask;
    }
}

// ---------------------------------------------------------------------------
// The width rules of the two roads

class OneDWidthRules : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// Whole-image road: the ends of the decoded row (for EAN-13 the centres of
// the guards, 92 modules apart) must lie more than 40 % of the picture's
// width apart; the variant the row is read on keeps that proportion.
TEST_F(OneDWidthRules, PhotoRoadNeedsRowEndsOverFortyPercentOfTheWidth) {
    const zovtest::RenderedSymbol r = zovtest::render(Symbology::Ean13, "590123412345", {.moduleSize = 2});
    const double ends = 92.0 * 2;
    for (auto [share, reads] : {std::pair{0.36, false}, std::pair{0.39, false}, std::pair{0.43, true},
                                std::pair{0.55, true}}) {
        const int w = static_cast<int>(std::lround(ends / share));
        GreyImage frame = backgroundFrame(w, std::max(r.image.height + 40, w * 3 / 4), 225);
        zovtest::paste(frame, r.image, (w - r.image.width) / 2, (frame.height - r.image.height) / 2);
        const Ref<Result> res = decodeGrey(frame, option(frame, true, ScanAlgDecodeOption::kAllFormats));
        EXPECT_EQ(hasText(res), reads) << "ends at " << share << " of the width";
        if (reads) {
            EXPECT_EQ(textOf(res), "5901234123457");
        }
    }
}

// The same small symbol in a full-HD photo: the whole-image road cannot
// read it, a one-dimensional region can; and in photo mode a region that
// fails leaves only the whole image, which cannot.
TEST_F(OneDWidthRules, SmallSymbolInALargePhotoNeedsARegion) {
    const LinearSample s{Symbology::Ean13, "590123412345", "5901234123457", EAN_13};
    const zovtest::RenderedSymbol r = zovtest::render(s.symbology, s.data, {.moduleSize = 3});
    GreyImage frame = backgroundFrame(1920, 1080, 220);
    const PlacedLinear p = placeRendered(frame, r, r.image, 900, 600, 0.0);
    EXPECT_FALSE(hasText(decodeGrey(frame, option(frame, true, ScanAlgDecodeOption::kAllFormats))));

    PlacedCode box;
    box.corners = {PointF{p.minX, p.minY}, PointF{p.maxX, p.minY}, PointF{p.maxX, p.maxY}, PointF{p.minX, p.maxY}};
    {
        ScopedDetector scoped(scriptedDetector(frame, {regionAround(box, 5.0f, 0.8f, 0.0)}));
        PlacedLinear q = p;
        q.textBelow = 0;
        expectDecodedOnSymbol(decodeGrey(frame, option(frame, true, ScanAlgDecodeOption::kAllFormats)), s, q,
                              "photo with region");
    }
    {
        // A region elsewhere: decoded and failed, no whole-image fallback.
        ScopedDetector scoped(scriptedDetector(frame, {regionRect(100, 100, 300, 120, 5.0f, 0.8f)}));
        EXPECT_FALSE(hasText(decodeGrey(frame, option(frame, true, ScanAlgDecodeOption::kAllFormats))));
    }
}

// Region road: a row whose ends span less than 30 % of the region's longer
// side is refused. A tall region keeps the row itself wide enough for the
// readers' own 40 % test, so only the region rule decides.
TEST_F(OneDWidthRules, RegionRoadNeedsThirtyPercentOfTheRegion) {
    const zovtest::RenderedSymbol r = zovtest::render(Symbology::Ean8, "9638507", {.moduleSize = 2});
    GreyImage frame = backgroundFrame(1280, 720, 215);
    const PlacedLinear p = placeRendered(frame, r, r.image, 640, 360, 0.0);
    const double span = p.maxX - p.minX;  // the guard centres lie 64 of 67 modules apart
    const double cx = (p.minX + p.maxX) / 2;
    const double cy = (p.minY + p.maxY) / 2;
    const double w = span / 0.7;
    FixedClockDigit clock(1);
    for (auto [share, reads] : {std::pair{0.25, false}, std::pair{0.6, true}}) {
        const double h = span / share;
        ScopedDetector scoped(scriptedDetector(
            frame, {regionRect(static_cast<float>(cx - w / 2), static_cast<float>(cy - h / 2), static_cast<float>(w),
                               static_cast<float>(h), 5.0f, 0.9f)}));
        for (int count : {0, 1}) {
            const Ref<Result> res = decodeGrey(frame, option(frame, false, ScanAlgDecodeOption::kAllFormats, count));
            EXPECT_EQ(hasText(res), reads) << "symbol over " << share << " of the region, frame " << count;
            if (reads) {
                EXPECT_EQ(textOf(res), "96385074");
            }
        }
    }
}

}  // namespace

}  // namespace pipeline_one_dthrough_pipeline_test
