/*
 * Finds and repairs wrong codewords of a block in place, using arithmetic in a finite field.
 * decode first evaluates the block at twoS consecutive powers of alpha, and returns at once if all
 * these syndromes are zero. Otherwise the Euclidean algorithm turns them into a locator, whose
 * roots give the error positions, and an evaluator, which gives the value to XOR in at each
 * position. A final check on the syndromes undoes the correction and throws if the result is not a
 * codeword. Each step consumes the result of the one before, so their order is fixed.
 */
#include "zxing/common/ReedSolomonDecoder.h"

#include <cstdint>
#include <vector>

#include "zxing/common/Exception.h"

namespace zxing {

namespace {

// S_i = received(alpha^(i + b)) for i = 0 .. twoS - 1, stored as coefficient
// twoS - 1 - i. Horner's rule run for all points at once: the independent
// chains keep the table look-ups from waiting on one another. Returns whether
// every syndrome is zero.
bool computeSyndromes(GenericGF& field, const ArrayRef<int>& received, int twoS, ArrayRef<int>& syndromes) {
    std::vector<int> points(static_cast<std::size_t>(twoS));
    std::vector<int> values(static_cast<std::size_t>(twoS), 0);
    for (int i = 0; i < twoS; i++) points[static_cast<std::size_t>(i)] = field.exp(i + field.getGeneratorBase());
    const std::vector<int>& codewords = received.values();
    for (int c : codewords) {
        // Addition in the field is XOR. After the last pass the first codeword has been multiplied
        // most often, so it carries the highest power, size - 1; decode uses this to turn a
        // location into an index.
        for (std::size_t i = 0; i < values.size(); i++) values[i] = field.multiply(points[i], values[i]) ^ c;
    }
    bool noError = true;
    for (int i = 0; i < twoS; i++) {
        syndromes[twoS - 1 - i] = values[static_cast<std::size_t>(i)];
        if (values[static_cast<std::size_t>(i)] != 0) noError = false;
    }
    return noError;
}

}  // namespace

ReedSolomonDecoder::ReedSolomonDecoder(Ref<GenericGF> fld) : field(fld) {}

ReedSolomonDecoder::~ReedSolomonDecoder() = default;

void ReedSolomonDecoder::decode(ArrayRef<int> received, int twoS) {
    // A codeword outside the field, or a syndrome point beyond the power
    // table, would index past the field's tables.
    if (received.size() == 0) throw IllegalArgumentException("need coefficients");
    const int fieldSize = field->getSize();
    // The largest exponent looked up is twoS - 1 + base: with field size 256 and base 0, twoS may
    // reach 256. A twoS of 0 passes, and decode then returns early because there is no syndrome to
    // be non-zero.
    if (twoS < 0 || (twoS > 0 && twoS - 1 + field->getGeneratorBase() >= fieldSize)) {
        throw ReedSolomonException("Too many error-correction codewords");
    }
    for (int i = 0; i < received.size(); i++) {
        if (received[i] < 0 || received[i] >= fieldSize) throw ReedSolomonException("Codeword outside the field");
    }

    ArrayRef<int> syndromeCoefficients(twoS);
    if (computeSyndromes(*field, received, twoS, syndromeCoefficients)) return;

    Ref<GenericGFPoly> syndrome(new GenericGFPoly(*field, syndromeCoefficients));
    // The first argument is x^twoS, whose degree is above that of the syndrome polynomial, at most
    // twoS - 1.
    std::vector<Ref<GenericGFPoly>> sigmaOmega = runEuclideanAlgorithm(field->buildMonomial(twoS, 1), syndrome, twoS);
    Ref<GenericGFPoly> sigma = sigmaOmega[0];
    Ref<GenericGFPoly> omega = sigmaOmega[1];
    ArrayRef<int> errorLocations = findErrorLocations(sigma);
    // Non-zero syndromes need at least one correction; a locator without
    // roots (sigma = 1) means the block is beyond repair, not error-free.
    if (errorLocations.size() == 0) throw ReedSolomonException("No error location found");
    ArrayRef<int> errorMagnitudes = findErrorMagnitudes(omega, errorLocations);
    for (int i = 0; i < errorLocations.size(); i++) {
        // The logarithm is the power counted from the block's end: in a block of 10, location
        // alpha^2 is index 7.
        int position = received.size() - 1 - field->log(errorLocations[i]);
        // A block may be shorter than the field allows, so a root can name a power it does not
        // have: log 12 in a block of 10 gives -3.
        if (position < 0) throw ReedSolomonException("Bad error location");
        received[position] = GenericGF::addOrSubtract(received[position], errorMagnitudes[i]);
    }

    // Beyond the correction capacity the locator and evaluator can describe a
    // change that does not produce a codeword; such a block is not corrected,
    // and it is handed back as it was received. The corrected syndromes are
    // S_i + sum of e_j * X_j^(i + b), which is all zero exactly for a codeword.
    const int base = field->getGeneratorBase();
    for (int i = 0; i < twoS; i++) {
        // Starts from the syndrome of the block as received and adds each correction's share, so
        // the block itself need not be evaluated again.
        int corrected = syndromeCoefficients[twoS - 1 - i];
        for (int j = 0; j < errorLocations.size(); j++) {
            // Exponents repeat after fieldSize - 1, because alpha to that power is 1: with size
            // 256, log 100 and i + base = 3, 300 becomes 45. The product is 64-bit to leave room
            // for large fields.
            const int power =
                static_cast<int>(static_cast<int64_t>(field->log(errorLocations[j])) * (i + base) % (fieldSize - 1));
            corrected ^= field->multiply(errorMagnitudes[j], field->exp(power));
        }
        if (corrected != 0) {
            // XOR is its own inverse, so applying the same magnitudes again restores the received
            // values.
            for (int j = 0; j < errorLocations.size(); j++) {
                const int position = received.size() - 1 - field->log(errorLocations[j]);
                received[position] = GenericGF::addOrSubtract(received[position], errorMagnitudes[j]);
            }
            throw ReedSolomonException("Correction does not give a codeword");
        }
    }
}

// Divides repeatedly while updating t, so that each remainder r equals t times the syndrome
// polynomial modulo x^R. Once r is short enough, t is the locator and r the evaluator, both up to
// one common constant factor.
std::vector<Ref<GenericGFPoly>> ReedSolomonDecoder::runEuclideanAlgorithm(Ref<GenericGFPoly> a, Ref<GenericGFPoly> b,
                                                                          int R) {
    if (a->getDegree() < b->getDegree()) {
        Ref<GenericGFPoly> tmp = a;
        a = b;
        b = tmp;
    }

    Ref<GenericGFPoly> rLast(a);
    Ref<GenericGFPoly> r(b);
    Ref<GenericGFPoly> tLast(field->getZero());
    Ref<GenericGFPoly> t(field->getOne());

    // Stops at half the number of check codewords, the limit of what can be corrected: for R = 10
    // the remainder ends at degree 4 or less and t at degree 5 or less.
    while (r->getDegree() >= R / 2) {
        Ref<GenericGFPoly> rLastLast(rLast);
        Ref<GenericGFPoly> tLastLast(tLast);
        rLast = r;
        tLast = t;

        // A zero divisor has no leading term to invert.
        if (rLast->isZero()) throw ReedSolomonException("r_{i-1} was zero");
        r = rLastLast;
        Ref<GenericGFPoly> q = field->getZero();
        int denominatorLeadingTerm = rLast->getCoefficient(rLast->getDegree());
        int dltInverse = field->inverse(denominatorLeadingTerm);
        while (r->getDegree() >= rLast->getDegree() && !r->isZero()) {
            int degreeDiff = r->getDegree() - rLast->getDegree();
            // This multiple of rLast cancels the leading term of r, so each pass lowers the
            // degree; q gathers the multiples for the update of t.
            int scale = field->multiply(r->getCoefficient(r->getDegree()), dltInverse);
            q = q->addOrSubtract(field->buildMonomial(degreeDiff, scale));
            r = r->addOrSubtract(rLast->multiplyByMonomial(degreeDiff, scale));
        }

        // Subtraction equals addition here, so the next t is q times the last one plus the one
        // before.
        t = q->multiply(tLast)->addOrSubtract(tLastLast);

        if (r->getDegree() >= rLast->getDegree()) {
            throw IllegalStateException("Division algorithm failed to reduce polynomial?");
        }
    }

    int sigmaTildeAtZero = t->getCoefficient(0);
    // A zero constant term has no inverse, so the locator could not be scaled.
    if (sigmaTildeAtZero == 0) throw ReedSolomonException("sigmaTilde(0) was zero");

    int inverse = field->inverse(sigmaTildeAtZero);
    // Scales sigma to a constant term of 1, which the one-error shortcut in findErrorLocations
    // relies on. Omega takes the same factor to stay matched to it.
    Ref<GenericGFPoly> sigma(t->multiply(inverse));
    Ref<GenericGFPoly> omega(r->multiply(inverse));
    return {sigma, omega};
}

ArrayRef<int> ReedSolomonDecoder::findErrorLocations(Ref<GenericGFPoly> errorLocator) {
    int numErrors = errorLocator->getDegree();
    // With sigma = 1 + X x the coefficient of x is the location X itself, so no search is needed.
    if (numErrors == 1) {
        ArrayRef<int> result(1);
        result[0] = errorLocator->getCoefficient(1);
        return result;
    }
    ArrayRef<int> result(numErrors);
    int e = 0;
    // Tries each non-zero element; 0 cannot be a root because sigma(0) is 1. Roots are the
    // inverses of the locations, hence the inverse stored below.
    for (int i = 1; i < field->getSize() && e < numErrors; i++) {
        if (errorLocator->evaluateAt(i) == 0) {
            result[e] = field->inverse(i);
            e++;
        }
    }
    // Too few roots means that the locator does not describe a set of distinct errors.
    if (e != numErrors) throw ReedSolomonException("Error locator degree does not match number of roots");
    return result;
}

// Applies Forney's formula: the evaluator at the inverse location, divided by the product of 1 +
// X_j / X_i over the other locations.
ArrayRef<int> ReedSolomonDecoder::findErrorMagnitudes(Ref<GenericGFPoly> errorEvaluator, ArrayRef<int> errorLocations) {
    int s = errorLocations.size();
    ArrayRef<int> result(s);
    for (int i = 0; i < s; i++) {
        int xiInverse = field->inverse(errorLocations[i]);
        int denominator = 1;
        for (int j = 0; j < s; j++) {
            if (i != j) {
                denominator = field->multiply(
                    denominator, GenericGF::addOrSubtract(1, field->multiply(errorLocations[j], xiInverse)));
            }
        }
        // The denominator is non-zero as long as the locations differ, which holds for those from
        // findErrorLocations, since each comes from a different root.
        result[i] = field->multiply(errorEvaluator->evaluateAt(xiInverse), field->inverse(denominator));
        // With base 1 the syndromes start at alpha^1, so each error enters them with one extra
        // factor of its location, removed here.
        if (field->getGeneratorBase() != 0) result[i] = field->multiply(result[i], xiInverse);
    }
    return result;
}

}  // namespace zxing
