// Encodation decoding from hand-made codeword arrays: every scheme, the
// shifts and latches, Base 256 lengths, and the refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/datamatrix/decoder/DecodedBitStreamParser.h"

namespace datamatrix_decoded_bit_stream_parser_test {

namespace {

using zxing::datamatrix::DecodedBitStreamParser;

// Codewords are written as 0 to 255 and stored as char, so those above 127 turn negative where
// char is signed; the parser has to read them back as unsigned. A new parser for each call keeps
// the cases apart.
std::string decodeText(const std::vector<int>& codewords) {
    zxing::ArrayRef<char> bytes(static_cast<int>(codewords.size()));
    for (std::size_t i = 0; i < codewords.size(); ++i) bytes[static_cast<int>(i)] = static_cast<char>(codewords[i]);
    DecodedBitStreamParser parser;
    return parser.decode(bytes)->getText()->getText();
}

// A C40, Text or ANSI X12 pair holding three values.
void pushTriple(std::vector<int>& out, int c1, int c2, int c3) {
    // The values 14, 15, 16 give 22400 + 600 + 16 + 1 = 23017, stored as 89 and 233. The largest
    // valid triple, 39 three times, gives 64000 or 250 and 0, so a first codeword of 254 can only
    // be the unlatch.
    const int v = c1 * 1600 + c2 * 40 + c3 + 1;
    out.push_back(v >> 8);
    out.push_back(v & 0xff);
}

// EDIFACT: six-bit values packed most significant bit first, the last
// codeword padded with zeros.
std::vector<int> packSixBits(const std::vector<int>& values) {
    std::vector<int> out;
    int acc = 0;
    int bits = 0;
    for (int v : values) {
        acc = (acc << 6) | (v & 0x3f);
        bits += 6;
        while (bits >= 8) {
            // Takes the oldest eight bits; those below stay in the accumulator for the next
            // codeword.
            out.push_back((acc >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    // Left-over bits move to the top of a last codeword: six values are 36 bits, which make four
    // full codewords and a fifth with four bits of data.
    if (bits > 0) out.push_back((acc << (8 - bits)) & 0xff);
    return out;
}

// Base 256 codeword for `value` at 1-based symbol position `position`.
int randomize255(int value, int position) {
    // The offset runs from 1 to 255 and depends on the position alone. At position 2 it is 298 %
    // 255 + 1 = 44, so the value 251 wraps round to 295 - 256 = 39.
    const int r = ((149 * position) % 255) + 1;
    return (value + r) % 256;
}

// A Base 256 field after `prefix` codewords: latch, length (one codeword up
// to 249, two from 250 on) and data, all randomised by position.
std::vector<int> base256Field(const std::vector<int>& prefix, const std::string& data, int declaredLength = -1) {
    // The prefix counts towards the positions, so the same data gives other codewords behind a
    // longer prefix.
    std::vector<int> out = prefix;
    out.push_back(231);
    // A negative length means the true one. Any other value is written as given, so a case can
    // declare more than it holds, or 0 for "the rest".
    const int length = declaredLength < 0 ? static_cast<int>(data.size()) : declaredLength;
    std::vector<int> lengthCodewords;
    if (length < 250) {
        lengthCodewords = {length};
    } else {
        // Length 300 becomes 250 and 50, length 250 becomes 250 and 0. A first value of 250 or
        // more is what tells the parser that a second one follows.
        lengthCodewords = {length / 250 + 249, length % 250};
    }
    // The position is the size before the push plus one. With no prefix the latch is at 1, the
    // first length codeword at 2.
    for (int v : lengthCodewords) out.push_back(randomize255(v, static_cast<int>(out.size()) + 1));
    // Reading the data as unsigned char keeps bytes above 127 positive, so the modulo gives a
    // valid codeword.
    for (unsigned char c : data) out.push_back(randomize255(c, static_cast<int>(out.size()) + 1));
    return out;
}

// One row of the decoding table. The expected text is a std::string because some results hold a
// zero byte, at which a plain C string would end.
struct TextCase {
    const char* name;
    std::vector<int> codewords;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Encodation : public ::testing::TestWithParam<TextCase> {};

TEST_P(Encodation, DecodesToText) { EXPECT_EQ(decodeText(GetParam().codewords), GetParam().text); }

std::vector<int> c40Codewords() {
    std::vector<int> cw{230};
    pushTriple(cw, 14, 15, 16);  // ABC
    pushTriple(cw, 3, 5, 13);    // " 19"
    // The triple ends in the middle of a shift: the 2 selects set 3 for the first value of the
    // next pair, so the shift has to outlive the pair.
    pushTriple(cw, 1, 12, 2);    // shift 2 '-', then shift 3 ...
    pushTriple(cw, 1, 0, 0);     // ... 'a'; shift 1 of value 0 is the byte 0
    cw.push_back(254);           // unlatch
    cw.push_back(66);            // ASCII 'A'
    return cw;
}

// The codewords stop without an unlatch, so the parser must also accept data that ends inside the
// Text scheme.
std::vector<int> textCodewords() {
    std::vector<int> cw{239};
    pushTriple(cw, 14, 15, 16);  // abc
    pushTriple(cw, 2, 0, 3);     // shift 3: '`', space
    pushTriple(cw, 2, 27, 3);    // shift 3: '{', space
    pushTriple(cw, 2, 31, 3);    // shift 3: DEL, space
    return cw;
}

// ANSI X12 has no shifts: each of the 40 values is one character, with 0 to 3 for CR, *, > and
// space, then the digits, then the letters.
std::vector<int> x12Codewords() {
    std::vector<int> cw{238};
    pushTriple(cw, 14, 4, 0);  // A, 0, CR
    pushTriple(cw, 1, 2, 3);   // *, >, space
    pushTriple(cw, 39, 13, 14);  // Z, 9, A
    cw.push_back(254);
    // An ASCII codeword is the character plus one, so '1', which is 49, is written as 50.
    cw.push_back(50);  // '1'
    return cw;
}

std::vector<int> edifactCodewords() {
    // "A", "1", "@", "?" then unlatch in the second value of the next group;
    // the bits left in that codeword are dropped and ASCII goes on.
    std::vector<int> cw{240};
    // The six values pack into 7, 16, 63, 105 and 240. The unlatch value 31 ends in the upper half
    // of 240, whose lower four bits are then skipped. Values below 32 gain 64, so 1 is 'A', while
    // 49 stays '1'.
    std::vector<int> packed = packSixBits({1, 49, 0, 63, 26, 31});
    cw.insert(cw.end(), packed.begin(), packed.end());
    cw.push_back(67);  // ASCII 'B'
    cw.push_back(68);  // ASCII 'C'
    return cw;
}

std::string long300() {
    std::string s;
    // Steps of 7 visit all 256 byte values before repeating, so 300 bytes hold each value at least
    // once.
    for (int i = 0; i < 300; ++i) s.push_back(static_cast<char>(i * 7 + 3));
    return s;
}

std::string sized(int n) {
    std::string s;
    // Counts down from 255, so the data starts with high bytes that ASCII encodation could not
    // hold in one codeword.
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(255 - i % 256));
    return s;
}

// Digit pairs are 130 plus the number, so 142 is "12" and 131 keeps its zero as "01". Upper shift
// adds 128 to the next character: 66 gives 65 + 128 = 193. A macro codeword writes a header at
// once and a trailer at the end, even when a pad has cut the data short.
const TextCase kTextCases[] = {
    {"AsciiLetters", {67, 68, 69}, "BCD"},
    {"AsciiDigitPair", {142}, "12"},
    {"AsciiDigitPairLeadingZero", {131}, "01"},
    {"AsciiUpperShift", {235, 66}, std::string(1, static_cast<char>(193))},
    {"AsciiUpperShiftSurvivesDigitPair", {235, 142, 66}, std::string("12") + static_cast<char>(193)},
    {"AsciiPadEndsData", {66, 129, 67, 68}, "A"},
    {"AsciiFnc1", {232, 66}, std::string(1, static_cast<char>(29)) + "A"},
    {"AsciiMacro05", {236, 66},
     std::string("[)>") + static_cast<char>(30) + "05" + static_cast<char>(29) + "A" + static_cast<char>(30) +
         static_cast<char>(4)},
    {"AsciiMacro06TrailerAfterPad", {237, 66, 129, 67},
     std::string("[)>") + static_cast<char>(30) + "06" + static_cast<char>(29) + "A" + static_cast<char>(30) +
         static_cast<char>(4)},
    {"AsciiUnlatchAsLastCodeword", {66, 254}, "A"},
    {"C40", c40Codewords(),
     std::string("ABC 19-a") + static_cast<char>(0) + "A"},
    {"Text", textCodewords(), "abc` { " + std::string(1, static_cast<char>(127)) + " "},
    {"AnsiX12", x12Codewords(), "A0\r*> Z9A1"},
    {"Edifact", edifactCodewords(), "A1@?ZBC"},
    {"Base256Short", base256Field({66}, "\x01\x80\xff"), std::string("A\x01\x80\xff", 4)},
    {"Base256LengthZeroTakesTheRest", base256Field({}, "rest", 0), "rest"},
    {"Base256Of249BytesHasOneLengthCodeword", base256Field({}, sized(249)), sized(249)},
    {"Base256Of250BytesHasTwoLengthCodewords", base256Field({}, sized(250)), sized(250)},
    {"Base256Of300Bytes", base256Field({66, 67}, long300()), "AB" + long300()},
    {"Base256Of200Bytes", base256Field({}, sized(200)), sized(200)},
};

std::string caseName(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(DataMatrix, Encodation, ::testing::ValuesIn(kTextCases), caseName);

TEST(Encodation, C40OddCodewordCountLeavesTheLastToAscii) {
    std::vector<int> cw{230};
    pushTriple(cw, 14, 15, 16);
    // C40 takes codewords in pairs, so a single one left over is read as ASCII without any
    // unlatch.
    cw.push_back(68);  // one codeword left: ASCII 'C'
    EXPECT_EQ(decodeText(cw), "ABCC");
}

TEST(Encodation, C40Shift2Fnc1AndUpperShift) {
    std::vector<int> cw{230};
    pushTriple(cw, 1, 27, 1);   // shift 2 FNC1, then shift 2 ...
    // The shift 2 from the pair before makes 30 the upper shift. It holds for one character only:
    // 'A' becomes 65 + 128 = 193, but the space after it stays 32.
    pushTriple(cw, 30, 14, 3);  // ... upper shift; 'A' + 128; space
    EXPECT_EQ(decodeText(cw), std::string(1, static_cast<char>(29)) + static_cast<char>(193) + " ");
}

TEST(Encodation, C40Shift3AboveTheTextRangeGivesHighBytes) {
    std::vector<int> cw{230};
    // C40 shift 3 adds 96 without an upper bound at 127, so 32 gives 128. The Text scheme refuses
    // the same value, as the refusal table shows.
    pushTriple(cw, 2, 32, 3);  // C40 shift 3 of 32 is byte 128
    EXPECT_EQ(decodeText(cw), std::string(1, static_cast<char>(128)) + " ");
}

TEST(Encodation, Base256KeepsCountingPositionsAfterTheField) {
    // Data after a Base 256 field goes on in ASCII.
    std::vector<int> cw = base256Field({}, "xyz");
    // This codeword is not randomised: once the declared three bytes are read, plain ASCII applies
    // again.
    cw.push_back(66);
    EXPECT_EQ(decodeText(cw), "xyzA");
}

TEST(Encodation, RawBytesAreTheCodewordsThemselves) {
    zxing::ArrayRef<char> bytes(3);
    bytes[0] = 67;
    bytes[1] = 68;
    bytes[2] = static_cast<char>(129);
    DecodedBitStreamParser parser;
    zxing::Ref<zxing::DecoderResult> r = parser.decode(bytes);
    // The raw bytes include the pad 129, although the text stops before it.
    EXPECT_TRUE(r->getRawBytes() == bytes);
    EXPECT_EQ(r->getText()->getText(), "BC");
}

// One row of the refusal table. The message is compared as a whole, so rewording it in the parser
// means changing it here too.
struct RefusalCase {
    const char* name;
    std::vector<int> codewords;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, ThrowsFormatExceptionWithItsMessage) {
    try {
        decodeText(GetParam().codewords);
        FAIL() << "decoded";
    } catch (const zxing::FormatException& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

std::vector<int> withTriple(int latch, int c1, int c2, int c3) {
    std::vector<int> cw{latch};
    pushTriple(cw, c1, c2, c3);
    return cw;
}

std::vector<int> base256TooLong() {
    // The field declares ten bytes but carries three, so its length points past the end of the
    // codewords.
    std::vector<int> cw = base256Field({}, "abc", 10);
    return cw;
}

std::vector<int> base256TwoByteLengthTooLong() {
    // Length 400 is written as 250 and 150, which takes the two-codeword road to the same refusal.
    std::vector<int> cw = base256Field({}, "abc", 400);
    return cw;
}

// The length value 251 announces a second length codeword, but the array ends right after it.
std::vector<int> base256MissingSecondLengthCodeword() { return {231, randomize255(251, 2)}; }

// Several rows are the near neighbours of accepted ones: 254 passes as the last codeword but not
// before data, and C40 shift 2 allows 27 but not 28. A first value of 40 packs to 64001, or 250
// and 1, one step past the largest valid pair.
const RefusalCase kRefusals[] = {
    {"ZeroCodeword", {0}, "Not enough bits to decode"},
    {"ReservedCodeword", {242}, "Not to be used in ASCII encodation"},
    {"Codeword255", {66, 255}, "Not to be used in ASCII encodation"},
    {"UnlatchFollowedByData", {254, 66}, "Not to be used in ASCII encodation"},
    {"C40FirstValue40", withTriple(230, 40, 0, 0), "decodeC40Segment: Array Overflow"},
    {"AnsiX12FirstValue40", withTriple(238, 40, 0, 0), "decodeAnsiX12Segment: no case"},
    {"C40Shift2Value28", withTriple(230, 1, 28, 3), "decodeC40Segment: Upper Shift"},
    {"TextShift2Value29", withTriple(239, 1, 29, 3), "decodeTextSegment: Upper Shift"},
    {"TextShift3Value32", withTriple(239, 2, 32, 3), "decodeTextSegment: Array Overflow"},
    {"Base256LengthPastTheData", base256TooLong(), "byteSegments"},
    {"Base256TwoCodewordLengthPastTheData", base256TwoByteLengthTooLong(), "byteSegments"},
    {"Base256SecondLengthCodewordMissing", base256MissingSecondLengthCodeword(), "byteSegments"},
};

std::string refusalName(const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(DataMatrix, Refusal, ::testing::ValuesIn(kRefusals), refusalName);

TEST(Encodation, EmptyCodewordArrayIsAnException) {
    // Any exception of the decode core will do here, since no message is fixed for empty input.
    EXPECT_THROW(decodeText({}), zxing::Exception);
}

TEST(Encodation, ParseTwoBytesUnpacksThreeValues) {
    int values[3] = {0, 0, 0};
    // The pair is 65025, and taking off the one added in packing leaves 65024. The first value
    // comes out as 40, so unpacking itself refuses nothing; the range check is left to the schemes
    // that call it.
    DecodedBitStreamParser::parseTwoBytes(0xFE, 0x01, values);  // 65024 = 40 * 1600 + 25 * 40 + 24
    EXPECT_EQ(values[0], 40);
    EXPECT_EQ(values[1], 25);
    EXPECT_EQ(values[2], 24);
}

}  // namespace

}  // namespace datamatrix_decoded_bit_stream_parser_test
