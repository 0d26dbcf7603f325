/*
 * The matcher asks for something after the scheme; the extractor does no scheme check of its own.
 */
#pragma once

#include <string>

#include "platform/Dict.h"

// Telephone links ("tel:number"): the number.
class ZovTelPhoneNumberResultParser {
public:
    ZovTelPhoneNumberResultParser() = delete;

    static bool matchTelPhoneNumberForResult(const std::string& text);
    static platform::DictPtr matchesStringForTelPhoneNumberResult(const std::string& text);
};
