#include "parser/ZovWifiResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovWifiResultParser::matchWifiForResult(const std::string& text) {
    // Whole-text "WIFI:[^:]" or the prefix "WIFI:": every text that begins
    // with "WIFI:" (in any case) qualifies, so the prefix test settles it.
    return !isEmptyText(text) && beginsWithAnyCase(text, "WIFI:");
}

platform::DictPtr ZovWifiResultParser::matchesStringForWifiResult(const std::string& text) {
    static constexpr Marker kMarkers[] = {{"S:", "ssid", 2}, {"P:", "pass", 2}, {"T:", "type", 2}};
    Fields fields{"ssid", "pass", "type"};
    if (!contains(text, ";")) return fields.toDict(ZovSceneType::WiFi);

    // "\;" is a semicolon inside a name or password. The scheme is dropped
    // where it starts a field; a "WIFI:" inside a value is left alone.
    std::vector<std::string> pieces = splitEscaped(text, ';');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string& piece = pieces[i];
        // The text's own scheme may be written in any case.
        std::size_t start = (i == 0 && beginsWithAnyCase(piece, "WIFI:")) ? 5 : 0;
        while (std::string_view(piece).substr(start).starts_with("WIFI:")) start += 5;
        piece.erase(0, start);
    }
    scanMarkers(pieces, kMarkers, 0, fields);
    return fields.toDict(ZovSceneType::WiFi);
}
