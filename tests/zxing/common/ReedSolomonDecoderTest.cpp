#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/common/GenericGF.h"
#include "zxing/common/GenericGFPoly.h"
#include "zxing/common/ReedSolomonDecoder.h"
#include "zxing/common/ReedSolomonTestEncoder.h"

namespace common_reed_solomon_decoder_test {

using namespace zxing;

namespace {

struct RsCase {
    const char* name;
    Ref<GenericGF>* field;
    int primitive;
    int size;
    int generatorBase;
    int blockSize;
    int ecCount;
};

// Readable in test listings and failure messages.
void PrintTo(const RsCase& c, std::ostream* os) { *os << c.name; }

const RsCase kCases[] = {
    {"QR_26_10", &GenericGF::QR_CODE_FIELD_256, 0x11D, 256, 0, 26, 10},
    {"QR_100_28", &GenericGF::QR_CODE_FIELD_256, 0x11D, 256, 0, 100, 28},
    {"QR_255_30", &GenericGF::QR_CODE_FIELD_256, 0x11D, 256, 0, 255, 30},
    {"DataMatrix_8_5", &GenericGF::DATA_MATRIX_FIELD_256, 0x12D, 256, 1, 8, 5},
    {"DataMatrix_60_20", &GenericGF::DATA_MATRIX_FIELD_256, 0x12D, 256, 1, 60, 20},
    {"AztecData6_40_14", &GenericGF::AZTEC_DATA_6, 0x43, 64, 1, 40, 14},
    {"AztecData10_100_30", &GenericGF::AZTEC_DATA_10, 0x409, 1024, 1, 100, 30},
    {"AztecData12_300_40", &GenericGF::AZTEC_DATA_12, 0x1069, 4096, 1, 300, 40},
    {"AztecParam_7_5", &GenericGF::AZTEC_PARAM, 0x13, 16, 1, 7, 5},
    {"AztecParam_10_6", &GenericGF::AZTEC_PARAM, 0x13, 16, 1, 10, 6},
};

ArrayRef<int> toArray(const std::vector<int>& v) {
    ArrayRef<int> a(static_cast<int>(v.size()));
    for (int i = 0; i < a.size(); i++) a[i] = v[static_cast<std::size_t>(i)];
    return a;
}

std::vector<int> toVector(const ArrayRef<int>& a) { return std::vector<int>(a.values().begin(), a.values().end()); }

class ReedSolomonFields : public ::testing::TestWithParam<RsCase> {
protected:
    rstest::ReedSolomonTestEncoder encoder() const {
        const RsCase& c = GetParam();
        return rstest::ReedSolomonTestEncoder(c.primitive, c.size, c.generatorBase);
    }

    std::vector<int> randomCodeword(std::mt19937& rng) const {
        const RsCase& c = GetParam();
        std::uniform_int_distribution<int> value(0, c.size - 1);
        std::vector<int> data(static_cast<std::size_t>(c.blockSize - c.ecCount));
        for (int& d : data) d = value(rng);
        return encoder().encode(data, c.ecCount);
    }

