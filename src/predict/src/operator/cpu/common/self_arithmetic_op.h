/*
 * Declares an operator whose object doubles as the state shared by its parallel tasks. Init fills
 * the type, format, count and stride, Execute the two data pointers, and RunTask only reads them
 * while writing its own part of the output.
 */
#pragma once
// The base of the one-input elementwise operators: the element count in the
// tensor's own layout, the task split and a per-element virtual function.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

template <typename T>
class OpSelfArithmetic : public OpNC4HW4Base {
public:
    OpSelfArithmetic(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc);

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    // Called from several tasks at once, so an override must not modify members without
    // synchronization.
    virtual T ElementCal(T x) = 0;

    int RunTask(int taskId);

    int32_t dataType = 0;
    int32_t format = 0;
    int32_t taskNum = 1;
    // Elements per task, rounded up; the last tasks may get fewer or none.
    int32_t taskStride = 0;
    int32_t elementCount = 0;
    const T* inputData = nullptr;
    T* outputData = nullptr;
};

extern template class OpSelfArithmetic<float>;
extern template class OpSelfArithmetic<unsigned char>;
extern template class OpSelfArithmetic<signed char>;
extern template class OpSelfArithmetic<int>;
extern template class OpSelfArithmetic<unsigned int>;

}  // namespace tessaloom::predict

extern "C" {
// The cdata of these entry points must be an OpSelfArithmetic of float and of unsigned char
// respectively, as the cast is unchecked.
int SelfArithmeticFp32Run(int taskId, TVMParallelGroupEnv* penv, void* cdata);
int SelfArithmeticUint8Run(int taskId, TVMParallelGroupEnv* penv, void* cdata);
}
