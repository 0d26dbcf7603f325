/*
 * Reads latitude, longitude and an optional query from a geo: link. The matcher insists on two
 * comma-separated groups of digits, dots, minus signs or whitespace. The extractor relies on that
 * and cuts first at question marks, then at commas.
 */
#include "parser/ZovLocationCoordinateResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovLocationCoordinateResultParser::matchLocationCoordinateForResult(const std::string& text) {
    static const WholeTextPattern pattern(anyCase(u"geo:") + u"([\\s\\-0-9.]+),([\\s\\-0-9.]+)(?:[,?].*)?");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovLocationCoordinateResultParser::matchesStringForLocationCoordinateResult(const std::string& text) {
    Fields fields{"latitude", "longitude", "q"};
    // "geo:1.5,2.5,30?q=cafe" gives "1.5", "2.5" and the query "cafe"; the coordinates stay text
    // and are not range-checked.
    const std::vector<std::string> parts = split(text, "?");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // The text's own scheme may be written in any case.
        if (i == 0 ? beginsWithAnyCase(part, "geo:") : beginsWith(part, "geo:")) {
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
