/*
 * Pins down the exact JSON text, the lookup rules, the equality and the copying of Dict and Value.
 * Most tests build a Dict with set or an initializer list and compare the whole output string, so
 * a change in key order, spacing, escaping or number format shows up at once. The remaining tests
 * read values back through the typed getters, which report a mismatch by an empty result, and
 * through at and the as-methods, which throw.
 */
#include "platform/Dict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace platform {
namespace platform_dict_test {
namespace {

TEST(Dict, KeepsInsertionOrderAndReplacesInPlace) {
    Dict d;
    d.set("zoomValue", 1.0f);
    d.set("time", "12");
    d.set("text", "hello");
    d.set("time", "13");  // replacing keeps the place
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"zoomValue", "time", "text"}));
    EXPECT_EQ(d.toJson(), R"({"zoomValue":1.0,"time":"13","text":"hello"})");
    EXPECT_TRUE(d.remove("time"));
    // The second removal finds no such key and says so by returning false; it is not an error.
    EXPECT_FALSE(d.remove("time"));
    EXPECT_EQ(d.toJson(), R"({"zoomValue":1.0,"text":"hello"})");
}

TEST(Dict, EscapesTextInJson) {
    Dict d;
    d.set("q\"k", "a\"b\\c/d");
    d.set("ctl", std::string("\b\f\n\r\t\x01\x1f\x7f", 8));
    d.set("cjk", "\xE4\xB8\xAD\xF0\x9F\x98\x80");    // passes through as UTF-8
    d.set("bad", "x\xFFy");                          // invalid byte shown as its Latin-1 character
    // The explicit length keeps the zero byte in the text. Built from the literal alone, the
    // string would end after "a".
    d.set("nul", std::string("a\0b", 3));
    // Control characters with a short JSON escape use it, and the others become four lowercase hex
    // digits. 0x7F is escaped too, while the slash stays as it is. The lone byte 0xFF is read as
    // U+00FF and written as its UTF-8 form C3 BF.
    EXPECT_EQ(d.toJson(), "{\"q\\\"k\":\"a\\\"b\\\\c/d\","
                          "\"ctl\":\"\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f\","
                          "\"cjk\":\"\xE4\xB8\xAD\xF0\x9F\x98\x80\","
                          "\"bad\":\"x\xC3\xBFy\","
                          "\"nul\":\"a\\u0000b\"}");
}

