// ECI table, encoding guess and conversion to UTF-8.

#include <gtest/gtest.h>

#include <string>

#include "zxing/common/CharacterSetECI.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Exception.h"
#include "zxing/common/StringUtils.h"

namespace common_character_set_test {

using namespace zxing;
using zxing::common::CharacterSetECI;
using zxing::common::StringUtils;

// Several ECI numbers can lead to one shared record, and getValue() gives the record's own number,
// not the one asked for: 3 returns the record valued 1, and 170 the one valued 27. Comparing
// pointers shows that aliases share the record.
TEST(CharacterSetECI, TableLookups) {
    CharacterSetECI* latin1 = CharacterSetECI::getCharacterSetECIByValue(3);
    ASSERT_NE(latin1, nullptr);
    EXPECT_EQ(latin1, CharacterSetECI::getCharacterSetECIByValue(1));
    EXPECT_EQ(latin1->getValue(), 1);
    EXPECT_STREQ(latin1->name(), "ISO8859_1");
    CharacterSetECI* ascii = CharacterSetECI::getCharacterSetECIByValue(170);
    ASSERT_NE(ascii, nullptr);
    EXPECT_STREQ(ascii->name(), "ASCII");
    EXPECT_EQ(ascii->getValue(), 27);
    EXPECT_EQ(CharacterSetECI::getCharacterSetECIByValue(0), CharacterSetECI::getCharacterSetECIByValue(2));
    EXPECT_STREQ(CharacterSetECI::getCharacterSetECIByValue(0)->name(), "Cp437");
    EXPECT_STREQ(CharacterSetECI::getCharacterSetECIByValue(20)->name(), "SJIS");
    EXPECT_STREQ(CharacterSetECI::getCharacterSetECIByValue(25)->name(), "UnicodeBigUnmarked");
    EXPECT_STREQ(CharacterSetECI::getCharacterSetECIByValue(29)->name(), "GB18030");
    // A caller must handle two kinds of failure: 899 is in range but unassigned and gives null,
    // while 900 and -1 are out of range and throw.
    for (int unassigned : {14, 19, 31, 899}) EXPECT_EQ(CharacterSetECI::getCharacterSetECIByValue(unassigned), nullptr);
    for (int bad : {900, -1, 100000}) EXPECT_THROW(CharacterSetECI::getCharacterSetECIByValue(bad), FormatException);
    // Names have aliases too: Shift_JIS finds the record called SJIS, and GBK the one called
    // GB18030. An unknown name gives null, not an exception.
    EXPECT_EQ(CharacterSetECI::getCharacterSetECIByName("Shift_JIS"), CharacterSetECI::getCharacterSetECIByValue(20));
    EXPECT_EQ(CharacterSetECI::getCharacterSetECIByName("GBK"), CharacterSetECI::getCharacterSetECIByValue(29));
    EXPECT_EQ(CharacterSetECI::getCharacterSetECIByName("no such set"), nullptr);
    EXPECT_TRUE(CharacterSetECI::inited);
    // A lookup of a missing key leaves the table as it was.
    std::size_t before = CharacterSetECI::VALUE_TO_ECI.size();
    // Number 14 is unassigned, so a lookup that inserts on a miss, as operator[] of a standard map
    // does, would grow the table with an empty entry.
    CharacterSetECI::getCharacterSetECIByValue(14);
    EXPECT_EQ(CharacterSetECI::VALUE_TO_ECI.size(), before);
}

TEST(CharacterSetECI, EveryRecordHasAConverter) {
    int records = 0;
    for (const auto& [value, record] : CharacterSetECI::VALUE_TO_ECI) {
        // Only the key equal to the record's own value passes, so the record found under both 1
        // and 3 is counted at 1 and skipped at 3.
        if (record->getValue() != value) continue;  // once per record
        ++records;
        std::string out;
        EXPECT_TRUE(StringUtils::appendAsUtf8(out, "AZ09", 4, record->getNames())) << record->name();
        // Value 25 is big-endian UTF-16, which reads the four bytes as two units, 0x415A and
        // 0x3039, so the output can't equal the ASCII text. The conversion must still succeed.
        if (value != 25) {
            EXPECT_EQ(out, "AZ09") << record->name();
        }
    }
    EXPECT_EQ(records, 27);
}

TEST(StringUtils, GuessEncoding) {
    struct Case {
        // A hex escape swallows every hex digit after it, so a literal such as "\xC3\xA9" must be
        // closed before a following "A".
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"", "SHIFT_JIS"},
        {"plain ascii text", "ISO8859-1"},
        {"\xC3\xA9" "A", "UTF-8"},
        {"\xEF\xBB\xBF" "A", "UTF-8"},
        {"\xEF\xBB\xBF", "UTF-8"},
        {"\x82\xA0", "SHIFT_JIS"},
        {"some text \xE9 more text", "ISO8859-1"},
        {"\xB1\xB2", "SHIFT_JIS"},
        {"\xB1\xB2\xB3", "SHIFT_JIS"},
        {"\xA1\x7F", "SHIFT_JIS"},
        {"\x80\x81", "UTF-8"},          // neither Latin-1 nor Shift_JIS
        {"\xC3\xA9\xE9", "ISO8859-1"},  // broken UTF-8, Shift_JIS ends mid-character
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtils::guessEncoding(c.bytes.data(), static_cast<int>(c.bytes.size()), {}), c.expected)
            << "bytes of length " << c.bytes.size();
    // The hint wins over the bytes: C3 A9 is well-formed UTF-8, yet the hinted name comes back.
    StringUtils::Hashtable hints{{DecodeHints::CHARACTER_SET, "EUC-KR"}};
    EXPECT_EQ(StringUtils::guessEncoding("\xC3\xA9", 2, hints), "EUC-KR");
    EXPECT_EQ(StringUtils::guessEncoding(nullptr, 0, {}), "SHIFT_JIS");
}

