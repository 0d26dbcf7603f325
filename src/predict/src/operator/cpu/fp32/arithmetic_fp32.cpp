/*
 * Computes elementwise float addition, subtraction, multiplication and division of two tensors,
 * with the work split into tasks that write separate ranges of the output. Init plans how a single
 * broadcast operand can be read without expanding it, and ReSize repeats that planning for new
 * shapes. Execute then picks a path (blocked data in place, planned rows, a general broadcast walk
 * or a plain loop) and stores pointers, counts and flags in members. RunTask reads only those
 * members to find its share, so they must be complete before a launch and unchanged until it ends.
 */
#include <algorithm>
#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/kernel_threads.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/arithmetic_ops.h"

namespace tessaloom::predict {

namespace {

// Four floats handled as one value through the compiler's vector extension, where + - * / act lane
// by lane. Values move in and out by memcpy because tensor pointers are not required to be 16-byte
// aligned.
typedef float Float4 __attribute__((vector_size(16)));

// The kind is a template argument, so the branch is settled at compile time and inner loops carry
// no switch. Whatever is not add, subtract or multiply ends up as division.
template <BinaryKind kKind>
inline Float4 Apply(Float4 a, Float4 b) {
    if constexpr (kKind == BinaryKind::kAdd) {
        return a + b;
    } else if constexpr (kKind == BinaryKind::kSub) {
        return a - b;
    } else if constexpr (kKind == BinaryKind::kMul) {
        return a * b;
    } else {
        return a / b;
    }
}

template <BinaryKind kKind>
inline float Apply(float a, float b) {
    if constexpr (kKind == BinaryKind::kAdd) {
        return a + b;
    } else if constexpr (kKind == BinaryKind::kSub) {
        return a - b;
    } else if constexpr (kKind == BinaryKind::kMul) {
        return a * b;
    } else {
        return a / b;
    }
}

// Works in steps of 16, then 4, then 1, so no read or write passes count: 23 elements take one
// step of 16, one of 4 and three single ones. Each step loads both operands before it stores, so
// out may be the same pointer as a or b, but not a shifted overlap of them.
template <BinaryKind kKind>
void Loop(const float* a, const float* b, float* out, int64_t count) {
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Float4 va[4], vb[4];
        std::memcpy(va, a + i, sizeof(va));
        std::memcpy(vb, b + i, sizeof(vb));
        for (int k = 0; k < 4; ++k) {
            va[k] = Apply<kKind>(va[k], vb[k]);
        }
        std::memcpy(out + i, va, sizeof(va));
    }
    for (; i + 4 <= count; i += 4) {
        Float4 va, vb;
        std::memcpy(&va, a + i, sizeof(va));
        std::memcpy(&vb, b + i, sizeof(vb));
        va = Apply<kKind>(va, vb);
        std::memcpy(out + i, &va, sizeof(va));
    }
    for (; i < count; ++i) {
        out[i] = Apply<kKind>(a[i], b[i]);
    }
}

// n results from operands read with element strides sa and sb: 0 repeats
// one value, 1 reads a row.
template <BinaryKind kKind>
void StridedRow(const float* a, int64_t sa, const float* b, int64_t sb, float* out, int64_t n) {
    // Strides outside 0 and 1 cannot be loaded as consecutive floats, so these rows go one element
    // at a time; a stride of 3 reads elements 0, 3, 6 and so on.
    if (sa > 1 || sb > 1 || sa < 0 || sb < 0) {
        for (int64_t j = 0; j < n; ++j) {
            out[j] = Apply<kKind>(a[j * sa], b[j * sb]);
        }
        return;
    }
    if (sa == 1 && sb == 1) {
        Loop<kKind>(a, b, out, n);
        return;
    }
    // Both sides repeat one value, so a single result fills the row.
    if (sa == 0 && sb == 0) {
        std::fill_n(out, n, Apply<kKind>(a[0], b[0]));
        return;
    }
    // Exactly one stride is 0 from here on. Remembering which side it was keeps the operand order,
    // which matters for subtraction and division.
    const bool first = sa == 0;
    const float v = first ? a[0] : b[0];
    const float* row = first ? b : a;
    const Float4 vv = {v, v, v, v};
    int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        Float4 x;
        std::memcpy(&x, row + j, sizeof x);
        x = first ? Apply<kKind>(vv, x) : Apply<kKind>(x, vv);
        std::memcpy(out + j, &x, sizeof x);
    }
    for (; j < n; ++j) {
        out[j] = first ? Apply<kKind>(v, row[j]) : Apply<kKind>(row[j], v);
    }
}

