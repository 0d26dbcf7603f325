/*
 * Reads the attributes of activation and softmax operators and infers their output shape. The
 * constructors copy the settings out of the operator definition, and InferShape passes the single
 * input's description on to the first output without touching data. A wrong input count or a null
 * tensor gives -1 before the output is changed.
 */
#include "predict/src/op/op_activation.h"

#include "predict/common/log.h"

namespace tessaloom::predict {

OpActivation::OpActivation(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef* def, const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, def, ctx) {
    QXLOGD("buildin ops: OpActivation");
    if (def != nullptr && def->attr_type() == OpT_Activation && def->attr_as_Activation() != nullptr) {
        activationType = def->attr_as_Activation()->type();
    }
}

int OpActivation::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 1) {
        QXLOGE("OpActivation should has %d inputs, actual : %zu", 1, inputs.size());
        return -1;
    }
    if (inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -1;
    }
    outputs[0]->SetDims(inputs[0]->GetDims());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

OpSoftmax::OpSoftmax(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* def,
                     const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, def, ctx) {
    if (def != nullptr) {
        // Taken whatever attribute table is present, because InferShape depends on it; axis stays
        // 0 without a SoftMax table.
        frameworkType = def->framework_type();
        if (def->attr_type() == OpT_SoftMax && def->attr_as_SoftMax() != nullptr) {
            axis = def->attr_as_SoftMax()->axis();
        }
    }
}

int OpSoftmax::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 1) {
        QXLOGE("OpSoftmax should has %d inputs, actual : %zu", 1, inputs.size());
        return -1;
    }
    if (inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -1;
    }
    if (frameworkType == 1) {
        // This changes the input tensor itself, and it has to come before the copies below so that
        // the output is marked NCHW as well.
        inputs[0]->SetFormat(Format_NCHW);
    }
    outputs[0]->SetDims(inputs[0]->GetDims());
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    return 0;
}

}  // namespace tessaloom::predict
