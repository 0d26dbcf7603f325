#pragma once
// Operator bases shared by the operator libraries: concatenation and reshape.

#include <cstdint>
#include <string>
#include <vector>

#include "predict/src/op/op_base.h"

namespace tessaloom::predict {

class OpConcat : public OpNC4HW4Base {
public:
    OpConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
             const InnerContext* ctx);

    // Checks the inputs against input 0 and gives the output their dims
    // with the axis dimension summed. An axis outside the rank fails. When
    // input 0 already holds data the output is computed at once.
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int32_t axis = 0;  // as stored (negative values counted from the end)
    int32_t axisInUse = 0;
    int32_t frameworkType = 0;
    const InnerContext* innerContext = nullptr;
};

class OpReshape : public OpNC4HW4Base {
public:
    OpReshape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
              const InnerContext* ctx);

    // The table's shape, or input 1's data, resolved against input 0 (at
    // most one -1; the element count must be kept).
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    // A byte copy under the new shape (NC4HW4 input data is unpacked first).
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    // -1 unless newShape resolves against count elements.
    static int CalNewShape(int64_t count, std::vector<int64_t>* newShape);

    int32_t frameworkType = 0;
    bool hasShape = false;
    std::vector<int64_t> shape;
};

}  // namespace tessaloom::predict
