// Tests of the test support library: symbol rendering and degradations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <fstream>
#include <random>
#include <set>

#include <unistd.h>

#include "support/Degrade.h"
#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"

namespace support_test {

using namespace zovtest;

namespace {

// Checks the symbol renderer and the image degradations against values worked out independently:
// module positions, published symbol sizes, pixel permutations and simple arithmetic. The
// parameterised tests run over each listed symbology, and the later ones pin down single options,
// error types, buffer and file conversions, and image operations. Helpers at the top read facts
// back from a finished image or module matrix, so a test compares what was drawn with what the
// renderer says it drew. Noise-like inputs come from fixed seeds, so a failure repeats with the
// same pixels.
GreyImage randomImage(int w, int h, uint32_t seed) {
    GreyImage img(w, h);
    std::mt19937 gen(seed);
    for (auto& p : img.pixels) p = static_cast<uint8_t>(gen() & 0xFF);
    return img;
}

// True when every pixel outside the rectangle [x0, x1) x [y0, y1) is `grey`.
bool borderIs(const GreyImage& img, int x0, int y0, int x1, int y1, uint8_t grey) {
    // The rectangle is half-open, so callers pass the first column and row past its right and
    // bottom edges. A rectangle covering the whole image leaves nothing to check and yields true.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if ((x < x0 || x >= x1 || y < y0 || y >= y1) && img.at(x, y) != grey) return false;
    return true;
}

struct Box {
    // The bounds start inverted, so the first dark pixel sets all four. With no dark pixel they
    // stay inverted, and a comparison with real coordinates fails.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive bounds of dark pixels
};
// Scans from the top-left corner up to the limits, which are exclusive and must not exceed the
// image size. Dark means below 128.
Box darkBox(const GreyImage& img, int xLimit, int yLimit) {
    Box b;
    for (int y = 0; y < yLimit; ++y)
        for (int x = 0; x < xLimit; ++x)
            if (img.at(x, y) < 128) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// Each module's centre pixel must show the module's colour.
void expectModulesDrawn(const RenderedSymbol& r, uint8_t dark = 0, uint8_t light = 255) {
    // One matrix row may be several modules tall, as in stacked and linear codes. With modulesHigh
    // four times matrixRows and 3 pixels per module, rowPx is 12.
    int rowPx = r.modulesHigh * r.moduleSize / r.matrixRows;
    for (int row = 0; row < r.matrixRows; ++row)
        for (int col = 0; col < r.modulesWide; ++col) {
            int x = r.symbolLeft + col * r.moduleSize + r.moduleSize / 2;
            int y = r.symbolTop + row * rowPx + rowPx / 2;
            // A failed assertion leaves only this helper, so the calling test carries on. The
            // bounds-checked get() turns a wrong symbol position into an exception instead of a
            // stray read.
            ASSERT_EQ(r.image.get(x, y), r.isDark(col, row) ? dark : light) << "module " << col << "," << row;
        }
}

// Reads the 15 format bits around the top-left finder and returns
// (EC bits << 3) | mask, or -1 when they are no valid BCH code word.
int qrFormat(const RenderedSymbol& r) {
    // Collects the bits most significant first: eight along row 8, then seven up column 8. Index 6
    // is skipped in both lists because the timing patterns run there.
    int bits = 0;
    for (int x : {0, 1, 2, 3, 4, 5, 7, 8}) bits = (bits << 1) | (r.isDark(x, 8) ? 1 : 0);
    for (int y : {7, 5, 4, 3, 2, 1, 0}) bits = (bits << 1) | (r.isDark(8, y) ? 1 : 0);
    // Removes the fixed XOR pattern that the QR standard lays over the format bits; without this
    // step no candidate below would match properly.
    bits ^= 0x5412;
    // Encodes all 32 possible data values and looks for an exact match, so a single wrong bit
    // gives -1 rather than a corrected answer.
    for (int d = 0; d < 32; ++d) {
        // The ten check bits are the remainder of a binary polynomial division by 0x537. For d =
        // 1, rem starts as 0x400, becomes 0x137 after one XOR, and the code word is 0x537.
        int rem = d << 10;
        for (int i = 14; i >= 10; --i)
            if (rem & (1 << i)) rem ^= 0x537 << (i - 10);
        if (((d << 10) | rem) == bits) return d;
    }
    return -1;
}

// Run lengths along row y from x0 to the image's right edge, starting with a dark run.
std::vector<int> runs(const GreyImage& img, int x0, int y) {
    // The first entry counts dark pixels even if there are none: starting on a light pixel gives a
    // leading 0. That keeps even indexes dark and odd indexes light.
    std::vector<int> out;
    bool dark = true;
    int n = 0;
    for (int x = x0; x < img.width; ++x) {
        bool d = img.at(x, y) < 128;
        if (d == dark) {
            ++n;
        } else {
            out.push_back(n);
            dark = d;
            n = 1;
        }
    }
    // The last run ends at the image edge and not at a colour change, so it has to be added after
    // the loop.
    out.push_back(n);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- rendering

class EverySymbology : public ::testing::TestWithParam<Symbology> {};

TEST_P(EverySymbology, DrawsModulesInsideWhiteQuietZone) {
    const Symbology s = GetParam();
    // -1 asks for the symbology's own default quiet zone, 0 for none, and 3 for an explicit width
    // in modules.
    for (int quiet : {-1, 0, 3}) {
        RenderOptions opt;
        opt.moduleSize = 3;
        opt.quietZone = quiet;
        RenderedSymbol r = render(s, sampleData(s), opt);
        // The factor 3 is the module size set above; the two must change together, here and in the
        // checks below.
        const int qz = (quiet < 0 ? defaultQuietZone(s) : quiet) * 3;
        SCOPED_TRACE(std::string(symbologyName(s)) + " quiet " + std::to_string(quiet));
        ASSERT_GT(r.modulesWide, 0);
        ASSERT_GT(r.modulesHigh, 0);
        EXPECT_EQ(r.quietZonePx, qz);
        EXPECT_EQ(r.symbolLeft, qz);
        EXPECT_EQ(r.symbolTop, qz);
        EXPECT_EQ(r.image.width, r.modulesWide * 3 + 2 * qz);
        EXPECT_EQ(r.image.height, r.modulesHigh * 3 + 2 * qz);
        // The matrix stores one entry per column and matrix row. Its size therefore depends on
        // matrixRows and not on modulesHigh, which also counts the height of tall rows.
        EXPECT_EQ(r.matrix.size(), static_cast<std::size_t>(r.modulesWide * r.matrixRows));
        // Exactly two values means that no edge is smoothed.
        std::set<uint8_t> values(r.image.pixels.begin(), r.image.pixels.end());
        EXPECT_EQ(values, (std::set<uint8_t>{0, 255}));
        // The dark pixels fill exactly the symbol's rectangle.
        Box b = darkBox(r.image, r.image.width, r.image.height);
        EXPECT_EQ(b.x0, qz);
        EXPECT_EQ(b.y0, qz);
        // Box bounds are inclusive, hence the -1. With 21 modules and a quiet zone of 3 modules,
        // qz is 9 and the last dark column is 9 + 63 - 1 = 71.
        EXPECT_EQ(b.x1, qz + r.modulesWide * 3 - 1);
        EXPECT_EQ(b.y1, qz + r.modulesHigh * 3 - 1);
        EXPECT_TRUE(borderIs(r.image, qz, qz, r.image.width - qz, r.image.height - qz, 255));
        expectModulesDrawn(r);
    }
}

TEST_P(EverySymbology, RejectsBadOptions) {
    const Symbology s = GetParam();
    // The unary plus turns each lambda into a plain function pointer. Without it the lambdas would
    // have different types and could not share one initializer list.
    for (auto bad : {+[](RenderOptions& o) { o.moduleSize = 0; }, +[](RenderOptions& o) { o.quietZone = -2; },
                     +[](RenderOptions& o) { o.qrVersion = 41; }, +[](RenderOptions& o) { o.qrMask = 8; },
                     +[](RenderOptions& o) { o.qrEcLevel = 'X'; }, +[](RenderOptions& o) { o.barHeight = 0; },
                     +[](RenderOptions& o) { o.structuredAppendCount = 2, o.structuredAppendIndex = 3; }}) {
        // Fresh options for each case, so that exactly one setting group is wrong at a time. The
        // QR settings must be refused for the other symbologies too.
        RenderOptions opt;
        bad(opt);
        EXPECT_THROW(render(s, sampleData(s), opt), std::invalid_argument) << symbologyName(s);
    }
    // Bad options raise invalid_argument, while unusable data raises runtime_error. Neither type
    // derives from the other, so the two expectations cannot stand in for each other.
    EXPECT_THROW(render(s, ""), std::runtime_error);
}

// The symbology name becomes part of the test name, so it must be unique and made of characters
// that googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Support, EverySymbology, ::testing::ValuesIn(allSymbologies()),
                         [](const auto& info) { return std::string(symbologyName(info.param)); });

TEST(SymbolRenderer, QrFinderIsSevenModulesAtEveryModuleSize) {
    for (int ms : {1, 2, 3, 5, 8}) {
        RenderOptions opt;
        opt.moduleSize = ms;
        RenderedSymbol r = render(Symbology::QrCode, "HELLO", opt);
        EXPECT_EQ(r.modulesWide, 21);
        // Row 3 crosses the finder's centre, where the pattern is 1:1:3:1:1. At 3 pixels per
        // module the expected runs are 3, 3, 9, 3, 3.
        std::vector<int> rl = runs(r.image, r.symbolLeft, r.symbolTop + 3 * ms + ms / 2);
        // Must stop the test on failure, because rl[5] and the first five entries are read below.
        ASSERT_GE(rl.size(), 6u);
        EXPECT_EQ(std::vector<int>(rl.begin(), rl.begin() + 5), (std::vector<int>{ms, ms, 3 * ms, ms, ms})) << ms;
        // At least one module, not exactly one, since light modules beyond the separator lengthen
        // the same run.
        EXPECT_GE(rl[5], ms);  // separator
        // Top edge of the finder: 7 dark modules in a row.
        EXPECT_EQ(runs(r.image, r.symbolLeft, r.symbolTop)[0], 7 * ms);
    }
}

TEST(SymbolRenderer, QrEcLevelAndMaskAreWrittenToFormatInfo) {
    // The standard's two-bit codes for the levels do not follow their strength, so they are listed
    // by hand.
    const std::pair<char, int> levels[] = {{'L', 1}, {'M', 0}, {'Q', 3}, {'H', 2}};
    for (auto [level, bits] : levels)
        for (int mask = 0; mask < 8; ++mask) {
            RenderOptions opt;
            opt.qrEcLevel = level;
            opt.qrMask = mask;
            opt.moduleSize = 1;
            // The shift binds tighter than the OR: level Q with mask 5 gives 3 << 3 | 5 = 29. An
            // unreadable format yields -1, which equals none of the expected values.
            EXPECT_EQ(qrFormat(render(Symbology::QrCode, "MASK TEST", opt)), bits << 3 | mask) << level << mask;
        }
}

TEST(SymbolRenderer, QrVersionAndErrors) {
    RenderOptions opt;
    opt.qrVersion = 5;
    // A QR symbol has 17 + 4 * version modules per side, so version 5 gives 37.
    EXPECT_EQ(render(Symbology::QrCode, "v5", opt).modulesWide, 37);
    opt.qrVersion = 1;
    opt.qrEcLevel = 'H';
    try {
        // Lower-case letters need byte mode, and version 1 at level H holds just 7 such
        // characters. The forced version must lead to a refusal, not to a larger symbol.
        render(Symbology::QrCode, std::string(100, 'x'), opt);
        FAIL() << "expected a refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
    }
}

TEST(SymbolRenderer, DataRefusedByZintThrowsWithItsMessage) {
    // Besides the two EAN-13 errors, the rows cover letters in digit-only codes, Codabar without
    // its start and stop letters, and Code 93 data that is too long.
    const std::pair<Symbology, std::string> cases[] = {
        {Symbology::Ean13, "12345678901"},   {Symbology::Ean13, "1234567890123"},  // wrong length, wrong check digit
        {Symbology::Ean8, "12A4567"},        {Symbology::UpcA, "ABCDEFGHIJK"},
        {Symbology::Codabar, "12345"},       {Symbology::Itf, "12AB"},
        {Symbology::Code93, std::string(200, 'A')},
    };
    for (const auto& [s, data] : cases) EXPECT_THROW(render(s, data), std::runtime_error) << symbologyName(s) << " " << data;
    try {
        // The check digit of 590123412345 is 7: the weighted sum is 17 + 3 * 22 = 83, and 7 more
        // reaches 90. The 8 given here is therefore wrong.
        render(Symbology::Ean13, "5901234123458");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("check digit"), std::string::npos) << e.what();
    }
    // Twelve digits leave the check digit to be computed, which must give the same symbol as
    // supplying the correct one.
    EXPECT_EQ(render(Symbology::Ean13, "5901234123457").matrix, render(Symbology::Ean13, "590123412345").matrix);
}

TEST(SymbolRenderer, SymbologyOptionsChangeTheSymbol) {
    RenderOptions square, rect;
    square.dataMatrixShape = DataMatrixShape::Square;
    rect.dataMatrixShape = DataMatrixShape::Rectangular;
    RenderedSymbol sq = render(Symbology::DataMatrix, "RECTANGLE", square);
    RenderedSymbol re = render(Symbology::DataMatrix, "RECTANGLE", rect);
    EXPECT_EQ(sq.modulesWide, sq.modulesHigh);
    EXPECT_GT(re.modulesWide, re.modulesHigh);

    for (int cols : {2, 5}) {
        RenderOptions opt;
        opt.pdf417Columns = cols;
        opt.pdf417RowHeight = 4;
        RenderedSymbol r = render(Symbology::Pdf417, "PDF417 columns", opt);
        // Start, stop and the two row indicators take 69 modules, and each data column adds 17:
        // 103 modules for 2 columns, 154 for 5.
        EXPECT_EQ(r.modulesWide, 69 + 17 * cols);
        EXPECT_EQ(r.modulesHigh, 4 * r.matrixRows);
        expectModulesDrawn(r);
    }
    RenderOptions lowEc, highEc;
    lowEc.pdf417EcLevel = 0;
    highEc.pdf417EcLevel = 5;
    // Level 5 adds 64 error correction codewords against 2 at level 0. Matrix size is compared
    // because the growth may go into rows or columns.
    EXPECT_GT(render(Symbology::Pdf417, "EC", highEc).matrix.size(), render(Symbology::Pdf417, "EC", lowEc).matrix.size());

    RenderOptions full;
    full.code39FullAscii = true;
    // Full ASCII mode writes each lower-case letter as a pair of characters, so "abc" takes six
    // where "ABC" takes three.
    EXPECT_GT(render(Symbology::Code39, "abc", full).modulesWide, render(Symbology::Code39, "ABC").modulesWide);
    RenderOptions check;
    check.code39CheckDigit = true;
    // Code 39 characters are all equally wide, so a check digit costs exactly as much width as one
    // more letter.
    EXPECT_EQ(render(Symbology::Code39, "ABC", check).modulesWide, render(Symbology::Code39, "ABCD").modulesWide);

    RenderOptions aztec;
    aztec.aztecSize = 5;  // smallest full-range symbol
    // One letter would fit a smaller compact symbol, so this width shows that the requested size
    // is honoured.
    EXPECT_EQ(render(Symbology::Aztec, "A", aztec).modulesWide, 19);

    RenderOptions bars;
    bars.barHeight = 17;
    bars.quietZone = 0;
    // The bar height is in modules, and the default module size is 4 pixels. With no quiet zone
    // the image is exactly 68 pixels high.
    EXPECT_EQ(render(Symbology::Code128, "H", bars).image.height, 17 * 4);
}

TEST(SymbolRenderer, InputModeEciAndStructuredAppend) {
    const std::string text = "\xe4\xbd\xa0\xe5\xa5\xbd";  // two CJK characters in UTF-8
    RenderOptions utf8;
    utf8.inputMode = InputMode::Utf8;
    RenderedSymbol u = render(Symbology::QrCode, text, utf8);
    // The symbol is still produced: the note about the added ECI comes back in the warning, not as
    // an exception.
    EXPECT_NE(u.warning.find("ECI"), std::string::npos) << u.warning;
    RenderedSymbol bytes = render(Symbology::QrCode, text);
    EXPECT_TRUE(bytes.warning.empty());
    EXPECT_NE(u.matrix, bytes.matrix);

    RenderOptions eci;
    // ECI 26 announces UTF-8. Its header changes the symbol although the data bytes are the same.
    eci.eci = 26;
    EXPECT_NE(render(Symbology::QrCode, text, eci).matrix, bytes.matrix);

    RenderOptions gs1;
    gs1.inputMode = InputMode::Gs1;
    EXPECT_GT(render(Symbology::Code128, "[01]09501101530003", gs1).modulesWide, 0);

    RenderOptions sa;
    sa.structuredAppendIndex = 1;
    sa.structuredAppendCount = 2;
    sa.structuredAppendId = "17";
    RenderedSymbol first = render(Symbology::QrCode, "PART ONE", sa);
    // Data and id stay the same, so a difference between the two symbols can come only from the
    // index.
    sa.structuredAppendIndex = 2;
    RenderedSymbol second = render(Symbology::QrCode, "PART ONE", sa);
    EXPECT_NE(first.matrix, second.matrix);
    EXPECT_NE(first.matrix, render(Symbology::QrCode, "PART ONE").matrix);
    sa.structuredAppendId = "300";  // QR parity is one byte
    EXPECT_THROW(render(Symbology::QrCode, "PART ONE", sa), std::runtime_error);
}

TEST(SymbolRenderer, ColoursAndHumanReadableText) {
    RenderOptions grey;
    grey.dark = 40;
    grey.light = 200;
    RenderedSymbol g = render(Symbology::DataMatrix, "GREY", grey);
    EXPECT_EQ(std::set<uint8_t>(g.image.pixels.begin(), g.image.pixels.end()), (std::set<uint8_t>{40, 200}));
    expectModulesDrawn(g, 40, 200);

    for (Symbology s : {Symbology::Ean13, Symbology::UpcA, Symbology::Code128, Symbology::Itf}) {
        SCOPED_TRACE(symbologyName(s));
        RenderOptions opt;
        opt.moduleSize = 2;
        opt.barHeight = 30;
        opt.humanReadable = true;
        RenderedSymbol r = render(s, sampleData(s), opt);
        // The same geometry without text, as the reference for the matrix and for the extra
        // height.
        RenderedSymbol plain = render(s, sampleData(s), RenderOptions{.moduleSize = 2, .barHeight = 30});
        EXPECT_EQ(r.matrix, plain.matrix);
        EXPECT_GT(r.image.height, plain.image.height);  // room for the text
        // Text can need room to the left of the bars, so the symbol may start further right than
        // the quiet zone alone would place it.
        EXPECT_GE(r.symbolLeft, r.quietZonePx);
        EXPECT_TRUE(borderIs(r.image, r.quietZonePx, r.quietZonePx, r.image.width - r.quietZonePx,
                             r.image.height - r.quietZonePx, 255));
        // Bars at their stated place (first row of the bar area).
        for (int col = 0; col < r.modulesWide; ++col)
            ASSERT_EQ(r.image.at(r.symbolLeft + col * 2, r.symbolTop) < 128, r.isDark(col, 0)) << col;
        // Text: dark pixels below the bars of the plain rendering's height.
        int below = 0;
        // Starts one row beyond the first row under the bars. Each comparison adds 0 or 1, so the
        // sum counts dark pixels.
        for (int y = r.symbolTop + r.modulesHigh * 2 + 1; y < r.image.height; ++y)
            for (int x = 0; x < r.image.width; ++x) below += r.image.at(x, y) < 128;
        EXPECT_GT(below, 20);
    }
}

// ---------------------------------------------------------------- image basics

TEST(GreyImage, EngineBuffersAndPgm) {
    // Unequal sides make a swap of width and height show up.
    GreyImage img = randomImage(13, 7, 1);
    auto buf = toSmartArray(img);
    ASSERT_EQ(buf->size(), 13 * 7);
    // The cast compares plain bytes, so values from 128 up match even if the buffer's element type
    // is signed.
    for (int i = 0; i < buf->size(); ++i) ASSERT_EQ(static_cast<uint8_t>((*buf)[i]), img.pixels[static_cast<std::size_t>(i)]);
    EXPECT_EQ(fromSmartArray(*buf, 13, 7), img);
    // The dimensions must multiply to the buffer size: 13 * 8 is 104, but the buffer holds 91.
    EXPECT_THROW(fromSmartArray(*buf, 13, 8), std::invalid_argument);
    EXPECT_THROW(toSmartArray(GreyImage()), std::invalid_argument);

    auto argb = toArgbSmartArray(img);
    uint32_t g = img.at(2, 1);
    // Index 13 + 2 is column 2 of row 1. The grey fills the three upper bytes and the lowest is
    // 0xFF, so grey 0x12 becomes 0x121212FF.
    EXPECT_EQ(static_cast<uint32_t>((*argb)[13 + 2]), (g << 24) | (g << 16) | (g << 8) | 0xFFu);

    EXPECT_THROW(img.get(13, 0), std::out_of_range);
    // Each coordinate is clamped by itself: -5 becomes 0, and 99 becomes the last row, 6.
    EXPECT_EQ(img.clampedAt(-5, 99), img.at(0, 6));

    auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    std::string path = (dir / ("zovtest_" + std::to_string(::getpid()) + ".pgm")).string();
    writePgm(img, path);
    EXPECT_EQ(readPgm(path), img);
    {
        std::ofstream f(path, std::ios::binary);
        // The explicit length 8 is needed because the pixel data contains zero bytes. With a
        // maximum of 15, samples are stretched to the full range, so 5 becomes 5 * 17 = 85.
        f << "P5\n# comment\n4 2\n15\n" << std::string("\x00\x0f\x05\x0f\x00\x00\x00\x0f", 8);
    }
    GreyImage small = readPgm(path);
    EXPECT_EQ(small.pixels, (std::vector<uint8_t>{0, 255, 85, 255, 0, 0, 0, 255}));
    // In order: wrong magic number, too few pixel bytes, missing maximum value, and a maximum that
    // does not fit one byte.
    for (const char* bad : {"P2\n1 1\n255\n0", "P5\n4 4\n255\nab", "P5\n4\n", "P5\n2 2\n999\n...."}) {
        // The temporary stream closes at the end of this statement, so the data is on disk before
        // readPgm opens the file.
        std::ofstream(path, std::ios::binary) << bad;
        EXPECT_THROW(readPgm(path), std::runtime_error) << bad;
    }
    std::remove(path.c_str());
    EXPECT_THROW(readPgm(path), std::runtime_error);
}

// ---------------------------------------------------------------- degradations

TEST(Degrade, QuarterTurnsArePixelPermutations) {
    const GreyImage src = randomImage(7, 5, 2);
    const int w = src.width, h = src.height;
    // The function maps a pixel of the result back to the source pixel it must show; swapsSize
    // says whether width and height trade places.
    struct Case {
        double degrees;
        bool swapsSize;
        std::function<uint8_t(int, int)> expected;
    };
    // For 90 degrees the result is 5 x 7 and its pixel (0, 0) comes from source (6, 0): the
    // top-right corner moves to the top left. The last two rows check that angles wrap at 360.
    const Case cases[] = {
        {0, false, [&](int x, int y) { return src.at(x, y); }},
        {90, true, [&](int x, int y) { return src.at(w - 1 - y, x); }},  // counter-clockwise
        {180, false, [&](int x, int y) { return src.at(w - 1 - x, h - 1 - y); }},
        {-90, true, [&](int x, int y) { return src.at(y, h - 1 - x); }},
        {270, true, [&](int x, int y) { return src.at(y, h - 1 - x); }},
        {720, false, [&](int x, int y) { return src.at(x, y); }},
    };
    for (const Case& c : cases) {
        GreyImage r = rotate(src, c.degrees);
        ASSERT_EQ(r.width, c.swapsSize ? h : w) << c.degrees;
        ASSERT_EQ(r.height, c.swapsSize ? w : h) << c.degrees;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) ASSERT_EQ(r.at(x, y), c.expected(x, y)) << c.degrees << " at " << x << "," << y;
    }
}

TEST(Degrade, FreeRotationGrowsCanvasAndMapsPoints) {
    GreyImage src = renderSymbol(Symbology::QrCode, "ROTATE", {.moduleSize = 3});
    Homography h;
    GreyImage r = rotate(src, 30, 255, &h);
    double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    // The canvas is the bounding box of the turned picture, rounded up. An 87 x 87 source gives 87
    // * 1.366 = 118.8, hence 119 pixels.
    EXPECT_EQ(r.width, static_cast<int>(std::ceil(src.width * c + src.height * s)));
    EXPECT_EQ(r.height, static_cast<int>(std::ceil(src.width * s + src.height * c)));
    // The homography takes source to result coordinates measured at pixel edges, so the centre is
    // width / 2 and not (width - 1) / 2.
    PointF centre = h.map({src.width / 2.0, src.height / 2.0});
    EXPECT_NEAR(centre.x, r.width / 2.0, 1e-9);
    EXPECT_NEAR(centre.y, r.height / 2.0, 1e-9);
    // The top-right corner turns up to the top edge (canvas sizes are whole pixels).
    PointF tr = h.map({double(src.width), 0});
    EXPECT_GE(tr.y, 0);
    // Rounding up adds less than one pixel, shared by both sides, so the corner lies less than
    // half a pixel from the edge.
    EXPECT_LT(tr.y, 0.5);
    // The centre of the top-left finder keeps its dark colour.
    int quiet = 4 * 3;
    // The finder's centre is 3.5 modules inside the symbol. It lies in a 3 x 3 block of dark
    // modules, so interpolation there mixes only dark pixels.
    PointF finder = h.map({quiet + 3.5 * 3, quiet + 3.5 * 3});
    EXPECT_EQ(r.at(int(finder.x), int(finder.y)), 0);
    // Corners of the canvas are background.
    EXPECT_EQ(r.at(0, 0), 255);
    EXPECT_EQ(r.at(r.width - 1, r.height - 1), 255);
    EXPECT_EQ(rotate(src, 30, 77).at(0, 0), 77);
}

TEST(Degrade, ScaleUpThenDownIsNearlyIdentity) {
    GreyImage src = renderSymbol(Symbology::QrCode, "SCALE", {.moduleSize = 4});
    // Doubling makes four equal copies of each pixel and halving averages them again, so the
    // result must match exactly.
    GreyImage area = scale(scale(src, 2, ScaleFilter::Area), 0.5, ScaleFilter::Area);
    EXPECT_EQ(area, src);
    GreyImage bilinear = scale(scale(src, 2), 0.5);
    // Must stop on failure, since the loop below indexes both pixel arrays together.
    ASSERT_EQ(bilinear.width, src.width);
    // A black pixel may rise to 64 and a white one fall to 191, so neither crosses the 128
    // threshold tested next.
    EXPECT_LE(maxAbsDiff(bilinear, src), 64);  // only the pixels along edges soften
    for (std::size_t i = 0; i < src.pixels.size(); ++i) ASSERT_EQ(bilinear.pixels[i] < 128, src.pixels[i] < 128) << i;

    GreyImage odd = randomImage(10, 6, 3);
    EXPECT_EQ(scale(odd, 1.5).width, 15);
    EXPECT_EQ(scale(odd, 1.5).height, 9);
    // Ten times 0.001 would round to nothing; the size is held at one pixel or more.
    EXPECT_EQ(scale(odd, 0.001).width, 1);
    EXPECT_EQ(scaleTo(odd, 10, 6), odd);
    EXPECT_EQ(scaleTo(odd, 10, 6, ScaleFilter::Area), odd);
    EXPECT_THROW(scale(odd, 0), std::invalid_argument);

    GreyImage checker(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) checker.at(x, y) = (x + y) % 2 ? 255 : 0;
    // Each 2 x 2 block holds two black and two white pixels. Their mean of 127.5 must round up to
    // 128.
    GreyImage half = scale(checker, 0.5, ScaleFilter::Area);
    EXPECT_EQ(std::set<uint8_t>(half.pixels.begin(), half.pixels.end()), std::set<uint8_t>{128});
}

TEST(Degrade, BlurAndNoise) {
    GreyImage flat(31, 17, 137);
    // A flat picture stays exactly flat only if the weights sum to one and the borders do not mix
    // in another grey. Sigma 0 must change nothing.
    for (double sigma : {0.0, 0.7, 2.5, 9.0}) EXPECT_EQ(gaussianBlur(flat, sigma), flat) << sigma;

    GreyImage dot(21, 21, 0);
    dot.at(10, 10) = 255;
    GreyImage blurred = gaussianBlur(dot, 1.5);
    EXPECT_LT(blurred.at(10, 10), 255);
    EXPECT_EQ(blurred.at(9, 10), blurred.at(11, 10));
    EXPECT_EQ(blurred.at(10, 9), blurred.at(9, 10));
    EXPECT_GT(blurred.at(10, 10), blurred.at(11, 10));
    // Blurring spreads the dot's 255 without losing it. The tolerance covers rounding to whole
    // greys over 441 pixels.
    EXPECT_NEAR(meanValue(blurred) * 21 * 21, 255, 10);

    // Mid grey is far from 0 and 255, so clipping does not distort the mean or the spread measured
    // below.
    GreyImage mid(64, 64, 128);
    GreyImage a = addNoise(mid, 10, 42);
    EXPECT_EQ(a, addNoise(mid, 10, 42));
    EXPECT_NE(a, addNoise(mid, 10, 43));
    EXPECT_EQ(addNoise(mid, 0, 5), mid);
    double mean = meanValue(a), var = 0;
    for (uint8_t p : a.pixels) var += (p - mean) * (p - mean);
    var /= static_cast<double>(a.pixels.size());
    // With 4096 samples the mean's standard error is 10 / 64, about 0.16, which leaves ample
    // margin.
    EXPECT_NEAR(mean, 128, 1.0);
    EXPECT_NEAR(std::sqrt(var), 10, 0.5);
}

TEST(Degrade, PerspectiveAndTilt) {
    GreyImage src = randomImage(40, 30, 4);
    // Corners run clockwise from the top left in pixel-edge coordinates, so the right edge is 40
    // and not 39.
    const std::array<PointF, 4> same{PointF{0, 0}, PointF{40, 0}, PointF{40, 30}, PointF{0, 30}};
    EXPECT_EQ(warpPerspective(src, same), src);
    EXPECT_EQ(tilt(src, 0, 0), src);

    const std::array<PointF, 4> quad{PointF{10, 5}, PointF{70, 12}, PointF{60, 50}, PointF{4, 40}};
    Homography h;
    // Zero width and height let the canvas follow the quad: its largest x is 70 and its largest y
    // is 50.
    GreyImage w = warpPerspective(src, quad, 0, 0, 255, &h);
    EXPECT_EQ(w.width, 70);
    EXPECT_EQ(w.height, 50);
    for (std::size_t i = 0; i < 4; ++i) {
        PointF p = h.map(same[i]);
        EXPECT_NEAR(p.x, quad[i].x, 1e-9);
        EXPECT_NEAR(p.y, quad[i].y, 1e-9);
    }
    PointF back = h.inverse().map(h.map({12.25, 7.5}));
    EXPECT_NEAR(back.x, 12.25, 1e-9);
    EXPECT_NEAR(back.y, 7.5, 1e-9);
    EXPECT_EQ(w.at(0, 0), 255);
    // Points on one line span no area, so no invertible mapping exists.
    EXPECT_THROW(Homography::fromQuads(same, {PointF{0, 0}, PointF{1, 1}, PointF{2, 2}, PointF{3, 3}}), std::invalid_argument);

    // Yaw turns the right edge away: it shrinks, the nearer left edge grows.
    GreyImage img = renderSymbol(Symbology::QrCode, "TILT", {.moduleSize = 3});
    // Overwrites h from the warp above; the corners below must be mapped with the new one.
    GreyImage t = tilt(img, 40, 0, 2.0, 255, &h);
    PointF tl = h.map({0, 0}), bl = h.map({0, double(img.height)});
    PointF tr = h.map({double(img.width), 0}), br = h.map({double(img.width), double(img.height)});
    EXPECT_LT(br.y - tr.y, img.height);
    EXPECT_GT(bl.y - tl.y, img.height);
    EXPECT_LT(t.width, img.width);
    EXPECT_NEAR(tl.x, 0, 1e-9);
    EXPECT_THROW(tilt(img, 89, 0, 0.1), std::invalid_argument);
}

TEST(Degrade, ToneChanges) {
    // The ramp holds each grey once, so after a tone change pixel x shows directly what value x
    // becomes.
    GreyImage ramp(256, 1);
    for (int x = 0; x < 256; ++x) ramp.at(x, 0) = static_cast<uint8_t>(x);
    EXPECT_EQ(invert(invert(ramp)), ramp);
    EXPECT_EQ(invert(ramp).at(0, 0), 255);
    GreyImage c = contrast(ramp, 60, 180);
    EXPECT_EQ(c.at(0, 0), 60);
    EXPECT_EQ(c.at(255, 0), 180);
    // The range is mapped linearly: 60 + 128 * 120 / 255 = 120.2, rounded to 120.
    EXPECT_EQ(c.at(128, 0), 120);
    EXPECT_EQ(contrast(ramp, 255, 0), invert(ramp));
    EXPECT_EQ(gamma(ramp, 1.0), ramp);
    // 255 * (128 / 255)^2 is 64.25, so 64.
    EXPECT_EQ(gamma(ramp, 2.0).at(128, 0), 64);
    EXPECT_EQ(gamma(ramp, 2.0).at(255, 0), 255);
    // Sums saturate instead of wrapping: 200 + 100 stays at 255, and 255 - 300 below stops at 0.
    GreyImage b = brightness(ramp, 100);
    EXPECT_EQ(b.at(10, 0), 110);
    EXPECT_EQ(b.at(200, 0), 255);
    EXPECT_EQ(brightness(ramp, -300).at(255, 0), 0);
}

TEST(Degrade, CanvasMirrorPadAndDamage) {
    GreyImage src = randomImage(5, 4, 5);
    GreyImage m = mirror(src);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) ASSERT_EQ(m.at(x, y), src.at(4 - x, y));
    EXPECT_EQ(mirror(m), src);

