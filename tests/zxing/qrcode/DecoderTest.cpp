// The QR decoder on Zint's module matrices: every version and level, the
// masks, the content kinds, error correction and the mirrored retry.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "QrTestUtil.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/decoder/DataBlock.h"
#include "zxing/qrcode/decoder/Decoder.h"

namespace qr_decoder_test {

using namespace zxing;
using namespace zxing::qrcode;
using zovtest::InputMode;
using zovtest::RenderOptions;
using zovtest::Symbology;

namespace {

// Any character other than L, M or Q falls through to H, so a mistyped level is not reported. The
// reference is to the library's shared level object, not to a copy.
ErrorCorrectionLevel& levelOf(char c) {
    switch (c) {
    case 'L': return ErrorCorrectionLevel::L;
    case 'M': return ErrorCorrectionLevel::M;
    case 'Q': return ErrorCorrectionLevel::Q;
    default: return ErrorCorrectionLevel::H;
    }
}

// Sums count times data codewords over the block groups of one level; error-correction codewords
// are not counted. For version 5-Q that is 2 * 15 + 2 * 16 = 62.
int dataCodewords(Version* v, ErrorCorrectionLevel& level) {
    int n = 0;
    for (ECB* g : v->getECBlocksForLevel(level).getECBlocks()) n += g->getCount() * g->getDataCodewords();
    return n;
}

// The longest byte-mode text that fits the data codewords.
int byteCapacity(Version* v, ErrorCorrectionLevel& level) {
    // The character count field of byte mode is 8 bits wide up to version 9 and 16 bits from
    // version 10 on.
    int countBits = v->getVersionNumber() <= 9 ? 8 : 16;
    // The 4 is the mode indicator. For version 1-H, 9 data codewords give 72 bits, 72 - 4 - 8 =
    // 60, and the division rounds down to 7 characters with 4 bits to spare.
    return (8 * dataCodewords(v, level) - 4 - countBits) / 8;
}

// Steps through the alphabet by 7, which shares no factor with 26, so all letters come up before
// one repeats. Lowercase letters are outside the alphanumeric set, which forces byte mode and
// makes byteCapacity the right limit.
std::string lowercase(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7) % 26));
    return s;
}

// Module positions of every codeword, in placement order.
std::vector<std::vector<std::pair<int, int>>> codewordModules(Version* v) {
    // Set modules here belong to finders, timing, alignment, format or version areas and carry no
    // codeword bits.
    Ref<BitMatrix> f = v->buildFunctionPattern();
    int d = v->getDimensionForVersion();
    std::vector<std::vector<std::pair<int, int>>> out;
    std::vector<std::pair<int, int>> current;
    bool up = true;
    for (int x = d - 1; x > 0; x -= 2) {
        // Column 6 is the vertical timing pattern and belongs to no pair. Stepping over it shifts
        // the remaining pairs to 5/4, 3/2 and 1/0; without the shift every later codeword would be
        // misplaced.
        if (x == 6) x--;
        for (int c = 0; c < d; ++c) {
            int y = up ? d - 1 - c : c;
            for (int col = 0; col < 2; ++col) {
                // The right column of the pair comes before the left one. Function modules are
                // skipped without closing the codeword, so its eight modules may lie on both sides
                // of a pattern or run on into the next column pair.
                if (f->get(x - col, y)) continue;
                current.push_back({x - col, y});
                // Only full groups of eight are stored. Remainder modules at the end of the walk
                // stay in current and are dropped.
                if (current.size() == 8) {
                    out.push_back(current);
                    current.clear();
                }
            }
        }
        // The walk turns round after each column pair: the first pair runs upwards from the bottom
        // right, the next one downwards.
        up = !up;
    }
    return out;
}

// Flipping all eight modules changes the codeword whatever its value and the mask, so each call on
// a fresh codeword is exactly one symbol error. A second call on the same modules would undo the
// first.
void invertCodeword(BitMatrix& m, const std::vector<std::pair<int, int>>& modules) {
    for (auto [x, y] : modules) m.flip(x, y);
}

