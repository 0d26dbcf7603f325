// GF(929) arithmetic, its polynomials and Reed-Solomon correction against the
// test encoder.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Pdf417TestEncoder.h"
#include "zxing/common/Exception.h"
#include "zxing/pdf417/decoder/ec/ErrorCorrection.h"
#include "zxing/pdf417/decoder/ec/ModulusGF.h"
#include "zxing/pdf417/decoder/ec/ModulusPoly.h"

namespace pdf417_error_correction_test {

using namespace zxing;
using namespace zxing::pdf417::decoder::ec;

namespace {

// Wraps the values in a new array. ErrorCorrection::decode writes its corrections into that array,
// so the tests compare received->values afterwards.
ArrayRef<int> arr(const std::vector<int>& v) { return ArrayRef<int>(new Array<int>(v)); }

// A valid codeword word: length descriptor, data, error correction.
std::vector<int> codewordWord(int dataCount, int level, std::mt19937& rng) {
    // Data values stop at 899 because the codewords from 900 up are mode codewords, although the
    // field itself runs to 928.
    std::uniform_int_distribution<int> value(0, 899);
    // The braces make a vector with one element, the length descriptor. Parentheses would make
    // dataCount zeros instead.
    std::vector<int> data{dataCount};
    for (int i = 1; i < dataCount; ++i) data.push_back(value(rng));
    // Level n adds 2 << n codewords, so 30 data codewords at level 2 give a word of 38.
    const std::vector<int> ec = pdf417test::ecCodewords(data, level);
    data.insert(data.end(), ec.begin(), ec.end());
    return data;
}

}  // namespace

TEST(ModulusGFTest, FieldArithmetic) {
    ModulusGF& f = ModulusGF::PDF417_GF;
    EXPECT_EQ(f.getSize(), 929);
    EXPECT_EQ(f.multiply(0, 5), 0);
    EXPECT_EQ(f.multiply(5, 0), 0);
    // A negative operand yields 0 here and is not reduced modulo 929.
    EXPECT_EQ(f.multiply(-3, 5), 0);
    EXPECT_EQ(f.inverse(1), 1);
    // Every nonzero element to the power 928 is 1 modulo 929, so the inverse of 3 is 3^927.
    EXPECT_EQ(f.inverse(3), f.exp(927));
    EXPECT_EQ(f.multiply(3, f.inverse(3)), 1);
    for (int a = 1; a < 929; a += 37) EXPECT_EQ(f.multiply(a, f.inverse(a)), 1) << a;
    // 2 - 5 = -3, which wraps to 929 - 3 = 926.
    EXPECT_EQ(f.subtract(2, 5), 926);
    // Zero is no power of the generator, so it has neither a logarithm nor an inverse.
    EXPECT_THROW(f.log(0), IllegalArgumentException);
    EXPECT_THROW(f.inverse(0), IllegalArgumentException);
    EXPECT_THROW(f.buildMonomial(-1, 1), IllegalArgumentException);
}

TEST(ModulusGFTest, PolynomialNormalisationAndEvaluation) {
    ModulusGF& f = ModulusGF::PDF417_GF;
    // Coefficients run from the highest power down and leading zeros are dropped, so this is 5x +
    // 1, of degree 1, with the value 11 at x = 2.
    Ref<ModulusPoly> p(new ModulusPoly(f, arr({0, 0, 5, 1})));
    EXPECT_EQ(p->getDegree(), 1);
    EXPECT_EQ(p->getCoefficient(1), 5);
    EXPECT_EQ(p->evaluateAt(0), 1);
    EXPECT_EQ(p->evaluateAt(1), 6);
    EXPECT_EQ(p->evaluateAt(2), 11);
    // An array of zeros collapses to the zero polynomial, whose degree is reported as 0. An empty
    // array is refused.
    Ref<ModulusPoly> z(new ModulusPoly(f, arr({0, 0})));
    EXPECT_TRUE(z->isZero());
    EXPECT_EQ(z->getDegree(), 0);
    EXPECT_THROW(ModulusPoly(f, arr({})), IllegalArgumentException);
    // (x + 2)(x + 3) = x^2 + 5x + 6, divided back by (x + 3).
    Ref<ModulusPoly> a(new ModulusPoly(f, arr({1, 2}))), b(new ModulusPoly(f, arr({1, 3})));
    Ref<ModulusPoly> prod = a->multiply(b);
    EXPECT_EQ(prod->getCoefficients()->values, (std::vector<int>{1, 5, 6}));
    auto qr = prod->divide(b);
    EXPECT_EQ(qr.first->getCoefficients()->values, (std::vector<int>{1, 2}));
    EXPECT_TRUE(qr.second->isZero());
    EXPECT_TRUE(prod->subtract(prod)->isZero());
    EXPECT_THROW(prod->divide(f.getZero()), IllegalArgumentException);
    // This field has the same modulus and generator as PDF417_GF but is a separate object. Equal
    // parameters are not enough: both polynomials must belong to the same field object.
    ModulusGF other(929, 3);
    EXPECT_THROW(a->add(Ref<ModulusPoly>(new ModulusPoly(other, arr({1})))), IllegalArgumentException);
}

TEST(ErrorCorrectionTest, CleanWordIsLeftUnchanged) {
    std::mt19937 rng(1);
    std::vector<int> word = codewordWord(20, 2, rng);
    ArrayRef<int> received = arr(word);
    Ref<ErrorCorrection> ec(new ErrorCorrection());
    // The second argument is the number of error-correction codewords, 2 << 2 = 8 for level 2, and
    // the result is the number of corrected errors.
    EXPECT_EQ(ec->decode(received, 8, ArrayRef<int>(0)), 0);
    EXPECT_EQ(received->values, word);
    // With no error-correction codewords there is nothing to check the word against, so it counts
    // as free of errors.
    EXPECT_EQ(ec->decode(received, 0, ArrayRef<int>(0)), 0);
}

// The errors in the table are the full capacity, half of the 2 << level codewords: level 3 has 16
// and corrects 8.
struct CorrectionCase {
    int level;
    int errors;
};

void PrintTo(const CorrectionCase& c, std::ostream* os) { *os << "level " << c.level << ", " << c.errors << " errors"; }

class ErrorCorrectionCapacityTest : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(ErrorCorrectionCapacityTest, CorrectsUpToHalfTheEcCodewords) {
    const CorrectionCase c = GetParam();
    // The seed depends on the case, so each case gets its own word and damage, and a rerun repeats
    // them.
    std::mt19937 rng(static_cast<uint32_t>(c.level * 100 + c.errors));
    const std::vector<int> word = codewordWord(30, c.level, rng);
    std::vector<int> damaged = word;
    std::vector<int> positions(word.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int>(i);
    // Taking the first entries of a shuffled index list gives distinct positions, so the damage is
    // exactly c.errors codewords and the returned count can be compared with it.
    std::shuffle(positions.begin(), positions.end(), rng);
    for (int i = 0; i < c.errors; ++i) {
        int& v = damaged[static_cast<std::size_t>(positions[static_cast<std::size_t>(i)])];
        // The offset is 1 to 927 modulo 929, so the value changes in every case and stays inside
        // the field; 928 with offset 1 becomes 0.
        v = (v + 1 + static_cast<int>(rng() % 927)) % 929;
    }
    ArrayRef<int> received = arr(damaged);
    Ref<ErrorCorrection> ec(new ErrorCorrection());
    // Erasure positions take no part.
    EXPECT_EQ(ec->decode(received, 2 << c.level, arr({0, 1, 2})), c.errors);
    EXPECT_EQ(received->values, word);
}

INSTANTIATE_TEST_SUITE_P(Levels, ErrorCorrectionCapacityTest,
                         ::testing::Values(CorrectionCase{0, 1}, CorrectionCase{1, 2}, CorrectionCase{2, 4},
                                           CorrectionCase{3, 8}, CorrectionCase{5, 32}, CorrectionCase{8, 256}),
                         [](const ::testing::TestParamInfo<CorrectionCase>& i) {
                             // Test names may hold only letters, digits and underscores, hence
                             // "Level2Errors4" and not the text from PrintTo.
                             return "Level" + std::to_string(i.param.level) + "Errors" + std::to_string(i.param.errors);
                         });

TEST(ErrorCorrectionTest, TooManyErrorsFailInTheExceptionFamily) {
    std::mt19937 rng(5);
    const std::vector<int> word = codewordWord(30, 2, rng);
    int failures = 0;
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<int> damaged = word;
        // Twelve positions are hit, three times the capacity of 4. The offsets 0 to 33 are below
        // 38, so no position repeats, though a random value may happen to equal the old one.
        for (int i = 0; i < 12; ++i) damaged[static_cast<std::size_t>((i * 3 + trial) % 38)] = static_cast<int>(rng() % 929);
        ArrayRef<int> received = arr(damaged);
        Ref<ErrorCorrection> ec(new ErrorCorrection());
        try {
            // Beyond the capacity a word can lie close enough to a different valid word and be
            // "corrected" to that one without an exception, so not every trial has to throw.
            ec->decode(received, 8, ArrayRef<int>(0));
        } catch (const zxing::Exception&) {
            ++failures;
        }
    }
    // At least 11 of the 20 trials must be refused.
    EXPECT_GT(failures, 10);
}

TEST(ErrorCorrectionTest, CodewordsOutsideTheFieldAreRefused) {
    ArrayRef<int> received = arr({5, 1, 2, 3, -7, 10, 11});
    Ref<ErrorCorrection> ec(new ErrorCorrection());
    EXPECT_THROW(ec->decode(received, 2, ArrayRef<int>(0)), ReedSolomonException);
    // 929 is one past the largest field element. It is refused, not reduced to 0.
    received = arr({5, 1, 2, 3, 929, 10, 11});
    EXPECT_THROW(ec->decode(received, 2, ArrayRef<int>(0)), ReedSolomonException);
}

}  // namespace pdf417_error_correction_test
