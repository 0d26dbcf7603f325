/*
 * Turns BIZCARD: texts into a contact dictionary. The matcher wants the scheme, in any letter
 * case, and something after it; the extractor files the marked pieces between semicolons and
 * derives a full name from them.
 */
#include "parser/ZovBizcardResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovBizcardResultParser::matchBizcardForResult(const std::string& text) {
    static const WholeTextPattern pattern(anyCase(u"BIZCARD:") + u"([\\s\\S]+)");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovBizcardResultParser::matchesStringForBizcardResult(const std::string& text) {
    // The first name comes first, right behind "BIZCARD:", and its cut takes
    // the scheme along.
    static constexpr Marker kMarkers[] = {
        {"N:", "firstName", 10},
        {"X:", "lastName", 2},
        {"T:", "title", 2},
        {"C:", "org", 2},
        {"A:", "address", 2},
        {"B:", "workTelPhoneNumber", 2},
        {"M:", "mobileTelPhoneNumber", 2},
        {"F:", "faxTelPhoneNumber", 2},
        {"E:", "emailAddress", 2},
    };
    Fields fields{"firstName",
                  "lastName",
                  "scanTypetedName",
                  "title",
                  "org",
                  "address",
                  "workTelPhoneNumber",
                  "mobileTelPhoneNumber",
                  "faxTelPhoneNumber",
                  "emailAddress"};
    if (contains(text, ";")) {
        // The 8 is the length of "BIZCARD:". In "BIZCARD:N:Ann;X:Lee;" the marker N: sits at unit
        // 8, and its cut of 10 leaves "Ann".
        scanMarkers(split(text, ";"), kMarkers, 8, fields);
        // Joined after the scan because both parts must be filed first; the example above gives
        // "Ann Lee".
        fields.set("scanTypetedName", fields.get("firstName") + " " + fields.get("lastName"));
    }
    return fields.toDict(ZovSceneType::Contact);
}
