/*
 * Computes a float convolution on data held in blocks of four channels, by one of two strategies
 * that differ in how they split the work. Set-up packs bias and weights, derives strides and the
 * output range whose windows stay inside the input, and picks the strategy; a weight that is not
 * constant is packed in Execute instead. Execute walks the batch, publishes the current data
 * pointers in members, and launches two parallel passes: one writes the raw sums, the next runs
 * biasActFunc over them. Packing must come before InitInTensor, which caches a raw pointer into
 * the packed weights.
 */
#include "predict/src/operator/cpu/fp32/convolution_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"

namespace tessaloom::predict {

namespace {
constexpr int64_t kTile = 14;
}

ConvolutionCommon::ConvolutionCommon(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                     const OpDef* opDef, const InnerContext* ctx, const OpDesc& desc)
    : OpConv(inputs, outputs, opDef, ctx, desc) {}

ConvolutionCommon::~ConvolutionCommon() {
    delete packedWeight;
    delete colBuffer;
    delete[] biasData;
}

int ConvolutionCommon::InitWeightBias(const std::vector<Tensor*>& inputs) {
    Tensor* bias = MallocBias(inputs, {outChannelC4, 4});
    if (bias == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    delete[] biasData;
    // The copy is rounded up to whole blocks: 6 output channels give outChannelC4 = 2 and 8
    // floats, so the tensor from MallocBias must hold the padded count.
    biasData = new float[static_cast<size_t>(outChannelC4 * 4)];
    std::memcpy(biasData, bias->GetData(), static_cast<size_t>(outChannelC4 * 4) * sizeof(float));
    delete bias;
    // A weight without the constant mark may have no final contents yet, so packing waits for
    // Execute, and Init skips InitInTensor meanwhile.
    if (inputs[1]->RefCount() == kConstRefCount) {
        return InitWeight(inputs[1]);
    }
    QXLOGW("weight need to be determined when run.");
    weightDeferred = true;
    return 0;
}

int ConvolutionCommon::InitWeight(Tensor* w) {
    const int64_t plane = kernelH * kernelW;
    // The element count must match exactly, which also refuses grouped weights: 8 input channels,
    // 8 output channels and a 3x3 kernel need 8 * 8 * 9 = 576 floats.
    if (w == nullptr || w->GetData() == nullptr || w->GetDataType() != DataType_DT_FLOAT ||
        w->GetShapeSize() != outChannel * inChannel * plane) {
        QXLOGE("ConvolutionCommon weight does not match %ld x %ld x %ld", static_cast<long>(outChannel),
               static_cast<long>(inChannel), static_cast<long>(plane));
        return -1;
    }
    delete packedWeight;
    // The 16 floats per kernel position pair 4 output lanes with 4 input lanes; 6 output and 3
    // input channels with a 3x3 kernel take 2 * 1 * 9 * 16 = 288 floats.
    packedWeight = new Tensor(DataType_DT_FLOAT, {outChannelC4, inChannelC4, plane, 16}, Format_NCHW, nullptr);
    Tensor scratch(DataType_DT_FLOAT, {outChannelC4 * 4, inChannelC4, plane, 4}, Format_NCHW, nullptr);
    if (packedWeight->MallocData(nullptr, 0) != 0 || scratch.MallocData(nullptr, 0) != 0) {
        return -1;
    }
    // Cleared first, so that lanes beyond the real channel count which the packing leaves
    // unwritten hold zero and add nothing to the sums.
    std::memset(packedWeight->GetData(), 0, packedWeight->GetDataSize());
    std::memset(scratch.GetData(), 0, scratch.GetDataSize());
    reorderWeight(static_cast<float*>(packedWeight->GetData()), static_cast<const float*>(w->GetData()), inChannel,
                  outChannel, plane, static_cast<float*>(scratch.GetData()));
    w->ReleaseConstantData();
    return 0;
}

// Finds the half-open output range [left, right) x [top, bottom) whose windows need no clipping.
// With width 8 in and out, kernel 3, padding 1 and stride 1, left is 1 and right is 1 + 8 - 3 + 1
// = 7. For dilations above 1 the extent kernelW * dilationW is slightly larger than the real one,
// which merely sends a few more pixels to the border code. The clamps keep left <= right <=
// outWidth, so an empty middle leaves the whole row to the border strips.
void ConvolutionCommon::GetBorder() {
    left = static_cast<int64_t>(std::max(0.0, std::ceil(static_cast<double>(padW) / strideW)));
    left = std::min(left, outWidth);
    // Floor on doubles matters for negative values: -1 / 2 must become -1 and give 0 after the +
    // 1, while integer division would give 1 and admit a window that does not fit.
    right = static_cast<int64_t>(std::floor(static_cast<double>(padW + inWidth - kernelW * dilationW) / strideW)) + 1;
    right = std::max(std::min(right, outWidth), left);
    top = static_cast<int64_t>(std::max(0.0, std::ceil(static_cast<double>(padH) / strideH)));
    top = std::min(top, outHeight);
    bottom =
        static_cast<int64_t>(std::floor(static_cast<double>(padH + inHeight - kernelH * dilationH) / strideH)) + 1;
    bottom = std::max(std::min(bottom, outHeight), top);
}

void ConvolutionCommon::InitInTensor() {
    // InitWeight replaces packedWeight, so this cached pointer has to be refreshed after each
    // packing. It stays null while a deferred weight is unpacked, and Execute refuses to run on
    // null.
    weightData = packedWeight != nullptr ? static_cast<const float*>(packedWeight->GetData()) : nullptr;
    outPlane = outWidth * outHeight;
    inC4Stride = inWidth * inHeight * 4;
    outC4Stride = outPlane * 4;
    khkwStride = kernelH * kernelW * 16;
    kwStride = kernelW * 16;
    ocWeightStride = inChannelC4 * khkwStride;
    strideWStep = strideW * 4;
    dilationWStep = dilationW * 4;
    dilationHStep = dilationH * inWidth * 4;
    GetBorder();
    // A 7x8 output has 56 pixels and goes to the sliding window. The column path needs at least 57
    // pixels and 4 blocks, that is 13 or more channels, on both sides.
    if (outPlane < 57 || inChannelC4 < 4 || outChannelC4 < 4) {
        slidingWindow = true;
    }
    delete colBuffer;
    colBuffer = nullptr;
    if (!slidingWindow) {
        // Holds one tile per thread; the data itself is allocated in Execute. A 3x3 kernel with 16
        // input channels needs 14 * 36 * 4 = 2016 floats per thread.
        colBuffer = new Tensor(DataType_DT_FLOAT, {threadNum, kTile, kernelH * kernelW * inChannelC4, 4},
                               Format_NCHW, nullptr);
    }
}

int ConvolutionCommon::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // Packing reads the table's channel counts before the base records the
    // tensors, so check the two agree with the tensors.
    if (inputs.size() < 2 || inputs[0] == nullptr || inputs[1] == nullptr || outputs.empty() ||
        outputs[0] == nullptr) {
        return -1;
    }
    inChannel = inputs[0]->Channel();
    outChannel = outputs[0]->Channel();
    inChannelC4 = UpDiv(inChannel, 4);
    outChannelC4 = UpDiv(outChannel, 4);
    // Packing runs before ConvBase::Init, so kernelH and kernelW must already be set at this
    // point, as well as the channel counts assigned above.
    int ret = InitWeightBias(inputs);
    if (ret != 0) {
        QXLOGE("ConvolutionCommon init weight bias failed");
        return ret;
    }
    ret = ConvBase::Init(inputs, outputs);
    if (ret != 0) {
        return ret;
    }
    if (!weightDeferred) {
        InitInTensor();
    }
    return 0;
}

int ConvolutionCommon::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t oldIn = inChannel;
    const int64_t oldOut = outChannel;
    const int ret = ConvBase::Init(inputs, outputs);
    if (ret != 0) {
        return ret;
    }
    // Packed weights and bias were sized for the old channel counts and are not rebuilt here, so a
    // resize may change the spatial sizes but not the channels.
    if (inChannel != oldIn || outChannel != oldOut) {
        QXLOGE("ConvolutionCommon cannot change its channel counts");
        return -1;
    }
    InitInTensor();
    return 0;
}

