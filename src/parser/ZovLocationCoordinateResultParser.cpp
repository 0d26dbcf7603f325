#include "parser/ZovLocationCoordinateResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovLocationCoordinateResultParser::matchLocationCoordinateForResult(const std::string& text) {
    static const WholeTextPattern pattern(u"geo:([\\s\\-0-9.]+),([\\s\\-0-9.]+)(?:[,?].*)?");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovLocationCoordinateResultParser::matchesStringForLocationCoordinateResult(const std::string& text) {
    Fields fields{"latitude", "longitude", "q"};
    for (const std::string& part : split(text, "?")) {
        if (beginsWith(part, "geo:")) {
            // A third number (the altitude) is ignored.
            const std::vector<std::string> numbers = split(dropUnits(part, 4), ",");
            fields.set("latitude", numbers[0]);
            fields.set("longitude", numbers.size() > 1 ? numbers[1] : std::string());
        } else if (contains(part, "q=")) {
            fields.set("q", dropUnits(part, 2));
        }
    }
    return fields.toDict(ZovSceneType::Location);
}
