/*
 * Computes a 1x1 convolution as a matrix product between packed weights and input stored in blocks
 * of four channels. Init sizes the work, prepares bias and weight and allocates scratch tensors; a
 * weight that is not constant is packed in Execute instead. Execute handles batch items one after
 * another, points curInput and curOutput at the current item or at scratch, and launches tasks
 * that each cover a slice of positions or of output blocks. ReSize renews what depends on the
 * shapes and keeps the packed weight and bias.
 */
#include "predict/src/operator/cpu/fp32/convolution_1x1.h"

#include <algorithm>
#include <cstring>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/matrix.h"

namespace tessaloom::predict {

Convolution1x1::Convolution1x1(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                               const OpDef* opDef, const InnerContext* ctx, const OpDesc& desc)
    : OpConv(inputs, outputs, opDef, ctx, desc) {}

// When packedShared is set, the data belongs to the weight tensor, so it is detached before its
// wrapper is deleted. The scratch tensors may be null here, which delete accepts.
Convolution1x1::~Convolution1x1() {
    if (packedWeight != nullptr && packedShared) {
        packedWeight->SetData(nullptr);
    }
    delete packedWeight;
    delete bias;
    delete transInput;
    delete tmpOutput;
}

void Convolution1x1::InitParms() {
    outPlane = outWidth * outHeight;
    inPlane = inWidth * inHeight;
    matrixParam = 5;
    // With padding or a stride, input and output positions no longer line up, and the matrix
    // product needs them to. More than one batch item also goes through the scratch tensors.
    needInputTrans = inBatch > 1 || padW != 0 || padH != 0 || strideH != 1 || strideW != 1;
    // Large planes are split by position, other work by output block. With 4 threads the plane
    // must exceed 448 positions and the block count: 1000 positions then give steps of 250.
    if (outPlane > threadNum * 112 && outChannelC4 < outPlane) {
        splitByOutSize = true;
        taskStep = UpDiv(outPlane, threadNum);
    } else {
        splitByOutSize = false;
        // Capped so that no thread is without a block: 2 output blocks on 4 threads become 2 tasks
        // of one block each.
        threadNum = static_cast<int32_t>(std::min<int64_t>(threadNum, outChannelC4));
        taskStep = UpDiv(outChannelC4, threadNum);
    }
}

// The order matters: the base supplies the extents that InitParms reads, and InitInTensor depends
// on the plane size and the needInputTrans flag set by InitParms.
int Convolution1x1::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    int ret = ConvBase::Init(inputs, outputs);
    if (ret != 0) {
        QXLOGE("Conv1x1 Init base failed, error: %d", ret);
        return -1;
    }
    if (kernelW != 1 || kernelH != 1) {
        QXLOGE("Conv1x1 Init base failed, error: %d", -1);
        return -1;
    }
    InitParms();
    ret = InitBiasWeight(inputs);
    if (ret != 0) {
        QXLOGE("Conv1x1 Init bias weight failed, error: %d", ret);
        return -1;
    }
    ret = InitInTensor();
    if (ret != 0) {
        QXLOGE("Conv1x1 Init InTensor failed, error: %d", ret);
        return -1;
    }
    return 0;
}

int Convolution1x1::InitBiasWeight(const std::vector<Tensor*>& inputs) {
    if (inputs.empty()) {
        QXLOGE("Input tensors are empty!");
        return -1;
    }
    // Four floats for each output block, the layout in which the tasks index the bias.
    bias = MallocBias(inputs, {outChannelC4, 4});
    if (bias == nullptr) {
        QXLOGE("Init bias tensor failed, error");
        return -1;
    }
    // A constant weight is packed now. Otherwise its data may not be there yet, so the flag leaves
    // the packing to Execute.
    if (inputs[1]->RefCount() == kConstRefCount) {
        return InitWeight(inputs);
    }
    QXLOGI("weight need to be determined when run.");
    weightDeferred = true;
    return 0;
}

