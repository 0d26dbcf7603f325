/*
 * Runs two 8-bit quantised convolutions on NC4HW4 data: a general one built on matrix-multiply
 * tiles and a depthwise one with one filter per channel. Both turn the scales into a fixed-point
 * multiplier and shift in SetQuantParam, repack weights and bias in Init, and redo in ReSize what
 * depends on the spatial size. Execute sets the pointers of the current batch and launches
 * RunTask, whose instances share the packed data but use separate scratch slices. The general
 * kernel folds the zero points into the bias and per-pixel sums, while the depthwise one subtracts
 * them up front and works on 16-bit values.
 */
#include "predict/src/operator/cpu/uint8/convolution_uint8.h"

#include <algorithm>
#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/uint8/op_func_comm_uint8.h"

namespace tessaloom::predict {

namespace {

// Finds the kernel taps that land inside the input, as the half-open range k0 to k1. With origin
// -3, dilation 2, kernel 3 and size 5, k0 is 2, since -3 + 2 * 2 = 1 is the first position inside,
// and k1 is 3. A window fully outside can give k0 above k1, which callers must treat as empty.
void ClipWindow(int64_t origin, int64_t dilation, int64_t kernel, int64_t size, int64_t* k0, int64_t* k1) {
    *k0 = UpDiv(std::max<int64_t>(-origin, 0), dilation);
    *k1 = std::min(kernel, std::max<int64_t>(0, UpDiv(size - origin, dilation)));
}

// Requantisation shared by both kernels; false when the list is unusable.
bool ReadQuant(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, double* inScale,
               int32_t* inZp, double* wScale, int32_t* wZp, double* outScale, int32_t* outZp) {
    const auto list = GetQuantParams(inputs, outputs);
    if (list.size() < 2) {
        return false;
    }
    *inScale = list[0]->scale;
    *inZp = list[0]->zeroPoint;
    *wScale = list[1]->scale;
    *wZp = list[1]->zeroPoint;
    *outScale = list.back()->scale;
    *outZp = list.back()->zeroPoint;
    // Scales must be positive and zero points bytes, or the fixed-point
    // arithmetic below is meaningless.
    return *inScale > 0 && *wScale > 0 && *outScale > 0 && *inZp >= 0 && *inZp <= 255 && *wZp >= 0 && *wZp <= 255 &&
           *outZp >= 0 && *outZp <= 255;
}

// At least one of the two is zero, and the right shift stays negative: -3 gives left 0 and right
// -3, while 2 gives left 2 and right 0.
void Shifts(int32_t exponent, int32_t* left, int32_t* right) {
    *left = exponent >= 0 ? exponent : 0;
    *right = exponent < 0 ? exponent : 0;
}

}  // namespace

// ---- ConvolutionUint8 ----

ConvolutionUint8::ConvolutionUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                   const OpDef* opDef, const InnerContext* ctx, const OpDesc& desc)
    : OpConv(inputs, outputs, opDef, ctx, desc) {
    frameworkType = opDef != nullptr ? opDef->framework_type() : 0;
}

ConvolutionUint8::~ConvolutionUint8() {
    delete packedInput;
    delete gemmOutput;
    delete inputSums;
}

int ConvolutionUint8::SetQuantParam(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (!ReadQuant(inputs, outputs, &inputScale, &inputZeroPoint, &weightScale, &weightZeroPoint, &outputScale,
                   &outputZeroPoint)) {
        return -1;
    }
    int32_t exponent = 0;
    QuantizeMultiplier(inputScale * weightScale / outputScale, frameworkType == 2, &quant.multiplier, &exponent);
    Shifts(exponent, &quant.leftShift, &quant.rightShift);
    ActivationBounds(activationType, static_cast<float>(outputScale), outputZeroPoint, &quant.outputMin,
                     &quant.outputMax);
    quant.outputZeroPoint = outputZeroPoint;
    // The offsets are the zero points moved to the signed range, matching the 128 taken from
    // weights and input bytes. The product counts depthGroups * 16 slots, padding included, so
    // depthGroups must be set before this runs.
    quant.weightOffset = weightZeroPoint - 128;
    quant.inputOffset = inputZeroPoint - 128;
    quant.offsetProduct = static_cast<int32_t>(static_cast<int64_t>(quant.weightOffset) * quant.inputOffset *
                                               depthGroups * 16);
    return 0;
}

