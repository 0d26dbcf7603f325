#include <gtest/gtest.h>

#include <functional>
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

namespace {

using parser_test::field;
using parser_test::hasFields;

struct ParserEntry {
    const char* name;
    std::function<bool(const std::string&)> match;
    std::function<platform::DictPtr(const std::string&)> extract;
};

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

TEST(ResultParser, NullTextGivesEmptyDictionary) {
    const platform::DictPtr dict =
        ZovResultParser::matchesStringForParserResult(static_cast<const std::string*>(nullptr));
    ASSERT_NE(dict, nullptr);
    EXPECT_TRUE(dict->empty());
    const std::string text = "tel:1";
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(&text), {{"phoneNumber", "1"}}, "Tel"));
}

TEST(ResultParser, EmptyLookingTextsFallBackToText) {
    for (const std::string text : {"", "null", "<null>", "(null)"}) {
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
            EXPECT_EQ(parser.match(c.text), std::string(parser.name) == c.parser) << parser.name << " on " << c.text;
        }
        const platform::DictPtr dict = ZovResultParser::matchesStringForParserResult(c.text);
        if (c.sceneType == nullptr) {
            EXPECT_EQ(dict, nullptr) << c.text;
        } else {
            EXPECT_EQ(field(dict, "sceneType"), c.sceneType) << c.text;
        }
    }
}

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
    const std::string texts[] = {"Hello, world",       "  padded  ",
                                 "line1\r\nline2",     "\xE4\xB8\xAD\xE6\x96\x87",
                                 "not utf-8 \xFF\xFE", std::string("nul\0byte", 8)};
    for (const std::string& text : texts) {
        const platform::DictPtr dict = ZovResultParser::matchesStringForParserResult(text);
        EXPECT_TRUE(hasFields(dict, {{"result", text}}, "Text"));
    }
}

TEST(ResultParser, BytesThatAreNotUtf8PassThrough) {
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult("mailto:\xFF@x.org"),
                          {{"address", "\xFF@x.org"}, {"subject", ""}, {"body", ""}}, "Email"));
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult("WIFI:S:caf\xE9;P:\xC3;;"),
                          {{"ssid", "caf\xE9"}, {"pass", "\xC3"}, {"type", ""}}, "Wi-Fi"));
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult("978\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"),
                          {{"ISBN", "978\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}}, "ISBN"));
}

// ---------------------------------------------------------------- long texts

constexpr std::size_t kLongUnits = 7089;

// Lines with separators, accents, CJK and an emoji, but no "?" and no ":".
std::string longBody(std::size_t units) {
    const std::string line = "Line with words; more, and \xC3\xBC\xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80 symbols\n";
    std::string text;
    while (platform::utf16Length(text) < units) text += line;
    return platform::utf16Prefix(text, units);
}

// The prefix and enough of the long body to make 7,089 units in all.
std::string longText(const std::string& prefix) {
    const std::string text = prefix + longBody(kLongUnits - platform::utf16Length(prefix));
    EXPECT_EQ(platform::utf16Length(text), kLongUnits);
    return text;
}

std::string firstPiece(const std::string& text, char separator) { return text.substr(0, text.find(separator)); }

TEST(ResultParser, LongTextRunsThroughEveryMatcherAndExtractor) {
    const std::string plain = longText("");
    for (const ParserEntry& parser : allParsers()) {
        EXPECT_FALSE(parser.match(plain)) << parser.name;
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
    for (char& c : geoOneLine) {
        if (c == '\n') c = ' ';
    }
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(geoOneLine),
                          {{"latitude", "1"}, {"longitude", "2"}, {"q", geoOneLine.substr(10)}}, "Location"));
    EXPECT_EQ(ZovResultParser::matchesStringForParserResult(longText("url:")), nullptr);
}

TEST(ResultParser, VeryLongTextDoesNotExhaustTheMatcher) {
    const std::string text = "mailto:" + std::string(400000, 'a') + "?subject=" + std::string(100000, 'b');
    const platform::DictPtr dict = ZovResultParser::matchesStringForParserResult(text);
    EXPECT_EQ(field(dict, "sceneType"), "Email");
    EXPECT_EQ(field(dict, "address").size(), 400000u);
    EXPECT_EQ(field(dict, "subject"), std::string(100000, 'b'));
}

TEST(ResultParser, ClassifiesFromManyThreadsAtOnce) {
    const std::vector<std::string> texts = {"mailto:a@b.c?subject=s",    "WIFI:S:n;P:p;;", "geo:1,2?q=x",
                                            "BEGIN:VEVENT\nSUMMARY:s\n", "plain",          "smsto:1:b"};
    std::vector<std::string> expected;
    for (const std::string& text : texts)
        expected.push_back(ZovResultParser::matchesStringForParserResult(text)->toJson());
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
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
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
