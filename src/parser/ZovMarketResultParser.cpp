#include "parser/ZovMarketResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovMarketResultParser::matchMarketForResult(const std::string& text) {
    static const WholeTextPattern pattern(anyCase(u"market://") + u"[\\s\\S]*");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovMarketResultParser::matchesStringForMarketResult(const std::string& text) {
    Fields fields{"url"};
    fields.set("url", dropUnits(text, 7));  // keeps the "//"
    return fields.toDict(ZovSceneType::URL);
}