// Packs the weights and folds the constant zero-point terms into the bias. Over N slots, the sum
// of (x - a)(w - b) equals sum(xw) - b * sum(x) - a * sum(w) + N * a * b. The last two terms do
// not depend on the pixel and go into foldedBias, while LoadTile supplies b * sum(x).
int ConvolutionUint8::InitWeightBias(const std::vector<Tensor*>& inputs) {
    Tensor* w = inputs[1];
    const int64_t taps = kernelH * kernelW;
    if (w->GetData() == nullptr || w->GetDataType() != DataType_DT_UINT8 ||
        w->GetShapeSize() != taps * inChannel * outChannel) {
        QXLOGE("8-bit convolution %s: weight does not match", name.c_str());
        return -1;
    }
    const auto* src = static_cast<const uint8_t*>(w->GetData());
    // Unused slots hold the weight offset, which stands for a real weight of zero.
    packedWeight.assign(static_cast<size_t>(outChannelC4 * depthGroups * 64), static_cast<int8_t>(quant.weightOffset));
    std::vector<int64_t> sums(static_cast<size_t>(outChannelC4 * 4), 0);
    for (int64_t o = 0; o < outChannel; ++o) {
        // Starts as if all slots held the offset; adding v - weightZeroPoint for each real weight
        // then gives the sum of the packed signed values.
        sums[o] = static_cast<int64_t>(depthGroups) * 16 * quant.weightOffset;
    }
    for (int64_t t = 0; t < taps; ++t) {
        for (int64_t ic = 0; ic < inChannel; ++ic) {
            const int64_t g = t * inChannelC4 + ic / 4;
            for (int64_t oc = 0; oc < outChannel; ++oc) {
                const int32_t v = src[(t * inChannel + ic) * outChannel + oc];
                // Each 64-byte unit holds 4 outputs by 16 depth bytes. With inChannelC4 2,
                // depthGroups 5, t 1, ic 5 and oc 6, g is 3 and the weight goes to 320 + 0 + 32 +
                // 12 + 1 = 365.
                const int64_t at = (oc / 4) * depthGroups * 64 + (g / 4) * 64 + (oc % 4) * 16 + (g % 4) * 4 + ic % 4;
                packedWeight[static_cast<size_t>(at)] = static_cast<int8_t>(v - 128);
                sums[oc] += v - weightZeroPoint;
            }
        }
    }
    Tensor* b = MallocBias(inputs, {outChannelC4 * 4});
    if (b == nullptr) {
        QXLOGE("Malloc bias failed.");
        return -1;
    }
    const auto* bv = static_cast<const int32_t*>(b->GetData());
    foldedBias.assign(static_cast<size_t>(outChannelC4 * 4), 0);
    for (int64_t o = 0; o < outChannel; ++o) {
        foldedBias[o] = static_cast<int32_t>(static_cast<int64_t>(bv[o]) + quant.offsetProduct -
                                             sums[o] * quant.inputOffset);
    }
    delete b;
    return 0;
}

int ConvolutionUint8::AllocTiles() {
    delete packedInput;
    delete gemmOutput;
    delete inputSums;
    outPlane = static_cast<int32_t>(outWidth * outHeight);
    tileCount = static_cast<int32_t>(UpDiv(outPlane, tileSize));
    // Threads beyond the tile count would have no work: 10 output pixels make 3 tiles and so at
    // most 3 threads. The buffers below have one slice per thread, and RunTask steps through the
    // tiles by this same threadNum.
    threadNum = static_cast<int32_t>(std::min<int64_t>(std::max(threadNum, 1), tileCount));
    packedInput = new Tensor(DataType_DT_INT8, {threadNum, tileSize, depthGroups * 16}, Format_NCHW, nullptr);
    gemmOutput = new Tensor(DataType_DT_INT32, {threadNum, tileSize, outChannelC4 * 4}, Format_NCHW, nullptr);
    inputSums = new Tensor(DataType_DT_INT32, {threadNum, tileSize}, Format_NCHW, nullptr);
    for (Tensor* t : {packedInput, gemmOutput, inputSums}) {
        if (t->MallocData() != 0) {
            return -1;
        }
        std::memset(t->GetData(), 0, t->GetDataSize());
    }
    return 0;
}

int ConvolutionUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (ConvBase::Init(inputs, outputs) != 0) {
        return -1;
    }
    if (input->GetDataType() != DataType_DT_UINT8) {
        QXLOGE("8-bit convolution %s: input is not uint8", name.c_str());
        return -1;
    }
    tileSize = 4;
    // The depth of one window in 16-byte units, rounded up. The order from here matters:
    // SetQuantParam uses depthGroups, InitWeightBias uses the offsets it computes, and AllocTiles
    // uses tileSize and depthGroups.
    depthGroups = static_cast<int32_t>((kernelH * kernelW * inChannelC4 + 3) / 4);
    const int ret = SetQuantParam(inputs, outputs);
    if (ret != 0) {
        QXLOGE("SetQuantParam failed: %d", ret);
        return ret;
    }
    if (InitWeightBias(inputs) != 0) {
        return -1;
    }
    return AllocTiles();
}

int ConvolutionUint8::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // Saved first because ConvBase::Init can change the members. Packed weights and folded bias
    // are tied to the channel counts, so a change there is refused, while a new spatial size just
    // needs new tiles.
    const int64_t oldIn = inChannel;
    const int64_t oldOut = outChannel;
    if (ConvBase::Init(inputs, outputs) != 0 || oldIn != inChannel || oldOut != outChannel) {
        return -1;
    }
    return AllocTiles();
}

void ConvolutionUint8::LoadTile(int64_t start, int64_t count, int8_t* tile, int32_t* sums) const {
    const int64_t blockBytes = inWidth * inHeight * 4;
    if (is1x1) {
        QXLoadU8AndSum(sums, tile, curInput + start * 4, static_cast<size_t>(blockBytes),
                       static_cast<size_t>(inChannelC4 / 4), static_cast<size_t>(count), quant.weightOffset);
        return;
    }
    // Taps outside the image and the rounding slots at the end keep the input offset, which stands
    // for a real value of zero.
    std::memset(tile, static_cast<int8_t>(quant.inputOffset), static_cast<size_t>(depthGroups) * 16 * tileSize);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t p = start + i;
        // Origin of the window for output pixel p: with outWidth 5, stride 2 and padding 1, p = 7
        // is column 2 of row 1, so x0 is 3 and y0 is 1.
        const int64_t x0 = (p % outWidth) * strideW - padW;
        const int64_t y0 = (p / outWidth) * strideH - padH;
        int64_t ky0, ky1, kx0, kx1;
        ClipWindow(y0, dilationH, kernelH, inHeight, &ky0, &ky1);
        ClipWindow(x0, dilationW, kernelW, inWidth, &kx0, &kx1);
        for (int64_t ky = ky0; ky < ky1; ++ky) {
            for (int64_t kx = kx0; kx < kx1; ++kx) {
                const uint8_t* px = curInput + ((y0 + ky * dilationH) * inWidth + x0 + kx * dilationW) * 4;
                for (int64_t c = 0; c < inChannelC4; ++c) {
                    const int64_t g = (ky * kernelW + kx) * inChannelC4 + c;
                    int8_t* d = tile + (g / 4) * tileSize * 16 + i * 16 + (g % 4) * 4;
                    for (int m = 0; m < 4; ++m) {
                        // Flipping the top bit subtracts 128 from a byte: 200 becomes 72 and 0
                        // becomes -128.
                        d[m] = static_cast<int8_t>(px[c * blockBytes + m] ^ 0x80u);
                    }
                }
            }
        }
        // Runs over the padding slots as well, because the constant terms in foldedBias count them
        // too. The unsigned product avoids undefined signed overflow.
        int32_t sum = 0;
        for (int64_t g = 0; g < depthGroups; ++g) {
            const int8_t* d = tile + g * tileSize * 16 + i * 16;
            for (int m = 0; m < 16; ++m) {
                sum += d[m];
            }
        }
        sums[i] = static_cast<int32_t>(static_cast<uint32_t>(sum) * static_cast<uint32_t>(quant.weightOffset));
    }
}

