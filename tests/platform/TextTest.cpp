#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace platform_text_test {
namespace {

// "a" (1 unit), "中" (1 unit, 3 bytes), "😀" U+1F600 (2 units, 4 bytes).
const std::string kEmoji = "\xF0\x9F\x98\x80";
const std::string kZhong = "\xE4\xB8\xAD";
const std::string kReplacement = "\xEF\xBF\xBD";

struct LengthCase {
    std::string text;
    std::size_t units;
};

TEST(Utf16Text, CountsUnits) {
    const LengthCase cases[] = {
        {"", 0},
        {"hello", 5},
        {kZhong + kZhong, 2},
        {kEmoji, 2},
        {"a" + kEmoji + "b", 4},
        {"\xC3\xA9", 1},              // é
        {"\xFF", 1},                  // invalid byte counts once
        {"ab\xC3", 3},                // truncated sequence: one unit per byte
        {"\xED\xA0\x80", 3},          // encoded surrogate is not UTF-8
        {"\xC0\xAF", 2},              // overlong "/"
        {std::string("a\0b", 3), 3},  // NUL is a character
    };
    for (const LengthCase& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16Text, ValidatesUtf8) {
    EXPECT_TRUE(isValidUtf8("plain"));
    EXPECT_TRUE(isValidUtf8(kZhong + kEmoji));
    EXPECT_TRUE(isValidUtf8("\xF4\x8F\xBF\xBF"));   // U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));
    EXPECT_FALSE(isValidUtf8("\xE0\x80\xAF"));      // overlong
    EXPECT_FALSE(isValidUtf8("\xE4\xB8"));          // truncated
    EXPECT_FALSE(isValidUtf8("\x80"));
}

struct CutCase {
    std::string text;
    std::size_t start;
    std::size_t length;
    std::string expected;
};

TEST(Utf16Text, CutsByUnits) {
    const std::string mixed = "ab" + kZhong + kEmoji + "c";  // units: a b 中 [hi lo] c
    const CutCase cases[] = {
        {"@ANSI 636", 4, 4, "I 63"},  // UTF-16 units 4..7 of an ASCII text
        {"@ANSI 636", 1, 4, "ANSI"},
        {mixed, 0, 3, "ab" + kZhong},
        {mixed, 2, 3, kZhong + kEmoji},
        {mixed, 3, 2, kEmoji},
        {mixed, 3, 1, kReplacement},           // high half alone
        {mixed, 4, 2, kReplacement + "c"},     // low half alone
        {mixed, 5, kTextNpos, "c"},
        {mixed, 6, 3, ""},                     // start at the end
        {mixed, 100, 3, ""},                   // start beyond the end
        {mixed, 0, 100, mixed},                // length clamped
        {"x\xFFy", 1, 1, "\xFF"},             // invalid bytes pass through unchanged
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(utf16Substring(c.text, c.start, c.length), c.expected) << c.text << " " << c.start;
    }
    EXPECT_EQ(utf16Prefix(kEmoji + kEmoji, 3), kEmoji + kReplacement);
    // A cut result has exactly the requested number of units.
    EXPECT_EQ(utf16Length(utf16Substring(mixed, 1, 3)), 3u);
}

TEST(Utf16Text, RoundTripsThroughUtf16) {
    const std::string text = "Az" + kZhong + kEmoji;
    const std::u16string units = toUtf16(text);
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[2], u'\u4E2D');
    EXPECT_EQ(units[3], 0xD83D);
    EXPECT_EQ(units[4], 0xDE00);
    EXPECT_EQ(toUtf8(units), text);
    // Lone surrogates and invalid bytes become U+FFFD.
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800)) + u"a"), kReplacement + "a");
    EXPECT_EQ(toUtf16("\xFF"), std::u16string(1, char16_t(0xFFFD)));
}

TEST(TextFromBytes, KeepsValidUtf8AndReadsOtherBytesAsLatin1) {
    EXPECT_EQ(ensureUtf8(kZhong), kZhong);
    // "caf\xE9" is ISO-8859-1 for café: nothing is dropped.
    Error error;
    EXPECT_EQ(textFromBytes("caf\xE9", "", &error), "caf\xC3\xA9");
    EXPECT_EQ(error.domain, kTextErrorDomain);
    EXPECT_EQ(latin1ToUtf8(std::string("\x00\x7F\x80\xFF", 4)), std::string("\x00\x7F\xC2\x80\xC3\xBF", 6));
}

TEST(TextFromBytes, ConvertsNamedCharacterSets) {
    // 中文 in GB18030 and in Shift_JIS (日本).
    EXPECT_EQ(textFromBytes("\xD6\xD0\xCE\xC4", "GB18030"), kZhong + "\xE6\x96\x87");
    EXPECT_EQ(textFromBytes("\x93\xFA\x96\x7B", "Shift_JIS"), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(textFromBytes("\xE9", "ISO-8859-1"), "\xC3\xA9");
    // Unknown set and bytes invalid in the set: ISO-8859-1, with the error set.
    Error error;
    EXPECT_EQ(textFromBytes("\xE9", "no-such-charset", &error), "\xC3\xA9");
    EXPECT_EQ(error.code, 2);
    Error error2;
    EXPECT_EQ(textFromBytes("\xFF\xFF", "Shift_JIS", &error2), "\xC3\xBF\xC3\xBF");
    EXPECT_EQ(error2.domain, kTextErrorDomain);
}

TEST(ErrorOut, IsWrittenOnlyWhenGiven) {
    setError(nullptr, "writer", -101, "Parameter error");  // must not crash
    Error e;
    setError(&e, "writer", -101, "Parameter error");
    EXPECT_EQ(e, (Error{"writer", -101, "Parameter error"}));
}

}  // namespace
}  // namespace platform_text_test
}  // namespace platform
