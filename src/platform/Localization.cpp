/*
 * Turns string table text into a key-to-value map, and picks which language's texts to show. A
 * table passes through two stages: its bytes are decoded to UTF-8, then a single-pass parser reads
 * the entries and stops at the first error. For a lookup, the first preferred language, taken from
 * an override or the environment, becomes a folder name that is shortened until the bundle has a
 * match. The override is the only state shared between calls and is guarded by one mutex.
 */
#include "platform/Localization.h"

#include <cstdlib>
#include <mutex>

#include "platform/Text.h"

namespace platform {
namespace {

// ---- string tables ----------------------------------------------------------

class StringsParser {
public:
    // Keeps only a view of the text, so the string behind it must outlive the parser.
    StringsParser(std::string_view text, Error* error) : s_(text), error_(error) {}

    // Each round reads one entry, and the end of the text is accepted only between entries.
    // Helpers that fail have already recorded the error, so the callers just pass the empty result
    // on.
    std::optional<StringsTable> parse() {
        StringsTable table;
        for (;;) {
            if (!skipSpaceAndComments()) return std::nullopt;
            if (pos_ >= s_.size()) return table;
            std::string key, value;
            if (!readString(key)) return std::nullopt;
            if (!skipSpaceAndComments()) return std::nullopt;
            if (peek() == ';') {
                // "key"; alone maps the key to itself.
                value = key;
            } else {
                if (peek() != '=') return fail("expected '='");
                ++pos_;
                if (!skipSpaceAndComments()) return std::nullopt;
                if (!readString(value)) return std::nullopt;
                if (!skipSpaceAndComments()) return std::nullopt;
                if (peek() != ';') return fail("expected ';'");
            }
            ++pos_;
            // value was copied from key in the short form, so moving key here cannot disturb it.
            table[std::move(key)] = std::move(value);
        }
    }

private:
    // The end of the text reads as a NUL, which matches neither '=' nor ';', so a truncated entry
    // ends in the matching "expected" error.
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

    std::nullopt_t fail(const std::string& what) {
        int line = 1;
        for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i) line += s_[i] == '\n';
        setError(error_, kStringsErrorDomain, 1, "Strings file line " + std::to_string(line) + ": " + what);
        return std::nullopt;
    }

