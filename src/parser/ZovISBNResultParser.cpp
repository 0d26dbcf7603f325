#include "parser/ZovISBNResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"
#include "platform/Text.h"

using namespace parser_detail;

bool ZovISBNResultParser::matchISBNForResult(const std::string& text) {
    // Only the length and the prefix count; the other ten characters are not
    // checked.
    return !isEmptyText(text) && platform::utf16Length(text) == 13 &&
           (beginsWith(text, "978") || beginsWith(text, "979"));
}

platform::DictPtr ZovISBNResultParser::matchesStringForISBNResult(const std::string& text) {
    Fields fields{"ISBN"};
    fields.set("ISBN", text);
    return fields.toDict(ZovSceneType::ISBN);
}
