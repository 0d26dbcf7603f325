/*
 * Checks how a scanned text is classified: ZovResultParser picks one parser and returns that
 * parser's fields plus a "sceneType", or the whole text as "Text" when no parser takes it. The
 * table from allParsers() lets the tests put a text to each matcher directly, so that a text
 * claimed by two parsers shows up even if the classifier happens to choose the right one. A null
 * dictionary is a result in its own right, expected for some recognised texts and different from
 * the "Text" fallback. Further tests cover scheme case, invalid UTF-8, long texts and concurrent
 * calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "parser/ParserTestUtil.h"
#include "parser/ZovAddressBookDoCoMoResultParser.h"
#include "parser/ZovBizcardResultParser.h"
#include "parser/ZovBookmarkDoCoMoResultParser.h"
#include "parser/ZovCalendarDateTimeResultParser.h"
#include "parser/ZovDriverInfoResultParser.h"
#include "parser/ZovEmailContentAddressResultParser.h"
#include "parser/ZovHTTPResultParser.h"
#include "parser/ZovISBNResultParser.h"
#include "parser/ZovLocationCoordinateResultParser.h"
#include "parser/ZovMarketResultParser.h"
#include "parser/ZovProductResultParser.h"
#include "parser/ZovResultParser.h"
#include "parser/ZovSMSTOMMSTOResultParser.h"
#include "parser/ZovSceneType.h"
#include "parser/ZovTelPhoneNumberResultParser.h"
#include "parser/ZovURIResultParser.h"
#include "parser/ZovVCardResultParser.h"
#include "parser/ZovVEventResultParser.h"
#include "parser/ZovWifiResultParser.h"
#include "platform/Text.h"

namespace parser_result_parser_test {

namespace {

using parser_test::field;
using parser_test::hasFields;

// One parser's two entry points behind a common type. The name is what the test cases refer to in
// their own parser column, compared as text, so a case must spell it exactly as the table does;
// otherwise the case would expect false from all matchers.
struct ParserEntry {
    const char* name;
    std::function<bool(const std::string&)> match;
    std::function<platform::DictPtr(const std::string&)> extract;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The tests visit every entry, so the order of the rows carries no meaning. A parser
// left out of it would escape the checks that a text has only one matching parser.
const std::vector<ParserEntry>& allParsers() {
    static const std::vector<ParserEntry> parsers = {
        {"mail", ZovEmailContentAddressResultParser::matchEmailContentAddressForResult,
         ZovEmailContentAddressResultParser::matchesStringForEmailContentAddressResult},
        {"bizcard", ZovBizcardResultParser::matchBizcardForResult,
         ZovBizcardResultParser::matchesStringForBizcardResult},
        {"mecard", ZovAddressBookDoCoMoResultParser::matchAddressBookDoCoMoForResult,
         ZovAddressBookDoCoMoResultParser::matchesStringForAddressBookDoCoMoResult},
        {"mebkm", ZovBookmarkDoCoMoResultParser::matchBookmarkDoCoMoForResult,
         ZovBookmarkDoCoMoResultParser::matchesStringForBookmarkDoCoMoResult},
        {"datetime", ZovCalendarDateTimeResultParser::matchCalendarDateTimeForResult,
         ZovCalendarDateTimeResultParser::matchesStringForCalendarDateTimeResult},
        {"licence", ZovDriverInfoResultParser::matchDriverInfoForResult,
         ZovDriverInfoResultParser::matchesStringForDriverInfoResult},
        {"http", ZovHTTPResultParser::matchHTTPForResult, ZovHTTPResultParser::matchesStringForHTTPResult},
        {"isbn", ZovISBNResultParser::matchISBNForResult, ZovISBNResultParser::matchesStringForISBNResult},
        {"geo", ZovLocationCoordinateResultParser::matchLocationCoordinateForResult,
         ZovLocationCoordinateResultParser::matchesStringForLocationCoordinateResult},
        {"market", ZovMarketResultParser::matchMarketForResult, ZovMarketResultParser::matchesStringForMarketResult},
        {"product", ZovProductResultParser::matchProductForResult,
         ZovProductResultParser::matchesStringForProductResult},
        {"sms", ZovSMSTOMMSTOResultParser::matchSMSTOMMSTOForResult,
         ZovSMSTOMMSTOResultParser::matchesStringForSMSTOMMSTOResult},
        {"tel", ZovTelPhoneNumberResultParser::matchTelPhoneNumberForResult,
         ZovTelPhoneNumberResultParser::matchesStringForTelPhoneNumberResult},
        {"uri", ZovURIResultParser::matchURIForResult, ZovURIResultParser::matchesStringForURIResult},
        {"vcard", ZovVCardResultParser::matchVCardForResult, ZovVCardResultParser::matchesStringForVCardResult},
        {"vevent", ZovVEventResultParser::matchVEventForResult, ZovVEventResultParser::matchesStringForVEventResult},
        {"wifi", ZovWifiResultParser::matchWifiForResult, ZovWifiResultParser::matchesStringForWifiResult},
    };
    return parsers;
}

// Null and empty are told apart: a null pointer gives a dictionary without any key, not even
// "sceneType", while an empty string, as the next test shows, gives an empty "result" of type
// "Text".
TEST(ResultParser, NullTextGivesEmptyDictionary) {
    const platform::DictPtr dict =
        ZovResultParser::matchesStringForParserResult(static_cast<const std::string*>(nullptr));
    // Asserted, not just expected, because the next line dereferences the pointer.
    ASSERT_NE(dict, nullptr);
    EXPECT_TRUE(dict->empty());
    const std::string text = "tel:1";
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(&text), {{"phoneNumber", "1"}}, "Tel"));
}

TEST(ResultParser, EmptyLookingTextsFallBackToText) {
    for (const std::string text : {"", "null", "<null>", "(null)"}) {
        // The words that count as empty must be refused by each matcher, yet the fallback still
        // returns them as they came: "null" gives the result "null", not "".
        for (const ParserEntry& parser : allParsers()) EXPECT_FALSE(parser.match(text)) << parser.name << " " << text;
        EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(text), {{"result", text}}, "Text")) << text;
    }
    // Only the exact texts count as empty.
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(" "), {{"result", " "}}, "Text"));
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult("0"), {{"result", "0"}}, "Text"));
}

// One typical text per parser: each is recognised by exactly its own
// matcher and classified to its scene type.
TEST(ResultParser, EachKindGoesToItsOwnParser) {
    // One text, the only matcher that may accept it, and the type the classifier must report.
    struct Case {
        const char* parser;
        std::string text;
        const char* sceneType;  // nullptr: the classification gives nothing
    };
    const std::vector<Case> cases = {
        {"mail", "mailto:a@b.c", "Email"},
        {"bizcard", "BIZCARD:N:A;X:B;;", "Contact"},
        {"mecard", "MECARD:N:A;;", "Contact"},
        {"mebkm", "MEBKM:TITLE:x;URL:y;;", "ZOVSceneType_URL"},
        {"datetime", "19991231T235959Z", nullptr},
        {"licence", std::string("@\n\x1e\rANSI 636014040002DL00410278ZC0319\nDCSX"), "ZOVSceneType_DRIVER_LICENSE"},
        {"http", "https://example.com", "WebSite"},
        {"isbn", "9780306406157", "ISBN"},
        {"geo", "geo:1,2", "Location"},
        {"market", "market://details?id=x", "ZOVSceneType_URL"},
        {"sms", "smsto:1:hi", "SMS"},
        {"tel", "tel:1", "Tel"},
        {"uri", "url:x", nullptr},
        {"vcard", "BEGIN:VCARD\nFN:x\nEND:VCARD", "Contact"},
        {"vevent", "BEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT", "EVENT"},
        {"wifi", "WIFI:S:x;;", "Wi-Fi"},
    };
    for (const Case& c : cases) {
        for (const ParserEntry& parser : allParsers()) {
            // Both sides are booleans, so one line checks both directions: the named parser must
            // accept the text and the others must refuse it. For "tel:1" the right side is true at
            // the "tel" entry and false elsewhere.
            EXPECT_EQ(parser.match(c.text), std::string(parser.name) == c.parser) << parser.name << " on " << c.text;
        }
        const platform::DictPtr dict = ZovResultParser::matchesStringForParserResult(c.text);
        // Being recognised does not guarantee a dictionary: the date-time text and "url:x" each
        // have a matcher that accepts them, and still the classifier returns null. They must not
        // slip into the "Text" fallback.
        if (c.sceneType == nullptr) {
            EXPECT_EQ(dict, nullptr) << c.text;
        } else {
            // For a null dictionary field() returns "<no dictionary>", so a lost result fails as a
            // readable mismatch and the loop goes on to the next case.
            EXPECT_EQ(field(dict, "sceneType"), c.sceneType) << c.text;
        }
    }
}

// Schemes are case-insensitive (RFC 3986, 3.1) and other generators write
// them in capitals: each scheme in capitals and in mixed case goes to the
// same parser, with the same fields, as in the case the rules were written
// in. (A departure from rules that compare the schemes case-sensitively.)
struct SchemeCase {
    // Becomes the last part of the generated test's name, so it must be unique among the rows and
    // made of letters, digits or underscores.
    const char* name;
    // The name of the entry in allParsers() that must accept all spellings.
    const char* parser;
    std::string asWritten;  // the scheme as the rules spell it
    // Outside the web link rows, only the scheme may differ from asWritten, since the resulting
    // fields are compared exactly. Where the rules already use capitals, as in "MECARD:", upper
    // simply repeats asWritten.
    std::string upper, mixed;
};

// GoogleTest finds this overload through the namespace of SchemeCase and uses it to show a
// parameter by its short name instead of dumping the bytes of the struct.
void PrintTo(const SchemeCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; it only ties the parameter type to the tests below.
class SchemesInAnyCase : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(SchemesInAnyCase, SameParserAndFieldsAsTheWrittenCase) {
    const SchemeCase& c = GetParam();
    // The result for the written case is the yardstick, so the expected fields need not be listed
    // for each row.
    const platform::DictPtr written = ZovResultParser::matchesStringForParserResult(c.asWritten);
    for (const std::string& variant : {c.upper, c.mixed}) {
        for (const ParserEntry& parser : allParsers()) {
            EXPECT_EQ(parser.match(variant), std::string(parser.name) == c.parser) << parser.name << " on " << variant;
        }
        const platform::DictPtr dict = ZovResultParser::matchesStringForParserResult(variant);
        // For "uri:" and "url:" the yardstick itself is null; the variants must be null too, and
        // there are no fields left to compare.
        if (written == nullptr) {
            EXPECT_EQ(dict, nullptr) << variant;
            continue;
        }
        ASSERT_NE(dict, nullptr) << variant;
        // Without this check a row whose scheme is no longer recognised could pass by comparing
        // one plain-text result with another.
        EXPECT_NE(field(written, "sceneType"), "Text") << c.asWritten;
        if (std::string(c.parser) == "http") {
            // A web link's one field is the whole text.
            EXPECT_EQ(field(dict, "url"), variant);
            EXPECT_EQ(field(dict, "sceneType"), "WebSite");
        } else {
            // Equal JSON means the same keys in the same order with the same values. This works
            // because the scheme is not part of these fields: "TEL:+1-555-0100" and
            // "tel:+1-555-0100" both give just the number.
            EXPECT_EQ(dict->toJson(), written->toJson()) << variant;
        }
    }
}

// The lambda at the end names each test after its row, giving for instance
// ResultParser/SchemesInAnyCase.SameParserAndFieldsAsTheWrittenCase/Mail, which can be used to run
// one row alone.
INSTANTIATE_TEST_SUITE_P(
    ResultParser, SchemesInAnyCase,
    ::testing::Values(
        SchemeCase{"Mail", "mail", "mailto:a@b.org?subject=Hi", "MAILTO:a@b.org?subject=Hi",
                   "MailTo:a@b.org?subject=Hi"},
        SchemeCase{"Bizcard", "bizcard", "BIZCARD:N:Ann;X:Lee;E:a@b.org;;", "BIZCARD:N:Ann;X:Lee;E:a@b.org;;",
                   "bizCard:N:Ann;X:Lee;E:a@b.org;;"},
        SchemeCase{"Mecard", "mecard", "MECARD:N:Lee,Ann;TEL:123;;", "MECARD:N:Lee,Ann;TEL:123;;",
                   "mecard:N:Lee,Ann;TEL:123;;"},
        SchemeCase{"Mebkm", "mebkm", "MEBKM:TITLE:x;URL:y;;", "MEBKM:TITLE:x;URL:y;;", "Mebkm:TITLE:x;URL:y;;"},
        SchemeCase{"Http", "http", "http://example.com/A", "HTTP://example.com/A", "Http://example.com/A"},
        SchemeCase{"Https", "http", "https://example.com", "HTTPS://EXAMPLE.COM", "hTTps://example.com"},
        SchemeCase{"HttpWithoutColon", "http", "http//example.com", "HTTP//example.com", "hTtP//example.com"},
        SchemeCase{"Geo", "geo", "geo:1.5,-2?q=Cafe", "GEO:1.5,-2?q=Cafe", "Geo:1.5,-2?q=Cafe"},
        SchemeCase{"Market", "market", "market://details?id=x", "MARKET://details?id=x", "Market://details?id=x"},
        SchemeCase{"Smsto", "sms", "smsto:123:Hi", "SMSTO:123:Hi", "SmsTo:123:Hi"},
        SchemeCase{"Mmsto", "sms", "mmsto:123:Hi", "MMSTO:123:Hi", "mmsTO:123:Hi"},
        SchemeCase{"Tel", "tel", "tel:+1-555-0100", "TEL:+1-555-0100", "Tel:+1-555-0100"},
        SchemeCase{"Uri", "uri", "uri:x", "URI:x", "Uri:x"},
        SchemeCase{"Url", "uri", "url:x", "URL:x", "uRl:x"},
        SchemeCase{"Wifi", "wifi", "WIFI:S:net;P:pw;T:WPA;;", "WIFI:S:net;P:pw;T:WPA;;", "wifi:S:net;P:pw;T:WPA;;"}),
    [](const ::testing::TestParamInfo<SchemeCase>& info) { return std::string(info.param.name); });

// Only the schemes' ASCII letters fold: the markers and fixed words after
// them, the vCard and calendar headers and look-alike letters stay exact.
TEST(ResultParser, OnlySchemesAreCaseInsensitive) {
    const std::string plain[] = {
        "BEGIN:vcard\nFN:x\nEND:VCARD",  // not a scheme
        "begin:VEVENT\nSUMMARY:x\nEND:VEVENT",
        "\xC5\xBFmsto:1:hi",  // U+017F LATIN SMALL LETTER LONG S, which Unicode folds to "s"
        "HTTPS:/",              // still two slashes after "https:"
        "sms:123?body=Hi",      // no parser takes "sms:" in any case
        "SMS:123?body=Hi",
        "MATMSG:TO:a@b.org;SUB:Hi;;",
    };
    // The whole text must come back as the one field, so a parser that accepted it and found
    // nothing would fail here as well.
    for (const std::string& text : plain) {
        EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(text), {{"result", text}}, "Text")) << text;
    }
    // The field markers behind the scheme keep their case.
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult("mecard:n:Ann;tel:1;;"),
                          {{"name", ""},
                           {"telPhoneNumberNumbers", ""},
                           {"emailAddresss", ""},
                           {"addresses", ""},
                           {"urls", ""},
                           {"pronunciation", ""},
                           {"org", ""},
                           {"note", ""}},
                          "Contact"));
    // The scheme alone selects the parser. Once "wifi:" is recognised, markers in the wrong case
    // do not send the text back to the fallback; the keys are all present with empty values.
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult("wifi:s:net;p:pw;;"),
                          {{"ssid", ""}, {"pass", ""}, {"type", ""}}, "Wi-Fi"));
}

// These strings appear as values in the dictionaries the other tests expect, and their spelling
// follows no single pattern: "EVENT" is in capitals, "Wi-Fi" has a hyphen and two carry a prefix.
// The literals are written out so that a changed constant fails here.
TEST(ResultParser, SceneTypeNamesAreExact) {
    EXPECT_EQ(ZovSceneType::Email, "Email");
    EXPECT_EQ(ZovSceneType::Contact, "Contact");
    EXPECT_EQ(ZovSceneType::URL, "ZOVSceneType_URL");
    EXPECT_EQ(ZovSceneType::DriverLicense, "ZOVSceneType_DRIVER_LICENSE");
    EXPECT_EQ(ZovSceneType::WebSite, "WebSite");
    EXPECT_EQ(ZovSceneType::ISBN, "ISBN");
    EXPECT_EQ(ZovSceneType::Location, "Location");
    EXPECT_EQ(ZovSceneType::SMS, "SMS");
    EXPECT_EQ(ZovSceneType::Tel, "Tel");
    EXPECT_EQ(ZovSceneType::Event, "EVENT");
    EXPECT_EQ(ZovSceneType::WiFi, "Wi-Fi");
    EXPECT_EQ(ZovSceneType::Text, "Text");
}

TEST(ResultParser, FallbackKeepsTheTextAsItIs) {
    // The last text is built with an explicit length, three letters, the zero byte and four more
    // letters; without it the string would end at the zero byte and the case would test only
    // "nul".
    const std::string texts[] = {"Hello, world",       "  padded  ",
                                 "line1\r\nline2",     "\xE4\xB8\xAD\xE6\x96\x87",
                                 "not utf-8 \xFF\xFE", std::string("nul\0byte", 8)};
    for (const std::string& text : texts) {
        const platform::DictPtr dict = ZovResultParser::matchesStringForParserResult(text);
        EXPECT_TRUE(hasFields(dict, {{"result", text}}, "Text"));
    }
}

TEST(ResultParser, BytesThatAreNotUtf8PassThrough) {
    // A byte that cannot start a UTF-8 sequence is kept in the field, neither dropped nor turned
    // into U+FFFD.
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult("mailto:\xFF@x.org"),
                          {{"address", "\xFF@x.org"}, {"subject", ""}, {"body", ""}}, "Email"));
    // Here the bad bytes are lead bytes that announce more bytes, each directly before a ";". The
    // separator must still be seen, or the network name would run on into the password.
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult("WIFI:S:caf\xE9;P:\xC3;;"),
                          {{"ssid", "caf\xE9"}, {"pass", "\xC3"}, {"type", ""}}, "Wi-Fi"));
    // "978" and ten invalid bytes make thirteen characters, as many as in 9780306406157, so each
    // invalid byte has to count as one. The ten places are not required to be digits.
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult("978\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"),
                          {{"ISBN", "978\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}}, "ISBN"));
}

// ---------------------------------------------------------------- long texts

constexpr std::size_t kLongUnits = 7089;

// Lines with separators, accents, CJK and an emoji, but no "?" and no ":".
std::string longBody(std::size_t units) {
    // The first three non-ASCII characters are one UTF-16 unit each in two or three bytes, the
    // emoji two units in four bytes. Byte and unit counts therefore drift apart with every line,
    // and code that confuses them gives a wrong cut.
    const std::string line = "Line with words; more, and \xC3\xBC\xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80 symbols\n";
    std::string text;
    while (platform::utf16Length(text) < units) text += line;
    // The loop stops at or past the target, by less than one line, and this trims the excess. For
    // zero units the loop does not run and the result is empty.
    return platform::utf16Prefix(text, units);
}

// The prefix and enough of the long body to make 7,089 units in all.
std::string longText(const std::string& prefix) {
    // The prefix may not be longer than kLongUnits, as the subtraction is unsigned and would wrap
    // to a huge length. With "tel:" it leaves 7085 units for the body.
    const std::string text = prefix + longBody(kLongUnits - platform::utf16Length(prefix));
    // This has to be an EXPECT: the ASSERT macros return without a value, which a function
    // returning a string cannot do.
    EXPECT_EQ(platform::utf16Length(text), kLongUnits);
    return text;
}

// If the separator does not occur, find gives npos and substr returns the whole text.
std::string firstPiece(const std::string& text, char separator) { return text.substr(0, text.find(separator)); }

TEST(ResultParser, LongTextRunsThroughEveryMatcherAndExtractor) {
    const std::string plain = longText("");
    for (const ParserEntry& parser : allParsers()) {
        EXPECT_FALSE(parser.match(plain)) << parser.name;
        // The extractor is called although its matcher has just refused the text. Either answer is
        // accepted, null or a dictionary, but a dictionary must name its scene type.
        const platform::DictPtr dict = parser.extract(plain);  // foreign text: must not fail
        if (dict) {
            EXPECT_TRUE(dict->contains("sceneType")) << parser.name;
        }
    }
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(plain), {{"result", plain}}, "Text"));
}

TEST(ResultParser, LongTextsOfEveryKind) {
    const std::string body = longBody(kLongUnits);
    struct Case {
        std::string prefix;
        const char* sceneType;
        const char* key;
        // Expected value of `key` from the whole text.
        std::function<std::string(const std::string&)> value;
    };
    const std::vector<Case> cases = {
        {"mailto:", "Email", "address", [](const std::string& t) { return t.substr(7); }},
        {"BIZCARD:N:", "Contact", "firstName", [](const std::string& t) { return firstPiece(t, ';').substr(10); }},
        {"MECARD:N:", "Contact", "name", [](const std::string& t) { return firstPiece(t, ';').substr(9); }},
        {"MEBKM:TITLE:", "ZOVSceneType_URL", "title",
         [](const std::string& t) { return firstPiece(t, ';').substr(12); }},
        {"@\n\x1e\rANSI 636014040002DL00410278ZC0319\nDCS", "ZOVSceneType_DRIVER_LICENSE", "DCS",
         [](const std::string& t) { return firstPiece(t.substr(t.find("DCS") + 3), '\n'); }},
        {"http://", "WebSite", "url", [](const std::string& t) { return t; }},
        {"market://", "ZOVSceneType_URL", "url", [](const std::string& t) { return t.substr(7); }},
        {"smsto:123:", "SMS", "body", [](const std::string& t) { return t.substr(10); }},
        {"tel:", "Tel", "phoneNumber", [](const std::string& t) { return t.substr(4); }},
        {"BEGIN:VCARD\nN:", "Contact", "name", [](const std::string& t) { return firstPiece(t.substr(14), '\n'); }},
        {"BEGIN:VEVENT\nSUMMARY:", "EVENT", "summary",
         [](const std::string& t) { return firstPiece(t.substr(21), '\n'); }},
        {"WIFI:S:", "Wi-Fi", "ssid", [](const std::string& t) { return firstPiece(t, ';').substr(7); }},
    };
    for (const Case& c : cases) {
        const std::string text = longText(c.prefix);
        const platform::DictPtr dict = ZovResultParser::matchesStringForParserResult(text);
        EXPECT_EQ(field(dict, "sceneType"), c.sceneType) << c.prefix;
        EXPECT_EQ(field(dict, c.key), c.value(text)) << c.prefix;
    }
    // A geographic link's query may not hold line breaks: plain text.
    const std::string geo = longText("geo:1,2?q=");
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(geo), {{"result", geo}}, "Text"));
    std::string geoOneLine = geo;
    // Swapping one single-byte character for another keeps every offset and the total length, so
    // the line breaks are the only difference from the text refused above. The query then starts
    // at 10, the length of "geo:1,2?q=".
    for (char& c : geoOneLine) {
        if (c == '\n') c = ' ';
    }
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(geoOneLine),
                          {{"latitude", "1"}, {"longitude", "2"}, {"q", geoOneLine.substr(10)}}, "Location"));
    EXPECT_EQ(ZovResultParser::matchesStringForParserResult(longText("url:")), nullptr);
}

// Half a million characters in two fields: a matcher that recursed once per character could run
// out of stack here, long before the 7089 units of the other tests would show it.
TEST(ResultParser, VeryLongTextDoesNotExhaustTheMatcher) {
    const std::string text = "mailto:" + std::string(400000, 'a') + "?subject=" + std::string(100000, 'b');
    const platform::DictPtr dict = ZovResultParser::matchesStringForParserResult(text);
    EXPECT_EQ(field(dict, "sceneType"), "Email");
    // Compared by length only; a missing key would give the 9 characters of "<missing>" and fail.
    EXPECT_EQ(field(dict, "address").size(), 400000u);
    EXPECT_EQ(field(dict, "subject"), std::string(100000, 'b'));
}

TEST(ResultParser, ClassifiesFromManyThreadsAtOnce) {
    const std::vector<std::string> texts = {"mailto:a@b.c?subject=s",    "WIFI:S:n;P:p;;", "geo:1,2?q=x",
                                            "BEGIN:VEVENT\nSUMMARY:s\n", "plain",          "smsto:1:b"};
    // The expected results are computed on one thread before the others start. Each text must be
    // one that gives a dictionary, because the result is dereferenced without a check; "url:x"
    // could not be added here.
    std::vector<std::string> expected;
    for (const std::string& text : texts)
        expected.push_back(ZovResultParser::matchesStringForParserResult(text)->toJson());
    // One counter per thread: each thread writes only its own element and the vector is not
    // resized, so no lock is needed.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run; the shared texts and expected results are captured by reference and only read.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 100; ++round) {
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    if (ZovResultParser::matchesStringForParserResult(texts[i])->toJson() != expected[i]) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    // Joining comes before the counters are read, which makes the threads' writes visible here,
    // and before the vector is destroyed, since destroying a thread that is still joinable ends
    // the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace

}  // namespace parser_result_parser_test