    bool skipSpaceAndComments() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
                const std::size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    fail("unterminated comment");
                    return false;
                }
                pos_ = end + 2;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                const std::size_t end = s_.find('\n', pos_);
                // A // comment on the last line may lack a newline; it then runs to the end of the
                // text.
                pos_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // The slash belongs to this set, so an unquoted a//b is one word; a comment is recognised only
    // where a token could start.
    static bool unquotedChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '$' || c == ':' || c == '/' || c == '-';
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads a quoted or bare string at pos_ and leaves pos_ just behind it. Text is appended to
    // out piece by piece, so out must arrive empty.
    bool readString(std::string& out) {
        if (peek() != '"') {
            const std::size_t start = pos_;
            while (pos_ < s_.size() && unquotedChar(s_[pos_])) ++pos_;
            // An empty bare word is an error, while an empty quoted string is accepted.
            if (pos_ == start) {
                fail("expected a string");
                return false;
            }
            out.assign(s_.substr(start, pos_ - start));
            return true;
        }
        ++pos_;
        char16_t pendingHigh = 0;  // a \U high surrogate waiting for its low half
        // A high surrogate that turns out to have no partner becomes U+FFFD. Every path that adds
        // other text, or ends the string, must call this first, or the replacement would land in
        // the wrong place or be lost.
        const auto flushHigh = [&] {
            if (pendingHigh != 0) appendUtf8(out, 0xFFFD);
            pendingHigh = 0;
        };
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"') {
                flushHigh();
                return true;
            }
            if (c != '\\') {
                flushHigh();
                out.push_back(c);
                continue;
            }
            // A backslash as the very last character falls through to the unterminated string
            // error.
            if (pos_ >= s_.size()) break;
            const char e = s_[pos_++];
            if (e == 'U' || e == 'u') {
                unsigned v = 0;
                int digits = 0;
                while (digits < 4 && pos_ < s_.size() && hexValue(s_[pos_]) >= 0) {
                    v = v * 16 + static_cast<unsigned>(hexValue(s_[pos_++]));
                    ++digits;
                }
                if (digits == 0) {
                    fail("\\U without hex digits");
                    return false;
                }
                if (v >= 0xD800 && v <= 0xDBFF) {
                    flushHigh();
                    pendingHigh = static_cast<char16_t>(v);
                } else if (v >= 0xDC00 && v <= 0xDFFF && pendingHigh != 0) {
                    // Joins the two halves of a pair: \UD83D\UDE00 gives 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    appendUtf8(out, 0x10000 + ((static_cast<char32_t>(pendingHigh) - 0xD800) << 10) + (v - 0xDC00));
                    pendingHigh = 0;
                } else {
                    flushHigh();
                    appendUtf8(out, v);
                }
                continue;
            }
            flushHigh();
            // Up to three octal digits form a code point, not a raw byte: \101 is 1 * 64 + 0 * 8 +
            // 1 = 65, "A". \0 takes this path too and puts a NUL into the string.
            if (e >= '0' && e <= '7') {
                unsigned v = static_cast<unsigned>(e - '0');
                for (int i = 0; i < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++i) {
                    v = v * 8 + static_cast<unsigned>(s_[pos_++] - '0');
                }
                appendUtf8(out, v);
                continue;
            }
            switch (e) {
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case 'a': out.push_back('\a'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'v': out.push_back('\v'); break;
                default: out.push_back(e); break;  // \" \\ \' and anything else: the character itself
            }
        }
        fail("unterminated string");
        return false;
    }

    std::string_view s_;
    Error* error_;
    std::size_t pos_ = 0;
};

// Chooses the encoding from the first bytes. The bytes FF and FE cannot occur in UTF-8, so the
// UTF-16 test cannot misread a valid UTF-8 file.
std::optional<std::string> decodeStringsBytes(std::string_view bytes, Error* error) {
    const auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((u8(0) == 0xFF && u8(1) == 0xFE) || (u8(0) == 0xFE && u8(1) == 0xFF))) {
        const bool little = u8(0) == 0xFF;
        // The mark itself is two bytes, so an odd total means the last unit is cut in half.
        if (bytes.size() % 2 != 0) {
            setError(error, kStringsErrorDomain, 2, "UTF-16 strings file has an odd length");
            return std::nullopt;
        }
        std::u16string units;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // With the mark FF FE, the bytes 41 00 give 0x0041; with FE FF the same unit is stored
            // as 00 41.
            units.push_back(static_cast<char16_t>(little ? (u8(i) | (u8(i + 1) << 8)) : ((u8(i) << 8) | u8(i + 1))));
        }
        return toUtf8(units);
    }
    // The mark must go before parsing, since its bytes can start neither a comment nor a string.
    if (bytes.size() >= 3 && u8(0) == 0xEF && u8(1) == 0xBB && u8(2) == 0xBF) bytes.remove_prefix(3);
    if (!isValidUtf8(bytes)) {
        setError(error, kStringsErrorDomain, 2, "Strings file is not valid UTF-8");
        return std::nullopt;
    }
    return std::string(bytes);
}

// ---- languages --------------------------------------------------------------

std::mutex& languageMutex() {
    static std::mutex m;
    return m;
}

// An empty list means that no override is set.
std::vector<std::string>& languageOverride() {
    static std::vector<std::string> languages;
    return languages;
}

// Empty parts are kept and the result has at least one element, so callers may read parts[0] even
// for an empty input.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        parts.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// An unset variable and an empty one look the same to the caller.
std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

}  // namespace

// The decoded text is a local that lives until parse() returns, as the parser's view requires.
std::optional<StringsTable> parseStringsFile(std::string_view content, Error* error) {
    const std::optional<std::string> text = decodeStringsBytes(content, error);
    if (!text) return std::nullopt;
    return StringsParser(*text, error).parse();
}

