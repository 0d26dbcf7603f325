/*
 * Runs depthwise convolutions on blocks of four channels, where an output block depends on the
 * input block of the same index alone, so tasks split the work by block and can finish a block,
 * activation included, on their own. The general class handles the edges with a trimmed kernel and
 * the inner rectangle with a line kernel. The 3x3 stride 1 class transforms rows so that 4
 * multiplications yield 2 output pixels, and keeps the last transformed input rows in a per-task
 * buffer. Both need the base initialised first, then packed weights, then the derived sizes,
 * before Execute launches Compute.
 */
#include "predict/src/operator/cpu/fp32/convolution_depthwise_fp32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"

namespace tessaloom::predict {

ConvolutionDepthwise::ConvolutionDepthwise(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                           const OpDef* opDef, const InnerContext* ctx, const OpDesc& desc)
    : OpConvDw(inputs, outputs, opDef, ctx, desc) {}

ConvolutionDepthwise::~ConvolutionDepthwise() {
    delete packedWeight;
    delete[] biasData;
}

int ConvolutionDepthwise::InitBiasWeight(const std::vector<Tensor*>& inputs) {
    Tensor* bias = MallocBias(inputs, {outChannelC4, 4});
    if (bias == nullptr) {
        return -1;
    }
    delete[] biasData;
    biasData = new float[static_cast<size_t>(outChannelC4 * 4)];
    std::memcpy(biasData, bias->GetData(), static_cast<size_t>(outChannelC4 * 4) * sizeof(float));
    delete bias;
    Tensor* w = inputs[1];
    // One kernel plane per output channel: a channel multiplier other than 1
    // is not computed by these kernels.
    if (w->GetData() == nullptr || w->GetDataType() != DataType_DT_FLOAT ||
        w->GetShapeSize() != outChannel * kernelH * kernelW || outChannel != inChannel) {
        QXLOGE("depthwise weight does not match %ld channels of %ldx%ld", static_cast<long>(outChannel),
               static_cast<long>(kernelH), static_cast<long>(kernelW));
        return -1;
    }
    delete packedWeight;
    // Four channels are interleaved at each kernel position, so 6 channels with a 3x3 kernel
    // occupy 2 * 9 * 4 = 72 floats.
    packedWeight = new Tensor(DataType_DT_FLOAT, {outChannelC4, kernelH * kernelW, 4}, w->GetFormat(), nullptr);
    if (packedWeight->MallocData(nullptr, 0) != 0) {
        return -1;
    }
    QXPackC4(static_cast<float*>(packedWeight->GetData()), static_cast<const float*>(w->GetData()),
             static_cast<size_t>(kernelH * kernelW), static_cast<size_t>(outChannel));
    w->ReleaseConstantData();
    return 0;
}

int ConvolutionDepthwise::InitParameters() {
    // Strides count floats, not bytes; an input 10 wide and 8 high has inRowStride 40 and
    // inC4Stride 320.
    outC4Stride = outWidth * 4 * outHeight;
    inC4Stride = inWidth * 4 * inHeight;
    outRowStride = outWidth * 4;
    inRowStride = inWidth * 4;
    dilationHStep = inWidth * 4 * dilationH;
    dilationWStep = dilationW * 4;
    weightC4Stride = kernelH * kernelW * 4;
    // Capping by the block count avoids launching idle tasks. Compute uses the same value as its
    // loop step, so the launch count and the step must stay equal.
    taskCount = static_cast<int32_t>(std::min<int64_t>(outChannelC4, threadNum));
    return 0;
}

// Bounds the output pixels whose whole window lies in the input. With input width 8, kernel 3,
// padding 1, stride 2 and output width 4, borderLeft is ceil(0.5) = 1 and borderRight is floor(6 /
// 2) + 1 = 4, so only column 0 is left to the border code. Clamping right to at least left makes
// an impossible fit an empty range.
void ConvolutionDepthwise::InnerRectangle() {
    borderLeft = static_cast<int64_t>(std::max(0.0, std::ceil(static_cast<double>(padW) / strideW)));
    borderLeft = std::min(borderLeft, outWidth);
    borderRight =
        static_cast<int64_t>(std::floor(static_cast<double>(padW + inWidth - kernelW * dilationW) / strideW)) + 1;
    borderRight = std::max(std::min(borderRight, outWidth), borderLeft);
    borderTop = static_cast<int64_t>(std::max(0.0, std::ceil(static_cast<double>(padH) / strideH)));
    borderTop = std::min(borderTop, outHeight);
    borderBottom =
        static_cast<int64_t>(std::floor(static_cast<double>(padH + inHeight - kernelH * dilationH) / strideH)) + 1;
    borderBottom = std::max(std::min(borderBottom, outHeight), borderTop);
}

int ConvolutionDepthwise::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (ConvBase::Init(inputs, outputs) != 0 || InitBiasWeight(inputs) != 0) {
        return -1;
    }
    InitParameters();
    InnerRectangle();
    return 0;
}

