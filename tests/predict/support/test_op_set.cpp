// An operator set as an operator library declares it: nothing references
// this file, so only the link option of zov_predict_op_set keeps it in the
// programs that link the test support library.

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict::test {
namespace {

OpBase* CreateNothing(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef&, const InnerContext*,
                      const OpDesc&) {
    return nullptr;
}

void RegisterTestOpSet() { OpRegistry::GetInstance()->RegOp(CPU, OpT_ZerosLike, CreateNothing); }

}  // namespace
}  // namespace tessaloom::predict::test

TESSALOOM_PREDICT_OP_SET(TestOpSet, tessaloom::predict::test::RegisterTestOpSet);
