/*
 * Pools 8-bit images stored in NC4HW4, where channels lie in groups of four and each pixel of a
 * group takes four adjacent bytes. Both kernels bracket their work with PreExecute and
 * PostExecute, so an error found in between must still go through PostExecute. Max pooling
 * recomputes its geometry on each run, splits the output plane among threads and rescales to the
 * output's quantisation. Average pooling fixes its shapes in Init, runs in the calling thread and
 * averages the stored bytes without rescaling.
 */
#include "predict/src/operator/cpu/uint8/pooling_uint8.h"

#include <algorithm>
#include <cmath>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/uint8/op_func_comm_uint8.h"

namespace tessaloom::predict {

MaxPoolingUint8::MaxPoolingUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                 const OpDef* opDef, const InnerContext* ctx)
    : OpPooling(inputs, outputs, opDef, ctx) {
    // Falling back to one thread keeps the division that computes chunk valid.
    threadNum = ctx != nullptr && ctx->threadNum > 0 ? ctx->threadNum : 1;
}

int MaxPoolingUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const auto list = GetQuantParams(inputs, outputs);
    // The size test must stay first: GetQuantParams returns an empty list for a null tensor, so
    // inputs[0] is dereferenced only after it passed. Positive scales keep the later ratio finite
    // and its sign right.
    if (list.size() < 2 || inputs[0]->GetDataType() != DataType_DT_UINT8 || list[0]->scale <= 0 ||
        list.back()->scale <= 0) {
        QXLOGE("MaxPoolingUint8 needs 8-bit tensors with quantisation parameters");
        return -1;
    }
    inputScale = static_cast<float>(list[0]->scale);
    inputZeroPoint = list[0]->zeroPoint;
    outputScale = static_cast<float>(list[1]->scale);
    outputZeroPoint = list[1]->zeroPoint;
    return 0;
}

// Handles one contiguous range of output pixels, for all channel groups of the current batch.
// Tasks write disjoint pixels and only read the shared members, so they need no locking.
int MaxPoolingUint8::DoExecute(int task) {
    const int64_t begin = task * chunk;
    // Rounding chunk up can leave late tasks without work: 5 pixels on 4 threads give chunk 2, so
    // task 3 starts at 6, ends at 5 and its loop does not run.
    const int64_t end = std::min(outPlane, begin + chunk);
    const int64_t inPlaneBytes = inHeight * inWidth * 4;
    for (int64_t p = begin; p < end; ++p) {
        // The pixel index is split into row and column, then mapped to the window's top-left input
        // corner, which is negative where the window begins in the padding.
        const int64_t y0 = (p / outWidth) * strideH - top;
        const int64_t x0 = (p % outWidth) * strideW - left;
        for (int64_t c = 0; c < c4; ++c) {
            float m[4] = {0, 0, 0, 0};
            for (int64_t wy = 0; wy < windowH; ++wy) {
                const int64_t y = y0 + wy;
                for (int64_t wx = 0; wx < windowW; ++wx) {
                    const int64_t x = x0 + wx;
                    if (y < 0 || y >= inHeight || x < 0 || x >= inWidth) {
                        continue;  // outside positions count as 0, which the maximum starts from
                    }
                    const uint8_t* v = curInput + c * inPlaneBytes + (y * inWidth + x) * 4;
                    for (int l = 0; l < 4; ++l) {
                        m[l] = std::max(m[l], static_cast<float>(v[l]));
                    }
                }
            }
            uint8_t* o = curOutput + c * outPlane * 4 + p * 4;
            for (int l = 0; l < 4; ++l) {
                // Subtracts the input zero point, scales, and adds the output one. With ratio 2,
                // input zero point 10 and output zero point 20, a maximum of 30 becomes 2 * 20 +
                // 20 = 60. The clamp must precede the cast, as values outside 0..255 do not fit a
                // byte.
                const float v = std::round(scaleRatio * (m[l] - static_cast<float>(inputZeroPoint)) +
                                           static_cast<float>(outputZeroPoint));
                o[l] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
        }
    }
    return 0;
}

int MaxPoolingUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // Heights, widths and data pointers are read only after this call, once the tensors are
    // prepared in the layout that DoExecute indexes.
    int ret = PreExecute(inputs, outputs, Format_NC4HW4);
    if (ret != 0) {
        QXLOGE("PreExecute failed: %d", ret);
        return ret;
    }
    Tensor* in = inputs[0];
    Tensor* out = outputs[0];
    inHeight = in->Height();
    inWidth = in->Width();
    outHeight = out->Height();
    outWidth = out->Width();
    // Rounds up to whole groups of four, so 5 channels take 2 groups and the unused lanes are
    // computed too.
    c4 = (in->Channel() + 3) / 4;
    if (padMode == 1) {
        // Half the shortfall goes to the top: output 4, stride 2, window 3 and input 7 give (6 + 3
        // - 7) / 2 = 1. An odd shortfall rounds down here; the remainder falls at the bottom,
        // where DoExecute skips outside positions.
        top = std::max<int64_t>(0, (strideH * (outHeight - 1) + windowH - inHeight) / 2);
        left = std::max<int64_t>(0, (strideW * (outWidth - 1) + windowW - inWidth) / 2);
    } else if (padMode == 4) {
        top = padTop;
        left = padLeft;
    } else if (padMode == 2) {
        top = 0;
        left = 0;
    } else {
        QXLOGE("Unsupported PadMode: %d", padMode);
        PostExecute(inputs, outputs, Format_NC4HW4);
        return -1;
    }
    if (in->GetData() == nullptr || out->GetData() == nullptr || out->Channel() != in->Channel() ||
        out->Batch() != in->Batch()) {
        PostExecute(inputs, outputs, Format_NC4HW4);
        return -1;
    }
    scaleRatio = inputScale / outputScale;
    outPlane = outHeight * outWidth;
    chunk = (outPlane + threadNum - 1) / threadNum;
    // Batches run one after another because curInput and curOutput are shared by all tasks; they
    // may move on only when the previous launch has finished. A failing batch ends the loop.
    for (int64_t b = 0; b < in->Batch() && ret == 0; ++b) {
        curInput = static_cast<const uint8_t*>(in->GetData()) + b * c4 * 4 * inHeight * inWidth;
        curOutput = static_cast<uint8_t*>(out->GetData()) + b * c4 * 4 * outPlane;
        ret = LiteBackendParallelLaunch(
            contextId,
            [](int t, TVMParallelGroupEnv*, void* d) { return static_cast<MaxPoolingUint8*>(d)->DoExecute(t); }, this,
            threadNum);
    }
    const int post = PostExecute(inputs, outputs, Format_NC4HW4);
    // A task error takes precedence over one from PostExecute, which runs in either case.
    return ret != 0 ? ret : post;
}

int AvgPoolingUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs[0]->GetDataType() != DataType_DT_UINT8) {
        return -1;
    }
    outputMin = 0;
    outputMax = 255;
    // Kept in batch, channel, height, width order. The padding below is derived from these shapes,
    // so Execute refuses tensors whose shapes have changed since.
    inDims = inputs[0]->GetDims();
    outDims = outputs[0]->GetDims();
    if (inDims.size() != 4 || outDims.size() != 4) {
        return -1;
    }
    // Mode 1 splits the shortfall evenly, rounding down, and mode 2 pads nothing. For other modes
    // the padding already held by the base class stays in force.
    if (padMode == 1) {
        padLeft = padRight =
            static_cast<int32_t>(std::max<int64_t>(0, (strideW * (outDims[3] - 1) + windowW - inDims[3]) / 2));
        padTop = padBottom =
            static_cast<int32_t>(std::max<int64_t>(0, (strideH * (outDims[2] - 1) + windowH - inDims[2]) / 2));
    } else if (padMode == 2) {
        padLeft = padRight = padTop = padBottom = 0;
    }
    return 0;
}

int AvgPoolingUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    int ret = PreExecute(inputs, outputs, Format_NC4HW4);
    if (ret != 0) {
        return ret;
    }
    const Tensor* in = inputs[0];
    Tensor* out = outputs[0];
    if (in->GetData() == nullptr || out->GetData() == nullptr || in->GetDims() != inDims ||
        out->GetDims() != outDims) {
        PostExecute(inputs, outputs, Format_NC4HW4);
        return -1;
    }
    const int64_t h = inDims[2], w = inDims[3];
    const int64_t oh = outDims[2], ow = outDims[3];
    const int64_t c4 = (inDims[1] + 3) / 4;
    const auto* src = static_cast<const uint8_t*>(in->GetData());
    auto* dst = static_cast<uint8_t*>(out->GetData());
    for (int64_t b = 0; b < inDims[0]; ++b) {
        for (int64_t c = 0; c < c4; ++c) {
            // Batch and channel group together number the planes, each h * w pixels of four bytes.
            const uint8_t* plane = src + ((b * c4 + c) * h * w) * 4;
            uint8_t* oplane = dst + ((b * c4 + c) * oh * ow) * 4;
            for (int64_t j = 0; j < oh; ++j) {
                const int64_t y0 = j * strideH - padTop;
                // Clips the window to the image once, so the inner loops need no bounds test. With
                // padTop 1, row 0 has y0 = -1; a window of 3 on height 5 then covers wy 1 and 2.
                const int64_t wy0 = std::max<int64_t>(0, -y0);
                const int64_t wy1 = std::min<int64_t>(windowH, h - y0);
                for (int64_t k = 0; k < ow; ++k) {
                    const int64_t x0 = k * strideW - padLeft;
                    const int64_t wx0 = std::max<int64_t>(0, -x0);
                    const int64_t wx1 = std::min<int64_t>(windowW, w - x0);
                    // Counts only the positions inside the image, so padding does not pull the
                    // average down at the edges. Each factor is held at zero because two negative
                    // extents would multiply to a positive count.
                    const int64_t g = std::max<int64_t>(0, wy1 - wy0) * std::max<int64_t>(0, wx1 - wx0);
                    // 32-bit sums: a large window of bright pixels must not wrap.
                    int64_t sum[4] = {0, 0, 0, 0};
                    for (int64_t wy = wy0; wy < wy1; ++wy) {
                        for (int64_t wx = wx0; wx < wx1; ++wx) {
                            const uint8_t* v = plane + ((y0 + wy) * w + x0 + wx) * 4;
                            for (int l = 0; l < 4; ++l) {
                                sum[l] += v[l];
                            }
                        }
                    }
                    uint8_t* o = oplane + (j * ow + k) * 4;
                    for (int l = 0; l < 4; ++l) {
                        // Adding half the divisor rounds to nearest: a sum of 10 over 4 pixels
                        // gives (2 + 10) / 4 = 3. A window wholly outside the image yields 0 and
                        // avoids dividing by zero.
                        const int64_t v = g > 0 ? (g / 2 + sum[l]) / g : 0;
                        o[l] = static_cast<uint8_t>(std::clamp<int64_t>(v, outputMin, outputMax));
                    }
                }
            }
        }
    }
    ret = PostExecute(inputs, outputs, Format_NC4HW4);
    if (ret != 0) {
        QXLOGE("PostExecute failed");
    }
    return ret;
}

}  // namespace tessaloom::predict
