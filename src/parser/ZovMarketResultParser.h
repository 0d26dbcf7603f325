#pragma once

#include <string>

#include "platform/Dict.h"

// App store links ("market://..."): the link without its scheme.
class ZovMarketResultParser {
public:
    ZovMarketResultParser() = delete;

    static bool matchMarketForResult(const std::string& text);
    static platform::DictPtr matchesStringForMarketResult(const std::string& text);
};
