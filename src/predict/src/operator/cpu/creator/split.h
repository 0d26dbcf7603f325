/*
 * Turns the node's part count, axis and optional sizes into one shape per output, ahead of the
 * copying. The constructor reads the attributes, InferShape checks them against the actual
 * tensors, and SplitFp32 inherits both along with the protected fields, so the kernel can use the
 * same values the shapes were made from.
 */
#pragma once
// Split: cuts a float tensor along an axis by sizes or into equal parts.
// OpSplit holds the attributes and the shape rule, SplitFp32 copies.

#include <vector>

#include "predict/common/log.h"
#include "predict/src/op/op_registry.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

class OpSplit : public OpNC4HW4Base {
public:
    OpSplit(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
            const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
        QXLOGD("buildin ops: OpSplit");
        name = OpNodeName(&opDef);
        const Split* attr = opDef.attr_as_Split();
        // Without a table splitCount stays 0, which InferShape refuses.
        if (attr != nullptr) {
            splitCount = attr->number_split();
            splitAxis = attr->split_dim();
            if (attr->size_splits() != nullptr) {
                sizes.assign(attr->size_splits()->begin(), attr->size_splits()->end());
            }
        }
    }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || inputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        // Every output gets a part, the axis names a dimension, and the parts
        // fit inside it.
        if (splitCount < 1 || static_cast<size_t>(splitCount) != outputs.size() || splitAxis < 0 ||
            splitAxis >= static_cast<int>(dims.size()) ||
            (!sizes.empty() && sizes.size() != static_cast<size_t>(splitCount))) {
            QXLOGE("Split of %d parts along axis %d does not fit %zu outputs and %zu dims, node : %s", splitCount,
                   splitAxis, outputs.size(), dims.size(), name.c_str());
            return -1;
        }
        int64_t sum = 0;
        // Signs are checked one by one, since a negative size could otherwise be hidden by a
        // larger one in the sum. The sum is 64-bit, so 32-bit sizes do not overflow it.
        for (int32_t s : sizes) {
            if (s < 0) {
                QXLOGE("Split sizes must not be negative, node : %s", name.c_str());
                return -1;
            }
            sum += s;
        }
        // The parts may cover less than the axis: sizes {2, 3} pass on an extent of 6. An empty
        // list sums to 0 and passes as well.
        if (sum > dims[splitAxis]) {
            QXLOGE("Split sizes add up to %lld, more than the axis extent %lld, node : %s",
                   static_cast<long long>(sum), static_cast<long long>(dims[splitAxis]), name.c_str());
            return -1;
        }
        for (int i = 0; i < splitCount; ++i) {
            // Outputs are checked as they are reached, so those before a null one already have
            // their new dims when -2 is returned.
            if (outputs[i] == nullptr) {
                QXLOGE("null pointer dereferencing.");
                return -2;
            }
            std::vector<int64_t> d = dims;
            // An extent of 7 in 3 equal parts gives 2 for each output, with the last index in none
            // of them. Sizes {1, 4, 2} are used as they stand.
            d[splitAxis] = sizes.empty() ? dims[splitAxis] / splitCount : sizes[i];
            outputs[i]->SetDims(d);
            outputs[i]->SetFormat(inputs[0]->GetFormat());
        }
        return 0;
    }

protected:
    int32_t splitCount = 0;
    // Empty means equal parts; otherwise there is one entry per output.
    std::vector<int32_t> sizes;
    int32_t splitAxis = 0;
};

class SplitFp32 : public OpSplit {
public:
    using OpSplit::OpSplit;

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    // The vector is passed by value, but it holds pointers, so the tensors written to are still
    // the caller's.
    int tfSplit(const Tensor* input, std::vector<Tensor*> outputs);
};

}  // namespace tessaloom::predict
