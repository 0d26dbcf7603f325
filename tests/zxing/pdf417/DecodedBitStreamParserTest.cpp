// Text, byte and numeric compaction and the mode codewords, on hand-made
// codeword arrays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/pdf417/decoder/DecodedBitStreamParser.h"
#include "zxing/pdf417/decoder/PDF417ResultMetadata.h"

namespace pdf417_decoded_bit_stream_parser_test {

using namespace zxing;
using zxing::pdf417::DecodedBitStreamParser;

namespace {

// Decodes codewords padded with `pad` error-correction zeros.
std::string decodeText(std::vector<int> codewords, int pad = 2) {
    // The padding stands for error-correction codewords behind the data. The length descriptor in
    // codewords[0] counts itself but not these zeros, so a case passes only if the parser stops at
    // the descriptor and not at the end of the array.
    codewords.insert(codewords.end(), static_cast<std::size_t>(pad), 0);
    Ref<DecoderResult> r = DecodedBitStreamParser::decode(ArrayRef<int>(new Array<int>(codewords)), "1");
    EXPECT_TRUE(r->getRawBytes().empty());
    return r->getText()->getText();
}

// One row of the table: the codewords start with the length descriptor, and text is the whole
// expected output. A text codeword packs two values as first * 30 + second, so 1 is the pair 0, 1
// and gives "AB".
struct ParseCase {
    std::string name;
    std::vector<int> codewords;
    std::string text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure message instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class DecodedBitStreamParserCaseTest : public ::testing::TestWithParam<ParseCase> {};

}  // namespace

TEST_P(DecodedBitStreamParserCaseTest, Decodes) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(decodeText(c.codewords), c.text);
}

// In NumericGroup, 1 * 900 + 223 = 1123, and dropping the leading 1 leaves "123". Five codewords
// after 924 are base-900 digits of six bytes. After 901 the same five decode as a group only when
// more data follows; at the end each is a single byte, cut to 8 bits: 326 - 256 = 70, or 0x46. In
// LowerThenAlphaShift, 27 first latches to lower case and then, already there, shifts one letter
// to upper case. Codeword 928 ends the output after text but is stepped over at the start.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodedBitStreamParserCaseTest,
    ::testing::Values(
        ParseCase{"LengthOneIsEmpty", {1}, ""},
        ParseCase{"SingleTextCodewordAtTheEnd", {2, 1}, "AB"},
        ParseCase{"NumericGroup", {4, 902, 1, 223}, "123"},
        ParseCase{"SecondLatchClosesNumericGroup", {6, 902, 1, 223, 902, 1}, "123"},
        ParseCase{"TextStopsAtControlBlock", {4, 1, 928, 1}, "AB"},
        ParseCase{"ControlBlockFirst", {3, 928, 1}, "AB"},
        ParseCase{"ControlBlockSteppedOver", {4, 928, 1, 1}, "ABAB"},
        ParseCase{"Byte924Group", {7, 924, 109, 326, 368, 127, 330}, "ABCDEF"},
        ParseCase{"Byte901GroupAndRemainder", {8, 901, 109, 326, 368, 127, 330, 71}, "ABCDEFG"},
        ParseCase{"Byte901FiveBeforeEndAreSingleBytes", {7, 901, 109, 326, 368, 127, 330},
                  std::string("\x6d\x46\x70\x7f\x4a", 5)},
        ParseCase{"Byte924IncompleteGroupDropped", {3, 924, 109}, ""},
        ParseCase{"EmptyNumericThenText", {4, 902, 900, 1}, "AB"},
        ParseCase{"EciNumberSkipped", {5, 927, 3, 1, 1}, "ABAB"},
        ParseCase{"PunctuationLatchValueSix", {4, 28 * 30 + 25, 6 * 30 + 29, 1}, "]AB"},
        ParseCase{"PunctShiftValueSix", {3, 29 * 30 + 6, 1}, "]AB"},
        ParseCase{"LowerThenAlphaShift", {4, 27 * 30 + 0, 27 * 30 + 1, 2 * 30 + 26}, "aBc "},
        ParseCase{"MixedDigits", {3, 28 * 30 + 1, 2 * 30 + 3}, "123"},
        ParseCase{"LatchInsideTextBackToAlpha", {4, 27 * 30 + 0, 900, 1 * 30 + 2}, "aBC"},
        ParseCase{"ShiftToByteInsideText", {5, 1, 913, 233, 1}, "AB\xe9" "AB"},
        ParseCase{"ShiftToByteAsFirstCodeword", {4, 913, 145, 1}, "\x91" "AB"},
        ParseCase{"MacroTerminatorSteppedOver", {6, 922, 1, 923, 1, 1}, "ABABAB"},
        ParseCase{"MacroOptionalFieldAfterText", {5, 1, 923, 1, 1}, "ABABAB"}),
    [](const ::testing::TestParamInfo<ParseCase>& i) { return i.param.name; });