std::string languageTagFromLocale(std::string_view locale) {
    const std::size_t cut = locale.find_first_of(".@");
    if (cut != std::string_view::npos) locale = locale.substr(0, cut);
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string tag(locale);
    for (char& c : tag) {
        if (c == '_') c = '-';
    }
    const std::vector<std::string> parts = split(tag, '-');
    // A Chinese tag without a script gets one from its region: "zh_HK.UTF-8" is cut to "zh_HK",
    // becomes "zh-HK" and returns as "zh-Hant-HK".
    if (parts[0] == "zh") {
        // Chinese tags carry the script, as the platform's language list does.
        if (parts.size() == 1) return "zh-Hans";
        const std::string& second = parts[1];
        if (second == "Hans" || second == "Hant") return tag;
        if (second == "TW" || second == "HK" || second == "MO") return "zh-Hant-" + second;
        return "zh-Hans-" + second;
    }
    return tag;
}

std::vector<std::string> preferredLanguages() {
    {
        std::lock_guard<std::mutex> lock(languageMutex());
        // Returns a copy made under the lock; the environment is read only after the lock is
        // released.
        if (!languageOverride().empty()) return languageOverride();
    }
    std::vector<std::string> out;
    // LANGUAGE may list several locales, and all usable ones are kept in order. When it is unset,
    // split() gives one empty item, which is skipped.
    for (const std::string& item : split(envValue("LANGUAGE"), ':')) {
        std::string tag = languageTagFromLocale(item);
        if (!tag.empty()) out.push_back(std::move(tag));
    }
    if (out.empty()) {
        // Here only the first usable variable counts. One set to "C" gives an empty tag, so the
        // search moves on to the next.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            std::string tag = languageTagFromLocale(envValue(name));
            if (!tag.empty()) {
                out.push_back(std::move(tag));
                break;
            }
        }
    }
    if (out.empty()) out.push_back("en");
    return out;
}

void setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard<std::mutex> lock(languageMutex());
    languageOverride() = std::move(languages);
}

std::string languageFolderName(std::string_view tag) {
    const std::vector<std::string> parts = split(tag, '-');
    // A two-part tag is taken as language and region and loses the region: "de-DE" gives "de",
    // while "sr-Latn-RS" gives "sr-Latn".
    std::string language = parts.size() < 3 ? parts[0] : parts[0] + "-" + parts[1];
    if (language.rfind("en", 0) == 0) return "en";
    if (language.rfind("zh", 0) == 0) {
        // The whole tag is searched for the script, so that "zh-Hans" without
        // a region also gives the simplified texts.
        return tag.find("Hans") != std::string_view::npos ? "zh-Hans" : "zh-Hant-TW";
    }
    return language;
}

// front() is valid because preferredLanguages() adds "en" to an otherwise empty list.
std::string languageFromSystem() { return languageFolderName(preferredLanguages().front()); }

std::string localizedString(const Bundle& resourceBundle, const std::string& key, const std::string& fallback) {
    std::string language = languageFromSystem();
    BundlePtr folder;
    // "zh-Hant-TW", then "zh-Hant", then "zh": the bundle may hold the
    // language without its region.
    while (!language.empty() && !(folder = resourceBundle.localizationBundle(language))) {
        const std::size_t dash = language.rfind('-');
        if (dash == std::string::npos) break;
        language.resize(dash);
    }
    // Also reached with an empty language name, for which the loop above does not run.
    if (!folder) folder = resourceBundle.localizationBundle("en");
    if (!folder) return fallback;
    // Only the folder found first is asked for the key; English is not tried after it.
    return folder->localizedString(key, fallback);
}

std::string localizedString(const std::string& key, const std::string& fallback) {
    const BundlePtr bundle = Bundle::findBundle(kResourceBundleName);
    if (!bundle) return fallback;
    return localizedString(*bundle, key, fallback);
}

}  // namespace platform
