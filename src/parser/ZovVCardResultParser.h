#pragma once

#include <string>

#include "platform/Dict.h"

// vCard contact cards: names, organisation, title, addresses, numbers, e-mail and link.
class ZovVCardResultParser {
public:
    ZovVCardResultParser() = delete;

    static bool matchVCardForResult(const std::string& text);
    static platform::DictPtr matchesStringForVCardResult(const std::string& text);
};