int ConvolutionUint8::RunTask(int task) {
    auto* tile = static_cast<int8_t*>(packedInput->GetData()) + task * tileSize * depthGroups * 16;
    auto* gemm = static_cast<int32_t*>(gemmOutput->GetData()) + task * tileSize * outChannelC4 * 4;
    auto* sums = static_cast<int32_t*>(inputSums->GetData()) + task * tileSize;
    // Tiles are dealt out by task number, so no two tasks share one: with 7 tiles and 3 threads,
    // task 1 gets tiles 1 and 4.
    for (int64_t k = task; k < tileCount; k += threadNum) {
        const int64_t start = k * tileSize;
        // The last tile can be short: for 10 pixels it starts at 8 and holds 2. The output step
        // receives count so that it stops at the end of the plane.
        const int64_t count = std::min<int64_t>(tileSize, outPlane - start);
        LoadTile(start, count, tile, sums);
        QXGemmint8to32_8x4_Unit(gemm, tile, packedWeight.data(), sums, static_cast<size_t>(depthGroups),
                                static_cast<size_t>(tileSize) * 16, static_cast<size_t>(outChannelC4));
        QXQuanToDestUint8(curOutput + start * 4, gemm, foldedBias.data(), static_cast<size_t>(outChannelC4),
                          static_cast<size_t>(count), static_cast<size_t>(outPlane) * 4,
                          static_cast<size_t>(tileSize) * 16, &quant);
    }
    return 0;
}

int ConvolutionUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    int ret = PreExecute(DataInput(inputs), outputs, Format_NC4HW4);
    if (ret != 0) {
        QXLOGE("PreExecute failed");
        return ret;
    }
    if (!TensorsFit(0) || output->GetDataType() != DataType_DT_UINT8) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    // Here an output pixel depends on the one input pixel at the same position, and the channel
    // blocks fill whole 16-byte units, so LoadTile can load them directly without padding. Decided
    // before the launch because the tasks read it.
    is1x1 = kernelW == 1 && kernelH == 1 && strideW == 1 && strideH == 1 && padW == 0 && padH == 0 &&
            inChannelC4 % 4 == 0;
    for (int64_t b = 0; b < inBatch && ret == 0; ++b) {
        // The tasks read these pointers from the object, so batches must run one after another;
        // the first failing batch ends the loop.
        curInput = static_cast<const uint8_t*>(input->GetData()) + b * inChannelC4 * 4 * inWidth * inHeight;
        curOutput = static_cast<uint8_t*>(output->GetData()) + b * outChannelC4 * 4 * int64_t{outPlane};
        ret = LiteBackendParallelLaunch(contextId, tessaloom::predict::RunTask<ConvolutionUint8>, this, threadNum);
    }
    const int post = PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
    if (ret != 0) {
        return ret;
    }
    if (post != 0) {
        QXLOGE("PostExecute failed");
    }
    return post;
}

// ---- ConvolutionDepthwiseUint8 ----

ConvolutionDepthwiseUint8::~ConvolutionDepthwiseUint8() { delete widened; }

int ConvolutionDepthwiseUint8::SetQuantParam(const std::vector<Tensor*>& inputs,
                                             const std::vector<Tensor*>& outputs) {
    if (!ReadQuant(inputs, outputs, &inputScale, &inputZeroPoint, &weightScale, &weightZeroPoint, &outputScale,
                   &outputZeroPoint)) {
        return -1;
    }
    int32_t exponent = 0;
    QuantizeMultiplier(inputScale * weightScale / outputScale, false, &param.multiplier, &exponent);
    Shifts(exponent, &param.leftShift, &param.rightShift);
    ActivationBounds(activationType, static_cast<float>(outputScale), outputZeroPoint, &param.outputMin,
                     &param.outputMax);
    param.outputZeroPoint = outputZeroPoint;
    param.kernelWidth = kernelW;
    param.kernelHeight = kernelH;
    // One pixel is 4 channels of 16-bit values, hence 8 bytes per step. The row step also depends
    // on inWidth, which is why ReSize computes dilationYBytes again.
    param.weightRowBytes = kernelW * 8;
    param.dilationXBytes = dilationW * 8;
    param.dilationYBytes = dilationH * inWidth * 8;
    param.strideXBytes = strideW * 8;
    return 0;
}

