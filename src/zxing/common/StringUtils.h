#pragma once
// Encoding guess for byte-mode data, and conversion of decoded bytes to
// UTF-8 through ICU (glibc iconv for the few sets ICU lacks).

#include <map>
#include <string>

namespace zxing::common {

class StringUtils {
public:
    static const char* const PLATFORM_DEFAULT_ENCODING;
    static const char* const ASCII;
    static const char* const SHIFT_JIS;
    static const char* const GB2312;
    static const char* const EUC_JP;
    static const char* const UTF8;
    static const char* const ISO88591;
    static const bool ASSUME_SHIFT_JIS;

    // Decoder hints: key zxing::DecodeHints::CHARACTER_SET names an encoding.
    using Hashtable = std::map<unsigned int, std::string>;

    // "UTF-8", "ISO8859-1" or "SHIFT_JIS" guessed from the bytes, or the
    // hint's character set when one is given.
    static std::string guessEncoding(const char* bytes, int length, const Hashtable& hints);

    // Appends bytes of the named encoding to out as UTF-8. A sequence that
    // is not valid in the encoding becomes U+FFFD, so nothing is dropped
    // silently. Answers false when no converter knows the name; the bytes
    // are then appended read as ISO-8859-1 (one character per byte).
    static bool appendAsUtf8(std::string& out, const char* bytes, int length, const char* encoding);
    // The same, trying each alias of a null-terminated list in turn.
    static bool appendAsUtf8(std::string& out, const char* bytes, int length, const char* const* aliases);
};

}  // namespace zxing::common
