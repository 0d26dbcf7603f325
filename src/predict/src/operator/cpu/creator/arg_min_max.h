/*
 * Declares selection in two steps: InferShape settles the output shape, and Execute then computes
 * from the input tensors. OpArgMinMax keeps the settings as public fields next to its own
 * InferShape, and ArgMinMaxFp32 adds the float kernels behind Execute. OpTopK stands apart as a
 * template over the element type, with settings and shape inference of its own.
 */
#pragma once
// Selection by value: ArgMax and ArgMin along an axis (or their best k in
// the blocked layout), and TopK along the last axis.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class OpArgMinMax : public OpNC4HW4Base {
public:
    OpArgMinMax(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                const InnerContext* ctx, const OpDesc& desc);
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int32_t fmk = 0;
    int32_t type = 0;
    int32_t axis = 0;
    int32_t axisType = 0;
    int32_t topK = 1;
    bool outMaxValue = false;
};

class ArgMinMaxFp32 : public OpArgMinMax {
public:
    using OpArgMinMax::OpArgMinMax;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    // Nothing is prepared before a run, so Init succeeds without looking at the tensors.
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

private:
    // Both kernels get raw pointers, dims and the axis as arguments and are const, so a run cannot
    // change the settings held in the base.
    void ArgMinMaxForComm(const float* in, float* out, const std::vector<int64_t>& dims, int normAxis) const;
    void ArgMinMaxForNC4HW(const float* in, float* out, const std::vector<int64_t>& dims, int normAxis) const;
};

template <typename T>
class OpTopK : public OpNC4HW4Base {
public:
    OpTopK(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
           const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int32_t k = 0;
    bool sorted = true;
};

OpBase* ArgMinMaxCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                        const InnerContext* ctx, const OpDesc& desc);
OpBase* TopKCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                   const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