// Swaps x and y, a reflection in the main diagonal. The new matrix starts out light, so only dark
// modules are written. The input must be square, since the width serves for both axes.
Ref<BitMatrix> transposed(const BitMatrix& m) {
    int d = m.getWidth();
    Ref<BitMatrix> t(new BitMatrix(d));
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x)
            if (m.get(x, y)) t->set(y, x);
    return t;
}

// Exceptions from the decoder pass through to the test. The text is dereferenced unchecked, so
// this suits only symbols that are expected to decode.
std::string decodeText(const Ref<BitMatrix>& m) {
    Decoder decoder;
    return decoder.decode(m)->getText()->getText();
}

}  // namespace

TEST(QrDecoder, EveryVersionAndLevelAtZintsCapacity) {
    // Zint takes exactly the byte capacity that our block table gives, and
    // refuses one byte more; the symbol decodes to the text at its level.
    Decoder decoder;
    const char levels[] = {'L', 'M', 'Q', 'H'};
    for (int n = 1; n <= 40; ++n) {
        Version* v = Version::getVersionForNumber(n);
        for (char lc : levels) {
            ErrorCorrectionLevel& level = levelOf(lc);
            int cap = byteCapacity(v, level);
            // The character codes of L, M, Q and H leave 4, 5, 1 and 0 modulo 8, so the four
            // levels of one version get four different masks, and each level meets all eight masks
            // over the versions.
            RenderOptions opt = qrtest::qrOptions(lc, n, (n + lc) % 8);
            std::string data = lowercase(cap);
            Ref<BitMatrix> m;
            // m is declared outside because the macro wraps its statement in a scope of its own.
            ASSERT_NO_THROW(m = qrtest::qrModules(data, opt)) << "version " << n << " level " << lc;
            ASSERT_EQ(m->getWidth(), v->getDimensionForVersion());
            Ref<DecoderResult> r = decoder.decode(m);
            ASSERT_EQ(r->getText()->getText(), data) << "version " << n << " level " << lc;
            EXPECT_EQ(r->getECLevel(), std::string(1, lc));
            // The raw bytes are the data codewords alone, without the error-correction codewords.
            EXPECT_EQ(r->getRawBytes().size(), dataCodewords(v, level));
            // Four bits are left over at full capacity, in small and large versions alike, so one
            // more 8-bit character cannot fit. The version is fixed in opt, so the text cannot
            // move to a larger symbol.
            EXPECT_THROW(qrtest::qrModules(lowercase(cap + 1), opt), std::runtime_error)
                << "version " << n << " level " << lc;
        }
    }
}

TEST(QrDecoder, AllEightMasks) {
    for (int version : {1, 7, 22}) {
        for (int mask = 0; mask < 8; ++mask) {
            Ref<BitMatrix> m = qrtest::qrModules("MASK TEST 12345", qrtest::qrOptions('M', version, mask));
            // The decoded text would be right under whichever mask was drawn, so the mask is read
            // from the format information as well. Otherwise the loop could pass without covering
            // all eight.
            ASSERT_EQ(BitMatrixParser(m).readFormatInformation()->getDataMask(), mask);
            Decoder decoder;
            ASSERT_EQ(decoder.decode(m)->getText()->getText(), "MASK TEST 12345") << version << " " << mask;
        }
    }
}

