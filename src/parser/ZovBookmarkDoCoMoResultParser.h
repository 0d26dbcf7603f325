/*
 * Pairs a test for MEBKM: texts with an extractor that relies on that test having passed.
 */
#pragma once

#include <string>

#include "platform/Dict.h"

// MEBKM bookmarks: title and link.
class ZovBookmarkDoCoMoResultParser {
public:
    ZovBookmarkDoCoMoResultParser() = delete;

    static bool matchBookmarkDoCoMoForResult(const std::string& text);
    static platform::DictPtr matchesStringForBookmarkDoCoMoResult(const std::string& text);
};
