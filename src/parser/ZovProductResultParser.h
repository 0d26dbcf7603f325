#pragma once

#include <string>

#include "platform/Dict.h"

// Product codes: never recognised; the extractor gives nothing.
class ZovProductResultParser {
public:
    ZovProductResultParser() = delete;

    static bool matchProductForResult(const std::string& text);
    static platform::DictPtr matchesStringForProductResult(const std::string& text);
};
