/*
 * Implements shape inference for concatenation and reshape, plus the reshape copy. The
 * constructors take attributes from the operator definition; InferShape then checks the tensors
 * and sets dims, format and data type on output 0, and for concatenation may go on to allocate and
 * call Execute at once. Reshape resolves its target through CalNewShape, and its Execute copies
 * bytes between the base's PreExecute and PostExecute so that 4-D blocked data is read as planar.
 * That copy needs an output that already has its dims and memory.
 */
#include "predict/src/op/op_shape_bases.h"

#include <algorithm>
#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"

namespace tessaloom::predict {

OpConcat::OpConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* def,
                   const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, def, ctx), innerContext(ctx) {
    QXLOGD("buildin ops: OpConcat");
    if (def == nullptr) {
        return;
    }
    if (def->name() != nullptr) {
        name = def->name()->str();
    }
    // Assigned again because the base constructor reads it only when the definition has both index
    // lists.
    quantType = def->quant_type();
    frameworkType = def->framework_type();
    if (def->attr_type() == OpT_Concat && def->attr_as_Concat() != nullptr) {
        axis = def->attr_as_Concat()->axis();
    }
    // With rank 4, a stored -1 becomes 3. Without an input 0 the value stays negative.
    if (axis < 0 && !inputs.empty() && inputs[0] != nullptr) {
        axis += inputs[0]->GetNDim();
    }
}

int OpConcat::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (outputs.size() != 1 || outputs[0] == nullptr) {
        QXLOGE("The number of output for concat must be %u", 1u);
        return -1;
    }
    if (inputs.empty() || inputs[0] == nullptr) {
        QXLOGE("input is nullptr");
        return -1;
    }
    // axis itself is kept unmapped, so a repeated InferShape starts from the same value instead of
    // mapping an axis twice.
    axisInUse = axis;
    if (frameworkType == 4) {
        if (inputs[0]->GetFormat() != Format_NHWC) {
            axisInUse = axisNhwcToNchw(axis);
        }
    } else if (frameworkType != 0) {
        // This changes the caller's input tensors: their format label becomes NC4HW4, and no data
        // is converted here. The output later takes the same label from input 0.
        for (Tensor* in : inputs) {
            if (in != nullptr) {
                in->SetFormat(Format_NC4HW4);
            }
        }
    }
    const Tensor* first = inputs[0];
    const int rank = first->GetNDim();
    if (axisInUse < 0 || axisInUse >= rank) {
        QXLOGE("concat axis %d is outside the rank %d", axisInUse, rank);
        return -1;
    }
    std::vector<int64_t> dims = first->GetDims();
    int64_t sum = 0;
    for (const Tensor* in : inputs) {
        if (in == nullptr) {
            QXLOGE("input is nullptr");
            return -1;
        }
        if (in->GetDataType() != first->GetDataType()) {
            QXLOGE("All inputs of concat should have same dataType");
            return -1;
        }
        if (in->GetNDim() != rank) {
            QXLOGE("All inputs of concat should have same dimNumber");
            return -1;
        }
        const std::vector<int64_t> d = in->GetDims();
        for (int i = 0; i < rank; ++i) {
            // Sizes may differ only along the axis. Inputs {1, 3, 8, 8} and {1, 5, 8, 8} on axis 1
            // give {1, 8, 8, 8}.
            if (i != axisInUse && d[static_cast<size_t>(i)] != dims[static_cast<size_t>(i)]) {
                QXLOGE("Concat should have same dim expect axis");
                return -1;
            }
        }
        sum += d[static_cast<size_t>(axisInUse)];
    }
    dims[static_cast<size_t>(axisInUse)] = sum;
    Tensor* out = outputs[0];
    out->SetDims(dims);
    out->SetFormat(first->GetFormat());
    out->SetDataType(first->GetDataType());
    // Execute is virtual and the base version answers -1, so a concrete concatenation has to
    // supply its own or this path fails.
    if (first->GetData() != nullptr) {
        const int ret = out->MallocData();
        if (ret != 0) {
            QXLOGE("OutTensor MallocData error: %d, nodeName: %s", ret, name.c_str());
            return -1;
        }
        const int exec = Execute(inputs, outputs);
        if (exec != 0) {
            QXLOGE("OpShape Execute failed: %d", exec);
            return exec;
        }
    }
    return 0;
}

OpReshape::OpReshape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* def,
                     const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, def, ctx) {
    QXLOGD("buildin ops: OpReshape");
    if (def == nullptr) {
        return;
    }
    frameworkType = def->framework_type();
    if (def->name() != nullptr) {
        name = def->name()->str();
    }
    if (def->attr_type() == OpT_Reshape && def->attr_as_Reshape() != nullptr &&
        def->attr_as_Reshape()->shape() != nullptr) {
        // Set even when the list is empty, since an empty shape is a valid target for one element.
        // InferShape uses this flag, not the list's length, to decide how many inputs it expects.
        hasShape = true;
        for (int64_t d : *def->attr_as_Reshape()->shape()) {
            shape.push_back(d);
        }
    }
}

