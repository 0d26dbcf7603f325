#pragma once

#include <string>

#include "platform/Dict.h"

// SMS and MMS links ("smsto:number:body"): number and message body.
class ZovSMSTOMMSTOResultParser {
public:
    ZovSMSTOMMSTOResultParser() = delete;

    static bool matchSMSTOMMSTOForResult(const std::string& text);
    static platform::DictPtr matchesStringForSMSTOMMSTOResult(const std::string& text);
};
