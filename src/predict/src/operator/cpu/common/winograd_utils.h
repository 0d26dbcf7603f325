#pragma once
// Whether a Conv2D may use Winograd's minimal filtering, and the cost model
// that picks its output unit.

#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class WinogradUtils {
public:
    static bool IfUseWinograd(const Conv2D* conv);
    // The unit with the best gain; 0 when none gains, -1 without inputs,
    // -2 without a Conv2D table.
    static int ChooseWinogradUnit(const OpDef* op, const std::vector<Tensor*>& inputs,
                                  const std::vector<Tensor*>& outputs, int threads);
};

}  // namespace tessaloom::predict
