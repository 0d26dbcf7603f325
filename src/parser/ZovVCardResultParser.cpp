/*
 * Recognises a vCard text and turns its lines into a dictionary of contact fields. The match is a
 * prefix test alone, and the parse does not repeat it. The parse cuts the text at line feeds,
 * takes N and FN itself and leaves the other properties to the marker scan; both write into one
 * Fields object, which becomes the result tagged as a contact.
 */
#include "parser/ZovVCardResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovVCardResultParser::matchVCardForResult(const std::string& text) {
    return !isEmptyText(text) && beginsWith(text, "BEGIN:VCARD");
}

platform::DictPtr ZovVCardResultParser::matchesStringForVCardResult(const std::string& text) {
    // The number in each row is the length of its marker text, 4 for "ORG:", so the two must
    // change together.
    static constexpr Marker kMarkers[] = {
        {"ORG:", "org", 4},
        {"TITLE:", "title", 6},
        {"ADR:", "addresses", 4},
        {"ADR;HOME:", "addresses_home", 9},
        {"ADR;WORK:", "addresses_work", 9},
        {"TEL;WORK;VOICE:", "telPhoneNumbers_work", 15},
        {"TEL;WORK:", "telPhoneNumbers_work", 9},
        {"TEL;CELL;VOICE:", "telPhoneNumbers_cell", 15},
        {"TEL;CELL:", "telPhoneNumbers_cell", 9},
        {"TEL;FAX;VOICE:", "telPhoneNumbers_fax", 14},
        {"TEL;FAX:", "telPhoneNumbers_fax", 8},
        {"TEL;HOME;VOICE:", "telPhoneNumbers_home", 15},
        {"TEL;HOME:", "telPhoneNumbers_home", 9},
        {"EMAIL;WORK;INTERNET:", "emailAddresss", 20},
        {"EMAIL:", "emailAddresss", 6},
        {"URL:", "urls", 4},
    };
    Fields fields{"name",
                  "scanTypetedName",
                  "org",
                  "title",
                  "addresses",
                  "addresses_home",
                  "addresses_work",
                  "telPhoneNumbers_cell",
                  "telPhoneNumbers_fax",
                  "telPhoneNumbers_home",
                  "telPhoneNumbers_work",
                  "emailAddresss",
                  "urls"};
    // A card without a line feed sets no field here.
    if (contains(text, "\n")) {
        // Line by line; carriage returns stay in the values.
        for (const std::string& line : split(text, "\n")) {
            // An N line still goes on to the marker scan below, while an FN line ends here.
            if (beginsWith(line, "N:")) fields.set("name", dropUnits(line, 2));
            if (beginsWith(line, "FN:")) {
                fields.set("scanTypetedName", dropUnits(line, 3));
                continue;
            }
            scanMarkers({line}, kMarkers, 0, fields);
        }
    }
    return fields.toDict(ZovSceneType::Contact);
}
