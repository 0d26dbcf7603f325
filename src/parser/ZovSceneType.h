/*
 * Gives the parsers one shared spelling for each scene value. The string is what ends up in the
 * dictionary, and it can differ from the constant's name, as with WiFi and Event.
 */
#pragma once

// The scene types under "sceneType" in the parsed-fields dictionaries.

#include <string_view>

struct ZovSceneType {
    static constexpr std::string_view Email = "Email";
    static constexpr std::string_view Contact = "Contact";
    // Used for MEBKM bookmarks and market links; http and https links get WebSite instead.
    static constexpr std::string_view URL = "ZOVSceneType_URL";
    static constexpr std::string_view DriverLicense = "ZOVSceneType_DRIVER_LICENSE";
    static constexpr std::string_view WebSite = "WebSite";
    static constexpr std::string_view ISBN = "ISBN";
    static constexpr std::string_view Location = "Location";
    static constexpr std::string_view SMS = "SMS";
    static constexpr std::string_view Tel = "Tel";
    static constexpr std::string_view Event = "EVENT";
    static constexpr std::string_view WiFi = "Wi-Fi";
    static constexpr std::string_view Text = "Text";
};
