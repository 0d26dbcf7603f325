/*
 * Creates and registers the CPU operators that work on one tensor element by element, and
 * implements the threaded reciprocal square root for floats. Most creators choose a template
 * instance by the first input's data type and return null for a type they do not support. For the
 * reciprocal square root, Init stores the element count, Execute stores the buffers and the task
 * stride in the object, and the parallel tasks read them from there. Init or ReSize must therefore
 * run before Execute whenever the size changes, and one object must not execute twice at the same
 * time.
 */
#include "predict/src/operator/cpu/creator/unary_ops.h"

#include <algorithm>

#include "predict/src/operator/cpu/common/kernel_threads.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

namespace {

using List = std::vector<Tensor*>;

// A missing or null first input yields the undefined type, so the creators reject it through their
// ordinary unsupported-type branch.
int InputType(const List& inputs) {
    return inputs.empty() || inputs[0] == nullptr ? DataType_DT_UNDEFINED : inputs[0]->GetDataType();
}

// Plain function of the form the parallel launcher calls. The cdata pointer is the object that
// Execute passes as this, so it must be an RsqrtFp32.
int RsqrtRun(int taskId, TVMParallelGroupEnv*, void* cdata) { return static_cast<RsqrtFp32*>(cdata)->RunTask(taskId); }

}  // namespace

// The base class gets null for both the definition and the context, so the name has to be set here
// for the log messages.
OpRsqrt::OpRsqrt(const List& inputs, const List& outputs, const OpDef& def, const InnerContext*, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, nullptr, nullptr) {
    name = OpNodeName(&def);
}

// The number of tasks is fixed here from the context and is not looked at again on later runs.
RsqrtFp32::RsqrtFp32(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                     const OpDesc& desc)
    : OpRsqrt(inputs, outputs, def, ctx, desc), taskNum(KernelThreads(ctx)) {
    QXLOGD("buildin ops: OpRsqrt");
}

int RsqrtFp32::InferShape(const List& inputs, const List& outputs) {
    if (inputs.size() != 1) {
        QXLOGE("The number of input for Rsqrt must be %u, nodeName: %s", 1u, name.c_str());
        return -1;
    }
    if (outputs.size() != 1) {
        QXLOGE("The number of output for Rsqrt must be %u, nodeName: %s", 1u, name.c_str());
        return -1;
    }
    if (inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    if (inputs[0]->GetFormat() == Format_NC4HW4) {
        QXLOGE("Format NC4HW4 is not support");
        return -1;
    }
    if (inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGE("DataType %d is not support", static_cast<int>(inputs[0]->GetDataType()));
        return -1;
    }
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDims(inputs[0]->GetDims());
    return 0;
}

// Reads the first input without a null check, relying on InferShape having refused a null one. The
// count stored here limits every task.
int RsqrtFp32::Init(const List& inputs, const List&) {
    format = inputs[0]->GetFormat();
    elementCount = inputs[0]->GetElementSize();
    return 0;
}

int RsqrtFp32::ReSize(const List& inputs, const List& outputs) { return Init(inputs, outputs); }

int RsqrtFp32::RunTask(int taskId) {
    // Tasks cover ranges that do not overlap, so they need no lock. With 5 elements and a stride
    // of 2, task 2 handles only element 4, and task 3 would start at 6, beyond its end of 5, and
    // does nothing.
    const int64_t start = taskId * taskStride;
    const int64_t end = std::min(start + taskStride, elementCount);
    for (int64_t i = start; i < end; ++i) {
        const float x = inputData[i];
        // Written as a negated comparison so that NaN is refused along with negative numbers; x <
        // 0 would let NaN through. Zero passes and gives infinity. On failure this task stops and
        // leaves the rest of its range unwritten.
        if (!(x >= 0.0f)) {
            QXLOGE("input of rsqrt is less than 0.");
            return -1;
        }
        outputData[i] = 1.0f / std::sqrt(x);
    }
    return 0;
}

int RsqrtFp32::Execute(const List& inputs, const List& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    inputData = static_cast<const float*>(inputs[0]->GetData());
    outputData = static_cast<float*>(outputs[0]->GetData());
    // The tensors may be larger than the count from Init, but not smaller, because the tasks index
    // up to that count without further checks.
    if (inputData == nullptr || outputData == nullptr || inputs[0]->GetElementSize() < elementCount ||
        outputs[0]->GetElementSize() < elementCount) {
        QXLOGE("null pointer dereferencing.");
        return -1;
    }
    // Rounds up so that the tasks together reach the last element: 10 elements over 4 tasks give a
    // stride of 3 and ranges of 3, 3, 3 and 1. Must be set before the launch, as each task derives
    // its range from it.
    taskStride = (elementCount + taskNum - 1) / taskNum;
    // A negative input fails the run rather than leaving outputs unwritten.
    return LiteBackendParallelLaunch(0, RsqrtRun, this, taskNum) == 0 ? 0 : -1;
}

// Serves Floor, Ceil and Round alike. The operator itself is told apart only by what def and desc
// carry, so both are passed on.
OpBase* ApproximateCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                          const OpDesc& desc) {
    const int type = InputType(inputs);
    OpBase* op = nullptr;
    if (type == DataType_DT_FLOAT) {
        op = new OpApproximate<float>(inputs, outputs, def, ctx, desc);
    } else if (type == DataType_DT_UINT8) {
        op = new OpApproximate<unsigned char>(inputs, outputs, def, ctx, desc);
    } else {
        QXLOGE("Unsupported dataType: %d", type);
        return nullptr;
    }
    return FinishCreate(op, inputs, outputs, "OpApproximate InferShape Failed", "OpApproximate Init Failed");
}

