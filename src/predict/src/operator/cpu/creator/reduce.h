#pragma once
// Reduce along a list of axes, or over every element: mean, maximum,
// minimum, product, sum and logical all.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

enum ReduceMode : int32_t {
    kReduceMean = 0,
    kReduceMax = 1,
    kReduceMin = 2,
    kReduceProd = 3,
    kReduceSum = 4,
    kReduceMax2 = 5,
    kReduceAll = 6,
};

template <typename T>
class OpReduce : public OpNC4HW4Base {
public:
    OpReduce(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
             const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    bool keepDims = false;
    std::vector<int32_t> axes;
    int32_t mode = 7;

private:
    // Reduces n values at stride apart with the operator's mode.
    T ReduceLine(const T* data, int64_t n, int64_t stride) const;
    void ReduceAll(const T* data, int64_t n, T* out) const;
    void ReduceByAxis(const T* data, std::vector<int64_t> dims, T* out) const;
    bool SpatialByteMean(const Tensor* input, T* out) const;
    // Axes made non-negative; false when one lies outside the rank.
    bool NormalisedAxes(int rank, std::vector<int32_t>* normalised) const;
};

OpBase* ReduceCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
