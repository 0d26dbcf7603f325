// Bit-stream decoding: modes, segments, ECI and character sets.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "QrTestUtil.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/decoder/DecodedBitStreamParser.h"
#include "zxing/qrcode/decoder/Mode.h"

namespace qr_decoded_bit_stream_parser_test {

using namespace zxing;
using namespace zxing::qrcode;
using qrtest::BitWriter;

namespace {

Version* v(int n) { return Version::getVersionForNumber(n); }

// The version sets the width of the count fields, so it must match the widths the test wrote. The
// default of 1 gives the narrowest ones.
Ref<DecoderResult> parse(const BitWriter& w, int version = 1, const DecodedBitStreamParser::Hashtable& hints = {}) {
    return DecodedBitStreamParser::decode(w.bytes(), v(version), ErrorCorrectionLevel::M, hints);
}

std::string text(const BitWriter& w, int version = 1, const DecodedBitStreamParser::Hashtable& hints = {}) {
    return parse(w, version, hints)->getText()->getText();
}

BitWriter& byteSegment(BitWriter& w, const std::string& bytes, int countBits = 8) {
    // The count is in bytes, not characters. The default of 8 count bits fits versions 1 to 9;
    // from version 10 on a byte segment needs 16.
    w.put(0x4, 4).put(static_cast<uint32_t>(bytes.size()), countBits);
    // Iterating as unsigned char keeps bytes from 0x80 up from being sign-extended when they are
    // widened for put().
    for (unsigned char c : bytes) w.put(c, 8);
    return w;
}

// Checks structure only: each lead byte must be followed by as many 10xxxxxx bytes as it
// announces.
bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Number of continuation bytes announced by the lead byte; 0xE3, for example, starts with
        // 1110 and announces two.
        std::size_t n;
        if (c < 0x80)
            n = 0;
        else if ((c >> 5) == 0x6)
            n = 1;
        else if ((c >> 4) == 0xE)
            n = 2;
        else if ((c >> 3) == 0x1E)
            n = 3;
        else
            return false;
        // Index i + n is the last byte of the sequence, so this refuses a truncated one and keeps
        // the loop below within the string.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

TEST(Mode, ForBitsAndCountWidths) {
    EXPECT_EQ(&Mode::forBits(0), &Mode::TERMINATOR);
    EXPECT_EQ(&Mode::forBits(1), &Mode::NUMERIC);
    EXPECT_EQ(&Mode::forBits(2), &Mode::ALPHANUMERIC);
    EXPECT_EQ(&Mode::forBits(3), &Mode::STRUCTURED_APPEND);
    EXPECT_EQ(&Mode::forBits(4), &Mode::BYTE);
    EXPECT_EQ(&Mode::forBits(5), &Mode::FNC1_FIRST_POSITION);
    EXPECT_EQ(&Mode::forBits(7), &Mode::ECI);
    EXPECT_EQ(&Mode::forBits(8), &Mode::KANJI);
    EXPECT_EQ(&Mode::forBits(9), &Mode::FNC1_SECOND_POSITION);
    EXPECT_EQ(&Mode::forBits(13), &Mode::HANZI);
    EXPECT_EQ(Mode::HANZI.getName(), "HANZI");
    // 6, 10, 11, 12, 14 and 15 fit in four bits but name no mode; 16 and -1 lie outside the
    // four-bit range altogether.
    for (int bad : {6, 10, 11, 12, 14, 15, 16, -1}) {
        try {
            Mode::forBits(bad);
            FAIL() << bad;
        } catch (const ReaderException& e) {
            EXPECT_EQ(std::string(e.what()), "Illegal mode bits: " + std::to_string(bad));
        }
    }
    // One row per mode with its count width for versions 1 to 9, 10 to 26 and 27 to 40. ECI has no
    // count field, hence the zeros.
    struct Row {
        Mode* mode;
        int small, medium, large;
    } rows[] = {{&Mode::NUMERIC, 10, 12, 14}, {&Mode::ALPHANUMERIC, 9, 11, 13}, {&Mode::BYTE, 8, 16, 16},
                {&Mode::KANJI, 8, 10, 12},    {&Mode::HANZI, 8, 10, 12},         {&Mode::ECI, 0, 0, 0}};
    for (const Row& r : rows) {
        // Checking both ends of each range catches a boundary that is off by one.
        EXPECT_EQ(r.mode->getCharacterCountBits(v(1)), r.small);
        EXPECT_EQ(r.mode->getCharacterCountBits(v(9)), r.small);
        EXPECT_EQ(r.mode->getCharacterCountBits(v(10)), r.medium);
        EXPECT_EQ(r.mode->getCharacterCountBits(v(26)), r.medium);
        EXPECT_EQ(r.mode->getCharacterCountBits(v(27)), r.large);
        EXPECT_EQ(r.mode->getCharacterCountBits(v(40)), r.large);
    }
}

TEST(DecodedBitStreamParser, EmptyInputGivesEmptyText) {
    Ref<DecoderResult> r = DecodedBitStreamParser::decode(ArrayRef<char>(0), v(1), ErrorCorrectionLevel::H, {});
    EXPECT_EQ(r->getText()->getText(), "");
    EXPECT_EQ(r->getECLevel(), "H");
    // -1 marks a result without structured append, since 0 is a possible sequence or parity value.
    EXPECT_EQ(r->getStructuredAppendSequence(), -1);
    EXPECT_EQ(r->getStructuredAppendParity(), -1);
    EXPECT_EQ(r->getRawBytes().size(), 0);
}

TEST(DecodedBitStreamParser, TerminatorStopsBeforePadding) {
    BitWriter w;
    // Numeric mode, a count of three digits in 10 bits, the group 123 in 10 bits, then the
    // terminator.
    w.put(0x1, 4).put(3, 10).put(123, 10).put(0x0, 4);
    w.put(0x6, 4);  // no mode: must never be read
    w.put(0xEC11, 16);
    Ref<DecoderResult> r = parse(w);
    EXPECT_EQ(r->getText()->getText(), "123");
    // The raw bytes are returned whole, including what follows the terminator.
    EXPECT_EQ(qrtest::bytesOf(r->getRawBytes()), qrtest::bytesOf(w.bytes()));
    // Fewer than four bits left also ends the stream.
    BitWriter shortTail;
    // 4 + 10 + 7 + 3 = 24 bits fill three whole bytes, so exactly three bits are left after the
    // digits. They are ones, so the stream cannot be ending because of a zero mode.
    shortTail.put(0x1, 4).put(2, 10).put(42, 7).put(0x7, 3);
    EXPECT_EQ(text(shortTail), "42");
}

TEST(DecodedBitStreamParser, NumericGroupsAndWidths) {
    BitWriter w;
    // Four digits split into a group of three and a single: 000 in 10 bits, 1 in 4 bits. The
    // leading zeros have to be put back from the group length.
    w.put(0x1, 4).put(4, 10).put(0, 10).put(1, 4);
    EXPECT_EQ(text(w), "0001");
    // Versions on both sides of each width change. A count read with the wrong width would shift
    // all the digits after it.
    struct Case {
        int version, width;
    } cases[] = {{9, 10}, {10, 12}, {26, 12}, {27, 14}};
    for (const Case& c : cases) {
        BitWriter n;
        // Eight digits are sent as 012, 345 and 67, the last pair in 7 bits; the first group is
        // written as the number 12.
        n.put(0x1, 4).put(8, c.width).put(12, 10).put(345, 10).put(67, 7);
        EXPECT_EQ(text(n, c.version), "01234567") << c.version;
    }
}

TEST(DecodedBitStreamParser, NumericErrorsAreReaderExceptionsWithText) {
    struct Case {
        BitWriter w;
        const char* message;
    };
    std::vector<Case> cases(4);
    // Ten bits can hold up to 1023, so 1000 is the first value that is no three-digit group. The
    // next two cases do the same with 100 in 7 bits and 10 in 4 bits.
    cases[0].w.put(0x1, 4).put(3, 10).put(1000, 10);
    cases[0].message = "Illegal value for 3-digit unit: 1000";
    // The three zero bits only fill up the last byte: 4 + 10 + 7 + 3 = 24.
    cases[1].w.put(0x1, 4).put(2, 10).put(100, 7).put(0, 3);
    cases[1].message = "Illegal value for 2-digit unit: 100";
    cases[2].w.put(0x1, 4).put(1, 10).put(10, 4).put(0, 6);
    cases[2].message = "Illegal value for digit unit: 10";
    cases[3].w.put(0x1, 4).put(6, 10).put(1, 2);  // runs out of bits
    cases[3].message = "format exception";
    for (Case& c : cases) {
        // The more specific FormatException has to be caught first; the handler for
        // ReaderException would otherwise take it and hide the difference being tested.
        try {
            parse(c.w);
            FAIL() << c.message;
        } catch (const FormatException&) {
            FAIL() << "expected a plain reader exception: " << c.message;
        } catch (const ReaderException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(DecodedBitStreamParser, AlphanumericPairsAndFnc1) {
    BitWriter colons;
    // A pair is packed as first * 45 + second. The colon has index 44, the last one, so 2024 is
    // the largest valid pair.
    colons.put(0x2, 4).put(2, 9).put(44 * 45 + 44, 11);
    EXPECT_EQ(text(colons), "::");
    BitWriter bad;
    // 2025 still fits in 11 bits but divides into 45 and 0, and 45 is past the end of the table.
    bad.put(0x2, 4).put(2, 9).put(2025, 11);
    EXPECT_THROW(parse(bad), FormatException);
    EXPECT_THROW(DecodedBitStreamParser::toAlphaNumericChar(45), FormatException);
    // Ten digits and 26 letters take indexes 0 to 35, which puts the space at 36.
    EXPECT_EQ(DecodedBitStreamParser::toAlphaNumericChar(36), ' ');

    // A % B % % C with FNC1 in first position.
    auto idx = [](char c) { return static_cast<uint32_t>(std::string(DecodedBitStreamParser::ALPHANUMERIC_CHARS, 45).find(c)); };
    BitWriter fnc1;
    fnc1.put(0x5, 4).put(0x2, 4).put(6, 9);
    // The doubled percent is split across the second and third pair, so the replacement has to
    // work on the decoded text, not on single pairs. A lone % becomes 0x1D and %% becomes one %.
    fnc1.put(idx('A') * 45 + idx('%'), 11).put(idx('B') * 45 + idx('%'), 11).put(idx('%') * 45 + idx('C'), 11);
    // The literal is split because \x1DB would be read as one longer hex escape.
    EXPECT_EQ(text(fnc1), std::string("A\x1D") + "B%C");
    // Without FNC1 the percent signs stay.
    BitWriter plain;
    // An odd count: the first two characters share 11 bits and the last one takes 6.
    plain.put(0x2, 4).put(3, 9).put(idx('A') * 45 + idx('%'), 11).put(idx('B'), 6);
    EXPECT_EQ(text(plain), "A%B");
    // FNC1 in second position drops its application indicator.
    BitWriter second;
    // The 8 bits after the mode are the application indicator. Were they not consumed, the next
    // mode would be read from them.
    second.put(0x9, 4).put(0x41, 8).put(0x2, 4).put(1, 9).put(idx('%'), 6);
    EXPECT_EQ(text(second), "\x1D");
}

TEST(DecodedBitStreamParser, ByteSegmentsWithoutEciAreGuessedAndConverted) {
    struct Case {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"Hello, world", "Hello, world"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                         // valid UTF-8 stays
        {"caf\xE9 au lait", "caf\xC3\xA9 au lait"},            // Latin-1
        {"\x82\xA0\x82\xA2\x82\xA4", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"},  // Shift_JIS hiragana
    };
    for (const Case& c : cases) {
        BitWriter w;
        byteSegment(w, c.bytes);
        Ref<DecoderResult> r = parse(w);
        EXPECT_EQ(r->getText()->getText(), c.utf8);
        // The result keeps the segment as it was in the symbol, next to the converted text, so a
        // caller can apply another character set.
        ASSERT_EQ(r->getByteSegments().size(), 1);
        EXPECT_EQ(qrtest::bytesOf(r->getByteSegments()[0]), c.bytes);  // raw bytes kept
    }
    // The character-set hint overrides the guess.
    BitWriter w;
    // In ISO-8859-5 these bytes are Cyrillic: 0xC0 is U+0420 and 0xE1 is U+0441.
    byteSegment(w, "\xC0\xE1");
    DecodedBitStreamParser::Hashtable hints{{DecodeHints::CHARACTER_SET, "ISO-8859-5"}};
    EXPECT_EQ(text(w, 1, hints), "\xD0\xA0\xD1\x81");  // U+0420 U+0441
}

TEST(DecodedBitStreamParser, EciSelectsTheCharacterSet) {
    // The UTF-16BE row gives its length explicitly because its first byte is NUL, which would
    // otherwise end the string at once.
    struct Case {
        uint32_t eciByte;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {26, "\xE2\x82\xAC", "\xE2\x82\xAC"},                       // UTF-8
        {3, "\xA3\xE9", "\xC2\xA3\xC3\xA9"},                         // ISO-8859-1
        {1, "\xE9", "\xC3\xA9"},                                     // ISO-8859-1 (old value)
        {20, "\x93\x5F\xE4\xAA", "\xE7\x82\xB9\xE8\x8C\x97"},        // Shift_JIS
        {7, "\xC0", "\xD0\xA0"},                                     // ISO-8859-5
        {18, "\xA1", "\xC4\x84"},                                    // ISO-8859-16 (U+0104)
        {25, std::string("\x00\x41\x26\x3A", 4), "A\xE2\x98\xBA"},   // UTF-16BE
        {29, "\xB0\xA1", "\xE5\x95\x8A"},                            // GB18030
        {28, "\xA4\x40", "\xE4\xB8\x80"},                            // Big5
        {170, "plain", "plain"},                                     // ASCII
        {0, "\x82", "\xC3\xA9"},                                     // Cp437
    };
    for (const Case& c : cases) {
        BitWriter w;
        // Values below 128 take one byte. Larger ones take two, marked by the leading bits 10: 170
        // becomes 0x80AA.
        w.put(0x7, 4).put(c.eciByte < 128 ? c.eciByte : (0x8000u | c.eciByte), c.eciByte < 128 ? 8 : 16);
        byteSegment(w, c.bytes);
        EXPECT_EQ(text(w), c.utf8) << "ECI " << c.eciByte;
    }
    // The ECI stays in effect for later byte segments.
    BitWriter two;
    two.put(0x7, 4).put(3, 8);
    byteSegment(two, "\xE9");
    // A numeric segment in between shows that a change of mode does not reset the character set.
    two.put(0x1, 4).put(1, 10).put(7, 4);
    byteSegment(two, "\xE8");
    // The literal is split so that the digit 7 is not taken as part of the \xA9 escape.
    EXPECT_EQ(text(two), "\xC3\xA9" "7\xC3\xA8");
}

TEST(DecodedBitStreamParser, BadEciIsAFormatException) {
    BitWriter unassigned;
    unassigned.put(0x7, 4).put(14, 8);
    byteSegment(unassigned, "x");
    EXPECT_THROW(parse(unassigned), FormatException);
    BitWriter outOfTable;
    // 900 is well formed as a two-byte designator, so the refusal concerns the value and not the
    // encoding.
    outOfTable.put(0x7, 4).put(0x8000u | 900u, 16);
    EXPECT_THROW(parse(outOfTable), FormatException);
    BitWriter badDesignator;
    // A designator starts with the bits 0, 10 or 110; 0xE0 starts with 111 and fits none of them.
    badDesignator.put(0x7, 4).put(0xE0, 8).put(0, 16);
    EXPECT_THROW(parse(badDesignator), FormatException);
    BitWriter threeBytes;
    threeBytes.put(0x7, 4).put(0xC0, 8).put(26, 16);  // 21-bit form of ECI 26
    byteSegment(threeBytes, "\xC3\xA9");
    EXPECT_EQ(text(threeBytes), "\xC3\xA9");
}

TEST(DecodedBitStreamParser, KanjiSegments) {
    BitWriter zero;
    zero.put(0x8, 4).put(1, 8).put(0, 13);
    EXPECT_EQ(text(zero), "\xE3\x80\x80");  // Shift_JIS 0x8140, ideographic space
    BitWriter two;
    // Each value splits by 0xC0 into two bytes. 0xD9F gives 0x12 and 0x1F, and adding 0x8140 makes
    // 0x935F. 0x1AAA gives 0x236A, which belongs to the upper range and gets 0xC140 added: 0xE4AA.
    two.put(0x8, 4).put(2, 8).put(0xD9F, 13).put(0x1AAA, 13);
    EXPECT_EQ(text(two), "\xE7\x82\xB9\xE8\x8C\x97");  // 0x935F 0xE4AA
    // Too few bits: a plain zxing::Exception, not a reader exception.
    BitWriter shortKanji;
    // The count promises three characters, 39 bits, but only one of 13 bits is there.
    shortKanji.put(0x8, 4).put(3, 8).put(0, 13);
    try {
        parse(shortKanji);
        FAIL();
    } catch (const ReaderException&) {
        FAIL() << "expected the base exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "");
    }
    // A pair no Shift_JIS table maps becomes U+FFFD; the text around it stays.
    BitWriter unmapped;
    unmapped.put(0x8, 4).put(3, 8).put(0xD9F, 13).put(0x1F80, 13).put(0x1AAA, 13);  // 0xEB40
    EXPECT_EQ(text(unmapped), "\xE7\x82\xB9\xEF\xBF\xBD\xE8\x8C\x97");
}

TEST(DecodedBitStreamParser, HanziSegments) {
    BitWriter zero;
    // After the mode come a 4-bit subset, here 1, an 8-bit count and 13 bits per character.
    zero.put(0xD, 4).put(1, 4).put(1, 8).put(0, 13);
    EXPECT_EQ(text(zero), "\xE3\x80\x80");  // GB2312 0xA1A1
    // 0xB0A1 is the first level-1 hanzi: value (0xB0A1 - 0xA6A1) -> 0x0A00 -> 10 * 0x60.
    BitWriter first;
    first.put(0xD, 4).put(1, 4).put(1, 8).put(10 * 0x60, 13);
    EXPECT_EQ(text(first), "\xE5\x95\x8A");  // U+554A
    BitWriter shortHanzi;
    // Two characters need 26 bits and only 13 were written. Unlike a short Kanji segment, this is
    // reported as a FormatException.
    shortHanzi.put(0xD, 4).put(1, 4).put(2, 8).put(0, 13);
    EXPECT_THROW(parse(shortHanzi), FormatException);
}

TEST(DecodedBitStreamParser, HanziOfAnotherSubsetSkipsItsCharacters) {
    // Subset 2, two characters whose bits would read as mode 0110 (no mode)
    // if they were not skipped; then a numeric segment.
    BitWriter w;
    w.put(0xD, 4).put(2, 4).put(2, 8).put(0x0CCC, 13).put(0x0CCC, 13);
    // This segment can only be read correctly if exactly 2 * 13 = 26 bits were skipped before it.
    w.put(0x1, 4).put(2, 10).put(12, 7).put(0, 4);
    EXPECT_EQ(text(w), "12");
    // Not enough bits for the characters: a format error.
    BitWriter cut;
    // Five characters need 65 bits.
    cut.put(0xD, 4).put(2, 4).put(5, 8).put(0, 13);
    EXPECT_THROW(parse(cut), FormatException);
}

TEST(DecodedBitStreamParser, StructuredAppendReachesTheResult) {
    BitWriter w;
    // Eight bits of sequence and eight of parity follow the mode. They add nothing to the text,
    // and decoding goes on with the next segment.
    w.put(0x3, 4).put(0x21, 8).put(0x5A, 8);
    byteSegment(w, "part");
    Ref<DecoderResult> r = parse(w);
    EXPECT_EQ(r->getText()->getText(), "part");
    EXPECT_EQ(r->getStructuredAppendSequence(), 0x21);
    EXPECT_EQ(r->getStructuredAppendParity(), 0x5A);
    BitWriter cut;
    cut.put(0x3, 4).put(0x21, 8);
    EXPECT_THROW(parse(cut), FormatException);
}

TEST(DecodedBitStreamParser, ByteSegmentPastTheEndIsAFormatException) {
    BitWriter w;
    w.put(0x4, 4).put(10, 8).put('a', 8);
    EXPECT_THROW(parse(w), FormatException);
    BitWriter alpha;
    // 4 + 9 + 11 = 24 bits fill three bytes, so nothing remains for the third character, which
    // needs 6 bits.
    alpha.put(0x2, 4).put(3, 9).put(0, 11);
    EXPECT_THROW(parse(alpha), FormatException);
}

TEST(DecodedBitStreamParser, SmallHelpers) {
    EXPECT_TRUE(DecodedBitStreamParser::isIdxValid(3, 0));
    EXPECT_TRUE(DecodedBitStreamParser::isIdxValid(3, 2));
    EXPECT_FALSE(DecodedBitStreamParser::isIdxValid(3, 3));
    EXPECT_FALSE(DecodedBitStreamParser::isIdxValid(3, -1));
    std::string s = "x";
    DecodedBitStreamParser::append(s, std::string("y"));
    // The length is passed separately, so the bytes need no terminator. The text is appended as
    // UTF-8, one byte 0xE9 becoming two.
    DecodedBitStreamParser::append(s, "\xE9", 1, "ISO-8859-1");
    DecodedBitStreamParser::append(s, "\xE9", 1, "no-such-charset");  // read as Latin-1, not lost
    EXPECT_EQ(s, "xy\xC3\xA9\xC3\xA9");
}

TEST(DecodedBitStreamParser, RandomStreamsNeverCrashAndGiveUtf8) {
    // With a fixed seed, and with % instead of library distributions, the same streams are
    // produced on every platform.
    std::mt19937 gen(20240611);
    int decoded = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        int len = static_cast<int>(gen() % 160);
        ArrayRef<char> bytes(len);
        // Bias the first nibble towards real modes so segments get exercised.
        for (int i = 0; i < len; ++i) bytes[i] = static_cast<char>(gen() & 0xFF);
        if (len > 0) {
            static const int modes[] = {1, 2, 3, 4, 5, 7, 8, 9, 13};
            // Replaces the high four bits, which hold the first mode, and leaves the low four
            // random.
            bytes[0] = static_cast<char>((modes[gen() % 9] << 4) | (bytes[0] & 0x0F));
        }
        int version = 1 + static_cast<int>(gen() % 40);
        // Random data may be refused with any zxing exception, including the base type that short
        // Kanji segments throw. Anything else escapes and fails the test.
        try {
            Ref<DecoderResult> r = DecodedBitStreamParser::decode(bytes, v(version), ErrorCorrectionLevel::L, {});
            ASSERT_TRUE(validUtf8(r->getText()->getText())) << "iteration " << iter;
            ++decoded;
        } catch (const Exception&) {
        }
    }
    // Guards against a run in which nearly every stream is refused and the UTF-8 check hardly
    // runs.
    EXPECT_GT(decoded, 100);
}

}  // namespace qr_decoded_bit_stream_parser_test