// Packed weights and bias are kept, which is why a changed channel count is refused; just the
// sizes derived from the new shapes are recomputed.
int ConvolutionDepthwise::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t oldChannels = outChannel;
    if (ConvBase::Init(inputs, outputs) != 0 || outChannel != oldChannels) {
        return -1;
    }
    InitParameters();
    InnerRectangle();
    return 0;
}

// Trims the kernel to the taps that meet the input, which equals padding with zeros. For a 3x3
// kernel with padding 1 and no dilation, row 0 has y0 = -1, so kh0 is 1 and two kernel rows
// remain.
void ConvolutionDepthwise::ComputeBorder(float* out, const float* in, const float* w, int64_t c0, int64_t c1,
                                         int64_t r0, int64_t r1) {
    for (int64_t r = r0; r < r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
            const int64_t y0 = r * strideH - padH;
            const int64_t x0 = c * strideW - padW;
            const int64_t kh0 = UpDiv(std::max<int64_t>(-y0, 0), dilationH);
            const int64_t kh1 = std::min(kernelH, std::max<int64_t>(0, UpDiv(inHeight - y0, dilationH)));
            const int64_t kw0 = UpDiv(std::max<int64_t>(-x0, 0), dilationW);
            const int64_t kw1 = std::min(kernelW, std::max<int64_t>(0, UpDiv(inWidth - x0, dilationW)));
            float* dst = out + r * outRowStride + c * 4;
            if (kh1 <= kh0 || kw1 <= kw0) {
                std::memset(dst, 0, 4 * sizeof(float));
                continue;
            }
            // The weight row step stays at the full kernelW * 4 although fewer taps are used: at
            // row 0 of that 3x3 case the weights start 1 * 3 * 4 = 12 floats in.
            QXConvRunForUnitDepthWise(dst, in + (y0 + kh0 * dilationH) * inRowStride + (x0 + kw0 * dilationW) * 4,
                                      w + (kh0 * kernelW + kw0) * 4, kw1 - kw0, kh1 - kh0, kernelW * 4,
                                      dilationWStep, dilationHStep);
        }
    }
}

// Block d goes to task d % taskCount, and the batch loop lies inside the task, so one launch
// serves the whole batch and tasks write disjoint output.
int ConvolutionDepthwise::Compute(int task) {
    const auto* weights = static_cast<const float*>(packedWeight->GetData());
    for (int64_t b = 0; b < inBatch; ++b) {
        const float* inBatchData = static_cast<const float*>(input->GetData()) + b * inChannelC4 * inC4Stride;
        float* outBatchData = static_cast<float*>(output->GetData()) + b * outChannelC4 * outC4Stride;
        for (int64_t d = task; d < outChannelC4; d += taskCount) {
            float* out = outBatchData + d * outC4Stride;
            const float* in = inBatchData + d * inC4Stride;
            const float* w = weights + d * weightC4Stride;
            ComputeBorder(out, in, w, 0, outWidth, 0, borderTop);
            ComputeBorder(out, in, w, 0, outWidth, borderBottom, outHeight);
            ComputeBorder(out, in, w, 0, borderLeft, borderTop, borderBottom);
            ComputeBorder(out, in, w, borderRight, outWidth, borderTop, borderBottom);
            // With an empty rectangle the start address below could point outside the input, so
            // the line kernel is skipped; the strips above have then covered the block.
            if (borderLeft < borderRight && borderTop < borderBottom) {
                QXConvRunForLineDepthwise(out + borderTop * outRowStride + borderLeft * 4,
                                          in + (borderTop * strideH - padH) * inRowStride +
                                              (borderLeft * strideW - padW) * 4,
                                          w, borderRight - borderLeft, strideW * 4, kernelW, kernelH, dilationWStep,
                                          dilationHStep, borderBottom - borderTop, inRowStride * strideH,
                                          outRowStride);
            }
            // This task has just written the complete block, so bias and activation can follow
            // here without a second parallel pass.
            biasActFunc(out, biasData + 4 * d, static_cast<size_t>(outWidth * outHeight), 1);
        }
    }
    return 0;
}

