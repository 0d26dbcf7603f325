/*
 * Joins tensors along one axis by copying runs of bytes. The constructor makes a negative axis
 * count from the front, InferShape turns it into the working axis, sets the output's shape and
 * hands the node to FoldOutputs if all inputs already hold data. Execute finds the element width
 * and leaves the copying to DoConcat, so InferShape must have run first to set the axis.
 * ConcatCreate chooses between the quantized, float and general operators.
 */
#include "predict/src/operator/cpu/creator/concat.h"

#include <algorithm>
#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

OpConcat::OpConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                   const InnerContext* context, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &opDef, context) {
    QXLOGD("buildin ops: OpConcat");
    name = OpNodeName(&opDef);
    fmk = opDef.framework_type();
    ctx = context;
    const Concat* attr = opDef.attr_as_Concat();
    if (attr != nullptr) {
        attrAxis = attr->axis();
        // A negative axis counts from the end, so -1 with four dimensions becomes 3. Without a
        // first input there is no rank to add and the value is kept as it is.
        if (attrAxis < 0 && !inputs.empty() && inputs[0] != nullptr) {
            attrAxis += inputs[0]->GetNDim();
        }
    }
}

int OpConcat::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (outputs.size() != 1) {
        QXLOGE("The number of output for concat must be %u", 1u);
        return -1;
    }
    if (inputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("input is nullptr");
        return -1;
    }
    const DataType type = inputs[0]->GetDataType();
    // For this framework value the attribute's axis is used directly on an NHWC tensor and
    // translated for other formats. Other framework values use it unchanged.
    if (fmk == 4) {
        axis = inputs[0]->GetFormat() == Format_NHWC ? attrAxis : axisNhwcToNchw(attrAxis);
    } else {
        axis = attrAxis;
        if (fmk != 0) {
            // Tensors computed at run time are produced blocked; a constant's
            // data is planar and keeps its layout (the layout step packs it).
            for (Tensor* t : inputs) {
                // Null entries are only stepped over here; the checking loop below rejects them.
                // The formats must be settled before the output takes over input 0's format.
                if (t != nullptr && t->GetData() == nullptr) {
                    t->SetFormat(Format_NC4HW4);
                }
            }
        }
    }
    // Input 0 is the reference that the type, rank and extents of the others are compared with.
    const std::vector<int64_t> ref = inputs[0]->GetDims();
    for (const Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("input is nullptr");
            return -1;
        }
        if (t->GetDataType() != type) {
            QXLOGE("All inputs of concat should have same dataType");
            return -1;
        }
        // Equal rank has to be established first, because the summing loop below indexes each
        // input's dimensions by the reference's rank.
        if (t->GetNDim() != static_cast<int>(ref.size())) {
            QXLOGE("All inputs of concat should have same dimNumber");
            return -1;
        }
    }
    // Every path copies along the working axis, which must name a dimension.
    if (axis < 0 || axis >= static_cast<int>(ref.size())) {
        QXLOGE("Concat axis %d is out of range for rank %zu, node : %s", axis, ref.size(), name.c_str());
        return -1;
    }
    // Extents add up along the axis and must agree elsewhere. Inputs of {1, 3, 8, 8} and {1, 5, 8,
    // 8} on axis 1 give {1, 8, 8, 8}.
    std::vector<int64_t> outDims = ref;
    int64_t sum = 0;
    for (const Tensor* t : inputs) {
        const std::vector<int64_t> dims = t->GetDims();
        for (size_t i = 0; i < ref.size(); ++i) {
            if (static_cast<int>(i) == axis) {
                sum += dims[i];
            } else if (dims[i] != ref[i]) {
                QXLOGE("Concat should have same dim expect axis");
                return -1;
            }
        }
    }
    outDims[axis] = sum;
    outputs[0]->SetDims(outDims);
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDataType(type);
    // Folded only when every input is a constant: a copy needs them all.
    if (AllHoldData(inputs)) {
        // The output's shape, format and type are already set at this point, and folding needs
        // them to produce the data.
        const int ret = FoldOutputs(this, inputs, outputs, ctx, name);
        if (ret != 0) {
            QXLOGE("OpConcat Execute failed: %d", ret);
            return ret;
        }
    }
    return 0;
}

int OpConcat::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr) {
        return -2;
    }
    const int type = inputs[0]->GetDataType();
    // A width of 0 marks an element type that cannot be moved. The copy needs nothing but the
    // width, so one routine serves all the types.
    const size_t width = MovedWidth(type, true);
    if (width == 0) {
        QXLOGE("Unsupported dataType: %d", type);
        return -1;
    }
    const int ret = DoConcat(inputs, outputs[0], axis, width);
    if (ret != 0) {
        QXLOGE("DoConcat error %d, node : %s", ret, name.c_str());
        return ret;
    }
    return 0;
}

