#pragma once

#include <string>

#include "platform/Dict.h"

// Calendar events ("BEGIN:VEVENT"): summary, place, organiser, description, status, start and end.
class ZovVEventResultParser {
public:
    ZovVEventResultParser() = delete;

    static bool matchVEventForResult(const std::string& text);
    static platform::DictPtr matchesStringForVEventResult(const std::string& text);
};
