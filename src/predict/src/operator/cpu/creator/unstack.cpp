// Unstack: cuts a tensor along an axis into one output per index, each
// without that axis.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Sees the input as outer runs of axisBlock elements, each run made of num pieces of inner
// elements; output i collects piece i of every run. For dims {2, 3, 4} and axis 1 that is outer 2,
// inner 4 and axisBlock 12. InferShape and Init validate, Init fixes the sizes, and Execute
// copies.
class OpUnstack : public OpNC4HW4Base {
public:
    OpUnstack(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef)
        : OpNC4HW4Base(inputs, outputs, nullptr, nullptr) {
        QXLOGD("buildin ops: OpUnstack");
        name = OpNodeName(&opDef);
        const Unstack* attr = opDef.attr_as_Unstack();
        if (attr != nullptr) {
            num = attr->num();
            axis = attr->axis();
        }
        if (!inputs.empty() && inputs[0] != nullptr) {
            dataType = inputs[0]->GetDataType();
            // Counts a negative axis from the end: -1 on a 3-D input becomes 2. It is done once,
            // here, because InferShape and Init both expect the final value; an axis still
            // negative after this is refused by both.
            if (axis < 0) {
                axis += inputs[0]->GetNDim();
            }
        }
    }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || inputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        std::vector<int64_t> dims = inputs[0]->GetDims();
        if (axis < 0 || axis >= static_cast<int32_t>(dims.size())) {
            QXLOGE("unstack axis %d is outside the input's %zu dims, node(%s)", axis, dims.size(), name.c_str());
            return -1;
        }
        // Removing the axis from {2, 3, 4} at 1 leaves {2, 4}, the shape shared by all outputs.
        // The range check above is what makes this iterator valid.
        dims.erase(dims.begin() + axis);
        for (Tensor* out : outputs) {
            if (out == nullptr) {
                QXLOGE("null pointer dereferencing.");
                return -2;
            }
            out->SetDims(dims);
            out->SetFormat(inputs[0]->GetFormat());
            out->SetDataType(inputs[0]->GetDataType());
        }
        return 0;
    }

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // Repeats InferShape's axis check because ReSize also comes through here, possibly with a
        // different rank, and dims is indexed by axis below.
        if (inputs.empty() || inputs[0] == nullptr || axis < 0 || axis >= inputs[0]->GetNDim()) {
            QXLOGE("unstack axis %d is outside the input's dims, node(%s)", axis, name.c_str());
            return -1;
        }
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        layout = inputs[0]->GetFormat();
        const int64_t extent = dims[axis];
        // All three counts have to agree: Execute loops num times, indexes outputs with the same
        // counter, and takes piece i from within one axisBlock. A mismatch would read into the
        // next run or past the output list.
        if (num == extent && extent == static_cast<int64_t>(outputs.size())) {
            inner = DimProduct(dims, axis + 1, dims.size());
            outer = DimProduct(dims, 0, axis);
            axisBlock = inner * extent;
            return 0;
        }
        QXLOGE("unstack invalid num parameter. node(%s), num(%d), axis num(%d), output size(%d)", name.c_str(), num,
               static_cast<int>(extent), static_cast<int>(outputs.size()));
        return -1;
    }

    // New input shapes give new block sizes.
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        return Init(inputs, outputs);
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // Elements are moved as raw bytes, so the type matters only through its width; zero means
        // the type is not supported.
        const size_t width = MovedWidth(dataType, true);
        if (width == 0) {
            QXLOGE("Unsupported dataType: %d", dataType);
            return -1;
        }
        // The size test protects the outputs[i] access in the copy loop, since this list need not
        // be the one Init saw.
        if (inputs.empty() || inputs[0] == nullptr || !AllHoldData(outputs) ||
            outputs.size() != static_cast<size_t>(num)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // Block sizes were fixed at Init: the buffers must still hold them.
        if (!HoldsBytes(inputs[0], static_cast<size_t>(outer * axisBlock) * width) ||
            inputs[0]->ElementByteWidth() != width) {
            return -1;
        }
        // Each output receives outer pieces of inner elements: 2 * 4 = 8 in the {2, 3, 4} example.
        for (const Tensor* out : outputs) {
            if (!HoldsBytes(out, static_cast<size_t>(outer * inner) * width)) {
                return -1;
            }
        }
        PreExecute(inputs, outputs, layout);
        // Data pointers are taken after PreExecute, so they are the ones the tensors hold once it
        // has run.
        const auto* src = static_cast<const uint8_t*>(inputs[0]->GetData());
        const size_t bytes = static_cast<size_t>(inner) * width;
        for (int32_t i = 0; i < num; ++i) {
            auto* dst = static_cast<uint8_t*>(outputs[i]->GetData());
            // With the example sizes, i = 2 and j = 1 read 4 elements from 1 * 12 + 2 * 4 = 20 and
            // write them at element 4 of output 2.
            for (int64_t j = 0; j < outer; ++j) {
                std::memcpy(dst + j * static_cast<int64_t>(bytes),
                            src + (j * axisBlock + i * inner) * static_cast<int64_t>(width), bytes);
            }
        }
        PostExecute(inputs, outputs, layout);
        return 0;
    }

private:
    int32_t axis = 0;
    int32_t num = 0;
    int32_t dataType = 0;
    int32_t layout = 0;
    // These three count elements, not bytes; Execute multiplies by the width. They are valid after
    // a successful Init and go stale when the input shape changes, until ReSize runs.
    int64_t inner = 1;
    int64_t outer = 1;
    int64_t axisBlock = 1;
};

OpBase* UnstackCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                      const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpUnstack(inputs, outputs, opDef), inputs, outputs, "OpUnstack InferShape Failed",
                        "OpUnstack Init Failed");
}

void _kCPUOpT_Unstack() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Unstack, UnstackCreate); }

}  // namespace tessaloom::predict
