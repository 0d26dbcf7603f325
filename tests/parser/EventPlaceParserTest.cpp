/*
 * Checks which scene type and fields come out when event, place, ISBN, product, date-time and
 * driver's licence texts are read. Sample texts go through
 * ZovResultParser::matchesStringForParserResult, the full classification, as tables of ParseCase
 * rows that all share one parameterised test body. Small builders fill the expected field lists,
 * with fields a row does not name expected as empty strings. The plain tests further down call
 * single parsers directly, to pin down exact limits and the results that are null. Text that no
 * parser recognises is expected back unchanged under "result", with the scene "Text".
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "parser/ParserTestUtil.h"
#include "parser/ZovCalendarDateTimeResultParser.h"
#include "parser/ZovDriverInfoResultParser.h"
#include "parser/ZovISBNResultParser.h"
#include "parser/ZovLocationCoordinateResultParser.h"
#include "parser/ZovProductResultParser.h"
#include "parser/ZovResultParser.h"
#include "parser/ZovVEventResultParser.h"

namespace parser_event_place_parser_test {

namespace {

using parser_test::FieldList;
using parser_test::hasFields;

// One row of a table. Rows are brace-initialised by position, and text and sceneType are both
// strings, so swapping those two members would still compile but turn the expectations round.
struct ParseCase {
    const char* name;
    // Holds UTF-8 bytes. Where a hex escape is followed by a digit, the literal has to be split:
    // in "\x80" "12345678" the break stops the compiler from reading the digits as part of the
    // escape.
    std::string text;
    std::string sceneType;
    FieldList fields;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as ParseCase. Without it a failing case would be printed as raw bytes instead of its
// name.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Becomes the last part of the test name, as in
// Events/EventPlaceClassificationTest.GivesSceneAndFields/UtcDateTimes. GoogleTest accepts
// letters, digits and underscores here and needs names to be unique within one instantiation;
// "LastLineWins" can appear under both Events and Licences because the prefixes differ.
std::string caseName(const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; }

// Empty on purpose: TEST_P needs a fixture type, and the Events, Places, Products and Licences
// tables all attach to this one.
class EventPlaceClassificationTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(EventPlaceClassificationTest, GivesSceneAndFields) {
    const ParseCase& c = GetParam();
    // Goes through the full classification rather than one parser, so a row also fails when a
    // different parser claims the text first.
    EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(c.text), c.fields, c.sceneType));
}

// ---------------------------------------------------------------- events

FieldList event(std::vector<std::pair<std::string, std::string>> set) {
    // An event is expected to carry all seven keys even when the text lacks them, so the list
    // starts with empty values and a row names just the fields it fills.
    FieldList fields = {{"summary", ""}, {"location", ""}, {"organizer", ""}, {"description", ""},
                        {"status", ""},  {"dtstart", ""},  {"dtend", ""}};
    for (auto& [key, value] : set) {
        for (auto& field : fields) {
            // Keys are compared exactly. A key outside the list above is dropped without an error,
            // leaving the expected value empty, and a key given twice keeps its last value.
            if (field.first == key) field.second = value;
        }
    }
    return fields;
}

// A field counts when its name starts a line and is followed directly by the colon. Line feeds
// separate lines; a lone carriage return does not, so "BEGIN:VEVENT\rSUMMARY:x\r" is an event with
// every field empty. Dates are passed on as written, without conversion:
// "2024-01-31T09:00:00+01:00" comes back with its dashes and offset. The text has to begin with
// BEGIN:VEVENT, which is why the same event inside a VCALENDAR wrapper is plain text.
INSTANTIATE_TEST_SUITE_P(
    Events, EventPlaceClassificationTest,
    ::testing::Values(
        // CR LF line ends: the carriage returns are gone from the values.
        ParseCase{"UtcDateTimes",
                  "BEGIN:VEVENT\r\nSUMMARY:Team meeting\r\nDTSTART:20240131T090000Z\r\nDTEND:20240131T100000Z\r\n"
                  "LOCATION:Room 1\r\nDESCRIPTION:Weekly sync\r\nSTATUS:CONFIRMED\r\n"
                  "ORGANIZER:mailto:boss@example.com\r\nEND:VEVENT\r\n",
                  "EVENT",
                  event({{"summary", "Team meeting"},
                         {"location", "Room 1"},
                         {"organizer", "mailto:boss@example.com"},
                         {"description", "Weekly sync"},
                         {"status", "CONFIRMED"},
                         {"dtstart", "20240131T090000Z"},
                         {"dtend", "20240131T100000Z"}})},
        ParseCase{"LocalDateTimes",
                  "BEGIN:VEVENT\nSUMMARY:Lunch\nDTSTART:20240131T120000\nDTEND:20240131T130000\nEND:VEVENT", "EVENT",
                  event({{"summary", "Lunch"}, {"dtstart", "20240131T120000"}, {"dtend", "20240131T130000"}})},
        ParseCase{"DatesOnly", "BEGIN:VEVENT\nSUMMARY:Holiday\nDTSTART:20241224\nDTEND:20241227\nEND:VEVENT", "EVENT",
                  event({{"summary", "Holiday"}, {"dtstart", "20241224"}, {"dtend", "20241227"}})},
        ParseCase{"ExtendedDateTimes", "BEGIN:VEVENT\nDTSTART:2024-01-31T09:00:00+01:00\nDTEND:2024-01-31\nEND:VEVENT",
                  "EVENT", event({{"dtstart", "2024-01-31T09:00:00+01:00"}, {"dtend", "2024-01-31"}})},
        // A parameter between the name and the colon is not recognised.
        ParseCase{"StartWithParameter",
                  "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20240131\nDTEND;TZID=Europe/Berlin:20240131T100000\n"
                  "SUMMARY:x\nEND:VEVENT",
                  "EVENT", event({{"summary", "x"}})},
        ParseCase{"LastLineWins", "BEGIN:VEVENT\nSUMMARY:one\nSUMMARY:two\nEND:VEVENT", "EVENT",
                  event({{"summary", "two"}})},
        // A value holding another field's marker stays where it belongs.
        ParseCase{"DescriptionHoldingLocationMarker",
                  "BEGIN:VEVENT\nDESCRIPTION:Meet at LOCATION: lobby\nSUMMARY:Go\nEND:VEVENT", "EVENT",
                  event({{"summary", "Go"}, {"description", "Meet at LOCATION: lobby"}})},
        // Malformed and truncated events.
        ParseCase{"OneLine", "BEGIN:VEVENT SUMMARY:x DTSTART:20240131", "EVENT", event({})},
        ParseCase{"HeaderOnly", "BEGIN:VEVENT", "EVENT", event({})},
        ParseCase{"TruncatedValues", "BEGIN:VEVENT\nSUMMARY:\nDTSTART:\nDTEN", "EVENT", event({})},
        ParseCase{"OnlyCarriageReturns", "BEGIN:VEVENT\rSUMMARY:x\r", "EVENT", event({})},
        ParseCase{"CalendarWrapperIsText",
                  "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT\nEND:VCALENDAR",
                  "Text",
                  {{"result", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT\nEND:VCALENDAR"}}},
        ParseCase{"TruncatedHeader", "BEGIN:VEVEN", "Text", {{"result", "BEGIN:VEVEN"}}}),
    caseName);

// ---------------------------------------------------------------- geo

FieldList geo(std::string latitude, std::string longitude, std::string q) {
    // There is no key for the altitude, so a link with one expects the same list as a link without
    // it.
    return {{"latitude", std::move(latitude)}, {"longitude", std::move(longitude)}, {"q", std::move(q)}};
}

INSTANTIATE_TEST_SUITE_P(
    Places, EventPlaceClassificationTest,
    ::testing::Values(
        ParseCase{"LatitudeLongitude", "geo:40.7127,-74.0059", "Location", geo("40.7127", "-74.0059", "")},
        ParseCase{"WithAltitude", "geo:40.7127,-74.0059,10.5", "Location", geo("40.7127", "-74.0059", "")},
        ParseCase{"WithQuery", "geo:40.7127,-74.0059?q=New York City", "Location",
                  geo("40.7127", "-74.0059", "New York City")},
        ParseCase{"AltitudeAndQuery", "geo:1.5,2.5,3?q=Cafe", "Location", geo("1.5", "2.5", "Cafe")},
        ParseCase{"Blanks", "geo: 40.7 , -74.0 ", "Location", geo(" 40.7 ", " -74.0 ", "")},
        ParseCase{"ZeroZeroQueryOnly", "geo:0,0?q=1600 Amphitheatre Pkwy", "Location",
                  geo("0", "0", "1600 Amphitheatre Pkwy")},
        // "q=" after another parameter: cut 2 from the start of the part.
        ParseCase{"QueryAfterOtherParameter", "geo:1,2?z=3&q=Cafe", "Location", geo("1", "2", "3&q=Cafe")},
        // A query holding "geo:" is the query, not new coordinates.
        ParseCase{"QueryHoldingGeo", "geo:1,2?q=geo:5,6", "Location", geo("1", "2", "geo:5,6")},
        // A later "geo:" part without a comma gives an empty longitude.
        ParseCase{"LaterGeoPartWithoutComma", "geo:1,2?geo:5", "Location", geo("5", "", "")},
        // Malformed and truncated links.
        ParseCase{"SemicolonParameter", "geo:1,2;u=35", "Text", {{"result", "geo:1,2;u=35"}}},
        ParseCase{"OneNumber", "geo:40.7", "Text", {{"result", "geo:40.7"}}},
        ParseCase{"SchemeOnly", "geo:", "Text", {{"result", "geo:"}}},
        ParseCase{"Letters", "geo:north,east", "Text", {{"result", "geo:north,east"}}},
        ParseCase{"QueryWithLineBreak", "geo:1,2?q=a\nb", "Text", {{"result", "geo:1,2?q=a\nb"}}},
        ParseCase{"UpperCaseSchemeInAnyCase", "GEO:1,2", "Location", geo("1", "2", "")},
        // Only the text's own scheme is read in any case.
        ParseCase{"LaterUpperCaseGeoPartIsNotCoordinates", "geo:1,2?GEO:5", "Location", geo("1", "2", "")}),
    caseName);

// ---------------------------------------------------------------- ISBN, products

INSTANTIATE_TEST_SUITE_P(
    Products, EventPlaceClassificationTest,
    ::testing::Values(ParseCase{"Isbn978", "9780306406157", "ISBN", {{"ISBN", "9780306406157"}}},
                      ParseCase{"Isbn979", "9791090636071", "ISBN", {{"ISBN", "9791090636071"}}},
                      ParseCase{"IsbnWithLetters", "979ABCDEFGHIJ", "ISBN", {{"ISBN", "979ABCDEFGHIJ"}}},
                      // Thirteen UTF-16 units: an emoji counts two.
                      ParseCase{"IsbnCountsUtf16",
                                "978\xF0\x9F\x98\x80"
                                "12345678",
                                "ISBN",
                                {{"ISBN",
                                  "978\xF0\x9F\x98\x80"
                                  "12345678"}}},
                      ParseCase{"Isbn10IsText", "0306406152", "Text", {{"result", "0306406152"}}},
                      ParseCase{"Prefix977IsText", "9770306406157", "Text", {{"result", "9770306406157"}}},
                      ParseCase{"TwelveCharactersIsText", "978030640615", "Text", {{"result", "978030640615"}}},
                      ParseCase{"FourteenCharactersIsText", "97803064061570", "Text", {{"result", "97803064061570"}}},
                      ParseCase{"FourteenUnitsIsText",
                                "978\xF0\x9F\x98\x80"
                                "123456789",
                                "Text",
                                {{"result",
                                  "978\xF0\x9F\x98\x80"
                                  "123456789"}}},
                      ParseCase{"Ean13ProductIsText", "4006381333931", "Text", {{"result", "4006381333931"}}},
                      ParseCase{"UpcAProductIsText", "012345678905", "Text", {{"result", "012345678905"}}},
                      ParseCase{"Ean8ProductIsText", "96385074", "Text", {{"result", "96385074"}}},
                      ParseCase{"UpcEProductIsText", "01234565", "Text", {{"result", "01234565"}}}),
    caseName);

// The product parser refuses even valid product codes, which is why the EAN and UPC rows above
// expect "Text". The last sample is the four-letter word, not a null pointer.
TEST(ProductParser, NeverRecognisesAndGivesNothing) {
    for (const std::string text : {"4006381333931", "012345678905", "", "9780306406157", "null"}) {
        EXPECT_FALSE(ZovProductResultParser::matchProductForResult(text)) << text;
        EXPECT_EQ(ZovProductResultParser::matchesStringForProductResult(text), nullptr) << text;
    }
}

TEST(CalendarDateTimeParser, RecognisedButGivesNothing) {
    EXPECT_TRUE(ZovCalendarDateTimeResultParser::matchCalendarDateTimeForResult("20240131T120000Z"));
    EXPECT_EQ(ZovCalendarDateTimeResultParser::matchesStringForCalendarDateTimeResult("20240131T120000Z"), nullptr);
    // Recognition without a dictionary does not fall back to plain text: the whole classification
    // returns null, so its callers have to expect that.
    EXPECT_EQ(ZovResultParser::matchesStringForParserResult("20240131T120000Z"), nullptr);
    // Each sample departs from the accepted form in one way: no Z, extended notation, small z, a
    // blank for the T, one digit too many, and a trailing line feed. All of them must come out as
    // plain text.
    for (const std::string text : {"20240131T120000", "2024-01-31T12:00:00Z", "20240131T120000z", "20240131 120000Z",
                                   "020240131T120000Z", "20240131T120000Z\n"}) {
        EXPECT_FALSE(ZovCalendarDateTimeResultParser::matchCalendarDateTimeForResult(text)) << text;
        EXPECT_TRUE(hasFields(ZovResultParser::matchesStringForParserResult(text), {{"result", text}}, "Text")) << text;
    }
}

TEST(IsbnParser, MatcherTestsOnlyLengthAndPrefix) {
    // Thirteen units starting with 978 are enough; the dashes count as units and no check digit is
    // tested.
    EXPECT_TRUE(ZovISBNResultParser::matchISBNForResult("978-0-306-406"));
    // Shorter than the prefix itself, so the matcher has to cope with text it cannot compare in
    // full.
    EXPECT_FALSE(ZovISBNResultParser::matchISBNForResult("97"));
    // The leading blank makes fourteen units and also moves the prefix away from the start.
    EXPECT_FALSE(ZovISBNResultParser::matchISBNForResult(" 9780306406157"));
}

// ---------------------------------------------------------------- driver's licence

FieldList licence(std::vector<std::pair<std::string, std::string>> set) {
    // Thirteen element keys, all expected in every licence result; a row names those that have a
    // value.
    FieldList fields = {{"DCT", ""}, {"DAD", ""}, {"DCS", ""}, {"DBC", ""}, {"DBB", ""}, {"DAG", ""}, {"DAI", ""},
                        {"DAJ", ""}, {"DAK", ""}, {"DAQ", ""}, {"DCG", ""}, {"DBD", ""}, {"DBA", ""}};
    for (auto& [key, value] : set) {
        for (auto& field : fields) {
            // Works as in event(): exact keys, unknown ones ignored, the last value winning.
            if (field.first == key) field.second = value;
        }
    }
    return fields;
}

// Comes to 41 units, above the 35 the matcher needs. Its one line feed is the second character, so
// whatever a row appends up to the next line feed still belongs to the header line: with
// "DL\nDCSONE" added, DCS is the first element that starts a line of its own.
const std::string kLicenceHeader = std::string("@\n\x1e\r") + "ANSI 636014040002DL00410278ZC03190008";

// An element is a three-letter key at the start of a line and the value is the rest of that line,
// so "DCSPUBLIC" gives PUBLIC. Unlike in events, carriage returns and trailing blanks stay in the
// value. Recognition looks at length and header alone, so "NoLineFeed" is a licence with no
// elements found. "TooShort" has 19 units and fails on length; "WrongHeader" with 38 and
// "NoAtSign" with 37 are long enough and fail on the header.
INSTANTIATE_TEST_SUITE_P(
    Licences, EventPlaceClassificationTest,
    ::testing::Values(
        // The first element follows the subfile designator on the header
        // line and is not found; the last keeps the segment terminator.
        ParseCase{
            "Aamva",
            kLicenceHeader +
                "DLDAQD1234562\nDCSPUBLIC\nDCTJOHN,Q\nDADQUINCY\nDBD08312013\nDBB08311977\nDBA08312018\n"
                "DBC1\nDAU069 in\nDAG123 MAIN STREET\nDAIANYTOWN\nDAJCA\nDAK000000000  \nDCF00/00/0000NNNAN/ANFD/YY\n"
                "DCGUSA\nDCUSUFIX\nDDEN\nDAW150\nDAZBLK\r",
            "ZOVSceneType_DRIVER_LICENSE",
            licence({{"DCT", "JOHN,Q"},
                     {"DAD", "QUINCY"},
                     {"DCS", "PUBLIC"},
                     {"DBC", "1"},
                     {"DBB", "08311977"},
                     {"DAG", "123 MAIN STREET"},
                     {"DAI", "ANYTOWN"},
                     {"DAJ", "CA"},
                     {"DAK", "000000000  "},
                     {"DCG", "USA"},
                     {"DBD", "08312013"},
                     {"DBA", "08312018"}})},
        ParseCase{"LicenceNumberOnOwnLine", kLicenceHeader + "DL\nDAQD7654321\r\nDCSDOE\r\nDCGCAN\r\n",
                  "ZOVSceneType_DRIVER_LICENSE", licence({{"DAQ", "D7654321\r"}, {"DCS", "DOE\r"}, {"DCG", "CAN\r"}})},
        ParseCase{"LastLineWins", kLicenceHeader + "DL\nDCSONE\nDCSTWO", "ZOVSceneType_DRIVER_LICENSE",
                  licence({{"DCS", "TWO"}})},
        // The header is counted in UTF-16 units: "ANSI" at units 4 to 7.
        ParseCase{"NonAsciiHeaderByte", std::string("@\xC3\xA9\x1e\rANSI 636014040002DL00410278ZC03190008DL\nDCSX"),
                  "ZOVSceneType_DRIVER_LICENSE", licence({{"DCS", "X"}})},
        // Malformed and truncated licences.
        ParseCase{"NoLineFeed", std::string("@\x1e\x1e\rANSI 636014040002DL00410278ZC0319DCSX"),
                  "ZOVSceneType_DRIVER_LICENSE", licence({})},
        ParseCase{"TruncatedElements", kLicenceHeader + "DL\nDCS\nDA\nD", "ZOVSceneType_DRIVER_LICENSE", licence({})},
        ParseCase{"TooShort",
                  std::string("@\n\x1e\rANSI 6360140400"),
                  "Text",
                  {{"result", std::string("@\n\x1e\rANSI 6360140400")}}},
        ParseCase{"WrongHeader",
                  std::string("@\n\x1e\rAAMVA6360140400020DL00410278ZC0319"),
                  "Text",
                  {{"result", std::string("@\n\x1e\rAAMVA6360140400020DL00410278ZC0319")}}},
        ParseCase{"NoAtSign",
                  std::string(" \n\x1e\rANSI 636014040002DL00410278ZC0319"),
                  "Text",
                  {{"result", std::string(" \n\x1e\rANSI 636014040002DL00410278ZC0319")}}}),
    caseName);

TEST(DriverInfoParser, MatcherNeedsThirtyFiveUnits) {
    // Four lead characters, the five of "ANSI " and 25 zeros make 34, one below the limit.
    const std::string base = std::string("@\n\x1e\rANSI ") + std::string(25, '0');  // 34 units
    EXPECT_FALSE(ZovDriverInfoResultParser::matchDriverInfoForResult(base));
    // The zeros name no elements, yet the 35th unit is enough for a match: the matcher does not
    // look for any.
    EXPECT_TRUE(ZovDriverInfoResultParser::matchDriverInfoForResult(base + "0"));
}

}  // namespace

}  // namespace parser_event_place_parser_test
