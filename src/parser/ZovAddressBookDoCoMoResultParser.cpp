#include "parser/ZovAddressBookDoCoMoResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovAddressBookDoCoMoResultParser::matchAddressBookDoCoMoForResult(const std::string& text) {
    static const WholeTextPattern pattern(anyCase(u"MECARD:") + u"([\\s\\S]+)");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovAddressBookDoCoMoResultParser::matchesStringForAddressBookDoCoMoResult(const std::string& text) {
    // The name comes first, right behind "MECARD:", and its cut takes the
    // scheme along.
    static constexpr Marker kMarkers[] = {
        {"N:", "name", 9},
        {"TEL:", "telPhoneNumberNumbers", 4},
        {"EMAIL:", "emailAddresss", 6},
        {"ADR:", "addresses", 4},
        {"URL:", "urls", 4},
        {"SOUND:", "pronunciation", 6},
        {"ORG:", "org", 4},
        {"NOTE:", "note", 5},
    };
    Fields fields{"name", "telPhoneNumberNumbers", "emailAddresss", "addresses",
                  "urls", "pronunciation",         "org",           "note"};
    if (contains(text, ";")) {
        // "\;" is a semicolon inside a value, not the end of the field.
        scanMarkers(splitEscaped(text, ';'), kMarkers, 7, fields);
    }
    return fields.toDict(ZovSceneType::Contact);
}