// Builds the packed form from the weight tensor, or borrows the tensor's data when it is already
// packed. An earlier packed tensor is dropped first, detached if its data was borrowed.
int Convolution1x1::InitWeight(const std::vector<Tensor*>& inputs) {
    if (inputs.size() < 2 || inputs[1] == nullptr) {
        QXLOGE("Input tensors are empty!");
        return -1;
    }
    Tensor* w = inputs[1];
    if (packedWeight != nullptr && packedShared) {
        packedWeight->SetData(nullptr);
    }
    delete packedWeight;
    packedShared = false;
    // Each pair of output and input block takes 16 values, a 4 x 4 tile: 2 output blocks and 3
    // input blocks need 96 floats.
    packedWeight = new Tensor(DataType_DT_FLOAT, {outChannelC4, inChannelC4, 16}, Format_NCHW, nullptr);
    if (w->IsPacked()) {
        QXLOGI("weight is packed");
        // The tasks read the full packed size, so a smaller buffer has to be refused before it is
        // borrowed.
        if (w->GetDataSize() < packedWeight->GetDataSize()) {
            QXLOGE("packed weight is too small");
            return -1;
        }
        packedWeight->SetData(w->GetData());
        packedShared = true;
        return 0;
    }
    // The weight must hold exactly outChannel x inChannel values.
    if (w->GetDataType() != DataType_DT_FLOAT || w->GetData() == nullptr ||
        w->GetShapeSize() != outChannel * inChannel) {
        QXLOGE("Conv1x1 weight does not match %ld x %ld channels", static_cast<long>(outChannel),
               static_cast<long>(inChannel));
        return -1;
    }
    if (packedWeight->MallocData(nullptr, 0) != 0) {
        QXLOGE("Init inWeight tensor failed, error");
        return -1;
    }
    Tensor scratch(DataType_DT_FLOAT, {outChannelC4 * 4, inChannelC4, 4}, Format_NCHW, nullptr);
    if (scratch.MallocData(nullptr, 0) != 0) {
        QXLOGE("Init tmpWeight tensor failed, error");
        return -1;
    }
    // Cleared first so that tile entries with no real channel behind them are zero wherever the
    // reordering does not write.
    std::memset(packedWeight->GetData(), 0, packedWeight->GetDataSize());
    std::memset(scratch.GetData(), 0, scratch.GetDataSize());
    reorderWeight(static_cast<float*>(packedWeight->GetData()), static_cast<const float*>(w->GetData()), inChannel,
                  outChannel, 1, static_cast<float*>(scratch.GetData()));
    // The kernel owns the packed form. The weight tensor keeps its shape
    // and data for any other operator that reads it; the data goes with the
    // last of them.
    packedShared = false;
    w->ReleaseConstantData();
    return 0;
}

int Convolution1x1::InitInTensor() {
    if (!needInputTrans) {
        return 0;
    }
    // Sized by the output plane, because the transformed input holds one pixel for each output
    // position.
    transInput = new Tensor(DataType_DT_FLOAT, {inChannelC4, outPlane, 4}, Format_NCHW, nullptr);
    if (transInput->MallocData(nullptr, 0) != 0) {
        QXLOGE("Malloc inInput tensor data failed, error: %d", -1);
        return -1;
    }
    tmpOutput = new Tensor(DataType_DT_FLOAT, {outChannelC4, outPlane, 4}, Format_NCHW, nullptr);
    if (tmpOutput->MallocData(nullptr, 0) != 0) {
        QXLOGE("Malloc inOutput tensor data failed, error: %d", -1);
        return -1;
    }
    return 0;
}

