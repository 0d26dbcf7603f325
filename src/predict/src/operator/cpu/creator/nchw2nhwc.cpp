/*
 * Converts 4-D float and uint8 tensors between the NCHW, NHWC and NC4HW4 layouts, split over
 * several tasks. A creator builds the operator, infers the output shape and calls Init. Execute
 * then checks the buffers, stores their addresses in the operator and launches one of the C
 * callbacks at the end, chosen by the tensor formats. The callbacks receive the operator itself as
 * their data and read sizes, element type and pointers from it, so InferShape must have filled in
 * the dims before Execute runs.
 */
#include "predict/src/operator/cpu/creator/nchw2nhwc.h"

#include <algorithm>
#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"

using tessaloom::predict::LayoutOpBase;

namespace tessaloom::predict {

// The element type is taken from input 0 once, at construction. The tasks later choose their copy
// routine by this stored value and do not ask the tensor again.
LayoutOpBase::LayoutOpBase(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef* opDef, const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, opDef, ctx) {
    if (!inputs.empty() && inputs[0] != nullptr) {
        dataType = inputs[0]->GetDataType();
    }
    // The thread count is also the channel stride of the tasks: at least 1.
    threadNum = ctx != nullptr ? std::max(1, ctx->threadNum) : 1;
}

int LayoutOpBase::ReadInputDims(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr ||
        inputs[0]->GetNDim() != 4) {
        QXLOGE("layout conversion needs one 4-D input and one output");
        return -1;
    }
    const Tensor* in = inputs[0];
    batch = in->Batch();
    channel = in->Channel();
    height = in->Height();
    width = in->Width();
    const int64_t dims[4] = {batch, channel, height, width};
    int64_t count = 0;
    // Later code multiplies these dims without further checks, so a shape whose product is not
    // valid has to be stopped here.
    if (!CheckedShapeProduct(dims, 4, -1, &count)) {
        QXLOGE("layout conversion of a tensor without a valid size");
        return -1;
    }
    plane = height * width;
    return 0;
}

// An input with batch 1, channel 3, height 2 and width 4 gets the output dims {1,2,4,3}. The dims
// are also kept in the operator for Execute.
int Nchw2NhwcFloat32::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (ReadInputDims(inputs, outputs) != 0) {
        return -1;
    }
    outputs[0]->SetDims({batch, height, width, channel});
    outputs[0]->SetFormat(Format_NHWC);
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

// The output is marked NCHW here. Execute takes its NC4HW4 branch only if the output's format has
// been changed after this call.
int Nhwc2NchwFloat32::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (ReadInputDims(inputs, outputs) != 0) {
        return -1;
    }
    outputs[0]->SetDims({batch, channel, height, width});
    outputs[0]->SetFormat(Format_NCHW);
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

namespace {

// The shape checked against the buffers before any task writes.
bool BuffersFit(const LayoutOpBase& op, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr ||
        inputs[0]->GetData() == nullptr || outputs[0]->GetData() == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return false;
    }
    const int64_t count = op.batch * op.channel * op.plane;
    // Any type other than float is measured as one byte per element. Types other than float and
    // uint8 pass this test but are refused later by the tasks. A float tensor of 12 elements needs
    // 48 bytes in both buffers.
    const size_t width = op.dataType == DataType_DT_FLOAT ? 4 : 1;
    const size_t needed = static_cast<size_t>(count) * width;
    if (inputs[0]->GetDataSize() < needed || outputs[0]->GetDataSize() < needed) {
        QXLOGE("tensor sizes do not match the layout conversion");
        return false;
    }
    return true;
}

}  // namespace

