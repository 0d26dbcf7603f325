#pragma once
// Cast between the element types of its attribute: float32 to int32, uint8
// to float32, int32 to int32 and int32 to float32.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class OpCast : public OpBase {
public:
    OpCast(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
           const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int32_t srcDType = DataType_DT_UNDEFINED;
    int32_t dstDType = DataType_DT_UNDEFINED;
};

OpBase* CastCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                   const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
