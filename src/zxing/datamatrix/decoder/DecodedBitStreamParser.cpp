/*
 * Decodes data codewords to text as a small state machine that starts in ASCII. The ASCII step
 * handles codewords until it meets a plain character, a pad or a latch, and returns the mode to go
 * on with. Each other mode consumes its own segment, up to an unlatch, a length or the end of the
 * data, and control then falls back to ASCII. All segments share one bit source and append to one
 * string, so each must leave the source on a codeword boundary for the next.
 */
#include "zxing/datamatrix/decoder/DecodedBitStreamParser.h"

#include "zxing/common/Exception.h"
#include "zxing/common/String.h"

namespace zxing::datamatrix {

// The first three entries only hold places: values 0 to 2 select a shift set and are never looked
// up here.
const char DecodedBitStreamParser::C40_BASIC_SET_CHARS[40] = {
    '*', '*', '*', ' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F',
    'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

const char DecodedBitStreamParser::C40_SHIFT2_SET_CHARS[27] = {'!', '"', '#', '$', '%', '&', '\'', '(', ')',
                                                               '*', '+', ',', '-', '.', '/', ':', ';', '<',
                                                               '=', '>', '?', '@', '[', '\\', ']', '^', '_'};

const char DecodedBitStreamParser::TEXT_BASIC_SET_CHARS[40] = {
    '*', '*', '*', ' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f',
    'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'};

// Text has lower case in its basic set, so the capitals move here: value 1 gives 'A' and value 31
// gives DEL.
const char DecodedBitStreamParser::TEXT_SHIFT3_SET_CHARS[32] = {
    '`', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '{', '|', '}', '~', static_cast<char>(127)};

Ref<DecoderResult> DecodedBitStreamParser::decode(ArrayRef<char> bytes) {
    Ref<BitSource> bits(new BitSource(bytes));
    std::string result;
    std::string resultTrailer;
    int mode = ASCII_MODE;
    // The bit count is tested after the step, so a latch that is the very last codeword ends the
    // loop without its segment decoder running on empty input.
    do {
        if (mode == ASCII_MODE) {
            mode = decodeAsciiSegment(bits, result, resultTrailer);
        } else {
            switch (mode) {
                case C40_MODE: decodeC40Segment(bits, result); break;
                case TEXT_MODE: decodeTextSegment(bits, result); break;
                case ANSIX12_MODE: decodeAnsiX12Segment(bits, result); break;
                case EDIFACT_MODE: decodeEdifactSegment(bits, result); break;
                case BASE256_MODE: decodeBase256Segment(bits, result); break;
                default: throw FormatException("Unsupported mode indicator");
            }
            mode = ASCII_MODE;
        }
    } while (mode != PAD_MODE && bits->available() > 0);
    // The macro trailer is held back until now because it has to follow the whole message,
    // including segments decoded after the macro codeword.
    if (!resultTrailer.empty()) result.append(resultTrailer);
    return Ref<DecoderResult>(new DecoderResult(bytes, Ref<String>(new String(result))));
}

int DecodedBitStreamParser::decodeAsciiSegment(Ref<BitSource> bits, std::string& result, std::string& resultTrailer) {
    bool upperShift = false;
    do {
        int oneByte = bits->readBits(8);
        if (oneByte == 0) {
            throw FormatException("Not enough bits to decode");
        } else if (oneByte <= 128) {
            // Codewords are the character code plus one. 'A' is codeword 66; after an upper shift
            // that becomes 194 and yields character 193. Returning straight afterwards also drops
            // the shift, so it covers a single character.
            if (upperShift) oneByte += 128;
            result.push_back(static_cast<char>(oneByte - 1));
            return ASCII_MODE;
        } else if (oneByte == 129) {
            return PAD_MODE;
        } else if (oneByte <= 229) {
            // Codewords 130 to 229 stand for the pairs 00 to 99. Codeword 135 gives 5, which needs
            // the leading zero to come out as "05".
            const int value = oneByte - 130;
            if (value < 10) result.push_back('0');
            result.append(std::to_string(value));
        } else if (oneByte == 230) {
            return C40_MODE;
        } else if (oneByte == 231) {
            return BASE256_MODE;
        } else if (oneByte == 232) {
            result.push_back(static_cast<char>(29));
        } else if (oneByte == 233 || oneByte == 234) {
            // Structured append, reader programming: nothing to emit.
        } else if (oneByte == 235) {
            upperShift = true;
        } else if (oneByte == 236 || oneByte == 237) {
            result.append("[)>");
            result.push_back(static_cast<char>(30));
            result.push_back('0');
            result.push_back(oneByte == 236 ? '5' : '6');
            result.push_back(static_cast<char>(29));
            resultTrailer.push_back(static_cast<char>(30));
            resultTrailer.push_back(static_cast<char>(4));
        } else if (oneByte == 238) {
            return ANSIX12_MODE;
        } else if (oneByte == 239) {
            return TEXT_MODE;
        } else if (oneByte == 240) {
            return EDIFACT_MODE;
        } else if (oneByte == 241) {
            // ECI: not interpreted.
        } else if (oneByte == 254 && bits->available() == 0) {
            // An unlatch as the very last codeword is harmless.
        } else {
            throw FormatException("Not to be used in ASCII encodation");
        }
    } while (bits->available() > 0);
    return ASCII_MODE;
}

void DecodedBitStreamParser::parseTwoBytes(int firstByte, int secondByte, int* result) {
    // The pair packs 1600 * a + 40 * b + c + 1 into 16 bits. Bytes 91 and 11 give 23306 after the
    // subtraction, which splits into 14, 22 and 26, or "AIM" in the C40 basic set. The first value
    // can reach 40, while the other two, being remainders, stay below it.
    const int fullBitValue = (firstByte << 8) + secondByte - 1;
    int temp = fullBitValue / 1600;
    result[0] = temp;
    const int rest = fullBitValue - temp * 1600;
    temp = rest / 40;
    result[1] = temp;
    result[2] = rest - temp * 40;
}

namespace {

// The shared walk of C40 and Text; the two differ in their basic and shift 3
// sets and in their messages.
void decodeC40OrText(Ref<BitSource>& bits, std::string& result, const char* basicSet, bool text) {
    // Both shift states live outside the loop because a shift may be the last value of one pair
    // and apply to the first value of the next.
    bool upperShift = false;
    int shift = 0;
    int cValues[3];
    // An upper shift waits here until a character is emitted. It can therefore be followed by an
    // ordinary shift and still apply to the character that shift selects.
    auto emit = [&](int c) {
        if (upperShift) {
            result.push_back(static_cast<char>((c + 128) & 0xFF));
            upperShift = false;
        } else {
            result.push_back(static_cast<char>(c));
        }
    };
    do {
        // One codeword left: it belongs to ASCII.
        if (bits->available() == 8) return;
        const int firstByte = bits->readBits(8);
        // The test comes before the second read because an unlatch is a single codeword; the one
        // after it already belongs to ASCII.
        if (firstByte == 254) return;  // unlatch
        DecodedBitStreamParser::parseTwoBytes(firstByte, bits->readBits(8), cValues);
        for (int cValue : cValues) {
            switch (shift) {
                case 0:
                    if (cValue < 3) {
                        // Values 0, 1 and 2 select shift sets 1, 2 and 3 for the next value only;
                        // each of those cases returns to the basic set.
                        shift = cValue + 1;
                    } else if (cValue < 40) {
                        emit(static_cast<unsigned char>(basicSet[cValue]));
                    } else {
                        throw FormatException(text ? "decodeTextSegment: Array Overflow"
                                                   : "decodeC40Segment: Array Overflow");
                    }
                    break;
                case 1:
                    // Shift 1 values are the control characters themselves, so no table is needed.
                    emit(cValue);
                    shift = 0;
                    break;
                case 2:
                    if (cValue < 27) {
                        emit(static_cast<unsigned char>(DecodedBitStreamParser::C40_SHIFT2_SET_CHARS[cValue]));
                    } else if (cValue == 27) {
                        result.push_back(static_cast<char>(29));  // FNC1
                    } else if (cValue == 30) {
                        upperShift = true;
                    } else {
                        throw FormatException(text ? "decodeTextSegment: Upper Shift" : "decodeC40Segment: Upper Shift");
                    }
                    shift = 0;
                    break;
                case 3:
                    if (!text) {
                        // C40 shift 3 is the ASCII column from 96 on: value 1 gives 'a'.
                        emit(cValue + 96);
                    } else if (cValue < 32) {
                        emit(static_cast<unsigned char>(DecodedBitStreamParser::TEXT_SHIFT3_SET_CHARS[cValue]));
                    } else {
                        throw FormatException("decodeTextSegment: Array Overflow");
                    }
                    shift = 0;
                    break;
                default:
                    throw FormatException(text ? "decodeTextSegment: no case" : "decodeC40Segment: no case");
            }
        }
    } while (bits->available() > 0);
}

}  // namespace

void DecodedBitStreamParser::decodeC40Segment(Ref<BitSource> bits, std::string& result) {
    decodeC40OrText(bits, result, C40_BASIC_SET_CHARS, false);
}

void DecodedBitStreamParser::decodeTextSegment(Ref<BitSource> bits, std::string& result) {
    decodeC40OrText(bits, result, TEXT_BASIC_SET_CHARS, true);
}

void DecodedBitStreamParser::decodeAnsiX12Segment(Ref<BitSource> bits, std::string& result) {
    int cValues[3];
    do {
        if (bits->available() == 8) return;
        const int firstByte = bits->readBits(8);
        if (firstByte == 254) return;  // unlatch
        parseTwoBytes(firstByte, bits->readBits(8), cValues);
        // Checking the first value is enough, as the division in parseTwoBytes cannot make the
        // other two reach 40.
        if (cValues[0] >= 40) throw FormatException("decodeAnsiX12Segment: no case");
        for (int cValue : cValues) {
            if (cValue == 0) {
                result.push_back('\r');
            } else if (cValue == 1) {
                result.push_back('*');
            } else if (cValue == 2) {
                result.push_back('>');
            } else if (cValue == 3) {
                result.push_back(' ');
            } else if (cValue < 14) {
                // Values 4 to 13 become '0' to '9' (4 + 44 = 48).
                result.push_back(static_cast<char>(cValue + 44));
            } else {
                // Values 14 to 39 become 'A' to 'Z' (14 + 51 = 65).
                result.push_back(static_cast<char>(cValue + 51));
            }
        }
    } while (bits->available() > 0);
}

void DecodedBitStreamParser::decodeEdifactSegment(Ref<BitSource> bits, std::string& result) {
    do {
        // The last one or two codewords are left to ASCII.
        if (bits->available() <= 16) return;
        // Four 6-bit values fill exactly three codewords, so a full round ends on a codeword
        // boundary, and the check above ensures that three are left.
        for (int i = 0; i < 4; ++i) {
            int edifactValue = bits->readBits(6);
            if (edifactValue == 0x1F) {
                // Unlatch: the rest of the codeword is padding.
                const int bitsLeft = 8 - bits->getBitOffset();
                // An unlatch in fourth place already ends on a boundary: the offset is 0, bitsLeft
                // is 8, and skipping would lose a whole codeword.
                if (bitsLeft != 8) bits->readBits(bitsLeft);
                return;
            }
            // Six bits cover characters 32 to 94. Values with bit 0x20 set are already ASCII; the
            // others lack bit 0x40, so 1 becomes 0x41, 'A'.
            if ((edifactValue & 0x20) == 0) edifactValue |= 0x40;
            result.push_back(static_cast<char>(edifactValue));
        }
    } while (bits->available() > 0);
}

int DecodedBitStreamParser::unrandomize255State(int randomizedBase256Codeword, int base256CodewordPosition) {
    // The mask lies in 1 to 255 and depends only on the position. At position 2 it is 298 % 255 +
    // 1 = 44, so codeword 10 gives -34, which wraps to 222.
    const int pseudoRandomNumber = ((149 * base256CodewordPosition) % 255) + 1;
    const int tempVariable = randomizedBase256Codeword - pseudoRandomNumber;
    return tempVariable >= 0 ? tempVariable : tempVariable + 256;
}

void DecodedBitStreamParser::decodeBase256Segment(Ref<BitSource> bits, std::string& result) {
    // Position of the next codeword in the symbol, counted from 1.
    int codewordPosition = 1 + bits->getByteOffset();
    // The length codewords are randomised too, so the position must advance with every codeword
    // read, or all later bytes decode wrongly.
    const int d1 = unrandomize255State(bits->readBits(8), codewordPosition++);
    int count;
    if (d1 == 0) {
        count = bits->available() / 8;
    } else if (d1 < 250) {
        count = d1;
    } else {
        if (bits->available() < 8) throw FormatException("byteSegments");
        // A first value of 250 followed by 5 means 250 * 1 + 5 = 255 bytes.
        count = 250 * (d1 - 249) + unrandomize255State(bits->readBits(8), codewordPosition++);
    }
    // Testing the whole length up front rejects a bad one before any byte is appended.
    if (count > bits->available() / 8) throw FormatException("byteSegments");
    result.reserve(result.size() + static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (bits->available() < 8) throw FormatException("byteSegments");
        result.push_back(static_cast<char>(unrandomize255State(bits->readBits(8), codewordPosition++)));
    }
}

}  // namespace zxing::datamatrix
