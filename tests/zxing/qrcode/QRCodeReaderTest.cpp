// The QR Code reader end to end: Zint symbol -> grey buffer -> luminance
// source -> binarizer -> binary bitmap -> QRCodeReader.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "QrTestUtil.h"
#include "zxing/pipeline/ReaderTestSupport.h"
#include "support/Degrade.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/InvertedLuminanceSource.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/qrcode/QRCodeReader.h"

namespace qrcode_reader_test {

using namespace zxing;
using namespace zxing::qrcode;
using zovtest::GreyImage;
using zovtest::InputMode;
using zovtest::RenderOptions;
using zovtest::Symbology;

namespace {

// The rectangle passed after the data size covers the whole image, so result points are in image
// pixels.
Ref<LuminanceSource> sourceOf(const GreyImage& img) {
    return Ref<LuminanceSource>(new PlanarYUVLuminanceSource(zovtest::toSmartArray(img), img.width, img.height, 0, 0,
                                                             img.width, img.height, false));
}

// Builds a new binarizer, bitmap and reader for each call; what carries over between calls is the
// static state in DecodeMultiCodes. Failures of the reader pass through as exceptions.
Ref<Result> decodeSource(const Ref<LuminanceSource>& source, bool hybrid = true) {
    Ref<Binarizer> binarizer;
    if (hybrid)
        binarizer = Ref<Binarizer>(new HybridBinarizer(source));
    else
        binarizer = Ref<Binarizer>(new GlobalHistogramBinarizer(source));
    Ref<BinaryBitmap> bitmap(new BinaryBitmap(binarizer));
    QRCodeReader reader;
    return reader.decode(bitmap, DecodeHints::QR_HINT);
}

Ref<Result> decodeImage(const GreyImage& img, bool hybrid = true) { return decodeSource(sourceOf(img), hybrid); }

// A symbol that was located but not read has a null text. The marker turns that into an ordinary
// mismatch in EXPECT_EQ instead of a null dereference.
std::string textOf(const Ref<Result>& r) { return r->getText().empty() ? std::string("<no text>") : r->getText()->getText(); }

// Version 0 and mask -1 name no real version or mask; tests that leave them at the default do not
// depend on a particular one.
RenderOptions opts(int moduleSize, char level = 'M', int version = 0, int mask = -1) {
    RenderOptions o;
    o.moduleSize = moduleSize;
    o.qrEcLevel = level;
    o.qrVersion = version;
    o.qrMask = mask;
    return o;
}

// Text of n characters that needs byte mode.
std::string sampleText(int n) {
    std::string s;
    // The step of 11 shares no factor with 26, so the letters run a, l, w, h and so on through the
    // whole alphabet before repeating.
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 11) % 26));
    return s;
}

// The reader reports through static fields of DecodeMultiCodes, which outlive a test. The fixture
// puts them back before and after each test, so neither the order of the tests nor a failed one
// influences the next.
class QRCodeReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        DecodeMultiCodes::resetConfig();
        // A dimension left on the stack would be popped by a later judgeImageCase call and change
        // its outcome.
        DecodeMultiCodes::qrDimension.clear();
        DecodeMultiCodes::qrSpecialCase = false;
        DecodeMultiCodes::qrSquareFilled = false;
        DecodeMultiCodes::singlePoint = false;
    }
    void TearDown() override { SetUp(); }
};

