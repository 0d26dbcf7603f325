/*
 * Builds the CPU operators for activation, leaky ReLU and PReLU nodes. The registration functions
 * at the end bind a creator to each operator type; a creator checks the attributes or the input
 * type, picks an implementation and passes the new object to FinishCreate with the messages for a
 * failed InferShape or Init. The constructors here copy what they need from the node definition. A
 * node that no implementation fits yields nullptr.
 */
#include "predict/src/operator/cpu/creator/activation.h"

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

OpActivation::OpActivation(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& def, const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx) {
    QXLOGD("buildin ops: OpActivation");
    name = OpNodeName(&def);
    // The table kind is tested before it is read; with another kind, or no table, type keeps its
    // initial value.
    if (def.attr_type() == OpT_Activation && def.attr_as_Activation() != nullptr) {
        type = def.attr_as_Activation()->type();
    }
}

int OpActivation::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 1) {
        QXLOGE("OpActivation should has %d inputs, actual : %zu", 1, inputs.size());
        return -1;
    }
    if (inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    // An activation maps each element on its own, so the output takes over dims, layout and data
    // type unchanged. The layout matters too: the same dims under another format would describe a
    // different arrangement.
    outputs[0]->SetDims(inputs[0]->GetDims());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

OpLeakyReLU::OpLeakyReLU(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                         const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx) {
    QXLOGD("buildin ops: OpLeakyReLU");
    name = OpNodeName(&def);
    // Without a LeakyReLU table the slope keeps its initial value.
    if (def.attr_type() == OpT_LeakyReLU && def.attr_as_LeakyReLU() != nullptr) {
        slope = def.attr_as_LeakyReLU()->negative_slope();
    }
}

OpCaffePReLU::OpCaffePReLU(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& def, const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx) {
    QXLOGD("buildin ops: OpCaffePReLU");
    name = OpNodeName(&def);
}

namespace {

using List = std::vector<Tensor*>;

// The float kernels read one float input and write one float output.
bool FloatInput(const List& inputs) {
    // An empty list or a null first tensor also counts as not float, so the creators can call this
    // before any other input check.
    return !inputs.empty() && inputs[0] != nullptr && inputs[0]->GetDataType() == DataType_DT_FLOAT;
}

}  // namespace

// Serves the activation types that ActivationCreate groups together; the concrete function is not
// passed separately, as the node definition carries it.
OpBase* CreateFp32Activation(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                             const OpDesc& desc) {
    return FinishCreate(new ActivationFp32(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "OpActivation fp32 InferShape Failed", "OpActivation fp32 Init Failed");
}

OpBase* CreateReluFp32(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                       const OpDesc& desc) {
    return FinishCreate(new ReluFp32(inputs, outputs, def, ctx, desc), inputs, outputs, "ReluFp32 InferShape Failed",
                        "ReluFp32 Init Failed");
}

OpBase* ActivationCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                         const OpDesc& desc) {
    if (def.attr_type() != OpT_Activation || def.attr_as_Activation() == nullptr) {
        QXLOGE("Activation op doesn't have attrs");
        return nullptr;
    }
    const int type = def.attr_as_Activation()->type();
    // Only three types have a quantized creator. A quantized node of another type falls through to
    // the float path, where an input that is not float32 ends in nullptr.
    if (IsQuantNode(def)) {
        if (type == kActHsigmoid) {
            return CallQuantCreator(&CreateQuantHsigmoid, "CreateQuantHsigmoid", inputs, outputs, def, ctx, desc);
        }
        if (type == kActHswish) {
            return CallQuantCreator(&CreateQuantHswish, "CreateQuantHswish", inputs, outputs, def, ctx, desc);
        }
        if (type == kActSigmoid) {
            QXLOGD("create quant-sigmoid op.");
            return CallQuantCreator(&CreateQuantSigmoid, "CreateQuantSigmoid", inputs, outputs, def, ctx, desc);
        }
    }
    // Tested after the quantized branch, because quantized nodes may carry 8-bit input that this
    // check would refuse.
    if (!FloatInput(inputs)) {
        return nullptr;
    }
    // Plain ReLU has a kernel class of its own; the other supported types share one.
    switch (type) {
        case kActSigmoid:
        case kActRelu6:
        case kActTanh:
        case kActHswish:
        case kActHsigmoid:
            return CreateFp32Activation(inputs, outputs, def, ctx, desc);
        case kActRelu:
            return CreateReluFp32(inputs, outputs, def, ctx, desc);
        default:
            QXLOGW("Unsupport float activation type : %d for inner op", type);
            return nullptr;
    }
}

OpBase* LeakyReLUCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                        const OpDesc& desc) {
    QXLOGD("create leakly relu.");
    if (!FloatInput(inputs)) {
        // The check may have failed because there is no input at all, so the type is read only
        // from an existing tensor and otherwise logged as undefined.
        QXLOGE("Unsupported dataType: %d",
               static_cast<int>(inputs.empty() || inputs[0] == nullptr ? DataType_DT_UNDEFINED
                                                                       : inputs[0]->GetDataType()));
        return nullptr;
    }
    // Leaky ReLU uses the same ReluFp32 class as plain ReLU; only the messages passed along
    // differ.
    return FinishCreate(new ReluFp32(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "OpLeakyReLU InferShape Failed", "OpLeakyReLU init failed");
}

OpBase* CaffePReLUCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                         const OpDesc& desc) {
    QXLOGD("create caffe prelu.");
    // Only the first input's type is tested here; further inputs are handed on unchecked to the
    // kernel object.
    if (!FloatInput(inputs)) {
        QXLOGE("Unsupported dataType: %d",
               static_cast<int>(inputs.empty() || inputs[0] == nullptr ? DataType_DT_UNDEFINED
                                                                       : inputs[0]->GetDataType()));
        return nullptr;
    }
    return FinishCreate(new CaffePReluFp32(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "OpCaffePReLU InferShape Failed", "OpCaffePReLU init failed");
}

// Each function stores a creator for the CPU backend, so it must run before the registry can build
// a node of that type.
void _kCPUOpT_Activation() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Activation, ActivationCreate); }
void _kCPUOpT_LeakyReLU() { OpRegistry::GetInstance()->RegOp(CPU, OpT_LeakyReLU, LeakyReLUCreate); }
void _kCPUOpT_CaffePReLU() { OpRegistry::GetInstance()->RegOp(CPU, OpT_CaffePReLU, CaffePReLUCreate); }

}  // namespace tessaloom::predict
