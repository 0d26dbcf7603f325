#pragma once

#include <string>

#include "platform/Dict.h"

// Web links: the whole text as the link.
class ZovHTTPResultParser {
public:
    ZovHTTPResultParser() = delete;

    static bool matchHTTPForResult(const std::string& text);
    static platform::DictPtr matchesStringForHTTPResult(const std::string& text);
};
