/*
 * Runs three float elementwise kernels, adding n tensors, multiplying or adding two, and computing
 * (x * scale + shift) ^ power, by cutting the element range into slices for parallel tasks. A
 * creator checks the first input's type and passes a new kernel to FinishCreate. Execute then
 * stores raw data pointers in the kernel's fields and launches tasks, which get the kernel back
 * through a void pointer and find their slice from the task id. Slices do not overlap, so tasks
 * write without locks. Once PreExecute has run, errors are kept in a status so that PostExecute
 * still runs with the same format.
 */
#include "predict/src/operator/cpu/creator/addn_eltwise_power.h"

#include <algorithm>
#include <cmath>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/kernel_threads.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"
#include "predict/src/operator/cpu/creator/arithmetic_ops.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

namespace {

using List = std::vector<Tensor*>;

// The launcher carries the kernel as a void pointer. Execute passes this as the same class that
// the cast names here, and the two must stay the same, since a void pointer cast to another class
// is not adjusted.
int AddNRun(int taskId, TVMParallelGroupEnv*, void* cdata) { return static_cast<AddNFp32*>(cdata)->RunTask(taskId); }
int EltwiseRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<EltwiseFp32*>(cdata)->RunTask(taskId);
}
int PowerRun(int taskId, TVMParallelGroupEnv*, void* cdata) { return static_cast<PowerFp32*>(cdata)->RunTask(taskId); }

// Tests for an empty list and a null tensor first, so creators can call it on unchecked inputs. It
// looks at the first input alone; AddNFp32::Init checks the type of the rest.
bool FloatInput(const List& inputs) {
    return !inputs.empty() && inputs[0] != nullptr && inputs[0]->GetDataType() == DataType_DT_FLOAT;
}

// A constant's data is laid out as its format says, so relabelling it
// blocked packs a 4-D one; another rank keeps its data, which the blocked
// size must not exceed. -1 when neither holds.
int RelabelConstantBlocked(Tensor* t) {
    if (t->GetNDim() == 4) {
        // The copy gets the blocked format before its memory is requested, because that layout
        // pads channels to a multiple of four: a 1x3x2x2 tensor holds 12 values plain and 16
        // blocked.
        Tensor packed(*t, false);
        packed.SetFormat(Format_NC4HW4);
        if (packed.MallocData(nullptr) != 0 || NchwToNc4hw4(t, &packed) != 0) {
            return -1;
        }
        // Reached after packing has succeeded, so a failure above leaves t with its old data and
        // format.
        t->TakeDataFrom(&packed);
    } else if (t->GetNC4HW4ElementSize(false) != t->GetShapeSize()) {
        // The data stays where it is in this case, so a layout that needs padding is refused: the
        // stored values have no room for it.
        return -1;
    }
    t->SetFormat(Format_NC4HW4);
    return 0;
}

}  // namespace

// Init divides by taskNum, so KernelThreads has to yield at least 1.
AddNFp32::AddNFp32(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx), taskNum(KernelThreads(ctx)) {
    QXLOGD("buildin ops: OpAddN");
    name = OpNodeName(&def);
}