int Nchw2NhwcFloat32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (!BuffersFit(*this, inputs, outputs)) {
        return -1;
    }
    // An empty tensor leaves nothing to copy, so no tasks are launched and the call succeeds.
    if (batch * channel * plane == 0) {
        return 0;
    }
    // The tasks see nothing but this operator, so the addresses must be stored before the launch.
    // For the same reason one operator object cannot run two conversions at the same time.
    srcData = inputs[0]->GetData();
    dstData = outputs[0]->GetData();
    // Just this pair of formats needs the block-wise routine. Every other combination is handled
    // as a plain NCHW to NHWC permutation.
    if (inputs[0]->GetFormat() == Format_NC4HW4 && outputs[0]->GetFormat() == Format_NHWC) {
        if (LiteBackendParallelLaunch(contextId, Nc4hw4ToNhwcRun, this, threadNum) != 0) {
            QXLOGE("Nc4hw4ToNhwcRun failed");
            return -1;
        }
        return 0;
    }
    if (LiteBackendParallelLaunch(contextId, Nchw2NhwcRun, this, threadNum) != 0) {
        QXLOGE("Nchw2NhwcRun failed");
        return -1;
    }
    return 0;
}

int Nhwc2NchwFloat32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (!BuffersFit(*this, inputs, outputs)) {
        return -1;
    }
    if (batch * channel * plane == 0) {
        return 0;
    }
    srcData = inputs[0]->GetData();
    dstData = outputs[0]->GetData();
    // The mirror case of Nchw2NhwcFloat32: only NHWC to NC4HW4 goes to the block-wise routine,
    // other pairs are permuted to NCHW.
    if (inputs[0]->GetFormat() == Format_NHWC && outputs[0]->GetFormat() == Format_NC4HW4) {
        QXLOGD("NhwcToNc4hw4 %p %p", static_cast<void*>(inputs[0]), static_cast<void*>(outputs[0]));
        if (LiteBackendParallelLaunch(contextId, NhwcToNc4hw4Run, this, threadNum) != 0) {
            QXLOGE("NhwcToNc4hw4Run failed");
            return -1;
        }
        return 0;
    }
    if (LiteBackendParallelLaunch(contextId, NhwcToNchwRun, this, threadNum) != 0) {
        QXLOGE("NhwcToNchwRun failed");
        return -1;
    }
    return 0;
}

namespace {

// Each task copies the channels taskId, taskId + threadNum and so on. With 5 channels and 2
// threads, task 0 takes 0, 2 and 4, task 1 takes 1 and 3. No element is written by two tasks, so
// no locking is needed, and a task whose number is not below the channel count does nothing.
template <typename T, bool kToNhwc>
void Permute(const LayoutOpBase& op, int taskId) {
    const auto* src = static_cast<const T*>(op.srcData);
    auto* dst = static_cast<T*>(op.dstData);
    const int64_t c = op.channel;
    const int64_t p = op.plane;
    for (int64_t n = 0; n < op.batch; ++n) {
        // A batch entry fills c * p elements in both layouts, so source and destination share the
        // same base.
        const int64_t base = n * c * p;
        for (int64_t ch = taskId; ch < c; ch += op.threadNum) {
            for (int64_t i = 0; i < p; ++i) {
                if (kToNhwc) {
                    // With 3 channels and a plane of 4, channel 1 at position 2 moves from 1 * 4 +
                    // 2 = 6 to 2 * 3 + 1 = 7.
                    dst[base + i * c + ch] = src[base + ch * p + i];
                } else {
                    dst[base + ch * p + i] = src[base + i * c + ch];
                }
            }
        }
    }
}

// Turns the stored element type into a template instance of Permute. An unsupported type yields -1
// as the task's result.
template <bool kToNhwc>
int PermuteRun(int taskId, void* cdata) {
    const auto* op = static_cast<const LayoutOpBase*>(cdata);
    if (op->dataType == tessaloom::predict::DataType_DT_FLOAT) {
        Permute<float, kToNhwc>(*op, taskId);
        return 0;
    }
    if (op->dataType == tessaloom::predict::DataType_DT_UINT8) {
        Permute<uint8_t, kToNhwc>(*op, taskId);
        return 0;
    }
    QXLOGE("Unsupported dataType: %d", op->dataType);
    return -1;
}

}  // namespace

