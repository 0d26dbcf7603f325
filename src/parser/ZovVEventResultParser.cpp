/*
 * Recognises a calendar event by its prefix and turns its lines into a dictionary tagged as an
 * event, through one marker scan over all lines.
 */
#include "parser/ZovVEventResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovVEventResultParser::matchVEventForResult(const std::string& text) {
    return !isEmptyText(text) && beginsWith(text, "BEGIN:VEVENT");
}

platform::DictPtr ZovVEventResultParser::matchesStringForVEventResult(const std::string& text) {
    static constexpr Marker kMarkers[] = {
        {"SUMMARY:", "summary", 8},      {"DTSTART:", "dtstart", 8},          {"DTEND:", "dtend", 6},
        {"LOCATION:", "location", 9},    {"DESCRIPTION:", "description", 12}, {"STATUS:", "status", 7},
        {"ORGANIZER:", "organizer", 10},
    };
    Fields fields{"summary", "location", "organizer", "description", "status", "dtstart", "dtend"};
    // Dropped before the split, so the line "SUMMARY:Lunch" keeps no trailing carriage return; a
    // text without line feeds sets no field.
    const std::string lines = removeAll(text, "\r");
    if (contains(lines, "\n")) scanMarkers(split(lines, "\n"), kMarkers, 0, fields);
    return fields.toDict(ZovSceneType::Event);
}