// With equal dimensions in the same blocked format, float i of one tensor pairs with float i of
// the other, padding included. That is what lets Execute combine them without converting to planar
// order.
bool SameBlockedShape(const Tensor* a, const Tensor* b) {
    return a->GetNDim() == 4 && b->GetNDim() == 4 && a->GetFormat() == Format_NC4HW4 &&
           b->GetFormat() == Format_NC4HW4 && a->GetDims() == b->GetDims();
}

}  // namespace

// Turns a kind known only at run time into the matching compiled loop. A value outside the four
// cases leaves out untouched.
void BinaryFp32Loop(BinaryKind kind, const float* a, const float* b, float* out, int64_t count) {
    switch (kind) {
        case BinaryKind::kAdd:
            Loop<BinaryKind::kAdd>(a, b, out, count);
            break;
        case BinaryKind::kSub:
            Loop<BinaryKind::kSub>(a, b, out, count);
            break;
        case BinaryKind::kMul:
            Loop<BinaryKind::kMul>(a, b, out, count);
            break;
        case BinaryKind::kDiv:
            Loop<BinaryKind::kDiv>(a, b, out, count);
            break;
    }
}

template <typename Base, BinaryKind kKind>
BinaryFp32<Base, kKind>::BinaryFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                    const OpDef& def, const InnerContext* ctx, const OpDesc& desc)
    : Base(inputs, outputs, def, ctx, desc), threads_(KernelThreads(ctx)) {
    if constexpr (kKind == BinaryKind::kAdd) {
        QXLOGD("AddFp32 op start");
    } else if constexpr (kKind == BinaryKind::kSub) {
        QXLOGD("SubFp32 op start");
    } else if constexpr (kKind == BinaryKind::kMul) {
        QXLOGD("MulFp32 op start");
    }
}

// The callback returned here casts the launch data back to one concrete operator type, so each
// kind must stay paired with the callback of its own type.
template <typename Base, BinaryKind kKind>
FTVMParallelLambda BinaryFp32<Base, kKind>::TaskFunction() {
    switch (kKind) {
        case BinaryKind::kAdd:
            return Fp32AddRun;
        case BinaryKind::kSub:
            return Fp32SubRun;
        case BinaryKind::kMul:
            return Fp32MulRun;
        default:
            return Fp32RealDivRun;
    }
}

// The base must succeed first, because the plan is built from its shapes, strides, element count
// and tiling flags. On failure the plan is not rebuilt and the error is passed on.
template <typename Base, BinaryKind kKind>
int BinaryFp32<Base, kKind>::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int ret = Base::Init(inputs, outputs);
    if (ret == 0) {
        PlanBroadcast(inputs);
    }
    return ret;
}