// Resolves newShape in place. A -1 marks the dimension to infer, and 0 is taken literally as an
// empty dimension. With count 24, {2, -1, 4} has a known product of 8 and becomes {2, 3, 4}, while
// {5, -1} fails because 24 % 5 is 4. On failure newShape is left as it was given.
int OpReshape::CalNewShape(int64_t count, std::vector<int64_t>* newShape) {
    int64_t known = 1;
    int inferred = -1;
    for (size_t i = 0; i < newShape->size(); ++i) {
        const int64_t d = (*newShape)[i];
        if (d == -1) {
            if (inferred >= 0) {
                return -1;
            }
            inferred = static_cast<int>(i);
        } else if (d < 0 || (d != 0 && known > INT64_MAX / d)) {
            // Dividing INT64_MAX by d tests for overflow before the multiplication, and d != 0
            // guards that division.
            return -1;
        } else {
            known *= d;
        }
    }
    if (inferred >= 0) {
        // A zero among the known dimensions leaves the missing one undetermined, and testing it
        // first avoids a division by zero.
        if (known == 0 || count % known != 0) {
            return -1;
        }
        (*newShape)[static_cast<size_t>(inferred)] = count / known;
        known = count;
    }
    return known == count ? 0 : -1;
}

int OpReshape::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    std::vector<int64_t> newShape;
    if (!hasShape) {
        if (inputs.size() != 2) {
            QXLOGE("The number of input for reshape must be %u if reshape has no "
                   "shape attribute",
                   2u);
            return -1;
        }
    } else if (inputs.size() != 1) {
        QXLOGE("The number of input for reshape must be %u if reshape has shape "
               "attribute",
               1u);
        return -1;
    }
    if (outputs.size() != 1) {
        QXLOGE("The number of output for reshape must be %u", 1u);
        return -1;
    }
    for (const Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -1;
        }
    }
    if (outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -1;
    }
    if (hasShape) {
        // Resolving a copy leaves the -1 in the stored shape, so it can be resolved anew for
        // another input size.
        newShape = shape;
    } else {
        const Tensor* shapeTensor = inputs[1];
        const void* data = shapeTensor->GetData();
        const int64_t n = shapeTensor->GetElementSize();
        // n is tested for a negative value before the cast to size_t, which would turn it into a
        // huge count. The product then makes sure that n elements lie inside the tensor's data.
        if (data == nullptr || n < 0 || static_cast<size_t>(n) * shapeTensor->ElementByteWidth() >
                                             shapeTensor->GetDataSize()) {
            QXLOGE("CalNewShape error: %d", -1);
            return -1;
        }
        switch (shapeTensor->GetDataType()) {
            case DataType_DT_FLOAT:
                for (int64_t i = 0; i < n; ++i) {
                    newShape.push_back(static_cast<int64_t>(static_cast<const float*>(data)[i]));
                }
                break;
            case DataType_DT_INT32:
                for (int64_t i = 0; i < n; ++i) {
                    newShape.push_back(static_cast<const int32_t*>(data)[i]);
                }
                break;
            case DataType_DT_UINT32:
                for (int64_t i = 0; i < n; ++i) {
                    // Widened without a sign, so an unsigned shape input cannot express the -1
                    // that asks for inference.
                    newShape.push_back(static_cast<const uint32_t*>(data)[i]);
                }
                break;
            default:
                QXLOGE("Reshape weight tensor has unsupported dataType: %d",
                       static_cast<int>(shapeTensor->GetDataType()));
                return -1;
        }
    }
    const int ret = CalNewShape(inputs[0]->GetShapeSize(), &newShape);
    if (ret != 0) {
        QXLOGE("CalNewShape error: %d", ret);
        return -1;
    }
    Tensor* out = outputs[0];
    out->SetDims(newShape);
    out->SetDataType(inputs[0]->GetDataType());
    if (inputs.size() == 2) {
        out->SetFormat(inputs[1]->GetFormat());
    } else {
        out->SetFormat(frameworkType == 0 || frameworkType == 4 ? Format_NHWC : Format_NCHW);
    }
    return 0;
}

int OpReshape::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    Tensor* in = inputs[0];
    Tensor* out = outputs[0];
    const bool blocked = in->GetFormat() == Format_NC4HW4;
    if (blocked) {
        // Changed before PreExecute so that the output is not put on a temporary: planar bytes go
        // straight into its own memory. A 4-D NC4HW4 output with a planar input keeps its label
        // and is packed by PostExecute.
        out->SetFormat(Format_NCHW);
    }
    int ret = PreExecute(inputs, outputs, Format_NCHW);
    if (ret != 0) {
        return ret;
    }
    // After the pre-step the input holds its planar elements.
    const size_t planar = static_cast<size_t>(std::max<int64_t>(0, in->GetShapeSize())) * in->ElementByteWidth();
    const size_t bytes = std::min(planar, out->GetDataSize());
    // An output sharing the input's memory needs no copy, and memcpy does not allow overlapping
    // ranges.
    if (in->GetData() != nullptr && out->GetData() != nullptr && in->GetData() != out->GetData()) {
        std::memcpy(out->GetData(), in->GetData(), bytes);
    }
    // Has to run even when nothing was copied, as a tensor may still stand on a temporary.
    return PostExecute(inputs, outputs, Format_NCHW);
}

}  // namespace tessaloom::predict
