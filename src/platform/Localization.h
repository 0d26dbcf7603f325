#pragma once

// Preferred languages, the choice of the language folder, and string tables
// in the "key" = "value"; format (with /* */ and // comments and the escapes
// \" \\ \n \t \r \0 and \Uxxxx / \uxxxx).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Error.h"

namespace platform {

using StringsTable = std::map<std::string, std::string>;

// Parses a string table (UTF-8, or UTF-16 with a byte-order mark). A later
// entry for the same key wins. Empty with the error set when malformed.
std::optional<StringsTable> parseStringsFile(std::string_view content, Error* error = nullptr);

// Language tags in order of preference, such as "zh-Hans-CN" or "en-US".
// From setPreferredLanguages() when set; otherwise from the environment
// (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG), with POSIX names turned into
// tags ("zh_CN.UTF-8" gives "zh-Hans-CN", "zh_TW" gives "zh-Hant-TW").
// Never empty: "en" when nothing is set.
std::vector<std::string> preferredLanguages();
void setPreferredLanguages(std::vector<std::string> languages);  // empty: back to the environment

// A POSIX locale name ("de_DE.UTF-8@euro") as a language tag ("de-DE");
// empty for "C" and "POSIX".
std::string languageTagFromLocale(std::string_view locale);

// The language folder name for a tag: at most its first two "-" parts;
// "en..." gives "en"; "zh..." gives "zh-Hans" when the tag names the Hans
// script and "zh-Hant-TW" otherwise; others stay as formed.
std::string languageFolderName(std::string_view tag);

// languageFolderName() of the first preferred language.
std::string languageFromSystem();

// The localised text for a key from the resource bundle: the table of the
// system language's folder; when that folder is missing, the folders named by
// dropping trailing "-" parts ("zh-Hant-TW" then "zh-Hant"); then "en". The
// fallback when there is no bundle, no folder or no such key.
std::string localizedString(const std::string& key, const std::string& fallback);
std::string localizedString(const Bundle& resourceBundle, const std::string& key, const std::string& fallback);

}  // namespace platform
