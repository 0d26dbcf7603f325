#pragma once
// Turns the corrected data codewords of a PDF417 symbol into text: text,
// byte and numeric compaction and their mode codewords. Bytes are kept as
// they are (no character set is applied).

#include <string>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecoderResult.h"
#include "zxing/common/String.h"
#include "zxing/pdf417/bigint/BigInteger.h"

namespace zxing {
namespace pdf417 {

class DecodedBitStreamParser {
public:
    static constexpr int TEXT_COMPACTION_MODE_LATCH = 900;
    static constexpr int BYTE_COMPACTION_MODE_LATCH = 901;
    static constexpr int NUMERIC_COMPACTION_MODE_LATCH = 902;
    static constexpr int MODE_SHIFT_TO_BYTE_COMPACTION_MODE = 913;
    static constexpr int MACRO_PDF417_TERMINATOR = 922;
    static constexpr int BEGIN_MACRO_PDF417_OPTIONAL_FIELD = 923;
    static constexpr int BYTE_COMPACTION_MODE_LATCH_6 = 924;
    static constexpr int ECI_CHARSET = 927;
    static constexpr int BEGIN_MACRO_PDF417_CONTROL_BLOCK = 928;
    static constexpr int MAX_NUMERIC_CODEWORDS = 15;
    static constexpr int EXP900_SIZE = 16;
    static constexpr int PL = 25;
    static constexpr int LL = 27;
    static constexpr int AS = 27;
    static constexpr int ML = 28;
    static constexpr int AL = 28;
    static constexpr int PS = 29;
    static constexpr int PAL = 29;

    static const char PUNCT_CHARS[29];
    static const char MIXED_CHARS[25];
    static ArrayRef<BigInteger> EXP900;

    DecodedBitStreamParser() = default;

    // codewords: the whole symbol, entry 0 the symbol length descriptor.
    // Throws FormatException on malformed data.
    static Ref<DecoderResult> decode(ArrayRef<int> codewords, const std::string& ecLevel);

    static int textCompaction(ArrayRef<int> codewords, int codeIndex, Ref<String> result);
    static int byteCompaction(int mode, ArrayRef<int> codewords, int codeIndex, Ref<String> result);
    static int numericCompaction(ArrayRef<int> codewords, int codeIndex, Ref<String> result);
    static void decodeTextCompaction(ArrayRef<int> textCompactionData, ArrayRef<int> byteCompactionData, int length,
                                     Ref<String> result);
    static Ref<String> decodeBase900toBase10(ArrayRef<int> codewords, int count);
    static ArrayRef<BigInteger> initEXP900();
};

}  // namespace pdf417
}  // namespace zxing
