#include "api/ZovMultiFormatWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/ZovBitMap.h"
#include "api/ZovScanOptions.h"
#include "platform/Image.h"
#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/BarcodeFormat.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/oned/CodaBarReader.h"
#include "zxing/oned/Code128Reader.h"
#include "zxing/oned/Code39Reader.h"
#include "zxing/oned/Code93Reader.h"
#include "zxing/oned/EAN13Reader.h"
#include "zxing/oned/EAN8Reader.h"
#include "zxing/oned/ITFReader.h"
#include "zxing/oned/UPCAReader.h"
#include "zxing/oned/UPCEReader.h"

namespace api_zov_multi_format_writer_test {

namespace {

using platform::Error;
using platform::Size;
using platform::UIImagePtr;

constexpr int kAztec = 1, kCodabar = 2, kCode39 = 4, kCode93 = 8, kCode128 = 16, kDataMatrix = 32, kEan8 = 64,
              kEan13 = 128, kItf = 256, kPdf417 = 512, kQrCode = 1024, kUpcA = 2048, kUpcE = 4096;

const Error kWriterError{"writer", -101, "Parameter error"};
// What an untouched error place still holds.
const Error kSentinel{"untouched", 7, "sentinel"};

UIImagePtr create(const std::string& text, double w, double h, int format, Error* error) {
    return ZovMultiFormatWriter::createCodeWithString(text, Size{w, h}, format, error);
}

zovtest::GreyImage toGrey(const platform::UIImage& img) {
    zovtest::GreyImage g(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) g.at(x, y) = img.pixel(x, y)[0];
    return g;
}

// Every pixel black or white, opaque.
bool blackAndWhite(const platform::UIImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const std::uint8_t* p = img.pixel(x, y);
            if ((p[0] != 0 && p[0] != 255) || p[1] != p[0] || p[2] != p[0] || p[3] != 255) return false;
        }
    return true;
}

// The modules read back at the centres of a grid of `cols` x `rows` cells
// starting at (left, top), each cell cellW x cellH pixels.
std::vector<std::uint8_t> readGrid(const zovtest::GreyImage& g, double left, double top, double cellW, double cellH,
                                   int cols, int rows) {
    std::vector<std::uint8_t> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int x = static_cast<int>(std::floor(left + (c + 0.5) * cellW));
            const int y = static_cast<int>(std::floor(top + (r + 0.5) * cellH));
            out.push_back(g.get(x, y) < 128 ? 1 : 0);
        }
    return out;
}

// Zint's module matrix of the same data, for comparison.
zovtest::RenderedSymbol zintMatrix(zovtest::Symbology s, const std::string& data, zovtest::RenderOptions opt = {}) {
    opt.moduleSize = 1;
    opt.quietZone = 0;
    return zovtest::render(s, data, opt);
}

// ---- limits ------------------------------------------------------------------

struct Refusal {
    const char* name;
    std::string text;
    double w, h;
    int format;
};

