/*
 * Converts text between UTF-8, UTF-16, ISO-8859-1 and the sets ICU knows, and measures and cuts
 * UTF-8 by UTF-16 units. Validation, counting, cutting and toUtf16() all walk the bytes with
 * decodeAt() and advance by the length it reports, so they agree on where characters start and
 * step over a bad byte singly. appendUtf8() is the writing side used by the other conversions.
 * textFromBytes() picks the route: unchanged, through ICU, or the ISO-8859-1 fallback.
 */
#include "platform/Text.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at `pos`. Returns false for an invalid byte, in
// which case `length` is 1.
bool decodeAt(std::string_view s, std::size_t pos, char32_t& cp, std::size_t& length) {
    // `pos` must lie inside the text. After a false result `cp` may be unset or half built, so
    // callers must test the result before using it.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    length = 1;
    if (b0 < 0x80) {
        cp = b0;
        return true;
    }
    std::size_t need;
    char32_t min;
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those from 0xF5 up only values
    // above U+10FFFF; they end in the last branch together with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    // The remaining size includes the lead byte, so need + 1 bytes are required. E2 82 at the end
    // of the text has 2 left with need 2 and is refused.
    if (s.size() - pos <= need) return false;
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` catches overlong forms the lead byte does not reveal: E0 80 80 decodes to 0, below
    // 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    length = need + 1;
    return true;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t cp;
        std::size_t len;
        if (!decodeAt(bytes, pos, cp, len)) return false;
        pos += len;
    }
    return true;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        std::size_t len;
        const bool ok = decodeAt(text, pos, cp, len);
        units += (ok && cp > 0xFFFF) ? 2 : 1;
        pos += len;
    }
    return units;
}

std::string utf16Substring(std::string_view text, std::size_t start, std::size_t length) {
    std::string out;
    // The end saturates at kTextNpos when the sum would wrap around, which then means up to the
    // end of the text.
    const std::size_t end = (length == kTextNpos || start > kTextNpos - length) ? kTextNpos : start + length;
    if (end <= start) return out;
    std::size_t unit = 0;
    std::size_t pos = 0;
    while (pos < text.size() && unit < end) {
        char32_t cp;
        std::size_t len;
        const bool ok = decodeAt(text, pos, cp, len);
        const std::size_t units = (ok && cp > 0xFFFF) ? 2 : 1;
        // Intersects the units of this character with the wanted range. In "a", U+1F600, "b" with
        // start 2 and length 2, the middle character covers units 1 to 3 and only one of its two
        // is wanted, so U+FFFD is written, followed by "b".
        const std::size_t from = std::max(unit, start);
        const std::size_t to = std::min(unit + units, end);
        if (from < to) {
            if (to - from == units) {
                // Copies the source bytes rather than encoding again, which carries an invalid
                // byte through unchanged.
                out.append(text.substr(pos, len));
            } else {
                // Half of a surrogate pair.
                appendUtf8(out, kReplacement);
            }
        }
        unit += units;
        pos += len;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    // No sequence gives more units than it has bytes, so the byte count is enough room.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        std::size_t len;
        if (!decodeAt(text, pos, cp, len)) cp = kReplacement;
        if (cp > 0xFFFF) {
            // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give
            // DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        pos += len;
    }
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            appendUtf8(out, cp);
            // Skips the low half, which is already part of the pair.
            ++i;
        } else {
            appendUtf8(out, u);  // lone surrogates become U+FFFD there
        }
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    // Without the unsigned cast, a byte such as 0xE9 could become negative where char is signed,
    // and end up as U+FFFD.
    for (const char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

namespace {

// Ignores case, hyphens and underscores, so "UTF-8", "utf_8" and "Utf8" all match.
bool isUtf8Name(std::string_view charset) {
    std::string lower;
    for (const char c : charset) {
        if (c != '-' && c != '_') lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return lower.empty() || lower == "utf8";
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Strict conversion through ICU; false when the set is unknown or a byte
// sequence is not valid in it.
bool convertWithIcu(std::string_view bytes, const std::string& charset, std::string& out) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(charset.c_str(), &status));
    if (U_FAILURE(status) || !conv) return false;
    // By default ICU substitutes bad sequences and goes on. Stopping instead turns them into a
    // failure, which lets textFromBytes() fall back.
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return false;
    // Keeps the buffer size within int32_t: at the limit of 1073741823 bytes, twice that plus one
    // is exactly INT32_MAX.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2)) return false;
    const auto srcLength = static_cast<int32_t>(bytes.size());
    // Every input byte gives at most two UTF-16 units.
    std::vector<UChar> buffer(static_cast<std::size_t>(srcLength) * 2 + 1);
    const int32_t n = ucnv_toUChars(conv.get(), buffer.data(), static_cast<int32_t>(buffer.size()), bytes.data(),
                                    srcLength, &status);
    // The warning does not count as a failure in ICU, so it is tested separately; it means that
    // the output left no room for the closing NUL.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return false;
    out = toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(n)));
    return true;
}

}  // namespace

std::string textFromBytes(std::string_view bytes, std::string_view charset, Error* error) {
    if (isUtf8Name(charset)) {
        if (isValidUtf8(bytes)) return std::string(bytes);
        // The error is only a notice here: the text is still returned, so a set error does not
        // mean an empty result.
        setError(error, kTextErrorDomain, 1, "Bytes are not valid UTF-8; read as ISO-8859-1");
        return latin1ToUtf8(bytes);
    }
    std::string out;
    if (convertWithIcu(bytes, std::string(charset), out)) return out;
    setError(error, kTextErrorDomain, 2,
             "Bytes cannot be read as " + std::string(charset) + "; read as ISO-8859-1");
    return latin1ToUtf8(bytes);
}

}  // namespace platform
