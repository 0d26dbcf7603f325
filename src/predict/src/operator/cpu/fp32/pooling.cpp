/*
 * Computes the output shape of a pooling layer and runs float max or average pooling over blocks
 * of four channels. The constructor copies the model attributes, InferShape turns them into an
 * output size by the rule of the source framework, and Execute derives pads, strides and the
 * border-free region from the actual tensors. Execute then launches DoExecute once per thread, and
 * each task pools its own set of blocks. For global pooling InferShape has to run first, since it
 * writes the window size that Execute later reads.
 */
#include "predict/src/operator/cpu/fp32/pooling.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "predict/common/log.h"

namespace tessaloom::predict {

// The early returns leave windows and strides at 0, which InferShape later refuses, so an operator
// without pooling attributes cannot get a usable shape.
OpPooling::OpPooling(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                     const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, opDef, ctx) {
    QXLOGD("buildin ops: OpPooling");
    if (opDef == nullptr) {
        return;
    }
    frameworkType = opDef->framework_type();
    quantType = opDef->quant_type();
    if (opDef->name() != nullptr) {
        name = opDef->name()->str();
    }
    const Pooling* p = opDef->attr_type() == OpT_Pooling ? opDef->attr_as_Pooling() : nullptr;
    if (p == nullptr) {
        return;
    }
    globalPooling = p->global();
    windowW = p->window_w();
    windowH = p->window_h();
    padMode = p->pad_mode();
    poolingMode = p->pooling_mode();
    roundMode = p->round_mode();
    padRight = p->pad_right();
    padLeft = p->pad_left();
    padTop = p->pad_up();
    padBottom = p->pad_down();
    strideW = p->stride_w();
    strideH = p->stride_h();
}

// Rounds the size up, then drops a last window that would start beyond the input and its leading
// pad. With w = 7, window 2, stride 2 and pads of 1, ceil(7 / 2) + 1 gives 5; the fifth window
// starts at 4 * 2 = 8, which is not below 7 + 1, so the width becomes 4.
int OpPooling::CaffePadding(int64_t w, int64_t h, int64_t* outW, int64_t* outH) {
    *outW = static_cast<int64_t>(std::ceil(static_cast<float>(w + padLeft + padRight - windowW) / strideW)) + 1;
    *outH = static_cast<int64_t>(std::ceil(static_cast<float>(h + padTop + padBottom - windowH) / strideH)) + 1;
    if (padLeft > 0 || padTop > 0) {
        if ((*outW - 1) * strideW >= w + padLeft) {
            --*outW;
        }
        if ((*outH - 1) * strideH >= h + padTop) {
            --*outH;
        }
        // One step back is not enough when the trailing pad is large. With w = 4, pads 1 and 10,
        // window 2 and stride 1, the width 14 drops to 13, and 12 is still not below 5, so the
        // shape is refused.
        if ((*outW - 1) * strideW >= w + padLeft || (*outH - 1) * strideH >= h + padTop) {
            QXLOGE("In PoolingShapeInfer inner Error");
            return -1;
        }
    }
    return 0;
}

// Rounds down: w = 7, window 2, stride 2 and pads of 1 give floor(3.5 + 1) = 4. A refused round
// mode leaves the outputs unwritten, so the caller has to initialise them.
int OpPooling::OnnxPadding(int64_t w, int64_t h, int64_t* outW, int64_t* outH) {
    if (roundMode == 1) {
        QXLOGE("RoundMode_CEIL not support");
        return -1;
    }
    if (roundMode != 0) {
        QXLOGE("OnnxPadding roundMode not support");
        return -1;
    }
    *outW = static_cast<int64_t>(std::floor(static_cast<float>(w + padLeft + padRight - windowW) / strideW + 1));
    *outH = static_cast<int64_t>(std::floor(static_cast<float>(h + padTop + padBottom - windowH) / strideH + 1));
    return 0;
}

int OpPooling::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 1) {
        QXLOGE("Pooling inputTensors size error, required: %d, actual: %zu", 1, inputs.size());
        return -1;
    }
    if (inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr || inputs[0]->GetNDim() != 4) {
        QXLOGE("Pooling needs one 4-D input and an output");
        return -1;
    }
    Tensor* in = inputs[0];
    const int64_t w = in->Width();
    const int64_t h = in->Height();
    // The window members are overwritten with the input extent, so the kernels need no separate
    // global case, and a later call with another input size refreshes them.
    if (globalPooling) {
        windowW = static_cast<int32_t>(w);
        windowH = static_cast<int32_t>(h);
    }
    // Strides and windows below 1 describe no pooling at all.
    if (strideW < 1 || strideH < 1 || windowW < 1 || windowH < 1 || padLeft < 0 || padTop < 0 || padRight < 0 ||
        padBottom < 0) {
        QXLOGE("Pooling %s has an unusable window %dx%d or stride %dx%d", name.c_str(), windowW, windowH, strideW,
               strideH);
        return -1;
    }
    // This has to happen before the output copies the input's format at the end. Max pooling with
    // quantType 1 or 3 keeps the format the input already has.
    if (!((quantType == 1 || quantType == 3) && poolingMode == 0)) {
        in->SetFormat(Format_NC4HW4);
    }
    int64_t outW = 0;
    int64_t outH = 0;
    int ret = 0;
    switch (frameworkType) {
        case 0:
        case 4:
            // Pad mode 1 makes the size depend on the stride alone: w = 7 and stride 2 give 4. The
            // other modes count the windows that fit: with window 3 and no pads, ceil((7 + 1 - 3)
            // / 2) gives 3.
            if (padMode == 1) {
                outW = static_cast<int64_t>(std::ceil(static_cast<float>(w) / strideW));
                outH = static_cast<int64_t>(std::ceil(static_cast<float>(h) / strideH));
            } else {
                outW = static_cast<int64_t>(
                    std::ceil(static_cast<float>(w + 1 + padLeft + padRight - windowW) / strideW));
                outH = static_cast<int64_t>(
                    std::ceil(static_cast<float>(h + 1 + padTop + padBottom - windowH) / strideH));
            }
            break;
        case 1:
            ret = CaffePadding(w, h, &outW, &outH);
            break;
        case 2:
            ret = OnnxPadding(w, h, &outW, &outH);
            break;
        default:
            QXLOGE("Not support this framework.");
            ret = -1;
            break;
    }
    if (ret == 0 && (outW < 1 || outH < 1)) {
        QXLOGE("Pooling %s gives an empty output", name.c_str());
        ret = -1;
    }
    // A refused shape still sets type, format, batch and channel, but with height and width 0,
    // which Execute rejects.
    outputs[0]->SetDataType(in->GetDataType());
    outputs[0]->SetFormat(in->GetFormat());
    outputs[0]->SetDims({in->Batch(), in->Channel(), ret == 0 ? outH : 0, ret == 0 ? outW : 0});
    return ret;
}

