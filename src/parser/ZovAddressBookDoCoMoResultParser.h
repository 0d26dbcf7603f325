#pragma once

#include <string>

#include "platform/Dict.h"

// MECARD contact cards: name, number, e-mail, address, link, reading, organisation and note.
class ZovAddressBookDoCoMoResultParser {
public:
    ZovAddressBookDoCoMoResultParser() = delete;

    static bool matchAddressBookDoCoMoForResult(const std::string& text);
    static platform::DictPtr matchesStringForAddressBookDoCoMoResult(const std::string& text);
};
