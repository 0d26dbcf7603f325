/*
 * Pins down the text helpers of parser_detail on small inputs: splitting, cutting by UTF-16 units,
 * emptiness and whole-text matching. The marker scan builds on the same ideas: a piece that starts
 * with a marker loses that marker's number of units, and the rest goes into a Fields object, which
 * toDict turns into the dictionary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/ParserText.h"

namespace parser_detail {
namespace parser_text_test {
namespace {

using Pieces = std::vector<std::string>;

TEST(ParserText, SplitKeepsEmptyPieces) {
    EXPECT_EQ(split("a;;b;", ";"), (Pieces{"a", "", "b", ""}));
    EXPECT_EQ(split("", ";"), (Pieces{""}));
    EXPECT_EQ(split("abc", ";"), (Pieces{"abc"}));
    EXPECT_EQ(split("x\r\ny", "\r\n"), (Pieces{"x", "y"}));
}

TEST(ParserText, SplitEscapedKeepsEscapedSeparators) {
    EXPECT_EQ(splitEscaped("a\\;b;c", ';'), (Pieces{"a;b", "c"}));
    // An escaped backslash does not escape the separator after it.
    EXPECT_EQ(splitEscaped("a\\\\;b", ';'), (Pieces{"a\\\\", "b"}));
    // Only a backslash before the separator itself is dropped; one before another character, or at
    // the end of the text, stays.
    EXPECT_EQ(splitEscaped("a\\:b\\,c", ';'), (Pieces{"a\\:b\\,c"}));
    EXPECT_EQ(splitEscaped("end\\", ';'), (Pieces{"end\\"}));
    EXPECT_EQ(splitEscaped(";;", ';'), (Pieces{"", "", ""}));
}

TEST(ParserText, DropUnitsCountsUtf16AndClamps) {
    EXPECT_EQ(dropUnits("N:Bob", 9), "");
    EXPECT_EQ(dropUnits("N:Bob", 2), "Bob");
    EXPECT_EQ(dropUnits("\xF0\x9F\x98\x80x", 2), "x");              // an emoji is two units
    EXPECT_EQ(dropUnits("\xC3\xBC\xC3\xBCx", 2), "x");              // "ü" is one unit, two bytes
    EXPECT_EQ(dropUnits("\xF0\x9F\x98\x80x", 1), "\xEF\xBF\xBDx");  // half a pair becomes U+FFFD
    // The literal is in two parts because a hex escape takes every hex digit that follows, so the
    // "b" would become part of it.
    EXPECT_EQ(dropUnits("a\xFF"
                        "b",
                        1),
              "\xFF"
              "b");  // invalid bytes pass through
}

TEST(ParserText, RemoveAll) {
    EXPECT_EQ(removeAll("a\rb\r\rc\r", "\r"), "abc");
    EXPECT_EQ(removeAll("abc", ""), "abc");
}

TEST(ParserText, EmptinessTest) {
    for (const char* text : {"", "null", "<null>", "(null)"}) EXPECT_TRUE(isEmptyText(text)) << text;
    for (const char* text : {" ", "0", "NULL", "nil", "(null) "}) EXPECT_FALSE(isEmptyText(text)) << text;
}

TEST(ParserText, WholeTextPatternCoversTheWholeText) {
    const WholeTextPattern pattern(u"tel:([\\s\\S]+)");
    EXPECT_TRUE(pattern.matches("tel:1"));
    EXPECT_TRUE(pattern.matches("tel:\n"));
    EXPECT_FALSE(pattern.matches("tel:"));
    EXPECT_FALSE(pattern.matches(" tel:1"));
    EXPECT_FALSE(pattern.matches("TEL:1"));
    // Any character, including ones beyond the basic plane.
    EXPECT_TRUE(pattern.matches("tel:\xF0\x9F\x98\x80"));
    // A pattern that does not compile matches nothing, not even its own text.
    const WholeTextPattern broken(u"(unclosed");
    EXPECT_FALSE(broken.matches("(unclosed"));
}

TEST(ParserText, MarkerScanFilesPiecesByLeadingMarker) {
    // Nine is the length of "MECARD:N:", so the cut leaves "Doe"; the 7 passed below is the length
    // of "MECARD:" alone.
    static constexpr Marker kMarkers[] = {{"N:", "name", 9}, {"TEL:", "tel", 4}, {"NOTE:", "note", 5}};
    Fields fields{"name", "tel", "note"};
    scanMarkers({"MECARD:N:Doe", "NOTE:call TEL:1", "", "junk", "TEL:2", "TEL:3"}, kMarkers, 7, fields);
    EXPECT_EQ(fields.get("name"), "Doe");
    EXPECT_EQ(fields.get("note"), "call TEL:1");
    // The last TEL: piece wins over the one before it, and the TEL: inside the note does not lead
    // its piece.
    EXPECT_EQ(fields.get("tel"), "3");
}

TEST(ParserText, MarkerScanLooksBehindTheSchemeOnlyInTheFirstPiece) {
    static constexpr Marker kMarkers[] = {{"N:", "name", 9}, {"TEL:", "tel", 4}};
    Fields fields{"name", "tel"};
    scanMarkers({"MECARD:TEL:1", "XXXXXXXN:Doe"}, kMarkers, 7, fields);
    EXPECT_EQ(fields.get("tel"), "RD:TEL:1");  // the cut counts from the start of the piece
    EXPECT_EQ(fields.get("name"), "");
}

TEST(ParserText, FieldsGiveDictionaryInKeyOrder) {
    // Keys keep this order whatever order they are set in, and "b", which is not set, comes out as
    // "".
    Fields fields{"b", "a"};
    fields.set("a", "1");
    const platform::DictPtr dict = fields.toDict("Tel");
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->toJson(), R"({"b":"","a":"1","sceneType":"Tel"})");
}

}  // namespace
}  // namespace parser_text_test
}  // namespace parser_detail