// Finds the rectangle of output pixels whose windows lie wholly inside the input. For input and
// output width 5, kernel 3, stride 1 and padding 1, left is 1 and right 4, so columns 1 to 3 are
// interior.
void ConvolutionDepthwiseUint8::GetBorder() {
    left = padW > 0 ? UpDiv(padW, strideW) : 0;
    top = padH > 0 ? UpDiv(padH, strideH) : 0;
    left = std::min(left, outWidth);
    top = std::min(top, outHeight);
    right = outWidth;
    // The window really reaches (kernelW - 1) * dilationW + 1 pixels, which kernelW * dilationW
    // never undercuts. With dilation, some columns that would fit are therefore handled as border,
    // where clipping leaves their windows whole.
    while (right > left && inWidth < strideW * (right - 1) - padW + kernelW * dilationW) {
        --right;
    }
    bottom = outHeight;
    while (bottom > top && inHeight < strideH * (bottom - 1) - padH + kernelH * dilationH) {
        --bottom;
    }
    outRowBytes = outWidth * 4;
    inRowElements = inWidth * 4;
    weightBlock = kernelH * kernelW * 4;
}

int ConvolutionDepthwiseUint8::AllocWidened() {
    delete widened;
    widened = new Tensor(DataType_DT_INT16, {std::max(threadNum, 1), inHeight, inWidth, 4}, Format_NCHW, nullptr);
    if (widened->MallocData() != 0) {
        return -1;
    }
    std::memset(widened->GetData(), 0, widened->GetDataSize());
    return 0;
}

int ConvolutionDepthwiseUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (ConvBase::Init(inputs, outputs) != 0) {
        return -1;
    }
    const int ret = SetQuantParam(inputs, outputs);
    if (ret != 0) {
        QXLOGE("SetQuantParam failed: %d", ret);
        return ret;
    }
    // Must come before the packing below, which uses weightBlock.
    GetBorder();
    Tensor* w = inputs[1];
    if (input->GetDataType() != DataType_DT_UINT8 || w->GetData() == nullptr ||
        w->GetDataType() != DataType_DT_UINT8 || outChannel != inChannel ||
        w->GetShapeSize() != kernelH * kernelW * outChannel) {
        QXLOGE("8-bit depthwise convolution %s: weight or input does not match", name.c_str());
        return -1;
    }
    const auto* src = static_cast<const uint8_t*>(w->GetData());
    // The values are 16-bit because a byte minus a byte zero point spans -255 to 255. Lanes past
    // the last channel stay zero. With a 3x3 kernel, channel 5 at tap 2 goes to 36 + 8 + 1 = 45.
    packedWeight.assign(static_cast<size_t>(weightBlock * outChannelC4), 0);
    for (int64_t j = 0; j < kernelH * kernelW; ++j) {
        for (int64_t c = 0; c < outChannel; ++c) {
            packedWeight[static_cast<size_t>((c / 4) * weightBlock + j * 4 + c % 4)] =
                static_cast<int16_t>(src[j * outChannel + c] - weightZeroPoint);
        }
    }
    Tensor* b = MallocBias(inputs, {outChannelC4 * 4});
    if (b == nullptr) {
        QXLOGE("Malloc bias failed.");
        return -1;
    }
    const auto* bv = static_cast<const int32_t*>(b->GetData());
    bias.assign(bv, bv + outChannelC4 * 4);
    delete b;
    return AllocWidened();
}

int ConvolutionDepthwiseUint8::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t old = inChannel;
    if (ConvBase::Init(inputs, outputs) != 0 || old != inChannel) {
        return -1;
    }
    GetBorder();
    param.dilationYBytes = dilationH * inWidth * 8;
    return AllocWidened();
}