// Looks for a layout in which one operand is either constant along each output row or a block
// repeated for each row. Every early return leaves pattern_ at kNone, which sends Execute to its
// general path.
template <typename Base, BinaryKind kKind>
void BinaryFp32<Base, kKind>::PlanBroadcast(const std::vector<Tensor*>& inputs) {
    // Cleared before any return can happen, since ReSize comes through here again and a plan for
    // the old shapes must not survive.
    pattern_ = Pattern::kNone;
    rowIndex_.clear();
    constOperand_.clear();
    // No element to compute: nothing to plan, and the products of the
    // other extents (declared by the model, maybe huge) are never formed.
    if (this->elementCount == 0) {
        return;
    }
    const bool tileA = this->needTileA;
    const bool tileB = this->needTileB;
    // Equal flags mean that no operand is broadcast or that both are. The row patterns need one
    // operand that already has the output's full shape.
    if (tileA == tileB) {
        return;
    }
    broadcastOperand_ = tileA ? 0 : 1;
    // A constant operand is copied here, and Execute later reads the copy instead of the tensor.
    // Type and byte size are checked before the copy so that it cannot read past the tensor's
    // data.
    if (tileA ? this->constA : this->constB) {
        const Tensor* operand = inputs[static_cast<size_t>(broadcastOperand_)];
        int64_t count = 1;
        for (int64_t d : tileA ? this->inShape0 : this->inShape1) {
            count *= d;
        }
        if (operand->GetDataType() != DataType_DT_FLOAT ||
            operand->GetDataSize() < static_cast<size_t>(count) * sizeof(float)) {
            return;
        }
        const auto* data = static_cast<const float*>(operand->GetData());
        constOperand_.assign(data, data + count);
    }
    const std::vector<int64_t>& shape = tileA ? this->inShape0 : this->inShape1;
    const std::vector<uint64_t>& strides = tileA ? this->inStrides0 : this->inStrides1;
    const std::vector<int64_t>& out = this->outShape;
    const size_t rank = out.size();
    // Shape and strides are indexed below with the output's axis numbers, so the ranks have to
    // agree.
    if (shape.size() != rank || rank == 0) {
        return;
    }
    // Trailing axes where the operand has extent 1.
    size_t k = rank;
    // For an operand {2,3,1,1} and an output {2,3,4,5}, k stops at 2. Each operand value then
    // covers a row of 4 * 5 = 20 outputs, and there are 2 * 3 = 6 rows.
    while (k > 0 && shape[k - 1] == 1) {
        --k;
    }
    int64_t rowLength = 1;
    for (size_t i = k; i < rank; ++i) {
        rowLength *= out[i];
    }
    // Rows shorter than one vector are left to the other paths. With k == 0 the operand is a
    // single value, so any length is accepted and the empty product gives one row.
    if (rowLength >= 4 || k == 0) {
        int64_t rows = 1;
        for (size_t i = 0; i < k; ++i) {
            rows *= out[i];
        }
        rowIndex_.assign(static_cast<size_t>(rows), 0);
        // Splits the row number into coordinates, last axis first, and turns them into an operand
        // offset. With operand {1,3,1,1} and output {2,3,4,5}, row 4 has coordinates 1 and 1; the
        // first axis has extent 1 and adds nothing, leaving 1 * strides[1].
        for (int64_t r = 0; r < rows; ++r) {
            int64_t rem = r, index = 0;
            for (size_t i = k; i-- > 0;) {
                const int64_t coord = rem % out[i];
                rem /= out[i];
                index += (shape[i] == 1 ? 0 : coord) * static_cast<int64_t>(strides[i]);
            }
            rowIndex_[static_cast<size_t>(r)] = index;
        }
        pattern_ = Pattern::kValuePerRow;
        rowLength_ = rowLength;
        rowCount_ = rows;
        return;
    }
    // Leading axes where the operand has extent 1, the rest equal to the output.
    size_t lead = 0;
    // The mirrored case: operand {1,1,4,5} against output {2,3,4,5} gives lead 2 and a block of 20
    // floats, used 120 / 20 = 6 times.
    while (lead < rank && shape[lead] == 1) {
        ++lead;
    }
    int64_t block = 1;
    for (size_t i = lead; i < rank; ++i) {
        // An extent of 1 in the middle, as in {1,3,1,5} against {2,3,4,5}, means the operand is
        // not one contiguous block, so no pattern is set.
        if (shape[i] != out[i]) {
            return;
        }
        block *= out[i];
    }
    if (block >= 4) {
        pattern_ = Pattern::kRepeatedBlock;
        rowLength_ = block;
        rowCount_ = block > 0 ? this->elementCount / block : 0;
    }
}