// Corner points of a result: top-left, top-right, bottom-right, bottom-left
// of the symbol outline, within tolerance pixels of the rendered symbol.
void expectCorners(const Ref<Result>& r, const zovtest::RenderedSymbol& s, float tolerance) {
    ResultPoints pts = r->getResultPoints();
    // ASSERT returns from this helper only; the calling test goes on. It guards the indexing below
    // against a result with fewer points.
    ASSERT_EQ(pts.size(), 4);
    float l = static_cast<float>(s.symbolLeft);
    float t = static_cast<float>(s.symbolTop);
    // The expected corners are the outer edges of the outermost modules, not their centres, so the
    // full width in modules is added to the left edge.
    float rr = static_cast<float>(s.symbolLeft + s.modulesWide * s.moduleSize);
    float b = static_cast<float>(s.symbolTop + s.modulesHigh * s.moduleSize);
    const float expected[4][2] = {{l, t}, {rr, t}, {rr, b}, {l, b}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pts[i]->getX(), expected[i][0], tolerance) << "corner " << i;
        EXPECT_NEAR(pts[i]->getY(), expected[i][1], tolerance) << "corner " << i;
    }
}

}  // namespace

TEST_F(QRCodeReaderTest, EveryVersionEndToEnd) {
    const char levels[] = {'L', 'M', 'Q', 'H'};
    for (int v = 1; v <= 40; ++v) {
        // Version 1 gets M, 2 gets Q, 3 gets H and 4 gets L. As 4 divides 8, each mask meets only
        // one level here; EveryLevelAndMask covers the other combinations.
        char level = levels[v % 4];
        RenderOptions o = opts(2, level, v, v % 8);
        // The text grows with the version, from 6 characters at version 1 to 124 at version 40,
        // and names the version, so a stale or mixed-up result shows.
        std::string data = "V" + std::to_string(v) + " " + sampleText(v * 3);
        zovtest::RenderedSymbol s = zovtest::render(Symbology::QrCode, data, o);
        Ref<Result> r;
        try {
            r = decodeImage(s.image);
        } catch (const std::exception& e) {
            // Catching here keeps the loop going, so one run lists all failing versions instead of
            // stopping at the first.
            ADD_FAILURE() << "version " << v << ": " << e.what();
            continue;
        }
        EXPECT_EQ(textOf(r), data) << "version " << v;
        EXPECT_EQ(r->getBarcodeFormat(), QR_CODE);
        // At 2 pixels per module the tolerance is one and a quarter modules.
        expectCorners(r, s, 2.5f);
    }
}

TEST_F(QRCodeReaderTest, EveryLevelAndMask) {
    for (char level : {'L', 'M', 'Q', 'H'})
        for (int mask = 0; mask < 8; ++mask) {
            GreyImage img = zovtest::renderSymbol(Symbology::QrCode, "LEVEL AND MASK", opts(3, level, 2, mask));
            EXPECT_EQ(textOf(decodeImage(img)), "LEVEL AND MASK") << level << " mask " << mask;
        }
}

