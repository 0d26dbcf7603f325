/*
 * Computes transposed convolution on data packed in blocks of four channels, in a general and a
 * depthwise form. The general form repacks the weight in Init, then runs two parallel passes for
 * each batch item: RunTask multiplies the input by the packed weight into columns, and
 * DoPostExecute adds those columns into the output at their tap positions. The second pass reads
 * what the first wrote, so their order is fixed. The depthwise form keeps no intermediate buffer:
 * it splits the input into a border, where taps are clipped, and an interior, where whole kernels
 * fit, and scatters straight into the output.
 */
#include "predict/src/operator/cpu/fp32/deconvolution_fp32.h"

#include <algorithm>
#include <cstring>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/matrix.h"

namespace tessaloom::predict {

namespace {

// First and end kernel index whose tap lands inside [0, size) from origin.
void ClipTaps(int64_t origin, int64_t dilation, int64_t kernel, int64_t size, int64_t* k0, int64_t* k1) {
    *k0 = UpDiv(std::max<int64_t>(-origin, 0), dilation);
    *k1 = std::min(kernel, std::max<int64_t>(0, UpDiv(size - origin, dilation)));
}

}  // namespace

// ---- General deconvolution ----

DeconvolutionFp32::~DeconvolutionFp32() {
    delete columns;
    delete packedWeight;
    delete bias;
}

// The size follows the input plane, so ReSize redoes this buffer while packedWeight and bias are
// kept. The first call deletes a null pointer, which does nothing.
int DeconvolutionFp32::AllocColumns() {
    delete columns;
    columns = new Tensor(DataType_DT_FLOAT, {outChannelC4 * kernelH * kernelW, inWidth * inHeight, 4}, Format_NCHW,
                         nullptr);
    return columns->MallocData();
}

int DeconvolutionFp32::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (ConvBase::Init(inputs, outputs) != 0) {
        return -1;
    }
    Tensor* w = inputs[1];
    const int64_t area = kernelH * kernelW;
    if (w->GetData() == nullptr || w->GetDataType() != DataType_DT_FLOAT ||
        w->GetShapeSize() != inChannel * outChannel * area) {
        QXLOGE("deconvolution %s: weight does not match %ld x %ld x %ld", name.c_str(), static_cast<long>(inChannel),
               static_cast<long>(outChannel), static_cast<long>(area));
        return -1;
    }
    // Rounded up to whole blocks because DoPostExecute passes biasActFunc a pointer that advances
    // four values per block.
    bias = MallocBias(inputs, {outChannelC4 * 4});
    if (bias == nullptr) {
        return -1;
    }
    packedWeight = new Tensor(DataType_DT_FLOAT, {outChannelC4, area, inChannelC4, 16}, Format_NCHW, nullptr);
    if (packedWeight->MallocData() != 0) {
        QXLOGE("malloc inWeight failed");
        return -1;
    }
    // Row (output block, tap) holds, per input block, weight (i, o) at i * 4 + o.
    auto* dst = static_cast<float*>(packedWeight->GetData());
    // When a channel count is not a multiple of four, the loop below leaves lanes unwritten; zeros
    // there add nothing to the product.
    std::memset(dst, 0, packedWeight->GetDataSize());
    const auto* src = static_cast<const float*>(w->GetData());
    for (int64_t i = 0; i < inChannel; ++i) {
        for (int64_t o = 0; o < outChannel; ++o) {
            for (int64_t t = 0; t < area; ++t) {
                // With outChannel 8, a 3x3 kernel and inChannelC4 2, the weight i = 5, o = 6, t =
                // 2 is read from (5 * 8 + 6) * 9 + 2 = 416. It goes to row 1 * 9 + 2 = 11, input
                // block 1, lane 1 * 4 + 2 = 6, which is (11 * 2 + 1) * 16 + 6 = 374.
                dst[(((o / 4) * area + t) * inChannelC4 + i / 4) * 16 + (i % 4) * 4 + (o % 4)] =
                    src[(i * outChannel + o) * area + t];
            }
        }
    }
    if (AllocColumns() != 0) {
        return -1;
    }
    w->ReleaseConstantData();
    return 0;
}