// The pointers are set to null because InitInTensor returns early when no transform is needed,
// which would otherwise leave them dangling.
int Convolution1x1::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    delete transInput;
    transInput = nullptr;
    delete tmpOutput;
    tmpOutput = nullptr;
    int ret = ConvBase::Init(inputs, outputs);
    if (ret != 0) {
        QXLOGE("Conv1x1 Init base failed, error: %d", ret);
        return -1;
    }
    InitParms();
    ret = InitInTensor();
    if (ret != 0) {
        QXLOGE("Conv1x1 Init InTensor failed, error: %d", ret);
        return -1;
    }
    return 0;
}

// Gathers the pixel under each output position: output (r, c) takes input (r * strideH - padH, c *
// strideW - padW). Afterwards input and output planes match, as the matrix product requires.
void Convolution1x1::PreInputTrans(const float* batchInput) {
    curInput = static_cast<float*>(transInput->GetData());
    curOutput = static_cast<float*>(tmpOutput->GetData());
    // Reached when only the batch size asked for the transform; the planes are then equal and a
    // straight copy is enough.
    if (padW == 0 && padH == 0 && strideW == 1 && strideH == 1) {
        std::memcpy(curInput, batchInput, static_cast<size_t>(inChannelC4 * inPlane * 4) * sizeof(float));
        return;
    }
    // Output positions whose window falls on padding are never written below, so they have to read
    // as zero.
    std::memset(curInput, 0, transInput->GetDataSize());
    // A negative pad (same padding) starts the windows inside the input.
    int64_t top = std::max<int64_t>(0, UpDiv(padH, strideH));
    // Finds the last output row that still lands inside the input. With height 5, pad 1 and stride
    // 2, rows 0 to 3 land on -1, 1, 3 and 5, so bottom is 2 and row 3 stays zero.
    int64_t bottom = -1;
    for (int64_t r = outHeight - 1; r >= 0; --r) {
        if (r * strideH - padH < inHeight) {
            bottom = r;
            break;
        }
    }
    const int64_t left = std::max<int64_t>(0, UpDiv(padW, strideW));
    int64_t count = 0;
    for (int64_t c = left; c < outWidth && c * strideW - padW < inWidth; ++c) {
        ++count;
    }
    if (bottom < top || count == 0) {
        return;
    }
    for (int64_t k = 0; k < inChannelC4; ++k) {
        for (int64_t r = top; r <= bottom; ++r) {
            const float* s = batchInput + k * inPlane * 4 + ((r * strideH - padH) * inWidth + left * strideW - padW) * 4;
            float* d = curInput + k * outPlane * 4 + (r * outWidth + left) * 4;
            // The source moves strideW pixels for each output column, the target one pixel, with
            // four floats per pixel.
            QXCopyC4WithStride(s, d, static_cast<size_t>(strideW * 4), 4, static_cast<size_t>(count));
        }
    }
}

// Handles n positions across all output blocks. The two views start inside the shared buffers but
// keep a block step of the whole plane: with 1000 positions and start 500, they begin at float
// 2000 and step 4000 floats per block.
void Convolution1x1::DoExecuteByOutSize(int64_t start) {
    const int64_t n = std::min(start + taskStep, outPlane) - start;
    if (n <= 0) {
        return;
    }
    MatrixMultiply engine(matrixParam);
    Tensor a(DataType_DT_FLOAT, {inChannelC4, n, 4}, Format_NCHW, curInput + start * 4);
    a.SetStride(0, outPlane * 4);
    Tensor c(DataType_DT_FLOAT, {outChannelC4, n, 4}, Format_NCHW, curOutput + start * 4);
    c.SetStride(0, outPlane * 4);
    engine.doMatrixMultiplication(&a, packedWeight, &c, false);
    const auto* b = static_cast<const float*>(bias->GetData());
    for (int64_t i = 0; i < outChannelC4; ++i) {
        // Called once per block, because the slices of successive blocks are not adjacent in
        // memory.
        biasActFunc(curOutput + i * outPlane * 4 + start * 4, b + 4 * i, static_cast<size_t>(n), 1);
    }
    // The views borrow buffers they do not own, so the data is detached before they go out of
    // scope.
    a.SetData(nullptr);
    c.SetData(nullptr);
}