    // Changes `count` distinct positions by non-zero amounts.
    static std::vector<int> corrupt(std::vector<int> block, int count, int size, std::mt19937& rng) {
        std::vector<int> positions(block.size());
        std::iota(positions.begin(), positions.end(), 0);
        std::shuffle(positions.begin(), positions.end(), rng);
        std::uniform_int_distribution<int> delta(1, size - 1);
        for (int i = 0; i < count; i++)
            block[static_cast<std::size_t>(positions[static_cast<std::size_t>(i)])] ^= delta(rng);
        return block;
    }
};

}  // namespace

TEST_P(ReedSolomonFields, EncoderMakesCodewords) {
    std::mt19937 rng(7);
    std::vector<int> cw = randomCodeword(rng);
    EXPECT_TRUE(encoder().isCodeword(cw, GetParam().ecCount));
    cw[0] ^= 1;
    EXPECT_FALSE(encoder().isCodeword(cw, GetParam().ecCount));
}

TEST_P(ReedSolomonFields, ValidBlockIsLeftUntouched) {
    const RsCase& c = GetParam();
    std::mt19937 rng(11);
    std::vector<int> cw = randomCodeword(rng);
    cw[0] = 0;  // a leading zero codeword must not shift positions
    cw = encoder().encode(std::vector<int>(cw.begin(), cw.end() - c.ecCount), c.ecCount);
    ArrayRef<int> received = toArray(cw);
    ReedSolomonDecoder decoder(*c.field);
    decoder.decode(received, c.ecCount);
    EXPECT_EQ(toVector(received), cw);
}

TEST_P(ReedSolomonFields, CorrectsUpToHalfTheCheckCodewords) {
    const RsCase& c = GetParam();
    const int t = c.ecCount / 2;
    std::mt19937 rng(20240 + static_cast<unsigned>(c.blockSize));
    ReedSolomonDecoder decoder(*c.field);
    std::vector<int> counts = {1, 2, t - 1, t};
    for (int errors : counts) {
        if (errors < 1 || errors > t) continue;
        for (int trial = 0; trial < 4; trial++) {
            std::vector<int> cw = randomCodeword(rng);
            ArrayRef<int> received = toArray(corrupt(cw, errors, c.size, rng));
            SCOPED_TRACE("errors " + std::to_string(errors) + " trial " + std::to_string(trial));
            ASSERT_NO_THROW(decoder.decode(received, c.ecCount));
            ASSERT_EQ(toVector(received), cw);
        }
    }
}

TEST_P(ReedSolomonFields, CorrectsErrorsAtBothEnds) {
    const RsCase& c = GetParam();
    std::mt19937 rng(5);
    std::vector<int> cw = randomCodeword(rng);
    std::vector<int> bad = cw;
    bad.front() ^= 1;
    bad.back() ^= c.size - 1;
    ArrayRef<int> received = toArray(bad);
    ReedSolomonDecoder(*c.field).decode(received, c.ecCount);
    EXPECT_EQ(toVector(received), cw);
}

// Beyond the capacity a decode either fails with ReedSolomonException or, when
// the received block happens to lie close to a codeword, yields that codeword
// (with an odd number of check codewords the locator may reach degree
// ceil(twoS / 2)). It never reports success for a block that is not a codeword.
TEST_P(ReedSolomonFields, BeyondCapacityNeverReportsFalseSuccess) {
    const RsCase& c = GetParam();
    const int t = c.ecCount / 2;
    std::mt19937 rng(99 + static_cast<unsigned>(c.ecCount));
    ReedSolomonDecoder decoder(*c.field);
    int failures = 0, runs = 0;
    for (int errors = t + 1; errors <= std::min(c.blockSize, t + 3); errors++) {
        for (int trial = 0; trial < 8; trial++) {
            std::vector<int> cw = randomCodeword(rng);
            std::vector<int> bad = corrupt(cw, errors, c.size, rng);
            ArrayRef<int> received = toArray(bad);
            runs++;
            try {
                decoder.decode(received, c.ecCount);
            } catch (const ReedSolomonException&) {
                failures++;
                continue;
            }
            std::vector<int> out = toVector(received);
            int changed = 0;
            for (std::size_t i = 0; i < out.size(); i++) changed += out[i] != bad[i];
            EXPECT_TRUE(encoder().isCodeword(out, c.ecCount)) << "errors " << errors;
            EXPECT_GE(changed, 1);
            EXPECT_LE(changed, c.ecCount - t);
        }
    }
    // Miscorrection is rare; nearly every run must fail.
    EXPECT_GE(failures * 10, runs * 9) << failures << " of " << runs;
}

// An error pattern whose syndromes vanish at the upper half of the syndrome
// points gives a syndrome polynomial of degree below twoS / 2: the Euclidean
// loop does not run and the locator is the constant 1. The block has more
// errors than the code corrects and must not be reported as error-free.
TEST_P(ReedSolomonFields, LowDegreeSyndromeIsReportedAsFailure) {
    const RsCase& c = GetParam();
    rstest::ReedSolomonTestEncoder enc = encoder();
    const int upper = c.ecCount - c.ecCount / 2;
    std::vector<int> pattern = enc.rootsPolynomial(c.ecCount / 2, upper);
    ASSERT_LT(pattern.size(), static_cast<std::size_t>(c.blockSize) + 1);
    int weight = 0;
    for (int v : pattern) weight += v != 0;
    ASSERT_GT(weight, c.ecCount / 2);

    std::mt19937 rng(3);
    std::vector<int> bad = randomCodeword(rng);
    for (std::size_t i = 0; i < pattern.size(); i++) bad[bad.size() - 1 - i] ^= pattern[pattern.size() - 1 - i];
    ArrayRef<int> received = toArray(bad);
    try {
        ReedSolomonDecoder(*c.field).decode(received, c.ecCount);
        FAIL() << "uncorrectable block reported as corrected";
    } catch (const ReedSolomonException& e) {
        EXPECT_STREQ(e.what(), "No error location found");
    }
    EXPECT_EQ(toVector(received), bad);
}

INSTANTIATE_TEST_SUITE_P(AllFields, ReedSolomonFields, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RsCase>& info) { return std::string(info.param.name); });