// Tasks take tiles in an interleaved way: 100 output pixels make 8 tiles, and with 4 threads task
// 1 computes tiles 1 and 5. With fewer tiles than threads the surplus tasks return at once. Since
// a tile covers all output blocks of its pixels, bias and activation have to wait for the second
// pass.
void ConvolutionCommon::Img2colGemm(int task) {
    const int64_t tiles = UpDiv(outPlane, kTile);
    const int64_t workers = std::min<int64_t>(threadNum, tiles);
    if (task >= tiles) {
        return;
    }
    const int64_t slot = colBuffer->Stride(0);
    float* buffer = static_cast<float*>(colBuffer->GetData()) + task * slot;
    const int64_t depth = kernelW * inChannelC4 * kernelH;
    for (int64_t t = task; t < tiles; t += workers) {
        // The last tile may be short: with 100 pixels, tile 7 has 100 - 98 = 2.
        const int64_t n = std::min(outPlane - kTile * t, kTile);
        // Window origins of the tile's pixels; the buffer is cleared only
        // when some window leaves the input.
        int64_t ih0[kTile];
        int64_t iw0[kTile];
        bool clipped = false;
        for (int64_t j = 0; j < n; ++j) {
            const int64_t p = kTile * t + j;
            ih0[j] = (p / outWidth) * strideH - padH;
            iw0[j] = (p % outWidth) * strideW - padW;
            clipped = clipped || ih0[j] < 0 || iw0[j] < 0 || ih0[j] + (kernelH - 1) * dilationH >= inHeight ||
                      iw0[j] + (kernelW - 1) * dilationW >= inWidth;
        }
        // The buffer still holds the previous tile, and the clipped copy below skips positions
        // outside the input, so clearing is what turns them into zero padding.
        if (clipped) {
            std::memset(buffer, 0, static_cast<size_t>(depth * n * 4) * sizeof(float));
        }
        float* d = buffer;
        if (!clipped) {
            // Every window inside the input: one offset per pixel, no tests.
            int64_t offset[kTile];
            for (int64_t j = 0; j < n; ++j) {
                offset[j] = (ih0[j] * inWidth + iw0[j]) * 4;
            }
            for (int64_t c = 0; c < inChannelC4; ++c) {
                for (int64_t kh = 0; kh < kernelH; ++kh) {
                    // Each kernel position takes n * 4 consecutive floats, packed for the actual n
                    // and not for 14, in the order channel block, kernel row, kernel column.
                    for (int64_t kw = 0; kw < kernelW; ++kw, d += n * 4) {
                        const float* base = curInput + c * inC4Stride + (kh * dilationH * inWidth + kw * dilationW) * 4;
                        for (int64_t j = 0; j < n; ++j) {
                            std::memcpy(d + j * 4, base + offset[j], 4 * sizeof(float));
                        }
                    }
                }
            }
        }
        for (int64_t c = 0; c < inChannelC4 && clipped; ++c) {
            const float* block = curInput + c * inC4Stride;
            for (int64_t kh = 0; kh < kernelH; ++kh) {
                for (int64_t kw = 0; kw < kernelW; ++kw, d += n * 4) {
                    for (int64_t j = 0; j < n; ++j) {
                        const int64_t ih = ih0[j] + kh * dilationH;
                        const int64_t iw = iw0[j] + kw * dilationW;
                        if (ih < 0 || ih >= inHeight || iw < 0 || iw >= inWidth) {
                            continue;
                        }
                        std::memcpy(d + j * 4, block + (ih * inWidth + iw) * 4, 4 * sizeof(float));
                    }
                }
            }
        }
        if (n == kTile) {
            QXGemmFloatUnit_4(curOutput + kTile * t * 4, buffer, weightData, depth, outC4Stride, outChannelC4, 0);
        } else {
            QXGemmFloatCommon_4(curOutput + kTile * t * 4, buffer, weightData, depth, outC4Stride, outChannelC4, n,
                                0);
        }
    }
}