PoolingFp32::PoolingFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                         const OpDef* opDef, const InnerContext* ctx)
    : OpPooling(inputs, outputs, opDef, ctx) {
    // DoExecute advances by this count, so it must be at least 1; a step of 0 would never end the
    // loop.
    threadNum = ctx != nullptr && ctx->threadNum > 0 ? ctx->threadNum : 1;
}

// Reads the sizes from the tensors that Execute has just stored, so it has to run after that and
// before the tasks are launched.
void PoolingFp32::InitParam() {
    inHeight = input->Height();
    inWidth = input->Width();
    outHeight = output->Height();
    outWidth = output->Width();
    left = padLeft;
    top = padTop;
    if (globalPooling || padMode == 2) {
        left = 0;
        top = 0;
    }
    if (padMode == 1) {
        // Half of the total padding goes in front, rounded down, so an odd cell falls at the end.
        // Width 7, window 3, stride 2 and 4 outputs need 3 + 6 - 7 = 2 cells, so left is 1; width
        // 6 with 3 outputs needs 1, so left is 0.
        left = std::max<int64_t>(0, (windowW + (outWidth - 1) * strideW - inWidth) / 2);
        top = std::max<int64_t>(0, (windowH + (outHeight - 1) * strideH - inHeight) / 2);
    }
    // Columns in [innerColStart, innerColEnd) have windows entirely inside the input. With width
    // 7, left 1, window 3 and stride 2 the range is [1, 3): column 2 covers pixels 3 to 5, while
    // column 3 would reach pixel 7.
    innerColStart = std::min((left + strideW - 1) / strideW, outWidth);
    innerColEnd = std::clamp<int64_t>((inWidth + left - windowW) / strideW + 1, 0, outWidth);
    // Integer division truncates toward zero, so -1 / 2 + 1 would give 1 and mark column 0 as
    // inner although its window overruns the input.
    if (inWidth + left - windowW < 0) {
        innerColEnd = 0;
    }
    innerRowStart = std::min((top + strideH - 1) / strideH, outHeight);
    innerRowEnd = std::clamp<int64_t>((inHeight + top - windowH) / strideH + 1, 0, outHeight);
    if (inHeight + top - windowH < 0) {
        innerRowEnd = 0;
    }
    inRowStride = inWidth * 4;
    inPlane = inHeight * inRowStride;
    outRowStride = outWidth * 4;
    outPlane = outHeight * outRowStride;
    // Batch items and channel blocks are flattened into one index: 3 items of 6 channels make 3 *
    // 2 = 6 blocks.
    blocks = input->Batch() * ((input->Channel() + 3) / 4);
}

