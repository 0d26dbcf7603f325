/*
 * Checks that vCard, MECARD and BIZCARD texts are recognised and split into the expected fields.
 * Each format has a table of cases, and a builder function makes the expected list by starting
 * with every key empty and filling in those the case names. One parameterised test per format
 * passes the same text to the format's own matcher, to its own parser and to the general
 * ZovResultParser, so a case also fails when the general parser treats the card as something else.
 * Two plain tests at the end cover the limits of the matchers and the fallback to plain text.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "parser/ParserTestUtil.h"
#include "parser/ZovAddressBookDoCoMoResultParser.h"
#include "parser/ZovBizcardResultParser.h"
#include "parser/ZovResultParser.h"
#include "parser/ZovVCardResultParser.h"

namespace parser_contact_card_parser_test {

namespace {

using parser_test::FieldList;
using parser_test::hasFields;

// One row of a table: the raw card text and the complete list of fields expected from it, empty
// ones included.
struct CardCase {
    const char* name;
    std::string text;
    FieldList fields;
};

// GoogleTest finds this overload by argument type and prints the short name in its messages in
// place of the whole struct.
void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }

// The name ends up in the full test name, as in
// Cards/VCardTest.GivesFieldsAndContactScene/Version21. It must therefore be unique within its
// table and use only letters, digits and underscores. Two formats may share a name, since their
// suites differ.
std::string caseName(const ::testing::TestParamInfo<CardCase>& info) { return info.param.name; }

// ---------------------------------------------------------------- vCard

FieldList vcard(std::vector<std::pair<std::string, std::string>> set) {
    // The keys are compared as text, so their spelling here has to be that of the parser's output,
    // odd forms included. A field the parser should leave empty is still listed, with an empty
    // value.
    FieldList fields = {{"name", ""},
                        {"scanTypetedName", ""},
                        {"org", ""},
                        {"title", ""},
                        {"addresses", ""},
                        {"addresses_home", ""},
                        {"addresses_work", ""},
                        {"telPhoneNumbers_cell", ""},
                        {"telPhoneNumbers_fax", ""},
                        {"telPhoneNumbers_home", ""},
                        {"telPhoneNumbers_work", ""},
                        {"emailAddresss", ""},
                        {"urls", ""}};
    for (auto& [key, value] : set) {
        // A mistyped key in a case would otherwise be dropped, and the case would go on to expect
        // an empty field.
        bool found = false;
        for (auto& field : fields) {
            if (field.first == key) {
                field.second = value;
                found = true;
            }
        }
        EXPECT_TRUE(found) << "unknown vCard key " << key;
    }
    return fields;
}

// The fixture holds no state. It is a class of its own so that the vCard table runs only through
// the vCard test; the other two formats do the same.
class VCardTest : public ::testing::TestWithParam<CardCase> {};

// The first check shows that the header is accepted, the second that the fields are right when the
// parser is called directly, and the third that the general entry point gives the same fields and
// scene. If only the third fails, look at how ZovResultParser chooses a parser and not at the
// field code.
TEST_P(VCardTest, GivesFieldsAndContactScene) {
    const CardCase& c = GetParam();
    EXPECT_TRUE(ZovVCardResultParser::matchVCardForResult(c.text));
    EXPECT_TRUE(hasFields(ZovVCardResultParser::matchesStringForVCardResult(c.text), c.fields, "Contact"));
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(c.text), c.fields, "Contact"));
}

// Markers count only at the start of a line, which is why item1.EMAIL and a marker inside NOTE
// give nothing, and why SingleLine stays empty. Spellings matter too: TEL;WORK and TEL;WORK;VOICE
// both fill the work number, but TEL;TYPE=WORK,VOICE and ADR;TYPE=HOME fill no field. Variants
// that share a key overwrite each other in line order: in Version40 the plain EMAIL is replaced by
// the later EMAIL;WORK;INTERNET. Only the line feed ends a value, so CR LF input keeps its
// carriage returns.
INSTANTIATE_TEST_SUITE_P(
    Cards, VCardTest,
    ::testing::Values(
        CardCase{"Version21",
                 "BEGIN:VCARD\nVERSION:2.1\nN:Gump;Forrest\nFN:Forrest Gump\nORG:Bubba Gump Shrimp Co.\n"
                 "TITLE:Shrimp Man\nTEL;WORK;VOICE:(111) 555-1212\nTEL;HOME;VOICE:(404) 555-1212\n"
                 "TEL;CELL:(404) 555-1213\nTEL;FAX;VOICE:(404) 555-1214\n"
                 "ADR;WORK:;;100 Waters Edge;Baytown;LA;30314;USA\nADR;HOME:;;42 Plantation St.;Baytown;LA;30314;USA\n"
                 "EMAIL;PREF;INTERNET:forrestgump@example.com\nEND:VCARD",
                 vcard({{"name", "Gump;Forrest"},
                        {"scanTypetedName", "Forrest Gump"},
                        {"org", "Bubba Gump Shrimp Co."},
                        {"title", "Shrimp Man"},
                        {"addresses_home", ";;42 Plantation St.;Baytown;LA;30314;USA"},
                        {"addresses_work", ";;100 Waters Edge;Baytown;LA;30314;USA"},
                        {"telPhoneNumbers_cell", "(404) 555-1213"},
                        {"telPhoneNumbers_fax", "(404) 555-1214"},
                        {"telPhoneNumbers_home", "(404) 555-1212"},
                        {"telPhoneNumbers_work", "(111) 555-1212"}})},
        // CR LF line ends: the carriage return stays in every value.
        CardCase{"Version30CrLf",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gump;Forrest;;Mr.;\r\nFN:Forrest Gump\r\nORG:Bubba Gump\r\n"
                 "TEL;TYPE=WORK,VOICE:(111) 555-1212\r\nTEL;CELL;VOICE:+1 404 555 1213\r\n"
                 "ADR;TYPE=HOME:;;42 Plantation St.\r\nEMAIL:forrest@example.com\r\nURL:http://www.example.com\r\n"
                 "END:VCARD\r\n",
                 vcard({{"name", "Gump;Forrest;;Mr.;\r"},
                        {"scanTypetedName", "Forrest Gump\r"},
                        {"org", "Bubba Gump\r"},
                        {"telPhoneNumbers_cell", "+1 404 555 1213\r"},
                        {"emailAddresss", "forrest@example.com\r"},
                        {"urls", "http://www.example.com\r"}})},
        // Typed properties of 4.0 are not among the markers.
        CardCase{"Version40",
                 "BEGIN:VCARD\nVERSION:4.0\nN:Gump;Forrest;;Mr.;\nFN:Forrest Gump\nTITLE:Shrimp Man\n"
                 "TEL;TYPE=work,voice;VALUE=uri:tel:+1-111-555-1212\nADR;TYPE=WORK;PREF=1:;;100 Waters Edge\n"
                 "ADR:;;1 Main St\nEMAIL:forrest@example.com\nEMAIL;WORK;INTERNET:work@example.com\nEND:VCARD",
                 vcard({{"name", "Gump;Forrest;;Mr.;"},
                        {"scanTypetedName", "Forrest Gump"},
                        {"title", "Shrimp Man"},
                        {"addresses", ";;1 Main St"},
                        {"emailAddresss", "work@example.com"}})},
        // The work number has its own key; the address stays.
        CardCase{"WorkPhoneBesideAddress", "BEGIN:VCARD\nADR:;;1 Main St\nTEL;WORK:555-0100\nEND:VCARD",
                 vcard({{"addresses", ";;1 Main St"}, {"telPhoneNumbers_work", "555-0100"}})},
        CardCase{"WorkVoicePhone", "BEGIN:VCARD\nTEL;WORK;VOICE:555-0101\nADR:;;2 Main St\nEND:VCARD",
                 vcard({{"addresses", ";;2 Main St"}, {"telPhoneNumbers_work", "555-0101"}})},
        CardCase{"LastLineWins", "BEGIN:VCARD\nTEL;CELL:1\nTEL;CELL;VOICE:2\nURL:a\nURL:b\nEND:VCARD",
                 vcard({{"telPhoneNumbers_cell", "2"}, {"urls", "b"}})},
        // A value holding another field's marker stays where it belongs.
        CardCase{"OrgHoldingFnMarker", "BEGIN:VCARD\nFN:Jo\nORG:ACME FN: Division\nEND:VCARD",
                 vcard({{"scanTypetedName", "Jo"}, {"org", "ACME FN: Division"}})},
        CardCase{"UrlHoldingOrgMarker", "BEGIN:VCARD\nURL:http://example.com/ORG:x\nEND:VCARD",
                 vcard({{"urls", "http://example.com/ORG:x"}})},
        CardCase{"NoteHoldingTelMarker", "BEGIN:VCARD\nNOTE:call TEL;CELL:555\nitem1.EMAIL:a@b.c\nEND:VCARD",
                 vcard({})},
        // Malformed and truncated cards: no crash, empty fields.
        CardCase{"SingleLine", "BEGIN:VCARD N:Doe;John FN:John Doe", vcard({})},
        CardCase{"HeaderOnly", "BEGIN:VCARD", vcard({})},
        CardCase{"TruncatedMarkers", "BEGIN:VCARD\nN:\nFN:\nTEL;WORK;VOICE:\nORG", vcard({})}),
    caseName);

// ---------------------------------------------------------------- MECARD

FieldList mecard(std::vector<std::pair<std::string, std::string>> set) {
    // This set of keys differs from the vCard one: there is a single phone and a single address
    // key, and pronunciation comes from SOUND.
    FieldList fields = {{"name", ""}, {"telPhoneNumberNumbers", ""}, {"emailAddresss", ""}, {"addresses", ""},
                        {"urls", ""}, {"pronunciation", ""},         {"org", ""},           {"note", ""}};
    // A key has to be spelled as in the list above; one that matches nothing leaves the expected
    // fields as they were.
    for (auto& [key, value] : set) {
        for (auto& field : fields) {
            if (field.first == key) field.second = value;
        }
    }
    return fields;
}

class MecardTest : public ::testing::TestWithParam<CardCase> {};

// The malformed cards run through here as well, so the matcher has to accept them although most of
// their fields come out empty.
TEST_P(MecardTest, GivesFieldsAndContactScene) {
    const CardCase& c = GetParam();
    EXPECT_TRUE(ZovAddressBookDoCoMoResultParser::matchAddressBookDoCoMoForResult(c.text));
    EXPECT_TRUE(hasFields(ZovAddressBookDoCoMoResultParser::matchesStringForAddressBookDoCoMoResult(c.text), c.fields,
                          "Contact"));
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(c.text), c.fields, "Contact"));
}

INSTANTIATE_TEST_SUITE_P(
    Cards, MecardTest,
    ::testing::Values(
        CardCase{"Full",
                 "MECARD:N:Owen,Sean;SOUND:owen,sean;TEL:+12125551212;EMAIL:srowen@example.com;"
                 "ADR:76 9th Avenue, 4th Floor, New York, NY 10011;URL:https://example.com;ORG:Example Inc.;"
                 "NOTE:Met at the fair;;",
                 mecard({{"name", "Owen,Sean"},
                         {"telPhoneNumberNumbers", "+12125551212"},
                         {"emailAddresss", "srowen@example.com"},
                         {"addresses", "76 9th Avenue, 4th Floor, New York, NY 10011"},
                         {"urls", "https://example.com"},
                         {"pronunciation", "owen,sean"},
                         {"org", "Example Inc."},
                         {"note", "Met at the fair"}})},
        CardCase{"SecondTelWins", "MECARD:N:Doe;TEL:111;TEL:222;;",
                 mecard({{"name", "Doe"}, {"telPhoneNumberNumbers", "222"}})},
        // "\;" is part of the value; other escape pairs stay as written.
        CardCase{"EscapedSemicolon", "MECARD:N:Doe\\;John;NOTE:a\\;b\\\\;TEL:1;;",
                 mecard({{"name", "Doe;John"}, {"note", "a;b\\\\"}, {"telPhoneNumberNumbers", "1"}})},
        // A marker inside a value is part of the value.
        CardCase{"NoteHoldingTelMarker", "MECARD:N:Doe;NOTE:call TEL:123;;",
                 mecard({{"name", "Doe"}, {"note", "call TEL:123"}})},
        // The name's cut counts the scheme: elsewhere it cuts into the value,
        // and a piece shorter than the cut gives an empty name.
        CardCase{"NameNotFirstLong", "MECARD:TEL:1;N:Alexander;;",
                 mecard({{"name", "er"}, {"telPhoneNumberNumbers", "RD:TEL:1"}})},
        CardCase{"NameNotFirstShort", "MECARD:EMAIL:a@b.c;N:Bob;;", mecard({{"emailAddresss", ":EMAIL:a@b.c"}})},
        // The cut counts UTF-16 units: the 9th unit falls inside the emoji's
        // surrogate pair, which leaves "f".
        CardCase{"NameCutCountsUtf16",
                 "MECARD:TEL:1;N:ab\xF0\x9F\x98\x80"
                 "cdef;;",
                 mecard({{"name", "f"}, {"telPhoneNumberNumbers", "RD:TEL:1"}})},
        // Malformed and truncated cards.
        CardCase{"NoSemicolon", "MECARD:N:Doe,John", mecard({})}, CardCase{"OnlySemicolons", "MECARD:;;;", mecard({})},
        CardCase{"TruncatedName", "MECARD:N:;", mecard({})}, CardCase{"SchemeCutShort", "MECARD:N;", mecard({})}),
    caseName);

// ---------------------------------------------------------------- BIZCARD

FieldList bizcard(std::vector<std::pair<std::string, std::string>> set, std::string fullName) {
    // The full name is passed separately because it is not simply empty when both names are. Once
    // the card has been split it is the first name, a space and the last name, so two empty names
    // give a single space, while a card without a semicolon gives an empty string.
    FieldList fields = {{"firstName", ""},
                        {"lastName", ""},
                        {"scanTypetedName", fullName},
                        {"title", ""},
                        {"org", ""},
                        {"address", ""},
                        {"workTelPhoneNumber", ""},
                        {"mobileTelPhoneNumber", ""},
                        {"faxTelPhoneNumber", ""},
                        {"emailAddress", ""}};
    // As in the MECARD builder, an unmatched key changes nothing. A scanTypetedName entry in the
    // set would replace the fullName argument.
    for (auto& [key, value] : set) {
        for (auto& field : fields) {
            if (field.first == key) field.second = value;
        }
    }
    return fields;
}

class BizcardTest : public ::testing::TestWithParam<CardCase> {};

// Checking the direct parser and the general one against the same list also pins the full name,
// including its single space for cards without names.
TEST_P(BizcardTest, GivesFieldsAndContactScene) {
    const CardCase& c = GetParam();
    EXPECT_TRUE(ZovBizcardResultParser::matchBizcardForResult(c.text));
    EXPECT_TRUE(hasFields(ZovBizcardResultParser::matchesStringForBizcardResult(c.text), c.fields, "Contact"));
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(c.text), c.fields, "Contact"));
}

// The first name is cut by 10 characters, the length of "BIZCARD:N:", and the last name by 2. In
// FirstNameNotFirst the piece "N:Sean" has only 6 characters and gives an empty first name, while
// "BIZCARD:X:Owen" loses "BI" and leaves "ZCARD:X:Owen", which then also follows the space in the
// full name. SchemeCutShort does hold a semicolon, so it gets the single space that NoSemicolon
// lacks.
INSTANTIATE_TEST_SUITE_P(
    Cards, BizcardTest,
    ::testing::Values(CardCase{"Full",
                               "BIZCARD:N:Sean;X:Owen;T:Software Engineer;C:Google;A:76 9th Avenue, New York, NY 10011;"
                               "B:+12125551212;M:+12125551213;F:+12125551214;E:srowen@example.com;;",
                               bizcard({{"firstName", "Sean"},
                                        {"lastName", "Owen"},
                                        {"title", "Software Engineer"},
                                        {"org", "Google"},
                                        {"address", "76 9th Avenue, New York, NY 10011"},
                                        {"workTelPhoneNumber", "+12125551212"},
                                        {"mobileTelPhoneNumber", "+12125551213"},
                                        {"faxTelPhoneNumber", "+12125551214"},
                                        {"emailAddress", "srowen@example.com"}},
                                       "Sean Owen")},
                      CardCase{"NoNameFields", "BIZCARD:;T:Boss;;", bizcard({{"title", "Boss"}}, " ")},
                      // An address holding "N:" stays the address.
                      CardCase{"AddressHoldingNameMarker", "BIZCARD:N:Sean;X:Owen;A:MAIN: 5th Street;;",
                               bizcard({{"firstName", "Sean"}, {"lastName", "Owen"}, {"address", "MAIN: 5th Street"}},
                                       "Sean Owen")},
                      // The first name's cut counts the scheme; a shorter piece gives an
                      // empty first name.
                      CardCase{"FirstNameNotFirst", "BIZCARD:X:Owen;N:Sean;;",
                               bizcard({{"lastName", "ZCARD:X:Owen"}}, " ZCARD:X:Owen")},
                      // Malformed and truncated cards.
                      CardCase{"NoSemicolon", "BIZCARD:N:Sean", bizcard({}, "")},
                      CardCase{"TruncatedFirstName", "BIZCARD:N:;", bizcard({}, " ")},
                      CardCase{"SchemeCutShort", "BIZCARD:N;X", bizcard({}, " ")}),
    caseName);

// The schemes in any case (a departure from case-sensitive schemes); the
// vCard header is not a scheme and keeps its case.
TEST(ContactCards, MatchersNeedTheirSchemeInAnyCaseAndAValue) {
    // A scheme with nothing after it is not a card, in either case of letters.
    EXPECT_FALSE(ZovAddressBookDoCoMoResultParser::matchAddressBookDoCoMoForResult("MECARD:"));
    EXPECT_TRUE(ZovAddressBookDoCoMoResultParser::matchAddressBookDoCoMoForResult("mecard:N:Doe;;"));
    EXPECT_FALSE(ZovAddressBookDoCoMoResultParser::matchAddressBookDoCoMoForResult("mecard:"));
    // The scheme must stand at the very start; a leading space is not skipped.
    EXPECT_FALSE(ZovAddressBookDoCoMoResultParser::matchAddressBookDoCoMoForResult(" MECARD:N:Doe;;"));
    EXPECT_FALSE(ZovBizcardResultParser::matchBizcardForResult("BIZCARD:"));
    EXPECT_TRUE(ZovBizcardResultParser::matchBizcardForResult("bizcard:N:x;;"));
    EXPECT_FALSE(ZovBizcardResultParser::matchBizcardForResult("bizcard:"));
    // Unlike the two schemes, the vCard header is refused in lower case, even with a proper line
    // after it.
    EXPECT_FALSE(ZovVCardResultParser::matchVCardForResult("begin:vcard\nN:x\n"));
    // One letter short of the header, so a matching beginning is not enough.
    EXPECT_FALSE(ZovVCardResultParser::matchVCardForResult("BEGIN:VCAR"));
    // One character after the scheme is enough, even a line feed: the text is not trimmed before
    // the check, and whether any field can be read plays no part.
    EXPECT_TRUE(ZovAddressBookDoCoMoResultParser::matchAddressBookDoCoMoForResult("MECARD:\n"));
}

TEST(ContactCards, TruncatedSchemesFallBackToText) {
    // Each text just misses a format: two have a scheme but no value, one a header cut by a
    // letter, and two stop before the colon.
    for (const std::string text : {"MECARD:", "BIZCARD:", "BEGIN:VCAR", "MECARD", "BIZ"}) {
        const platform::DictPtr dict = ZovResultParser::matchesStringForParserResult(text);
        // The fallback has to return the text unchanged under the result key, with the scene Text
        // in place of Contact. The text is added to the message because all five inputs share this
        // line.
        EXPECT_TRUE(hasFields(dict, {{"result", text}}, "Text")) << text;
    }
}

}  // namespace

}  // namespace parser_contact_card_parser_test
