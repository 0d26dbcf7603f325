/*
 * Extracts the number from a tel: link by cutting the text at its colons, which works for the
 * scheme in any letter case.
 */
#include "parser/ZovTelPhoneNumberResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovTelPhoneNumberResultParser::matchTelPhoneNumberForResult(const std::string& text) {
    static const WholeTextPattern pattern(anyCase(u"tel:") + u"([\\s\\S]+)");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovTelPhoneNumberResultParser::matchesStringForTelPhoneNumberResult(const std::string& text) {
    // Between the first colon and the next one (or the end).
    const std::vector<std::string> pieces = split(text, ":");
    Fields fields{"phoneNumber"};
    // "tel:123:45" splits into three pieces, and the middle one, "123", is the number.
    if (pieces.size() > 1) fields.set("phoneNumber", pieces[1]);
    return fields.toDict(ZovSceneType::Tel);
}
