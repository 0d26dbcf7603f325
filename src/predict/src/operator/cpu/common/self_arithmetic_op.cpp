/*
 * Applies a per-element function to a tensor in parallel slices. Init records the first input's
 * type, format and element count and derives the slice length from the task count. Execute puts
 * the raw data pointers into the object and launches the tasks, which get the object through cdata
 * and map their own index range through ElementCal. Init therefore has to succeed before Execute,
 * and the pointers belong to the run that set them.
 */
#include "predict/src/operator/cpu/common/self_arithmetic_op.h"

#include <algorithm>
#include <type_traits>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/kernel_threads.h"
#include "predict/src/operator/cpu/common/op_common.h"

namespace tessaloom::predict {

template <typename T>
OpSelfArithmetic<T>::OpSelfArithmetic(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& def,
                                      const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base({}, {}, nullptr, nullptr), taskNum(KernelThreads(ctx)) {
    name = OpNodeName(&def);
}

template <typename T>
int OpSelfArithmetic<T>::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>&) {
    if (inputs.empty() || inputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    dataType = inputs[0]->GetDataType();
    format = inputs[0]->GetFormat();
    elementCount = static_cast<int32_t>(inputs[0]->GetElementSize());
    // Rounded up so that taskNum slices cover the whole tensor: 10 elements on 4 tasks give a
    // stride of 3 and the ranges 0-3, 3-6, 6-9 and 9-10.
    taskStride = (elementCount + taskNum - 1) / taskNum;
    return 0;
}

template <typename T>
int OpSelfArithmetic<T>::RunTask(int taskId) {
    // Widened before the multiplication, so a start past the last element cannot overflow 32 bits.
    const int64_t start = static_cast<int64_t>(taskId) * taskStride;
    // With 5 elements on 4 tasks the stride is 2 and task 3 starts at 6, past the clamped end of
    // 5, so its loop does not run.
    const int64_t end = std::min<int64_t>(start + taskStride, elementCount);
    for (int64_t i = start; i < end; ++i) {
        outputData[i] = ElementCal(inputData[i]);
    }
    return 0;
}

template <typename T>
int OpSelfArithmetic<T>::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    // From here on a failure sets status instead of returning, so that PostExecute runs on these
    // paths too.
    PreExecute(inputs, outputs, format);
    inputData = static_cast<const T*>(inputs[0]->GetData());
    outputData = static_cast<T*>(outputs[0]->GetData());
    // The task functions read the tensors as the instance's own type; every
    // instance the creators make computes.
    const int own = std::is_same_v<T, float>           ? DataType_DT_FLOAT
                    : std::is_same_v<T, unsigned char> ? DataType_DT_UINT8
                    : std::is_same_v<T, signed char>   ? DataType_DT_INT8
                    : std::is_same_v<T, int>           ? DataType_DT_INT32
                    : std::is_same_v<T, unsigned int>  ? DataType_DT_UINT32
                                                       : -1;
    int status = 0;
    // The pointers were already cast to T, so a tensor of another type would be read with the
    // wrong width or meaning; T is therefore matched against the type seen at Init. The next
    // branch repeats the comparison for the present tensors and requires room for elementCount,
    // because the task ranges come from Init and not from the current sizes.
    if (dataType != own) {
        QXLOGE("invalid type for self_arithmetic op: %d", dataType);
        status = -1;
    } else if (inputData == nullptr || outputData == nullptr || inputs[0]->GetDataType() != dataType ||
               outputs[0]->GetDataType() != dataType || inputs[0]->GetElementSize() < elementCount ||
               outputs[0]->GetElementSize() < elementCount) {
        QXLOGE("node %s: the tensors do not hold the elements prepared at Init", name.c_str());
        status = -1;
    } else {
        FTVMParallelLambda run = nullptr;
        if constexpr (std::is_same_v<T, float>) {
            run = SelfArithmeticFp32Run;
        } else if constexpr (std::is_same_v<T, unsigned char>) {
            run = SelfArithmeticUint8Run;
        } else {
            // A lambda without captures converts to the plain function pointer the launcher takes;
            // the object travels in cdata and is cast back to this same instantiation.
            run = [](int taskId, TVMParallelGroupEnv*, void* cdata) {
                return static_cast<OpSelfArithmetic<T>*>(cdata)->RunTask(taskId);
            };
        }
        LiteBackendParallelLaunch(0, run, this, taskNum);
    }
    PostExecute(inputs, outputs, format);
    return status;
}

// The member bodies live in this source file, so another element type needs an instantiation here,
// an extern declaration in the header and a case in the type match of Execute.
template class OpSelfArithmetic<float>;
template class OpSelfArithmetic<unsigned char>;
template class OpSelfArithmetic<signed char>;
template class OpSelfArithmetic<int>;
template class OpSelfArithmetic<unsigned int>;

}  // namespace tessaloom::predict

extern "C" int SelfArithmeticFp32Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<tessaloom::predict::OpSelfArithmetic<float>*>(cdata)->RunTask(taskId);
}

extern "C" int SelfArithmeticUint8Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<tessaloom::predict::OpSelfArithmetic<unsigned char>*>(cdata)->RunTask(taskId);
}
