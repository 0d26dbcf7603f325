/*
 * Declares the state and entry points of a convolution operator whose set-up, resizing and
 * execution are separate steps, with RunTask public so that code outside the class can start one
 * numbered share of the work.
 */
#pragma once
// 1x1 float convolution as a matrix product over NC4HW4 data; strided or
// padded inputs are first gathered into a dense buffer.

#include "predict/src/operator/cpu/common/convolution_base.h"

namespace tessaloom::predict {

class Convolution1x1 : public OpConv {
public:
    Convolution1x1(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                   const InnerContext* ctx, const OpDesc& desc);
    ~Convolution1x1() override;

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int task);

private:
    void InitParms();
    int InitBiasWeight(const std::vector<Tensor*>& inputs);
    int InitWeight(const std::vector<Tensor*>& inputs);
    int InitInTensor();
    void PreInputTrans(const float* batchInput);
    void DoExecuteByOutSize(int64_t start);
    void DoExecuteByOcC4(int64_t start);

    // These raw pointers start as null, so deleting them before set-up has run is a no-op. A
    // member-wise copy of the object would alias the same tensors, and both destructors would then
    // face the same pointers.
    Tensor* packedWeight = nullptr;
    bool packedShared = false;
    Tensor* bias = nullptr;
    Tensor* transInput = nullptr;
    Tensor* tmpOutput = nullptr;
    int64_t outPlane = 0;
    int64_t inPlane = 0;
    int32_t matrixParam = 5;
    bool needInputTrans = false;
    bool splitByOutSize = false;
    int64_t taskStep = 0;
    float* curInput = nullptr;
    float* curOutput = nullptr;
};

}  // namespace tessaloom::predict
