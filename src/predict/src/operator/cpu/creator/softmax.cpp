/*
 * Holds the shape rule of softmax and chooses which kernel a node gets. SoftmaxCreate sends
 * quantised nodes to the quant creator and the rest to CreateFp32Softmax, which builds a
 * SoftmaxFp32. The output takes over the input's dims, type and format. OpSoftmax itself cannot
 * run, so a working op has to come from a subclass that overrides Init and Execute.
 */
#include "predict/src/operator/cpu/creator/softmax.h"

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

OpSoftmax::OpSoftmax(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx) {
    name = OpNodeName(&def);
    // The attribute's type is checked before it is read; with another type or no table, axis stays
    // 0.
    if (def.attr_type() == OpT_SoftMax && def.attr_as_SoftMax() != nullptr) {
        axis = def.attr_as_SoftMax()->axis();
    }
    fmk = def.framework_type();
}

int OpSoftmax::Execute(const std::vector<Tensor*>&, const std::vector<Tensor*>&) { return -1; }

int OpSoftmax::Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) { return -1; }

int OpSoftmax::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 1) {
        QXLOGE("OpSoftmax should has %d inputs, actual : %zu", 1, inputs.size());
        return -1;
    }
    if (inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    // This changes the input tensor itself, and it must come before the output's format is set so
    // that both end up as NCHW.
    if (fmk == 1) {
        inputs[0]->SetFormat(Format_NCHW);
    }
    outputs[0]->SetDims(inputs[0]->GetDims());
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    return 0;
}

OpBase* CreateFp32Softmax(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                          const OpDef& def, const InnerContext* ctx, const OpDesc& desc) {
    return FinishCreate(new SoftmaxFp32(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "SoftmaxFp32 InferShape Failed", "SoftmaxFp32 Init Failed");
}

OpBase* SoftmaxCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                      const InnerContext* ctx, const OpDesc& desc) {
    // The quant test comes first because the float path takes whatever is left without checking
    // the data type.
    if (IsQuantNode(def)) {
        QXLOGD("create quant-softmax op.");
        return CallQuantCreator(&CreateQuantSoftMax, "CreateQuantSoftMax", inputs, outputs, def, ctx, desc);
    }
    QXLOGD("create fp32-softmax op.");
    return CreateFp32Softmax(inputs, outputs, def, ctx, desc);
}

void _kCPUOpT_SoftMax() { OpRegistry::GetInstance()->RegOp(CPU, OpT_SoftMax, SoftmaxCreate); }

}  // namespace tessaloom::predict
