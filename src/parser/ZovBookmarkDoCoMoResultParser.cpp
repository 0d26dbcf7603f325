/*
 * Turns MEBKM: texts into a link dictionary: the matcher checks the scheme and that something
 * follows, and the extractor files the pieces between semicolons.
 */
#include "parser/ZovBookmarkDoCoMoResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovBookmarkDoCoMoResultParser::matchBookmarkDoCoMoForResult(const std::string& text) {
    static const WholeTextPattern pattern(anyCase(u"MEBKM:") + u"([\\s\\S]+)");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovBookmarkDoCoMoResultParser::matchesStringForBookmarkDoCoMoResult(const std::string& text) {
    // The title comes first, right behind "MEBKM:", and its cut takes the
    // scheme along.
    static constexpr Marker kMarkers[] = {{"TITLE:", "title", 12}, {"URL:", "url", 4}};
    Fields fields{"title", "url"};
    // From "MEBKM:TITLE:Home;URL:x;" the cuts of 12 and 4 leave "Home" and "x"; without a
    // semicolon both fields stay empty.
    if (contains(text, ";")) scanMarkers(split(text, ";"), kMarkers, 6, fields);
    return fields.toDict(ZovSceneType::URL);
}