TEST(ReedSolomonDecoder, ErrorBeforeTheStartOfAShortBlock) {
    rstest::ReedSolomonTestEncoder enc(0x11D, 256, 0);
    std::vector<int> cw = enc.encode({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 10);
    // Syndromes of a single error at x^100, far before the 26-codeword block.
    std::vector<int> shift = enc.shiftedUnitError(100, 26, 10);
    for (std::size_t i = 0; i < cw.size(); i++) cw[i] ^= shift[i];
    ArrayRef<int> received = toArray(cw);
    try {
        ReedSolomonDecoder(GenericGF::QR_CODE_FIELD_256).decode(received, 10);
        FAIL();
    } catch (const ReedSolomonException& e) {
        EXPECT_STREQ(e.what(), "Bad error location");
    }
}

TEST(ReedSolomonDecoder, LocatorWithoutRootsInTheField) {
    GenericGF& f = *GenericGF::QR_CODE_FIELD_256;
    // x^2 + x + c has no root in GF(256) for some c; find one independently.
    rstest::ReedSolomonTestEncoder enc(0x11D, 256, 0);
    int c = 1;
    for (; c < 256; c++) {
        bool hasRoot = false;
        for (int x = 0; x < 256 && !hasRoot; x++) hasRoot = (enc.multiply(x, x) ^ x ^ c) == 0;
        if (!hasRoot) break;
    }
    ASSERT_LT(c, 256);
    ArrayRef<int> coefficients(3);
    coefficients[0] = 1;
    coefficients[1] = 1;
    coefficients[2] = c;
    Ref<GenericGFPoly> locator(new GenericGFPoly(f, coefficients));
    ReedSolomonDecoder decoder(GenericGF::QR_CODE_FIELD_256);
    try {
        decoder.findErrorLocations(locator);
        FAIL();
    } catch (const ReedSolomonException& e) {
        EXPECT_STREQ(e.what(), "Error locator degree does not match number of roots");
    }
    // A degree-one locator is answered without a search.
    ArrayRef<int> one(2);
    one[0] = 77;
    one[1] = 1;
    ArrayRef<int> loc = decoder.findErrorLocations(Ref<GenericGFPoly>(new GenericGFPoly(f, one)));
    ASSERT_EQ(loc.size(), 1);
    EXPECT_EQ(loc[0], 77);
}

TEST(ReedSolomonDecoder, RefusesValuesOutsideTheField) {
    rstest::ReedSolomonTestEncoder enc(0x13, 16, 1);
    std::vector<int> cw = enc.encode({3, 9}, 5);
    for (int badValue : {16, -1, 255}) {
        std::vector<int> bad = cw;
        bad[3] = badValue;
        ArrayRef<int> received = toArray(bad);
        EXPECT_THROW(ReedSolomonDecoder(GenericGF::AZTEC_PARAM).decode(received, 5), ReedSolomonException) << badValue;
        EXPECT_EQ(toVector(received), bad);
    }
    ArrayRef<int> none(0);
    EXPECT_THROW(ReedSolomonDecoder(GenericGF::AZTEC_PARAM).decode(none, 2), IllegalArgumentException);
    // More check codewords than the field has syndrome points.
    ArrayRef<int> received = toArray(std::vector<int>(16, 0));
    EXPECT_THROW(ReedSolomonDecoder(GenericGF::AZTEC_PARAM).decode(received, 16), ReedSolomonException);
}

// In a small field, random blocks beyond the capacity regularly produce a
// locator with all its roots whose corrections still do not give a codeword.
// Such a decode fails and hands the block back as it was received.
TEST(ReedSolomonDecoder, CorrectionThatGivesNoCodewordFailsAndRestoresTheBlock) {
    rstest::ReedSolomonTestEncoder enc(0x13, 16, 1);
    ReedSolomonDecoder decoder(GenericGF::AZTEC_PARAM);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> value(0, 15);
    std::uniform_int_distribution<int> position(0, 9);
    int seen = 0;
    for (int trial = 0; trial < 400; trial++) {
        std::vector<int> bad = enc.encode({value(rng), value(rng), value(rng), value(rng)}, 6);
        for (int e = 0; e < 4; e++) bad[static_cast<std::size_t>(position(rng))] ^= 1 + value(rng) % 15;
        ArrayRef<int> received = toArray(bad);
        try {
            decoder.decode(received, 6);
            EXPECT_TRUE(enc.isCodeword(toVector(received), 6));
        } catch (const ReedSolomonException& e) {
            if (std::string(e.what()) == "Correction does not give a codeword") {
                seen++;
                EXPECT_EQ(toVector(received), bad);
            }
        }
    }
    EXPECT_GT(seen, 0);
}

}  // namespace common_reed_solomon_decoder_test