int DeconvolutionFp32::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t oldIn = inChannel;
    const int64_t oldOut = outChannel;
    // Only the spatial size may change here: the packed weight and bias were laid out for the old
    // channel counts and are not rebuilt.
    if (ConvBase::Init(inputs, outputs) != 0 || oldIn != inChannel || oldOut != outChannel) {
        return -1;
    }
    return AllocColumns();
}

int DeconvolutionFp32::RunTask(int task) {
    const int64_t rows = outChannelC4 * kernelH * kernelW;
    // Rounding up can leave late tasks without work: 9 rows over 4 threads give chunks of 3, so
    // task 3 starts at row 9 and returns. Tasks write separate rows of columns and need no lock.
    const int64_t chunk = UpDiv(rows, threadNum);
    const int64_t start = task * chunk;
    const int64_t count = std::min(rows, start + chunk) - start;
    if (count <= 0) {
        return 0;
    }
    const int64_t plane = inWidth * inHeight;
    Tensor a(DataType_DT_FLOAT, {inChannelC4, plane, 4}, Format_NCHW, const_cast<float*>(curInput));
    Tensor b(DataType_DT_FLOAT, {count, inChannelC4, 16}, Format_NCHW,
             static_cast<float*>(packedWeight->GetData()) + start * inChannelC4 * 16);
    Tensor c(DataType_DT_FLOAT, {count, plane, 4}, Format_NCHW,
             static_cast<float*>(columns->GetData()) + start * plane * 4);
    MatrixMultiply engine(matrixParam);
    engine.doMatrixMultiplication(&a, &b, &c, false);
    // The three tensors are views into buffers owned elsewhere, so they let go of the pointers
    // before they are destroyed.
    a.SetData(nullptr);
    b.SetData(nullptr);
    c.SetData(nullptr);
    return 0;
}

int DeconvolutionFp32::DoPostExecute(int task) {
    const int64_t plane = inWidth * inHeight;
    const int64_t area = kernelH * kernelW;
    const auto* col = static_cast<const float*>(columns->GetData());
    const auto* b = static_cast<const float*>(bias->GetData());
    // With 5 blocks and 2 threads, task 0 takes blocks 0, 2, 4 and task 1 takes 1, 3. A block
    // stays with one task because overlapping taps add into the same pixels, and two tasks doing
    // so would race.
    for (int64_t blk = task; blk < outChannelC4; blk += threadNum) {
        float* out = curOutput + blk * outWidth * outHeight * 4;
        std::memset(out, 0, static_cast<size_t>(outWidth * outHeight * 4) * sizeof(float));
        for (int64_t i = 0; i < inHeight; ++i) {
            // y0 is the output row hit by tap 0 and may be negative. With stride 2, pad 1, kernel
            // 3, dilation 1 and outHeight 7, input row 0 gives y0 = -1 and keeps taps 1 to 2,
            // while row 3 gives y0 = 5 and keeps taps 0 to 1.
            const int64_t y0 = i * strideH - padH;
            int64_t ky0, ky1;
            ClipTaps(y0, dilationH, kernelH, outHeight, &ky0, &ky1);
            for (int64_t j = 0; j < inWidth; ++j) {
                const int64_t x0 = j * strideW - padW;
                int64_t kx0, kx1;
                ClipTaps(x0, dilationW, kernelW, outWidth, &kx0, &kx1);
                for (int64_t ky = ky0; ky < ky1; ++ky) {
                    for (int64_t kx = kx0; kx < kx1; ++kx) {
                        const float* v = col + ((blk * area + ky * kernelW + kx) * plane + i * inWidth + j) * 4;
                        float* o = out + ((y0 + ky * dilationH) * outWidth + x0 + kx * dilationW) * 4;
                        for (int c = 0; c < 4; ++c) {
                            o[c] += v[c];
                        }
                    }
                }
            }
        }
        // Must follow the loops above, so that it sees the finished sum of a pixel and not a
        // partial one.
        biasActFunc(out, b + blk * 4, static_cast<size_t>(outWidth * outHeight), 1);
    }
    return 0;
}

namespace {
int DeconvPostRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<DeconvolutionFp32*>(cdata)->DoPostExecute(taskId);
}
}  // namespace

int DeconvolutionFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    int ret = PreExecute(DataInput(inputs), outputs, Format_NC4HW4);
    if (ret != 0) {
        return ret;
    }
    if (!TensorsFit(0) || columns == nullptr || columns->GetData() == nullptr) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    // columns holds a single batch item, so items run one after another, and a failed launch ends
    // the loop. Tasks receive just this, which is why the current pointers are members; they must
    // not move on while a launch is still running.
    for (int64_t b = 0; b < inBatch && ret == 0; ++b) {
        curInput = static_cast<const float*>(input->GetData()) + b * inChannelC4 * inWidth * inHeight * 4;
        curOutput = static_cast<float*>(output->GetData()) + b * outChannelC4 * outWidth * outHeight * 4;
        ret = LiteBackendParallelLaunch(contextId, tessaloom::predict::RunTask<DeconvolutionFp32>, this, threadNum);
        if (ret == 0) {
            ret = LiteBackendParallelLaunch(contextId, DeconvPostRun, this, threadNum);
        }
    }
    // Runs after a failed launch too, but then the launch error is the one returned.
    const int post = PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
    return ret != 0 ? ret : post;
}

// ---- Depthwise deconvolution ----

DeConvolutionDepthwise::~DeConvolutionDepthwise() {
    delete[] biasValues;
    delete packedWeight;
}

void DeConvolutionDepthwise::InitParams() {
    inPlane = inWidth * inHeight;
    outPlane = outWidth * outHeight;
    kernelArea = kernelH * kernelW;
    left = UpDiv(padW, strideW);
    top = UpDiv(padH, strideH);
    // Columns from left up to right need no clipping. For outWidth 7, pad 1, stride 2, kernel 3
    // and inWidth 4, left is 1 and right is UpDiv(5, 2) = 3, so columns 1 and 2 are interior;
    // column 3 starts at output 5 and would run past 6.
    right = std::clamp<int64_t>(UpDiv(outWidth + padW - kernelW * dilationW, strideW), left, inWidth);
    // A negative numerator means that no column qualifies, so right meets left and the interior is
    // empty. Compute then covers these columns through its clipped strips.
    if (outWidth + padW - kernelW * dilationW < 0) {
        right = std::min(left, inWidth);
    }
    bottom = std::clamp<int64_t>(UpDiv(outHeight + padH - kernelH * dilationH, strideH), top, inHeight);
    if (outHeight + padH - kernelH * dilationH < 0) {
        bottom = std::min(top, inHeight);
    }
    left = std::min(left, inWidth);
    top = std::min(top, inHeight);
}

int DeConvolutionDepthwise::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (ConvBase::Init(inputs, outputs) != 0) {
        return -1;
    }
    InitParams();
    Tensor* w = inputs[1];
    if (outChannel != inChannel || w->GetData() == nullptr || w->GetDataType() != DataType_DT_FLOAT ||
        w->GetShapeSize() != inChannel * kernelArea) {
        QXLOGE("depthwise deconvolution %s: weight does not match", name.c_str());
        return -1;
    }
    packedWeight = new Tensor(DataType_DT_FLOAT, {inChannelC4, kernelArea, 4}, Format_NCHW, nullptr);
    if (packedWeight->MallocData() != 0) {
        return -1;
    }
    auto* dst = static_cast<float*>(packedWeight->GetData());
    std::memset(dst, 0, packedWeight->GetDataSize());
    const auto* src = static_cast<const float*>(w->GetData());
    for (int64_t c = 0; c < inChannel; ++c) {
        for (int64_t t = 0; t < kernelArea; ++t) {
            // Each channel has its own kernel, so four kernels are interleaved per tap. With area
            // 9, channel 6 at tap 4 moves from 6 * 9 + 4 = 58 to (1 * 9 + 4) * 4 + 2 = 54.
            dst[((c / 4) * kernelArea + t) * 4 + c % 4] = src[c * kernelArea + t];
        }
    }
    Tensor* b = MallocBias(inputs, {inChannelC4, 4});
    if (b == nullptr) {
        return -2;
    }
    biasValues = new float[static_cast<size_t>(inChannelC4 * 4)];
    std::memcpy(biasValues, b->GetData(), static_cast<size_t>(inChannelC4 * 4) * sizeof(float));
    delete b;
    w->ReleaseConstantData();
    return 0;
}