TEST(QrDecoder, ContentKinds) {
    struct Case {
        const char* name;
        // Some literals are split after an escape such as \xDF because a following e is a hex
        // digit and would be taken into the escape.
        std::string data;
        InputMode mode;
        // The ECI assignment number: 26 is UTF-8, 3 is ISO-8859-1 and 20 is Shift_JIS. It is 0 in
        // the cases without an ECI.
        int eci;
        // Always UTF-8. It differs from data only in the guessed Latin-1 case, where the single
        // byte FC must come out as C3 BC.
        std::string expected;
    } cases[] = {
        {"numeric", "0123456789012345678901234567890", InputMode::Bytes, 0, "0123456789012345678901234567890"},
        {"alphanumeric", "HTTP://EXAMPLE.COM/ABC $%*+-./:", InputMode::Bytes, 0, "HTTP://EXAMPLE.COM/ABC $%*+-./:"},
        {"mixed", "ABC123456789abc", InputMode::Bytes, 0, "ABC123456789abc"},
        {"byte latin-1 guessed", "Gr\xFC\xDF" "e aus K\xF6ln", InputMode::Bytes, 0, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"},
        {"utf-8 eci", "\xE4\xBD\xA0\xE5\xA5\xBD, \xC3\xA9t\xC3\xA9 \xE2\x82\xAC", InputMode::Utf8, 26,
         "\xE4\xBD\xA0\xE5\xA5\xBD, \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
        {"iso-8859-1 eci", "d\xC3\xA9j\xC3\xA0 vu", InputMode::Utf8, 3, "d\xC3\xA9j\xC3\xA0 vu"},
        {"shift_jis eci", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", InputMode::Utf8, 20, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"kanji", "\xE7\x82\xB9\xE8\x8C\x97\xE6\x97\xA5\xE6\x9C\xAC", InputMode::Utf8, 0,
         "\xE7\x82\xB9\xE8\x8C\x97\xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const Case& c : cases) {
        RenderOptions opt = qrtest::qrOptions('M');
        opt.inputMode = c.mode;
        opt.eci = c.eci;
        Ref<BitMatrix> m = qrtest::qrModules(c.data, opt);
        EXPECT_EQ(decodeText(m), c.expected) << c.name;
    }
}

TEST(QrDecoder, KanjiModeIsUsedForJapaneseText) {
    // Without an ECI, Zint writes Japanese text in Kanji mode (indicator
    // 1000): the decoded bytes start with it.
    RenderOptions opt = qrtest::qrOptions('L', 1);
    opt.inputMode = InputMode::Utf8;
    Ref<BitMatrix> m = qrtest::qrModules("\xE7\x82\xB9\xE8\x8C\x97", opt);
    Decoder decoder;
    Ref<DecoderResult> r = decoder.decode(m);
    // The mode indicator is the upper half of the first byte. The mask also removes sign
    // extension: 0x80 held as a signed char is -128, which shifts to -8, and masking gives 8
    // again.
    EXPECT_EQ((r->getRawBytes()[0] >> 4) & 0x0F, 0x8);
    EXPECT_EQ(r->getText()->getText(), "\xE7\x82\xB9\xE8\x8C\x97");
}

TEST(QrDecoder, StructuredAppend) {
    RenderOptions opt = qrtest::qrOptions('M');
    opt.structuredAppendIndex = 2;
    opt.structuredAppendCount = 3;
    opt.structuredAppendId = "77";
    Ref<BitMatrix> m = qrtest::qrModules("PART TWO", opt);
    Decoder decoder;
    Ref<DecoderResult> r = decoder.decode(m);
    EXPECT_EQ(r->getText()->getText(), "PART TWO");
    // The sequence byte holds the zero-based position in its upper half and the count minus one in
    // its lower half, so part 2 of 3 is (1 << 4) | 2 = 18.
    EXPECT_EQ(r->getStructuredAppendSequence(), (1 << 4) | 2);
    EXPECT_EQ(r->getStructuredAppendParity(), 77);
}

TEST(QrDecoder, MirroredSymbolDecodesInTheRetry) {
    for (int version : {2, 9}) {
        Ref<BitMatrix> m = qrtest::qrModules("MIRROR IMAGE 42", qrtest::qrOptions('Q', version, 3));
        // The transposition keeps a finder pattern in each of the three corners, so the grid still
        // looks like a proper symbol, but its format bits and codewords lie in mirrored places.
        Ref<BitMatrix> t = transposed(*m);
        Decoder decoder;
        EXPECT_EQ(decoder.decode(t)->getText()->getText(), "MIRROR IMAGE 42") << version;
    }
}

TEST(QrDecoder, CorrectsUpToTheBlockCapacityAndFailsBeyond) {
    // Version 1-H: one block, 17 error-correction codewords, 8 correctable.
    Version* v1 = Version::getVersionForNumber(1);
    auto modules = codewordModules(v1);
    // 9 data codewords plus 17 for error correction; this also checks the placement walk of
    // codewordModules.
    ASSERT_EQ(modules.size(), 26u);
    Ref<BitMatrix> clean = qrtest::qrModules("ERRORS", qrtest::qrOptions('H', 1));
    for (int errors = 0; errors <= 8; ++errors) {
        Ref<BitMatrix> m = clean->clone();
        // Every third codeword from 1 on. Eight errors reach index 22, so they hit data codewords
        // (0 to 8) as well as error-correction codewords.
        for (int k = 0; k < errors; ++k) invertCodeword(*m, modules[static_cast<std::size_t>(3 * k + 1)]);
        EXPECT_EQ(decodeText(m), "ERRORS") << errors << " errors";
    }
    for (int errors : {9, 12, 20}) {
        Ref<BitMatrix> m = clean->clone();
        // Here the damage is one run from the start: 9 errors destroy all the data codewords, 12
        // and 20 reach into the error correction.
        for (int k = 0; k < errors; ++k) invertCodeword(*m, modules[static_cast<std::size_t>(k)]);
        Decoder decoder;
        try {
            decoder.decode(m);
            FAIL() << errors << " errors decoded";
        } catch (const Exception& e) {
            // This handler has to stand before the one for std::exception, which would otherwise
            // swallow an Exception derived from it and hide the wrong type.
            FAIL() << "expected a plain standard exception, got " << e.what();
        } catch (const std::exception&) {
        }
    }
}

TEST(QrDecoder, InterleavedBlocksAreCorrectedIndependently) {
    // Version 5-Q: four blocks of 33/34 codewords with 18 EC codewords,
    // 9 correctable each. Damage 9 codewords of every block.
    Version* v5 = Version::getVersionForNumber(5);
    auto modules = codewordModules(v5);
    Ref<BitMatrix> m = qrtest::qrModules("INTERLEAVED BLOCKS 0123456789", qrtest::qrOptions('Q', 5));
    // Codeword 4 * i + j belongs to block j for the first 60 data codewords.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 4; ++j) invertCodeword(*m, modules[static_cast<std::size_t>(4 * i + j)]);
    EXPECT_EQ(decodeText(m), "INTERLEAVED BLOCKS 0123456789");
    // One more in block 0 only is too many.
    invertCodeword(*m, modules[static_cast<std::size_t>(4 * 9)]);
    // Codeword 36 is 4 * 9 + 0, the tenth error in block 0. The other three blocks stay at nine,
    // yet one block beyond its limit must fail the whole symbol.
    Decoder decoder;
    EXPECT_THROW(decoder.decode(m), std::exception);
}

TEST(QrDecoder, CorrectErrorsLeavesACleanBlockUnchanged) {
    Ref<BitMatrix> m = qrtest::qrModules("CLEAN", qrtest::qrOptions('M', 1));
    BitMatrixParser parser(m);
    ArrayRef<char> raw = parser.readCodewords();
    // Version 1-M is a single block of 26 codewords, 16 of data and 10 of error correction.
    auto blocks = DataBlock::getDataBlocks(raw, Version::getVersionForNumber(1), ErrorCorrectionLevel::M);
    ASSERT_EQ(blocks.size(), 1u);
    ArrayRef<char> codewords = blocks[0]->getCodewords();
    // Taken as a separate string because correctErrors works in place on the array.
    std::string before = qrtest::bytesOf(codewords);
    Decoder decoder;
    decoder.correctErrors(codewords, blocks[0]->getNumDataCodewords());
    EXPECT_EQ(qrtest::bytesOf(codewords), before);
    // One corrupted data codeword is repaired; the EC codewords keep what
    // was received.
    codewords[2] = static_cast<char>(codewords[2] ^ 0x5A);
    // Index 20 lies behind the 16 data codewords, so this error is in the error-correction part.
    // It still counts as an error to be located, making two in the block.
    codewords[20] = static_cast<char>(codewords[20] ^ 0x11);
    decoder.correctErrors(codewords, blocks[0]->getNumDataCodewords());
    std::string after = qrtest::bytesOf(codewords);
    EXPECT_EQ(after.substr(0, 16), before.substr(0, 16));
    EXPECT_EQ(after[20], static_cast<char>(before[20] ^ 0x11));
}

TEST(QrDecoder, SizeOfNoQrCodeFailsInTheParser) {
    Decoder decoder;
    try {
        // 22 is large enough but leaves 2 modulo 4, so it is the remainder that is refused.
        decoder.decode(Ref<BitMatrix>(new BitMatrix(22)));
        FAIL();
    } catch (const ReaderException& e) {
        EXPECT_STREQ(e.what(), "Dimension must be 1 mod 4 and >= 21");
    }
}

TEST(QrDecoder, RandomGridsNeverCrash) {
    // The fixed seed gives the same grids on every run, so a failure can be repeated.
    std::mt19937 gen(7151);
    Decoder decoder;
    int failures = 0;
    for (int iter = 0; iter < 300; ++iter) {
        int version = 1 + static_cast<int>(gen() % 40);
        // 17 + 4 * version is a legal size from 21 to 177, which gets each grid past the parser's
        // size check.
        int d = 17 + 4 * version;
        Ref<BitMatrix> m(new BitMatrix(d));
        for (int y = 0; y < d; ++y)
            for (int x = 0; x < d; ++x)
                if (gen() & 1u) m->set(x, y);
        try {
            decoder.decode(m);
        } catch (const std::exception&) {
            ++failures;
        }
    }
    // A random grid may by chance pass as a symbol, so not all 300 are required to fail.
    EXPECT_GT(failures, 250);
}

TEST(QrDecoder, DamagedRealSymbolsNeverCrash) {
    // Valid function patterns with random data regions: the format and
    // version are read, the rest is garbage of every kind.
    std::mt19937 gen(99);
    Decoder decoder;
    for (int version : {1, 3, 7, 12, 25, 40}) {
        Ref<BitMatrix> clean = qrtest::qrModules("x", qrtest::qrOptions('L', version));
        Ref<BitMatrix> pattern = Version::getVersionForNumber(version)->buildFunctionPattern();
        int d = clean->getWidth();
        for (int iter = 0; iter < 15; ++iter) {
            Ref<BitMatrix> m = clean->clone();
            int flips = 1 + static_cast<int>(gen() % 400);
            for (int k = 0; k < flips; ++k) {
                int x = static_cast<int>(gen() % static_cast<unsigned>(d));
                int y = static_cast<int>(gen() % static_cast<unsigned>(d));
                // A data module is flipped whenever it is drawn, a function module only one time
                // in eight. The extra random number is drawn only for function modules, so
                // reordering the condition would change the whole sequence. A module drawn twice
                // can flip back.
                if (!pattern->get(x, y) || (gen() % 8) == 0) m->flip(x, y);
            }
            // Few flips may stay within the correction capacity, so a result is as acceptable as a
            // standard exception. A result without a text object, or any other exception type,
            // fails the test.
            try {
                Ref<DecoderResult> r = decoder.decode(m);
                ASSERT_FALSE(r->getText().empty());
            } catch (const std::exception&) {
            }
        }
    }
}

}  // namespace qr_decoder_test
