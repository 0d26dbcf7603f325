#pragma once

#include <string>

#include "platform/Dict.h"

// AAMVA driver's licences and ID cards: one field per data element identifier.
class ZovDriverInfoResultParser {
public:
    ZovDriverInfoResultParser() = delete;

    static bool matchDriverInfoForResult(const std::string& text);
    static platform::DictPtr matchesStringForDriverInfoResult(const std::string& text);
};
