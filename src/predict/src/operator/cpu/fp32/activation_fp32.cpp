/*
 * Runs float activation kernels over whole tensors, split across tasks. The anonymous namespace
 * holds the per-range math, the callbacks that turn an opaque pointer back into an operator, and
 * Launch, which starts the tasks. Each operator's Execute stores buffer pointers and sizes in
 * members, launches, and the tasks then read those members to find their own share, so everything
 * must be set before Launch. ActivationFp32 and CaffePReluFp32 depend on sizes taken by Init,
 * which ReSize repeats, whereas ReluFp32 works out its split on each Execute. Both leaky variants
 * share ReluWithSlopeChannel, which handles four lanes at a time.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/kernel_threads.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/vector_exp.h"
#include "predict/src/operator/cpu/creator/activation.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

namespace {

using vec::Float4;
using vec::Load4;
using vec::Select;
using vec::Splat;
using vec::Store4;
// min(max(x, lo), hi) preferring the number over a NaN, lane by lane; a NaN
// becomes hi.
inline Float4 Clamp4(Float4 x, float lo, float hi) {
    const Float4 h = Splat(hi);
    const Float4 l = Splat(lo);
    // The operand order matters: a comparison with NaN is false, so this picks h. Written as x > h
    // ? h : x, it would let the NaN through.
    Float4 v = Select(x < h, x, h);
    return Select(v > l, v, l);
}
// Compares in the same order as Clamp4, so a NaN in the scalar tail ends up as hi just as it does
// in the vector part.
inline float Clamp1(float x, float lo, float hi) {
    const float v = x < hi ? x : hi;
    return v > lo ? v : lo;
}

void Relu6(const float* in, float* out, int64_t n) {
    int64_t i = 0;
    // Stops while four whole elements remain, so nothing past n is touched. For n = 10 the vectors
    // cover 0 to 7 and the scalar loop handles 8 and 9.
    for (; i + 4 <= n; i += 4) {
        Store4(out + i, Clamp4(Load4(in + i), 0.0f, 6.0f));
    }
    for (; i < n; ++i) {
        out[i] = Clamp1(in[i], 0.0f, 6.0f);
    }
}

void Hswish(const float* in, float* out, int64_t n) {
    int64_t i = 0;
    const Float4 sixth = Splat(1.0f / 6.0f);
    for (; i + 4 <= n; i += 4) {
        const Float4 x = Load4(in + i);
        // x * clamp(x + 3, 0, 6) / 6: x = 1 gives 1 * 4 / 6, about 0.667, x = 5 gives 5, and
        // anything at or below -3 gives zero. The scalar tail multiplies in the same order, by 1/6
        // as well, so the result does not depend on where an element falls.
        Store4(out + i, x * Clamp4(x + Splat(3.0f), 0.0f, 6.0f) * sixth);
    }
    for (; i < n; ++i) {
        out[i] = in[i] * Clamp1(in[i] + 3.0f, 0.0f, 6.0f) * (1.0f / 6.0f);
    }
}

void Hsigmoid(const float* in, float* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        // A straight line through 0.5 at x = 0 that reaches 0 at -1 and 1 at 1, flat beyond. A NaN
        // input gives 1, because the clamp turns it into hi.
        out[i] = Clamp1(0.5f * in[i] + 0.5f, 0.0f, 1.0f);
    }
}

// Evaluates 1 / (e^-x + 1), so 0 gives 0.5. The loops hand over to each other through i: for n =
// 23 the first takes 16 elements, the second 4 and the scalar one the last 3.
void Sigmoid(const float* in, float* out, int64_t n) {
    int64_t i = 0;
    const Float4 one = Splat(1.0f);
    // Four independent vectors per step keep the divider and the
    // polynomial busy at once.
    for (; i + 16 <= n; i += 16) {
        // All sixteen inputs are loaded before the first store of the step, so in and out may be
        // the same buffer.
        const Float4 e0 = vec::ExpNeg4(Load4(in + i));
        const Float4 e1 = vec::ExpNeg4(Load4(in + i + 4));
        const Float4 e2 = vec::ExpNeg4(Load4(in + i + 8));
        const Float4 e3 = vec::ExpNeg4(Load4(in + i + 12));
        Store4(out + i, one / (e0 + one));
        Store4(out + i + 4, one / (e1 + one));
        Store4(out + i + 8, one / (e2 + one));
        Store4(out + i + 12, one / (e3 + one));
    }
    for (; i + 4 <= n; i += 4) {
        Store4(out + i, one / (vec::ExpNeg4(Load4(in + i)) + one));
    }
    for (; i < n; ++i) {
        out[i] = 1.0f / (vec::ExpNeg1(in[i]) + 1.0f);
    }
}

// 1 - 2 / (e^(2x) + 1); beyond |x| = 43 the result is exactly +-1 either way.
void Tanh(const float* in, float* out, int64_t n) {
    int64_t i = 0;
    const Float4 one = Splat(1.0f);
    for (; i + 4 <= n; i += 4) {
        // ExpNeg4 negates its argument, so passing -2x yields e^(2x). At x = 0 that is 1, and 1 -
        // 2 / 2 gives 0.
        const Float4 e = vec::ExpNeg4(Load4(in + i) * Splat(-2.0f));
        Store4(out + i, one - Splat(2.0f) / (e + one));
    }
    for (; i < n; ++i) {
        out[i] = 1.0f - 2.0f / (vec::ExpNeg1(-2.0f * in[i]) + 1.0f);
    }
}

// The cast must name the very class whose this was given to Launch, since a void pointer carries
// no type to check. The same holds for the two callbacks below.
int ActivationRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<ActivationFp32*>(cdata)->DoExecute(taskId);
}

int ReluFp32Run(int taskId, TVMParallelGroupEnv*, void* cdata) { return static_cast<ReluFp32*>(cdata)->RunTask(taskId); }

int CaffePReluFp32Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<CaffePReluFp32*>(cdata)->RunTask(taskId);
}

// Runs count tasks, on the calling thread when there is only one.
void Launch(int contextId, FTVMParallelLambda run, void* cdata, int count, int* status) {
    // A single task runs inline with a null environment, which the callbacks ignore. With a count
    // of zero or less nothing runs and status keeps the value the caller gave it.
    if (count == 1) {
        *status = run(0, nullptr, cdata);
    } else if (count > 1) {
        *status = LiteBackendParallelLaunch(contextId, run, cdata, count);
    }
}

}  // namespace

// Data is laid out as blocks of count groups of four floats, and each lane of a block has its own
// slope. With count 5, block 1 starts at float 1 * 5 * 4 = 20 and uses slopes[4] to slopes[7].
// Both src and dst must hold blocks * count * 4 floats, and slopes four per block.
void ReluWithSlopeChannel(float* dst, const float* src, const float* slopes, size_t count, size_t blocks) {
    for (size_t b = 0; b < blocks; ++b) {
        const Float4 slope = Load4(slopes + 4 * b);
        const float* s = src + b * count * 4;
        float* d = dst + b * count * 4;
        for (size_t i = 0; i < count; ++i) {
            const Float4 x = Load4(s + 4 * i);
            // A NaN fails the comparison and is passed on as it is.
            Store4(d + 4 * i, Select(x <= Splat(0.0f), x * slope, x));
        }
    }
}

ActivationFp32::ActivationFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                               const OpDef& def, const InnerContext* ctx, const OpDesc& desc)
    : OpActivation(inputs, outputs, def, ctx, desc), taskNum(KernelThreads(ctx)) {}

int ActivationFp32::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>&) {
    elementCount = inputs[0]->GetElementSize();
    // Rounds up so that the slices cover all elements: 10 elements over 4 tasks give slices of 3,
    // and the tasks take 3, 3, 3 and 1. The guard avoids a division by zero.
    sliceLength = taskNum > 0 ? (elementCount + taskNum - 1) / taskNum : 0;
    return 0;
}

int ActivationFp32::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    return Init(inputs, outputs);
}

int ActivationFp32::DoExecute(int taskId) {
    const int64_t start = taskId * sliceLength;
    // Trims the last slice and can go negative. With 5 elements and 4 tasks the slice is 2, so
    // task 3 would start at 6; its length of -1 sends it home with nothing to do.
    const int64_t length = std::min(sliceLength, elementCount - start);
    if (length <= 0) {
        return 0;
    }
    const float* in = inputData + start;
    float* out = outputData + start;
    switch (type) {
        case kActSigmoid:
            Sigmoid(in, out, length);
            break;
        case kActRelu6:
            Relu6(in, out, length);
            break;
        case kActTanh:
            Tanh(in, out, length);
            break;
        case kActHswish:
            Hswish(in, out, length);
            break;
        case kActHsigmoid:
            Hsigmoid(in, out, length);
            break;
        default:
            break;
    }
    return 0;
}

int ActivationFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    QXLOGD("ActivationFp32::Execute %d", type);
    if (inputs.size() != 1 || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    int ret = PreExecute(inputs, outputs, inputs[0]->GetFormat());
    if (ret != 0) {
        QXLOGE("PreExecute failed: %d", ret);
        return ret;
    }
    // Read after PreExecute, so that the tasks see the buffers the tensors hold once it has run.
    inputData = static_cast<const float*>(inputs[0]->GetData());
    outputData = static_cast<float*>(outputs[0]->GetData());
    int status = 0;
    // The sizes were taken at Init; a buffer that no longer holds them is not read.
    if (inputData == nullptr || outputData == nullptr || inputs[0]->GetElementSize() < elementCount ||
        outputs[0]->GetElementSize() < elementCount) {
        QXLOGE("null pointer dereferencing.");
        status = -1;
    } else {
        Launch(contextId, ActivationRun, this, taskNum, &status);
        // Whatever nonzero code the launch reports is folded into -1.
        status = status != 0 ? -1 : 0;
    }
    // Runs even when the kernel failed or was skipped, so that each successful PreExecute is
    // matched. An error from here takes precedence over the kernel's status.
    ret = PostExecute(inputs, outputs, inputs[0]->GetFormat());
    if (ret != 0) {
        QXLOGE("PostExecute failed: %d", ret);
        return ret;
    }
    return status;
}

ReluFp32::ReluFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                   const InnerContext* ctx, const OpDesc& desc)
    : OpLeakyReLU(inputs, outputs, def, ctx, desc), taskNum(KernelThreads(ctx)) {}

// Nothing to prepare: Execute derives the element count and the split from the current input,
// which is also why ReSize has no work of its own.
int ReluFp32::Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) { return 0; }

int ReluFp32::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    return Init(inputs, outputs);
}

int ReluFp32::RunTask(int taskId) {
    const int64_t first = taskId * blocksPerTask;
    // The last launched task also takes the remainder of the division. With 12 blocks and 5 tasks,
    // four tasks do 2 blocks each and the last starts at 8 and does 4.
    const int64_t blocks = taskId == launchedTasks_ - 1 ? totalBlocks - first : blocksPerTask;
    if (blocks <= 0) {
        return 0;
    }
    // One slope serves all channels, so it is copied to the four lanes and the task's whole range
    // is passed as a single block, whatever the tensor layout.
    const float slopes[4] = {slope, slope, slope, slope};
    ReluWithSlopeChannel(outputData + first * 4, inputData + first * 4, slopes, static_cast<size_t>(blocks), 1);
    return 0;
}

int ReluFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    format = inputs[0]->GetFormat();
    PreExecute(inputs, outputs, format);
    const int64_t n = inputs[0]->GetElementSize();
    inputData = static_cast<const float*>(inputs[0]->GetData());
    outputData = static_cast<float*>(outputs[0]->GetData());
    int status = 0;
    if (inputData == nullptr || outputData == nullptr || outputs[0]->GetElementSize() < n) {
        QXLOGE("null pointer dereferencing.");
        status = -1;
    } else {
        // Counts whole groups of four floats: n = 50 gives 12, leaving elements 48 and 49 to the
        // scalar loop below. These members and launchedTasks_ must be set before Launch, because
        // RunTask works out its range from them.
        totalBlocks = n / 4;
        blocksPerTask = taskNum > 0 ? totalBlocks / taskNum : 0;
        if (totalBlocks >= 1) {
            // Tasks beyond the block count would do nothing: let the last one take everything left.
            launchedTasks_ = blocksPerTask == 0 ? 1 : taskNum;
            Launch(contextId, ReluFp32Run, this, launchedTasks_, &status);
        }
        // The up to three elements that fill no group of four are done here on the calling thread;
        // when n is below 4 this loop does all the work.
        for (int64_t i = totalBlocks * 4; i < n; ++i) {
            const float x = inputData[i];
            outputData[i] = x >= 0.0f ? x : slope * x;
        }
    }
    PostExecute(inputs, outputs, format);
    return status;
}

CaffePReluFp32::CaffePReluFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                               const OpDef& def, const InnerContext* ctx, const OpDesc& desc)
    : OpCaffePReLU(inputs, outputs, def, ctx, desc), taskNum(KernelThreads(ctx)) {}

// The operator owns its slope array; deleting a null pointer is harmless if Init never filled it.
CaffePReluFp32::~CaffePReluFp32() { delete[] slopes; }

int CaffePReluFp32::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>&) {
    if (inputs.size() < 2 || inputs[0] == nullptr || inputs[1] == nullptr) {
        QXLOGE("OpCaffePReLU needs the input and its slopes");
        return -1;
    }
    const Tensor* in = inputs[0];
    // A 2-D input is read as {batch, channel}; setting height and width to 1 lets the size
    // formulas in Execute stay the same.
    if (in->GetNDim() == 2) {
        batch = in->GetDims()[0];
        channel = in->GetDims()[1];
        height = width = 1;
    } else {
        batch = in->Batch();
        channel = in->Channel();
        height = in->Height();
        width = in->Width();
    }
    format = in->GetFormat();
    if (channel > 524288000) {
        QXLOGE("too many space to malloc.");
        return -1;
    }
    // Negative extents must stop here, before channel is cast to size_t for the allocation and
    // copy, where it would turn into a huge count.
    if (batch < 0 || channel < 0 || height < 0 || width < 0) {
        QXLOGE("OpCaffePReLU: the input has no valid shape");
        return -1;
    }
    // One slope per channel: fewer would be read past their end.
    if (inputs[1]->GetData() == nullptr || inputs[1]->GetDataType() != DataType_DT_FLOAT ||
        inputs[1]->GetShapeSize() < channel) {
        QXLOGE("OpCaffePReLU needs %lld float slopes", static_cast<long long>(channel));
        return -1;
    }
    // The old array goes only after all checks have passed, so a repeated Init neither leaks it
    // nor loses it when the new input is refused.
    delete[] slopes;
    // The kernel loads slopes four at a time, so the array is rounded up: 10 channels take 12
    // entries, the last two zero for the padding lanes. The minimum of 4 keeps one loadable group
    // even for zero channels.
    const int64_t padded = (channel + 3) / 4 * 4;
    slopes = new float[static_cast<size_t>(std::max<int64_t>(padded, 4))]();
    std::memcpy(slopes, inputs[1]->GetData(), static_cast<size_t>(channel) * sizeof(float));
    return 0;
}

int CaffePReluFp32::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // Unlike a bare Init, this drops the old slopes first. Setting the pointer to null keeps Init
    // and the destructor from deleting it twice, and makes Execute refuse to run if Init then
    // fails.
    delete[] slopes;
    slopes = nullptr;
    return Init(inputs, outputs);
}

int CaffePReluFp32::RunTask(int taskId) {
    // A unit is one channel block of one batch item. Tasks take units in turn, so with 3 tasks
    // task 1 does units 1, 4, 7 and so on; no two tasks write the same unit.
    for (int64_t u = taskId; u < units; u += taskNum) {
        const int64_t offset = u * plane * 4;
        // The modulus starts the slopes again for each batch item. With 10 channels there are 3
        // channel blocks, so unit 4 is block 1 of the second item and uses slopes[4] to slopes[7].
        ReluWithSlopeChannel(outputData + offset, inputData + offset, slopes + 4 * (u % channelBlocks),
                             static_cast<size_t>(plane), 1);
    }
    return 0;
}

int CaffePReluFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr || slopes == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    const bool blocked =
        inputs[0]->GetNDim() == 4 && (inputs[0]->GetFormat() == Format_NCHW || inputs[0]->GetFormat() == Format_NC4HW4);
    // A 4-D tensor is walked in channel blocks: plain layouts are converted first.
    if (blocked) {
        PreExecute(inputs, outputs, Format_NC4HW4);
    }
    inputData = static_cast<const float*>(inputs[0]->GetData());
    outputData = static_cast<float*>(outputs[0]->GetData());
    int status = 0;
    // The blocked layout stores channels rounded up to a multiple of four. A batch of 2 with 10
    // channels of 3 x 3 needs 2 * 12 * 9 = 216 floats there, against 180 unpadded.
    const int64_t expected = blocked ? batch * ((channel + 3) / 4) * 4 * height * width : batch * channel * height * width;
    // The smaller of input and output is compared, so one test covers both reading and writing.
    // The shape from Init must still fit, or the tasks would run past a buffer.
    const int64_t held = blocked ? std::min(inputs[0]->GetNC4HW4ElementSize(false), outputs[0]->GetNC4HW4ElementSize(false))
                                 : std::min(inputs[0]->GetShapeSize(), outputs[0]->GetShapeSize());
    if (inputData == nullptr || outputData == nullptr || held < expected) {
        QXLOGE("OpCaffePReLU: the tensors do not hold the shape prepared at Init");
        status = -1;
    } else if (blocked) {
        // RunTask reads these three, so they are set before Launch; they count channel blocks per
        // item, units over the batch, and positions per block.
        channelBlocks = (channel + 3) / 4;
        units = batch * channelBlocks;
        plane = height * width;
        Launch(contextId, CaffePReluFp32Run, this, taskNum, &status);
    } else {
        // Other ranks: element by element, the channel by the layout.
        const int64_t n = inputs[0]->GetShapeSize();
        // When the channel is the last dimension, neighbouring elements belong to successive
        // channels; otherwise height * width elements in a row share one.
        const bool channelLast = inputs[0]->GetNDim() == 2 || format == Format_NHWC;
        const int64_t inner = channelLast ? 1 : height * width;
        for (int64_t i = 0; i < n; ++i) {
            // With 3 channels of 4 positions each, i = 17 gives 17 / 4 = 4 and 4 % 3 = 1, the
            // second channel of the second item. The two guards avoid dividing by zero when an
            // extent is zero.
            const int64_t c = channel > 0 ? (i / std::max<int64_t>(inner, 1)) % channel : 0;
            const float x = inputData[i];
            outputData[i] = x > 0.0f ? x : slopes[c] * x;
        }
    }
    // Matches the PreExecute above, which ran only for blocked tensors, and does so even when the
    // size check failed.
    if (blocked) {
        PostExecute(inputs, outputs, Format_NC4HW4);
    }
    return status;
}

}  // namespace tessaloom::predict
