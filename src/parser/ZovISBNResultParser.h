#pragma once

#include <string>

#include "platform/Dict.h"

// ISBN numbers: thirteen characters beginning with 978 or 979.
class ZovISBNResultParser {
public:
    ZovISBNResultParser() = delete;

    static bool matchISBNForResult(const std::string& text);
    static platform::DictPtr matchesStringForISBNResult(const std::string& text);
};
