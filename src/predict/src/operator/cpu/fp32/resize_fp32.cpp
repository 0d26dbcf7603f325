/*
 * Resizes float maps stored in blocks of four channels, by bilinear interpolation or by picking
 * the pixel at the truncated coordinate. Init precomputes which input columns and rows each output
 * position reads, and Execute refuses tensors whose shapes differ from those prepared. The work is
 * divided by channel block: nearest neighbour covers the whole batch in one launch, while bilinear
 * launches once per batch item. Tasks share the tables read-only, and each bilinear task owns a
 * slice of the row buffer.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/kernel_threads.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/resize.h"
#include "predict/src/runtime/allocator.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

namespace {

// Four float lanes, one per channel of a block, so one operation handles a whole pixel.
typedef float Float4 __attribute__((vector_size(16)));

// Copying through memcpy allows any address, whereas dereferencing a Float4 pointer would require
// 16-byte alignment.
inline Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

int BilinearRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    static_cast<ResizeFp32*>(cdata)->BilinearExecute(taskId);
    return 0;
}

int NearestNeighborRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    static_cast<ResizeFp32*>(cdata)->NearestNeighborExecute(taskId);
    return 0;
}

// A single task runs directly on the calling thread, and a count of 0, as for a map without
// channels, succeeds without doing anything.
int Launch(int contextId, FTVMParallelLambda run, void* cdata, int count) {
    if (count == 1) {
        return run(0, nullptr, cdata);
    }
    return count > 1 ? LiteBackendParallelLaunch(contextId, run, cdata, count) : 0;
}

// Needs size to be at least 1: for size 0 the upper limit would be -1 and so would the result.
int32_t ClampIndex(int64_t v, int64_t size) { return static_cast<int32_t>(std::min(std::max<int64_t>(v, 0), size - 1)); }

}  // namespace

ResizeFp32::ResizeFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                       const InnerContext* ctx, const OpDesc& desc)
    : OpResize(inputs, outputs, def, ctx, desc), taskNum(KernelThreads(ctx)) {}

// Prepares the scales and lookup tables for the current input shape and the already known
// outHeight and outWidth. The ready flag is cleared first and set only at the successful ends, so
// a refused shape cannot be executed with old tables.
int ResizeFp32::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>&) {
    tablesReady_ = false;
    if (inputs.empty() || inputs[0] == nullptr) {
        return -2;
    }
    const Tensor* in = inputs[0];
    batch = in->Batch();
    channel = in->Channel();
    inHeight = in->Height();
    inWidth = in->Width();
    batchChannel = batch * channel;
    if (method != 0 && method != 1) {
        QXLOGE("Unsupport resize mode.");
        return -1;
    }
    // Sampling an empty map would index before its first element.
    if ((inHeight <= 0 || inWidth <= 0) && outHeight > 0 && outWidth > 0) {
        QXLOGE("Resize of an empty %lld x %lld map", static_cast<long long>(inHeight), static_cast<long long>(inWidth));
        return -1;
    }
    // With aligned corners the last output pixel lands on the last input pixel: 4 to 7 pixels
    // gives 3 / 6 = 0.5, and 6 * 0.5 = 3. Otherwise 4 to 8 gives 4 / 8 = 0.5, and output 7 falls
    // at 3.5. An output of one pixel gets scale 0, which avoids dividing by 0.
    if (alignCorners) {
        heightScale = outHeight > 1 ? static_cast<float>(inHeight - 1) / static_cast<float>(outHeight - 1) : 0.0f;
        widthScale = outWidth > 1 ? static_cast<float>(inWidth - 1) / static_cast<float>(outWidth - 1) : 0.0f;
    } else {
        heightScale = outHeight > 0 ? static_cast<float>(inHeight) / static_cast<float>(outHeight) : 0.0f;
        widthScale = outWidth > 0 ? static_cast<float>(inWidth) / static_cast<float>(outWidth) : 0.0f;
    }
    // At least one task is required, since this count sizes the row buffer and limits TaskCount.
    if (taskNum < 2) {
        taskNum = 1;
    }
    // Has to precede the assignments below, which allocate memory in proportion to these sizes.
    if (!SizesAllocatable()) {
        QXLOGE("Resize output %d x %d of %lld x %lld maps is too large", outHeight, outWidth,
               static_cast<long long>(batch), static_cast<long long>(channel));
        return -1;
    }
    xLeft.assign(static_cast<size_t>(outWidth), 0);
    xRight.clear();
    xFraction.clear();
    yTop.clear();
    yBottom.clear();
    yFraction.clear();
    rowBuffer.clear();
    // Nearest neighbour needs just the column table; its row index is computed during execution.
    if (method == 1) {
        for (int32_t j = 0; j < outWidth; ++j) {
            xLeft[j] = ClampIndex(static_cast<int64_t>(std::trunc(widthScale * static_cast<float>(j))), inWidth);
        }
        tablesReady_ = true;
        return 0;
    }
    xRight.assign(static_cast<size_t>(outWidth), 0);
    xFraction.assign(static_cast<size_t>(outWidth), 0.0f);
    for (int32_t j = 0; j < outWidth; ++j) {
        const float x = widthScale * static_cast<float>(j);
        const float t = std::trunc(x);
        xFraction[j] = x - t;
        xLeft[j] = ClampIndex(static_cast<int64_t>(t), inWidth);
        // The right neighbour stops at the last column, so a position of 3.5 in a width of 4
        // blends pixel 3 with itself.
        xRight[j] = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(t) + 1, inWidth - 1));
    }
    yTop.assign(static_cast<size_t>(outHeight), 0);
    yBottom.assign(static_cast<size_t>(outHeight), 0);
    yFraction.assign(static_cast<size_t>(outHeight), 0.0f);
    for (int32_t i = 0; i < outHeight; ++i) {
        const float y = heightScale * static_cast<float>(i);
        const float t = std::trunc(y);
        yFraction[i] = y - t;
        yTop[i] = ClampIndex(static_cast<int64_t>(t), inHeight);
        yBottom[i] = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(t) + 1, inHeight - 1));
    }
    // Each task gets 8 floats per output column, enough for two interpolated rows of 4 channels:
    // width 10 and 4 tasks need 320 floats.
    rowBuffer.assign(static_cast<size_t>(outWidth) * 8 * static_cast<size_t>(taskNum), 0.0f);
    tablesReady_ = true;
    return 0;
}

bool ResizeFp32::SizesAllocatable() const {
    // A size from the model or a size input may be anything up to INT32_MAX:
    // the tables, the row buffer and the output each must fit one allocation.
    const auto fits = [](std::initializer_list<int64_t> factors) {
        int64_t bytes = 1;
        for (int64_t f : factors) {
            // Overflow is checked at each multiplication, because a wrapped product could look
            // small enough to pass the limit.
            if (f < 0 || __builtin_mul_overflow(bytes, f, &bytes)) {
                return false;
            }
        }
        return bytes <= static_cast<int64_t>(kMaxMallocSize);
    };
    const int64_t blocked = (channel + 3) / 4 * 4;
    // An empty output is exempt from the product check, since large leading factors could overflow
    // before a later 0 is reached.
    const bool empty = batch == 0 || blocked == 0 || outHeight == 0 || outWidth == 0;
    // The row buffer takes at least 32 bytes per column, so its check also covers the column
    // tables with 4 bytes per entry.
    return fits({outHeight, sizeof(int32_t)}) && fits({outWidth, 8, taskNum, sizeof(float)}) &&
           (empty || fits({batch, blocked, outHeight, outWidth, sizeof(float)}));
}

int ResizeFp32::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    return Init(inputs, outputs);
}

// Limits the tasks to the number of channel blocks: 6 channels make 2 blocks, so at most 2 tasks
// have work. Without channels it is 0, and the executors return before dividing or stepping by it.
int64_t ResizeFp32::TaskCount() const { return std::min<int64_t>(taskNum, (channel + 3) / 4); }

// Interpolates in two passes: input rows are first stretched to the output width, then two
// stretched rows are blended vertically. Adjacent output rows often need the same input rows, so
// the two latest are kept and reused.
int ResizeFp32::BilinearExecute(int taskId) {
    const int64_t tasks = TaskCount();
    if (taskId >= tasks) {
        return 0;
    }
    const int64_t c4 = (channel + 3) / 4;
    const int64_t inPlane = inHeight * inWidth;
    const int64_t outPlane = static_cast<int64_t>(outHeight) * outWidth;
    float* rows[2] = {rowBuffer.data() + static_cast<size_t>(taskId) * 8 * outWidth,
                      rowBuffer.data() + static_cast<size_t>(taskId) * 8 * outWidth + 4 * outWidth};
    // Blocks are dealt out in turn: with 5 blocks and 2 tasks, task 0 takes 0, 2 and 4.
    for (int64_t d = taskId; d < c4; d += tasks) {
        const float* src = inputData + (currentBatch * c4 + d) * 4 * inPlane;
        float* dst = outputData + (currentBatch * c4 + d) * 4 * outPlane;
        // Cached rows belong to one source block, so the cache starts empty for each block; -1
        // matches no row index.
        int64_t held[2] = {-1, -1};
        // Returns stretched row r, computing it only if neither slot holds it. The slot named by
        // avoid is not overwritten. For row pairs (0, 1) then (1, 2), row 1 is found in slot 1,
        // and row 2 replaces row 0 in slot 0.
        auto rowOf = [&](int64_t r, int avoid) -> const float* {
            for (int k = 0; k < 2; ++k) {
                if (held[k] == r) {
                    return rows[k];
                }
            }
            const int k = avoid == 0 ? 1 : 0;
            const float* line = src + r * inWidth * 4;
            float* buf = rows[k];
            for (int32_t j = 0; j < outWidth; ++j) {
                const Float4 fx = {xFraction[j], xFraction[j], xFraction[j], xFraction[j]};
                const Float4 a = Load4(line + xLeft[j] * 4);
                const Float4 b = Load4(line + xRight[j] * 4);
                Store4(buf + 4 * j, a * (1.0f - fx) + b * fx);
            }
            held[k] = r;
            return buf;
        };
        for (int32_t i = 0; i < outHeight; ++i) {
            const float* top = rowOf(yTop[i], -1);
            // The bottom row must not be written into the slot that top points to, or both rows of
            // the blend would be the same. When both indices are equal, as at the lower edge, the
            // same buffer serves for both.
            const int topSlot = top == rows[0] ? 0 : 1;
            const float* bottom = rowOf(yBottom[i], topSlot);
            const float fy = yFraction[i];
            const Float4 wb = {fy, fy, fy, fy};
            const Float4 wt = 1.0f - wb;
            float* out = dst + static_cast<int64_t>(i) * outWidth * 4;
            for (int32_t j = 0; j < outWidth; ++j) {
                Store4(out + 4 * j, Load4(top + 4 * j) * wt + Load4(bottom + 4 * j) * wb);
            }
        }
    }
    return 0;
}

// Gives each task a contiguous range of blocks, rounded up: 5 blocks over 4 tasks make 2 per task,
// so the ranges are 0-1, 2-3 and 4, and the last task starts at 6 and does nothing.
int ResizeFp32::NearestNeighborExecute(int taskId) {
    const int64_t tasks = TaskCount();
    if (taskId >= tasks) {
        return 0;
    }
    const int64_t c4 = (channel + 3) / 4;
    const int64_t perTask = (c4 + tasks - 1) / tasks;
    const int64_t first = taskId * perTask;
    const int64_t last = std::min(c4, first + perTask);
    const int64_t inPlane = inHeight * inWidth;
    const int64_t outPlane = static_cast<int64_t>(outHeight) * outWidth;
    for (int64_t b = 0; b < batch; ++b) {
        for (int64_t d = first; d < last; ++d) {
            const float* src = inputData + (b * c4 + d) * 4 * inPlane;
            float* dst = outputData + (b * c4 + d) * 4 * outPlane;
            for (int32_t i = 0; i < outHeight; ++i) {
                const int64_t r =
                    ClampIndex(static_cast<int64_t>(std::trunc(heightScale * static_cast<float>(i))), inHeight);
                const float* line = src + r * inWidth * 4;
                float* out = dst + static_cast<int64_t>(i) * outWidth * 4;
                for (int32_t j = 0; j < outWidth; ++j) {
                    // One copy moves the four channels of a pixel, so no per-channel loop is
                    // needed.
                    std::memcpy(out + 4 * j, line + xLeft[j] * 4, 4 * sizeof(float));
                }
            }
        }
    }
    return 0;
}

int ResizeFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    if (PreExecute(inputs, outputs, Format_NC4HW4) != 0) {
        QXLOGE("PreExecute failed");
    }
    inputData = static_cast<const float*>(inputs[0]->GetData());
    outputData = static_cast<float*>(outputs[0]->GetData());
    int status = 0;
    const int64_t c4 = (channel + 3) / 4;
    const auto inDims = inputs[0]->GetDims();
    const auto outDims = outputs[0]->GetDims();
    // The tables describe the shapes of the last Init: other shapes, or
    // shapes that Init refused, are not walked.
    const bool shapesMatch = tablesReady_ && inDims == std::vector<int64_t>{batch, channel, inHeight, inWidth} &&
                             outDims == std::vector<int64_t>{batch, channel, outHeight, outWidth};
    // Failures from here on are recorded in status instead of returned at once, so that
    // PostExecute still runs.
    if (inputData == nullptr || outputData == nullptr) {
        status = -2;
    } else if (!shapesMatch || inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGE("Resize tensors do not have the shapes prepared at Init");
        status = -1;
    } else if (method == 1) {
        Launch(contextId, NearestNeighborRun, this, static_cast<int>(std::min<int64_t>(taskNum, c4)));
    } else if (method == 0) {
        for (int64_t b = 0; b < batch; ++b) {
            // Tasks read the batch index from this member, so a launch has to finish before the
            // next value is stored.
            currentBatch = b;
            if (Launch(contextId, BilinearRun, this, static_cast<int>(std::min<int64_t>(taskNum, c4))) != 0) {
                break;
            }
        }
    } else {
        QXLOGE("Unsupport resize mode.");
        status = -1;
    }
    if (PostExecute(inputs, outputs, Format_NC4HW4) != 0) {
        QXLOGE("PostExecute failed");
    }
    return status;
}

}  // namespace tessaloom::predict
