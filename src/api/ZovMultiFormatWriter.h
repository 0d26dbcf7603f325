#pragma once

// Barcode generation: turns a text into a black-and-white code picture of a
// requested size, in one of the thirteen formats of the public format mask.
// The symbols are encoded by the Zint library, Aztec included; the picture
// is always exactly the requested size.
//
// Placement: every format but Aztec is drawn with whole pixels per module,
// as large as fits, centred, with a quiet zone (4 modules for QR Code, 2 for
// Data Matrix and PDF417, 10 on each side of a linear symbol, whose bars run
// the full height). Aztec is always stretched to the size, width and height
// each on their own (with a 2-module quiet zone). A size that cannot give
// every module at least one pixel (three for the stretched Aztec), quiet
// zone included, or that is under the decoder's 30 pixels on a side, would
// make an unreadable picture: it is refused with the "writer" error, whose
// description then names the smallest size that works.
//
// What the writer accepts reads back through the library's decoder: texts
// the decoder would not take back as written (a UPC-E number system other
// than 0 or 1, which the encoder would turn into 0; ITF shorter than the
// reader's 6 digits) are refused. Every "writer" error says why in its
// description: "Parameter error: " followed by what was wrong, and for a
// refusal by the encoder its own message.

#include <string>

#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Image.h"

class ZovMultiFormatWriter {
public:
    ZovMultiFormatWriter() = delete;

    // The one error the writer reports; its description starts with
    // kErrorDescription and goes on with the reason (": ...").
    static constexpr const char* kErrorDomain = "writer";
    static constexpr long kErrorCode = -101;
    static constexpr const char* kErrorDescription = "Parameter error";

    // Limits of a request: each side 1..5120 pixels after truncation, text
    // at most 2953 UTF-16 units.
    static constexpr int kMaxSide = 5120;
    static constexpr std::size_t kMaxTextLength = 2953;

    // A code picture of `size` (each side truncated to whole pixels) for the
    // text in the format given as one bit of the public format mask (1 Aztec,
    // 2 Codabar, ... 1024 QR Code, 2048 UPC-A, 4096 UPC-E), or null.
    // A size out of range, an empty text ("", "null", "<null>", "(null)") or
    // a text that is too long gives null and leaves `error` untouched
    // (requestLimitProblem says which); a text the format refuses, a value
    // that is not one of the thirteen bits or a refusal by the encoder gives
    // null and the "writer" error with the reason; so does a size too small
    // for the symbol, with "Parameter error: ... the smallest size is WxH"
    // as the description.
    static platform::UIImagePtr createCodeWithString(const std::string& text, const platform::Size& size,
                                                     int codeFormat, platform::Error* error);

    // Why createCodeWithString would refuse the size or the text without an
    // error ("the size 0x0 is outside 1 to 5120 pixels on a side", "the text
    // is empty", ...), or empty when both are within the limits.
    static std::string requestLimitProblem(const std::string& text, const platform::Size& size);

    // Text checks and conversions.
    // True when every UTF-16 unit is acceptable for Code 39 and Code 93:
    // not '&', not ':'..'@', nothing above 'Z'.
    static bool convertToCode93(const std::string& text);
    // False when the first character is '0' (true for the empty text).
    static bool convertToEan13(const std::string& text);
    // False when the text contains one of the punctuation characters PDF417
    // generation refuses (full-width punctuation, corner and angle brackets,
    // '{', '}', '|', '~').
    static bool convertToPDF417(const std::string& text);
    // True when at least one UTF-16 unit lies in U+4E00..U+9FA5.
    static bool convertChineseCharacters(const std::string& text);
    // True when the text is non-empty and made only of U+4E00..U+9FA5.
    static bool isChinese(const std::string& text);
    // The text's UTF-8 bytes read back as ISO-8859-1, one character per byte.
    static std::string unicode2ISO88591(const std::string& text);

    // The Aztec picture of the text's UTF-8 bytes, stretched to width x
    // height (truncated; null when either is outside 1..5120 or too small
    // for the symbol, or the text is too long for Aztec). Never an error.
    static platform::UIImagePtr aztecForcontent(const std::string& text, float width, float height);

    // Stores the "writer" error when a place is given.
    static void convertWriterCodeError(platform::Error* error);
};
