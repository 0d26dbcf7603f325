#pragma once
// Reshape: a new shape over the same elements, from the attribute or from a
// second input. The 8-bit kernel derives from OpReshape and keeps its
// constructor and shape rule.

#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class OpReshape : public OpNC4HW4Base {
public:
    OpReshape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
              const InnerContext* ctx);
    ~OpReshape() override = default;

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int CheckInferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs);
    // Resolves 0 (copy the input's extent) and one -1 (the rest) in place.
    int CalNewShape(const Tensor* input, std::vector<int64_t>* shape);

protected:
    int fmk = 0;
    std::vector<int64_t> shapeAttr;
};

OpBase* KVReshapeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                        const InnerContext* ctx, const OpDesc& desc);
OpBase* ReshapeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                      const InnerContext* ctx);

}  // namespace tessaloom::predict
