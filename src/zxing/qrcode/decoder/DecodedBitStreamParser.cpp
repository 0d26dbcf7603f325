/*
 * Walks the corrected data as a stream of bits and builds up the text of the symbol. The loop in
 * decode reads a 4-bit mode, then either updates state that later segments depend on (FNC1,
 * character set, structured append) or reads a character count and hands the stream to the decoder
 * of that segment type. The segment decoders share one BitSource and one result string, so each
 * must consume exactly its own bits or everything after it is misread. The loop ends at a
 * terminator or when fewer than four bits remain.
 */
#include "zxing/qrcode/decoder/DecodedBitStreamParser.h"

#include <string>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/common/StringUtils.h"
#include "zxing/qrcode/decoder/Mode.h"

namespace zxing::qrcode {

using common::CharacterSetECI;
using common::StringUtils;

// The index of a character is its code in an alphanumeric segment, so the order is fixed. The
// first ten entries also serve decodeNumericSegment as its digits.
const char DecodedBitStreamParser::ALPHANUMERIC_CHARS[] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', ' ', '$', '%', '*', '+', '-', '.', '/', ':'};

namespace {

const int GB2312_SUBSET = 1;
// Each alias list ends with nullptr, which marks its length.
const char* const kShiftJisAliases[] = {"Shift_JIS", "SJIS", nullptr};
const char* const kGbAliases[] = {"GB18030", "GB2312", nullptr};

// Skips count bits, refusing to run past the end.
void skipBits(BitSource& bits, long count) {
    if (count > bits.available()) throw FormatException();
    while (count > 0) {
        // Reads in pieces of at most 32 bits, the width of an int: 39 bits are skipped as 32 and
        // then 7.
        int n = count > 32 ? 32 : static_cast<int>(count);
        bits.readBits(n);
        count -= n;
    }
}

}  // namespace

bool DecodedBitStreamParser::isIdxValid(int size, int index) { return index >= 0 && index < size; }

void DecodedBitStreamParser::append(std::string& result, const std::string& in) { result.append(in); }

void DecodedBitStreamParser::append(std::string& result, const char* bufIn, std::size_t nIn, const char* src) {
    StringUtils::appendAsUtf8(result, bufIn, static_cast<int>(nIn), src);
}

char DecodedBitStreamParser::toAlphaNumericChar(std::size_t value) {
    // The elements are single bytes, so sizeof gives the number of characters, 45. Codes that fit
    // the bit field but not the table are refused here, which spares the callers their own range
    // check.
    if (value >= sizeof(ALPHANUMERIC_CHARS)) throw FormatException();
    return ALPHANUMERIC_CHARS[value];
}

void DecodedBitStreamParser::decodeHanziSegment(Ref<BitSource> bits_, std::string& result, int count) {
    BitSource& bits(*bits_);
    // Checks the bits for the whole segment before the buffer is allocated, so the loop below
    // needs no check of its own.
    if (count < 0 || count * 13 > bits.available()) throw FormatException();

    // Each 13-bit value is a GB2312 double-byte character.
    std::vector<char> buffer(static_cast<std::size_t>(2 * count));
    std::size_t offset = 0;
    while (count > 0) {
        int twoBytes = bits.readBits(13);
        // The value packs two bytes in base 0x60: the quotient becomes the high byte, the
        // remainder the low byte, and an offset then moves the pair into the GB2312 range. For
        // example 960 gives quotient 10 and remainder 0, so 0x0A00, and adding 0xA6A1 yields
        // 0xB0A1.
        int assembledTwoBytes = ((twoBytes / 0x060) << 8) | (twoBytes % 0x060);
        if (assembledTwoBytes < 0x003BF) {
            assembledTwoBytes += 0x0A1A1;  // 0xA1A1 to 0xAAFE
        } else {
            assembledTwoBytes += 0x0A6A1;  // 0xB0A1 to 0xFAFE
        }
        buffer[offset] = static_cast<char>((assembledTwoBytes >> 8) & 0xFF);
        buffer[offset + 1] = static_cast<char>(assembledTwoBytes & 0xFF);
        offset += 2;
        count--;
    }
    StringUtils::appendAsUtf8(result, buffer.data(), static_cast<int>(offset), kGbAliases);
}

// Works like decodeHanziSegment, but with base 0xC0 and the Shift_JIS offsets. For example 3487
// gives quotient 18 and remainder 31, so 0x121F, and adding 0x8140 yields 0x935F.
void DecodedBitStreamParser::decodeKanjiSegment(Ref<BitSource> bits, std::string& result, int count) {
    if (count < 0 || count * 13 > bits->available()) throw Exception();

    // Each 13-bit value is a Shift_JIS double-byte character.
    std::vector<char> buffer(static_cast<std::size_t>(2 * count));
    std::size_t offset = 0;
    while (count > 0) {
        int twoBytes = bits->readBits(13);
        int assembledTwoBytes = ((twoBytes / 0x0C0) << 8) | (twoBytes % 0x0C0);
        if (assembledTwoBytes < 0x01F00) {
            assembledTwoBytes += 0x08140;  // 0x8140 to 0x9FFC
        } else {
            // The second offset jumps over the lead bytes 0xA0 to 0xDF, which are not lead bytes
            // of double-byte characters in Shift_JIS.
            assembledTwoBytes += 0x0C140;  // 0xE040 to 0xEBBF
        }
        buffer[offset] = static_cast<char>((assembledTwoBytes >> 8) & 0xFF);
        buffer[offset + 1] = static_cast<char>(assembledTwoBytes & 0xFF);
        offset += 2;
        count--;
    }
    StringUtils::appendAsUtf8(result, buffer.data(), static_cast<int>(offset), kShiftJisAliases);
}

void DecodedBitStreamParser::decodeByteSegment(Ref<BitSource> bits_, std::string& result, int count,
                                               CharacterSetECI* currentCharacterSetECI,
                                               ArrayRef<ArrayRef<char>>& byteSegments, const Hashtable& hints) {
    BitSource& bits(*bits_);
    // The product is computed as a long and compared with the bits left before the array is sized
    // from count.
    if (count < 0 || 8L * count > bits.available()) throw FormatException();

    ArrayRef<char> bytes_(count);
    char* readBytes = bytes_->values.data();
    for (int i = 0; i < count; i++) readBytes[i] = static_cast<char>(bits.readBits(8));

    if (currentCharacterSetECI == nullptr) {
        // No ECI: the bytes carry no encoding, so guess one (or take the hint).
        std::string encoding = StringUtils::guessEncoding(readBytes, count, hints);
        StringUtils::appendAsUtf8(result, readBytes, count, encoding.c_str());
    } else {
        // An ECI seen earlier in the stream decides the encoding, and neither guessing nor hints
        // are used.
        StringUtils::appendAsUtf8(result, readBytes, count, currentCharacterSetECI->getNames());
    }
    // An empty reference has no vector to append to, so it gets an array of length zero first. The
    // unconverted bytes are added for each byte segment, even one of zero length.
    if (byteSegments.empty()) byteSegments = ArrayRef<ArrayRef<char>>(0);
    byteSegments->values.push_back(bytes_);
}

// Takes digits in groups of three (10 bits), then a rest of two (7 bits) or one (4 bits). The
// digits are gathered locally and appended at the end, so a segment that fails leaves result
// unchanged.
void DecodedBitStreamParser::decodeNumericSegment(Ref<BitSource> bits, std::string& result, int count) {
    std::string digits;
    digits.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    while (count >= 3) {
        if (bits->available() < 10) throw ReaderException("format exception");
        int threeDigitsBits = bits->readBits(10);
        // Ten bits can hold up to 1023, but three digits stop at 999.
        if (threeDigitsBits >= 1000) {
            std::string message = "Illegal value for 3-digit unit: " + std::to_string(threeDigitsBits);
            throw ReaderException(message.c_str());
        }
        // Splitting by division keeps leading zeros: the value 7 becomes "007", not "7".
        digits.push_back(ALPHANUMERIC_CHARS[threeDigitsBits / 100]);
        digits.push_back(ALPHANUMERIC_CHARS[(threeDigitsBits / 10) % 10]);
        digits.push_back(ALPHANUMERIC_CHARS[threeDigitsBits % 10]);
        count -= 3;
    }
    if (count == 2) {
        if (bits->available() < 7) throw ReaderException("format exception");
        int twoDigitsBits = bits->readBits(7);
        if (twoDigitsBits >= 100) {
            std::string message = "Illegal value for 2-digit unit: " + std::to_string(twoDigitsBits);
            throw ReaderException(message.c_str());
        }
        digits.push_back(ALPHANUMERIC_CHARS[twoDigitsBits / 10]);
        digits.push_back(ALPHANUMERIC_CHARS[twoDigitsBits % 10]);
    } else if (count == 1) {
        if (bits->available() < 4) throw ReaderException("format exception");
        int digitBits = bits->readBits(4);
        if (digitBits >= 10) {
            std::string message = "Illegal value for digit unit: " + std::to_string(digitBits);
            throw ReaderException(message.c_str());
        }
        digits.push_back(ALPHANUMERIC_CHARS[digitBits]);
    }
    append(result, digits);
}

void DecodedBitStreamParser::decodeAlphanumericSegment(Ref<BitSource> bits_, std::string& result, int count,
                                                       bool fc1InEffect) {
    BitSource& bits(*bits_);
    std::string segment;
    while (count > 1) {
        if (bits.available() < 11) throw FormatException();
        int nextTwoCharsBits = bits.readBits(11);
        // Two characters are packed as first * 45 + second: 462 gives 10 and 12, so "AC". Eleven
        // bits reach 2047, and values from 2025 up give a quotient of 45, which toAlphaNumericChar
        // refuses.
        segment.push_back(toAlphaNumericChar(static_cast<std::size_t>(nextTwoCharsBits / 45)));
        segment.push_back(toAlphaNumericChar(static_cast<std::size_t>(nextTwoCharsBits % 45)));
        count -= 2;
    }
    if (count == 1) {
        if (bits.available() < 6) throw FormatException();
        segment.push_back(toAlphaNumericChar(static_cast<std::size_t>(bits.readBits(6))));
    }
    // Runs over the finished segment because a "%%" pair may straddle two 11-bit units. With FNC1
    // in effect, "A%%B%C" becomes "A%B", the separator 0x1D and "C".
    if (fc1InEffect) {
        // "%%" stands for "%", a lone "%" for the group separator.
        std::string rewritten;
        rewritten.reserve(segment.size());
        for (std::size_t i = 0; i < segment.size(); i++) {
            if (segment[i] == '%') {
                if (i + 1 < segment.size() && segment[i + 1] == '%') {
                    rewritten.push_back('%');
                    // Steps over the second "%" so that it is not taken as the start of another
                    // pair.
                    i++;
                } else {
                    rewritten.push_back(static_cast<char>(0x1D));
                }
            } else {
                rewritten.push_back(segment[i]);
            }
        }
        segment.swap(rewritten);
    }
    append(result, segment);
}

// The leading bits of the first byte give the length: 0 means one byte, 10 two bytes and 110 three
// bytes, while 111 is refused. For example 0x1A gives 26, and 0x81 followed by 0x02 gives 258.
int DecodedBitStreamParser::parseECIValue(Ref<BitSource> bits) {
    int firstByte = bits->readBits(8);
    if ((firstByte & 0x80) == 0) return firstByte & 0x7F;
    if ((firstByte & 0xC0) == 0x80) {
        int secondByte = bits->readBits(8);
        return ((firstByte & 0x3F) << 8) | secondByte;
    }
    if ((firstByte & 0xE0) == 0xC0) {
        int secondThirdBytes = bits->readBits(16);
        return ((firstByte & 0x1F) << 16) | secondThirdBytes;
    }
    throw FormatException();
}

Ref<DecoderResult> DecodedBitStreamParser::decode(ArrayRef<char> bytes, Version* version,
                                                  const ErrorCorrectionLevel& ecLevel, const Hashtable& hints) {
    // Replaces an empty reference with an array of length zero, so that the bit source and the
    // result have an array to refer to.
    if (bytes.empty()) bytes = ArrayRef<char>(0);
    Ref<BitSource> bits_(new BitSource(bytes));
    BitSource& bits(*bits_);
    std::string result;
    result.reserve(50);
    ArrayRef<ArrayRef<char>> byteSegments(0);
    // These variables outlive a single segment: FNC1 stays on once set, and a character set holds
    // until the next ECI segment. The two values of -1 remain if no structured append header is
    // found.
    bool fc1InEffect = false;
    int symbolSequence = -1;
    int parityData = -1;
    CharacterSetECI* currentCharacterSetECI = nullptr;
    try {
        Mode* mode = nullptr;
        do {
            if (bits.available() < 4) {
                mode = &Mode::TERMINATOR;  // some symbols end without a terminator
            } else {
                mode = &Mode::forBits(bits.readBits(4));
            }
            // Modes are compared by address, which works because forBits returns references to the
            // static Mode objects.
            if (mode == &Mode::TERMINATOR) break;

            if (mode == &Mode::FNC1_FIRST_POSITION) {
                fc1InEffect = true;
            } else if (mode == &Mode::FNC1_SECOND_POSITION) {
                fc1InEffect = true;
                bits.readBits(8);  // application indicator
            } else if (mode == &Mode::STRUCTURED_APPEND) {
                if (bits.available() < 16) throw FormatException();
                symbolSequence = bits.readBits(8);
                parityData = bits.readBits(8);
            } else if (mode == &Mode::ECI) {
                int value = parseECIValue(bits_);
                currentCharacterSetECI = CharacterSetECI::getCharacterSetECIByValue(value);
                // Without a known character set the following bytes could not be converted, so an
                // unknown ECI value ends decoding.
                if (currentCharacterSetECI == nullptr) throw FormatException();
            } else if (mode == &Mode::HANZI) {
                // A Hanzi segment carries a 4-bit subset ahead of its character count, so the
                // subset has to be read first.
                int subset = bits.readBits(4);
                int countHanzi = bits.readBits(mode->getCharacterCountBits(version));
                if (subset == GB2312_SUBSET) {
                    decodeHanziSegment(bits_, result, countHanzi);
                } else {
                    // Another subset is not decoded, but its characters are
                    // passed over so the rest of the stream stays in step.
                    skipBits(bits, 13L * countHanzi);
                }
            } else {
                // The width of the count field depends on mode and version: a numeric count takes
                // 10 bits in version 1 but 12 in version 10.
                int count = bits.readBits(mode->getCharacterCountBits(version));
                if (mode == &Mode::NUMERIC) {
                    decodeNumericSegment(bits_, result, count);
                } else if (mode == &Mode::ALPHANUMERIC) {
                    decodeAlphanumericSegment(bits_, result, count, fc1InEffect);
                } else if (mode == &Mode::BYTE) {
                    decodeByteSegment(bits_, result, count, currentCharacterSetECI, byteSegments, hints);
                } else if (mode == &Mode::KANJI) {
                    decodeKanjiSegment(bits_, result, count);
                } else {
                    throw FormatException();
                }
            }
        } while (true);
    } catch (const IllegalArgumentException&) {
        // A read past the end of the data.
        throw FormatException();
    }

    return Ref<DecoderResult>(new DecoderResult(bytes, Ref<String>(new String(result)), byteSegments, ecLevel.name(),
                                                symbolSequence, parityData));
}

}  // namespace zxing::qrcode
