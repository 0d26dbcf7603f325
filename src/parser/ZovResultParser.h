#pragma once

// Scene classification of decoded text. The text goes through a fixed chain
// of parsers (mail link, BIZCARD, MECARD, MEBKM, compact date-time, driver's
// licence, web link, ISBN, geographic link, market link, product, SMS/MMS,
// telephone, uri/url, vCard, calendar event, Wi-Fi); the first one that
// recognises the text decides. Schemes ("mailto:", "TEL:", "Http://",
// "WIFI:", "MECARD:" ...) are recognised in any case of their ASCII letters;
// the rest of each rule is case-sensitive.
//
// A parsed-fields dictionary holds text values only: every field of its
// parser (the empty string when the text does not supply it) and
// "sceneType" (see ZovSceneType.h). An empty pointer means "nothing".

#include <string>

#include "platform/Dict.h"

class ZovResultParser {
public:
    ZovResultParser() = delete;

    // The dictionary of the first parser that recognises the text, unchanged
    // (an empty pointer for the kinds that carry no fields: compact
    // date-times, uri/url links and SMS links without a body separator).
    // Text that no parser recognises gives {"result": text, "sceneType": "Text"}.
    static platform::DictPtr matchesStringForParserResult(const std::string& text);

    // As above; a null text gives an empty dictionary.
    static platform::DictPtr matchesStringForParserResult(const std::string* text);
};
