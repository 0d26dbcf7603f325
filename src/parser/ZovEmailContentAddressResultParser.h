/*
 * Callers run the matcher first, because the extractor removes seven units from the front without
 * checking that they are "mailto:".
 */
#pragma once

#include <string>

#include "platform/Dict.h"

// Mail links ("mailto:address?subject=...&body=..."): address, subject and body.
class ZovEmailContentAddressResultParser {
public:
    ZovEmailContentAddressResultParser() = delete;

    static bool matchEmailContentAddressForResult(const std::string& text);
    static platform::DictPtr matchesStringForEmailContentAddressResult(const std::string& text);
};