// Computes pixels whose window may leave the input by trimming the kernel to the taps [kw0, kw1) x
// [kh0, kh1) that hit real data. Rounding up picks the first tap inside: with x0 = -1 and dilation
// 2, kw0 is 1, and that tap reads column 1.
void ConvolutionCommon::ComputeBorder(float* out, const float* in, const float* w, int64_t c0, int64_t c1,
                                      int64_t r0, int64_t r1) {
    for (int64_t r = r0; r < r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
            const int64_t x0 = c * strideW - padW;
            const int64_t y0 = r * strideH - padH;
            const int64_t kw0 = std::max<int64_t>(0, UpDiv(std::max<int64_t>(-x0, 0), dilationW));
            const int64_t kw1 = std::min(kernelW, std::max<int64_t>(0, UpDiv(inWidth - x0, dilationW)));
            const int64_t kh0 = std::max<int64_t>(0, UpDiv(std::max<int64_t>(-y0, 0), dilationH));
            const int64_t kh1 = std::min(kernelH, std::max<int64_t>(0, UpDiv(inHeight - y0, dilationH)));
            float* dst = out + (r * outWidth + c) * 4;
            // No tap meets the input, yet the pixel must still be written, because the bias pass
            // reads it afterwards.
            if (kw1 <= kw0 || kh1 <= kh0) {
                std::memset(dst, 0, 4 * sizeof(float));
                continue;
            }
            const float* src = in + ((y0 + kh0 * dilationH) * inWidth + (x0 + kw0 * dilationW)) * 4;
            // The weight pointer skips the trimmed taps, while kwStride and khkwStride still
            // describe the full kernel, so stepping to the next row or channel block lands
            // correctly.
            QXConvSlideWindowBorder(dst, src, w + kh0 * kwStride + kw0 * 16, inChannelC4, inC4Stride, kw1 - kw0,
                                    kh1 - kh0, kwStride, khkwStride, dilationWStep, dilationHStep);
        }
    }
}