namespace {

// Base-900 digits, most significant first, of the decimal number `decimal`
// (schoolbook division, independent of the big integers).
std::vector<int> base900(const std::string& decimal) {
    std::vector<int> dec;
    for (char ch : decimal) dec.push_back(ch - '0');
    std::vector<int> out;
    // Each pass divides the whole number by 900 and puts the remainder in front, because
    // remainders come out least significant first. "1123" gives remainder 223 and quotient 1, then
    // remainder 1 and an empty quotient, so the result is {1, 223}.
    while (!dec.empty()) {
        int rem = 0;
        std::vector<int> q;
        for (int d : dec) {
            const int cur = rem * 10 + d;
            // Leading zeros of the quotient are dropped; otherwise q would not become empty and
            // the outer loop would not end. Since rem is at most 899, cur is at most 8999 and cur
            // / 900 stays a single decimal digit.
            if (!q.empty() || cur / 900) q.push_back(cur / 900);
            rem = cur % 900;
        }
        out.insert(out.begin(), rem);
        dec = q;
    }
    return out;
}

// A numeric section of `digits` split into groups of 44 digits at most, as
// an encoder writes it, followed by text "AB".
std::vector<int> numericSection(const std::string& digits) {
    // Slot 0 is reserved for the length descriptor, which is known only once all the groups are in
    // place.
    std::vector<int> cw{0, 902};
    for (std::size_t i = 0; i < digits.size(); i += 44) {
        // The leading 1 keeps zeros at the front of a group: "0000" becomes 10000, that is {11,
        // 100}, and the decoder strips the 1 again.
        const std::vector<int> group = base900("1" + digits.substr(i, 44));
        cw.insert(cw.end(), group.begin(), group.end());
    }
    // Without this latch the text codeword after it would be read as one more base-900 digit of
    // the last group.
    cw.push_back(900);
    cw.push_back(1);
    // The descriptor counts itself, so "123" gives {6, 902, 1, 223, 900, 1}.
    cw[0] = static_cast<int>(cw.size());
    return cw;
}

}  // namespace

TEST(DecodedBitStreamParserTest, FortyFourDigitGroupThenLatch) {
    const std::string digits = "12345678901234567890123456789012345678901234";
    // With the 1 in front the number lies between 10^44 and 2 * 10^44, just under 900^15 (about
    // 2.06 * 10^44), so a full group takes exactly 15 codewords.
    ASSERT_EQ(base900("1" + digits).size(), 15u);
    EXPECT_EQ(decodeText(numericSection(digits)), digits + "AB");
}

TEST(DecodedBitStreamParserTest, NumericRunsOfOneToFortyFourDigitsAndHundreds) {
    std::string digits;
    for (int n = 1; n <= 44; ++n) {
        // The string grows by one digit per round, so every group length from 1 to 44 is decoded
        // once, each with a latch behind it.
        digits.push_back(static_cast<char>('0' + (n * 7) % 10));
        EXPECT_EQ(decodeText(numericSection(digits)), digits + "AB") << n << " digits";
    }
    EXPECT_EQ(decodeText(numericSection("0000")), "0000AB");
    std::string many;
    // 600 digits make 13 full groups and one of 28 digits behind a single 902, so the decoder has
    // to close each full group itself after 15 codewords.
    for (int i = 0; i < 600; ++i) many.push_back(static_cast<char>('0' + (i * 31 + 7) % 10));
    EXPECT_EQ(decodeText(numericSection(many)), many + "AB");
}

TEST(DecodedBitStreamParserTest, NumericGroupNotStartingWithOneIsAFormatError) {
    try {
        // 899 is a number beginning with 8, so there is no leading 1 to strip. The try block is
        // used because the message is checked as well as the type.
        decodeText({3, 902, 899});
        FAIL();
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.what(), "DecodedBitStreamParser::decodeBase900toBase10: String does not begin with 1");
    }
}

TEST(DecodedBitStreamParserTest, BytesAbove127AreKeptAsSingleBytes) {
    EXPECT_EQ(decodeText({7, 924, 403, 704, 540, 509, 705}), "\xf0\xf1\xf2\xf3\xf4\xf5");
}

