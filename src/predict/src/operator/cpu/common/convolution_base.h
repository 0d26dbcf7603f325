#pragma once
// The common base of every convolution and deconvolution kernel: the flat
// parameter block read from the operator's table, output shape inference,
// tensor bookkeeping, the bias-and-activation routine and the weight reorder
// into the gemm layout.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"
#include "predict/src/op_common/op_common.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

using BiasActFunc = void (*)(float* data, const float* bias, size_t points, size_t blocks);

class ConvBase : public OpNC4HW4Base {
public:
    ConvBase(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
             const InnerContext* ctx, const OpDesc& desc);
    ~ConvBase() override = default;

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    void SetConv2DParam(const OpDef* def);
    void SetDepthwiseConv2DParam(const OpDef* def);
    void SetDeConv2DParam(const OpDef* def);
    void SetDeDepthwiseConv2DParam(const OpDef* def);

    // src: oc filters of ic x plane floats (KCHW); dst: [ocC4][icC4][plane][4][4].
    static void reorderWeight(float* dst, const float* src, int64_t ic, int64_t oc, int64_t plane, float* scratch);

    const Conv2D* conv2DParam = nullptr;
    const DeConv2D* deConv2DParam = nullptr;
    const DepthwiseConv2D* depthwiseParam = nullptr;
    const DeDepthwiseConv2D* deDepthwiseParam = nullptr;
    int32_t activationType = 0;
    int32_t padMode = 0;
    int32_t threadNum = 1;
    int64_t kernelH = 0, kernelW = 0;
    int64_t strideW = 0, strideH = 0;
    int64_t dilationW = 0, dilationH = 0;
    int64_t padW = 0, padH = 0;
    Tensor* input = nullptr;
    int64_t inBatch = 0, inWidth = 0, inHeight = 0, inChannel = 0, inChannelC4 = 0;
    Tensor* output = nullptr;
    int64_t outBatch = 0, outWidth = 0, outHeight = 0, outChannel = 0, outChannelC4 = 0;
    Tensor* weight = nullptr;
    float* biasData = nullptr;
    bool weightDeferred = false;
    BiasActFunc biasActFunc = nullptr;
    const InnerContext* ctx = nullptr;

protected:
    // False (with a log line) when the geometry cannot describe a convolution.
    bool GeometryValid() const;
    // Checks that input, output and weight tensors hold what the kernel
    // reads and writes for the recorded sizes.
    bool TensorsFit(int64_t weightElements) const;

private:
    void SamePads();
    void KeepSamePadsInside();
};

class OpConv : public ConvBase {
public:
    OpConv(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
           const InnerContext* ctx, const OpDesc& desc);
};

class OpConvDw : public ConvBase {
public:
    OpConvDw(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
             const InnerContext* ctx, const OpDesc& desc);
};

// Runs kernel->Compute(task) style task functions: the kernel object is the
// task data.
template <typename K>
int RunTask(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<K*>(cdata)->RunTask(taskId);
}

// Only the data input changes layout around a run: weights and bias are the
// kernel's own (packed, or released after packing).
inline std::vector<Tensor*> DataInput(const std::vector<Tensor*>& inputs) {
    return inputs.empty() ? std::vector<Tensor*>{} : std::vector<Tensor*>{inputs[0]};
}

inline int64_t UpDiv(int64_t a, int64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

}  // namespace tessaloom::predict