// Row r starts at r * rowLength_ in both the output and the full operand, because these have the
// same shape. The small operand either supplies one value through rowIndex_ or is read from its
// start again for every row.
template <typename Base, BinaryKind kKind>
void BinaryFp32<Base, kKind>::RunRows(int64_t firstRow, int64_t rows) {
    const float* full = broadcastOperand_ == 0 ? input1 : input0;
    const float* small = broadcastOperand_ == 0 ? input0 : input1;
    for (int64_t r = firstRow; r < firstRow + rows; ++r) {
        const int64_t at = r * rowLength_;
        float* o = output + at;
        const float* f = full + at;
        if (pattern_ == Pattern::kValuePerRow) {
            const float v = small[rowIndex_[static_cast<size_t>(r)]];
            const Float4 vv = {v, v, v, v};
            int64_t j = 0;
            for (; j + 4 <= rowLength_; j += 4) {
                Float4 x;
                std::memcpy(&x, f + j, sizeof x);
                // The broadcast value stays on the side it came from, since a - b and a / b change
                // when swapped.
                x = broadcastOperand_ == 0 ? Apply<kKind>(vv, x) : Apply<kKind>(x, vv);
                std::memcpy(o + j, &x, sizeof x);
            }
            for (; j < rowLength_; ++j) {
                o[j] = broadcastOperand_ == 0 ? Apply<kKind>(v, f[j]) : Apply<kKind>(f[j], v);
            }
        } else if (broadcastOperand_ == 0) {
            Loop<kKind>(small, f, o, rowLength_);
        } else {
            Loop<kKind>(f, small, o, rowLength_);
        }
    }
}

// A row here is one block of four channels in one batch item. With 6 channels there are 2 blocks
// per item, so row 3 is batch 1, block 1: its lanes 0 and 1 are channels 4 and 5, found at
// rowIndex_[10] and rowIndex_[11].
template <typename Base, BinaryKind kKind>
void BinaryFp32<Base, kKind>::RunBlockedRows(int64_t firstRow, int64_t rows) {
    const float* full = broadcastOperand_ == 0 ? input1 : input0;
    const float* small = broadcastOperand_ == 0 ? input0 : input1;
    const int64_t blocks = (channels_ + 3) / 4;
    for (int64_t r = firstRow; r < firstRow + rows; ++r) {
        const int64_t batch = r / blocks;
        const int64_t block = r % blocks;
        Float4 v;
        for (int lane = 0; lane < 4; ++lane) {
            const int64_t c = block * 4 + lane;
            // rowIndex_ has entries for real channels only. Indexing it for a padding lane would
            // pick a value of the next batch item or run past the end.
            v[lane] = c < channels_ ? small[rowIndex_[static_cast<size_t>(batch * channels_ + c)]] : 0.0f;
        }
        const int64_t at = r * plane_ * 4;
        for (int64_t p = 0; p < plane_; ++p) {
            Float4 x;
            std::memcpy(&x, full + at + 4 * p, sizeof x);
            x = broadcastOperand_ == 0 ? Apply<kKind>(v, x) : Apply<kKind>(x, v);
            std::memcpy(output + at + 4 * p, &x, sizeof x);
        }
    }
}

