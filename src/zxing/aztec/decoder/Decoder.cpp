/*
 * Turns a sampled Aztec module grid into text in three steps: the modules are read layer by layer
 * into a bit string, the bits are grouped into codewords, corrected and freed of stuffed bits, and
 * the rest is read through switching character tables. The detector's result is kept in a member
 * because the first two steps take the layer and codeword counts from it, so decode has to set it
 * before they run. A bad grid or failed correction ends in an exception, whereas bits that run out
 * in the last step just end the text.
 */
#include "zxing/aztec/decoder/Decoder.h"

#include <cstring>

#include "zxing/common/Array.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GenericGF.h"
#include "zxing/common/ReedSolomonDecoder.h"

namespace zxing::aztec {

namespace {

// The position in a table is the code's value. Entries starting with CTRL_ switch tables: the next
// letter names the target, and the last is L for a lasting latch or S for a shift that holds for
// one entry.
const char* const UPPER_TABLE[] = {"CTRL_PS", " ", "A", "B", "C", "D", "E",       "F",       "G",       "H",      "I",
                                   "J",       "K", "L", "M", "N", "O", "P",       "Q",       "R",       "S",      "T",
                                   "U",       "V", "W", "X", "Y", "Z", "CTRL_LL", "CTRL_ML", "CTRL_DL", "CTRL_BS"};

const char* const LOWER_TABLE[] = {"CTRL_PS", " ", "a", "b", "c", "d", "e",       "f",       "g",       "h",      "i",
                                   "j",       "k", "l", "m", "n", "o", "p",       "q",       "r",       "s",      "t",
                                   "u",       "v", "w", "x", "y", "z", "CTRL_US", "CTRL_ML", "CTRL_DL", "CTRL_BS"};

const char* const MIXED_TABLE[] = {"CTRL_PS", " ",    "\x01", "\x02", "\x03",    "\x04",    "\x05",    "\x06",
                                   "\x07",    "\x08", "\x09", "\x0a", "\x0b",    "\x0c",    "\x0d",    "\x1b",
                                   "\x1c",    "\x1d", "\x1e", "\x1f", "@",       "\\",      "^",       "_",
                                   "`",       "|",    "~",    "\x7f", "CTRL_LL", "CTRL_UL", "CTRL_PL", "CTRL_BS"};

// Code 0 is FLG(n): it adds nothing to the text.
const char* const PUNCT_TABLE[] = {"",  "\r", "\r\n", ". ", ", ", ": ", "!", "\"", "#", "$",      "%",
                                   "&", "'",  "(",    ")",  "*",  "+",  ",", "-",  ".", "/",      ":",
                                   ";", "<",  "=",    ">",  "?",  "[",  "]", "{",  "}", "CTRL_UL"};

// Digit codes have four bits, hence 16 entries instead of 32.
const char* const DIGIT_TABLE[] = {"CTRL_PS", " ", "0", "1", "2", "3", "4",       "5",
                                   "6",       "7", "8", "9", ",", ".", "CTRL_UL", "CTRL_US"};

// getCharacter masks codes to 5 or 4 bits and relies on these sizes. A lost comma would join two
// strings and move the later entries by one; the shorter table would fail here.
static_assert(sizeof(UPPER_TABLE) / sizeof(UPPER_TABLE[0]) == 32);
static_assert(sizeof(LOWER_TABLE) / sizeof(LOWER_TABLE[0]) == 32);
static_assert(sizeof(MIXED_TABLE) / sizeof(MIXED_TABLE[0]) == 32);
static_assert(sizeof(PUNCT_TABLE) / sizeof(PUNCT_TABLE[0]) == 32);
static_assert(sizeof(DIGIT_TABLE) / sizeof(DIGIT_TABLE[0]) == 16);

bool isControl(const char* entry) { return std::strncmp(entry, "CTRL_", 5) == 0; }

}  // namespace

// The raw bytes returned hold one corrected bit each, as 0 or 1, and are not packed eight to a
// byte.
Ref<DecoderResult> Decoder::decode(Ref<AztecDetectorResult> result) {
    detectorResult = result;
    std::vector<bool> rawbits = extractBits(detectorResult->getBits());
    std::vector<bool> correctedBits = correctBits(rawbits);
    Ref<String> text = getEncodedData(correctedBits);

    ArrayRef<char> rawBytes(static_cast<int>(correctedBits.size()));
    for (std::size_t i = 0; i < correctedBits.size(); i++) rawBytes[static_cast<int>(i)] = correctedBits[i] ? 1 : 0;
    return Ref<DecoderResult>(new DecoderResult(rawBytes, text));
}

std::vector<bool> Decoder::extractBits(Ref<BitMatrix> matrix) {
    const bool compact = detectorResult->isCompact();
    const int layers = detectorResult->getNBLayers();
    if (layers < 1 || layers > (compact ? 4 : 32)) throw FormatException("impossible layer count");

    // Side of the symbol without its reference lines: 15 for a compact symbol of one layer, 34 for
    // a full one of five.
    const int baseMatrixSize = compact ? 11 + layers * 4 : 14 + layers * 4;
    std::vector<int> alignmentMap(static_cast<std::size_t>(baseMatrixSize));
    int matrixSize = baseMatrixSize;
    if (compact) {
        for (int i = 0; i < baseMatrixSize; i++) alignmentMap[static_cast<std::size_t>(i)] = i;
    } else {
        // Full symbols have a reference line through the centre and one every 16 modules from it,
        // which carry no data. Five layers give 34 + 1 + 2 * (16 / 15) = 37.
        matrixSize = baseMatrixSize + 1 + 2 * ((baseMatrixSize / 2 - 1) / 15);
        const int origCenter = baseMatrixSize / 2;
        const int center = matrixSize / 2;
        for (int i = 0; i < origCenter; i++) {
            // The extra i / 15 steps over a reference line after each 15 data modules: i = 14
            // lands 15 from the centre, i = 15 lands 17 from it. The centre line itself is never
            // mapped.
            const int newOffset = i + i / 15;
            alignmentMap[static_cast<std::size_t>(origCenter - i - 1)] = center - newOffset - 1;
            alignmentMap[static_cast<std::size_t>(origCenter + i)] = center + newOffset + 1;
        }
    }
    // The grid must hold every module the layers name.
    if (matrix.empty() || matrix->getWidth() < matrixSize || matrix->getHeight() < matrixSize)
        throw FormatException("sampled grid smaller than the symbol");

    // Equals the sum of the eight rowSize runs of each layer, so the loop below fills it exactly.
    // One compact layer has 104 bits, which is 8 * 13.
    const int totalBits = compact ? (88 + layers * 16) * layers : (112 + layers * 16) * layers;
    std::vector<bool> rawbits(static_cast<std::size_t>(totalBits));
    auto module = [&](int x, int y) {
        return matrix->get(alignmentMap[static_cast<std::size_t>(x)], alignmentMap[static_cast<std::size_t>(y)]);
    };
    // Layers run from the outermost inwards, each two modules thick. rowSize is two less than the
    // layer's side, so each corner belongs to one side only and no module is read twice.
    for (int i = 0, rowOffset = 0; i < layers; i++) {
        const int rowSize = compact ? (layers - i) * 4 + 9 : (layers - i) * 4 + 12;
        const int low = i * 2;
        const int high = baseMatrixSize - 1 - low;
        for (int j = 0; j < rowSize; j++) {
            const int columnOffset = j * 2;
            for (int k = 0; k < 2; k++) {
                const std::size_t c = static_cast<std::size_t>(rowOffset + columnOffset + k);
                const std::size_t r = static_cast<std::size_t>(rowSize);
                // The four sides follow each other in the bit string: left side downwards, bottom
                // to the right, right side upwards, top to the left. In each pair the outer module
                // comes first.
                rawbits[c] = module(low + k, low + j);
                rawbits[c + 2 * r] = module(low + j, high - k);
                rawbits[c + 4 * r] = module(high - k, high - j);
                rawbits[c + 6 * r] = module(high - j, low + k);
            }
        }
        rowOffset += rowSize * 8;
    }
    return rawbits;
}

// Sets codewordSize from the layer count; word splitting, correction and unstuffing below all
// depend on it matching the chosen field.
std::vector<bool> Decoder::correctBits(const std::vector<bool>& rawbits) {
    Ref<GenericGF> gf;
    const int layers = detectorResult->getNBLayers();
    if (layers <= 2) {
        codewordSize = 6;
        gf = GenericGF::AZTEC_DATA_6;
    } else if (layers <= 8) {
        codewordSize = 8;
        gf = GenericGF::AZTEC_DATA_8;
    } else if (layers <= 22) {
        codewordSize = 10;
        gf = GenericGF::AZTEC_DATA_10;
    } else {
        codewordSize = 12;
        gf = GenericGF::AZTEC_DATA_12;
    }

    const int numDataCodewords = detectorResult->getNBDatablocks();
    const int numCodewords = static_cast<int>(rawbits.size()) / codewordSize;
    if (numCodewords < numDataCodewords) throw FormatException();
    // A mode message may claim no data at all after a bad read.
    if (numDataCodewords < 1) throw FormatException("no data codewords");

    // Bits that do not fill a codeword stand at the front and are skipped. One compact layer has
    // 104 bits and 6-bit words, so 17 words start at bit 2.
    int offset = static_cast<int>(rawbits.size()) % codewordSize;
    ArrayRef<int> dataWords(numCodewords);
    for (int i = 0; i < numCodewords; i++, offset += codewordSize)
        dataWords[i] = readCode(rawbits, offset, codewordSize);

    try {
        ReedSolomonDecoder rsDecoder(gf);
        // Corrects dataWords in place. The data words come first and the remaining ones are check
        // words, so the loops below stop at numDataCodewords.
        rsDecoder.decode(dataWords, numCodewords - numDataCodewords);
    } catch (const ReedSolomonException&) {
        throw FormatException("rs decoding failed");
    } catch (const IllegalArgumentException&) {
        // The words were left half corrected: reading them would give wrong
        // text, so this is a failed correction as well.
        throw FormatException("rs decoding failed");
    }

    // Stuffing keeps data words from being all zeros or all ones, so either one means a wrong
    // correction. With 6 bits, 000001 and 111110 end in a stuffed bit that must go. Counting them
    // first gives the exact output size: three words with one stuffed leave 17 bits.
    const int mask = (1 << codewordSize) - 1;
    int stuffedBits = 0;
    for (int i = 0; i < numDataCodewords; i++) {
        const int dataWord = dataWords[i];
        if (dataWord == 0 || dataWord == mask) throw Exception("dataWord exception");
        if (dataWord == 1 || dataWord == mask - 1) stuffedBits++;
    }

    std::vector<bool> corrected(static_cast<std::size_t>(numDataCodewords * codewordSize - stuffedBits));
    std::size_t index = 0;
    for (int i = 0; i < numDataCodewords; i++) {
        const int dataWord = dataWords[i];
        if (dataWord == 1 || dataWord == mask - 1) {
            // A stuffed word carries codewordSize - 1 equal bits.
            const bool bit = dataWord > 1;
            for (int b = 0; b < codewordSize - 1; b++) corrected[index++] = bit;
        } else {
            // Highest bit first, the order in which readCode put the word together.
            for (int bit = codewordSize - 1; bit >= 0; --bit) corrected[index++] = (dataWord & (1 << bit)) != 0;
        }
    }
    return corrected;
}

// shiftTable is the table for the next code, latchTable the one to return to after it. In UPPER,
// code 2 gives "A"; code 28 latches LOWER, where 2 gives "a". Code 0 shifts to PUNCT for one entry
// and then falls back.
Ref<String> Decoder::getEncodedData(const std::vector<bool>& correctedBits) {
    const int endIndex = static_cast<int>(correctedBits.size());
    Table latchTable = UPPER;
    Table shiftTable = UPPER;
    std::string result;
    int index = 0;
    while (index < endIndex) {
        if (shiftTable == BINARY) {
            // Too few bits for another code are leftovers; the text so far is kept.
            if (endIndex - index < 5) break;
            int length = readCode(correctedBits, index, 5);
            index += 5;
            // A length of 0 announces a longer run with an 11-bit count. The count starts at 31,
            // so a value of 1 means 32 bytes and the largest run is 2078.
            if (length == 0) {
                if (endIndex - index < 11) break;
                length = readCode(correctedBits, index, 11) + 31;
                index += 11;
            }
            // Restored before the bytes are read, so the code after the run uses the table that
            // was active before it.
            shiftTable = latchTable;
            bool truncated = false;
            for (int charCount = 0; charCount < length; charCount++) {
                if (endIndex - index < 8) {
                    truncated = true;
                    break;
                }
                // Bytes are appended as they are, without any character set conversion.
                result.push_back(static_cast<char>(readCode(correctedBits, index, 8)));
                index += 8;
            }
            if (truncated) break;
        } else {
            const int size = shiftTable == DIGIT ? 4 : 5;
            if (endIndex - index < size) break;
            const int code = readCode(correctedBits, index, size);
            index += size;
            const char* entry = getCharacter(shiftTable, code);
            if (isControl(entry)) {
                const Table target = getTable(entry[5]);
                // A shift remembers the current table as the one to return to; a latch makes the
                // target both current and remembered.
                latchTable = entry[6] == 'L' ? target : shiftTable;
                shiftTable = target;
            } else {
                // Entries are appended as strings since some punctuation codes stand for two
                // characters, such as code 3 for a full stop and a space.
                result.append(entry);
                shiftTable = latchTable;
            }
        }
    }
    return Ref<String>(new String(result));
}

// Reads the highest bit first: 0, 1, 1, 0, 1 gives 13. There is no range check here, so callers
// first make sure that length bits remain.
int Decoder::readCode(const std::vector<bool>& rawbits, int startIndex, int length) {
    int res = 0;
    for (int i = startIndex; i < startIndex + length; i++) {
        res <<= 1;
        if (rawbits[static_cast<std::size_t>(i)]) res |= 1;
    }
    return res;
}

Decoder::Table Decoder::getTable(char t) {
    switch (t) {
        case 'L': return LOWER;
        case 'P': return PUNCT;
        case 'M': return MIXED;
        case 'D': return DIGIT;
        case 'B': return BINARY;
        default: return UPPER;
    }
}

// BINARY has no table and falls to the default; getEncodedData reads its bytes directly and does
// not ask here.
const char* Decoder::getCharacter(Table table, int code) {
    switch (table) {
        case UPPER: return UPPER_TABLE[code & 31];
        case LOWER: return LOWER_TABLE[code & 31];
        case MIXED: return MIXED_TABLE[code & 31];
        case PUNCT: return PUNCT_TABLE[code & 31];
        case DIGIT: return DIGIT_TABLE[code & 15];
        default: return "";
    }
}

// Copies the matrix without the lines lying a multiple of 16 from the centre. For a width of 37
// the centre is 18, columns 2, 18 and 34 go, and nbDashed = 1 + 2 * (36 / 32) = 3 leaves 34.
Ref<BitMatrix> Decoder::removeDashedLines(Ref<BitMatrix> matrix) {
    const int width = matrix->getWidth();
    const int height = matrix->getHeight();
    const int nbDashed = 1 + 2 * ((width - 1) / 32);
    // The difference is negative beyond the centre, but a remainder of 0 has no sign, so one test
    // serves both halves. Rows use the width's centre too, which presumes a square matrix.
    auto kept = [&](int c) { return (width / 2 - c) % 16 != 0; };
    Ref<BitMatrix> out(new BitMatrix(width - nbDashed, height - nbDashed));
    int ny = 0;
    for (int y = 0; y < height; y++) {
        if (!kept(y)) continue;
        int nx = 0;
        for (int x = 0; x < width; x++) {
            if (!kept(x)) continue;
            if (nx < out->getWidth() && ny < out->getHeight() && matrix->get(x, y)) out->set(nx, ny);
            nx++;
        }
        ny++;
    }
    return out;
}

}  // namespace zxing::aztec
