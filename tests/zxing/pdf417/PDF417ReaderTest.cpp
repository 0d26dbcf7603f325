// The PDF417 reader end to end: Zint symbol -> grey buffer -> binarizer ->
// PDF417Reader, clean and degraded.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Pdf417TestUtil.h"
#include "zxing/common/Exception.h"
#include "zxing/pdf417/detector/Detector.h"

namespace pdf417_reader_test {

using namespace zxing;
using namespace pdf417test;
using zovtest::GreyImage;
using zovtest::RenderOptions;
using zovtest::Symbology;

namespace {

const std::string kData = "PDF417 test payload 1234567890";

GreyImage renderPdf(const std::string& data, const RenderOptions& o = pdfOptions()) {
    return zovtest::renderSymbol(Symbology::Pdf417, data, o);
}

// Every byte value once, in an order that keeps Zint in byte compaction.
std::string allBytes() {
    std::string s;
    // 37 is odd and so shares no factor with 256, which makes the 256 results all different: 11,
    // 48, 85 and so on, wrapping at i = 7 from 270 to 14.
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    return s;
}

}  // namespace

TEST(PDF417ReaderTest, ReadsCleanRenderWithEightCornerPoints) {
    Ref<Result> r = readPdf417(renderPdf(kData));
    EXPECT_EQ(textOf(r), kData);
    EXPECT_EQ(r->getBarcodeFormat(), PDF_417);
    ASSERT_EQ(r->getResultPoints().size(), 8);
    // Stops the test at an empty point, since the checks below dereference them.
    for (int i = 0; i < 8; ++i) ASSERT_FALSE(r->getResultPoints()[i].empty()) << i;
    // Start-pattern points lie left of the codeword area, stop-pattern points right of it.
    const ResultPoints& p = r->getResultPoints();
    EXPECT_LT(p[0]->getX(), p[4]->getX());
    EXPECT_LT(p[4]->getX(), p[6]->getX());
    EXPECT_LT(p[6]->getX(), p[2]->getX());
    // y grows downwards, so point 0 is the upper end of the start pattern's edge and point 1 the
    // lower.
    EXPECT_LT(p[0]->getY(), p[1]->getY());
}

// ---------------------------------------------------------------------------
// Every error-correction level, and the row and column limits.

struct ShapeCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    std::string name;
    std::string data;
    // With 0 the column check is skipped.
    int columns;
    int level;
    int expectRows;  // 0: any
};

// GoogleTest finds this by argument lookup and prints the name instead of a dump of the struct's
// bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class PDF417ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PDF417ShapeTest, Decodes) {
    const ShapeCase& c = GetParam();
    RenderOptions o = pdfOptions(2, c.columns, c.level);
    zovtest::RenderedSymbol s = zovtest::render(Symbology::Pdf417, c.data, o);
    // The shape is checked before the read, so a case cannot pass on a symbol of other dimensions
    // than it is meant to cover.
    if (c.expectRows) {
        ASSERT_EQ(s.matrixRows, c.expectRows);
    }
    if (c.columns) {
        // 69 modules are not data: 17 for the start pattern, 18 for the stop pattern and 2 * 17
        // for the row indicators. A width of 579 gives 510 / 17 = 30 columns.
        ASSERT_EQ((s.modulesWide - 69) / 17, c.columns);
    }
    EXPECT_EQ(textOf(readPdf417(s.image)), c.data);
}