TEST_F(QRCodeReaderTest, ContentKinds) {
    struct Case {
        const char* name;
        std::string data;
        InputMode mode;
        // 0 in the cases that carry no ECI.
        int eci;
    } cases[] = {
        {"numeric", "3141592653589793238462643383279", InputMode::Bytes, 0},
        {"alphanumeric", "HELLO WORLD $%*+-./:", InputMode::Bytes, 0},
        {"byte utf-8 eci", "Stra\xC3\x9F" "e \xE2\x86\x92 \xE4\xB8\xAD\xE6\x96\x87", InputMode::Utf8, 26},
        {"byte iso-8859-1 eci", "na\xC3\xAFve caf\xC3\xA9", InputMode::Utf8, 3},
        {"byte shift_jis eci", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", InputMode::Utf8, 20},
        {"kanji", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", InputMode::Utf8, 0},
    };
    for (const Case& c : cases) {
        RenderOptions o = opts(3);
        o.inputMode = c.mode;
        o.eci = c.eci;
        GreyImage img = zovtest::renderSymbol(Symbology::QrCode, c.data, o);
        // The input doubles as the expected text because each case is plain ASCII or UTF-8, and
        // the reader has to return UTF-8 whatever encoding the symbol used.
        EXPECT_EQ(textOf(decodeImage(img)), c.data) << c.name;
    }
}

TEST_F(QRCodeReaderTest, StructuredAppendSymbolsDecode) {
    for (int index = 1; index <= 3; ++index) {
        RenderOptions o = opts(3);
        // The index counts from 1. Each part must come back as its own text; the reader is not
        // expected to join the parts.
        o.structuredAppendIndex = index;
        o.structuredAppendCount = 3;
        o.structuredAppendId = "12";
        std::string data = "PART " + std::to_string(index);
        GreyImage img = zovtest::renderSymbol(Symbology::QrCode, data, o);
        EXPECT_EQ(textOf(decodeImage(img)), data);
    }
}

TEST_F(QRCodeReaderTest, GlobalHistogramBinarizer) {
    GreyImage img = zovtest::renderSymbol(Symbology::QrCode, "GLOBAL HISTOGRAM", opts(4, 'Q', 3));
    EXPECT_EQ(textOf(decodeImage(img, false)), "GLOBAL HISTOGRAM");
}

TEST_F(QRCodeReaderTest, MirroredSymbol) {
    // Version 1 has no alignment pattern, version 4 has one, and version 8 has several as well as
    // version information.
    for (int v : {1, 4, 8}) {
        GreyImage img = zovtest::mirror(zovtest::renderSymbol(Symbology::QrCode, "MIRRORED " + std::to_string(v), opts(3, 'M', v)));
        EXPECT_EQ(textOf(decodeImage(img)), "MIRRORED " + std::to_string(v)) << v;
    }
}

TEST_F(QRCodeReaderTest, RotatedByArbitraryAngles) {
    GreyImage img = zovtest::renderSymbol(Symbology::QrCode, "ROTATION 0123456789", opts(5, 'M', 3));
    for (double angle : {0.0, 13.0, 45.0, 90.0, 128.0, 180.0, 222.0, 270.0, 311.0}) {
        // Each view is made from the upright image, so losses do not add up from angle to angle.
        // The angles reach into all four quadrants.
        GreyImage rotated = zovtest::rotate(img, angle);
        try {
            EXPECT_EQ(textOf(decodeImage(rotated)), "ROTATION 0123456789") << angle;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "angle " << angle << ": " << e.what();
        }
    }
}

TEST_F(QRCodeReaderTest, PerspectiveBlurNoise) {
    GreyImage img = zovtest::renderSymbol(Symbology::QrCode, "DEGRADED 42", opts(6, 'Q', 4));
    // Each case applies a single degradation to the same image; none are combined. Scaling by
    // 0.55, for example, leaves 6 * 0.55 = 3.3 pixels per module.
    struct Case {
        const char* name;
        GreyImage image;
    } cases[] = {
        {"tilt", zovtest::tilt(img, 30.0, 10.0)},
        {"tilt other way", zovtest::tilt(img, -20.0, -15.0)},
        {"keystone", zovtest::warpPerspective(img, {{{24, 12}, {222, 0}, {246, 246}, {0, 222}}})},
        {"blur", zovtest::gaussianBlur(img, 1.2)},
        {"noise", zovtest::addNoise(img, 25.0, 1234)},
        {"low contrast", zovtest::contrast(img, 90, 170)},
        {"scaled down", zovtest::scale(img, 0.55, zovtest::ScaleFilter::Area)},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(textOf(decodeImage(c.image)), "DEGRADED 42") << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

TEST_F(QRCodeReaderTest, SmallVersionsSeenAtAStrongAngleInPhotosAndSecondPriorityFrames) {
    // Without alignment patterns the detector places the fourth corner on
    // a parallelogram, which a steep view leaves modules away from the
    // real one. The second readings that place it in perspective go beyond
    // the reader's reading: photos and camera frames with secondPriority.
    readertest::ScopedSecondPriority tryHarder;
    // Version 1 is the only version without an alignment pattern. The cases turn the symbol about
    // either axis alone and about both, with the signs of yaw and pitch varied.
    struct Case {
        int version;
        double yaw, pitch, distance;
    } cases[] = {
        {1, 35.0, 0.0, 1.5}, {1, -33.0, 12.0, 1.6}, {1, 30.0, 25.0, 1.8}, {1, 0.0, 35.0, 1.5}, {1, -25.0, -28.0, 1.7},
    };
    for (const Case& c : cases) {
        // The margin of 24 pixels is three more modules of 8 pixels around the symbol before it is
        // tilted.
        GreyImage img = zovtest::pad(zovtest::renderSymbol(Symbology::QrCode, "STEEP", opts(8, 'M', c.version)), 24);
        GreyImage seen = zovtest::tilt(img, c.yaw, c.pitch, c.distance);
        try {
            EXPECT_EQ(textOf(decodeImage(seen)), "STEEP") << c.yaw << " " << c.pitch << " " << c.distance;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.yaw << " " << c.pitch << " " << c.distance << ": " << e.what();
        }
    }
}

// A camera frame without secondPriority keeps to the reader's one reading:
// a symbol seen at a strong angle that only the second readings read is
// located without text there (the pipeline turns it into a zoom request),
// and read on a frame with secondPriority.
TEST_F(QRCodeReaderTest, CameraFrameWithoutSecondPriorityGetsNoSecondReading) {
    GreyImage img = zovtest::pad(zovtest::renderSymbol(Symbology::QrCode, "STEEP", opts(8, 'M', 1)), 24);
    // The same view as the first case of the test above, which is known to need a second reading.
    GreyImage seen = zovtest::tilt(img, 35.0, 0.0, 1.5);
    {
        // The guard has a name and a block of its own so that it lasts for this decode and is gone
        // before the next guard is set.
        readertest::ScopedSecondPriority ordinary(false);
        Ref<Result> r = decodeImage(seen);
        EXPECT_TRUE(r->getText().empty());
        // Three points are enough here: the finder patterns fix the position even when no fourth
        // corner is given.
        EXPECT_GE(r->getResultPoints().size(), 3);
    }
    readertest::ScopedSecondPriority tryHarder;
    EXPECT_EQ(textOf(decodeImage(seen)), "STEEP");
}

TEST_F(QRCodeReaderTest, InvertedSymbolNeedsAnInvertedSource) {
    // The reader looks for dark finder patterns; an inverted symbol is read
    // through an inverted luminance source, which the pipeline supplies.
    GreyImage img = zovtest::invert(zovtest::renderSymbol(Symbology::QrCode, "INVERTED", opts(4, 'M', 2)));
    // The same pixels must fail directly and read through the inverted source, which shows that
    // the inversion makes the difference.
    EXPECT_THROW(decodeImage(img), Exception);
    Ref<LuminanceSource> inverted(new InvertedLuminanceSource(sourceOf(img)));
    EXPECT_EQ(textOf(decodeSource(inverted)), "INVERTED");
}

TEST_F(QRCodeReaderTest, DamageWithinCapacityIsCorrected) {
    // Version 3-H: two blocks of 35 codewords, 11 correctable each. A hole
    // of 4 x 4 modules in the data area breaks at most a few codewords.
    zovtest::RenderedSymbol s = zovtest::render(Symbology::QrCode, "DAMAGE TOLERANT", opts(4, 'H', 3));
    // The offsets are modules times the module size of 4. The hole covers columns 14 to 17 and
    // rows 12 to 15 of 29, clear of the finders and of the alignment pattern centred on module 22.
    GreyImage damaged = zovtest::damage(s.image, s.symbolLeft + 14 * 4, s.symbolTop + 12 * 4, 4 * 4, 4 * 4, 0);
    EXPECT_EQ(textOf(decodeImage(damaged)), "DAMAGE TOLERANT");
}

TEST_F(QRCodeReaderTest, UncorrectableSymbolIsLocatedWithoutText) {
    // The whole data area below the top finders painted over: far beyond
    // capacity, but the three finders are intact.
    zovtest::RenderedSymbol s = zovtest::render(Symbology::QrCode, "TOO DAMAGED TO READ", opts(4, 'L', 3));
    int m = s.moduleSize;
    // The square covers modules 9 to 24 on both axes. It starts just behind the finders, their
    // separators and the format information in row and column 8, and it takes the alignment
    // pattern around module 22 with it.
    GreyImage damaged = zovtest::damage(s.image, s.symbolLeft + 9 * m, s.symbolTop + 9 * m, 16 * m, 16 * m, 0);
    for (bool photo : {false, true}) {
        DecodeMultiCodes::photoMode = photo;
        // Reset to the value that stands for no measurement, so the check at the end of the loop
        // proves that this pass published the size and not the one before.
        DecodeMultiCodes::modelSize = -1.0f;
        Ref<Result> r = decodeImage(damaged);
        EXPECT_TRUE(r->getText().empty()) << "photo " << photo;
        EXPECT_EQ(r->getBarcodeFormat(), QR_CODE);
        expectCorners(r, s, 2.5f);
        EXPECT_NEAR(DecodeMultiCodes::modelSize, 4.0f, 0.5f);
    }
}

TEST_F(QRCodeReaderTest, LocatedResultNeedsFinderSignaturesByMode) {
    // Data painted over, and light holes punched into the outer ring of some
    // finder patterns at the modules the signature test probes (three of
    // thirteen probes fail). The detector still finds the symbol.
    const int m = 8;
    // 8 pixels per module leave room for a hole that is smaller than a module, so a probed module
    // can read light while dark pixels remain around it.
    zovtest::RenderedSymbol s = zovtest::render(Symbology::QrCode, "TOO DAMAGED TO READ", opts(m, 'L', 3));
    const int d = s.modulesWide;
    GreyImage base = zovtest::damage(s.image, s.symbolLeft + 9 * m, s.symbolTop + 9 * m, 16 * m, 16 * m, 0);
    // Takes the centre of a finder in modules and lightens the middle of its bottom, top and right
    // outer sides. Each hole is 4 pixels square; with m = 8 it starts 2 pixels inside the module
    // and leaves a dark rim of 2 pixels.
    auto punch = [&](GreyImage& img, int cx, int cy) {
        const int offsets[3][2] = {{0, 3}, {0, -3}, {3, 0}};
        for (const auto& o : offsets)
            zovtest::fillRect(img, s.symbolLeft + (cx + o[0]) * m + m / 2 - 2, s.symbolTop + (cy + o[1]) * m + m / 2 - 2,
                              4, 4, 255);
    };
    // base itself stays unpunched. With 29 modules, d - 4 = 25 is the centre of the right and
    // lower finders.
    GreyImage twoIntact = base;
    punch(twoIntact, d - 4, 3);  // top-right
    // Starts from the image already punched at the top right, so only the top-left signature
    // remains intact after the next call.
    GreyImage oneIntact = twoIntact;
    punch(oneIntact, 3, d - 4);  // bottom-left as well

    struct Case {
        const char* name;
        const GreyImage* image;
        bool photo;
        // The expected outcome: a single intact signature is enough for a camera frame, while a
        // photo needs two.
        bool located;
    } cases[] = {
        {"two signatures, camera", &twoIntact, false, true},
        {"two signatures, photo", &twoIntact, true, true},
        {"one signature, camera", &oneIntact, false, true},
        {"one signature, photo", &oneIntact, true, false},
    };
    for (const Case& c : cases) {
        // Clears the module size of the previous case; otherwise the last check of the loop could
        // pass on an old value.
        DecodeMultiCodes::resetConfig();
        DecodeMultiCodes::photoMode = c.photo;
        try {
            Ref<Result> r = decodeImage(*c.image);
            EXPECT_TRUE(c.located) << c.name;
            EXPECT_TRUE(r->getText().empty()) << c.name;
            EXPECT_EQ(r->getBarcodeFormat(), QR_CODE);
            expectCorners(r, s, 3.0f);
        } catch (const Exception& e) {
            EXPECT_FALSE(c.located) << c.name << ": " << e.what();
            // The message tells this refusal from the case without any symbol, which reports
            // QRCodeReader decode exception instead.
            EXPECT_STREQ(e.what(), "decode failed exception") << c.name;
        }
        // The module size is published even when the call throws.
        EXPECT_NEAR(DecodeMultiCodes::modelSize, static_cast<float>(m), 1.0f) << c.name;
    }
}

TEST_F(QRCodeReaderTest, NoSymbolIsAReaderFailureAndCountsTheCall) {
    GreyImage blank(200, 200, 255);
    for (int i = 0; i < 3; ++i) {
        try {
            decodeImage(blank);
            // Reached only if the call returns, since a blank image has to end in an exception.
            FAIL();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "QRCodeReader decode exception");
        }
    }
    // Each call counts although all three of them throw, so the counter must not depend on
    // success.
    EXPECT_EQ(DecodeMultiCodes::qrDecodeCount, 3);
    // With nothing found no module size is published, and the field keeps its value of -1.
    EXPECT_EQ(DecodeMultiCodes::modelSize, -1.0f);
}

TEST_F(QRCodeReaderTest, DecodeCountsCallsAndPublishesModuleSize) {
    GreyImage img = zovtest::renderSymbol(Symbology::QrCode, "COUNT", opts(5, 'M', 1));
    decodeImage(img);
    decodeImage(img);
    // The count starts from the reset in SetUp, so exactly these two calls are seen.
    EXPECT_EQ(DecodeMultiCodes::qrDecodeCount, 2);
    EXPECT_NEAR(DecodeMultiCodes::modelSize, 5.0f, 0.5f);
}

TEST_F(QRCodeReaderTest, LongRunOfRequestsKeepsTheDimensionStackBounded) {
    GreyImage img = zovtest::renderSymbol(Symbology::QrCode, "STACK", opts(2, 'M', 2));
    // One source serves all requests; decodeSource builds a new binarizer on it each time.
    Ref<LuminanceSource> source = sourceOf(img);
    for (int request = 0; request < 300; ++request) {
        DecodeMultiCodes::resetConfig();
        ASSERT_EQ(textOf(decodeSource(source)), "STACK");
        // Checked after every request, so a stack that grows too far and is trimmed later would
        // also be caught.
        ASSERT_LE(DecodeMultiCodes::qrDimension.size(), DecodeMultiCodes::kMaxQrDimensionEntries);
    }
    ASSERT_FALSE(DecodeMultiCodes::qrDimension.empty());
    // A version 2 symbol has 17 + 4 * 2 = 25 modules per side.
    EXPECT_EQ(DecodeMultiCodes::qrDimension.back(), 25);
    // The image-case judgement pops from the top.
    GreyImage square(125, 125, 255);  // 125 = 5 x 25
    Ref<LuminanceSource> squareSource = sourceOf(square);
    // A null result, so the call can only work on the dimension stack and has no corner points to
    // judge.
    Ref<Result> none;
    std::size_t before = DecodeMultiCodes::qrDimension.size();
    QRCodeReader::judgeImageCase(squareSource, none);
    // The entry on top already divides the image size, so exactly one is popped.
    EXPECT_EQ(DecodeMultiCodes::qrDimension.size(), before - 1);
}

TEST_F(QRCodeReaderTest, JudgeImageCaseSpecialSize) {
    // One pixel less in height is enough to miss the special size; the width alone does not set
    // the flag.
    GreyImage odd(805, 804, 255);
    Ref<LuminanceSource> s1 = sourceOf(odd);
    QRCodeReader::judgeImageCase(s1);
    EXPECT_FALSE(DecodeMultiCodes::qrSpecialCase);
    GreyImage special(805, 805, 255);
    Ref<LuminanceSource> s2 = sourceOf(special);
    QRCodeReader::judgeImageCase(s2);
    EXPECT_TRUE(DecodeMultiCodes::qrSpecialCase);
}

TEST_F(QRCodeReaderTest, JudgeImageCasePopsUntilADivisor) {
    // The last push is on top, so the entries are tried in the order 33, 0, 25.
    DecodeMultiCodes::pushQrDimension(25);
    DecodeMultiCodes::pushQrDimension(0);
    DecodeMultiCodes::pushQrDimension(33);
    Ref<Result> none;
    GreyImage a(10, 825, 255);
    Ref<LuminanceSource> sa = sourceOf(a);
    QRCodeReader::judgeImageCase(sa, none);
    // 825 = 33 * 25, so the search stops at the first entry and leaves the others. The width of 10
    // is a multiple of none of them, which shows that the height decides.
    EXPECT_EQ(DecodeMultiCodes::qrDimension, (std::vector<int32_t>{25, 0}));
    GreyImage b(10, 800, 255);
    Ref<LuminanceSource> sb = sourceOf(b);
    QRCodeReader::judgeImageCase(sb, none);
    // 33 is gone, so 0 comes first: it is popped without being used as a divisor, which would
    // fault. Then 25 divides 800 and is popped as well.
    EXPECT_TRUE(DecodeMultiCodes::qrDimension.empty());
    QRCodeReader::judgeImageCase(sb, none);  // empty stack: nothing happens
    EXPECT_FALSE(DecodeMultiCodes::qrSquareFilled);
}

TEST_F(QRCodeReaderTest, JudgeImageCaseSquareFilled) {
    // Builds a result whose first three points span a box of w by h pixels. The fourth lies far
    // outside, so an area that took it in would come out much too large and be noticed.
    auto resultWithBox = [](float w, float h) {
        ResultPoints pts(4);
        pts[0] = Ref<ResultPoint>(new ResultPoint(20.0f, 30.0f));
        pts[1] = Ref<ResultPoint>(new ResultPoint(20.0f + w, 30.0f));
        pts[2] = Ref<ResultPoint>(new ResultPoint(20.0f + w, 30.0f + h));
        pts[3] = Ref<ResultPoint>(new ResultPoint(-500.0f, -500.0f));  // not part of the box
        return Ref<Result>(new Result(pts, QR_CODE));
    };
    // The image has 360,000 pixels, and the limit of 288,000 used below is 80 percent of that.
    GreyImage img(600, 600, 255);
    Ref<LuminanceSource> source = sourceOf(img);

    // Each call uses up an entry, and an empty stack ends the judgement early. Without a new push
    // before every call the two negative checks would pass without testing the box. 25 fits
    // because 600 = 24 * 25.
    DecodeMultiCodes::pushQrDimension(25);
    Ref<Result> small = resultWithBox(530.0f, 540.0f);  // 286,200 < 288,000
    QRCodeReader::judgeImageCase(source, small);
    EXPECT_FALSE(DecodeMultiCodes::qrSquareFilled);

    DecodeMultiCodes::pushQrDimension(25);
    Ref<Result> shortList(new Result(ResultPoints(2), QR_CODE));  // too few points: ignored
    QRCodeReader::judgeImageCase(source, shortList);
    EXPECT_FALSE(DecodeMultiCodes::qrSquareFilled);

    DecodeMultiCodes::pushQrDimension(25);
    // About 84 percent of the image, against 79.5 percent for the small box, so the two cases lie
    // close on either side of the limit.
    Ref<Result> big = resultWithBox(550.0f, 550.0f);  // 302,500 > 288,000
    QRCodeReader::judgeImageCase(source, big);
    EXPECT_TRUE(DecodeMultiCodes::qrSquareFilled);
}

TEST(QRCodeReaderFinderSignature, ProbesOfTheSampledGrid) {
    Ref<BitMatrix> grid = qrtest::qrModules("SIG", qrtest::qrOptions('L', 1));
    int w = grid->getWidth();
    // In a version 1 grid w is 21, so the three finder centres are (3, 3), (17, 3) and (3, 17).
    // The fourth corner and the middle of the grid must be refused.
    EXPECT_TRUE(QRCodeReader::isFinderPattern(grid, 3, 3));
    EXPECT_TRUE(QRCodeReader::isFinderPattern(grid, w - 4, 3));
    EXPECT_TRUE(QRCodeReader::isFinderPattern(grid, 3, w - 4));
    EXPECT_FALSE(QRCodeReader::isFinderPattern(grid, w - 4, w - 4));
    EXPECT_FALSE(QRCodeReader::isFinderPattern(grid, 10, 10));
    // Two wrong probes are tolerated, three are not.
    grid->flip(0, 3);
    grid->flip(3, 0);
    EXPECT_TRUE(QRCodeReader::isFinderPattern(grid, 3, 3));
    // Module 5 of row 3 lies in the light ring between the core and the outer ring. This third
    // error turns light to dark, so the probes have to check both colours.
    grid->flip(5, 3);
    EXPECT_FALSE(QRCodeReader::isFinderPattern(grid, 3, 3));
    // Grids of 20 modules or less are never tested.
    Ref<BitMatrix> small(new BitMatrix(20));
    small->setRegion(0, 0, 7, 7);
    EXPECT_FALSE(QRCodeReader::isFinderPattern(small, 3, 3));
    // A null grid must give false and not be dereferenced.
    Ref<BitMatrix> empty;
    EXPECT_FALSE(QRCodeReader::isFinderPattern(empty, 3, 3));
    // Probes outside the storage read light and never fault.
    Ref<BitMatrix> big(new BitMatrix(21));
    EXPECT_FALSE(QRCodeReader::isFinderPattern(big, -100, -100));
    EXPECT_FALSE(QRCodeReader::isFinderPattern(big, 1000, 1000));
}

TEST(QRCodeReaderModuleSize, DiagonalThroughAFinder) {
    // At scale 1 a module is one pixel; at scale 3 the measured length has to be turned back into
    // modules.
    for (int scale : {1, 3}) {
        zovtest::RenderedSymbol s = zovtest::render(Symbology::QrCode, "M", opts(scale, 'L', 1));
        int d = s.modulesWide * scale;
        // Holds the symbol alone, without a quiet zone, so the top-left finder starts at pixel (0,
        // 0). The integer divisions below map each block of scale by scale pixels to one module.
        Ref<BitMatrix> image(new BitMatrix(d));
        for (int y = 0; y < d; ++y)
            for (int x = 0; x < d; ++x)
                if (s.isDark(x / scale, y / scale)) image->set(x, y);
        // From this corner the diagonal crosses a dark, a light, three dark, a light and a dark
        // module. At scale 3 these seven modules take 21 pixels, and 21 / 7 = 3.
        int start[2] = {0, 0};
        EXPECT_FLOAT_EQ(QRCodeReader::moduleSize(start, image), static_cast<float>(scale));
        // A start beyond the image gives 0 without an exception.
        int outside[2] = {d + 3, 2};
        EXPECT_EQ(QRCodeReader::moduleSize(outside, image), 0.0f);
        // Exactly d, one past the last pixel, is treated differently from a start further out: it
        // throws.
        int edge[2] = {d, 2};
        EXPECT_THROW(QRCodeReader::moduleSize(edge, image), Exception);
        // The start is inside, but the diagonal leaves the image after two pixels, before it can
        // cross the seven modules of a finder.
        int nearEdge[2] = {d - 2, d - 2};
        try {
            QRCodeReader::moduleSize(nearEdge, image);
            FAIL();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "module size exception");
        }
    }
}

}  // namespace qrcode_reader_test
