/*
 * Corrects errors in a PDF417 codeword array in place by Reed-Solomon decoding over a prime field.
 * decode computes the syndromes, gets the error locator sigma and the evaluator omega from the
 * Euclidean algorithm, and derives from them the positions and the amounts to subtract. It returns
 * the number of corrected codewords and throws ReedSolomonException when the damage cannot be
 * resolved.
 */
#include "zxing/pdf417/decoder/ec/ErrorCorrection.h"

#include "zxing/common/Exception.h"

namespace zxing {
namespace pdf417 {
namespace decoder {
namespace ec {

ErrorCorrection::ErrorCorrection() : field(ModulusGF::PDF417_GF) {}

ErrorCorrection::~ErrorCorrection() = default;

int ErrorCorrection::decode(ArrayRef<int> received, int numECCodewords, ArrayRef<int> /*erasures*/) {
    // Values outside the field would index the tables out of range; they
    // can only come from a damaged read.
    for (int i = 0; i < received.size(); ++i)
        if (received[i] < 0 || received[i] >= field.getSize()) throw ReedSolomonException("Codeword out of range!");
    Ref<ModulusPoly> poly(new ModulusPoly(field, received));
    ArrayRef<int> S(numECCodewords);
    bool error = false;
    for (int i = numECCodewords; i > 0; --i) {
        const int eval = poly->evaluateAt(field.exp(i));
        // Stored from the highest coefficient down, so exp(1) supplies the constant term. An
        // intact codeword array evaluates to zero at each of these points, so one nonzero value
        // proves an error.
        S[numECCodewords - i] = eval;
        if (eval != 0) error = true;
    }
    if (!error) return 0;

    Ref<ModulusPoly> syndrome(new ModulusPoly(field, S));
    auto sigmaOmega = runEuclideanAlgorithm(field.buildMonomial(numECCodewords, 1), syndrome, numECCodewords);
    Ref<ModulusPoly> sigma = sigmaOmega.first;
    Ref<ModulusPoly> omega = sigmaOmega.second;

    ArrayRef<int> errorLocations = findErrorLocations(sigma);
    ArrayRef<int> errorMagnitudes = findErrorMagnitudes(omega, sigma, errorLocations);

    for (int i = 0; i < errorLocations.size(); ++i) {
        // The logarithm is the power of x, and the last codeword has power 0: with 10 codewords, a
        // logarithm of 3 means index 10 - 1 - 3 = 6. Corrections made before a throw stay in
        // received.
        const int position = received.size() - 1 - field.log(errorLocations[i]);
        if (position < 0) throw ReedSolomonException("Bad error location!");
        received[position] = field.subtract(received[position], errorMagnitudes[i]);
    }
    return errorLocations.size();
}

std::pair<Ref<ModulusPoly>, Ref<ModulusPoly>> ErrorCorrection::runEuclideanAlgorithm(Ref<ModulusPoly> a,
                                                                                   Ref<ModulusPoly> b, int R) {
    if (a->getDegree() < b->getDegree()) std::swap(a, b);
    Ref<ModulusPoly> rLast = a;
    Ref<ModulusPoly> r = b;
    Ref<ModulusPoly> tLast = field.getZero();
    Ref<ModulusPoly> t = field.getOne();

    // The bound limits what can be repaired: with R = 8 the remainder ends at degree 3 or less,
    // enough for up to 4 errors.
    while (r->getDegree() >= R / 2) {
        Ref<ModulusPoly> rLastLast = rLast;
        Ref<ModulusPoly> tLastLast = tLast;
        rLast = r;
        tLast = t;
        if (rLast->isZero()) throw ReedSolomonException("Euclidean algorithm already terminated?");
        r = rLastLast;
        Ref<ModulusPoly> q = field.getZero();
        const int denominatorLeadingTerm = rLast->getCoefficient(rLast->getDegree());
        const int dltInverse = field.inverse(denominatorLeadingTerm);
        while (r->getDegree() >= rLast->getDegree() && !r->isZero()) {
            const int degreeDiff = r->getDegree() - rLast->getDegree();
            const int scale = field.multiply(r->getCoefficient(r->getDegree()), dltInverse);
            q = q->add(field.buildMonomial(degreeDiff, scale));
            r = r->subtract(rLast->multiplyByMonomial(degreeDiff, scale));
        }
        // Equals tLastLast - q * tLast. The sign matters because subtraction differs from addition
        // in this field.
        t = q->multiply(tLast)->subtract(tLastLast)->negative();
    }

    const int sigmaTildeAtZero = t->getCoefficient(0);
    if (sigmaTildeAtZero == 0) throw ReedSolomonException("sigmaTilde = 0!");
    // Scaling both polynomials by one factor keeps their ratio and makes the constant term of
    // sigma 1. Zero has no inverse, hence the test before.
    const int inverse = field.inverse(sigmaTildeAtZero);
    return {t->multiply(inverse), r->multiply(inverse)};
}

ArrayRef<int> ErrorCorrection::findErrorLocations(Ref<ModulusPoly> errorLocator) {
    const int numErrors = errorLocator->getDegree();
    ArrayRef<int> result(numErrors);
    int e = 0;
    // Tries the nonzero field elements in turn; the inverse of a root is an error location.
    // Finding fewer roots than the degree means the locator is unusable, so the method throws
    // instead of returning a partial list.
    for (int i = 1; i < field.getSize() && e < numErrors; ++i) {
        if (errorLocator->evaluateAt(i) == 0) {
            result[e] = field.inverse(i);
            ++e;
        }
    }
    if (e != numErrors) throw ReedSolomonException("Error number inconsistency!");
    return result;
}

ArrayRef<int> ErrorCorrection::findErrorMagnitudes(Ref<ModulusPoly> errorEvaluator, Ref<ModulusPoly> errorLocator,
                                                   ArrayRef<int> errorLocations) {
    const int errorLocatorDegree = errorLocator->getDegree();
    ArrayRef<int> formalDerivativeCoefficients(errorLocatorDegree);
    // Coefficients run from the highest power down: for degree 3, i = 3 goes to index 0 as the
    // square term and i = 1 to index 2 as the constant.
    for (int i = 1; i <= errorLocatorDegree; ++i)
        formalDerivativeCoefficients[errorLocatorDegree - i] = field.multiply(i, errorLocator->getCoefficient(i));
    Ref<ModulusPoly> formalDerivative(new ModulusPoly(field, formalDerivativeCoefficients));

    const int s = errorLocations.size();
    ArrayRef<int> result(s);
    for (int i = 0; i < s; ++i) {
        const int xiInverse = field.inverse(errorLocations[i]);
        // Forney's formula: minus omega over the derivative of sigma, both at the inverse
        // location. No further power of the location is needed because the syndromes start at
        // exp(1).
        const int numerator = field.subtract(0, errorEvaluator->evaluateAt(xiInverse));
        const int denominator = field.inverse(formalDerivative->evaluateAt(xiInverse));
        result[i] = field.multiply(numerator, denominator);
    }
    return result;
}

}  // namespace ec
}  // namespace decoder
}  // namespace pdf417
}  // namespace zxing