// Positions outside the input are clamped to the nearest edge pixel, so padding never contributes
// a value of its own: a window of 3 starting at x = -1 reads pixels 0, 0 and 1. Inner windows skip
// the clamping.
void PoolingFp32::PoolingMax(const float* in, float* out) const {
    for (int64_t j = 0; j < outHeight; ++j) {
        const int64_t y0 = j * strideH - top;
        for (int64_t k = 0; k < outWidth; ++k) {
            const int64_t x0 = k * strideW - left;
            float m[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
            const bool inner = j >= innerRowStart && j < innerRowEnd && k >= innerColStart && k < innerColEnd;
            for (int64_t wy = 0; wy < windowH; ++wy) {
                const int64_t y = inner ? y0 + wy : std::clamp<int64_t>(y0 + wy, 0, inHeight - 1);
                const float* row = in + y * inRowStride;
                for (int64_t wx = 0; wx < windowW; ++wx) {
                    const int64_t x = inner ? x0 + wx : std::clamp<int64_t>(x0 + wx, 0, inWidth - 1);
                    const float* v = row + 4 * x;
                    for (int c = 0; c < 4; ++c) {
                        m[c] = std::max(m[c], v[c]);
                    }
                }
            }
            float* o = out + j * outRowStride + 4 * k;
            for (int c = 0; c < 4; ++c) {
                o[c] = m[c];
            }
        }
    }
}

// Sums just the part of the window that lies on the input, so padding adds nothing to the sum; it
// can only affect the divisor.
void PoolingFp32::PoolingAvg(const float* in, float* out) const {
    for (int64_t j = 0; j < outHeight; ++j) {
        const int64_t y0 = j * strideH - top;
        // The window offsets are cut to the rows that exist: y0 = -1 with window 3 leaves offsets
        // 1 and 2, which are rows 0 and 1.
        const int64_t wy0 = std::max<int64_t>(0, -y0);
        const int64_t wy1 = std::min<int64_t>(windowH, inHeight - y0);
        for (int64_t k = 0; k < outWidth; ++k) {
            const int64_t x0 = k * strideW - left;
            const int64_t wx0 = std::max<int64_t>(0, -x0);
            const int64_t wx1 = std::min<int64_t>(windowW, inWidth - x0);
            const bool inner = j >= innerRowStart && j < innerRowEnd && k >= innerColStart && k < innerColEnd;
            int64_t divisor;
            if (inner) {
                divisor = static_cast<int64_t>(windowH) * windowW;
            } else if (padMode == 4) {
                divisor = (std::min<int64_t>(y0 + windowH, inHeight + top) - y0) *
                          (std::min<int64_t>(x0 + windowW, inWidth + left) - x0);
            } else {
                divisor = std::max<int64_t>(0, wy1 - wy0) * std::max<int64_t>(0, wx1 - wx0);
            }
            float s[4] = {0, 0, 0, 0};
            for (int64_t wy = wy0; wy < wy1; ++wy) {
                const float* row = in + (y0 + wy) * inRowStride;
                for (int64_t wx = wx0; wx < wx1; ++wx) {
                    const float* v = row + 4 * (x0 + wx);
                    for (int c = 0; c < 4; ++c) {
                        s[c] += v[c];
                    }
                }
            }
            float* o = out + j * outRowStride + 4 * k;
            // A window that touches no pixel has divisor 0 and yields 0 instead of a division by
            // zero.
            const float inv = divisor > 0 ? 1.0f / static_cast<float>(divisor) : 0.0f;
            for (int c = 0; c < 4; ++c) {
                o[c] = divisor > 0 ? s[c] * inv : 0.0f;
            }
        }
    }
}

// Takes every threadNum-th block starting at its own index: with 6 blocks and 4 threads, task 0
// gets blocks 0 and 4, and task 3 gets block 3. No two tasks write the same output plane, so no
// locking is needed.
int PoolingFp32::DoExecute(int task) {
    if (poolingMode != 0 && poolingMode != 1) {
        return -1;
    }
    const auto* in = static_cast<const float*>(input->GetData());
    auto* out = static_cast<float*>(output->GetData());
    for (int64_t b = task; b < blocks; b += threadNum) {
        if (poolingMode == 0) {
            PoolingMax(in + b * inPlane, out + b * outPlane);
        } else {
            PoolingAvg(in + b * inPlane, out + b * outPlane);
        }
    }
    return 0;
}

namespace {
// Adapts the member function to the callback type of the launcher; cdata is the object that
// Execute passed as this.
int PoolingRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<PoolingFp32*>(cdata)->DoExecute(taskId);
}
}  // namespace

int PoolingFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // An unknown pooling kind is refused rather than leaving the output unwritten.
    if (poolingMode != 0 && poolingMode != 1) {
        QXLOGE("Pooling %s: unknown pooling mode %d", name.c_str(), poolingMode);
        return -1;
    }
    int ret = PreExecute(inputs, outputs, Format_NC4HW4);
    if (ret != 0) {
        return ret;
    }
    input = inputs[0];
    output = outputs[0];
    // Batch and channel must agree because the block count comes from the input but is also used
    // to step through the output. From here on, each exit goes through PostExecute to pair with
    // the successful PreExecute.
    if (input->GetData() == nullptr || output->GetData() == nullptr || output->Batch() != input->Batch() ||
        output->Channel() != input->Channel() || output->Height() < 1 || output->Width() < 1) {
        PostExecute(inputs, outputs, Format_NC4HW4);
        return -1;
    }
    InitParam();
    ret = LiteBackendParallelLaunch(contextId, PoolingRun, this, threadNum);
    const int post = PostExecute(inputs, outputs, Format_NC4HW4);
    // A failure in the tasks takes precedence over the status of PostExecute.
    return ret != 0 ? ret : post;
}

}  // namespace tessaloom::predict
