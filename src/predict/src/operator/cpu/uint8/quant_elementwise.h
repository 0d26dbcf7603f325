#pragma once
// 8-bit add (fixed-point rescaling of both inputs to the output), concat
// (inputs rescaled where their quantisation differs) and reshape (a byte
// copy), with the creators the Add, Concat and Reshape operators hand their
// quantised nodes to. They stand on the operator base directly, with the
// shape rules of their float counterparts.

#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class AddUint8 : public OpNC4HW4Base {
public:
    AddUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
             const InnerContext* ctx);
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // One output byte from two input bytes.
    uint8_t AddPair(uint8_t a, uint8_t b) const;

private:
    bool broadcast = false;
    int32_t zp0 = 0, zp1 = 0, outZp = 0;
    int32_t mult0 = 0, mult1 = 0, outMult = 0;
    int32_t leftFactor0 = 0, leftFactor1 = 0;
    int32_t rightShift0 = 0, rightShift1 = 0;
    int32_t outLeftShift = 0, outRightShift = 0;
};

class ConcatUint8 : public OpNC4HW4Base {
public:
    ConcatUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                const InnerContext* ctx);
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

private:
    int32_t axis = 0;
    int32_t frameworkType = 0;
    std::vector<int32_t> zeroPoints;
    std::vector<float> scales;
    int32_t outZp = 0;
    float outScale = 1.0f;
    float outScaleInv = 1.0f;
};

class ReshapeUint8 : public OpNC4HW4Base {
public:
    ReshapeUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                 const InnerContext* ctx);
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

private:
    int32_t frameworkType = 0;
    std::vector<int64_t> shape;
};

OpBase* CreateQuantAdd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                       const InnerContext* ctx, const OpDesc& desc);
OpBase* CreateQuantConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                          const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);
OpBase* CreateQuantReshape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