namespace {

// Both creators share these steps. The operator is owned here until shape inference and Init have
// succeeded, and is deleted if either fails.
template <typename Op>
OpBase* CreateLayoutOp(const char* name, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                       const OpDef& opDef, const InnerContext* ctx) {
    auto* op = new Op(inputs, outputs, &opDef, ctx);
    QXLOGD("buildin ops: %s", name);
    if (InferShapeWithinLimit(op, inputs, outputs) != 0) {
        QXLOGE("%s InferShape Failed", name);
        delete op;
        return nullptr;
    }
    if (op->Init(inputs, outputs) != 0) {
        QXLOGE("%s Init Failed", name);
        delete op;
        return nullptr;
    }
    return op;
}

}  // namespace

OpBase* Nchw2NhwcFloat32Creat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                              const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return CreateLayoutOp<Nchw2NhwcFloat32>("Nchw2NhwcFloat32", inputs, outputs, opDef, ctx);
}

OpBase* Nhwc2NchwFloat32Create(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                               const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return CreateLayoutOp<Nhwc2NchwFloat32>("Nhwc2NchwFloat32", inputs, outputs, opDef, ctx);
}

void _kCPUOpT_Nchw2Nhwc() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Nchw2Nhwc, Nchw2NhwcFloat32Creat); }

void _kCPUOpT_Nhwc2Nchw() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Nhwc2Nchw, Nhwc2NchwFloat32Create); }

}  // namespace tessaloom::predict

// The callbacks have C linkage and sit outside the namespace, hence the qualified names. The
// template flag true selects the direction towards NHWC.
extern "C" int Nchw2NhwcRun(int taskId, TVMParallelGroupEnv*, void* cdata) { return tessaloom::predict::PermuteRun<true>(taskId, cdata); }

extern "C" int NhwcToNchwRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return tessaloom::predict::PermuteRun<false>(taskId, cdata);
}

// NC4HW4 keeps channels in groups of four, so the simple index formula of Permute does not apply.
// The helpers get taskId and threadNum to work out their own share.
extern "C" int Nc4hw4ToNhwcRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    const auto* op = static_cast<const LayoutOpBase*>(cdata);
    const auto plane = static_cast<size_t>(op->plane);
    const auto batch = static_cast<size_t>(op->batch);
    const auto channel = static_cast<size_t>(op->channel);
    if (op->dataType == tessaloom::predict::DataType_DT_FLOAT) {
        NC4HW4ToNHWC(static_cast<const float*>(op->srcData), static_cast<float*>(op->dstData), plane, batch, channel,
                     taskId, op->threadNum);
        return 0;
    }
    if (op->dataType == tessaloom::predict::DataType_DT_UINT8) {
        NC4HW4ToNHWCUint8(static_cast<const uint8_t*>(op->srcData), static_cast<uint8_t*>(op->dstData), plane, batch,
                          channel, taskId, op->threadNum);
        return 0;
    }
    QXLOGE("Unsupported dataType: %d", op->dataType);
    return -1;
}

// The reverse of Nc4hw4ToNhwcRun, with the same split by task and the same two element types.
// Other types are logged and give -1.
extern "C" int NhwcToNc4hw4Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    const auto* op = static_cast<const LayoutOpBase*>(cdata);
    const auto plane = static_cast<size_t>(op->plane);
    const auto batch = static_cast<size_t>(op->batch);
    const auto channel = static_cast<size_t>(op->channel);
    if (op->dataType == tessaloom::predict::DataType_DT_FLOAT) {
        NHWCToNC4HW4(static_cast<const float*>(op->srcData), static_cast<float*>(op->dstData), plane, batch, channel,
                     taskId, op->threadNum);
        return 0;
    }
    if (op->dataType == tessaloom::predict::DataType_DT_UINT8) {
        NHWCToNC4HW4Uint8(static_cast<const uint8_t*>(op->srcData), static_cast<uint8_t*>(op->dstData), plane, batch,
                          channel, taskId, op->threadNum);
        return 0;
    }
    QXLOGE("Unsupported dataType: %d", op->dataType);
    return -1;
}
