#pragma once

#include <string>

#include "platform/Dict.h"

// Compact UTC date-times ("20240131T120000Z"): recognised, but they carry no fields, so the extractor gives nothing.
class ZovCalendarDateTimeResultParser {
public:
    ZovCalendarDateTimeResultParser() = delete;

    static bool matchCalendarDateTimeForResult(const std::string& text);
    static platform::DictPtr matchesStringForCalendarDateTimeResult(const std::string& text);
};
