#pragma once
// Operator bases shared by the operator libraries: activations and softmax.
// Their Execute and Init stay the base's (-1); the kernels override them.

#include <vector>

#include "predict/src/op/op_base.h"

namespace tessaloom::predict {

class OpActivation : public OpNC4HW4Base {
public:
    OpActivation(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                 const InnerContext* ctx);

    // One input: the output takes its dims, format and data type.
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // The Activation table's type when the operator carries that table, else 0.
    int32_t activationType = 0;
};

class OpSoftmax : public OpNC4HW4Base {
public:
    OpSoftmax(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
              const InnerContext* ctx);

    // One input (marked NCHW for framework type 1): the output takes its
    // dims, data type and format.
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int32_t axis = 0;
    int32_t frameworkType = 0;
};

}  // namespace tessaloom::predict
