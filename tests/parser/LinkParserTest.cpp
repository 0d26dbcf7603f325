/*
 * Checks how mail, web, bookmark, market, message, phone and Wi-Fi links are classified and split
 * into fields. Tables of LinkCase rows run through the full classification in one parameterised
 * test, while the plain tests at the end call matchers and extractors directly. Three outcomes are
 * told apart: a dictionary with a scene type, plain text returned under "result", and null for a
 * link that is recognised but yields no dictionary. Values are expected largely as written,
 * without percent-decoding, so several rows record exact cuts and separators rather than what a
 * link means.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "parser/ParserTestUtil.h"
#include "parser/ZovBookmarkDoCoMoResultParser.h"
#include "parser/ZovEmailContentAddressResultParser.h"
#include "parser/ZovHTTPResultParser.h"
#include "parser/ZovMarketResultParser.h"
#include "parser/ZovResultParser.h"
#include "parser/ZovSMSTOMMSTOResultParser.h"
#include "parser/ZovTelPhoneNumberResultParser.h"
#include "parser/ZovURIResultParser.h"
#include "parser/ZovWifiResultParser.h"

namespace parser_link_parser_test {

namespace {

using parser_test::FieldList;
using parser_test::hasFields;

// One text through the whole classification: the scene type and fields it
// gives.
struct LinkCase {
    // Also used as the test name suffix, so it has to be unique within its table and hold no
    // blanks or punctuation.
    const char* name;
    std::string text;
    std::string sceneType;
    // Expected keys and values, with empty strings written out for fields the link does not fill.
    FieldList fields;
};

// Has to live beside LinkCase for GoogleTest to find it; failure messages then show the row's name
// instead of the bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

std::string caseName(const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; }

// Carries no state; it is the common fixture for the Mail, Web, Messages and Wifi tables, which
// keep their test names apart by prefix.
class LinkClassificationTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkClassificationTest, GivesSceneAndFields) {
    const LinkCase& c = GetParam();
    // Scene and fields are checked together, so a link taken by the wrong parser fails even where
    // the values happen to agree.
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(c.text), c.fields, c.sceneType));
}

// The first question mark ends the address and ampersands separate the parameters, so
// "a@b?subject=why?" keeps the second mark in the subject. The scheme is read in any case but
// parameter names are not: "Subject=Hi" leaves the subject empty. Other parameters such as cc are
// skipped, and "%20" is not decoded. Something must follow "mailto:"; a query alone will do, and
// then the address is empty.
INSTANTIATE_TEST_SUITE_P(
    Mail, LinkClassificationTest,
    ::testing::Values(LinkCase{"MailAddressOnly",
                               "mailto:someone@example.com",
                               "Email",
                               {{"address", "someone@example.com"}, {"subject", ""}, {"body", ""}}},
                      LinkCase{"MailSubjectOnly",
                               "mailto:someone@example.com?subject=Hello",
                               "Email",
                               {{"address", "someone@example.com"}, {"subject", "Hello"}, {"body", ""}}},
                      LinkCase{"MailSubjectAndBody",
                               "mailto:a@b.org?subject=Hello%20there&body=See you",
                               "Email",
                               {{"address", "a@b.org"}, {"subject", "Hello%20there"}, {"body", "See you"}}},
                      LinkCase{"MailLastParameterWins",
                               "mailto:a@b.org?body=one&cc=c@d.org&body=two&subject=s",
                               "Email",
                               {{"address", "a@b.org"}, {"subject", "s"}, {"body", "two"}}},
                      LinkCase{"MailEmptySubjectIgnored",
                               "mailto:a@b.org?subject=&body=x",
                               "Email",
                               {{"address", "a@b.org"}, {"subject", ""}, {"body", "x"}}},
                      LinkCase{"MailCapitalSubjectIgnored",
                               "mailto:a@b.org?Subject=Hi",
                               "Email",
                               {{"address", "a@b.org"}, {"subject", ""}, {"body", ""}}},
                      LinkCase{"MailQueryWithoutAddress",
                               "mailto:?subject=x\ny",
                               "Email",
                               {{"address", ""}, {"subject", "x\ny"}, {"body", ""}}},
                      LinkCase{"MailSecondQuestionMarkInQuery",
                               "mailto:a@b?subject=why?",
                               "Email",
                               {{"address", "a@b"}, {"subject", "why?"}, {"body", ""}}},
                      // Other mail formats and malformed links are plain text.
                      LinkCase{"MatmsgIsText",
                               "MATMSG:TO:a@b.org;SUB:Hi;BODY:There;;",
                               "Text",
                               {{"result", "MATMSG:TO:a@b.org;SUB:Hi;BODY:There;;"}}},
                      LinkCase{"SmtpIsText", "SMTP:a@b.org:Hi:There", "Text", {{"result", "SMTP:a@b.org:Hi:There"}}},
                      LinkCase{"MailSchemeOnly", "mailto:", "Text", {{"result", "mailto:"}}},
                      // Schemes are case-insensitive (a mail link in capitals is still mail).
                      LinkCase{"MailUpperCaseSchemeInAnyCase",
                               "MAILTO:a@b.org",
                               "Email",
                               {{"address", "a@b.org"}, {"subject", ""}, {"body", ""}}},
                      LinkCase{"MailTruncatedScheme", "mailt", "Text", {{"result", "mailt"}}}),
    caseName);

// "http" is accepted loosely, even without its colon, while "https" needs "://" and something
// after it. Bookmark values are cut by fixed lengths, which fit a title that comes first:
// "MEBKM:TITLE:" is 12 characters, so "MEBKM:TITLE:Example" gives "Example" but the 8 characters
// of "TITLE:Hi" leave nothing. The link loses the 4 characters of "URL:", so a leading
// "MEBKM:URL:x" turns into "M:URL:x". Escapes such as "\\:" stay in the link. Market links lose
// "market:" and keep the slashes.
INSTANTIATE_TEST_SUITE_P(
    Web, LinkClassificationTest,
    ::testing::Values(
        LinkCase{"Http", "http://www.example.com/a?b=c", "WebSite", {{"url", "http://www.example.com/a?b=c"}}},
        LinkCase{"Https", "https://example.com", "WebSite", {{"url", "https://example.com"}}},
        LinkCase{"HttpWithoutSlashes", "http:example", "WebSite", {{"url", "http:example"}}},
        LinkCase{"HttpWithoutColon", "http//example.com", "WebSite", {{"url", "http//example.com"}}},
        LinkCase{"UpperCaseSchemeInAnyCase", "HTTP://EXAMPLE.COM", "WebSite", {{"url", "HTTP://EXAMPLE.COM"}}},
        LinkCase{"NoScheme", "www.example.com", "Text", {{"result", "www.example.com"}}},
        LinkCase{"HttpsSchemeOnly", "https://", "Text", {{"result", "https://"}}},
        LinkCase{"HttpsOneSlash", "https:/example.com", "Text", {{"result", "https:/example.com"}}},
        LinkCase{"Ftp", "ftp://example.com", "Text", {{"result", "ftp://example.com"}}},
        LinkCase{"Bookmark",
                 "MEBKM:TITLE:Example;URL:http\\://www.example.com;;",
                 "ZOVSceneType_URL",
                 {{"title", "Example"}, {"url", "http\\://www.example.com"}}},
        // The URL's cut counts from the start of the piece, scheme included.
        LinkCase{"BookmarkUrlFirst",
                 "MEBKM:URL:http://x.com;;",
                 "ZOVSceneType_URL",
                 {{"title", ""}, {"url", "M:URL:http://x.com"}}},
        // A title that is not first is shorter than its cut: empty.
        LinkCase{
            "BookmarkTitleNotFirst", "MEBKM:URL:x;TITLE:Hi;;", "ZOVSceneType_URL", {{"title", ""}, {"url", "M:URL:x"}}},
        // A link holding "TITLE:" stays the link.
        LinkCase{"BookmarkUrlHoldingTitleMarker",
                 "MEBKM:TITLE:Ex;URL:http://a.b/TITLE:x;;",
                 "ZOVSceneType_URL",
                 {{"title", "Ex"}, {"url", "http://a.b/TITLE:x"}}},
        LinkCase{"BookmarkNoSemicolon", "MEBKM:TITLE:Example", "ZOVSceneType_URL", {{"title", ""}, {"url", ""}}},
        LinkCase{"BookmarkSchemeOnly", "MEBKM:", "Text", {{"result", "MEBKM:"}}},
        LinkCase{"Market",
                 "market://details?id=com.example.app",
                 "ZOVSceneType_URL",
                 {{"url", "//details?id=com.example.app"}}},
        LinkCase{"MarketSchemeOnly", "market://", "ZOVSceneType_URL", {{"url", "//"}}},
        LinkCase{"MarketOneSlash", "market:/details", "Text", {{"result", "market:/details"}}}),
    caseName);

// For messages the first colon ends the scheme and the second ends the number; later colons belong
// to the body, so "mmsto:12345:time: 10:30" gives the body "time: 10:30". For phone links a
// further colon ends the number instead, and "tel:555:0100" gives "555". "smsto:" and "tel:" with
// nothing after them are plain text, as is the separate "sms:" scheme.
INSTANTIATE_TEST_SUITE_P(
    Messages, LinkClassificationTest,
    ::testing::Values(
        LinkCase{"Smsto", "smsto:+15551212:Hello there", "SMS", {{"number", "+15551212"}, {"body", "Hello there"}}},
        LinkCase{
            "MmstoBodyWithColons", "mmsto:12345:time: 10:30", "SMS", {{"number", "12345"}, {"body", "time: 10:30"}}},
        LinkCase{"SmstoEmptyBody", "smsto:12345:", "SMS", {{"number", "12345"}, {"body", ""}}},
        LinkCase{"SmstoUpperCaseSchemeInAnyCase", "SMSTO:12345:Hi", "SMS", {{"number", "12345"}, {"body", "Hi"}}},
        LinkCase{"SmsScheme", "sms:12345?body=Hi", "Text", {{"result", "sms:12345?body=Hi"}}},
        LinkCase{"MmsUpperCaseSchemeInAnyCase", "MMSTO:12345:Hi", "SMS", {{"number", "12345"}, {"body", "Hi"}}},
        LinkCase{"SmstoSchemeOnly", "smsto:", "Text", {{"result", "smsto:"}}},
        LinkCase{"Tel", "tel:+1-555-0100", "Tel", {{"phoneNumber", "+1-555-0100"}}},
        LinkCase{"TelFurtherColon", "tel:555:0100", "Tel", {{"phoneNumber", "555"}}},
        LinkCase{"TelSchemeOnly", "tel:", "Text", {{"result", "tel:"}}},
        LinkCase{"TelUpperCaseSchemeInAnyCase", "TEL:555", "Tel", {{"phoneNumber", "555"}}}),
    caseName);

// ---------------------------------------------------------------- Wi-Fi

FieldList wifi(std::string ssid, std::string pass, std::string type) {
    // Just three keys are expected. The hidden flag and the enterprise settings (E, PH2, A, I)
    // appear in some texts but have no place in the result.
    return {{"ssid", std::move(ssid)}, {"pass", std::move(pass)}, {"type", std::move(type)}};
}

// Fields are separated by semicolons and may come in any order. Backslashes are read in pairs from
// the left: in "pa\\;ss" the pair is backslash and semicolon, so the value goes on as "pa;ss",
// whereas in "abc\\\\;T:WEP" the two backslashes pair up and the semicolon after them ends the
// password. At least one semicolon is needed for fields to be found: "WIFI:S:Net" gives empty
// values, "WIFI:S:Net;P:pw" gives both. The scheme alone is already Wi-Fi, unlike most links
// above.
INSTANTIATE_TEST_SUITE_P(
    Wifi, LinkClassificationTest,
    ::testing::Values(
        LinkCase{"Wpa", "WIFI:T:WPA;S:HomeNet;P:s3cret!;;", "Wi-Fi", wifi("HomeNet", "s3cret!", "WPA")},
        LinkCase{"Wpa2HiddenTrue", "WIFI:S:Hidden Net;T:WPA2;P:pa ss;H:true;;", "Wi-Fi",
                 wifi("Hidden Net", "pa ss", "WPA2")},
        LinkCase{"Wpa3HiddenFalse", "WIFI:T:WPA3;H:false;S:Net3;P:pw3;;", "Wi-Fi", wifi("Net3", "pw3", "WPA3")},
        LinkCase{"Sae", "WIFI:T:SAE;S:SaeNet;P:pw;R:1;;", "Wi-Fi", wifi("SaeNet", "pw", "SAE")},
        LinkCase{"Wep", "WIFI:T:WEP;S:OldNet;P:0123456789;;", "Wi-Fi", wifi("OldNet", "0123456789", "WEP")},
        LinkCase{"NoPass", "WIFI:T:nopass;S:CafeFree;P:;;", "Wi-Fi", wifi("CafeFree", "", "nopass")},
        LinkCase{"OpenWithoutType", "WIFI:S:Open;;", "Wi-Fi", wifi("Open", "", "")},
        LinkCase{"Wpa2Eap", "WIFI:T:WPA2-EAP;S:corp;E:PEAP;PH2:MSCHAPV2;A:anon;I:user;P:secret;H:true;;", "Wi-Fi",
                 wifi("corp", "secret", "WPA2-EAP")},
        // "\;" stays in the field as ";"; other escape pairs stay as written.
        LinkCase{"EscapedSemicolonInPassword", "WIFI:T:WPA;S:Net;P:pa\\;ss;;", "Wi-Fi", wifi("Net", "pa;ss", "WPA")},
        LinkCase{"EscapedSemicolonInName", "WIFI:S:a\\;b;T:WPA;P:x;;", "Wi-Fi", wifi("a;b", "x", "WPA")},
        LinkCase{"EscapedBackslashBeforeSeparator", "WIFI:S:Net;P:abc\\\\;T:WEP;;", "Wi-Fi",
                 wifi("Net", "abc\\\\", "WEP")},
        LinkCase{"OtherEscapesAsWritten", "WIFI:S:a\\:b\\,c;P:\\\"q\\\";;", "Wi-Fi",
                 wifi("a\\:b\\,c", "\\\"q\\\"", "")},
        // A value holding another field's marker stays where it belongs.
        LinkCase{"PasswordHoldingSsidMarker", "WIFI:T:WPA;S:Home;P:xS:y;;", "Wi-Fi", wifi("Home", "xS:y", "WPA")},
        LinkCase{"SsidHoldingTypeMarker", "WIFI:S:OPT:1;T:WEP;P:k;;", "Wi-Fi", wifi("OPT:1", "k", "WEP")},
        // "WIFI:" inside a value is kept.
        LinkCase{"PasswordHoldingScheme", "WIFI:S:Net;P:myWIFI:pass;;", "Wi-Fi", wifi("Net", "myWIFI:pass", "")},
        LinkCase{"LastFieldWins", "WIFI:S:one;S:two;;", "Wi-Fi", wifi("two", "", "")},
        LinkCase{"NoTrailingSemicolons", "WIFI:S:Net;P:pw", "Wi-Fi", wifi("Net", "pw", "")},
        // Malformed and truncated texts: Wi-Fi with empty fields, or plain text.
        LinkCase{"SchemeOnly", "WIFI:", "Wi-Fi", wifi("", "", "")},
        LinkCase{"NoSemicolon", "WIFI:S:Net", "Wi-Fi", wifi("", "", "")},
        LinkCase{"OnlySeparators", "WIFI:;;;", "Wi-Fi", wifi("", "", "")},
        LinkCase{"TrailingBackslash", "WIFI:S:Net;P:pw\\", "Wi-Fi", wifi("Net", "pw\\", "")},
        LinkCase{"LowerCaseSchemeInAnyCase", "wifi:S:Net;;", "Wi-Fi", wifi("Net", "", "")},
        LinkCase{"TruncatedScheme", "WIFI", "Text", {{"result", "WIFI"}}}),
    caseName);

// The bare scheme is enough for a match, and a line break after it does no harm.
TEST(LinkParsers, UriAndUrlLinksAreRecognisedWithoutFieldsSchemeInAnyCase) {
    for (const std::string text : {"url:", "uri:http://example.com", "url:\nx"}) {
        EXPECT_TRUE(ZovURIResultParser::matchURIForResult(text)) << text;
        EXPECT_EQ(ZovURIResultParser::matchesStringForURIResult(text), nullptr) << text;
        // The classification passes the null on and does not fall back to plain text, so a caller
        // cannot take a dictionary for granted.
        EXPECT_EQ(ZovResultParser::matchesStringForParserResult(text), nullptr) << text;
    }
    // The scheme in capitals is the same link (schemes in any case).
    EXPECT_TRUE(ZovURIResultParser::matchURIForResult("URL:http://x"));
    EXPECT_EQ(ZovResultParser::matchesStringForParserResult("URL:http://x"), nullptr);
    // Shares its first two letters with the accepted schemes but is not one of them, so it ends up
    // as plain text.
    EXPECT_TRUE(
        hasFields(ZovResultParser::matchesStringForParserResult("urn:isbn:1"), {{"result", "urn:isbn:1"}}, "Text"));
}

TEST(LinkParsers, SmsLinkWithoutBodySeparatorGivesNothing) {
    // The matcher asks for something after the scheme but not for the second colon.
    EXPECT_TRUE(ZovSMSTOMMSTOResultParser::matchSMSTOMMSTOForResult("smsto:12345"));
    // Without that colon number and body cannot be told apart, so there is no dictionary, not even
    // one with the number. "smsto:12345:" in the table above does give one, with an empty body.
    EXPECT_EQ(ZovSMSTOMMSTOResultParser::matchesStringForSMSTOMMSTOResult("smsto:12345"), nullptr);
    EXPECT_EQ(ZovResultParser::matchesStringForParserResult("mmsto:12345"), nullptr);
}

TEST(LinkParsers, MatchersAnswerDirectlySchemeInAnyCase) {
    EXPECT_TRUE(ZovEmailContentAddressResultParser::matchEmailContentAddressForResult("mailto:x"));
    // The scheme has to be the very start of the text; a leading blank is not skipped.
    EXPECT_FALSE(ZovEmailContentAddressResultParser::matchEmailContentAddressForResult(" mailto:x"));
    EXPECT_TRUE(ZovHTTPResultParser::matchHTTPForResult("https://x"));
    EXPECT_TRUE(ZovHTTPResultParser::matchHTTPForResult("Https://x"));  // schemes in any case
    EXPECT_FALSE(ZovHTTPResultParser::matchHTTPForResult(" https://x"));
    EXPECT_TRUE(ZovBookmarkDoCoMoResultParser::matchBookmarkDoCoMoForResult("MEBKM:x"));
    // The two slashes are part of what is matched, and nothing needs to follow them.
    EXPECT_TRUE(ZovMarketResultParser::matchMarketForResult("market://"));
    // One blank counts as content after the scheme, although "tel:" alone is refused.
    EXPECT_TRUE(ZovTelPhoneNumberResultParser::matchTelPhoneNumberForResult("tel: "));
    // The matcher looks at the scheme and leaves the rest to the extractor, so text without a
    // usable field still matches.
    EXPECT_TRUE(ZovWifiResultParser::matchWifiForResult("WIFI::"));
    EXPECT_FALSE(ZovWifiResultParser::matchWifiForResult("null"));
}

// Extractors called on texts their matcher would refuse still give their
// dictionary without failing (cuts past the end give empty values).
TEST(LinkParsers, ExtractorsOnForeignTextDoNotFail) {
    // Two characters are fewer than the scheme that is cut off, so the address is empty and is not
    // the text itself.
    EXPECT_TRUE(hasFields(ZovEmailContentAddressResultParser::matchesStringForEmailContentAddressResult("ab"),
                          {{"address", ""}, {"subject", ""}, {"body", ""}}, "Email"));
    // The 7 characters of "market:" are cut from a text of 1, which leaves an empty link instead
    // of an out-of-range failure.
    EXPECT_TRUE(hasFields(ZovMarketResultParser::matchesStringForMarketResult("m"), {{"url", ""}}, "ZOVSceneType_URL"));
    // With no colon in the text there is nothing after a scheme, so the digits are not taken as
    // the number.
    EXPECT_TRUE(hasFields(ZovTelPhoneNumberResultParser::matchesStringForTelPhoneNumberResult("555"),
                          {{"phoneNumber", ""}}, "Tel"));
    // The exception among these extractors: lacking the body separator, it answers null even for
    // empty text.
    EXPECT_EQ(ZovSMSTOMMSTOResultParser::matchesStringForSMSTOMMSTOResult(""), nullptr);
    // The semicolon separates two empty pieces, neither of which names a field. The scene is still
    // Wi-Fi because the extractor does not repeat the matcher's test.
    EXPECT_TRUE(hasFields(ZovWifiResultParser::matchesStringForWifiResult(";"), wifi("", "", ""), "Wi-Fi"));
}

}  // namespace

}  // namespace parser_link_parser_test
