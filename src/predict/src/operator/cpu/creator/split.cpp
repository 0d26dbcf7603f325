// Split creators and registration.

#include "predict/src/operator/cpu/creator/split.h"

namespace tessaloom::predict {

OpBase* CreateFp32Split(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                        const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new SplitFp32(inputs, outputs, opDef, ctx), inputs, outputs,
                        "float32 split InferShape Failed", "float32 split Init Failed");
}

OpBase* SplitCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                    const InnerContext* ctx, const OpDesc& desc) {
    // An empty list, a null first input or a type other than float gives nullptr before anything
    // is allocated, so callers must be ready for a node without an op.
    if (inputs.empty() || inputs[0] == nullptr || inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    QXLOGD("create fp32 split op.");
    return CreateFp32Split(inputs, outputs, opDef, ctx, desc);
}

// Every split node on the CPU goes through SplitCreate, which makes the type check there the
// single gate in front of the float kernel.
void _kCPUOpT_Split() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Split, SplitCreate); }

}  // namespace tessaloom::predict