// Handles n whole output blocks. These are contiguous, so one bias call covers them all, and the
// weight view skips start * inChannelC4 * 16 floats: start 3 with 2 input blocks begins at float
// 96.
void Convolution1x1::DoExecuteByOcC4(int64_t start) {
    const int64_t n = std::min(start + taskStep, outChannelC4) - start;
    if (n <= 0) {
        return;
    }
    MatrixMultiply engine(matrixParam);
    Tensor a(DataType_DT_FLOAT, {inChannelC4, outPlane, 4}, Format_NCHW, curInput);
    Tensor c(DataType_DT_FLOAT, {n, outPlane, 4}, Format_NCHW, curOutput + start * 4 * outPlane);
    Tensor b(DataType_DT_FLOAT, {n, inChannelC4, 16}, Format_NCHW,
             static_cast<float*>(packedWeight->GetData()) + start * inChannelC4 * 16);
    engine.doMatrixMultiplication(&a, &b, &c, false);
    biasActFunc(curOutput + start * 4 * outPlane, static_cast<const float*>(bias->GetData()) + 4 * start,
                static_cast<size_t>(outPlane), static_cast<size_t>(n));
    a.SetData(nullptr);
    b.SetData(nullptr);
    c.SetData(nullptr);
}

// Tasks past the end of the work get a length of zero or less in either branch and return without
// touching memory.
int Convolution1x1::RunTask(int task) {
    const int64_t start = task * taskStep;
    if (splitByOutSize) {
        DoExecuteByOutSize(start);
    } else {
        DoExecuteByOcC4(start);
    }
    return 0;
}

int Convolution1x1::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // The flag is dropped only after packing succeeds, so a failed attempt is repeated on the next
    // call.
    if (weightDeferred) {
        const int ret = InitWeight(inputs);
        if (ret != 0) {
            QXLOGE("InitWeight failed");
            return ret;
        }
        weightDeferred = false;
    }
    if (PreExecute(DataInput(inputs), outputs, Format_NC4HW4) != 0) {
        return -1;
    }
    // From here on every exit calls PostExecute, to match the PreExecute that succeeded.
    if (!TensorsFit(0) || packedWeight == nullptr || packedWeight->GetData() == nullptr) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    const int64_t inBatchSize = inChannelC4 * 4 * inPlane;
    const int64_t outBatchSize = outChannelC4 * 4 * outPlane;
    for (int64_t b = 0; b < inBatch; ++b) {
        const float* batchIn = static_cast<const float*>(input->GetData()) + b * inBatchSize;
        float* batchOut = static_cast<float*>(output->GetData()) + b * outBatchSize;
        // Without a transform the tasks work directly on the tensors. The input is only read, and
        // the cast is needed because curInput also points at writable scratch.
        curInput = const_cast<float*>(batchIn);
        curOutput = batchOut;
        if (needInputTrans) {
            PreInputTrans(batchIn);
        }
        // Tasks find their buffers through curInput and curOutput, so one batch item has to finish
        // before the next changes them.
        const int ret = LiteBackendParallelLaunch(contextId, tessaloom::predict::RunTask<Convolution1x1>, this, threadNum);
        if (ret != 0) {
            QXLOGE("in Convolution1x1 Execute LiteBackendParallelLaunch failed, error:%d", ret);
            PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
            return ret;
        }
        if (needInputTrans) {
            std::memcpy(batchOut, tmpOutput->GetData(), static_cast<size_t>(outBatchSize) * sizeof(float));
        }
    }
    const int ret = PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
    if (ret != 0) {
        QXLOGE("in Convolution1x1 Execute PostExecute failed, error:%d", ret);
        return -1;
    }
    return 0;
}

}  // namespace tessaloom::predict
