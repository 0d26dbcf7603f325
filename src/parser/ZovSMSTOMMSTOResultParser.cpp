/*
 * Handles SMS and MMS links alike: both schemes are six units long with their colon, so one cut
 * serves them, and either gets the same scene type.
 */
#include "parser/ZovSMSTOMMSTOResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovSMSTOMMSTOResultParser::matchSMSTOMMSTOForResult(const std::string& text) {
    static const WholeTextPattern pattern(u"(?:" + anyCase(u"mmsto") + u"|" + anyCase(u"smsto") + u"):([\\s\\S]+)");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovSMSTOMMSTOResultParser::matchesStringForSMSTOMMSTOResult(const std::string& text) {
    const std::string rest = dropUnits(text, 6);  // "smsto:" or "mmsto:"
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return nullptr;
    Fields fields{"number", "body"};
    fields.set("number", rest.substr(0, colon));
    // Only the first colon separates, so "smsto:123:Hi: you" gives the body "Hi: you".
    fields.set("body", rest.substr(colon + 1));
    return fields.toDict(ZovSceneType::SMS);
}