void ConvolutionCommon::SlidingWindow(int task) {
    if (task >= outChannelC4) {
        return;
    }
    const int64_t workers = std::min<int64_t>(threadNum, outChannelC4);
    if (workers <= 0) {
        QXLOGE("Zero offset of for loop causing dead loop!");
        return;
    }
    for (int64_t l = task; l < outChannelC4; l += workers) {
        float* out = curOutput + l * outC4Stride;
        const float* w = weightData + l * ocWeightStride;
        // Top and bottom strips span the full width; left and right ones cover just the rows
        // between them. Together with the middle they touch each output pixel once.
        ComputeBorder(out, curInput, w, 0, outWidth, 0, top);
        ComputeBorder(out, curInput, w, 0, outWidth, bottom, outHeight);
        ComputeBorder(out, curInput, w, 0, left, top, bottom);
        ComputeBorder(out, curInput, w, right, outWidth, top, bottom);
        if (left < right) {
            for (int64_t r = top; r < bottom; ++r) {
                const float* src = curInput + ((r * strideH - padH) * inWidth + left * strideW - padW) * 4;
                QXConvSlideWindowMiddle(out + (r * outWidth + left) * 4, src, w, right - left, strideWStep,
                                        inChannelC4, inC4Stride, kernelW, kernelH, dilationWStep, dilationHStep);
            }
        }
    }
}

int ConvolutionCommon::RunTask(int task) {
    if (slidingWindow) {
        SlidingWindow(task);
    } else {
        Img2colGemm(task);
    }
    return 0;
}

// Hands out contiguous runs of output blocks. With 5 blocks and 4 threads step is 2, so the tasks
// get 2, 2 and 1 blocks, and the last one computes 5 - 6 = -1 and does nothing.
int ConvolutionCommon::PostRun(int task) {
    const int64_t step = UpDiv(outChannelC4, threadNum);
    const int64_t count = std::min(step * (task + 1), outChannelC4) - step * task;
    if (count <= 0) {
        return 0;
    }
    biasActFunc(curOutput + step * task * outC4Stride, biasData + step * task * 4, static_cast<size_t>(outPlane),
                static_cast<size_t>(count));
    return 0;
}

namespace {
int CommonPostRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<ConvolutionCommon*>(cdata)->PostRun(taskId);
}
}  // namespace

int ConvolutionCommon::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // The flag is cleared after packing succeeds, so a failed attempt is repeated at the next
    // call.
    if (weightDeferred) {
        if (InitWeight(inputs[1]) != 0) {
            QXLOGE("ConvolutionCommon could not pack its weight");
            return -1;
        }
        InitInTensor();
        weightDeferred = false;
    }
    int ret = PreExecute(DataInput(inputs), outputs, Format_NC4HW4);
    if (ret != 0) {
        QXLOGE("PreExecute failed");
        return ret;
    }
    // Once PreExecute has succeeded, the exits below pair it with PostExecute, including the
    // failing ones.
    if (!TensorsFit(0) || weightData == nullptr) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    if (!slidingWindow && colBuffer->MallocData(allocator, 0) != 0) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    const int64_t inBatchSize = inChannelC4 * inC4Stride;
    const int64_t outBatchSize = outChannelC4 * outC4Stride;
    for (int64_t b = 0; b < inBatch && ret == 0; ++b) {
        // The tasks read these members, so they may change only between launches, and two Execute
        // calls on one object must not overlap.
        curInput = static_cast<const float*>(input->GetData()) + b * inBatchSize;
        curOutput = static_cast<float*>(output->GetData()) + b * outBatchSize;
        ret = LiteBackendParallelLaunch(contextId, tessaloom::predict::RunTask<ConvolutionCommon>, this, threadNum);
        // biasActFunc rewrites the output in place, so it must not start until the sums of the
        // whole batch item are complete.
        if (ret == 0) {
            ret = LiteBackendParallelLaunch(contextId, CommonPostRun, this, threadNum);
        }
    }
    if (!slidingWindow) {
        colBuffer->ForceFreeData();
    }
    if (ret != 0) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return ret;
    }
    ret = PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
    if (ret != 0) {
        QXLOGE("PostExecute failed");
        return ret;
    }
    return 0;
}

}  // namespace tessaloom::predict