int ConvolutionDepthwise::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (PreExecute(DataInput(inputs), outputs, Format_NC4HW4) != 0) {
        return -1;
    }
    if (!TensorsFit(0) || packedWeight == nullptr) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    const int ret = LiteBackendParallelLaunch(contextId, tessaloom::predict::RunTask<ConvolutionDepthwise>, this,
                                              taskCount);
    // PostExecute stands first in the condition so that it runs even when the launch has failed.
    if (PostExecute(DataInput(inputs), outputs, Format_NC4HW4) != 0 || ret != 0) {
        return -1;
    }
    return 0;
}

// ---- 3x3, stride 1: F(2,3) along rows ----

ConvolutionDepthwise3x3::~ConvolutionDepthwise3x3() { delete rowBuffer; }

// Replaces each kernel row (a, b, c) by four values (a, (a + b + c) / 2, (a - b + c) / 2, c) to
// match the transformed input. The row (1, 2, 3) becomes (1, 3, 1, 3).
int ConvolutionDepthwise3x3::InitBiasWeight(const std::vector<Tensor*>& inputs) {
    Tensor* bias = MallocBias(inputs, {outChannelC4, 4});
    if (bias == nullptr) {
        return -1;
    }
    delete[] biasData;
    biasData = new float[static_cast<size_t>(outChannelC4 * 4)];
    std::memcpy(biasData, bias->GetData(), static_cast<size_t>(outChannelC4 * 4) * sizeof(float));
    delete bias;
    Tensor* w = inputs[1];
    // The transform and the row scheduling are built for a 3x3 kernel with stride and dilation 1,
    // so other geometry is refused here.
    if (kernelW != 3 || kernelH != 3 || strideW != 1 || strideH != 1 || dilationW != 1 || dilationH != 1 ||
        w->GetData() == nullptr || w->GetDataType() != DataType_DT_FLOAT || w->GetShapeSize() != outChannel * 9 ||
        outChannel != inChannel) {
        QXLOGE("depthwise 3x3 weight or geometry does not fit");
        return -1;
    }
    delete packedWeight;
    packedWeight = new Tensor(DataType_DT_FLOAT, {outChannelC4, 3, 4, 4}, w->GetFormat(), nullptr);
    if (packedWeight->MallocData(nullptr, 0) != 0) {
        return -1;
    }
    auto* t = static_cast<float*>(packedWeight->GetData());
    // With 5 channels the second block fills one lane; the other three must be zero and not
    // whatever the allocation held.
    std::memset(t, 0, packedWeight->GetDataSize());
    const auto* g = static_cast<const float*>(w->GetData());
    for (int64_t o = 0; o < outChannel; ++o) {
        for (int r = 0; r < 3; ++r) {
            const float a = g[o * 9 + r * 3];
            const float b = g[o * 9 + r * 3 + 1];
            const float c = g[o * 9 + r * 3 + 2];
            // A block has 3 rows of 4 values with 4 lanes, 48 floats in all. Channel 6, row 1
            // starts at 48 + 16 + 2 = 66, and its four values lie 4 floats apart.
            float* dst = t + (o / 4) * 48 + r * 16 + (o % 4);
            dst[0] = a;
            dst[4] = (a + b + c) / 2;
            dst[8] = (a - b + c) / 2;
            dst[12] = c;
        }
    }
    return 0;
}

int ConvolutionDepthwise3x3::InitParameters() {
    ConvolutionDepthwise::InitParameters();
    // Replaces the capped count from the base class, and matches the thread dimension of
    // rowBuffer, where a task finds its slot by its number. Tasks beyond the block count find no
    // work.
    taskCount = threadNum;
    unitsPerRow = static_cast<int32_t>((outWidth + 1) / 2);
    delete rowBuffer;
    // A unit yields 2 output pixels from 4 input pixels, so a row needs (outWidth + 1) / 2 units
    // of 16 floats, and each thread keeps 3 such rows.
    rowBuffer = new Tensor(DataType_DT_FLOAT, {threadNum, 3, 4 * static_cast<int64_t>(unitsPerRow), 4},
                           Format_NCHW, nullptr);
    if (rowBuffer->MallocData(nullptr, 0) != 0) {
        return -1;
    }
    std::memset(rowBuffer->GetData(), 0, rowBuffer->GetDataSize());
    // Unit u reads columns 2u - padW to 2u - padW + 3. With padW 1 and width 8 in and out there
    // are 4 units; unitLeft is 1 and unitRight is 5 / 2 + 1 = 3, so units 1 and 2 read columns 1
    // to 6 and units 0 and 3 need padding.
    unitLeft = static_cast<int32_t>((padW + 1) / 2);
    // Units whose 4-pixel window lies inside the row, and below unitsPerRow.
    int64_t right = (padW + inWidth - 4) / 2 + 1;
    // Integer division rounds towards zero, so -1 / 2 + 1 would give 1 and admit a unit that
    // overruns the row.
    if (padW + inWidth - 4 < 0) {
        right = 0;
    }
    right = std::min<int64_t>(right, unitsPerRow);
    unitRight = static_cast<int32_t>(std::max<int64_t>(unitLeft, right));
    topRows = static_cast<int32_t>(padH);
    // Output row i reads input rows i - padH to i - padH + 2. For height 8 and padH 1, rows 1 to 6
    // use three real rows and bottomStart is 7.
    bottomStart = static_cast<int32_t>(std::max<int64_t>(padH, inHeight + padH - 2));
    return 0;
}

