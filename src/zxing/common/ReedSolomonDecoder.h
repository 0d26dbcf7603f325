#pragma once
// Corrects a block of Reed-Solomon codewords in place over any GenericGF.

#include <vector>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/common/GenericGF.h"
#include "zxing/common/GenericGFPoly.h"

namespace zxing {

class ReedSolomonDecoder {
private:
    Ref<GenericGF> field;

public:
    explicit ReedSolomonDecoder(Ref<GenericGF> field);
    ~ReedSolomonDecoder();

    // received: data and error-correction codewords, first codeword first;
    // twoS: the number of error-correction codewords. Corrects received in
    // place or throws; a block that cannot be turned into a valid codeword
    // always throws (zxing::ReedSolomonException).
    void decode(ArrayRef<int> received, int twoS);

    // Sigma (error locator) first, omega (error evaluator) second.
    std::vector<Ref<GenericGFPoly>> runEuclideanAlgorithm(Ref<GenericGFPoly> a, Ref<GenericGFPoly> b, int R);
    ArrayRef<int> findErrorLocations(Ref<GenericGFPoly> errorLocator);
    ArrayRef<int> findErrorMagnitudes(Ref<GenericGFPoly> errorEvaluator, ArrayRef<int> errorLocations);
};

}  // namespace zxing
