#pragma once
// 8-bit add (fixed-point rescaling of both inputs to the output), concat
// (inputs rescaled where their quantisation differs) and reshape (a byte
// copy), with the creators the Add, Concat and Reshape operators hand their
// quantised nodes to. Each derives from its float operator's base and keeps
// its shape rule, so that a node's output shape does not depend on whether
// it is quantised.

#include <vector>

#include "predict/src/operator/cpu/creator/arithmetic_ops.h"
#include "predict/src/operator/cpu/creator/concat.h"
#include "predict/src/operator/cpu/creator/reshape.h"

namespace tessaloom::predict {

class AddUint8 : public OpAdd<unsigned char> {
public:
    AddUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
             const InnerContext* ctx, const OpDesc& desc);
    // The base's plan, then the rescaling of both inputs to the output.
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    unsigned char ElementCal(unsigned char a, unsigned char b) override { return AddPair(a, b); }
    void ElementRow(const unsigned char* a, int64_t sa, const unsigned char* b, int64_t sb, unsigned char* out,
                    int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }

    // One output byte from two input bytes.
    uint8_t AddPair(uint8_t a, uint8_t b) const;

private:
    bool quantReady = false;
    int32_t zp0 = 0, zp1 = 0, outZp = 0;
    int32_t mult0 = 0, mult1 = 0, outMult = 0;
    int32_t leftFactor0 = 0, leftFactor1 = 0;
    int32_t rightShift0 = 0, rightShift1 = 0;
    int32_t outLeftShift = 0, outRightShift = 0;
};

class ConcatUint8 : public OpConcat {
public:
    using OpConcat::OpConcat;
    // The quantisation is read first: constant inputs are concatenated
    // (and rescaled) while the shape is inferred.
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

private:
    std::vector<int32_t> zeroPoints;
    std::vector<float> scales;
    int32_t outZp = 0;
    float outScale = 1.0f;
    float outScaleInv = 1.0f;
};

// OpReshape's constructor, shape rule (attribute or shape input) and byte copy.
class ReshapeUint8 : public OpReshape {
public:
    using OpReshape::OpReshape;
};

OpBase* CreateQuantAdd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                       const InnerContext* ctx, const OpDesc& desc);
OpBase* CreateQuantConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                          const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);
OpBase* CreateQuantReshape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
