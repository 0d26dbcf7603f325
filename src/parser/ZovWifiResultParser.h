#pragma once

#include <string>

#include "platform/Dict.h"

// Wi-Fi network texts ("WIFI:S:name;T:WPA;P:password;;"): network name, password and security type.
class ZovWifiResultParser {
public:
    ZovWifiResultParser() = delete;

    static bool matchWifiForResult(const std::string& text);
    static platform::DictPtr matchesStringForWifiResult(const std::string& text);
};
