#include "parser/ZovDriverInfoResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"
#include "platform/Text.h"

using namespace parser_detail;

namespace {

// The AAMVA data element identifiers reported, in the order they are tested.
constexpr std::string_view kElements[] = {"DCT", "DAD", "DCS", "DBC", "DBB", "DAG", "DAI",
                                          "DAJ", "DAK", "DAQ", "DCG", "DBD", "DBA"};

}  // namespace

bool ZovDriverInfoResultParser::matchDriverInfoForResult(const std::string& text) {
    // "@", line feed, record separator, carriage return, then "ANSI ".
    return !isEmptyText(text) && platform::utf16Length(text) >= 35 && beginsWith(text, "@") &&
           platform::utf16Substring(text, 4, 4) == "ANSI";
}

platform::DictPtr ZovDriverInfoResultParser::matchesStringForDriverInfoResult(const std::string& text) {
    Fields fields{"DCT", "DAD", "DCS", "DBC", "DBB", "DAG", "DAI", "DAJ", "DAK", "DAQ", "DCG", "DBD", "DBA"};
    if (contains(text, "\n")) {
        // Each element on a line of its own; values keep a trailing carriage
        // return (the segment terminator).
        for (const std::string& line : split(dropUnits(text, 4), "\n")) {
            for (const std::string_view element : kElements) {
                if (beginsWith(line, element)) {
                    fields.set(element, dropUnits(line, 3));
                    break;
                }
            }
        }
    }
    return fields.toDict(ZovSceneType::DriverLicense);
}
