#pragma once

// Text helpers shared by the result parsers: the emptiness test, whole-text
// regular expressions, splitting, and the marker scan that files the pieces
// of a text under their fields.
//
// Texts are UTF-8; every position and length counts UTF-16 code units (the
// platform text helpers), and bytes that are not valid UTF-8 pass through
// unchanged. The separators and markers are all ASCII, so splitting and
// searching work on the bytes directly.

#include <unicode/regex.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Dict.h"
#include "platform/Text.h"

namespace parser_detail {

// Nothing to classify: the empty text and the texts "null", "<null>" and
// "(null)".
using platform::isEmptyText;

inline bool beginsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
// The same with ASCII letters of either case alike: URI schemes are
// case-insensitive ("MAILTO:", "Tel:"), and other generators write them in
// capitals.
bool beginsWithAnyCase(std::string_view text, std::string_view prefix);
inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text without its first `count` UTF-16 units; empty when the text is
// shorter.
std::string dropUnits(std::string_view text, std::size_t count);

// The pieces between the separators, empty pieces included ("a;;b;" gives
// "a", "", "b", "").
std::vector<std::string> split(std::string_view text, std::string_view separator);

// Like split, but a backslash escapes the character after it, so "\;" does
// not separate; within the pieces "\;" becomes ";" and every other escape
// pair stays as written.
std::vector<std::string> splitEscaped(std::string_view text, char separator);

// The text with every occurrence of `part` removed.
std::string removeAll(std::string_view text, std::string_view part);

// A pattern matching `scheme` with its ASCII letters in either case
// ("tel:" -> "[tT][eE][lL]:"); the rest of a pattern stays case-sensitive.
// Only ASCII letters fold, so "\u017F" (long s) is not taken for "s".
// `scheme` holds no other pattern syntax.
std::u16string anyCase(std::u16string_view scheme);

// A regular expression (ICU syntax) that must cover the whole text. Compiled
// once; matching is safe from any number of threads at once.
class WholeTextPattern {
public:
    explicit WholeTextPattern(std::u16string_view pattern);
    WholeTextPattern(const WholeTextPattern&) = delete;
    WholeTextPattern& operator=(const WholeTextPattern&) = delete;

    // False also when the pattern did not compile or ICU gives up.
    bool matches(std::string_view text) const;

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

// The string fields of one parsed-fields dictionary, in their key order,
// each starting as the empty string.
class Fields {
public:
    Fields(std::initializer_list<std::string_view> keys);

    void set(std::string_view key, std::string value);
    const std::string& get(std::string_view key) const;

    // The dictionary: every field in key order, then "sceneType".
    platform::DictPtr toDict(std::string_view sceneType) const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// One marker of the marker scan: a piece that starts with `marker` sets
// `field` to the piece without its first `cut` units.
struct Marker {
    std::string_view marker;
    std::string_view field;
    std::size_t cut;
};

// The marker scan. Each piece is filed under the first marker (in list
// order) that starts the piece; in the first piece a marker may instead
// follow the `schemePrefix` units of the text's scheme ("MECARD:"), and the
// cut still counts from the start of the piece. A marker that only occurs
// inside a piece is part of that piece's value, not a field of its own.
// Pieces without a marker are ignored, and the last piece for a field wins.
void scanMarkers(const std::vector<std::string>& pieces, std::span<const Marker> markers, std::size_t schemePrefix,
                 Fields& fields);

}  // namespace parser_detail
