/*
 * Guesses which of three encodings a byte string is in, and converts bytes of a named encoding to
 * UTF-8. In guessEncoding a hint wins outright; otherwise one pass over the bytes strikes out
 * candidates and gathers counts that decide between those left. appendAsUtf8 tries its names with
 * ICU, then with iconv, and falls back to a plain ISO-8859-1 reading. Both converter helpers
 * answer false before touching out, so a failed attempt leaves nothing behind.
 */
#include "zxing/common/StringUtils.h"

#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "zxing/common/DecodeHints.h"

namespace zxing::common {

const char* const StringUtils::PLATFORM_DEFAULT_ENCODING = "UTF-8";
const char* const StringUtils::ASCII = "ASCII";
const char* const StringUtils::SHIFT_JIS = "SHIFT_JIS";
const char* const StringUtils::GB2312 = "GBK";
const char* const StringUtils::EUC_JP = "EUC-JP";
const char* const StringUtils::UTF8 = "UTF-8";
const char* const StringUtils::ISO88591 = "ISO8859-1";
const bool StringUtils::ASSUME_SHIFT_JIS = false;

std::string StringUtils::guessEncoding(const char* bytes, int length, const Hashtable& hints) {
    auto hint = hints.find(DecodeHints::CHARACTER_SET);
    if (hint != hints.end()) return hint->second;

    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    // With length 0 the pointer is not read, and the tests at the end then give SHIFT_JIS.
    if (b == nullptr || length < 0) length = 0;

    bool canBeISO88591 = true;
    bool canBeShiftJIS = true;
    bool canBeUTF8 = true;
    int utf8BytesLeft = 0;
    int utf2BytesChars = 0;
    int utf3BytesChars = 0;
    int utf4BytesChars = 0;
    int sjisBytesLeft = 0;
    int sjisKatakanaChars = 0;
    int sjisCurKatakanaWordLength = 0;
    int sjisCurDoubleBytesWordLength = 0;
    int sjisMaxKatakanaWordLength = 0;
    int sjisMaxDoubleBytesWordLength = 0;
    int isoHighOther = 0;

    // The mark is only taken for inputs of four bytes or more.
    bool utf8bom = length > 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;

    for (int i = 0; i < length && (canBeISO88591 || canBeShiftJIS || canBeUTF8); i++) {
        int value = b[i];

        if (canBeUTF8) {
            if (utf8BytesLeft > 0) {
                if ((value & 0x80) == 0) {
                    canBeUTF8 = false;
                } else {
                    utf8BytesLeft--;
                }
            } else if ((value & 0x80) != 0) {
                if ((value & 0x40) == 0) {
                    canBeUTF8 = false;
                } else {
                    // The lead byte tells how many bytes follow: 0xE3 (1110 0011) raises
                    // utf8BytesLeft to 2 and counts one three-byte character, and 0x81 0x82 bring
                    // it back to 0.
                    utf8BytesLeft++;
                    if ((value & 0x20) == 0) {
                        utf2BytesChars++;
                    } else {
                        utf8BytesLeft++;
                        if ((value & 0x10) == 0) {
                            utf3BytesChars++;
                        } else {
                            utf8BytesLeft++;
                            if ((value & 0x08) == 0) {
                                utf4BytesChars++;
                            } else {
                                canBeUTF8 = false;
                            }
                        }
                    }
                }
            }
        }

        if (canBeISO88591) {
            // 0x80 to 0x9F are control codes in ISO-8859-1 and rule it out. The next branch counts
            // symbols as opposed to letters, among them the multiplication and division signs 0xD7
            // and 0xF7.
            if (value > 0x7F && value < 0xA0) {
                canBeISO88591 = false;
            } else if (value > 0x9F && (value < 0xC0 || value == 0xD7 || value == 0xF7)) {
                isoHighOther++;
            }
        }

        if (canBeShiftJIS) {
            // The byte after a lead byte is tested against the trail range and leaves both run
            // lengths as they are, so consecutive pairs form one double-byte run.
            if (sjisBytesLeft > 0) {
                if (value < 0x40 || value == 0x7F || value > 0xFC) {
                    canBeShiftJIS = false;
                } else {
                    sjisBytesLeft--;
                }
            } else if (value == 0x80 || value == 0xA0 || value > 0xEF) {
                canBeShiftJIS = false;
            } else if (value > 0xA0 && value < 0xE0) {
                sjisKatakanaChars++;
                sjisCurDoubleBytesWordLength = 0;
                sjisCurKatakanaWordLength++;
                if (sjisCurKatakanaWordLength > sjisMaxKatakanaWordLength)
                    sjisMaxKatakanaWordLength = sjisCurKatakanaWordLength;
            } else if (value > 0x7F) {
                sjisBytesLeft++;
                sjisCurKatakanaWordLength = 0;
                sjisCurDoubleBytesWordLength++;
                if (sjisCurDoubleBytesWordLength > sjisMaxDoubleBytesWordLength)
                    sjisMaxDoubleBytesWordLength = sjisCurDoubleBytesWordLength;
            } else {
                sjisCurKatakanaWordLength = 0;
                sjisCurDoubleBytesWordLength = 0;
            }
        }
    }

    // Input that ends inside a character rules the encoding out.
    if (canBeUTF8 && utf8BytesLeft > 0) canBeUTF8 = false;
    if (canBeShiftJIS && sjisBytesLeft > 0) canBeShiftJIS = false;

    // Plain ASCII has no multi-byte character, so it does not pass here; non-empty ASCII goes on
    // and comes out as ISO-8859-1.
    if (canBeUTF8 && (utf8bom || utf2BytesChars + utf3BytesChars + utf4BytesChars > 0)) return UTF8;
    if (!canBeShiftJIS) return canBeISO88591 ? ISO88591 : UTF8;
    // Three katakana or three pairs in a row settle it for Shift_JIS: 0xB1 0xB2 0xB3 skips this
    // block although ISO-8859-1 is still possible.
    if (sjisMaxKatakanaWordLength < 3 && sjisMaxDoubleBytesWordLength < 3 && canBeISO88591) {
        if (sjisKatakanaChars == 2 && sjisMaxKatakanaWordLength == 2) return SHIFT_JIS;
        // Symbols must stay under a tenth of the bytes for ISO-8859-1: in 20 bytes one passes (10
        // < 20), two do not (20 < 20 fails).
        return isoHighOther * 10 < length ? ISO88591 : SHIFT_JIS;
    }
    return SHIFT_JIS;
}

namespace {

const char kReplacementUtf8[] = "\xEF\xBF\xBD";

// Code points equal byte values here, so two UTF-8 bytes are enough: 0xE9 gives 0xC0 | 3 = 0xC3
// and 0x80 | 0x29 = 0xA9.
void appendLatin1(std::string& out, const unsigned char* b, int length) {
    for (int i = 0; i < length; ++i) {
        unsigned char c = b[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

// Every byte sequence the converter refuses becomes one U+FFFD.
void U_CALLCONV replaceWithFFFD(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
    *err = U_ZERO_ERROR;
    // ICU calls in with the error already set; had it not been cleared above, the conversion would
    // stop at the bad sequence.
    const UChar fffd = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &fffd, 1, 0, err);
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

bool appendWithIcu(std::string& out, const char* bytes, int length, const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open(name, &err));
    if (U_FAILURE(err) || !cnv) return false;
    ucnv_setToUCallBack(cnv.get(), replaceWithFFFD, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return false;
    if (length == 0) return true;

    std::vector<UChar> wide(static_cast<std::size_t>(length) * 2 + 4);
    int32_t n = ucnv_toUChars(cnv.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes, length, &err);
    // On overflow n holds the full length needed. The error has to be cleared, as ICU calls do
    // nothing when entered with a failure, and the converter is reset to begin again at the first
    // byte.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        err = U_ZERO_ERROR;
        ucnv_reset(cnv.get());
        wide.resize(static_cast<std::size_t>(n) + 1);
        n = ucnv_toUChars(cnv.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes, length, &err);
    }
    if (U_FAILURE(err)) return false;

    int32_t needed = 0;
    err = U_ZERO_ERROR;
    // Called without a buffer this measures the UTF-8 length, so an overflow error is the expected
    // outcome and not a failure.
    u_strToUTF8WithSub(nullptr, 0, &needed, wide.data(), n, 0xFFFD, nullptr, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), needed, &needed, wide.data(), n, 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return false;
    out.append(utf8.data(), static_cast<std::size_t>(needed));
    return true;
}

bool appendWithIconv(std::string& out, const char* bytes, int length, const char* name) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result;
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = static_cast<std::size_t>(length);
    std::vector<char> buffer(256 + static_cast<std::size_t>(length) * 4);
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        result.append(buffer.data(), buffer.size() - outLeft);
        if (rc != static_cast<std::size_t>(-1)) break;
        // The buffer was full: what it held is already in result, so it is filled again from its
        // start.
        if (errno == E2BIG) continue;
        result.append(kReplacementUtf8);
        if (errno == EILSEQ) {
            ++in;
            --inLeft;
            // Clears the shift state, so the bytes after the skipped one are read from the initial
            // state.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            break;  // a sequence cut off at the end
        }
    }
    iconv_close(cd);
    out.append(result);
    return true;
}

}  // namespace

// A null encoding makes an empty list and so ends in the ISO-8859-1 reading.
bool StringUtils::appendAsUtf8(std::string& out, const char* bytes, int length, const char* encoding) {
    const char* aliases[] = {encoding, nullptr};
    return appendAsUtf8(out, bytes, length, aliases);
}

bool StringUtils::appendAsUtf8(std::string& out, const char* bytes, int length, const char* const* aliases) {
    if (bytes == nullptr || length < 0) length = 0;
    if (aliases != nullptr) {
        // The ICU round covers the whole list first, so a later alias known to ICU is preferred to
        // an earlier one known to iconv alone.
        for (const char* const* a = aliases; *a != nullptr; ++a)
            if (**a != '\0' && appendWithIcu(out, bytes, length, *a)) return true;
        for (const char* const* a = aliases; *a != nullptr; ++a)
            if (**a != '\0' && appendWithIconv(out, bytes, length, *a)) return true;
    }
    appendLatin1(out, reinterpret_cast<const unsigned char*>(bytes), length);
    return false;
}

}  // namespace zxing::common
