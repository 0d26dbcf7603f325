#pragma once
// Reed-Solomon error correction of PDF417 codewords over GF(929).

#include <utility>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/pdf417/decoder/ec/ModulusGF.h"
#include "zxing/pdf417/decoder/ec/ModulusPoly.h"

namespace zxing {
namespace pdf417 {
namespace decoder {
namespace ec {

class ErrorCorrection : public Counted {
public:
    ErrorCorrection();
    ~ErrorCorrection() override;

    // Corrects received in place and returns the number of codewords changed;
    // throws ReedSolomonException (or IllegalArgumentException) when it
    // cannot. The erasure positions take no part.
    int decode(ArrayRef<int> received, int numECCodewords, ArrayRef<int> erasures);

    // Error locator sigma and error evaluator omega.
    std::pair<Ref<ModulusPoly>, Ref<ModulusPoly>> runEuclideanAlgorithm(Ref<ModulusPoly> a, Ref<ModulusPoly> b, int R);
    ArrayRef<int> findErrorLocations(Ref<ModulusPoly> errorLocator);
    ArrayRef<int> findErrorMagnitudes(Ref<ModulusPoly> errorEvaluator, Ref<ModulusPoly> errorLocator,
                                      ArrayRef<int> errorLocations);

private:
    ModulusGF& field;
};

}  // namespace ec
}  // namespace decoder
}  // namespace pdf417
}  // namespace zxing
