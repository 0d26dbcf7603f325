/*
 * Computes a float softmax along one axis: each value is subtracted from the maximum along that
 * axis, the exponential of the negated difference is taken, and the result is divided by its sum.
 * Init folds the shape into outer, axis and inner extents, and Execute chooses the path from them.
 * With an inner extent of 1 the rows are contiguous and one parallel pass, SoftMax1, does the
 * whole job. Otherwise CommSoftMax1, CommSoftMax2 and CommSoftMax3 run in that order and pass
 * intermediate values through the output buffer, while the scratch maxima and sums are divided by
 * task number.
 */
#include <algorithm>
#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/kernel_threads.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/vector_exp.h"
#include "predict/src/operator/cpu/creator/softmax.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

namespace {

int SoftMax1Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    static_cast<SoftmaxFp32*>(cdata)->SoftMax1(taskId);
    return 0;
}
int CommSoftMax1Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    static_cast<SoftmaxFp32*>(cdata)->CommSoftMax1(taskId);
    return 0;
}
int CommSoftMax2Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    static_cast<SoftmaxFp32*>(cdata)->CommSoftMax2(taskId);
    return 0;
}
int CommSoftMax3Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    static_cast<SoftmaxFp32*>(cdata)->CommSoftMax3(taskId);
    return 0;
}

void Launch(int contextId, FTVMParallelLambda run, void* cdata, int count) {
    if (count == 1) {
        run(0, nullptr, cdata);
    } else if (count > 1) {
        LiteBackendParallelLaunch(contextId, run, cdata, count);
    }
}

}  // namespace

SoftmaxFp32::SoftmaxFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                         const InnerContext* ctx, const OpDesc& desc)
    : OpSoftmax(inputs, outputs, def, ctx, desc), taskNum(KernelThreads(ctx)) {}

SoftmaxFp32::~SoftmaxFp32() { FreeScratch(); }

// Clears the pointers after deleting, so Init, ReSize and the destructor can call this in any
// sequence without a double delete.
void SoftmaxFp32::FreeScratch() {
    delete[] maxima;
    delete[] sums;
    maxima = nullptr;
    sums = nullptr;
}

// Folds the shape around the axis. For dims [2, 3, 4, 5] and axis 1, outerCount is 2, axisLength
// 3, innerCount 20, blockSize 60 and totalCount 120; axis -1 would become 3.
int SoftmaxFp32::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>&) {
    FreeScratch();
    const auto dims = inputs[0]->GetDims();
    const int rank = static_cast<int>(dims.size());
    normAxis = axis < 0 ? axis + rank : axis;
    // An axis outside the rank would make the kernel walk past the data.
    if (rank == 0 || normAxis < 0 || normAxis >= rank) {
        QXLOGE("softmax axis %d is out of range for rank %d", axis, rank);
        return -1;
    }
    outerCount = 1;
    innerCount = 1;
    for (int i = 0; i < normAxis; ++i) {
        outerCount *= dims[i];
    }
    axisLength = dims[normAxis];
    for (int i = normAxis + 1; i < rank; ++i) {
        innerCount *= dims[i];
    }
    blockSize = axisLength * innerCount;
    // One run of innerCount floats per task lets the tasks gather maxima and sums without locking.
    // SoftMax1 keeps both in locals and needs no scratch.
    if (innerCount != 1 && taskNum > 0) {
        maxima = new float[static_cast<size_t>(innerCount * taskNum)]();
        sums = new float[static_cast<size_t>(innerCount * taskNum)]();
    }
    totalCount = outerCount * axisLength * innerCount;
    const int64_t share = taskNum > 0 ? totalCount / taskNum : 0;
    // Chunks are rounded up to a multiple of 4 floats. With 30 values and 4 tasks, share is 7,
    // chunkLength 8 and chunkCount 4, the last chunk holding 6. With fewer values than tasks,
    // chunkLength is 0 and there is one chunk, which is why CommSoftMax2 ends the last chunk at
    // totalCount.
    chunkLength = (share + 3) / 4 * 4;
    chunkCount = share < 1 ? 1 : (totalCount + chunkLength - 1) / chunkLength;
    return 0;
}

int SoftmaxFp32::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    FreeScratch();
    return Init(inputs, outputs);
}

// Each task takes a contiguous run of rows, so that the exponential runs
// over all of them at once, however short a row is.
void SoftmaxFp32::SoftMax1(int taskId) {
    const int64_t perTask = taskNum > 0 ? (outerCount + taskNum - 1) / taskNum : 0;
    const int64_t first = taskId * perTask;
    // Rounding up can leave late tasks idle: 5 rows over 4 tasks give 2 per task, so task 3 would
    // start at row 6 and gets -1 rows.
    const int64_t rows = std::min(perTask, outerCount - first);
    if (rows <= 0) {
        return;
    }
    const float* in = inputData + first * axisLength;
    float* out = outputData + first * axisLength;
    for (int64_t r = 0; r < rows; ++r) {
        const float* x = in + r * axisLength;
        float* y = out + r * axisLength;
        float m = x[0];
        for (int64_t i = 1; i < axisLength; ++i) {
            m = x[i] > m ? x[i] : m;
        }
        // The maximum is complete before the row is written, so this also works in place. For
        // finite input the differences are not negative, which keeps the exponentials from
        // overflowing.
        for (int64_t i = 0; i < axisLength; ++i) {
            y[i] = m - x[i];
        }
    }
    vec::ExpNeg(out, out, rows * axisLength);
    for (int64_t r = 0; r < rows; ++r) {
        float* y = out + r * axisLength;
        float s = 0.0f;
        for (int64_t i = 0; i < axisLength; ++i) {
            s += y[i];
        }
        // The row's largest value contributes about exp(0) = 1, so the sum of a finite row is not
        // zero.
        const float inv = 1.0f / s;
        for (int64_t i = 0; i < axisLength; ++i) {
            y[i] *= inv;
        }
    }
}

