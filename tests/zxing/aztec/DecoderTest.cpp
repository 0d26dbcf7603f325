// The Aztec decoder: layer extraction, codeword correction and stuffing,
// and the character tables with their latches and shifts.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AztecTestUtil.h"
#include "zxing/aztec/decoder/Decoder.h"
#include "zxing/aztec/detector/Detector.h"
#include "zxing/common/Exception.h"
#include "zxing/common/ReedSolomonTestEncoder.h"

namespace aztec_decoder_test {

using namespace zxing;
using namespace zxing::aztec;
using namespace aztectest;

namespace {

// Builds a bit sequence most significant bit first.
class Bits {
public:
    Bits& put(int value, int n) {
        // Takes the low n bits of value: put(6, 5) appends 0, 0, 1, 1, 0. Returning the object
        // lets calls be chained.
        for (int i = n - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
        return *this;
    }
    std::vector<bool> bits;
};

std::string decodeStream(const Bits& b) { return Decoder::getEncodedData(b.bits)->getText(); }

// Writes a raw bit sequence into the data layers of an empty symbol grid,
// walking the layers as the symbol defines them (outermost first, each
// layer two modules deep, left side down, bottom right, right side up, top
// left). Compact symbols only: no reference grid to skip.
Ref<BitMatrix> placeCompact(int layers, const std::vector<bool>& raw) {
    const int size = 4 * layers + 11;
    Ref<BitMatrix> m(new BitMatrix(size, size));
    std::size_t n = 0;
    for (int i = 0; i < layers; i++) {
        // A layer holds 8 * rowSize bits, two deep on four sides. One layer has rowSize 13 and 104
        // bits; with two layers the outer has 17 and 136 bits, the inner 13 and 104, together 240.
        const int rowSize = (layers - i) * 4 + 9;
        const int low = 2 * i;
        const int high = size - 1 - low;
        auto put = [&](int x, int y, std::size_t at) {
            if (raw[at]) m->set(x, y);
        };
        for (int j = 0; j < rowSize; j++)
            for (int k = 0; k < 2; k++) {
                // The four sides are filled in step, each 2 * rowSize bits after the one before.
                // In a one-layer symbol j = 1, k = 0 puts bits 2, 28, 54 and 80 at (0, 1), (1,
                // 14), (14, 13) and (13, 0). The decoder has to read in this very order, so a
                // change here breaks the tests that use the grid.
                const std::size_t c = n + static_cast<std::size_t>(2 * j + k);
                const std::size_t r = static_cast<std::size_t>(rowSize);
                put(low + k, low + j, c);
                put(low + j, high - k, c + 2 * r);
                put(high - k, high - j, c + 4 * r);
                put(high - j, low + k, c + 6 * r);
            }
        // The next layer inwards starts after the bits of this one.
        n += static_cast<std::size_t>(8 * rowSize);
    }
    return m;
}

// A compact one-layer symbol (104 raw bits: 2 filler bits, then 17 six-bit
// codewords) holding the given data words, with correct check words.
Ref<AztecDetectorResult> compactOneLayer(const std::vector<int>& data, std::vector<int> flipWords = {}) {
    rstest::ReedSolomonTestEncoder rs(0x43, 64, 1);
    // Check words fill the symbol up to 17, so less data means more correction: 3 data words leave
    // 14 check words. The data words come first in the result.
    std::vector<int> words = rs.encode(data, 17 - static_cast<int>(data.size()));
    // The exclusive or turns over three of the six bits, so the word is wrong whatever its value
    // was. The index counts through data and check words alike.
    for (int w : flipWords) words[static_cast<std::size_t>(w)] ^= 0x2A;
    Bits b;
    // Two filler bits and 17 * 6 = 102 bits of codewords make the 104 bits of the layer.
    b.put(0, 2);
    for (int w : words) b.put(w, 6);
    // No bull's eye or mode message is drawn: the decoder is told the compact form, the number of
    // data words and the layer count directly. Corner points are left empty.
    return Ref<AztecDetectorResult>(new AztecDetectorResult(placeCompact(1, b.bits), ArrayRef<Ref<ResultPoint>>(0),
                                                            true, static_cast<int>(data.size()), 1));
}

std::string rawBitsOf(const Ref<DecoderResult>& r) {
    std::string s;
    // The raw bytes of a result hold one corrected bit per element, not eight, so each becomes one
    // digit.
    for (int i = 0; i < r->getRawBytes().size(); i++) s.push_back(r->getRawBytes()[i] ? '1' : '0');
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Character tables

struct StreamCase {
    const char* name;
    std::vector<std::pair<int, int>> codes;  // (value, bits)
    std::string text;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class AztecCharacterStream : public ::testing::TestWithParam<StreamCase> {};

// Feeds the codes straight to the character stage, with no grid or correction before it. A stream
// starts in the UPPER table, where 2 is A and 9 is H.
TEST_P(AztecCharacterStream, Decodes) {
    Bits b;
    for (auto [value, n] : GetParam().codes) b.put(value, n);
    EXPECT_EQ(decodeStream(b), GetParam().text);
}

std::string binaryRun(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s.push_back(static_cast<char>(0x80 + i));
    return s;
}

std::vector<std::pair<int, int>> binaryCodes(int n, bool longForm) {
    std::vector<std::pair<int, int>> c{{31, 5}};  // B/S from UPPER
    // The long form has a zero in the five-bit length, then eleven bits holding the length less
    // 31: a run of 31 is written as 0 and a run of 40 as 9.
    if (longForm) {
        c.push_back({0, 5});
        c.push_back({n - 31, 11});
    } else {
        c.push_back({n, 5});
    }
    for (int i = 0; i < n; i++) c.push_back({0x80 + i, 8});
    // A letter after the bytes shows that the run ended at the right bit and that the table from
    // before the shift is back.
    c.push_back({3, 5});  // back in UPPER: 'B'
    return c;
}

// Codes are five bits wide except in DIGIT, where they are four, so staying in a wrong table also
// misreads the boundaries that follow. In DigitLatch 30 switches to DIGIT, 2 and 11 are 0 and 9,
// then come comma, full stop and space, 14 switches back and the five-bit 2 is A. The last three
// cases end in the middle of a code, a binary run and a length field; what was read before the
// break must be kept without an exception.
INSTANTIATE_TEST_SUITE_P(
    Tables, AztecCharacterStream,
    ::testing::Values(
        StreamCase{"UpperHello", {{9, 5}, {6, 5}, {13, 5}, {13, 5}, {16, 5}}, "HELLO"},
        StreamCase{"PunctShiftReturnsToUpper", {{2, 5}, {0, 5}, {4, 5}, {3, 5}}, "A, B"},
        StreamCase{"UpperShiftFromLower", {{28, 5}, {2, 5}, {28, 5}, {2, 5}, {3, 5}}, "aAb"},
        StreamCase{"LowerLatchAndSpace", {{28, 5}, {2, 5}, {1, 5}, {27, 5}}, "a z"},
        StreamCase{"DigitLatch", {{30, 5}, {2, 4}, {11, 4}, {12, 4}, {13, 4}, {1, 4}, {14, 4}, {2, 5}}, "09,. A"},
        StreamCase{"MixedControlsAndSymbols",
                   {{29, 5}, {2, 5}, {14, 5}, {15, 5}, {20, 5}, {21, 5}, {27, 5}},
                   std::string("\x01\x0d\x1b@\\\x7f")},
        StreamCase{"PunctLatchFromMixed", {{29, 5}, {30, 5}, {6, 5}, {2, 5}, {31, 5}, {2, 5}}, "!\r\nA"},
        StreamCase{"FlgAddsNothing", {{0, 5}, {0, 5}, {2, 5}}, "A"},
        StreamCase{"ShortBinaryRun", binaryCodes(3, false), binaryRun(3) + "B"},
        StreamCase{"LongBinaryRunOf31", binaryCodes(31, true), binaryRun(31) + "B"},
        StreamCase{"LongBinaryRunOf40", binaryCodes(40, true), binaryRun(40) + "B"},
        // Binary shift from MIXED returns to MIXED after its bytes.
        StreamCase{"BinaryShiftReturnsToMixed", {{29, 5}, {31, 5}, {1, 5}, {0x41, 8}, {20, 5}}, "A@"},
        // U/S from DIGIT, then B/S: back to UPPER after the bytes, not DIGIT.
        StreamCase{"BinaryShiftAfterUpperShiftFromDigit", {{30, 5}, {15, 4}, {31, 5}, {1, 5}, {0x7A, 8}, {2, 5}}, "zA"},
        StreamCase{"TrailingBitsIgnored", {{2, 5}, {1, 3}}, "A"},
        StreamCase{"BinaryRunCutShortKeepsWhatCame", {{31, 5}, {4, 5}, {0x61, 8}, {0x62, 8}}, "ab"},
        StreamCase{"LengthFieldCutShort", {{2, 5}, {31, 5}, {0, 5}, {1, 6}}, "A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AztecDecoderTables, LookUps) {
    EXPECT_EQ(Decoder::getTable('L'), Decoder::LOWER);
    EXPECT_EQ(Decoder::getTable('P'), Decoder::PUNCT);
    EXPECT_EQ(Decoder::getTable('M'), Decoder::MIXED);
    EXPECT_EQ(Decoder::getTable('D'), Decoder::DIGIT);
    EXPECT_EQ(Decoder::getTable('B'), Decoder::BINARY);
    EXPECT_EQ(Decoder::getTable('U'), Decoder::UPPER);
    // A letter that names no table falls back to UPPER.
    EXPECT_EQ(Decoder::getTable('?'), Decoder::UPPER);
    // Entries are strings, not single characters: one code may stand for two characters, or carry
    // the name of a latch or shift starting with CTRL_. BINARY has no table of characters and
    // gives an empty string.
    EXPECT_STREQ(Decoder::getCharacter(Decoder::PUNCT, 2), "\r\n");
    EXPECT_STREQ(Decoder::getCharacter(Decoder::DIGIT, 15), "CTRL_US");
    EXPECT_STREQ(Decoder::getCharacter(Decoder::BINARY, 5), "");
    std::vector<bool> bits{true, false, true, true};
    // Reads the bits 0, 1, 1 from index 1, most significant first, which makes 3. A length of 0
    // reads nothing and gives 0.
    EXPECT_EQ(Decoder::readCode(bits, 1, 3), 3);
    EXPECT_EQ(Decoder::readCode(bits, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// Codewords, correction and stuffing

TEST(AztecDecoderCodewords, StuffedWordsExpandToEqualBits) {
    // 1 is five 0 bits, 62 five 1 bits; other words give their six bits.
    Decoder decoder;
    // A word of five equal bits ends in an opposite filler bit, which is dropped on reading:
    // 000001 gives 00000 and 111110 gives 11111. Three words therefore give 5 + 5 + 6 = 16 bits
    // and not 18.
    Ref<DecoderResult> r = decoder.decode(compactOneLayer({1, 62, 0x15}));
    EXPECT_EQ(decoder.getCodewordSize(), 6);
    EXPECT_EQ(rawBitsOf(r),
              "00000"
              "11111"
              "010101");
}

TEST(AztecDecoderCodewords, CorrectsErrorsWithinCapacity) {
    Decoder decoder;
    // 17 words, 3 data: 14 check words repair up to 7 wrong words.
    Ref<DecoderResult> r = decoder.decode(compactOneLayer({9 << 1, 0x15, 0x2A}, {0, 4, 7, 9, 11, 13, 16}));
    // Of the seven wrong words just word 0 is a data word, the others are check words; the first
    // line below, 9 << 1 as 010010, shows that it was repaired.
    EXPECT_EQ(rawBitsOf(r),
              "010010"
              "010101"
              "101010");
}

TEST(AztecDecoderCodewords, AllZeroOrAllOneDataWordFails) {
    // Stuffing keeps six equal bits from occurring in a data word. The check words are computed
    // for the bad word, so correction has nothing to object to and the failure comes from the step
    // after it, which the exact message confirms.
    for (int bad : {0, 63}) {
        Decoder decoder;
        try {
            decoder.decode(compactOneLayer({0x15, bad}));
            FAIL() << bad;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "dataWord exception") << bad;
        }
    }
}

TEST(AztecDecoderCodewords, TooManyWrongWordsFail) {
    Decoder decoder;
    // With 4 data words there are 13 check words, enough to repair 6 wrong words; 12 are wrong
    // here.
    std::vector<int> flips;
    for (int i = 0; i < 12; i++) flips.push_back(i);
    EXPECT_THROW(decoder.decode(compactOneLayer({0x15, 0x2A, 0x33, 0x0C}, flips)), FormatException);
}

TEST(AztecDecoderCodewords, MoreDataWordsThanTheSymbolHoldsFail) {
    Ref<AztecDetectorResult> ok = compactOneLayer({0x15});
    Decoder decoder;
    // The grid is a valid one; just the declared number of data words, 18, is more than the 17
    // words one compact layer holds.
    Ref<AztecDetectorResult> tooMany(new AztecDetectorResult(ok->getBits(), ok->getPoints(), true, 18, 1));
    EXPECT_THROW(decoder.decode(tooMany), FormatException);
}

TEST(AztecDecoderCodewords, ImpossibleLayerCountOrSmallGridFail) {
    // The cases below share this one-layer grid and change the compact flag and the layer count
    // that are declared for it.
    Ref<AztecDetectorResult> ok = compactOneLayer({0x15});
    Decoder decoder;
    // A compact symbol has at most 4 layers; a full-range one at most 32.
    EXPECT_THROW(
        decoder.decode(Ref<AztecDetectorResult>(new AztecDetectorResult(ok->getBits(), ok->getPoints(), true, 1, 5))),
        FormatException);
    EXPECT_THROW(
        decoder.decode(Ref<AztecDetectorResult>(new AztecDetectorResult(ok->getBits(), ok->getPoints(), false, 1, 33))),
        FormatException);
    // A 15-module grid cannot hold two compact layers.
    EXPECT_THROW(
        decoder.decode(Ref<AztecDetectorResult>(new AztecDetectorResult(ok->getBits(), ok->getPoints(), true, 1, 2))),
        FormatException);
}

TEST(AztecDecoderLayers, RawBitCountsFollowTheLayers) {
    // A compact 1-layer symbol has 104 raw bits; 17 six-bit words skip 2.
    Ref<AztecDetectorResult> one = compactOneLayer({0x15});
    Decoder decoder;
    // Decoding comes first, because extractBits is given the grid alone, without the layer count
    // or the compact flag. The count it returns includes the two filler bits in front of the 102
    // codeword bits.
    decoder.decode(one);
    EXPECT_EQ(decoder.extractBits(one->getBits()).size(), 104u);
}

struct LayerCase {
    // The size asked of Zint: 1 to 4 are compact, and from 5 on the symbol is a full one with four
    // layers fewer than this number.
    int zintSize;
    bool compact;
    int layers;
    int codewordSize;
    // Modules per side, with the reference grid lines counted in. Full symbols have 4 * layers +
    // 14 modules without the lines: 5 layers make 34, and three lines each way bring them to 37.
    int matrixSize;
};

void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << (c.compact ? "compact " : "full ") << c.layers << " layers";
}

class AztecCodewordSize : public ::testing::TestWithParam<LayerCase> {};

// Zint's module matrix read back: the detector finds the layer count and
// the decoder picks its codeword size and field, and the reference grid is
// skipped on full-range symbols.
TEST_P(AztecCodewordSize, ByLayerCount) {
    const LayerCase c = GetParam();
    const std::string data = "LAYERS " + std::to_string(c.layers);
    zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::Aztec, data, aztecOptions(3, c.zintSize));
    EXPECT_EQ(s.modulesWide, c.matrixSize);
    Ref<BinaryBitmap> bitmap = bitmapOf(s.image);
    Detector detector(bitmap->getBlackMatrix());
    Ref<AztecDetectorResult> found = detector.detect(false);
    EXPECT_EQ(found->isCompact(), c.compact);
    EXPECT_EQ(found->getNBLayers(), c.layers);
    EXPECT_EQ(found->getBits()->getWidth(), c.matrixSize);
    // The sampled grid is Zint's matrix module for module.
    Ref<BitMatrix> zint = toModuleMatrix(s);
    // Differing modules are counted and checked once, so a bad sampling reports one number and not
    // thousands of failures.
    int differences = 0;
    for (int y = 0; y < c.matrixSize; y++)
        for (int x = 0; x < c.matrixSize; x++) differences += found->getBits()->get(x, y) != zint->get(x, y);
    EXPECT_EQ(differences, 0);

    // Decodes the grid the detector sampled, so the text also proves the layer and data word
    // counts read from the mode message.
    Decoder decoder;
    EXPECT_EQ(decoder.decode(found)->getText()->getText(), data);
    EXPECT_EQ(decoder.getCodewordSize(), c.codewordSize);
}

// The cases sit on both sides of each change of codeword size: 6 bits up to 2 layers, 8 bits from
// 3 to 8, 10 bits from 9 to 22 and 12 bits from 23. The sizes in the last column also cover
// symbols with different numbers of grid lines.
INSTANTIATE_TEST_SUITE_P(
    Layers, AztecCodewordSize,
    ::testing::Values(LayerCase{1, true, 1, 6, 15}, LayerCase{2, true, 2, 6, 19}, LayerCase{3, true, 3, 8, 23},
                      LayerCase{4, true, 4, 8, 27}, LayerCase{5, false, 1, 6, 19}, LayerCase{6, false, 2, 6, 23},
                      LayerCase{7, false, 3, 8, 27}, LayerCase{8, false, 4, 8, 31}, LayerCase{9, false, 5, 8, 37},
                      LayerCase{12, false, 8, 8, 49}, LayerCase{13, false, 9, 10, 53}, LayerCase{16, false, 12, 10, 67},
                      LayerCase{26, false, 22, 10, 109}, LayerCase{27, false, 23, 12, 113},
                      LayerCase{31, false, 27, 12, 131}, LayerCase{36, false, 32, 12, 151}),
    [](const auto& info) {
        return std::string(info.param.compact ? "Compact" : "Full") + std::to_string(info.param.layers);
    });

TEST(AztecDecoderLayers, RemoveDashedLinesDropsTheReferenceGrid) {
    // 37 modules: grid lines at 18 (the centre), 2 and 34.
    Ref<BitMatrix> m(new BitMatrix(37, 37));
    for (int i = 0; i < 37; i++) {
        m->set(i, 18);
        m->set(18, i);
        m->set(2, i);
    }
    // The one module that belongs to the data. It lies past the lines at 2 and before those at 18,
    // so one column and one row vanish before it and it moves to (4, 6).
    m->set(5, 7);
    Ref<BitMatrix> out = Decoder::removeDashedLines(m);
    // Three of the 37 rows and three of the columns go, which leaves 34. The lines at 34 and the
    // row at 2 were left unset above, but they are dropped by position as well.
    ASSERT_EQ(out->getWidth(), 34);
    ASSERT_EQ(out->getHeight(), 34);
    int set = 0;
    for (int y = 0; y < 34; y++)
        for (int x = 0; x < 34; x++) set += out->get(x, y);
    EXPECT_EQ(set, 1);
    EXPECT_TRUE(out->get(4, 6));
}

// ---------------------------------------------------------------------------
// Arbitrary input

TEST(AztecDecoderRobustness, RandomGridsAndStreamsOnlyThrowTheExceptionFamily) {
    // A fixed seed gives the same sequence of grids and streams on each run, so a failure can be
    // repeated.
    std::mt19937 rng(11);
    for (int i = 0; i < 300; i++) {
        const bool compact = rng() % 2 == 0;
        const int layers = 1 + static_cast<int>(rng() % (compact ? 4 : 12));
        const int base = 4 * layers + 14;
        // The side that the layer count calls for, with the grid lines of full symbols added: 5
        // full layers give 34 + 1 + 2 * (16 / 15) = 37, and 12 give 62 + 1 + 2 * (30 / 15) = 67.
        // The grid is then made two modules larger, so it is big enough for the layers.
        const int size = compact ? 4 * layers + 11 : base + 1 + 2 * ((base / 2 - 1) / 15);
        Ref<BitMatrix> m(new BitMatrix(size + 2, size + 2));
        for (int y = 0; y < size + 2; y++)
            for (int x = 0; x < size + 2; x++)
                if (rng() % 2) m->set(x, y);
        // Between 1 and 400, which is often more than the symbol holds, so the refusal of bad
        // counts is exercised along with failed corrections.
        const int dataWords = 1 + static_cast<int>(rng() % 400);
        Decoder decoder;
        // Decoding noise may succeed or throw from the library's own exception family. Another
        // exception type is not caught here and fails the test.
        try {
            decoder.decode(Ref<AztecDetectorResult>(
                new AztecDetectorResult(m, ArrayRef<Ref<ResultPoint>>(0), compact, dataWords, layers)));
        } catch (const Exception&) {
        }
        // From 0 to 599 bits, so an empty stream and streams that break off inside a code can
        // occur.
        std::vector<bool> stream(rng() % 600);
        for (std::size_t b = 0; b < stream.size(); b++) stream[b] = rng() % 2 != 0;
        // The character stage has to return a string object for random bits too, even if there is
        // no text in it; a null reference fails.
        EXPECT_FALSE(Decoder::getEncodedData(stream).empty());
    }
}

}  // namespace aztec_decoder_test
