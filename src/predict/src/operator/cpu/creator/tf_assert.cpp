// Assert: accepted and does nothing at inference.

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Each call reports success without looking at its tensors, so a false condition does not stop a
// run and outputs receive no shape or data.
class OpAssert : public OpBase {
public:
    OpAssert() { QXLOGD("buildin ops: OpAssert"); }
    int Execute(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int InferShape(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
};

OpBase* AssertCreate(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef&, const InnerContext*,
                     const OpDesc&) {
    // Returned without FinishCreate, unlike the other operators here: there is no attribute to
    // read and no shape to infer.
    return new OpAssert();
}

void _kCPUOpT_Assert() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Assert, AssertCreate); }

}  // namespace tessaloom::predict