// Needs the output shape to be set already, since each input is compared with it. Returns -2 for a
// missing output and -1 for too few or unfit inputs.
int AddNFp32::Init(const List& inputs, const List& outputs) {
    inputCount = static_cast<int32_t>(inputs.size());
    if (inputCount < 2) {
        QXLOGE("input nums for addn is invalid : %d", inputCount);
        return -1;
    }
    if (outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    for (int32_t i = 0; i < inputCount; ++i) {
        // The same shape and layout, so that one element count covers all of them.
        if (inputs[i] == nullptr || !inputs[i]->CompareShape(*outputs[0]) ||
            inputs[i]->GetDataType() != DataType_DT_FLOAT || inputs[i]->GetFormat() != inputs[0]->GetFormat()) {
            QXLOGE("No.%d input shape is invalid!", i);
            return -1;
        }
    }
    // Work is shared out in groups of four floats, rounded up twice. With 10 elements and 2 tasks
    // there are 3 groups and 2 per task, so task 0 takes 8 elements and task 1 the last 2.
    elementCount = inputs[0]->GetElementSize();
    format = inputs[0]->GetFormat();
    const int64_t blocks = (elementCount + 3) / 4;
    blocksPerTask = (blocks + taskNum - 1) / taskNum;
    return 0;
}

int AddNFp32::RunTask(int taskId) {
    const int64_t start = taskId * blocksPerTask * 4;
    // Rounding up can leave late tasks with nothing. With 10 elements and 4 tasks each gets one
    // group, so task 3 starts at 12 and its count is -2, which the test below skips.
    const int64_t count = std::min(blocksPerTask * 4, elementCount - start);
    if (count > 0) {
        BinaryFp32Loop(BinaryKind::kAdd, accumulator + start, addend + start, output + start, count);
    }
    return 0;
}

// Adds the inputs pairwise in inputCount - 1 launches. The checks before PreExecute may return at
// once; later ones may not, because PostExecute has to follow.
int AddNFp32::Execute(const List& inputs, const List& outputs) {
    if (inputs.size() != static_cast<size_t>(inputCount) || outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    for (const Tensor* t : inputs) {
        // The slices were computed at Init for elementCount, so an input of another size would be
        // read past its end or summed in part.
        if (t == nullptr || t->GetData() == nullptr || t->GetElementSize() != elementCount) {
            QXLOGE("AddN inputs do not hold the shape prepared at Init");
            return -1;
        }
    }
    PreExecute(inputs, outputs, format);
    output = static_cast<float*>(outputs[0]->GetData());
    int status = 0;
    if (output == nullptr || outputs[0]->GetElementSize() < elementCount) {
        status = -1;
    } else {
        // For inputs a, b, c the first pass writes a + b to output and the second adds c to output
        // in place. A launch must have finished before the next one, since accumulator and addend
        // change in between. The output may not share memory with the third or a later input,
        // because the first pass would overwrite it.
        for (int32_t i = 1; i < inputCount; ++i) {
            accumulator = i == 1 ? static_cast<const float*>(inputs[0]->GetData()) : output;
            addend = static_cast<const float*>(inputs[i]->GetData());
            LiteBackendParallelLaunch(contextId, AddNRun, this, taskNum);
        }
    }
    PostExecute(inputs, outputs, format);
    return status;
}

OpEltwise::OpEltwise(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                     const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx) {
    QXLOGD("buildin ops: OpEltwise");
    name = OpNodeName(&def);
    // Without an Eltwise attribute mode keeps its initial 3, which EltwiseFp32::Execute refuses.
    if (def.attr_type() == OpT_Eltwise && def.attr_as_Eltwise() != nullptr) {
        mode = def.attr_as_Eltwise()->mode();
    }
}

// Brings inputs to the blocked layout and gives the output the shape, layout and type of the first
// one. NHWC inputs are left alone, so one NHWC input beside a blocked one fails the layout
// comparison at the end.
int OpEltwise::InferShape(const List& inputs, const List& outputs) {
    // Two inputs of one shape: the kernel reads both over the same count.
    if (inputs.size() < 2 || outputs.empty() || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr) {
        QXLOGE("Eltwise needs two inputs and one output");
        return -1;
    }
    if (!inputs[0]->CompareShape(*inputs[1])) {
        QXLOGE("Eltwise inputs must have one shape");
        return -1;
    }
    for (Tensor* t : inputs) {
        // Skipping blocked tensors also makes a second call harmless: a constant packed the first
        // time is not packed again.
        if (t == nullptr || t->GetFormat() == Format_NHWC || t->GetFormat() == Format_NC4HW4) {
            continue;
        }
        // A tensor that already has data at this point is a constant and must be repacked now. The
        // others have no data yet, so a new label is enough.
        if (t->GetData() != nullptr && RelabelConstantBlocked(t) != 0) {
            QXLOGE("Eltwise constant cannot take the blocked layout");
            return -1;
        }
        t->SetFormat(Format_NC4HW4);
    }
    if (inputs[0]->GetFormat() != inputs[1]->GetFormat()) {
        QXLOGE("Eltwise inputs must have one layout");
        return -1;
    }
    outputs[0]->SetDims(inputs[0]->GetDims());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

EltwiseFp32::EltwiseFp32(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                         const OpDesc& desc)
    : OpEltwise(inputs, outputs, def, ctx, desc), taskNum(KernelThreads(ctx)) {}

// The last launched task takes all that remains instead of stride elements. This matters when
// stride is 0: 3 elements over 4 tasks give one launched task, which must still process all 3.
int EltwiseFp32::RunTask(int taskId) {
    const int64_t start = taskId * stride;
    const int64_t count = taskId + 1 == launched ? elementCount - start : std::min(stride, elementCount - start);
    if (count > 0) {
        // Execute lets through modes 0 and 1 alone, so the second choice here means mode 1.
        BinaryFp32Loop(mode == 0 ? BinaryKind::kMul : BinaryKind::kAdd, input0 + start, input1 + start,
                       output + start, count);
    }
    return 0;
}

int EltwiseFp32::Execute(const List& inputs, const List& outputs) {
    if (inputs.size() < 2 || outputs.empty() || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    // Mode 2 has no element function: refused rather than reported as done.
    if (mode != 0 && mode != 1) {
        QXLOGE("invalid eltwise mode!");
        return -1;
    }
    PreExecute(inputs, outputs, Format_NC4HW4);
    // Count and pointers are read after PreExecute, because it may convert the tensors and the
    // blocked layout can hold more elements than the plain one.
    elementCount = inputs[0]->GetElementSize();
    input0 = static_cast<const float*>(inputs[0]->GetData());
    input1 = static_cast<const float*>(inputs[1]->GetData());
    output = static_cast<float*>(outputs[0]->GetData());
    int status = 0;
    if (input0 == nullptr || input1 == nullptr || output == nullptr || inputs[1]->GetElementSize() < elementCount ||
        outputs[0]->GetElementSize() < elementCount) {
        QXLOGE("null pointer dereferencing.");
        status = -1;
    } else {
        // Stride is the even share rounded up to a multiple of four, and the number of tasks
        // follows from it. For 10 elements and taskNum 4 the share is 2, stride 4 and launched 3,
        // giving slices of 4, 4 and 2. launched can also exceed taskNum: 9 elements and taskNum 2
        // give stride 4 and 3 tasks.
        const int64_t per = elementCount / taskNum;
        stride = (per + 3) / 4 * 4;
        launched = per > 0 ? static_cast<int32_t>((elementCount + stride - 1) / stride) : 1;
        status = LiteBackendParallelLaunch(contextId, EltwiseRun, this, launched);
    }
    PostExecute(inputs, outputs, Format_NC4HW4);
    return status;
}

PowerFp32::PowerFp32(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                     const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx), taskNum(KernelThreads(ctx)) {
    QXLOGD("buildin ops: OpPower");
    name = OpNodeName(&def);
    fmk = def.framework_type();
    if (def.attr_type() == OpT_Power && def.attr_as_Power() != nullptr) {
        power = def.attr_as_Power()->power();
        scale = def.attr_as_Power()->scale();
        shift = def.attr_as_Power()->shift();
    }
}

// Accepts framework type 1 and no other. The count is the plain shape size, which fits the NCHW
// layout Execute asks for. 10 elements over 4 tasks give perTask 3, so the last task handles one
// element.
int PowerFp32::Init(const List& inputs, const List&) {
    if (fmk != 1) {
        QXLOGE("unsupported power fmk[%d]", fmk);
        return -1;
    }
    if (inputs.empty() || inputs[0] == nullptr) {
        return -2;
    }
    elementCount = inputs[0]->GetShapeSize();
    perTask = (elementCount + taskNum - 1) / taskNum;
    return 0;
}

// Both the count and the split come from the input shape, so a new shape needs the whole of Init
// again; otherwise Execute refuses the tensors.
int PowerFp32::ReSize(const List& inputs, const List& outputs) { return Init(inputs, outputs); }

// The end is capped at elementCount, and a task that starts beyond it does nothing: 5 elements
// over 4 tasks give perTask 2, so task 3 has start 6 and end 5.
int PowerFp32::RunTask(int taskId) {
    const int64_t start = taskId * perTask;
    const int64_t end = std::min(elementCount, start + perTask);
    for (int64_t i = start; i < end; ++i) {
        // fma rounds once for the product and sum together. With scale 2, shift 1 and power 2, an
        // input of 3 gives 7 and then 49. A negative base with a fractional power gives NaN.
        outputData[i] = std::pow(std::fma(inputData[i], scale, shift), power);
    }
    return 0;
}

int PowerFp32::Execute(const List& inputs, const List& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    PreExecute(inputs, outputs, Format_NCHW);
    inputData = static_cast<const float*>(inputs[0]->GetData());
    outputData = static_cast<float*>(outputs[0]->GetData());
    int status = 0;
    // A size other than the one Init saw is refused here, as perTask would no longer cover the
    // data.
    if (inputData == nullptr || outputData == nullptr || inputs[0]->GetShapeSize() != elementCount ||
        outputs[0]->GetShapeSize() != elementCount) {
        QXLOGE("null pointer dereferencing.");
        status = -1;
    } else {
        LiteBackendParallelLaunch(contextId, PowerRun, this, taskNum);
    }
    PostExecute(inputs, outputs, Format_NCHW);
    return status;
}

// Returns null without a log line when the first input is missing or not float, whereas
// PowerCreate logs the type it refuses.
OpBase* AddNCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                   const OpDesc& desc) {
    QXLOGD("create fp32 addn op.");
    if (!FloatInput(inputs)) {
        return nullptr;
    }
    return FinishCreate(new AddNFp32(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "float32 addn InferShape Failed", "float32 addn init failed");
}

OpBase* EltwiseCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                      const OpDesc& desc) {
    QXLOGD("create fp32 eltwise op.");
    if (!FloatInput(inputs)) {
        return nullptr;
    }
    return FinishCreate(new EltwiseFp32(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "float32 eltwise InferShape Failed", "float32 eltwise init failed");
}

OpBase* PowerCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                    const OpDesc& desc) {
    if (!FloatInput(inputs)) {
        // The type is read again with its own null test, because FloatInput also fails when there
        // is no tensor to ask.
        QXLOGE("Unsupported dataType: %d",
               static_cast<int>(inputs.empty() || inputs[0] == nullptr ? DataType_DT_UNDEFINED
                                                                       : inputs[0]->GetDataType()));
        return nullptr;
    }
    return FinishCreate(new PowerFp32(inputs, outputs, def, ctx, desc), inputs, outputs, "OpPower InferShape Failed",
                        "OpPower Init Failed");
}

// Each of these functions ties one operator type to its creator for the CPU, and has to run before
// the registry is asked for that type.
void _kCPUOpT_AddN() { OpRegistry::GetInstance()->RegOp(CPU, OpT_AddN, AddNCreate); }
void _kCPUOpT_Eltwise() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Eltwise, EltwiseCreate); }
void _kCPUOpT_Power() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Power, PowerCreate); }

}  // namespace tessaloom::predict