// Shared by seven operators, all of them for float input only. Other types are refused before
// anything is allocated.
OpBase* ElementWiseOpCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                            const OpDesc& desc) {
    const int type = InputType(inputs);
    if (type != DataType_DT_FLOAT) {
        QXLOGE("Unsupported dataType: %d", type);
        return nullptr;
    }
    return FinishCreate(new OpElementwise<float>(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "Elementwise InferShape Failed", "Elementwise init failed");
}

OpBase* LogicalNotCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                         const OpDesc& desc) {
    const int type = InputType(inputs);
    OpBase* op = nullptr;
    // The element type must match the tensor's data type, as it decides how the buffer is read.
    // Supporting another type takes a new case here; the default returns before FinishCreate could
    // receive a null operator.
    switch (type) {
        case DataType_DT_FLOAT:
            op = new OpLogicalNot<float>(inputs, outputs, def, ctx, desc);
            break;
        case DataType_DT_INT8:
            op = new OpLogicalNot<signed char>(inputs, outputs, def, ctx, desc);
            break;
        case DataType_DT_INT32:
            op = new OpLogicalNot<int>(inputs, outputs, def, ctx, desc);
            break;
        case DataType_DT_UINT8:
            op = new OpLogicalNot<unsigned char>(inputs, outputs, def, ctx, desc);
            break;
        case DataType_DT_UINT32:
            op = new OpLogicalNot<unsigned int>(inputs, outputs, def, ctx, desc);
            break;
        default:
            QXLOGE("Unsupported dataType: %d", type);
            return nullptr;
    }
    return FinishCreate(op, inputs, outputs, "OpLogicalNot InferShape Failed", "OpLogicalNot Init Failed");
}

OpBase* RsqrtCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                    const OpDesc& desc) {
    // No type switch is needed here, because RsqrtFp32::InferShape refuses input that is not
    // float.
    return FinishCreate(new RsqrtFp32(inputs, outputs, def, ctx, desc), inputs, outputs, "OpRsqrt InferShape Failed",
                        "OpRsqrt Init Failed");
}

// Each function below ties one operator type to its creator, and several types share a creator. A
// type can be found in the registry only after its function has been called.
void _kCPUOpT_Floor() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Floor, ApproximateCreate); }
void _kCPUOpT_Ceil() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Ceil, ApproximateCreate); }
void _kCPUOpT_Round() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Round, ApproximateCreate); }
void _kCPUOpT_Exp() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Exp, ElementWiseOpCreate); }
void _kCPUOpT_Abs() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Abs, ElementWiseOpCreate); }
void _kCPUOpT_Cos() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Cos, ElementWiseOpCreate); }
void _kCPUOpT_Sin() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Sin, ElementWiseOpCreate); }
void _kCPUOpT_Sqrt() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Sqrt, ElementWiseOpCreate); }
void _kCPUOpT_Square() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Square, ElementWiseOpCreate); }
void _kCPUOpT_Log() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Log, ElementWiseOpCreate); }
void _kCPUOpT_LogicalNot() { OpRegistry::GetInstance()->RegOp(CPU, OpT_LogicalNot, LogicalNotCreate); }
void _kCPUOpT_Rsqrt() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Rsqrt, RsqrtCreate); }

}  // namespace tessaloom::predict
