#pragma once

#include <string>

#include "platform/Dict.h"

// BIZCARD contact cards: name parts, title, organisation, address, numbers and e-mail.
class ZovBizcardResultParser {
public:
    ZovBizcardResultParser() = delete;

    static bool matchBizcardForResult(const std::string& text);
    static platform::DictPtr matchesStringForBizcardResult(const std::string& text);
};