    GreyImage frame = placeOnCanvas(src, 1920, 1080, 1000, 500, 90);
    EXPECT_EQ(frame.width, 1920);
    EXPECT_EQ(frame.at(1000, 500), src.at(0, 0));
    // The 5 x 4 picture covers columns 1000 to 1004 and rows 500 to 503, so 999 and 1005 are
    // already background.
    EXPECT_EQ(frame.at(1004, 503), src.at(4, 3));
    EXPECT_EQ(frame.at(999, 500), 90);
    EXPECT_EQ(frame.at(1005, 503), 90);
    // With an offset of -2 the first two source columns are cut off. Canvas column 0 shows source
    // column 2, and column 3 lies past the picture's end.
    GreyImage clipped = placeOnCanvas(src, 6, 6, -2, 4, 0);
    EXPECT_EQ(clipped.at(0, 4), src.at(2, 0));
    EXPECT_EQ(clipped.at(2, 5), src.at(4, 1));
    EXPECT_EQ(clipped.at(3, 5), 0);
    // Extreme offsets leave no overlap, and the result must be plain background.
    EXPECT_EQ(placeOnCanvas(src, 6, 6, 1 << 30, -(1 << 30), 7), GreyImage(6, 6, 7));

    // The margins are left, top, right, bottom: 1 + 5 + 3 = 9 wide and 2 + 4 + 4 = 10 high.
    GreyImage p = pad(src, 1, 2, 3, 4, 33);
    EXPECT_EQ(p.width, 9);
    EXPECT_EQ(p.height, 10);
    EXPECT_EQ(p.at(1, 2), src.at(0, 0));
    EXPECT_TRUE(borderIs(p, 1, 2, 6, 6, 33));
    EXPECT_EQ(pad(src, 2).width, 9);

    // The rectangle starts above the image and runs past its right edge. Clipped, it covers
    // columns 3 and 4 of rows 0 and 1, so row 2 keeps its pixels.
    GreyImage d = damage(src, 3, -1, 100, 3, 200);
    EXPECT_EQ(d.at(3, 0), 200);
    EXPECT_EQ(d.at(4, 1), 200);
    EXPECT_EQ(d.at(4, 2), src.at(4, 2));
    EXPECT_EQ(d.at(2, 0), src.at(2, 0));
    EXPECT_NE(src.at(3, 0), 200);  // original untouched (seeded data)
}

}  // namespace support_test
