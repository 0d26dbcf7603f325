/*
 * Accepts web links and passes them on untouched as the url field. The http: form needs no
 * slashes, only some text after the colon, whereas https must be followed by :// and more text.
 */
#include "parser/ZovHTTPResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovHTTPResultParser::matchHTTPForResult(const std::string& text) {
    // "http//" without the colon is taken as a web link too.
    static const WholeTextPattern pattern(u"(?:" + anyCase(u"http:") + u"|" + anyCase(u"http//") + u"|" +
                                            anyCase(u"https://") + u")([\\s\\S]+)");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovHTTPResultParser::matchesStringForHTTPResult(const std::string& text) {
    Fields fields{"url"};
    fields.set("url", text);
    return fields.toDict(ZovSceneType::WebSite);
}
