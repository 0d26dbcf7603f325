/*
 * Supplies the text tools of a parser: prefix tests and patterns that ignore ASCII case, splitting
 * and removal, whole-text regular expressions through ICU, and an ordered list of string fields.
 * scanMarkers takes pieces that are already split, tests them against a marker table and stores
 * the cut text in a Fields, which toDict copies into a dictionary. Failures stay quiet: a pattern
 * that does not compile matches nothing, and an unknown key reads as an empty string.
 */
#include "parser/ParserText.h"

#include <unicode/parseerr.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <limits>

#include "platform/Text.h"

namespace parser_detail {

std::string dropUnits(std::string_view text, std::size_t count) { return platform::utf16Substring(text, count); }

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool beginsWithAnyCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
    return true;
}

// Builds a pattern in which each ASCII letter matches both cases: "ab:" becomes "[aA][bB]:". Other
// characters are copied unescaped, so any with a special meaning in a regular expression keep it.
std::u16string anyCase(std::u16string_view scheme) {
    std::u16string out;
    for (const char16_t c : scheme) {
        const bool lower = c >= u'a' && c <= u'z', upper = c >= u'A' && c <= u'Z';
        if (!lower && !upper) {
            out.push_back(c);
            continue;
        }
        const char16_t l = lower ? c : static_cast<char16_t>(c - u'A' + u'a');
        out += u'[';
        out.push_back(l);
        out.push_back(static_cast<char16_t>(l - u'a' + u'A'));
        out += u']';
    }
    return out;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    // An empty separator would be found at the same place forever, so the text is returned whole.
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    // The rest is added even when empty, so n separators give n + 1 pieces and an empty text gives
    // one empty piece.
    pieces.emplace_back(text.substr(start));
    return pieces;
}

// A backslash before the separator is dropped and the separator kept as text; before any other
// character both stay. With a comma, "a\,b,c" gives "a,b" and "c". A lone backslash at the end is
// kept.
std::vector<std::string> splitEscaped(std::string_view text, char separator) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next != separator) pieces.back().push_back(c);
            pieces.back().push_back(next);
        } else if (c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(c);
        }
    }
    return pieces;
}

// Works in a single pass and does not rescan joined text: removing "ab" from "aabb" leaves "ab".
std::string removeAll(std::string_view text, std::string_view part) {
    if (part.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(part, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        start = at + part.size();
    }
    out.append(text.substr(start));
    return out;
}

WholeTextPattern::WholeTextPattern(std::u16string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    const icu::UnicodeString source(pattern.data(), static_cast<int32_t>(pattern.size()));
    pattern_.reset(icu::RegexPattern::compile(source, 0, where, status));
    if (U_FAILURE(status)) pattern_.reset();
}

bool WholeTextPattern::matches(std::string_view text) const {
    if (!pattern_) return false;
    const std::u16string units = platform::toUtf16(text);
    // ICU takes lengths as int32_t, so longer input counts as no match.
    if (units.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
    // The matcher reads the input in place: it must outlive the matcher.
    const icu::UnicodeString input(false, units.data(), static_cast<int32_t>(units.size()));
    UErrorCode status = U_ZERO_ERROR;
    // A new matcher per call keeps the match state out of the shared pattern.
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

Fields::Fields(std::initializer_list<std::string_view> keys) {
    fields_.reserve(keys.size());
    for (const std::string_view key : keys) fields_.emplace_back(std::string(key), std::string());
}

void Fields::set(std::string_view key, std::string value) {
    for (auto& field : fields_) {
        if (field.first == key) {
            field.second = std::move(value);
            return;
        }
    }
    fields_.emplace_back(std::string(key), std::move(value));
}

// The reference points into the list, so a later set can change it or, by adding a field,
// invalidate it.
const std::string& Fields::get(std::string_view key) const {
    static const std::string kNone;
    for (const auto& field : fields_) {
        if (field.first == key) return field.second;
    }
    return kNone;
}

platform::DictPtr Fields::toDict(std::string_view sceneType) const {
    auto dict = std::make_shared<platform::Dict>();
    for (const auto& field : fields_) dict->set(field.first, field.second);
    dict->set("sceneType", sceneType);
    return dict;
}

// The first marker in table order that fits a piece wins, so a longer marker must come before its
// own prefix. If several pieces fill the same field, the last one stays.
void scanMarkers(const std::vector<std::string>& pieces, std::span<const Marker> markers, std::size_t schemePrefix,
                 Fields& fields) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        // Only the first piece can carry the scheme, so only there is a marker also looked for
        // behind it.
        const std::string_view afterScheme =
            (i == 0 && schemePrefix > 0 && piece.size() >= schemePrefix) ? piece.substr(schemePrefix) : piece;
        for (const Marker& m : markers) {
            if (piece.starts_with(m.marker) || afterScheme.starts_with(m.marker)) {
                fields.set(m.field, dropUnits(piece, m.cut));
                break;
            }
        }
    }
}

}  // namespace parser_detail