int DeConvolutionDepthwise::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t old = inChannel;
    if (ConvBase::Init(inputs, outputs) != 0 || old != inChannel) {
        return -1;
    }
    InitParams();
    return 0;
}

// Scatters the input rectangle of columns c0 to c1 and rows r0 to r1, ends excluded; note that the
// column comes before the row in both pairs.
void DeConvolutionDepthwise::DoCompute(float* out, const float* w, const float* in, int64_t c0, int64_t r0,
                                       int64_t c1, int64_t r1) {
    for (int64_t i = r0; i < r1; ++i) {
        const int64_t y0 = i * strideH - padH;
        int64_t ky0, ky1;
        ClipTaps(y0, dilationH, kernelH, outHeight, &ky0, &ky1);
        for (int64_t j = c0; j < c1; ++j) {
            const int64_t x0 = j * strideW - padW;
            int64_t kx0, kx1;
            ClipTaps(x0, dilationW, kernelW, outWidth, &kx0, &kx1);
            // The clipped range can be empty or even reversed: origin -5 with kernel 3 and
            // dilation 1 gives first tap 5 and end 3. Such a pixel touches no output, and the
            // pointers below would be out of range.
            if (ky1 <= ky0 || kx1 <= kx0) {
                continue;
            }
            // Weight and output both start at the first kept tap. The weight row step remains the
            // full kernelW * 4, since clipped taps still lie between rows.
            QXDeconvRunForUnitDepthWise(in + (i * inWidth + j) * 4,
                                        out + ((y0 + ky0 * dilationH) * outWidth + x0 + kx0 * dilationW) * 4,
                                        w + (ky0 * kernelW + kx0) * 4, kx1 - kx0, ky1 - ky0, kernelW * 4,
                                        dilationW * 4, dilationH * outWidth * 4);
        }
    }
}

void DeConvolutionDepthwise::Compute(const float* in, float* out) {
    const auto* weights = static_cast<const float*>(packedWeight->GetData());
    for (int64_t c = 0; c < inChannelC4; ++c) {
        const float* ib = in + c * inPlane * 4;
        float* ob = out + c * outPlane * 4;
        const float* w = weights + c * kernelArea * 4;
        // Top and bottom strips take the full width, left and right strips just the rows between
        // them. The rectangles must not overlap, because a pixel scattered twice would be added
        // twice.
        DoCompute(ob, w, ib, 0, 0, inWidth, top);
        DoCompute(ob, w, ib, 0, bottom, inWidth, inHeight);
        DoCompute(ob, w, ib, 0, top, left, bottom);
        DoCompute(ob, w, ib, right, top, inWidth, bottom);
        for (int64_t i = top; i < bottom && left < right; ++i) {
            QXDeconvRunForLineDepthwise(ib + (i * inWidth + left) * 4,
                                        ob + ((i * strideH - padH) * outWidth + left * strideW - padW) * 4, w,
                                        right - left, strideW * 4, kernelW, kernelH, dilationW * 4,
                                        outWidth * 4 * dilationH);
        }
    }
    biasActFunc(out, biasValues, static_cast<size_t>(outPlane), static_cast<size_t>(inChannelC4));
}

int DeConvolutionDepthwise::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int ret = PreExecute(DataInput(inputs), outputs, Format_NC4HW4);
    if (ret != 0) {
        return ret;
    }
    if (!TensorsFit(0) || packedWeight == nullptr) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    for (int64_t b = 0; b < inBatch; ++b) {
        float* out = static_cast<float*>(output->GetData()) + b * inChannelC4 * outPlane * 4;
        // Compute adds into the output, so old contents must be cleared first. The block count of
        // the input serves for the output as well, since Init requires equal channel counts.
        std::memset(out, 0, static_cast<size_t>(inChannelC4 * outPlane * 4) * sizeof(float));
        Compute(static_cast<const float*>(input->GetData()) + b * inChannelC4 * inPlane * 4, out);
    }
    return PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
}

}  // namespace tessaloom::predict
