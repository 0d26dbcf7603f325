#pragma once
// Concat: joins tensors of one data type and rank along an axis. OpConcat
// settles the axis and the shape and copies any element width; ConcatFp32
// also knows the channel-blocked layout; the 8-bit kernel derives from
// OpConcat and keeps its constructor and shape rule.

#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class OpConcat : public OpNC4HW4Base {
public:
    OpConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
             const InnerContext* ctx, const OpDesc& desc);
    ~OpConcat() override = default;

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int WorkingAxis() const { return axis; }

protected:
    // Copies width-byte elements of every input into the output along axis.
    int DoConcat(const std::vector<Tensor*>& inputs, Tensor* output, int axis, size_t width);

    int attrAxis = 0;
    int axis = 0;
    int fmk = 0;
    const InnerContext* ctx = nullptr;
};

class ConcatFp32 : public OpConcat {
public:
    using OpConcat::OpConcat;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int concatChannel(std::vector<Tensor*> inputs, Tensor* output);
    int concatHeight(std::vector<Tensor*> inputs, Tensor* output);
    int concatWidth(std::vector<Tensor*> inputs, Tensor* output);
    int commonConcat(std::vector<Tensor*> inputs, Tensor* output);
};

OpBase* ConcatCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                     const InnerContext* ctx, const OpDesc& desc);
OpBase* CreateFp32Concat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                         const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);
OpBase* CreateOpConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                       const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