int ConvolutionDepthwise3x3::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (ConvBase::Init(inputs, outputs) != 0 || InitBiasWeight(inputs) != 0 || InitParameters() != 0) {
        return -1;
    }
    return 0;
}

int ConvolutionDepthwise3x3::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t oldChannels = outChannel;
    if (ConvBase::Init(inputs, outputs) != 0 || outChannel != oldChannels) {
        return -1;
    }
    return InitParameters();
}

// Units outside [unitLeft, unitRight) are gathered one pixel at a time, with zeros for missing
// columns; the range between goes to the vector routine in one call.
void ConvolutionDepthwise3x3::TransformRow(const float* inRow, float* dst) const {
    for (int32_t u = 0; u < unitsPerRow; ++u) {
        if (u >= unitLeft && u < unitRight) {
            continue;
        }
        float d[4][4] = {};
        for (int k = 0; k < 4; ++k) {
            const int64_t x = 2 * static_cast<int64_t>(u) - padW + k;
            if (x >= 0 && x < inWidth) {
                std::memcpy(d[k], inRow + 4 * x, 4 * sizeof(float));
            }
        }
        float* t = dst + 16 * u;
        for (int c = 0; c < 4; ++c) {
            // For input pixels 1, 2, 3, 4 this gives -2, 5, 1, 2.
            t[c] = d[0][c] - d[2][c];
            t[4 + c] = d[1][c] + d[2][c];
            t[8 + c] = d[2][c] - d[1][c];
            t[12 + c] = d[3][c] - d[1][c];
        }
    }
    if (unitRight > unitLeft) {
        QXConvDwF23SourceTransUnit(inRow + (2 * static_cast<int64_t>(unitLeft) - padW) * 4, dst + 16 * unitLeft,
                                   static_cast<size_t>(unitRight - unitLeft));
    }
}

// An output row from only some kernel rows (the ones that meet the input).
void ConvolutionDepthwise3x3::PartialRow(float* out, float* const* rows, const float* const* weights,
                                         int count) const {
    // Without a contributing row rows[0] is not set, so this exit must come before the loops;
    // zeros are written because the activation still reads the row.
    if (count == 0) {
        std::memset(out, 0, static_cast<size_t>(outWidth) * 4 * sizeof(float));
        return;
    }
    for (int64_t j = 0; j < (outWidth + 1) / 2; ++j) {
        for (int c = 0; c < 4; ++c) {
            float m[4];
            for (int v = 0; v < 4; ++v) {
                float acc = rows[0][16 * j + 4 * v + c] * weights[0][4 * v + c];
                for (int r = 1; r < count; ++r) {
                    acc += rows[r][16 * j + 4 * v + c] * weights[r][4 * v + c];
                }
                m[v] = acc;
            }
            // Undoes the transform. With the weights (1, 3, 1, 3) and the input values (-2, 5, 1,
            // 2), m is (-2, 15, 1, 6); the first pixel is 14 = 1 * 1 + 2 * 2 + 3 * 3 and the
            // second is 15 - 1 + 6 = 20.
            out[8 * j + c] = m[0] + m[1] + m[2];
            // An odd width leaves the last unit with one real pixel; writing the second would run
            // into the next row.
            if (2 * j + 1 < outWidth) {
                out[8 * j + 4 + c] = m[1] - m[2] + m[3];
            }
        }
    }
}

