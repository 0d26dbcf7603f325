/*
 * Gives a tensor a new shape while its elements keep their order and values. The wanted shape
 * comes from the attribute stored at construction or from a second input, and InferShape has
 * CalNewShape resolve its placeholders before setting the output's dims, format and type. Execute
 * then copies the bytes of input 0 between PreExecute and PostExecute. The registered creator
 * hands quantised nodes to a separate creator and builds OpReshape for the others.
 */
#include "predict/src/operator/cpu/creator/reshape.h"

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// An empty shapeAttr stands for no shape attribute, whether the attribute is absent or lists
// nothing.
OpReshape::OpReshape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                     const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
    QXLOGD("buildin ops: OpReshape");
    fmk = opDef.framework_type();
    name = OpNodeName(&opDef);
    const Reshape* attr = opDef.attr_as_Reshape();
    if (attr != nullptr && attr->shape() != nullptr) {
        shapeAttr.assign(attr->shape()->begin(), attr->shape()->end());
    }
}

// Tests that the shape has one source: a stored attribute goes with one input, and an empty one
// with two.
int OpReshape::CheckInferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (shapeAttr.empty() && inputs.size() != 2) {
        QXLOGE("The number of input for reshape must be %u if reshape has no "
               " shape attribute",
               2u);
        return -1;
    }
    if (!shapeAttr.empty() && inputs.size() != 1) {
        QXLOGE("The number of input for reshape must be %u if reshape has shape "
               " attribute",
               1u);
        return -1;
    }
    if (outputs.size() != 1) {
        QXLOGE("The number of output for reshape must be %u", 1u);
        return -1;
    }
    return 0;
}

// Resolves the shape in place: 0 copies the input's extent at the same position and a single -1
// takes what is left. For input {2, 3, 4} and shape {0, -1}, known is 2 and 24 / 2 makes it {2,
// 12}. On failure the list may be partly rewritten, so the caller uses it only after a return of
// 0.
int OpReshape::CalNewShape(const Tensor* input, std::vector<int64_t>* shape) {
    const std::vector<int64_t> inDims = input->GetDims();
    uint64_t inSize = 1;
    for (int64_t d : inDims) {
        // A negative extent counts as 0; cast straight to unsigned it would become a huge factor.
        inSize *= static_cast<uint64_t>(std::max<int64_t>(0, d));
    }
    uint64_t known = 1;
    // Position of the -1 entry, or -1 while none has been seen. That entry is left out of known.
    int open = -1;
    for (size_t i = 0; i < shape->size(); ++i) {
        int64_t& v = (*shape)[i];
        if (v == -1) {
            if (open >= 0) {
                QXLOGE("output shape should has no more than one dim which need infer");
                return -1;
            }
            open = static_cast<int>(i);
        } else if (v < 0) {
            QXLOGE("output shape dim should be non-negative");
            return -1;
        } else if (v == 0) {
            // Copying works by position, so a 0 at index 3 is refused for an input with three
            // dimensions.
            if (i >= inDims.size()) {
                QXLOGE("output shape dim %zu copies an extent the input does not have", i);
                return -1;
            }
            v = inDims[i];
            known *= static_cast<uint64_t>(std::max<int64_t>(0, v));
        } else {
            known *= static_cast<uint64_t>(v);
        }
    }
    if (open >= 0) {
        // A copied extent of 0 makes known 0, and the input is then empty too. Returning here
        // keeps the remainder and the division below from dividing by zero.
        if (known == 0) {
            (*shape)[open] = 0;
            return 0;
        }
        // A remainder would leave the output smaller than the copy.
        if (inSize % known != 0) {
            QXLOGE("output shapeSize(%zu) should be equal to input shapeSize(%zu)", static_cast<size_t>(known),
                   static_cast<size_t>(inSize));
            return -1;
        }
        (*shape)[open] = static_cast<int64_t>(inSize / known);
        return 0;
    }
    if (known == inSize) {
        return 0;
    }
    QXLOGE("output shapeSize(%zu) should be equal to input shapeSize(%zu)", static_cast<size_t>(known),
           static_cast<size_t>(inSize));
    return -1;
}

