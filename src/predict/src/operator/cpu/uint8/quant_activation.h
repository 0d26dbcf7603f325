/*
 * Declares the integer activation kernels on a common base that supplies one shape inference and
 * one element count check, so each kernel adds its own Init, Execute and quantisation state.
 * Hard-swish and hard-sigmoid share a class and are told apart by a constructor flag. Callers
 * reach the kernels through four creators with one signature, while the arithmetic primitives are
 * free functions that can be called without a node.
 */
#pragma once
// 8-bit sigmoid, hard-swish, hard-sigmoid and softmax in integer fixed
// point, and the creators the Activation and SoftMax operators hand their
// quantised nodes to.

#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class QuantActivationBase : public OpNC4HW4Base {
public:
    QuantActivationBase(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                        const InnerContext* ctx);
    // The kernels below do not override this, so a change to the shape rule here reaches all of
    // them at once.
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

protected:
    // Elements of input 0 with output 0 of the same size; 0 on a mismatch.
    int64_t Elements(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) const;
};

class SigmoidUint8 : public QuantActivationBase {
public:
    using QuantActivationBase::QuantActivationBase;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // All four values start at zero, which describes no usable rescaling, so Init belongs before
    // Execute.
    int32_t inputZeroPoint = 0;
    int32_t inputMultiplier = 0;
    int32_t inputLeftShift = 0;
    int32_t inputRangeRadius = 0;
};

class HswishUint8 : public QuantActivationBase {
public:
    HswishUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                const InnerContext* ctx, bool hardSigmoid);
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // Selects between the two functions this class serves; it comes from the constructor, so it is
    // fixed before Init runs.
    bool hardSigmoid = false;
    int32_t inputZeroPoint = 0;
    float inputScale = 0;
    int32_t outputZeroPoint = 0;
    float outputScale = 0;
    // The zero points are held a second time in 16 bits, the operand width of HighMul16 and
    // RoundedHighMul16; keep both widths in step when changing either.
    int16_t inputZeroPoint16 = 0;
    int16_t outputZeroPoint16 = 0;
    int16_t reluishMultiplier = 0;
    int32_t reluishExponent = 0;
    int16_t outputMultiplier = 0;
    int32_t outputExponent = 0;
};

class SoftmaxUint8 : public QuantActivationBase {
public:
    using QuantActivationBase::QuantActivationBase;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int32_t inputMultiplier = 0;
    int32_t inputLeftShift = 0;
    int32_t diffMin = 0;
    // A softmax beta of 1 leaves the exponent unscaled, the plain form of the function.
    float beta = 1.0f;
    float inputScale = 0;
    // Extents are held in 32 bits here, so an extent above 2147483647 has no representation in
    // these lists.
    std::vector<int32_t> inputShape;
    std::vector<int32_t> outputShape;
};

// Creators with the registry's signature, for the Activation (types 2, 12
// and 13) and SoftMax creators of quantised nodes.
OpBase* CreateQuantSigmoid(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);
OpBase* CreateQuantHswish(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                          const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);
OpBase* CreateQuantHsigmoid(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                            const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);
OpBase* CreateQuantSoftMax(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);

// The fixed-point primitives, exposed for tests.
namespace fixedpoint {
int32_t RoundedHighMul32(int32_t a, int32_t b);
int16_t RoundedHighMul16(int16_t a, int16_t b);
int16_t HighMul16(int16_t a, int16_t b);
int32_t RoundedShiftRight(int32_t x, int n);
int32_t ExpOnNegativeValues(int32_t a, int integerBits);
int32_t OneOverOnePlusX(int32_t a);
}  // namespace fixedpoint

}  // namespace tessaloom::predict