// Slides a window of three transformed rows down each block, so an input row is transformed once
// and reused by up to three output rows. The output splits into top rows, full rows and bottom
// rows, and i carries on from one loop to the next.
int ConvolutionDepthwise3x3::Compute(int task) {
    const int64_t rowFloats = 16 * static_cast<int64_t>(unitsPerRow);
    float* slot = static_cast<float*>(rowBuffer->GetData()) + task * 3 * rowFloats;
    for (int64_t b = 0; b < inBatch; ++b) {
        const float* inBatchData = static_cast<const float*>(input->GetData()) + b * inChannelC4 * inC4Stride;
        float* outBatchData = static_cast<float*>(output->GetData()) + b * outChannelC4 * outC4Stride;
        for (int64_t h = task; h < blockCount; h += taskCount) {
            const float* in = inBatchData + h * inC4Stride;
            float* out = outBatchData + h * outC4Stride;
            const float* w = weightData + h * 48;
            float* rows[3] = {slot, slot + rowFloats, slot + 2 * rowFloats};
            // Loads input rows 0 and 1, or just row 0 when the height is 1; the full rows below
            // expect the first two in place and add the third.
            for (int64_t r = 0; r < primeRows; ++r) {
                TransformRow(in + r * inRowStride, rows[r]);
            }
            int64_t i = 0;
            for (; i < std::min<int64_t>(topRows, outHeight); ++i) {
                float* used[3];
                const float* uw[3];
                int count = 0;
                for (int64_t kr = 0; kr < 3; ++kr) {
                    const int64_t ir = i - padH + kr;
                    // As i is below padH here, the input row is at most 1, so the two primed rows
                    // are enough. For padH 1 and i 0, kernel rows 1 and 2 meet input rows 0 and 1.
                    if (ir >= 0 && ir < inHeight && ir < primeRows) {
                        used[count] = rows[ir];
                        uw[count] = w + 16 * kr;
                        ++count;
                    }
                }
                PartialRow(out + i * outRowStride, used, uw, count);
            }
            for (; i < std::min<int64_t>(bottomStart, outHeight); ++i) {
                TransformRow(in + (i - padH + 2) * inRowStride, rows[2]);
                QXConvDwF23MulTransUnit(rows, w, out + i * outRowStride, static_cast<size_t>(outWidth));
                float* first = rows[0];
                // Rotating pointers moves the two newer rows up without copying; the oldest
                // becomes rows[2] and is overwritten by the next transform.
                rows[0] = rows[1];
                rows[1] = rows[2];
                rows[2] = first;
            }
            for (; i < outHeight; ++i) {
                // Kernel rows 0.. meet input rows i - padH ..; rows[0] holds
                // the first of them still inside the input.
                float* used[3];
                const float* uw[3];
                int count = 0;
                const int64_t firstInput = i - padH;
                for (int64_t kr = 0; kr < 3; ++kr) {
                    const int64_t ir = firstInput + kr;
                    if (ir >= 0 && ir < inHeight) {
                        // rows[k] holds input row (bottomStart - padH + k) after the middle rows
                        const int64_t slotIndex = ir - (std::max<int64_t>(bottomStart, topRows) - padH);
                        // With height 8 and padH 1, row 7 meets input rows 6 and 7 in slots 0 and
                        // 1. The height test above keeps the slot below 2, so the outdated rows[2]
                        // is not picked.
                        if (slotIndex >= 0 && slotIndex < 3) {
                            used[count] = rows[slotIndex];
                            uw[count] = w + 16 * kr;
                            ++count;
                        }
                    }
                }
                PartialRow(out + i * outRowStride, used, uw, count);
            }
            biasActFunc(out, biasData + 4 * h, static_cast<size_t>(outWidth * outHeight), 1);
        }
    }
    return 0;
}

int ConvolutionDepthwise3x3::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (PreExecute(DataInput(inputs), outputs, Format_NC4HW4) != 0) {
        return -1;
    }
    if (!TensorsFit(0) || packedWeight == nullptr || rowBuffer == nullptr) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    // Compute reads these members from the worker threads, so they must be set before the launch;
    // weightData is fetched anew because set-up may have replaced packedWeight.
    blockCount = UpDiv(input->Channel(), 4);
    primeRows = std::min<int64_t>(inHeight, 2);
    unitsPerRow = static_cast<int32_t>((outWidth + 1) / 2);
    weightData = static_cast<const float*>(packedWeight->GetData());
    int ret = LiteBackendParallelLaunch(contextId, tessaloom::predict::RunTask<ConvolutionDepthwise>, this,
                                        taskCount);
    // Runs whatever the launch returned, and the two results are checked together afterwards, with
    // the launch error reported first.
    const int post = PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
    if (ret != 0 || post != 0) {
        QXLOGE("in ConvolutionDepthwise3x3 Execute failed, error:%d", ret != 0 ? ret : post);
        return -1;
    }
    return 0;
}

}  // namespace tessaloom::predict
