/*
 * Declares four operators that share a life cycle: the constructor reads the attributes, the shape
 * numbers are stored during preparation, and Execute uses them. The two batch normalisations
 * differ only in constructor, flag and resizing, and leave Init and the kernel to their common
 * base. Scaling prepares its counts in InferShape, and local response normalisation holds just its
 * four attributes. The create functions are the entry points used for registration.
 */
#pragma once
// Per-channel normalisation: FusedBatchNorm, CaffeBatchNorm, Scale and local
// response normalisation. Each runs on the calling thread.

#include <cstdint>
#include <string>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

// Both batch normalisations: fused (x, scale, offset, mean, variance) or
// Caffe's (x, mean, variance).
class OpBatchNormBase : public OpNC4HW4Base {
public:
    // Pass true for fused when the inputs include scale and offset. Execute and Init both derive
    // the expected input count from it.
    OpBatchNormBase(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                    const InnerContext* ctx, bool fused);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // Added to the variance before the square root is taken.
    float epsilon = 0.0f;
    // Init accepts only 1.
    int64_t batch = 0;
    int64_t channel = 0;
    // Pixels per channel: height times width, or 1 for a 2-D input.
    int64_t plane = 0;

private:
    // Constant because the input positions chosen from it must agree between Init and Execute.
    const bool fused_;
};

class OpFusedBatchNorm : public OpBatchNormBase {
public:
    OpFusedBatchNorm(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc);
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
};

class OpCaffeBatchNorm : public OpBatchNormBase {
public:
    OpCaffeBatchNorm(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc);
};

// Multiplies rows of data by one scale value each and adds an optional offset. Either of the first
// two inputs can be the data; the one of higher rank is.
class OpScale : public OpNC4HW4Base {
public:
    OpScale(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
            const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // Number of scale values, and so of rows. Together with innerCount it must multiply to the
    // element count of the data.
    int32_t scaleCount = 0;
    int32_t innerCount = 0;
    std::string nodeName;
    // Dims of inputs 0 and 1 in the order given, before data and scale are told apart.
    std::vector<int64_t> dims0;
    std::vector<int64_t> dims1;
};

class OpLocalResponseNorm : public OpBase {
public:
    OpLocalResponseNorm(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                        const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // Channels taken on each side of the current one, so a full window has 2 * depthRadius + 1 of
    // them.
    int32_t depthRadius = 0;
    float alpha = 0.0f;
    float beta = 0.0f;
    float bias = 0.0f;
};

OpBase* FusedBatchNormCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                             const OpDef& def, const InnerContext* ctx, const OpDesc& desc);
OpBase* CaffeBatchNormCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                             const OpDef& def, const InnerContext* ctx, const OpDesc& desc);
OpBase* ScaleCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                    const InnerContext* ctx, const OpDesc& desc);
OpBase* LocalResponseNormCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                const OpDef& def, const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