namespace {

// With fewer blocks than tasks, the tasks share each block's inner range
// instead, so that all of them work.
void InnerRange(int64_t outer, int64_t inner, int tasks, int taskId, int64_t* first, int64_t* last) {
    if (outer >= tasks) {
        *first = 0;
        *last = inner;
        return;
    }
    // Ten inner positions over 4 tasks give the ranges 0-3, 3-6, 6-9 and 9-10, end exclusive. The
    // clamps turn a range past the end into an empty one.
    const int64_t per = (inner + tasks - 1) / tasks;
    *first = std::min(inner, taskId * per);
    *last = std::min(inner, *first + per);
}

}  // namespace

void SoftmaxFp32::CommSoftMax1(int taskId) {
    float* slot = maxima + taskId * innerCount;
    int64_t k0, k1;
    InnerRange(outerCount, innerCount, taskNum, taskId, &k0, &k1);
    const bool shareBlocks = outerCount < taskNum;
    // Either the tasks visit the same blocks on separate inner ranges, or each task visits every
    // taskNum-th block in full. Both ways, no two tasks write the same output element.
    for (int64_t o = shareBlocks ? 0 : taskId; o < outerCount; o += shareBlocks ? 1 : taskNum) {
        const float* in = inputData + o * blockSize;
        float* out = outputData + o * blockSize;
        std::memcpy(slot + k0, in + k0, static_cast<size_t>(k1 - k0) * sizeof(float));
        for (int64_t i = 1; i < axisLength; ++i) {
            const float* row = in + i * innerCount;
            for (int64_t k = k0; k < k1; ++k) {
                slot[k] = row[k] > slot[k] ? row[k] : slot[k];
            }
        }
        for (int64_t i = 0; i < axisLength; ++i) {
            for (int64_t k = k0; k < k1; ++k) {
                out[i * innerCount + k] = slot[k] - in[i * innerCount + k];
            }
        }
    }
}

void SoftmaxFp32::CommSoftMax2(int taskId) {
    for (int64_t c = taskId; c < chunkCount; c += taskNum) {
        const int64_t start = c * chunkLength;
        const int64_t end = c == chunkCount - 1 ? totalCount : std::min(totalCount, start + chunkLength);
        if (end > start) {
            vec::ExpNeg(outputData + start, outputData + start, end - start);
        }
    }
}

void SoftmaxFp32::CommSoftMax3(int taskId) {
    float* slot = sums + taskId * innerCount;
    int64_t k0, k1;
    InnerRange(outerCount, innerCount, taskNum, taskId, &k0, &k1);
    const bool shareBlocks = outerCount < taskNum;
    for (int64_t o = shareBlocks ? 0 : taskId; o < outerCount; o += shareBlocks ? 1 : taskNum) {
        float* out = outputData + o * blockSize;
        std::fill(slot + k0, slot + k1, 0.0f);
        for (int64_t i = 0; i < axisLength; ++i) {
            for (int64_t k = k0; k < k1; ++k) {
                slot[k] += out[i * innerCount + k];
            }
        }
        for (int64_t i = 0; i < axisLength; ++i) {
            for (int64_t k = k0; k < k1; ++k) {
                out[i * innerCount + k] /= slot[k];
            }
        }
    }
}

int SoftmaxFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    QXLOGD("SoftmaxFp32::Execute");
    if (inputs.size() != 1 || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    PreExecute(inputs, outputs, Format_NCHW);
    inputData = static_cast<const float*>(inputs[0]->GetData());
    outputData = static_cast<float*>(outputs[0]->GetData());
    int status = 0;
    // The kernel reads 32-bit floats of the shape taken at Init.
    if (inputData == nullptr || outputData == nullptr || inputs[0]->ElementByteWidth() != sizeof(float) ||
        inputs[0]->GetShapeSize() != totalCount || outputs[0]->GetShapeSize() != totalCount) {
        QXLOGE("softmax input or output does not hold %lld floats", static_cast<long long>(totalCount));
        status = -1;
    } else if (axisLength > 0 && totalCount > 0) {
        if (innerCount == 1) {
            Launch(contextId, SoftMax1Run, this, taskNum);
        } else {
            // The passes must not overlap: chunks in the second one cut across blocks, so it needs
            // the differences from all tasks, and the sums in the third need finished
            // exponentials.
            Launch(contextId, CommSoftMax1Run, this, taskNum);
            Launch(contextId, CommSoftMax2Run, this, taskNum);
            Launch(contextId, CommSoftMax3Run, this, taskNum);
        }
    }
    // Also reached after a failed size check, so that PreExecute gets its counterpart.
    PostExecute(inputs, outputs, Format_NCHW);
    return status;
}

}  // namespace tessaloom::predict
