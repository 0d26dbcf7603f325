#include "parser/ZovURIResultParser.h"

#include "parser/ParserText.h"

using namespace parser_detail;

bool ZovURIResultParser::matchURIForResult(const std::string& text) {
    static const WholeTextPattern pattern(u"(?:" + anyCase(u"uri") + u"|" + anyCase(u"url") + u"):([\\s\\S]*)");
    return !isEmptyText(text) && pattern.matches(text);
}

// Recognised so that no later parser takes these links, but they carry no
// fields.
platform::DictPtr ZovURIResultParser::matchesStringForURIResult(const std::string&) { return nullptr; }