// The range is in units of the chosen path: blocks, rows or elements. With runCount_ 10 and
// runStride_ 4, tasks 0, 1 and 2 take 4, 4 and 2 units, and a later task would find nothing left.
template <typename Base, BinaryKind kKind>
int BinaryFp32<Base, kKind>::RunTask(int taskId) {
    const int64_t start = taskId * runStride_;
    const int64_t count = std::min(runStride_, runCount_ - start);
    if (count <= 0) {
        return 0;
    }
    // Tested before pattern_, because a blocked run also has pattern_ set to kValuePerRow and
    // would otherwise be treated as planar rows.
    if (blockedRun_) {
        RunBlockedRows(start, count);
        return 0;
    }
    if (pattern_ != Pattern::kNone) {
        RunRows(start, count);
        return 0;
    }
    // The walk reports operand offsets and strides for each run; done counts the elements already
    // produced since start, so the output position is start + done.
    if (walk_) {
        WalkBroadcast(this->loopShape, this->loopStridesA, this->loopStridesB, start, count,
                      [&](int64_t offA, int64_t strideA, int64_t offB, int64_t strideB, int64_t done, int64_t n) {
                          StridedRow<kKind>(input0 + offA, strideA, input1 + offB, strideB, output + start + done, n);
                      });
        return 0;
    }
    Loop<kKind>(input0 + start, input1 + start, output + start, count);
    return 0;
}

// Returns -2 for a wrong tensor count or a null tensor and -1 for later failures. Once PreExecute
// has succeeded, errors are kept in ret instead of returned at once, so that the matching
// PostExecute still runs.
template <typename Base, BinaryKind kKind>
int BinaryFp32<Base, kKind>::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 2 || outputs.size() != 1 || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    Tensor* out = outputs[0];
    walk_ = false;
    // Blocked operands of the output's shape: combined in place, padding lanes too.
    bool inPlace = !this->constA && !this->constB && !this->needTileA && !this->needTileB &&
                   SameBlockedShape(inputs[0], out) && SameBlockedShape(inputs[1], out);
    // A per-channel operand [N or 1, C, 1, 1] against blocked data: also in place.
    const Tensor* fullOperand = inputs[broadcastOperand_ == 0 ? 1 : 0];
    const Tensor* smallOperand = inputs[static_cast<size_t>(broadcastOperand_)];
    const bool fullIsConstant = broadcastOperand_ == 0 ? this->constB : this->constA;
    // The plan must have one entry per batch and channel and rows of a whole plane: output
    // {2,6,4,5} needs 12 entries and length 20. A blocked small operand that was not copied must
    // have batch 1, where channel c is float c in both layouts; with 6 channels, batch 1 would
    // start at float 8 instead of 6.
    blockedRun_ = pattern_ == Pattern::kValuePerRow && !fullIsConstant && this->outShape.size() == 4 &&
                  rowIndex_.size() > 0 &&
                  SameBlockedShape(fullOperand, out) && out->GetDims() == this->outShape &&
                  static_cast<int64_t>(rowIndex_.size()) == this->outShape[0] * this->outShape[1] &&
                  rowLength_ == this->outShape[2] * this->outShape[3] &&
                  (!constOperand_.empty() || smallOperand->GetFormat() != Format_NC4HW4 ||
                   smallOperand->GetDims().empty() || smallOperand->GetDims()[0] == 1);
    if (blockedRun_) {
        inPlace = true;
        channels_ = this->outShape[1];
        plane_ = rowLength_;
    }
    if (!inPlace && this->PreExecute(inputs, outputs, Format_NCHW) != 0) {
        return -1;
    }
    int ret = 0;
    // A constant operand may have no tensor data at this point, because its values are then taken
    // from constOperand_ or the base's buffers.
    if (inputs[0]->GetDataType() != DataType_DT_FLOAT || out->GetDataType() != DataType_DT_FLOAT ||
        out->GetData() == nullptr || (!this->constA && inputs[0]->GetData() == nullptr) ||
        (!this->constB && inputs[1]->GetData() == nullptr)) {
        QXLOGE("null pointer dereferencing.");
        ret = -1;
    } else if (!this->ShapesAsPrepared(inputs, outputs)) {
        ret = -1;
    } else if (pattern_ != Pattern::kNone) {
        // The broadcast operand is read in place; the other has the output's shape.
        input0 = this->constA || this->needTileA ? this->bufA : static_cast<const float*>(inputs[0]->GetData());
        input1 = this->constB || this->needTileB ? this->bufB : static_cast<const float*>(inputs[1]->GetData());
        // Replaces whichever of the two pointers was set for the broadcast side, so the full
        // operand's pointer is the one that remains from the lines above.
        const float* small = constOperand_.empty()
                                 ? static_cast<const float*>(inputs[static_cast<size_t>(broadcastOperand_)]->GetData())
                                 : constOperand_.data();
        (broadcastOperand_ == 0 ? input0 : input1) = small;
        output = static_cast<float*>(out->GetData());
        // Blocked runs count channel blocks over all batch items, so {2,6,4,5} gives 2 * 2 = 4
        // units instead of the plan's 12 rows.
        runCount_ = blockedRun_ ? this->outShape[0] * ((channels_ + 3) / 4) : rowCount_;
        const TaskSplit split = TaskSplit::Make(runCount_, threads_);
        runStride_ = split.stride;
        // A single task runs on the calling thread without a launch, and a split with no task does
        // nothing.
        if (split.taskNum == 1) {
            RunTask(0);
        } else if (split.taskNum > 1) {
            LiteBackendParallelLaunch(this->contextId, TaskFunction(), this, split.taskNum);
        }
    } else if (this->PrepareOperands(inputs) != 0) {
        ret = -1;
    } else {
        // Other broadcasts walk the operands at their own sizes, row by row.
        walk_ = this->needTileA || this->needTileB;
        // The buffers are read only after PrepareOperands has succeeded, since it is the step that
        // makes them ready for these inputs.
        input0 = this->bufA;
        input1 = this->bufB;
        output = static_cast<float*>(out->GetData());
        // The in-place count comes from the output tensor because the loop crosses the blocked
        // storage as one flat array; otherwise the planned element count applies.
        runCount_ = inPlace ? out->GetElementSize() : this->elementCount;
        const TaskSplit split = TaskSplit::Make(runCount_, threads_);
        runStride_ = split.stride;
        FTVMParallelLambda run = TaskFunction();
        if (split.taskNum == 1) {
            RunTask(0);
        } else if (split.taskNum > 1) {
            LiteBackendParallelLaunch(this->contextId, run, this, split.taskNum);
        }
    }
    // Paired with PreExecute: the in-place paths skipped that call and so skip this one.
    if (!inPlace) {
        this->PostExecute(inputs, outputs, Format_NCHW);
    }
    return ret;
}