// Line-based JSON readers take NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR
// for line breaks: each is escaped, whether it comes as UTF-8 or as a lone
// byte read as ISO-8859-1, and the output has no raw line break at all.
TEST(Dict, EscapesUnicodeLineBreaksInJson) {
    struct Case {
        std::string text;
        const char* json;
    };
    // The literals are split before "b" because a hex escape takes in every hex digit that
    // follows, and b is one. The last case holds U+0084, U+0086, U+2027 and U+202A, the code
    // points on either side of the escaped ones.
    const Case cases[] = {
        {"a\xC2\x85" "b", "\"a\\u0085b\""},
        {"a\xE2\x80\xA8" "b", "\"a\\u2028b\""},
        {"a\xE2\x80\xA9" "b", "\"a\\u2029b\""},
        {"a\x85" "b", "\"a\\u0085b\""},  // a lone byte 0x85
        // Their neighbours pass through.
        {"\xC2\x84\xC2\x86\xE2\x80\xA7\xE2\x80\xAA", "\"\xC2\x84\xC2\x86\xE2\x80\xA7\xE2\x80\xAA\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonQuote(c.text), c.json);
        Dict d;
        d.set("text", c.text);
        EXPECT_EQ(d.toJson(), std::string("{\"text\":") + c.json + "}");
    }
    Dict nested;
    // The separator sits in an array inside the dictionary, so escaping has to hold for nested
    // values and for both the pretty and the compact form.
    nested.set("list", Array{Value("\xE2\x80\xA8")});
    EXPECT_EQ(nested.toJson(true).find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_NE(nested.toJson().find("\\u2028"), std::string::npos);
}

struct NumberCase {
    Value value;
    const char* json;
    Value::Type type;
};

TEST(Dict, PrintsIntegersAndFloatsDistinctly) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so its exact digits show that
    // integers are not stored as doubles. The largest uint64 does not fit a signed 64-bit integer
    // and becomes the double 2^64. Whole floats keep ".0" so that they read back as floats. NaN
    // has no JSON form and prints null, yet its type stays Float.
    const NumberCase cases[] = {
        {Value(0), "0", Value::Type::Int},
        {Value(-101), "-101", Value::Type::Int},
        {Value(std::int64_t{9007199254740993}), "9007199254740993", Value::Type::Int},
        {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551616.0", Value::Type::Float},
        {Value(1.0), "1.0", Value::Type::Float},
        {Value(2.5f), "2.5", Value::Type::Float},
        {Value(0.1f), "0.1", Value::Type::Float},         // float digits, not 0.10000000149011612
        {Value(0.1), "0.1", Value::Type::Float},
        {Value(1.0 / 3.0), "0.3333333333333333", Value::Type::Float},
        {Value(195.0f), "195.0", Value::Type::Float},
        {Value(-0.0), "-0.0", Value::Type::Float},
        {Value(1e300), "1e+300", Value::Type::Float},
        {Value(std::numeric_limits<double>::quiet_NaN()), "null", Value::Type::Float},
        {Value(), "null", Value::Type::Null},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(c.value.toJson(), c.json);
        EXPECT_EQ(c.value.type(), c.type) << c.json;
    }
    EXPECT_TRUE(Value(2.5f).isSinglePrecision());
    EXPECT_FALSE(Value(2.5).isSinglePrecision());
}

TEST(Dict, PrintsNestedValues) {
    Dict point1{{"posX", "195.000000"}, {"posY", "422.000000"}};
    Dict d;
    d.set("rawBytes", Array{"h", "i"});
    d.set("ResultPoint", Array{point1, Dict{}});
    d.set("empty", Array{});
    d.set("parserDic", Dict{{"sceneType", "Text"}, {"result", "hi"}});
    EXPECT_EQ(d.toJson(), R"({"rawBytes":["h","i"],"ResultPoint":[{"posX":"195.000000","posY":"422.000000"},{}],)"
                          R"("empty":[],"parserDic":{"sceneType":"Text","result":"hi"}})");
    const Dict pretty{{"a", Array{1}}};
    // Pretty printing indents by two spaces a level and puts one space after the colon.
    EXPECT_EQ(pretty.toJson(true), "{\n  \"a\": [\n    1\n  ]\n}");
}

TEST(Dict, TypedGettersAnswerOnlyForTheirType) {
    Dict d{{"s", "text"}, {"i", 7}, {"f", 1.5}, {"a", Array{1, 2}}, {"d", Dict{{"k", "v"}}}};
    EXPECT_EQ(d.getString("s"), "text");
    EXPECT_EQ(d.getString("i"), std::nullopt);
    EXPECT_EQ(d.getInt("i"), 7);
    // getInt refuses a Float rather than cutting 1.5 down to 1, while getNumber accepts both
    // number types.
    EXPECT_EQ(d.getInt("f"), std::nullopt);
    EXPECT_EQ(d.getNumber("i"), 7.0);
    EXPECT_EQ(d.getNumber("f"), 1.5);
    EXPECT_EQ(d.getNumber("s"), std::nullopt);
    ASSERT_NE(d.getArray("a"), nullptr);
    EXPECT_EQ(d.getArray("a")->size(), 2u);
    EXPECT_EQ(d.getArray("d"), nullptr);
    ASSERT_NE(d.getDict("d"), nullptr);
    EXPECT_EQ(d.getDict("d")->getString("k"), "v");
    EXPECT_EQ(d.getString("missing"), std::nullopt);
    // A missing key and a wrong type are told apart here: at throws out_of_range, asInt throws
    // logic_error. The getters above give the same empty answer for both.
    EXPECT_THROW(d.at("missing"), std::out_of_range);
    EXPECT_THROW(d.at("s").asInt(), std::logic_error);
    EXPECT_EQ(d.at("i").asDouble(), 7.0);
}

TEST(Dict, EqualityIgnoresOrderButNotContent) {
    const Dict a{{"x", "1"}, {"y", Array{Dict{{"k", 1}}}}};
    // The order of the keys and the type of the inner number both differ from a, yet 1 and 1.0
    // count as equal. The string "1" never equals the number 1.
    const Dict b{{"y", Array{Dict{{"k", 1.0}}}}, {"x", "1"}};
    const Dict c{{"x", "1"}, {"y", Array{Dict{{"k", 2}}}}};
    const Dict d{{"x", "1"}};
    EXPECT_EQ(a, b);  // numbers compare by value
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    EXPECT_FALSE(Value("1") == Value(1));
}

TEST(Dict, CopiesAreDeep) {
    Dict inner{{"k", "v"}};
    Dict outer{{"inner", inner}};
    Dict copy = outer;
    // find gives access to the stored value itself, so this changes the dictionary nested in copy.
    // If the copies shared it, outer would show "changed" as well.
    copy.find("inner")->asDict().set("k", "changed");
    EXPECT_EQ(outer.getDict("inner")->getString("k"), "v");
    EXPECT_EQ(copy.getDict("inner")->getString("k"), "changed");
}

}  // namespace
}  // namespace platform_dict_test
}  // namespace platform
