#include <algorithm>
#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/arithmetic_ops.h"

namespace tessaloom::predict {

namespace {

typedef float Float4 __attribute__((vector_size(16)));

template <BinaryKind kKind>
inline Float4 Apply(Float4 a, Float4 b) {
    if constexpr (kKind == BinaryKind::kAdd) {
        return a + b;
    } else if constexpr (kKind == BinaryKind::kSub) {
        return a - b;
    } else {
        return a * b;
    }
}

template <BinaryKind kKind>
inline float Apply(float a, float b) {
    if constexpr (kKind == BinaryKind::kAdd) {
        return a + b;
    } else if constexpr (kKind == BinaryKind::kSub) {
        return a - b;
    } else {
        return a * b;
    }
}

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

bool SameBlockedShape(const Tensor* a, const Tensor* b) {
    return a->GetNDim() == 4 && b->GetNDim() == 4 && a->GetFormat() == Format_NC4HW4 &&
           b->GetFormat() == Format_NC4HW4 && a->GetDims() == b->GetDims();
}

}  // namespace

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
    }
}

template <typename Base, BinaryKind kKind>
BinaryFp32<Base, kKind>::BinaryFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                    const OpDef& def, const InnerContext* ctx, const OpDesc& desc)
    : Base(inputs, outputs, def, ctx, desc), threads_(std::max(1, ContextThreads(ctx))) {
    if constexpr (kKind == BinaryKind::kAdd) {
        QXLOGD("AddFp32 op start");
    } else if constexpr (kKind == BinaryKind::kSub) {
        QXLOGD("SubFp32 op start");
    } else {
        QXLOGD("MulFp32 op start");
    }
}

template <typename Base, BinaryKind kKind>
int BinaryFp32<Base, kKind>::RunTask(int taskId) {
    const int64_t start = taskId * runStride_;
    const int64_t count = std::min(runStride_, runCount_ - start);
    if (count <= 0) {
        return 0;
    }
    Loop<kKind>(input0 + start, input1 + start, output + start, count);
    return 0;
}

template <typename Base, BinaryKind kKind>
int BinaryFp32<Base, kKind>::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 2 || outputs.size() != 1 || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    Tensor* out = outputs[0];
    // Blocked operands of the output's shape: combined in place, padding lanes too.
    const bool inPlace = !this->constA && !this->constB && !this->needTileA && !this->needTileB &&
                         SameBlockedShape(inputs[0], out) && SameBlockedShape(inputs[1], out);
    if (!inPlace && this->PreExecute(inputs, outputs, Format_NCHW) != 0) {
        return -1;
    }
    int ret = 0;
    if (inputs[0]->GetDataType() != DataType_DT_FLOAT || out->GetDataType() != DataType_DT_FLOAT ||
        out->GetData() == nullptr || (!this->constA && inputs[0]->GetData() == nullptr) ||
        (!this->constB && inputs[1]->GetData() == nullptr)) {
        QXLOGE("null pointer dereferencing.");
        ret = -1;
    } else if (this->PrepareOperands(inputs) != 0) {
        ret = -1;
    } else {
        input0 = this->bufA;
        input1 = this->bufB;
        output = static_cast<float*>(out->GetData());
        runCount_ = inPlace ? out->GetElementSize() : this->elementCount;
        const TaskSplit split = TaskSplit::Make(runCount_, threads_);
        runStride_ = split.stride;
        FTVMParallelLambda run = kKind == BinaryKind::kAdd   ? Fp32AddRun
                                 : kKind == BinaryKind::kSub ? Fp32SubRun
                                                             : Fp32MulRun;
        if (split.taskNum == 1) {
            RunTask(0);
        } else if (split.taskNum > 1) {
            LiteBackendParallelLaunch(this->contextId, run, this, split.taskNum);
        }
    }
    if (!inPlace) {
        this->PostExecute(inputs, outputs, Format_NCHW);
    }
    return ret;
}

template <typename Base, BinaryKind kKind>
int BinaryFp32<Base, kKind>::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    this->FreeTileBuffers();
    this->Init(inputs, outputs);
    return 0;
}

template class BinaryFp32<OpAdd<float>, BinaryKind::kAdd>;
template class BinaryFp32<OpSub<float>, BinaryKind::kSub>;
template class BinaryFp32<OpMul<float>, BinaryKind::kMul>;

}  // namespace tessaloom::predict

extern "C" int Fp32AddRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<tessaloom::predict::AddFp32*>(cdata)->RunTask(taskId);
}

extern "C" int Fp32SubRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<tessaloom::predict::SubFp32*>(cdata)->RunTask(taskId);
}

extern "C" int Fp32MulRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return static_cast<tessaloom::predict::MulFp32*>(cdata)->RunTask(taskId);
}