// Clipped taps are left out, which equals padding with real zeros because the zero point is
// already subtracted from the widened input. Data and weight pointers must skip the same taps to
// stay aligned.
void ConvolutionDepthwiseUint8::ComputeBorder(uint8_t* out, const int16_t* in, const int16_t* w, int64_t c0,
                                              int64_t r0, int64_t c1, int64_t r1, const int32_t* b) {
    for (int64_t r = r0; r < r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
            const int64_t y0 = r * strideH - padH;
            const int64_t x0 = c * strideW - padW;
            int64_t ky0, ky1, kx0, kx1;
            ClipWindow(y0, dilationH, kernelH, inHeight, &ky0, &ky1);
            ClipWindow(x0, dilationW, kernelW, inWidth, &kx0, &kx1);
            const int64_t rows = std::max<int64_t>(0, ky1 - ky0);
            const int64_t cols = std::max<int64_t>(0, kx1 - kx0);
            // An empty window gets the base pointers and zero counts, so no address outside the
            // plane is formed.
            const int16_t* first = rows > 0 && cols > 0
                                        ? in + ((y0 + ky0 * dilationH) * inWidth + x0 + kx0 * dilationW) * 4
                                        : in;
            const int16_t* firstWeight = rows > 0 && cols > 0 ? w + ky0 * kernelW * 4 + kx0 * 4 : w;
            QXConvRunForUnitDepthWiseUint8(out + r * outRowBytes + c * 4, first, firstWeight,
                                           static_cast<size_t>(cols), static_cast<size_t>(rows), &param, b);
        }
    }
}

int ConvolutionDepthwiseUint8::RunTask(int task) {
    auto* wide = static_cast<int16_t*>(widened->GetData()) + task * inHeight * inWidth * 4;
    const int64_t inBlockBytes = inWidth * inHeight * 4;
    const int64_t outBlockBytes = outWidth * outHeight * 4;
    // Each channel block is widened into the task's own plane before filtering, and the next block
    // overwrites it.
    for (int64_t c = task; c < inChannelC4; c += taskCount) {
        QXUInt8ToInt16WithOffsetC4Fast(wide, curInput + c * inBlockBytes, static_cast<uint8_t>(inputZeroPoint),
                                       static_cast<size_t>(inWidth * inHeight), 1, 0, 0);
        uint8_t* out = curOutput + c * outBlockBytes;
        const int16_t* w = packedWeight.data() + c * weightBlock;
        const int32_t* b = bias.data() + 4 * c;
        // The top and bottom strips take the full width and the side strips the rows between them,
        // so no pixel is computed twice. The line kernel then covers the interior, where windows
        // need no clipping.
        ComputeBorder(out, wide, w, 0, 0, outWidth, top, b);
        ComputeBorder(out, wide, w, 0, bottom, outWidth, outHeight, b);
        ComputeBorder(out, wide, w, 0, top, left, bottom, b);
        ComputeBorder(out, wide, w, right, top, outWidth, bottom, b);
        for (int64_t i = top; i < bottom && left < right; ++i) {
            QXConvRunForLineDepthWiseUint8(out + i * outRowBytes + left * 4,
                                           wide + ((i * strideH - padH) * inWidth + left * strideW - padW) * 4, w,
                                           static_cast<size_t>(right - left), &param, b);
        }
    }
    return 0;
}

int ConvolutionDepthwiseUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    int ret = PreExecute(DataInput(inputs), outputs, Format_NC4HW4);
    if (ret != 0) {
        QXLOGE("PreExecute failed");
        return ret;
    }
    if (!TensorsFit(0) || output->GetDataType() != DataType_DT_UINT8 || widened == nullptr) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    // Stays within max(threadNum, 1), the number of planes in widened, so each task index has its
    // own plane.
    taskCount = static_cast<int32_t>(std::min<int64_t>(inChannelC4, std::max(threadNum, 1)));
    for (int64_t b = 0; b < inBatch && ret == 0; ++b) {
        curInput = static_cast<const uint8_t*>(input->GetData()) + b * inChannelC4 * 4 * inWidth * inHeight;
        curOutput = static_cast<uint8_t*>(output->GetData()) + b * outChannelC4 * 4 * outWidth * outHeight;
        ret = LiteBackendParallelLaunch(contextId, tessaloom::predict::RunTask<ConvolutionDepthwiseUint8>, this,
                                        taskCount);
    }
    const int post = PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
    // A failed launch takes precedence over a failed PostExecute in the result.
    if (ret != 0) {
        return ret;
    }
    if (post != 0) {
        QXLOGE("PostExecute failed");
    }
    return post;
}

}  // namespace tessaloom::predict
