/*
 * Declares a cast operator whose Execute fills the private members that each parallel
 * Float2UInt8Execute task then reads.
 */
#pragma once
// Float to 8-bit quantisation and 8-bit to float dequantisation.

#include "predict/src/op/op_registry.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

class OpQuantDTypeCast : public OpNC4HW4Base {
public:
    OpQuantDTypeCast(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                     const InnerContext* ctx);
    // Nothing is prepared here, because Execute reads the quantisation parameters afresh on each
    // run.
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Float2UInt8Execute(int task);

    int32_t srcT = 0;
    int32_t dstT = 0;

private:
    // Pointers borrowed from the lists given to Execute, not owned.
    Tensor* input = nullptr;
    Tensor* output = nullptr;
    int64_t count = 0;
    std::vector<QuantArg> quant;
    int32_t taskCount = 1;
};

}  // namespace tessaloom::predict