// Readable in test listings and failure messages.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class WriterLimitsTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(WriterLimitsTest, RefusedWithoutError) {
    const Refusal& r = GetParam();
    Error error = kSentinel;
    EXPECT_EQ(create(r.text, r.w, r.h, r.format, &error), nullptr);
    EXPECT_EQ(error, kSentinel);
    // The same without a place for the error.
    EXPECT_EQ(create(r.text, r.w, r.h, r.format, nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WriterLimitsTest,
    ::testing::Values(Refusal{"WidthZero", "abc", 0, 100, kQrCode}, Refusal{"HeightZero", "abc", 100, 0, kQrCode},
                      Refusal{"WidthBelowOne", "abc", 0.9, 100, kQrCode},
                      Refusal{"Width5121", "abc", 5121, 100, kQrCode},
                      Refusal{"Height5121", "abc", 100, 5121, kCode128},
                      Refusal{"NegativeWidth", "abc", -5, 100, kQrCode},
                      Refusal{"NaNWidth", "abc", std::numeric_limits<double>::quiet_NaN(), 100, kQrCode},
                      Refusal{"HugeHeight", "abc", 100, 1e300, kQrCode},
                      Refusal{"EmptyText", "", 100, 100, kQrCode}, Refusal{"NullText", "null", 100, 100, kQrCode},
                      Refusal{"AngleNullText", "<null>", 100, 100, kQrCode},
                      Refusal{"ParenNullText", "(null)", 100, 100, kQrCode},
                      Refusal{"Text2954", std::string(2954, '1'), 100, 100, kQrCode},
                      // 2952 units + one character outside the BMP (two units).
                      Refusal{"Text2954Units", std::string(2952, '1') + "\xF0\x9F\x98\x80", 100, 100, kQrCode},
                      // The limits come before the format: no error even for a
                      // format that does not exist.
                      Refusal{"SizeBeforeFormat", "abc", 0, 100, 3},
                      Refusal{"TextBeforeFormat", "", 100, 100, 3},
                      Refusal{"AztecSize", "abc", 5121, 5121, kAztec}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The limits leave the error untouched; requestLimitProblem says which one
// a request broke, each in its own words, and nothing within the limits.
TEST(WriterLimits, EachLimitHasItsOwnReason) {
    struct Case {
        std::string text;
        Size size;
        const char* reason;
    };
    const Case cases[] = {
        {"abc", {0, 0}, "the size 0x0 has a side under 1 pixel (each side must be 1 to 5120)"},
        {"abc", {5121, 100}, "the size 5121x100 has a side over 5120 pixels (each side must be 1 to 5120)"},
        {"abc", {100, 0.9}, "the size 100x0.9 has a side under 1 pixel (each side must be 1 to 5120)"},
        {"", {100, 100}, "the text is empty"},
        {"null", {100, 100}, "the text \"null\" counts as empty"},
        {"(null)", {100, 100}, "the text \"(null)\" counts as empty"},
        {std::string(2954, '1'), {100, 100}, "the text is too long: 2954 characters (UTF-16 units), at most 2953"},
    };
    std::set<std::string> seen;
    for (const Case& c : cases) {
        const std::string why = ZovMultiFormatWriter::requestLimitProblem(c.text, c.size);
        EXPECT_EQ(why, c.reason);
        EXPECT_TRUE(seen.insert(why).second) << why;
        EXPECT_EQ(create(c.text, c.size.width, c.size.height, kQrCode, nullptr), nullptr) << why;
    }
    EXPECT_EQ(ZovMultiFormatWriter::requestLimitProblem("abc", {5120, 1}), "");
    EXPECT_EQ(ZovMultiFormatWriter::requestLimitProblem(std::string(2953, '1'), {1.5, 100}), "");
}

TEST(WriterLimits, LargestSizeAndLongestTextAccepted) {
    Error error = kSentinel;
    UIImagePtr big = create("5120", 5120, 5120, kQrCode, &error);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->width(), 5120);
    EXPECT_EQ(big->height(), 5120);
    EXPECT_EQ(error, kSentinel);

    // Sizes are truncated: 88.9 x 5120.99 is 88 x 5120, the narrowest
    // Code 128 of "ABC" (68 modules and 10 of quiet zone on each side).
    UIImagePtr thin = create("ABC", 88.9, 5120.99, kCode128, &error);
    ASSERT_NE(thin, nullptr);
    EXPECT_EQ(thin->width(), 88);
    EXPECT_EQ(thin->height(), 5120);

    // 2953 characters pass the length check (QR Code holds 2953 digits).
    UIImagePtr longest = create(std::string(2953, '7'), 400, 400, kQrCode, &error);
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(error, kSentinel);
    // 2951 digits and a character outside the BMP are 2953 UTF-16 units.
    UIImagePtr units = create(std::string(2951, '7') + "\xF0\x9F\x98\x80", 400, 400, kQrCode, &error);
    EXPECT_NE(units, nullptr);
    EXPECT_EQ(error, kSentinel);
}

// ---- refusals with the error ---------------------------------------------------

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct Refused {
    const char* name;
    std::string text;
    int format;
    std::string reason;  // a part of the description that says what was wrong
};

// Readable in test listings and failure messages.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class WriterErrorTest : public ::testing::TestWithParam<Refused> {};

// The writer's error (domain, code and the description's start as ever),
// and behind "Parameter error: " what was wrong: a bare "Parameter error"
// told the user nothing.
TEST_P(WriterErrorTest, NothingAndTheWriterErrorWithTheReason) {
    const Refused& r = GetParam();
    Error error = kSentinel;
    EXPECT_EQ(create(r.text, 300, 200, r.format, &error), nullptr);
    EXPECT_EQ(error.domain, "writer");
    EXPECT_EQ(error.code, -101);
    EXPECT_EQ(error.description.rfind("Parameter error: ", 0), 0u) << error.description;
    EXPECT_NE(error.description.find(r.reason), std::string::npos) << error.description;
    // Without a place the error is dropped (and nothing is written through
    // the null pointer).
    EXPECT_EQ(create(r.text, 300, 200, r.format, nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WriterErrorTest,
    ::testing::Values(
        // Text checks of the formats.
        Refused{"Code39LowerCase", "ABCd", kCode39, "Code 39 cannot hold 'd'"},
        Refused{"Code39Ampersand", "A&B", kCode39, "Code 39 cannot hold '&'"},
        Refused{"Code39Colon", "A:B", kCode39, "cannot hold ':'"}, Refused{"Code39At", "A@B", kCode39, "'@'"},
        Refused{"Code39Bracket", "A[B", kCode39, "'['"}, Refused{"Code39NonAscii", "A\xC3\xA9", kCode39, "U+00E9"},
        Refused{"Code93LowerCase", "abc", kCode93, "Code 93 cannot hold 'a'"},
        Refused{"Code93Ampersand", "&", kCode93, "'&'"},
        Refused{"Ean13LeadingZero", "012345678905", kEan13, "starts with 0 is a UPC-A"},
        Refused{"Pdf417FullWidthComma", "a\xEF\xBC\x8C" "b", kPdf417, "full-width punctuation"},
        Refused{"Pdf417Brace", "{x}", kPdf417, "'{'"}, Refused{"Pdf417Tilde", "a~b", kPdf417, "'~'"},
        Refused{"Pdf417ChineseWithFullStop", "\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82", kPdf417, "PDF417"},
        // Format values that are not one of the thirteen bits.
        Refused{"TwoBits", "123", 3, "the format 3 is not one of the thirteen"},
        Refused{"Zero", "123", 0, "the format 0"}, Refused{"Bit8192", "123", 8192, "the format 8192"},
        Refused{"AllFormats", "123", 8191, "the format 8191"}, Refused{"Negative", "123", -1024, "the format -1024"},
        // Texts the formats' digit rules refuse, and the encoder's refusals.
        Refused{"Ean13Letters", "59012341234A", kEan13, "EAN-13 takes digits only (12 digits, or 13 with the check digit); the text holds 'A'"},
        Refused{"Ean13TooShort", "59012", kEan13, "EAN-13 takes 12 digits, or 13 with the check digit; the text has 5 digits"},
        Refused{"Ean13BadCheckDigit", "5901234123450", kEan13,
                "wrong EAN-13 check digit 0: the check digit of 590123412345 is 7"},
        Refused{"Ean8TooLong", "123456789", kEan8, "the text has 9 digits"},
        Refused{"Ean8BadCheckDigit", "96385075", kEan8, "wrong EAN-8 check digit 5: the check digit of 9638507 is 4"},
        Refused{"UpcABadCheckDigit", "036000291453", kUpcA, "wrong UPC-A check digit 3: the check digit of 03600029145 is 2"},
        Refused{"UpcEBadCheckDigit", "01234566", kUpcE, "wrong UPC-E check digit 6: the check digit of 0123456 is 5"},
        Refused{"UpcATooShort", "1234", kUpcA, "UPC-A takes 11 digits, or 12 with the check digit"},
        Refused{"UpcELetters", "01234A5", kUpcE, "the text holds 'A'"},
        // UPC-E has the number systems 0 and 1 only; the encoder would make
        // any other first digit a 0 and write another number.
        Refused{"UpcENumberSystem2", "2123456", kUpcE, "UPC-E has the number systems 0 and 1 only; the text starts with 2"},
        Refused{"UpcENumberSystem3", "3123456", kUpcE, "the text starts with 3"},
        Refused{"UpcENumberSystem9", "9123456", kUpcE, "the text starts with 9"},
        Refused{"UpcENumberSystem2WithCheck", "21234565", kUpcE, "the text starts with 2"},
        Refused{"UpcENumberSystem2OtherCheck", "21234569", kUpcE, "the text starts with 2"},
        Refused{"UpcENumberSystem1BadCheckDigit", "11234565", kUpcE,
                "wrong UPC-E check digit 5: the check digit of 1123456 is 2"},
        Refused{"ItfOddLength", "12345", kItf, "ITF takes an even number of digits; the text has 5"},
        Refused{"ItfLetters", "12AB", kItf, "ITF takes digits only; the text holds 'A'"},
        // Shorter than the ITF reader's lengths: it would never read back.
        Refused{"ItfTwoDigits", "12", kItf, "ITF takes at least 6 digits"},
        Refused{"ItfFourDigits", "1234", kItf, "ITF takes at least 6 digits (shorter ones are not read back); the text has 4"},
        Refused{"CodabarBadCharacter", "12x4", kCodabar, "Codabar cannot hold this text (the encoder says: Error"},
        Refused{"CodabarOneGuard", "A1234", kCodabar, "has one at one end only"},
        Refused{"Code128BeyondLatin1", "\xE4\xBD\xA0", kCode128, "Code 128 cannot hold this text (the encoder says: Error"},
        Refused{"QrTooLong", std::string(2953, 'a') + "", kQrCode,
                "QR Code cannot hold this text (the encoder says: Error 561: Input too long"},
        // 2953 characters of two UTF-8 bytes each: more bytes than Aztec holds.
        Refused{"AztecTooLong", repeated("\xC3\xA9", 2953), kAztec, "Aztec cannot hold this text (the encoder says: Error"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// ---- text checks ---------------------------------------------------------------

TEST(WriterTextChecks, Code93Alphabet) {
    // Accepted: control characters, blank, '!'..'/' but '&', digits, capitals.
    std::string accepted;
    for (int c = 1; c <= 'Z'; ++c)
        if (c != '&' && !(c >= ':' && c <= '@')) accepted.push_back(static_cast<char>(c));
    EXPECT_TRUE(ZovMultiFormatWriter::convertToCode93(accepted));
    EXPECT_TRUE(ZovMultiFormatWriter::convertToCode93(""));
    for (int c = 1; c < 128; ++c) {
        const bool ok = c != '&' && !(c >= ':' && c <= '@') && c <= 'Z';
        EXPECT_EQ(ZovMultiFormatWriter::convertToCode93(std::string("A") + static_cast<char>(c)), ok) << c;
    }
    EXPECT_FALSE(ZovMultiFormatWriter::convertToCode93("\xC3\x89"));  // É
}

TEST(WriterTextChecks, Ean13) {
    EXPECT_TRUE(ZovMultiFormatWriter::convertToEan13(""));
    EXPECT_FALSE(ZovMultiFormatWriter::convertToEan13("0"));
    EXPECT_FALSE(ZovMultiFormatWriter::convertToEan13("0590123412345"));
    EXPECT_TRUE(ZovMultiFormatWriter::convertToEan13("590123412345"));
    EXPECT_TRUE(ZovMultiFormatWriter::convertToEan13("x0"));
}

TEST(WriterTextChecks, Pdf417RefusesEachListedCharacter) {
    const char* refused[] = {"\xE3\x80\x81", "\xEF\xBC\x9A", "\xEF\xBC\x9B", "\xEF\xBC\x88", "\xEF\xBC\x89",
                             "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE3\x80\x82", "\xEF\xBC\x8C", "\xEF\xBC\x9F",
                             "\xEF\xBC\x81", "\xE3\x80\x90", "\xE3\x80\x91", "{",            "}",
                             "|",            "~",            "\xE3\x80\x8A", "\xE3\x80\x8B"};
    for (const char* c : refused) {
        EXPECT_FALSE(ZovMultiFormatWriter::convertToPDF417(std::string("ab") + c + "cd")) << c;
        EXPECT_FALSE(ZovMultiFormatWriter::convertToPDF417(c)) << c;
    }
    // Their ASCII look-alikes are fine.
    EXPECT_TRUE(ZovMultiFormatWriter::convertToPDF417("a,b.c;d:e(f)g?h!i\"j[k]l<m>"));
    EXPECT_TRUE(ZovMultiFormatWriter::convertToPDF417("\xE4\xBD\xA0\xE5\xA5\xBD"));
    EXPECT_TRUE(ZovMultiFormatWriter::convertToPDF417(""));
}

TEST(WriterTextChecks, ChineseCharacters) {
    EXPECT_FALSE(ZovMultiFormatWriter::convertChineseCharacters("abc"));
    EXPECT_FALSE(ZovMultiFormatWriter::convertChineseCharacters(""));
    EXPECT_TRUE(ZovMultiFormatWriter::convertChineseCharacters("a\xE4\xB8\x80"));  // U+4E00
    EXPECT_TRUE(ZovMultiFormatWriter::convertChineseCharacters("\xE9\xBE\xA5"));   // U+9FA5
    EXPECT_FALSE(ZovMultiFormatWriter::convertChineseCharacters("\xE9\xBE\xA6"));  // U+9FA6
    EXPECT_FALSE(ZovMultiFormatWriter::convertChineseCharacters("\xE3\x81\x82"));  // hiragana

    EXPECT_TRUE(ZovMultiFormatWriter::isChinese("\xE4\xBD\xA0\xE5\xA5\xBD"));
    EXPECT_FALSE(ZovMultiFormatWriter::isChinese("\xE4\xBD\xA0 \xE5\xA5\xBD"));
    EXPECT_FALSE(ZovMultiFormatWriter::isChinese(""));
    EXPECT_FALSE(ZovMultiFormatWriter::isChinese("\xE9\xBE\xA6"));
}

TEST(WriterTextChecks, Unicode2ISO88591) {
    // "é" is C3 A9 in UTF-8: two ISO-8859-1 characters, "Ã" and "©".
    EXPECT_EQ(ZovMultiFormatWriter::unicode2ISO88591("\xC3\xA9"), "\xC3\x83\xC2\xA9");
    EXPECT_EQ(ZovMultiFormatWriter::unicode2ISO88591("abc"), "abc");
    EXPECT_EQ(ZovMultiFormatWriter::unicode2ISO88591(""), "");
}

TEST(WriterTextChecks, ConvertWriterCodeError) {
    Error error = kSentinel;
    ZovMultiFormatWriter::convertWriterCodeError(&error);
    EXPECT_EQ(error, kWriterError);
    ZovMultiFormatWriter::convertWriterCodeError(nullptr);  // no place: nothing happens
}

// ---- pictures ------------------------------------------------------------------

struct Sample {
    int format;
    std::string text;
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> all{
        {kAztec, "Aztec 123"},        {kCodabar, "40156"},          {kCode39, "CODE39-TEST"},
        {kCode93, "CODE 93"},         {kCode128, "HELLO-128"},      {kDataMatrix, "Data Matrix"},
        {kEan8, "9638507"},           {kEan13, "590123412345"},     {kItf, "12345678"},
        {kPdf417, "PDF417 sample"},   {kQrCode, "QR sample"},       {kUpcA, "03600029145"},
        {kUpcE, "0123456"},
    };
    return all;
}

TEST(WriterPictures, EveryFormatGivesExactlyTheRequestedSize) {
    const Size sizes[] = {{400, 300}, {301, 333}, {1000, 120}, {250.7, 200.2}};
    for (const Sample& s : samples()) {
        for (const Size& size : sizes) {
            Error error = kSentinel;
            UIImagePtr img = ZovMultiFormatWriter::createCodeWithString(s.text, size, s.format, &error);
            ASSERT_NE(img, nullptr) << s.format << " " << size.width << "x" << size.height;
            EXPECT_EQ(img->width(), static_cast<int>(size.width)) << s.format;
            EXPECT_EQ(img->height(), static_cast<int>(size.height)) << s.format;
            EXPECT_TRUE(blackAndWhite(*img)) << s.format;
            EXPECT_EQ(error, kSentinel) << s.format;
        }
    }
}

TEST(WriterPictures, QrCodeWholeModulesCentredWithQuietZone) {
    // "hello" in QR Code with its ECI is version 1 (21 modules); with the
    // 4-module quiet zone 29 modules, so 7 pixels per module in 210 x 250:
    // 147 pixels, 31 (32) pixels left (right) and 51 (52) top (bottom).
    UIImagePtr img = create("hello", 210, 250, kQrCode, nullptr);
    ASSERT_NE(img, nullptr);
    const zovtest::GreyImage g = toGrey(*img);
    zovtest::RenderOptions opt;
    opt.inputMode = zovtest::InputMode::Utf8;
    opt.eci = 26;
    const zovtest::RenderedSymbol ref = zintMatrix(zovtest::Symbology::QrCode, "hello", opt);
    ASSERT_EQ(ref.modulesWide, 21);
    EXPECT_EQ(readGrid(g, 31, 51, 7, 7, 21, 21), ref.matrix);
    // The finder pattern's corner module starts exactly at (31, 51).
    EXPECT_EQ(g.at(30, 51), 255);
    EXPECT_EQ(g.at(31, 51), 0);
    EXPECT_EQ(g.at(31, 50), 255);
    EXPECT_EQ(g.at(31 + 147 - 1, 51), 0);
    EXPECT_EQ(g.at(31 + 147, 51), 255);
    // Nothing dark in the quiet zone.
    for (int x = 0; x < 210; ++x) EXPECT_EQ(g.at(x, 50), 255);
}

TEST(WriterPictures, DataMatrixIsSquareAndCarriesTheUtf8Bytes) {
    // The text goes in as its UTF-8 bytes, one ISO-8859-1 character each,
    // and only square symbols are used.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e, Data Matrix with a longer text";
    UIImagePtr img = create(text, 600, 600, kDataMatrix, nullptr);
    ASSERT_NE(img, nullptr);
    zovtest::RenderOptions opt;
    opt.inputMode = zovtest::InputMode::Bytes;
    opt.dataMatrixShape = zovtest::DataMatrixShape::Square;
    const zovtest::RenderedSymbol ref = zintMatrix(zovtest::Symbology::DataMatrix, text, opt);
    ASSERT_EQ(ref.modulesWide, ref.matrixRows);  // square
    const int n = ref.modulesWide, total = n + 4;
    const int scale = 600 / total;
    const int left = (600 - n * scale) / 2;
    EXPECT_EQ(readGrid(toGrey(*img), left, left, scale, scale, n, n), ref.matrix);
}

TEST(WriterPictures, Pdf417ChineseTextIsUtf8WithEci) {
    const std::string text = "PDF417 \xE4\xBD\xA0\xE5\xA5\xBD";
    UIImagePtr img = create(text, 900, 400, kPdf417, nullptr);
    ASSERT_NE(img, nullptr);
    zovtest::RenderOptions opt;
    opt.inputMode = zovtest::InputMode::Utf8;
    opt.eci = 26;
    const zovtest::RenderedSymbol ref = zintMatrix(zovtest::Symbology::Pdf417, text, opt);
    const int cols = ref.modulesWide, rows = ref.matrixRows;
    // Each codeword row is 3 modules high; 2-module quiet zone.
    const int scale = std::min(900 / (cols + 4), 400 / (rows * 3 + 4));
    ASSERT_GE(scale, 1);
    const int left = (900 - cols * scale) / 2, top = (400 - rows * 3 * scale) / 2;
    EXPECT_EQ(readGrid(toGrey(*img), left, top, scale, 3.0 * scale, cols, rows), ref.matrix);

    // Without Chinese characters there is no UTF-8 ECI.
    const std::string plain = "PDF417 plain text";
    UIImagePtr img2 = create(plain, 900, 400, kPdf417, nullptr);
    ASSERT_NE(img2, nullptr);
    const zovtest::RenderedSymbol ref2 = zintMatrix(zovtest::Symbology::Pdf417, plain);
    const int scale2 = std::min(900 / (ref2.modulesWide + 4), 400 / (ref2.matrixRows * 3 + 4));
    const int left2 = (900 - ref2.modulesWide * scale2) / 2, top2 = (400 - ref2.matrixRows * 3 * scale2) / 2;
    EXPECT_EQ(readGrid(toGrey(*img2), left2, top2, scale2, 3.0 * scale2, ref2.modulesWide, ref2.matrixRows),
              ref2.matrix);
}

TEST(WriterPictures, Pdf417KeepsCharactersBeyondLatin1) {
    // Text outside ISO-8859-1 without Chinese characters: the encoder adds
    // the ECI of a character set that holds it rather than losing it, the
    // same symbol Zint makes from the UTF-8 text by itself.
    const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
    Error error = kSentinel;
    UIImagePtr img = create(text, 900, 400, kPdf417, &error);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(error, kSentinel);
    zovtest::RenderOptions opt;
    opt.inputMode = zovtest::InputMode::Utf8;
    const zovtest::RenderedSymbol ref = zintMatrix(zovtest::Symbology::Pdf417, text, opt);
    EXPECT_FALSE(ref.warning.empty());  // Zint reports the ECI it added
    const int scale = std::min(900 / (ref.modulesWide + 4), 400 / (ref.matrixRows * 3 + 4));
    const int left = (900 - ref.modulesWide * scale) / 2, top = (400 - ref.matrixRows * 3 * scale) / 2;
    EXPECT_EQ(readGrid(toGrey(*img), left, top, scale, 3.0 * scale, ref.modulesWide, ref.matrixRows), ref.matrix);
}

TEST(WriterPictures, Code39FullAsciiOnlyWhenNeeded) {
    // Characters the Code 39 check accepts but the basic alphabet lacks
    // ('!', '*', control characters) take the full-ASCII encoding; a NUL
    // byte is not mistaken for one of the basic punctuation characters.
    Error error = kSentinel;
    EXPECT_NE(create("HELLO!", 600, 100, kCode39, &error), nullptr);
    EXPECT_NE(create(std::string("A\x01" "B"), 600, 100, kCode39, &error), nullptr);
    EXPECT_NE(create(std::string("A\0B", 3), 600, 100, kCode39, &error), nullptr);
    EXPECT_EQ(error, kSentinel);
    UIImagePtr basic = create("HELLO", 600, 100, kCode39, nullptr);
    ASSERT_NE(basic, nullptr);
    const zovtest::RenderedSymbol ref = zintMatrix(zovtest::Symbology::Code39, "HELLO");
    const int scale = 600 / (ref.modulesWide + 20), left = (600 - ref.modulesWide * scale) / 2;
    EXPECT_EQ(readGrid(toGrey(*basic), left, 0, scale, 1, ref.modulesWide, 1), ref.matrix);
}

// Aztec is drawn like the other symbols, with whole pixels per module,
// centred: stretched by a factor between whole pixels it often did not read
// back. (A departure from stretching each axis to the size.)
TEST(WriterPictures, AztecHasWholePixelModulesCentredNotStretched) {
    const std::string text = "Aztec \xC3\xA9t\xC3\xA9";
    Error error = kSentinel;
    UIImagePtr img = create(text, 500, 260, kAztec, &error);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(error, kSentinel);
    EXPECT_EQ(img->width(), 500);
    EXPECT_EQ(img->height(), 260);
    // The UTF-8 bytes as they are, a 2-module quiet zone, square modules.
    const zovtest::RenderedSymbol ref = zintMatrix(zovtest::Symbology::Aztec, text);
    const int n = ref.modulesWide;
    const int scale = 260 / (n + 4);
    const int left = (500 - n * scale) / 2, top = (260 - n * scale) / 2;
    EXPECT_EQ(readGrid(toGrey(*img), left, top, scale, scale, n, n), ref.matrix);

    // The Aztec path itself still stretches each axis on its own, and
    // refuses nonsense sizes quietly.
    UIImagePtr direct = ZovMultiFormatWriter::aztecForcontent(text, 500.7f, 260.2f);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->width(), 500);
    EXPECT_EQ(direct->height(), 260);
    const double cellW = 500.0 / (n + 4), cellH = 260.0 / (n + 4);
    EXPECT_EQ(readGrid(toGrey(*direct), 2 * cellW, 2 * cellH, cellW, cellH, n, n), ref.matrix);
    EXPECT_EQ(ZovMultiFormatWriter::aztecForcontent(text, 0.5f, 100), nullptr);
}

TEST(WriterPictures, LinearBarsRunTheFullHeight) {
    UIImagePtr img = create("HELLO-128", 400, 120, kCode128, nullptr);
    ASSERT_NE(img, nullptr);
    const zovtest::GreyImage g = toGrey(*img);
    for (int x = 0; x < g.width; ++x)
        for (int y = 1; y < g.height; ++y) ASSERT_EQ(g.at(x, y), g.at(x, 0)) << x << "," << y;
    const zovtest::RenderedSymbol ref = zintMatrix(zovtest::Symbology::Code128, "HELLO-128");
    const int n = ref.modulesWide;
    const int scale = 400 / (n + 20);
    ASSERT_GE(scale, 1);
    const int left = (400 - n * scale) / 2;
    EXPECT_EQ(readGrid(g, left, 0, scale, 1, n, 1), std::vector<std::uint8_t>(ref.matrix.begin(), ref.matrix.begin() + n));
    // At least 10 modules of white on both sides.
    for (int x = 0; x < left; ++x) EXPECT_EQ(g.at(x, 0), 255);
    EXPECT_GE(left, 10 * scale);
}

// ---- round trips ---------------------------------------------------------------

TEST(WriterRoundTrip, QrCodeThroughThePublicDecoder) {
    const std::string texts[] = {"https://example.com/a?b=c", "Gr\xC3\xBC\xC3\x9F" "e \xE4\xBD\xA0\xE5\xA5\xBD",
                                 "1234567890", "MIXED case 123 !?"};
    for (const std::string& text : texts) {
        UIImagePtr img = create(text, 300, 300, kQrCode, nullptr);
        ASSERT_NE(img, nullptr);
        ResultDictPtr result = ZovBitMap::bitMapForImage(img, ZovScanOptions::createWithScanFormatType(1024, true));
        ASSERT_NE(result, nullptr) << text;
        EXPECT_EQ(result->getString("text"), text);
        EXPECT_EQ(result->getString("formatValue"), "QR_CODE");
    }
}

struct OneDCase {
    const char* name;
    int format;
    std::string text;
    std::string decoded;
    zxing::BarcodeFormat zxingFormat;
};

// Readable in test listings and failure messages.
void PrintTo(const OneDCase& c, std::ostream* os) { *os << c.name; }

zxing::Ref<zxing::Reader> readerFor(int format) {
    using namespace zxing::oned;
    switch (format) {
        case kCodabar: return zxing::Ref<zxing::Reader>(new CodaBarReader());
        case kCode39: return zxing::Ref<zxing::Reader>(new Code39Reader());
        case kCode93: return zxing::Ref<zxing::Reader>(new Code93Reader());
        case kCode128: return zxing::Ref<zxing::Reader>(new Code128Reader());
        case kEan8: return zxing::Ref<zxing::Reader>(new EAN8Reader());
        case kEan13: return zxing::Ref<zxing::Reader>(new EAN13Reader());
        case kItf: return zxing::Ref<zxing::Reader>(new ITFReader());
        case kUpcA: return zxing::Ref<zxing::Reader>(new UPCAReader());
        case kUpcE: return zxing::Ref<zxing::Reader>(new UPCEReader());
        default: return zxing::Ref<zxing::Reader>();
    }
}

std::optional<std::string> decodeOneD(int format, const platform::UIImage& img, zxing::BarcodeFormat& got) {
    const zovtest::GreyImage g = toGrey(img);
    try {
        auto buffer = zovtest::toSmartArray(g);
        zxing::Ref<zxing::LuminanceSource> source(
            new zxing::PlanarYUVLuminanceSource(buffer, g.width, g.height, 0, 0, g.width, g.height, false));
        zxing::Ref<zxing::Binarizer> binarizer(new zxing::GlobalHistogramBinarizer(source));
        zxing::Ref<zxing::BinaryBitmap> bitmap(new zxing::BinaryBitmap(binarizer));
        zxing::Ref<zxing::Reader> reader = readerFor(format);
        zxing::Ref<zxing::Result> r = reader->decode(bitmap, zxing::DecodeHints());
        if (r.empty() || r->getText().empty()) return std::nullopt;
        got = r->getBarcodeFormat();
        return r->getText()->getText();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

class WriterOneDRoundTrip : public ::testing::TestWithParam<OneDCase> {};

TEST_P(WriterOneDRoundTrip, DecodesToTheText) {
    const OneDCase& c = GetParam();
    for (const Size size : {Size{600, 100}, Size{333, 80}}) {
        UIImagePtr img = ZovMultiFormatWriter::createCodeWithString(c.text, size, c.format, nullptr);
        ASSERT_NE(img, nullptr);
        zxing::BarcodeFormat got = zxing::NONE;
        const std::optional<std::string> text = decodeOneD(c.format, *img, got);
        ASSERT_TRUE(text.has_value()) << size.width;
        EXPECT_EQ(*text, c.decoded);
        EXPECT_EQ(got, c.zxingFormat);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WriterOneDRoundTrip,
    ::testing::Values(OneDCase{"Ean13", kEan13, "590123412345", "5901234123457", zxing::EAN_13},
                      OneDCase{"Ean13WithCheck", kEan13, "5901234123457", "5901234123457", zxing::EAN_13},
                      OneDCase{"Ean8", kEan8, "9638507", "96385074", zxing::EAN_8},
                      OneDCase{"Ean8WithCheck", kEan8, "96385074", "96385074", zxing::EAN_8},
                      OneDCase{"UpcA", kUpcA, "03600029145", "036000291452", zxing::UPC_A},
                      OneDCase{"UpcAWithCheck", kUpcA, "036000291452", "036000291452", zxing::UPC_A},
                      OneDCase{"UpcE", kUpcE, "0123456", "01234565", zxing::UPC_E},
                      OneDCase{"UpcEWithCheck", kUpcE, "01234565", "01234565", zxing::UPC_E},
                      // Number system 1 stays 1 (it was written as 0 before).
                      OneDCase{"UpcENumberSystem1", kUpcE, "1123456", "11234562", zxing::UPC_E},
                      OneDCase{"UpcENumberSystem1WithCheck", kUpcE, "11234562", "11234562", zxing::UPC_E},
                      OneDCase{"Code128", kCode128, "HELLO-128 abc", "HELLO-128 abc", zxing::CODE_128},
                      OneDCase{"Code39", kCode39, "CODE39-TEST", "CODE39-TEST", zxing::CODE_39},
                      OneDCase{"Code93", kCode93, "CODE 93", "CODE 93", zxing::CODE_93},
                      OneDCase{"Codabar", kCodabar, "40156", "A40156A", zxing::CODABAR},
                      OneDCase{"CodabarOwnGuards", kCodabar, "b40156d", "B40156D", zxing::CODABAR},
                      OneDCase{"Itf", kItf, "12345678", "12345678", zxing::ITF},
                      OneDCase{"ItfShortest", kItf, "123456", "123456", zxing::ITF}),
    [](const ::testing::TestParamInfo<OneDCase>& info) { return std::string(info.param.name); });

// Every EAN/UPC format with and without its check digit, read back by the
// public decoder looking for all formats: the symbol must be of the format
// asked for and carry the digits given (plus the check digit).
struct EanUpcCase {
    const char* name;
    int format;
    std::string text;
    std::string decoded;
    const char* formatName;
};

// Readable in test listings and failure messages.
void PrintTo(const EanUpcCase& c, std::ostream* os) { *os << c.name; }

class WriterEanUpcRoundTrip : public ::testing::TestWithParam<EanUpcCase> {};

TEST_P(WriterEanUpcRoundTrip, SameDigitsAndFormat) {
    const EanUpcCase& c = GetParam();
    Error error = kSentinel;
    UIImagePtr img = create(c.text, 400, 150, c.format, &error);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(error, kSentinel);
    ResultDictPtr result = ZovBitMap::bitMapForImage(img, ZovScanOptions::createWithScanFormatType(0, true));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getString("text"), c.decoded);
    EXPECT_EQ(result->getString("formatValue"), c.formatName);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WriterEanUpcRoundTrip,
    ::testing::Values(EanUpcCase{"Ean8", kEan8, "9638507", "96385074", "EAN_8"},
                      EanUpcCase{"Ean8WithCheck", kEan8, "96385074", "96385074", "EAN_8"},
                      EanUpcCase{"Ean8Other", kEan8, "5512345", "55123457", "EAN_8"},
                      EanUpcCase{"Ean8OtherWithCheck", kEan8, "55123457", "55123457", "EAN_8"},
                      EanUpcCase{"Ean13", kEan13, "590123412345", "5901234123457", "EAN_13"},
                      EanUpcCase{"Ean13WithCheck", kEan13, "5901234123457", "5901234123457", "EAN_13"},
                      EanUpcCase{"UpcA", kUpcA, "03600029145", "036000291452", "UPC_A"},
                      EanUpcCase{"UpcAWithCheck", kUpcA, "036000291452", "036000291452", "UPC_A"},
                      EanUpcCase{"UpcE", kUpcE, "0123456", "01234565", "UPC_E"},
                      EanUpcCase{"UpcEWithCheck", kUpcE, "01234565", "01234565", "UPC_E"},
                      EanUpcCase{"UpcENumberSystem1", kUpcE, "1123456", "11234562", "UPC_E"},
                      EanUpcCase{"UpcENumberSystem1WithCheck", kUpcE, "11234562", "11234562", "UPC_E"}),
    [](const ::testing::TestParamInfo<EanUpcCase>& info) { return std::string(info.param.name); });

// ---- the smallest size -----------------------------------------------------------

// Each format's smallest picture for a sample text: one pixel per module
// with the quiet zone (4 modules for QR Code, 2 for Data Matrix, PDF417 and
// Aztec, 10 on each side of a linear symbol), and at least the 30 pixels on
// a side that the decoder needs. PDF417 rows are 3 modules high.
struct SmallestCase {
    const char* name;
    int format;
    std::string text;
    int width, height;
};

void PrintTo(const SmallestCase& c, std::ostream* os) { *os << c.name; }

// True when the picture shows every module of Zint's symbol: whole pixels
// per module (quiet zone `q`, rows `rowHeight` modules high), or stretched.
bool showsEveryModule(const platform::UIImage& img, const zovtest::RenderedSymbol& ref, int q, int rowHeight,
                      bool stretched) {
    const int n = ref.modulesWide, rows = ref.matrixRows;
    const int w = img.width(), h = img.height();
    if (stretched) {
        const double cellW = static_cast<double>(w) / (n + 2 * q), cellH = static_cast<double>(h) / (rows + 2 * q);
        return readGrid(toGrey(img), q * cellW, q * cellH, cellW, cellH, n, rows) == ref.matrix;
    }
    const int scale = std::min(w / (n + 2 * q), h / (rows * rowHeight + 2 * q));
    if (scale < 1) return false;
    const int left = (w - n * scale) / 2, top = (h - rows * rowHeight * scale) / 2;
    return readGrid(toGrey(img), left, top, scale, static_cast<double>(rowHeight) * scale, n, rows) == ref.matrix;
}

// The position of a format bit in the public format mask.
int formatIndex(int bit) {
    int index = 0;
    while (bit > 1) {
        bit >>= 1;
        ++index;
    }
    return index;
}

// Read back through the public decoder, as an application would; the
// symbologies without a reader here are compared module by module with
// Zint's symbol.
bool readsBack(const SmallestCase& c, const platform::UIImage& img) {
    zovtest::RenderOptions opt;
    switch (c.format) {
        case kDataMatrix:
            opt.inputMode = zovtest::InputMode::Bytes;
            opt.dataMatrixShape = zovtest::DataMatrixShape::Square;
            return showsEveryModule(img, zintMatrix(zovtest::Symbology::DataMatrix, c.text, opt), 2, 1, false);
        case kPdf417: return showsEveryModule(img, zintMatrix(zovtest::Symbology::Pdf417, c.text), 2, 3, false);
        default: {
            // Every format, as the tool decodes by default: the symbol must
            // come back as the format it was made in.
            ResultDictPtr result = ZovBitMap::bitMapForImage(std::make_shared<const platform::UIImage>(img),
                                                             ZovScanOptions::createWithScanFormatType(0, true));
            return result != nullptr && result->getString("text") == c.text &&
                   result->getString("formatValue") == zxing::barcodeFormatName(formatIndex(c.format));
        }
    }
}

class WriterSmallestSize : public ::testing::TestWithParam<SmallestCase> {};

TEST_P(WriterSmallestSize, RefusedBelowWithTheSmallestSizeNamedAndReadableAtIt) {
    const SmallestCase& c = GetParam();
    const std::string named = "the smallest size is " + std::to_string(c.width) + "x" + std::to_string(c.height);

    Error error = kSentinel;
    UIImagePtr img = create(c.text, c.width, c.height, c.format, &error);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(error, kSentinel);
    EXPECT_TRUE(readsBack(c, *img));

    // One pixel less on either side is refused with the writer error.
    const Size below[] = {{c.width - 1.0, static_cast<double>(c.height)}, {static_cast<double>(c.width), c.height - 1.0},
                          {1, 1}};
    for (const Size& size : below) {
        if (size.width < 1 || size.height < 1) continue;
        error = kSentinel;
        EXPECT_EQ(create(c.text, size.width, size.height, c.format, &error), nullptr) << size.width << "x" << size.height;
        EXPECT_EQ(error.domain, "writer");
        EXPECT_EQ(error.code, -101);
        EXPECT_EQ(error.description.rfind("Parameter error", 0), 0u) << error.description;
        EXPECT_NE(error.description.find(named), std::string::npos) << error.description;
        EXPECT_EQ(create(c.text, size.width, size.height, c.format, nullptr), nullptr);
    }

    // Larger sizes read back too: twice the smallest, and a tall or wide one.
    for (const Size& size : {Size{2.0 * c.width, 2.0 * c.height}, Size{c.width + 7.0, 3.0 * c.height + 5}}) {
        UIImagePtr bigger = create(c.text, size.width, size.height, c.format, nullptr);
        ASSERT_NE(bigger, nullptr);
        EXPECT_TRUE(readsBack(c, *bigger)) << size.width << "x" << size.height;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WriterSmallestSize,
    ::testing::Values(SmallestCase{"QrCode", kQrCode, "hello", 30, 30},  // 29 modules, but 30 for the decoder
                      SmallestCase{"QrCodeVersion4", kQrCode, std::string(60, 'x'), 41, 41},
                      SmallestCase{"DataMatrix", kDataMatrix, "Data Matrix", 30, 30},
                      SmallestCase{"DataMatrixLarge", kDataMatrix, std::string(200, 'd'), 48, 48},
                      SmallestCase{"Pdf417", kPdf417, "PDF417 sample", 107, 31},
                      // Aztec at two pixels per module, read back by the
                      // decoder (at one pixel its rings merge).
                      SmallestCase{"Aztec", kAztec, std::string(100, 'a'), 70, 70},
                      SmallestCase{"Aztec54", kAztec, std::string(54, 'A'), 54, 54},
                      SmallestCase{"Ean13", kEan13, "5901234123457", 115, 30},
                      SmallestCase{"Ean8", kEan8, "96385074", 87, 30},
                      SmallestCase{"UpcA", kUpcA, "036000291452", 115, 30},
                      SmallestCase{"UpcE", kUpcE, "01234565", 71, 30},
                      SmallestCase{"Code128", kCode128, "HELLO-128", 154, 30},
                      SmallestCase{"Code39", kCode39, "CODE39-TEST", 188, 30},
                      SmallestCase{"Code93", kCode93, "CODE 93", 120, 30},
                      SmallestCase{"Codabar", kCodabar, "A40156A", 92, 30},
                      SmallestCase{"Itf", kItf, "12345678", 101, 30}),
    [](const ::testing::TestParamInfo<SmallestCase>& info) { return std::string(info.param.name); });

TEST(WriterSmallestSize, SizesOfTheReportedFaultsAreRefused) {
    struct Case {
        int format;
        const char* text;
        int w, h;
    };
    // A 21-module QR Code in 20 x 20, EAN-13 without its quiet zone, a
    // Code 128 narrower than its bars and a Data Matrix of 5 x 5.
    for (const Case& c : {Case{kQrCode, "hello", 20, 20}, Case{kEan13, "590123412345", 95, 30},
                          Case{kCode128, "HELLO", 30, 10}, Case{kDataMatrix, "DM", 5, 5}}) {
        Error error = kSentinel;
        EXPECT_EQ(create(c.text, c.w, c.h, c.format, &error), nullptr) << c.format;
        EXPECT_EQ(error.domain, "writer");
        EXPECT_EQ(error.code, -101);
        EXPECT_NE(error.description.find("the smallest size is "), std::string::npos) << error.description;
    }
}

}  // namespace

}  // namespace api_zov_multi_format_writer_test