TEST(StringUtils, Constants) {
    EXPECT_STREQ(StringUtils::UTF8, "UTF-8");
    EXPECT_STREQ(StringUtils::ISO88591, "ISO8859-1");
    EXPECT_STREQ(StringUtils::SHIFT_JIS, "SHIFT_JIS");
    EXPECT_STREQ(StringUtils::PLATFORM_DEFAULT_ENCODING, "UTF-8");
    EXPECT_STREQ(StringUtils::ASCII, "ASCII");
    EXPECT_STREQ(StringUtils::GB2312, "GBK");
    EXPECT_STREQ(StringUtils::EUC_JP, "EUC-JP");
    EXPECT_FALSE(StringUtils::ASSUME_SHIFT_JIS);
}

TEST(StringUtils, ConversionNeverDropsText) {
    struct Case {
        std::string bytes;
        const char* encoding;
        std::string utf8;
        // False means that the encoding name was not recognised. The text is appended even then,
        // read as Latin-1.
        bool known;
    } cases[] = {
        {"caf\xE9", "ISO-8859-1", "caf\xC3\xA9", true},
        {"a\xFF" "b", "UTF-8", "a\xEF\xBF\xBD" "b", true},                           // invalid byte
        {"\x93\x5F\xFF\x93\x5F", "Shift_JIS", "\xE7\x82\xB9\xEF\xBF\xBD\xE7\x82\xB9", true},
        {"\xE7\x82", "UTF-8", "\xEF\xBF\xBD", true},                                  // cut at the end
        {std::string("\x00\x41\x00", 3), "UTF-16BE", std::string("A\xEF\xBF\xBD"), true},  // odd length
        {"\xA1\xA2\xA4", "ISO-8859-16", "\xC4\x84\xC4\x85\xE2\x82\xAC", true},     // via iconv
        {"x\xE9y", "no-such-charset", "x\xC3\xA9y", false},                          // read as Latin-1
        {"", "Shift_JIS", "", true},
    };
    for (const Case& c : cases) {
        // The leading "<" must survive, which shows that the function appends and does not
        // overwrite.
        std::string out = "<";
        bool known = StringUtils::appendAsUtf8(out, c.bytes.data(), static_cast<int>(c.bytes.size()), c.encoding);
        EXPECT_EQ(known, c.known) << c.encoding;
        EXPECT_EQ(out, "<" + c.utf8) << c.encoding;
    }
    std::string out;
    // The list ends with a null pointer. The unknown first name must not stop the search: the
    // second one decodes C0 as U+0420, which is D0 A0 in UTF-8.
    const char* aliases[] = {"bogus", "ISO8859_5", nullptr};
    EXPECT_TRUE(StringUtils::appendAsUtf8(out, "\xC0", 1, aliases));
    EXPECT_EQ(out, "\xD0\xA0");
}

}  // namespace common_character_set_test
