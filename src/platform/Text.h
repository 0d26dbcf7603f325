#pragma once

// Text helpers. Text is UTF-8 in std::string everywhere; where a length or a
// position counts characters, it counts UTF-16 code units, so that limits and
// cut positions mean the same as in the UTF-16 string world the library's
// rules were written for.
//
// Bytes that are not valid UTF-8 are never dropped: each invalid byte counts
// as one unit and is carried through unchanged by the cutting helpers.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace platform {

inline constexpr std::size_t kTextNpos = static_cast<std::size_t>(-1);

// No text to speak of: the empty text and the texts "null", "<null>" and
// "(null)" (what a missing value prints as).
inline bool isEmptyText(std::string_view text) {
    return text.empty() || text == "null" || text == "<null>" || text == "(null)";
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Number of UTF-16 code units of the text: 2 for a code point above U+FFFF,
// 1 for any other code point and 1 for each invalid byte.
std::size_t utf16Length(std::string_view text);

// The part of the text from UTF-16 unit `start`, `length` units long (to the
// end for kTextNpos). Out-of-range values are clamped. A cut that splits a
// surrogate pair gives U+FFFD for the half that is kept, so the result
// always has exactly the requested number of units.
std::string utf16Substring(std::string_view text, std::size_t start, std::size_t length = kTextNpos);

// The first `count` units of the text (all of it when shorter).
inline std::string utf16Prefix(std::string_view text, std::size_t count) {
    return utf16Substring(text, 0, count);
}

// UTF-8 to UTF-16; each invalid byte becomes U+FFFD.
std::u16string toUtf16(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// Appends the UTF-8 form of one code point (U+FFFD for surrogates and
// values above U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

// Each byte taken as one ISO-8859-1 character.
std::string latin1ToUtf8(std::string_view bytes);

// Text from bytes in the given character set (an ICU converter name such as
// "Shift_JIS", "GB18030", "ISO-8859-1"; empty means UTF-8). Bytes that are
// not valid in that set, or a set that is unknown, fall back to reading the
// bytes as ISO-8859-1, so nothing is lost. `error`, when given, is set when
// the fallback was taken.
std::string textFromBytes(std::string_view bytes, std::string_view charset = {}, Error* error = nullptr);

// Valid UTF-8 unchanged; anything else read as ISO-8859-1.
inline std::string ensureUtf8(std::string_view bytes) { return textFromBytes(bytes); }

}  // namespace platform