std::vector<ShapeCase> shapeCases() {
    std::vector<ShapeCase> cases;
    // Level n adds 2^(n+1) error-correction codewords. Level 8 needs 512, more than the 4 * 90 =
    // 360 places of a four column symbol, so the two highest levels get 12 columns.
    for (int level = 0; level <= 8; ++level)
        cases.push_back({"Level" + std::to_string(level), "Level " + std::to_string(level) + " data 0123456789",
                         level >= 7 ? 12 : 4, level, 0});
    // Three rows is the least PDF417 allows, so this tiny text is padded to fill 3 * 5 places.
    cases.push_back({"ThreeRows", "AB", 5, 0, 3});
    // One column, level 0: 1 + 87 + 2 codewords fill 90 rows.
    cases.push_back({"NinetyRowsOneColumn", std::string(174, 'Q'), 1, 0, 90});
    cases.push_back({"ThirtyColumns", "Thirty columns wide", 30, 2, 3});
    // Numeric compaction turns 44 digits into 15 codewords, so 1500 digits take over 500
    // codewords, spread over many rows of full width.
    cases.push_back({"ThirtyColumnsManyRows", std::string(1500, '7'), 30, 4, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, PDF417ShapeTest, ::testing::ValuesIn(shapeCases()),
                         [](const ::testing::TestParamInfo<ShapeCase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// Compaction modes as Zint writes them.

struct ContentCase {
    std::string name;
    std::string data;
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class PDF417ContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(PDF417ContentTest, DecodesToTheSameBytes) {
    const ContentCase& c = GetParam();
    // Shape and level are the same for all cases, so a failure points to the content. Strings are
    // compared by length as well, which matters for zero bytes.
    EXPECT_EQ(textOf(readPdf417(renderPdf(c.data, pdfOptions(2, 6, 3)))), c.data);
}

std::vector<ContentCase> contentCases() {
    // Byte strings pass their length where a zero byte would otherwise end them: without the 6,
    // "A\0B\0\0C" would shrink to "A". The literals after \xe9 and \x91 are split because a hex
    // escape swallows the hex digits that follow it, such as D, E and F. Byte compaction packs six
    // bytes into five codewords, so 12 bytes make two full groups and 9 bytes leave a remainder of
    // three.
    std::vector<ContentCase> cases = {
        {"Upper", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"Lower", "abcdefghijklmnopqrstuvwxyz"},
        {"LowerWithUpperShift", "abcDefgHij"},
        {"Mixed", "0&\r\t,:#-.$/+%*=^ 123"},
        {"Punctuation", ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'"},
        {"PunctuationShift", "AB;CD!EF]"},
        {"AllSubModes", "Hello, World! [x] = 42; a_b {c} 'q' ~ end."},
        {"ByteSixGroups", std::string("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b", 12)},
        {"ByteRemainder", std::string("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7", 9)},
        {"SingleByteShift", "ABC\xe9" "DEF"},
        {"LeadingByteShift", "\x91" "ceJm@ text"},
        {"AllByteValues", allBytes()},
        {"ZeroBytes", std::string("A\0B\0\0C", 6)},
    };
    // Numeric compaction: runs of 1 to 44 digits inside text, and long runs
    // that go through several 15-codeword groups.
    for (int n : {1, 2, 13, 14, 15, 29, 43, 44}) {
        std::string digits;
        // 7 shares no factor with 10, so the digits run 3, 0, 7, 4, 1 and on through all ten
        // before they repeat. The lengths include 43 and 44, on either side of filling a whole
        // group.
        for (int i = 0; i < n; ++i) digits.push_back(static_cast<char>('0' + (i * 7 + 3) % 10));
        cases.push_back({"Digits" + std::to_string(n), "N" + digits + "x"});
    }
    std::string longRun;
    // 400 digits make nine full groups of 44, 396 digits, and a last group of 4.
    for (int i = 0; i < 400; ++i) longRun.push_back(static_cast<char>('0' + (i * 13 + 5) % 10));
    cases.push_back({"Digits400", longRun});
    // Numeric compaction puts a 1 before the digits to keep leading zeros: 001 is coded as 1001,
    // or 1 * 900 + 101, and the decoder drops that first 1 again.
    cases.push_back({"DigitsWithLeadingZeros", "000000000000000000000000001"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Content, PDF417ContentTest, ::testing::ValuesIn(contentCases()),
                         [](const ::testing::TestParamInfo<ContentCase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// Control blocks: stepped over, the data around them kept.

TEST(PDF417ReaderTest, EciDesignatorIsSteppedOver) {
    RenderOptions o = pdfOptions(2, 6, 2);
    o.eci = 26;  // UTF-8
    o.inputMode = zovtest::InputMode::Utf8;
    const std::string data = "Caf\xc3\xa9 ECI";
    // The two UTF-8 bytes of the accented letter must come back as they are, with no trace of the
    // designator in the text.
    EXPECT_EQ(textOf(readPdf417(renderPdf(data, o))), data);
}

TEST(PDF417ReaderTest, MacroControlBlockKeepsTheDataBeforeIt) {
    RenderOptions o = pdfOptions(2, 6, 2);
    o.structuredAppendIndex = 2;
    o.structuredAppendCount = 3;
    const std::string data = "Segment two of three";
    const std::string text = textOf(readPdf417(renderPdf(data, o)));
    // Just the start is compared, so the test leaves open what the control block adds after the
    // data. A shorter text fails the check without throwing, as substr stops at the end.
    EXPECT_EQ(text.substr(0, data.size()), data);
}

// ---------------------------------------------------------------------------
// Orientation and degradation.

TEST(PDF417ReaderTest, UpsideDownSymbolMapsPointsBackToTheInputImage) {
    const GreyImage upright = renderPdf(kData);
    const GreyImage turned = zovtest::rotate(upright, 180);
    Ref<Result> a = readPdf417(upright);
    // The flag is static and tells of the latest read, so it has to be checked before the next
    // one.
    EXPECT_FALSE(pdf417::detector::Detector::isRotate180Flag());
    Ref<Result> b = readPdf417(turned);
    EXPECT_TRUE(pdf417::detector::Detector::isRotate180Flag());
    EXPECT_EQ(textOf(b), kData);
    // Found on the turned-back copy, which is the upright image: every point
    // (x, y) there is (W - 1 - x, H - 1 - y) in the input.
    const float w = static_cast<float>(upright.width - 1), h = static_cast<float>(upright.height - 1);
    // w and h are already the size less one. In an image 200 pixels wide, w is 199 and a point at
    // x = 10 maps to 189.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b->getResultPoints()[i]->getX(), w - a->getResultPoints()[i]->getX()) << i;
        EXPECT_EQ(b->getResultPoints()[i]->getY(), h - a->getResultPoints()[i]->getY()) << i;
    }
    // An upright read after a turned one keeps its points unrotated.
    Ref<Result> c = readPdf417(upright);
    // Fails if the flag set by the turned read is still there.
    EXPECT_FALSE(pdf417::detector::Detector::isRotate180Flag());
    EXPECT_EQ(c->getResultPoints()[0]->getX(), a->getResultPoints()[0]->getX());
}

TEST(PDF417ReaderTest, MirroredSymbolIsNeverMisread) {
    // Neither the guard search nor the codeword tables read a mirror image.
    const GreyImage mirrored = zovtest::mirror(renderPdf(kData));
    // An exception passes and so does the right text; a wrong text is what fails.
    try {
        Ref<Result> r = readPdf417(mirrored);
        EXPECT_EQ(textOf(r), kData);
    } catch (const std::exception&) {
    }
}

struct DegradeCase {
    std::string name;
    // A plain function pointer, so the lambdas below cannot capture anything and carry their
    // strengths as constants.
    GreyImage (*make)(const GreyImage&);
};

void PrintTo(const DegradeCase& c, std::ostream* os) { *os << c.name; }

class PDF417DegradedTest : public ::testing::TestWithParam<DegradeCase> {};

TEST_P(PDF417DegradedTest, Decodes) {
    const GreyImage clean = renderPdf(kData, pdfOptions(4, 4, 4));
    // The border goes on before the degradation, so that a turn, tilt or blur has room round the
    // symbol to work in.
    const GreyImage img = GetParam().make(zovtest::pad(clean, 20));
    EXPECT_EQ(textOf(readPdf417(img)), kData);
}

INSTANTIATE_TEST_SUITE_P(
    Degradations, PDF417DegradedTest,
    ::testing::Values(
        DegradeCase{"Skew3Degrees", [](const GreyImage& g) { return zovtest::rotate(g, 3); }},
        DegradeCase{"SkewMinus5Degrees", [](const GreyImage& g) { return zovtest::rotate(g, -5); }},
        DegradeCase{"Perspective", [](const GreyImage& g) { return zovtest::tilt(g, 20, 10); }},
        DegradeCase{"Blur", [](const GreyImage& g) { return zovtest::gaussianBlur(g, 1.2); }},
        DegradeCase{"Noise", [](const GreyImage& g) { return zovtest::addNoise(g, 25, 7); }},
        DegradeCase{"LowContrast", [](const GreyImage& g) { return zovtest::contrast(g, 90, 170); }},
        DegradeCase{"Scaled", [](const GreyImage& g) { return zovtest::scale(g, 0.7, zovtest::ScaleFilter::Area); }}),
    [](const ::testing::TestParamInfo<DegradeCase>& i) { return i.param.name; });

// Damage: a blot over data codewords is corrected while it stays within the
// error-correction capacity, and gives a clear failure beyond it.
TEST(PDF417ReaderTest, DamageWithinCapacityIsCorrected) {
    const RenderOptions o = pdfOptions(3, 6, 5);
    zovtest::RenderedSymbol s = zovtest::render(Symbology::Pdf417, kData, o);
    // White out two data columns over half the rows.
    const int x = s.symbolLeft + (17 * 3) * o.moduleSize;
    // x lies three symbol widths in, past the start pattern, the left indicator and the first data
    // column. Two of six columns over half the height are lost, about a sixth of the codewords,
    // against the 64 for error correction at level 5. Both row indicators stay intact.
    const GreyImage damaged = zovtest::damage(s.image, x, s.symbolTop, 17 * 2 * o.moduleSize,
                                              s.modulesHigh * o.moduleSize / 2);
    EXPECT_EQ(textOf(readPdf417(damaged)), kData);
}

TEST(PDF417ReaderTest, DamageBeyondCapacityFailsWithReaderFamilyException) {
    // Level 0 has just two error-correction codewords, while the blot below covers three of the
    // six data columns over the full height, at least nine codewords even in a symbol of three
    // rows.
    const RenderOptions o = pdfOptions(3, 6, 0);
    zovtest::RenderedSymbol s = zovtest::render(Symbology::Pdf417, kData + kData, o);
    const int x = s.symbolLeft + (17 * 3) * o.moduleSize;
    const GreyImage damaged = zovtest::damage(s.image, x, s.symbolTop, 17 * 3 * o.moduleSize, s.modulesHigh * o.moduleSize);
    EXPECT_THROW(readPdf417(damaged), zxing::Exception);
}

TEST(PDF417ReaderTest, ImageWithoutSymbolThrowsReaderExceptionWithoutMessage) {
    GreyImage blank(200, 120, 255);
    // One solid rectangle gives the search dark pixels to look at but no guard pattern.
    zovtest::fillRect(blank, 30, 30, 60, 40, 0);
    Ref<BinaryBitmap> bitmap = bitmapOf(blank);
    pdf417::PDF417Reader reader;
    // The two entry points differ on the same picture: decodeM returns an empty list, while decode
    // throws.
    EXPECT_EQ(reader.decodeM(bitmap, DecodeHints::PDF417_HINT).size(), 0);
    try {
        reader.decode(bitmap, DecodeHints::PDF417_HINT);
        FAIL() << "decoded a blank image";
    } catch (const ReaderException& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

TEST(PDF417ReaderTest, RotationRetryDoesNotTouchTheCachedMatrix) {
    const GreyImage turned = zovtest::rotate(renderPdf(kData), 180);
    Ref<BinaryBitmap> bitmap = bitmapOf(turned);
    // The clone is needed because the bitmap keeps its matrix and hands out the same one again;
    // without it, before and after would be one object and the comparison could not fail.
    Ref<BitMatrix> before = bitmap->getBlackMatrix()->clone();
    pdf417::PDF417Reader reader;
    // The symbol is upside down, so this read has to go through the rotated retry to give the
    // text.
    EXPECT_EQ(textOf(reader.decode(bitmap)), kData);
    Ref<BitMatrix> after = bitmap->getBlackMatrix();
    for (int y = 0; y < before->getHeight(); ++y)
        for (int x = 0; x < before->getWidth(); ++x) ASSERT_EQ(before->get(x, y), after->get(x, y));
}

}  // namespace pdf417_reader_test