int OpReshape::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    CheckInferShape(inputs, outputs);
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    std::vector<int64_t> shape;
    if (inputs.size() == 2) {
        const Tensor* shapeTensor = inputs[1];
        if (shapeTensor == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const int type = shapeTensor->GetDataType();
        if (type != DataType_DT_FLOAT && type != DataType_DT_INT32 && type != DataType_DT_UINT32) {
            QXLOGE("Reshape weight tensor has unsupported dataType: %d", type);
            return -1;
        }
        if (!ReadAsInt64(shapeTensor, &shape)) {
            QXLOGE("Reshape shape tensor holds no data, node : %s", name.c_str());
            return -1;
        }
    } else {
        shape = shapeAttr;
    }
    // Dims, format and type are set only after this succeeds, so a shape that can't be resolved
    // leaves the output as it was.
    const int ret = CalNewShape(inputs[0], &shape);
    if (ret != 0) {
        QXLOGE("CalNewShape error: %d", ret);
        return ret;
    }
    if (inputs.size() == 2) {
        outputs[0]->SetFormat(inputs[1]->GetFormat());
    } else {
        outputs[0]->SetFormat(fmk == 0 || fmk == 4 ? Format_NHWC : Format_NCHW);
    }
    outputs[0]->SetDims(shape);
    // Taking the input's type gives both sides the same element width, which the byte comparison
    // in Execute depends on.
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

int OpReshape::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    // Done before PreExecute, which is handed the outputs and asked for NCHW.
    if (inputs[0]->GetFormat() == Format_NC4HW4) {
        outputs[0]->SetFormat(Format_NCHW);
    }
    // Only input 0 is moved; a shape input is left alone.
    const std::vector<Tensor*> data = {inputs[0]};
    PreExecute(data, outputs, Format_NCHW);
    // Both sizes are taken after PreExecute, with a negative element count treated as 0. The
    // shapes may differ but the totals may not: {2, 6} and {3, 4} of four-byte elements are both
    // 48 bytes.
    const size_t bytes = static_cast<size_t>(std::max<int64_t>(0, inputs[0]->GetShapeSize())) *
                         inputs[0]->ElementByteWidth();
    const size_t room = static_cast<size_t>(std::max<int64_t>(0, outputs[0]->GetShapeSize())) *
                        outputs[0]->ElementByteWidth();
    int ret = 0;
    if (inputs[0]->GetData() == nullptr || outputs[0]->GetData() == nullptr || bytes != room) {
        QXLOGE("null pointer dereferencing.");
        // Kept in ret and not returned here, so PostExecute is still called after a refused copy.
        // A null buffer is refused even when the tensor is empty.
        ret = -2;
    } else if (bytes > 0) {
        std::memcpy(outputs[0]->GetData(), inputs[0]->GetData(), bytes);
    }
    PostExecute(data, outputs, Format_NCHW);
    return ret;
}

OpBase* ReshapeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                      const InnerContext* ctx) {
    return FinishCreate(new OpReshape(inputs, outputs, opDef, ctx), inputs, outputs, "OpReshape InferShape Failed",
                        "OpReshape Init Failed");
}

// This is the creator given to the registry; it has the OpDesc parameter that ReshapeCreate lacks.
// The description is passed on for quantised nodes only.
OpBase* KVReshapeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                        const InnerContext* ctx, const OpDesc& desc) {
    if (IsQuantNode(opDef)) {
        QXLOGD("create quant-reshape op.");
        return CallQuantCreator(CreateQuantReshape, "CreateQuantReshape", inputs, outputs, opDef, ctx, desc);
    }
    return ReshapeCreate(inputs, outputs, opDef, ctx);
}

void _kCPUOpT_Reshape() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Reshape, KVReshapeCreate); }

}  // namespace tessaloom::predict
