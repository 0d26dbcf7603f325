/*
 * Decodes PDF417 data codewords into text. Entry 0 of the array is the data length; decode reads a
 * mode codeword, hands the run after it to the text, byte or numeric method, and continues from
 * the index that method returns. The methods append to one shared result. Text takes two steps:
 * textCompaction splits codewords into small values, and decodeTextCompaction runs them through
 * the sub-modes. Numeric runs are converted from base 900 with the EXP900 table.
 */
#include "zxing/pdf417/decoder/DecodedBitStreamParser.h"

#include <cstdint>

#include "zxing/common/Exception.h"
#include "zxing/pdf417/bigint/BigIntegerUtils.h"

namespace zxing {
namespace pdf417 {

// Indexed directly by the code read in the punctuation sub-mode, so the order is part of the
// format.
const char DecodedBitStreamParser::PUNCT_CHARS[29] = {';', '<', '>', '@', '[', '\\', ']', '_', '`', '~',
                                                       '!', '\r', '\t', ',', ':', '\n', '-', '.', '$', '/',
                                                       '"', '|', '*', '(', ')', '?', '{', '}', '\''};

// Indexed by the mixed sub-mode code; codes 0 to 9 are the digits themselves.
const char DecodedBitStreamParser::MIXED_CHARS[25] = {'0', '1', '2', '3', '4', '5', '6', '7', '8',
                                                       '9', '&', '\r', '\t', ',', ':', '#', '-', '.',
                                                       '$', '/', '+', '%', '*', '=', '^'};

// Computed once during static initialisation and shared by the numeric conversions.
ArrayRef<BigInteger> DecodedBitStreamParser::EXP900 = DecodedBitStreamParser::initEXP900();

ArrayRef<BigInteger> DecodedBitStreamParser::initEXP900() {
    ArrayRef<BigInteger> table(EXP900_SIZE);
    table[0] = BigInteger(1);
    BigInteger nineHundred(900);
    table[1] = nineHundred;
    // Entry i is 900 to the power i, built from the one before, so entries 0 and 1 must be set
    // first; entry 2 is 810000.
    for (int i = 2; i < EXP900_SIZE; ++i) table[i].multiply(table[i - 1], nineHundred);
    return table;
}

namespace {

// Codes that end a run of byte compaction. The caller steps back onto them so that decode can act
// on them.
bool isLatch(int code) {
    return code == DecodedBitStreamParser::TEXT_COMPACTION_MODE_LATCH ||
           code == DecodedBitStreamParser::BYTE_COMPACTION_MODE_LATCH ||
           code == DecodedBitStreamParser::NUMERIC_COMPACTION_MODE_LATCH ||
           code == DecodedBitStreamParser::MACRO_PDF417_TERMINATOR ||
           code == DecodedBitStreamParser::BEGIN_MACRO_PDF417_OPTIONAL_FIELD ||
           code == DecodedBitStreamParser::BYTE_COMPACTION_MODE_LATCH_6 ||
           code == DecodedBitStreamParser::BEGIN_MACRO_PDF417_CONTROL_BLOCK;
}

// Six bytes from the low 48 bits of value, most significant first.
void appendSixBytes(uint64_t value, const Ref<String>& result) {
    // The shift falls from 40 to 0 in steps of 8: 0x414243444546 is appended as "ABCDEF".
    for (int j = 0; j < 6; ++j) result->append(static_cast<char>((value >> (8 * (5 - j))) & 0xFF));
}

}  // namespace

Ref<DecoderResult> DecodedBitStreamParser::decode(ArrayRef<int> codewords, const std::string& /*ecLevel*/) {
    Ref<String> result(new String(100));
    const int size = codewords.size();
    // The length descriptor bounds every loop below; one that claims more
    // codewords than the array holds is malformed.
    if (size == 0 || codewords[0] > size) throw FormatException();
    // The length counts its own codeword, so 1 or less means there is no data.
    if (codewords[0] <= 1) return Ref<DecoderResult>(new DecoderResult(ArrayRef<char>(), result));

    // At the top of each pass, code is the codeword at i - 1 and i is the first one after it.
    int code = codewords[1];
    int i = 2;
    for (;;) {
        const int n = codewords[0];
        // Here code is the last data codeword and nothing follows it, so once there is text the
        // loop can stop. While the result is still empty, the pass goes ahead.
        if (i == n && result->size() > 0) break;
        int g;
        switch (code) {
            case TEXT_COMPACTION_MODE_LATCH: g = textCompaction(codewords, i, result); break;
            case BYTE_COMPACTION_MODE_LATCH:
            case BYTE_COMPACTION_MODE_LATCH_6: g = byteCompaction(code, codewords, i, result); break;
            case NUMERIC_COMPACTION_MODE_LATCH: g = numericCompaction(codewords, i, result); break;
            // A symbol starts in text compaction, so a shift to byte there
            // is text compaction's own: its byte must not be read as text.
            case MODE_SHIFT_TO_BYTE_COMPACTION_MODE: g = textCompaction(codewords, i - 1, result); break;
            case BEGIN_MACRO_PDF417_CONTROL_BLOCK: g = i; break;
            // Steps over the one codeword that goes with the charset code; the next mode is read
            // after it.
            case ECI_CHARSET: g = i + 1; break;
            // Macro PDF417 field markers are stepped over like the control
            // block itself (text compaction would stop on them without
            // moving, and the same position would come back for ever).
            case MACRO_PDF417_TERMINATOR:
            case BEGIN_MACRO_PDF417_OPTIONAL_FIELD: g = i; break;
            // Not a mode codeword but text data itself, so i - 1 hands it back to be decoded.
            default: g = textCompaction(codewords, i - 1, result); break;
        }
        // codewords[g] is read before the end of data is tested, so g must lie inside the whole
        // array. The unsigned comparison also rejects a negative g.
        if (static_cast<unsigned int>(g) >= static_cast<unsigned int>(size)) throw FormatException();
        code = codewords[g];
        i = g + 1;
        if (!(g < codewords[0])) break;
    }
    return Ref<DecoderResult>(new DecoderResult(ArrayRef<char>(), result));
}

int DecodedBitStreamParser::textCompaction(ArrayRef<int> codewords, int codeIndex, Ref<String> result) {
    const int n = codewords[0];
    const int size = codewords.size();
    const int end = n < size ? n : size;
    // A codeword gives at most two values, so twice the length is enough room.
    const int capacity = 2 * (end > 0 ? end : 0);
    ArrayRef<int> textCompactionData(capacity);
    ArrayRef<int> byteCompactionData(capacity);
    int index = 0;
    bool stop = false;
    while (codeIndex < end && !stop) {
        const int code = codewords[codeIndex];
        if (code >= 0 && code < TEXT_COMPACTION_MODE_LATCH) {
            // A text codeword packs two base-30 values, high one first: 63 gives 2 and 3, which
            // read as "CD" in the upper-case sub-mode.
            textCompactionData[index] = code / 30;
            textCompactionData[index + 1] = code % 30;
            index += 2;
            ++codeIndex;
        } else {
            switch (code) {
                case TEXT_COMPACTION_MODE_LATCH:
                    // Kept in the stream as a marker, so that the sub-mode returns to upper case
                    // at exactly this point. It cannot be confused with a value from 0 to 29.
                    textCompactionData[index++] = TEXT_COMPACTION_MODE_LATCH;
                    ++codeIndex;
                    break;
                case MODE_SHIFT_TO_BYTE_COMPACTION_MODE:
                    // The shifted byte is the next codeword, even past the
                    // data; past the array there is none and the shift ends.
                    if (codeIndex + 1 >= size) {
                        codeIndex += 2;
                        stop = true;
                        break;
                    }
                    textCompactionData[index] = MODE_SHIFT_TO_BYTE_COMPACTION_MODE;
                    // The two arrays run in parallel: the marker and its byte share one index,
                    // which is how the second step finds the byte.
                    byteCompactionData[index] = codewords[codeIndex + 1];
                    ++index;
                    codeIndex += 2;
                    break;
                case BYTE_COMPACTION_MODE_LATCH:
                case NUMERIC_COMPACTION_MODE_LATCH:
                case MACRO_PDF417_TERMINATOR:
                case BEGIN_MACRO_PDF417_OPTIONAL_FIELD:
                case BYTE_COMPACTION_MODE_LATCH_6:
                // Stops without advancing, so decode receives this code as the next mode.
                case BEGIN_MACRO_PDF417_CONTROL_BLOCK: stop = true; break;
                // Other codes outside the data range produce nothing and are passed over.
                default: ++codeIndex; break;
            }
        }
    }
    decodeTextCompaction(textCompactionData, byteCompactionData, index, result);
    return codeIndex;
}

namespace {

// The two shift modes cover a single value; the other modes last until a latch changes them.
enum class Mode { Alpha, Lower, Mixed, Punct, AlphaShift, PunctShift };

}  // namespace

void DecodedBitStreamParser::decodeTextCompaction(ArrayRef<int> textCompactionData, ArrayRef<int> byteCompactionData,
                                                  int length, Ref<String> result) {
    // Each call starts in upper case; no sub-mode is carried over from an earlier run.
    Mode subMode = Mode::Alpha;
    Mode priorToShiftMode = Mode::Alpha;
    for (int i = 0; i < length; ++i) {
        const int v = textCompactionData[i];
        // Stays -1 when a value only changes the sub-mode, and nothing is appended then.
        int ch = -1;
        // The codes the letter and mixed sub-modes read alike: a shift to
        // punctuation, a shift to one byte and the latch back to text.
        auto sharedCode = [&] {
            if (v == PS) {
                // Remembered so that the shift can return here after one value.
                priorToShiftMode = subMode;
                subMode = Mode::PunctShift;
            } else if (v == MODE_SHIFT_TO_BYTE_COMPACTION_MODE) {
                ch = byteCompactionData[i] & 0xFF;
            } else if (v == TEXT_COMPACTION_MODE_LATCH) {
                subMode = Mode::Alpha;
            }
        };
        switch (subMode) {
            case Mode::Alpha:
                if (v < 26) {
                    ch = 'A' + v;
                } else if (v == 26) {
                    ch = ' ';
                } else if (v == LL) {
                    subMode = Mode::Lower;
                } else if (v == ML) {
                    subMode = Mode::Mixed;
                } else {
                    sharedCode();
                }
                break;
            case Mode::Lower:
                if (v < 26) {
                    ch = 'a' + v;
                } else if (v == 26) {
                    ch = ' ';
                } else if (v == AS) {
                    // In lower case, this shift followed by 0 and 0 gives "Aa": only the first
                    // letter is raised.
                    priorToShiftMode = subMode;
                    subMode = Mode::AlphaShift;
                } else if (v == ML) {
                    subMode = Mode::Mixed;
                } else {
                    sharedCode();
                }
                break;
            case Mode::Mixed:
                // PL is the first code past the printable entries, so this test also keeps the
                // table index in range.
                if (v < PL) {
                    ch = MIXED_CHARS[v];
                } else if (v == PL) {
                    subMode = Mode::Punct;
                } else if (v == 26) {
                    ch = ' ';
                } else if (v == LL) {
                    subMode = Mode::Lower;
                } else if (v == AL) {
                    subMode = Mode::Alpha;
                } else {
                    sharedCode();
                }
                break;
            case Mode::PunctShift:
                // One punctuation code, then back to the mode before the shift.
                subMode = priorToShiftMode;
                [[fallthrough]];
            case Mode::Punct:
                if (v < PAL) {
                    ch = PUNCT_CHARS[v];
                } else if (v == PAL || v == TEXT_COMPACTION_MODE_LATCH) {
                    // Also reached during a shift, where the latch replaces the mode just
                    // restored.
                    subMode = Mode::Alpha;
                } else if (v == MODE_SHIFT_TO_BYTE_COMPACTION_MODE) {
                    ch = byteCompactionData[i] & 0xFF;
                }
                break;
            case Mode::AlphaShift:
                // Restored before the value is read, so the shift ends after this value whatever
                // it is; a latch to text below then overrides it.
                subMode = priorToShiftMode;
                if (v < 26) {
                    ch = 'A' + v;
                } else if (v == 26) {
                    ch = ' ';
                } else if (v == TEXT_COMPACTION_MODE_LATCH) {
                    subMode = Mode::Alpha;
                }
                break;
        }
        if (ch >= 0) result->append(static_cast<char>(ch));
    }
}

// Five codewords in base 900 hold six bytes in base 256. The two modes differ in the tail: the
// plain latch writes a final group of up to five codewords as one byte each, while the other mode
// converts full groups only.
int DecodedBitStreamParser::byteCompaction(int mode, ArrayRef<int> codewords, int codeIndex, Ref<String> result) {
    const int size = codewords.size();
    const int n = codewords[0] < size ? codewords[0] : size;
    if (mode == BYTE_COMPACTION_MODE_LATCH) {
        // With at most one codeword left there is no group to form, and a single data codeword is
        // its own byte.
        if (codeIndex >= n - 1) {
            if (codeIndex == n - 1 && codewords[codeIndex] < TEXT_COMPACTION_MODE_LATCH)
                result->append(static_cast<char>(codewords[codeIndex] & 0xFF));
            return codeIndex + 1;
        }
        int count = 0;
        uint64_t value = 0;
        int byteCompactedCodewords[6] = {0, 0, 0, 0, 0, 0};
        bool end = false;
        // Reads one codeword ahead, because five codewords are packed only if more data follows.
        // Seven codewords give six bytes from the first five and then two single bytes, eight in
        // all.
        int nextCode = codewords[codeIndex++];
        while (codeIndex < n && !end) {
            byteCompactedCodewords[count++] = nextCode;
            // Five codewords stay below 900^5, about 5.9e14, which fits easily in 64 bits.
            value = 900 * value + static_cast<uint64_t>(nextCode);
            nextCode = codewords[codeIndex++];
            if (isLatch(nextCode)) {
                // Steps back so that the latch is left for decode. Codewords collected so far,
                // even a full five, are then written singly.
                --codeIndex;
                end = true;
            } else if (count % 5 == 0 && count > 0) {
                appendSixBytes(value, result);
                // Six bytes have been taken, so a group below 2^48 leaves zero for the next one.
                value >>= 48;
                count = 0;
            }
        }
        // At the end of the data the codeword read ahead has not been stored yet; without this the
        // last byte would be lost.
        if (codeIndex == n && nextCode < TEXT_COMPACTION_MODE_LATCH) byteCompactedCodewords[count++] = nextCode;
        for (int i = 0; i < count; ++i) result->append(static_cast<char>(byteCompactedCodewords[i] & 0xFF));
        return codeIndex;
    }
    if (mode == BYTE_COMPACTION_MODE_LATCH_6) {
        int count = 0;
        uint64_t value = 0;
        bool end = false;
        while (codeIndex < n && !end) {
            const int code = codewords[codeIndex++];
            if (code < TEXT_COMPACTION_MODE_LATCH) {
                ++count;
                value = 900 * value + static_cast<uint64_t>(code);
            } else if (isLatch(code)) {
                --codeIndex;
                end = true;
            }
            // The count > 0 test matters because 0 is also a multiple of 5: a latch right after a
            // full group would otherwise append six bytes again.
            if (count % 5 == 0 && count > 0) {
                appendSixBytes(value, result);
                value >>= 48;
                count = 0;
            }
        }
    }
    return codeIndex;
}

int DecodedBitStreamParser::numericCompaction(ArrayRef<int> codewords, int codeIndex, Ref<String> result) {
    const int size = codewords.size();
    const int n = codewords[0] < size ? codewords[0] : size;
    int count = 0;
    bool end = false;
    ArrayRef<int> numericCodewords(MAX_NUMERIC_CODEWORDS);
    // Converts the collected group and empties it. With nothing collected it does nothing, so
    // repeated latches or a latch right after a full group add no text.
    auto convert = [&] {
        if (count > 0) {
            Ref<String> digits = decodeBase900toBase10(numericCodewords, count);
            result->append(digits->getText());
            count = 0;
        }
    };
    while (codeIndex < n && !end) {
        const int code = codewords[codeIndex];
        // The codeword is not consumed: codeIndex stays on it so that decode reads it as the next
        // mode.
        if (code == TEXT_COMPACTION_MODE_LATCH || code == BYTE_COMPACTION_MODE_LATCH ||
            code == BYTE_COMPACTION_MODE_LATCH_6 || code == BEGIN_MACRO_PDF417_CONTROL_BLOCK ||
            code == BEGIN_MACRO_PDF417_OPTIONAL_FIELD || code == MACRO_PDF417_TERMINATOR) {
            convert();
            end = true;
            continue;
        }
        ++codeIndex;
        if (code < TEXT_COMPACTION_MODE_LATCH) numericCodewords[count++] = code;
        // The last data codeword closes the group however short it is.
        if (codeIndex == n) {
            convert();
            // A repeated numeric latch starts a new group, and a full buffer must be converted
            // before the next codeword is stored.
            end = true;
        } else if (code == NUMERIC_COMPACTION_MODE_LATCH || count == MAX_NUMERIC_CODEWORDS) {
            convert();
        }
    }
    return codeIndex;
}

// Reads the group as one base-900 number whose decimal form starts with an extra 1, which protects
// leading zeros: {1, 107} is 900 + 107 = 1007 and yields "007".
Ref<String> DecodedBitStreamParser::decodeBase900toBase10(ArrayRef<int> codewords, int count) {
    BigInteger result(0);
    for (int i = 0; i < count; ++i) {
        BigInteger term;
        // The first codeword weighs most: with count 3 the exponents are 2, 1, 0. The count may
        // therefore not exceed the size of the table.
        term.multiply(EXP900[count - i - 1], BigInteger(codewords[i]));
        result.add(result, term);
    }
    const std::string text = bigIntegerToString(result);
    // A number without the leading 1, such as plain zero, is malformed and is refused rather than
    // shortened.
    if (text.empty() || text[0] != '1')
        throw FormatException("DecodedBitStreamParser::decodeBase900toBase10: String does not begin with 1");
    return Ref<String>(new String(text.substr(1)));
}

}  // namespace pdf417
}  // namespace zxing