int OpConcat::DoConcat(const std::vector<Tensor*>& inputs, Tensor* output, int concatAxis, size_t width) {
    if (output == nullptr) {
        return -2;
    }
    std::vector<const uint8_t*> src;
    for (const Tensor* t : inputs) {
        if (t == nullptr || t->GetData() == nullptr) {
            return -2;
        }
        // These pointers act as cursors: the copy loop moves each one forward through its input.
        src.push_back(static_cast<const uint8_t*>(t->GetData()));
    }
    const std::vector<int64_t> dims0 = inputs[0]->GetDims();
    // Tested again because the axis arrives as a parameter and is used below to split the
    // dimensions.
    if (concatAxis < 0 || concatAxis >= static_cast<int>(dims0.size())) {
        return -1;
    }
    // No element: nothing to walk, however large the other extents.
    const std::vector<int64_t> outDims = output->GetDims();
    if (std::find(outDims.begin(), outDims.end(), 0) != outDims.end()) {
        return 0;
    }
    // inner is the number of elements in one step along the axis, and outer is how often the
    // pattern of chunks repeats. For {2, 3, 4} on axis 1, inner is 4 and outer is 2.
    const int64_t inner = DimProduct(dims0, concatAxis + 1, dims0.size());
    const int64_t outer = DimProduct(dims0, 0, concatAxis);
    std::vector<int64_t> chunk;
    int64_t axisSum = 0;
    for (const Tensor* t : inputs) {
        const std::vector<int64_t> d = t->GetDims();
        // Shapes were compared at inference; a resize may have changed them since.
        if (d.size() != dims0.size() || DimProduct(d, 0, concatAxis) != outer ||
            DimProduct(d, concatAxis + 1, d.size()) != inner) {
            QXLOGE("Concat should have same dim expect axis");
            return -1;
        }
        // The number of elements this input adds per outer step. The clamp to 0 keeps a negative
        // extent from turning into a huge size_t.
        chunk.push_back(inner * std::max<int64_t>(0, d[concatAxis]));
        axisSum += std::max<int64_t>(0, d[concatAxis]);
        // memcpy checks no bounds, so each input must be shown to hold all its chunks before
        // copying starts.
        if (!HoldsBytes(t, static_cast<size_t>(outer * chunk.back()) * width)) {
            return -2;
        }
    }
    // Computed from the inputs, as this is exactly what the loop writes, whatever extents the
    // output declares.
    const int64_t total = outer * inner * axisSum;
    if (output->GetData() == nullptr || !HoldsBytes(output, static_cast<size_t>(total) * width)) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }

    auto* dst = static_cast<uint8_t*>(output->GetData());
    // Each outer step takes one chunk from every input in order. For {2, 3, 4} and {2, 1, 4} on
    // axis 1 the chunks are 12 and 4 elements, so the output receives 12, 4, 12, 4, which is 32 in
    // all.
    for (int64_t o = 0; o < outer; ++o) {
        for (size_t j = 0; j < src.size(); ++j) {
            const size_t bytes = static_cast<size_t>(chunk[j]) * width;
            if (bytes > 0) {
                std::memcpy(dst, src[j], bytes);
            }
            // The cursor keeps its place between outer steps, so the next chunk of this input
            // follows without any offset being computed.
            src[j] += bytes;
            dst += bytes;
        }
    }
    return 0;
}

OpBase* CreateFp32Concat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                         const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc) {
    return FinishCreate(new ConcatFp32(inputs, outputs, opDef, ctx, desc), inputs, outputs,
                        "OpConcat fp32 InferShape Failed", "OpConcat fp32 Init Failed");
}

OpBase* CreateOpConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                       const InnerContext* ctx, const OpDesc& desc) {
    return FinishCreate(new OpConcat(inputs, outputs, opDef, ctx, desc), inputs, outputs,
                        "OpConcat InferShape Failed", "OpConcat Init Failed");
}

OpBase* ConcatCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                     const InnerContext* ctx, const OpDesc& desc) {
    // Tested before the inputs are looked at, so a quantized node goes to its own creator whatever
    // the element type of input 0.
    if (IsQuantNode(opDef)) {
        QXLOGD("create quant-concat op.");
        return CallQuantCreator(CreateQuantConcat, "CreateQuantConcat", inputs, outputs, opDef, ctx, desc);
    }
    if (inputs.empty() || inputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return nullptr;
    }
    // Input 0 alone decides the choice. Non-float data takes the general operator, whose
    // InferShape then insists that all inputs share one type.
    if (inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGD("create op-concat op.");
        return CreateOpConcat(inputs, outputs, opDef, ctx, desc);
    }
    QXLOGD("create fp32-concat op.");
    return CreateFp32Concat(inputs, outputs, opDef, ctx, desc);
}

void _kCPUOpT_Concat() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Concat, ConcatCreate); }

}  // namespace tessaloom::predict
