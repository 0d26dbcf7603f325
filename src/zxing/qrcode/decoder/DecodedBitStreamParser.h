#pragma once
// Turns the corrected data codewords of a QR Code into text, segment by
// segment. The text is UTF-8: byte segments are converted from the ECI in
// effect (or the guessed encoding), Kanji from Shift_JIS and Hanzi from
// GB2312; the raw bytes of every byte segment are kept as they were.

#include <cstddef>
#include <map>
#include <string>

#include "zxing/common/Array.h"
#include "zxing/common/BitSource.h"
#include "zxing/common/CharacterSetECI.h"
#include "zxing/common/DecoderResult.h"
#include "zxing/qrcode/ErrorCorrectionLevel.h"
#include "zxing/qrcode/Version.h"

namespace zxing::qrcode {

class DecodedBitStreamParser {
public:
    using Hashtable = std::map<unsigned int, std::string>;

    static const char ALPHANUMERIC_CHARS[];

    static Ref<DecoderResult> decode(ArrayRef<char> bytes, Version* version, const ErrorCorrectionLevel& ecLevel,
                                     const Hashtable& hints);

    static char toAlphaNumericChar(std::size_t value);
    static void decodeNumericSegment(Ref<BitSource> bits, std::string& result, int count);
    static void decodeAlphanumericSegment(Ref<BitSource> bits, std::string& result, int count, bool fc1InEffect);
    static void decodeByteSegment(Ref<BitSource> bits, std::string& result, int count,
                                  common::CharacterSetECI* currentCharacterSetECI,
                                  ArrayRef<ArrayRef<char>>& byteSegments, const Hashtable& hints);
    static void decodeKanjiSegment(Ref<BitSource> bits, std::string& result, int count);
    static void decodeHanziSegment(Ref<BitSource> bits, std::string& result, int count);

    static void append(std::string& result, const std::string& in);
    // Appends bytes of the named encoding, converted to UTF-8.
    static void append(std::string& result, const char* bufIn, std::size_t nIn, const char* src);
    static bool isIdxValid(int size, int index);

private:
    static int parseECIValue(Ref<BitSource> bits);
};

}  // namespace zxing::qrcode