// Malformed streams end in the exception family or in a short text, never
// in a read beyond the array or a loop.
TEST(DecodedBitStreamParserTest, ShiftAtTheEndOfTheArrayReadsNothingBeyondIt) {
    // With error-correction codewords behind the data the shift takes the
    // next codeword; at the very end of the array there is none.
    ArrayRef<int> withEc(new Array<int>(std::vector<int>{3, 1, 913, 65, 0}));
    // The descriptor 3 ends the data at the shift, yet 65 behind it is still taken as the shifted
    // byte "A".
    EXPECT_EQ(DecodedBitStreamParser::decode(withEc, "0")->getText()->getText(), "ABA");
    ArrayRef<int> atEnd(new Array<int>(std::vector<int>{3, 1, 913}));
    EXPECT_THROW(DecodedBitStreamParser::decode(atEnd, "0"), FormatException);
}

TEST(DecodedBitStreamParserTest, LengthDescriptorBeyondTheArrayIsAFormatError) {
    ArrayRef<int> cw(new Array<int>(std::vector<int>{9, 1, 2}));
    EXPECT_THROW(DecodedBitStreamParser::decode(cw, "0"), FormatException);
    // An empty array does not even hold a length descriptor, which must be noticed before element
    // 0 is read.
    ArrayRef<int> empty(new Array<int>(std::vector<int>{}));
    EXPECT_THROW(DecodedBitStreamParser::decode(empty, "0"), FormatException);
}

TEST(DecodedBitStreamParserTest, EciAtTheEndOfTheArrayIsAFormatError) {
    ArrayRef<int> cw(new Array<int>(std::vector<int>{3, 1, 927}));
    EXPECT_THROW(DecodedBitStreamParser::decode(cw, "0"), FormatException);
}

TEST(DecodedBitStreamParserTest, ArbitraryCodewordStreamsNeverCrash) {
    // A fixed seed and wrapping 32-bit arithmetic give the same streams on every run, so a failing
    // trial can be repeated.
    uint32_t state = 12345;
    for (int trial = 0; trial < 3000; ++trial) {
        state = state * 1664525u + 1013904223u;
        // The top five bits give 0 to 31, hence sizes from 1 to 32.
        const int size = 1 + static_cast<int>(state >> 27);
        std::vector<int> cw(static_cast<std::size_t>(size));
        for (int& v : cw) {
            state = state * 1664525u + 1013904223u;
            const int r = static_cast<int>(state >> 16) % 100;
            // About 40 percent of the draws are forced into 900 to 928, so that mode codewords
            // turn up often and in odd orders; the others cover the full range 0 to 928.
            v = r < 40 ? static_cast<int>(900 + (state >> 8) % 29) : static_cast<int>((state >> 8) % 929);
        }
        // The descriptor is drawn from 0 to size, so it does not point beyond the array and the
        // parser gets past that check; 0 is included.
        cw[0] = static_cast<int>((state >> 4) % static_cast<uint32_t>(size + 1));
        try {
            // Both a result and a standard exception are accepted here; only a crash, a hang or
            // some other thrown type breaks the test.
            DecodedBitStreamParser::decode(ArrayRef<int>(new Array<int>(cw)), "0");
        } catch (const std::exception&) {
        }
    }
    SUCCEED();
}

TEST(PDF417ResultMetadataTest, FieldsRoundTrip) {
    PDF417ResultMetadata m;
    m.setSegmentIndex(2);
    m.setFileId(String("017053"));
    m.setLastSegment(true);
    m.setSegmentCount(3);
    m.setFileName(String("report.txt"));
    // This size does not fit in 32 bits, so a narrower field or accessor would change it.
    m.setFileSize(123456789012LL);
    m.setOptionalData(ArrayRef<int>(new Array<int>(std::vector<int>{1, 2})));
    EXPECT_EQ(m.getSegmentIndex(), 2);
    EXPECT_EQ(m.getFileId().getText(), "017053");
    EXPECT_TRUE(m.isLastSegment());
    EXPECT_EQ(m.getSegmentCount(), 3);
    EXPECT_EQ(m.getFileName().getText(), "report.txt");
    // The sender was not set above; an unset text field reads as an empty string.
    EXPECT_EQ(m.getSender().getText(), "");
    EXPECT_EQ(m.getFileSize(), 123456789012LL);
    EXPECT_EQ(m.getOptionalData().size(), 2);
}

}  // namespace pdf417_decoded_bit_stream_parser_test