// Tile buffers belong to the old shapes, so they go before Init sets up the new ones and plans the
// broadcast again.
template <typename Base, BinaryKind kKind>
int BinaryFp32<Base, kKind>::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    this->FreeTileBuffers();
    return Init(inputs, outputs);
}

// The member bodies are defined in this source file, so these instantiations are what other
// translation units link against.
template class BinaryFp32<OpAdd<float>, BinaryKind::kAdd>;
template class BinaryFp32<OpSub<float>, BinaryKind::kSub>;
template class BinaryFp32<OpMul<float>, BinaryKind::kMul>;
template class BinaryFp32<OpRealDiv<float>, BinaryKind::kDiv>;

}  // namespace tessaloom::predict

// C entry point for the parallel launcher. cdata must be the operator that Execute passed as this,
// because the cast from void* is not checked.
extern "C" int Fp32AddRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<tessaloom::predict::AddFp32*>(cdata)->RunTask(taskId);
}

extern "C" int Fp32SubRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<tessaloom::predict::SubFp32*>(cdata)->RunTask(taskId);
}

extern "C" int Fp32MulRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<tessaloom::predict::MulFp32*>(cdata)->RunTask(taskId);
}

extern "C" int Fp32RealDivRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<tessaloom::predict::RealDivFp32*>(cdata)->RunTask(taskId);
}
