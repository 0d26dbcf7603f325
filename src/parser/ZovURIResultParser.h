#pragma once

#include <string>

#include "platform/Dict.h"

// "uri:" and "url:" links: recognised, but the extractor gives nothing.
class ZovURIResultParser {
public:
    ZovURIResultParser() = delete;

    static bool matchURIForResult(const std::string& text);
    static platform::DictPtr matchesStringForURIResult(const std::string& text);
};
