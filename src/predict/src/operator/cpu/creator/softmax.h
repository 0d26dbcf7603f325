/*
 * Declares softmax in two layers: a base that keeps the axis and framework type and infers the
 * shape, and a float kernel that adds preparation, resizing and the computation. The kernel
 * inherits InferShape unchanged and overrides Init and Execute. Code outside creates ops through
 * SoftmaxCreate rather than by choosing a class itself.
 */
#pragma once
// Softmax along one axis: the attribute and shape rule, and the float kernel.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class OpSoftmax : public OpNC4HW4Base {
public:
    OpSoftmax(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
              const InnerContext* ctx, const OpDesc& desc);
    // Execute and Init both return -1 in this class, so a subclass that forgets to override one of
    // them fails instead of doing nothing.
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int32_t axis = 0;
    int32_t fmk = 0;
};

class SoftmaxFp32 : public OpSoftmax {
public:
    SoftmaxFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                const InnerContext* ctx, const OpDesc& desc);
    ~SoftmaxFp32() override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // These methods receive just a task id, so the extents and buffers of the current run have to
    // reach them through the members below.
    void SoftMax1(int taskId);
    void CommSoftMax1(int taskId);
    void CommSoftMax2(int taskId);
    void CommSoftMax3(int taskId);

    int32_t taskNum = 1;
    int32_t normAxis = 0;
    int64_t outerCount = 1;
    int64_t axisLength = 1;
    int64_t innerCount = 1;
    int64_t blockSize = 1;
    int64_t totalCount = 0;
    int64_t chunkLength = 0;
    int64_t chunkCount = 0;
    const float* inputData = nullptr;
    float* outputData = nullptr;
    float* maxima = nullptr;
    float* sums = nullptr;

private:
    void FreeScratch();
};

OpBase* SoftmaxCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                      const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
