/*
 * Declares three operator families, each made of a base class over OpNC4HW4Base and a float kernel
 * derived from it that overrides Init, ReSize and Execute. A kernel's per-task method receives
 * nothing but a task id, so tensor pointers and sizes are fields of the object rather than
 * arguments. Two overlapping runs of one kernel object would therefore share those fields. The
 * Create functions have one common signature and hand the operator back as an OpBase pointer.
 */
#pragma once
// Activations: the Activation operator (ReLU, sigmoid, ReLU6, tanh,
// hard-swish, hard-sigmoid by attribute), LeakyReLU and per-channel PReLU.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

// The numbers are explicit and have gaps (3 to 10, 10 to 12), so a new entry needs its own value,
// and reordering the lines changes nothing.
enum ActivationType : int32_t {
    kActRelu = 1,
    kActSigmoid = 2,
    kActRelu6 = 3,
    kActTanh = 10,
    kActHswish = 12,
    kActHsigmoid = 13,
};

class OpActivation : public OpNC4HW4Base {
public:
    OpActivation(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                 const InnerContext* ctx, const OpDesc& desc);
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // Holds an ActivationType number as a plain int32_t. The initial 0 matches none of the
    // enumerators, so an unset type cannot be mistaken for ReLU.
    int32_t type = 0;
};

class ActivationFp32 : public OpActivation {
public:
    ActivationFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                   const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    // Gets no tensors, so inputData and outputData have to be set before tasks start and stay
    // valid until the last one ends.
    int DoExecute(int taskId);

    int32_t taskNum = 1;
    int64_t elementCount = 0;
    int64_t sliceLength = 0;
    const float* inputData = nullptr;
    float* outputData = nullptr;
};

class OpLeakyReLU : public OpNC4HW4Base {
public:
    OpLeakyReLU(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                const InnerContext* ctx, const OpDesc& desc);

    // Factor for the negative side: with 0.1, an input of -2 becomes -0.2. The initial 0 turns
    // negative inputs into zero, which is plain ReLU.
    float slope = 0.0f;
};

class ReluFp32 : public OpLeakyReLU {
public:
    ReluFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
             const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int taskId);

    int32_t format = 0;
    int32_t taskNum = 1;
    int64_t blocksPerTask = 0;
    int64_t totalBlocks = 0;
    const float* inputData = nullptr;
    float* outputData = nullptr;

private:
    int32_t launchedTasks_ = 1;
};

class OpCaffePReLU : public OpNC4HW4Base {
public:
    OpCaffePReLU(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                 const InnerContext* ctx, const OpDesc& desc);
};

class CaffePReluFp32 : public OpCaffePReLU {
public:
    CaffePReluFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                   const InnerContext* ctx, const OpDesc& desc);
    ~CaffePReluFp32() override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int taskId);

    // ReluWithSlopeChannel steps through slopes by four floats per channel block, so an array
    // passed to it needs a full last block: 6 channels make 2 blocks and take 8 floats, not 6.
    float* slopes = nullptr;
    int32_t format = 0;
    int32_t taskNum = 1;
    int64_t batch = 1;
    int64_t channel = 1;
    int64_t height = 1;
    int64_t width = 1;
    int64_t units = 0;
    int64_t channelBlocks = 0;
    int64_t plane = 0;
    const float* inputData = nullptr;
    float* outputData = nullptr;
};

// Per lane of count four-float vectors in each of blocks channel blocks:
// y = x * slope for x <= 0, else x. Source and destination advance by
// count * 4 floats per block, slopes by four.
void ReluWithSlopeChannel(float* dst, const float* src, const float* slopes, size_t count, size_t blocks);

// All three creators keep the parameter list that OpRegistry creators such as AddNCreate use, so a
// change to it has to be made in all of them together.
OpBase* ActivationCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                         const OpDef& def, const InnerContext* ctx, const OpDesc& desc);
OpBase* LeakyReLUCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                        const InnerContext* ctx, const OpDesc& desc);
OpBase* CaffePReLUCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                         const OpDef& def, const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
