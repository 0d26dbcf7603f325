/*
 * Declares kernels that cut a range of floats into slices and let RunTask(taskId) process one
 * slice. AddN and Power fix their split in Init, while Eltwise works it out anew in Execute.
 * Execute fills the pointer fields that tasks read, so one kernel object cannot serve two runs at
 * once.
 */
#pragma once
// Float elementwise kernels of their own: AddN (sum of n inputs), Eltwise
// (product or sum of two inputs in the blocked layout) and Power.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class AddNFp32 : public OpNC4HW4Base {
public:
    AddNFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
             const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int taskId);

    int32_t taskNum = 1;
    int32_t inputCount = 0;
    int64_t elementCount = 0;
    // Counted in groups of four floats, so a task's first element is taskId * blocksPerTask * 4.
    int64_t blocksPerTask = 0;
    int32_t format = 0;
    // Points to the first input in the first pass and to output in later ones, where the running
    // sum lies.
    const float* accumulator = nullptr;
    const float* addend = nullptr;
    float* output = nullptr;
};

class OpEltwise : public OpNC4HW4Base {
public:
    OpEltwise(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
              const InnerContext* ctx, const OpDesc& desc);
    // Execute and Init fail here on purpose of the split between classes: a derived kernel must
    // override both to be usable.
    int Execute(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return -1; }
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return -1; }
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // Mode 0 multiplies and 1 adds; the initial 3 is neither, so a missing attribute ends in a
    // refusal.
    int32_t mode = 3;
};

class EltwiseFp32 : public OpEltwise {
public:
    EltwiseFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    // Nothing to prepare, since Execute derives count, stride and launched from the tensors of
    // that run.
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int RunTask(int taskId);

    int32_t taskNum = 1;
    int32_t launched = 1;
    int64_t elementCount = 0;
    // Elements per task, a multiple of four. It is 0 when there are fewer elements than taskNum,
    // and then a single task does everything.
    int64_t stride = 0;
    const float* input0 = nullptr;
    const float* input1 = nullptr;
    float* output = nullptr;
};

class PowerFp32 : public OpNC4HW4Base {
public:
    PowerFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
              const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int taskId);

    // If no Power attribute is found all three stay 0, and each result is pow(0, 0), which is 1.
    float power = 0.0f;
    float scale = 0.0f;
    float shift = 0.0f;
    // Init fails unless this is 1.
    int32_t fmk = 0;
    int32_t taskNum = 1;
    int64_t elementCount = 0;
    int64_t perTask = 0;
    const float* inputData = nullptr;
    float* outputData = nullptr;
};

OpBase* AddNCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                   const InnerContext* ctx, const OpDesc& desc);
OpBase* EltwiseCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                      const InnerContext* ctx, const OpDesc& desc);
OpBase* PowerCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                    const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
