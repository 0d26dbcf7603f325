/*
 * The matcher guards the extractor, which hands back the coordinates as text and leaves the query
 * empty when the link has none.
 */
#pragma once

#include <string>

#include "platform/Dict.h"

// Geographic links ("geo:lat,long?q=..."): latitude, longitude and query.
class ZovLocationCoordinateResultParser {
public:
    ZovLocationCoordinateResultParser() = delete;

    static bool matchLocationCoordinateForResult(const std::string& text);
    static platform::DictPtr matchesStringForLocationCoordinateResult(const std::string& text);
};
