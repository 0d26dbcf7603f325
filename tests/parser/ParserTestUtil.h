#pragma once

// Comparing parsed-fields dictionaries: exact keys in order, exact texts.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Dict.h"

namespace parser_test {

using FieldList = std::vector<std::pair<std::string, std::string>>;

// The dictionary must hold exactly `fields` in this order, then "sceneType"
// with `sceneType`, every value a text.
inline ::testing::AssertionResult hasFields(const platform::DictPtr& dict, const FieldList& fields,
                                            const std::string& sceneType) {
    if (!dict) return ::testing::AssertionFailure() << "no dictionary";
    FieldList expected = fields;
    expected.emplace_back("sceneType", sceneType);
    FieldList actual;
    for (const auto& [key, value] : *dict) {
        if (!value.isString()) return ::testing::AssertionFailure() << "key " << key << " is not text";
        actual.emplace_back(key, value.asString());
    }
    if (actual == expected) return ::testing::AssertionSuccess();
    platform::Dict want;
    for (const auto& [key, value] : expected) want.set(key, value);
    return ::testing::AssertionFailure() << "\n  actual:   " << dict->toJson() << "\n  expected: " << want.toJson();
}

// The value under `key`, or "<missing>".
inline std::string field(const platform::DictPtr& dict, const std::string& key) {
    if (!dict) return "<no dictionary>";
    const auto value = dict->getString(key);
    return value ? *value : "<missing>";
}

}  // namespace parser_test
