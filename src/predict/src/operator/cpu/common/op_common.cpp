/*
 * Holds small helpers shared by operator creation and task splitting. TaskSplit::Make fixes the
 * task count and stride once, and Slice then derives the range of a task from them without further
 * state. FinishCreate takes over a newly built operator and either returns it ready or destroys
 * it.
 */
#include "predict/src/operator/cpu/common/op_common.h"

#include <algorithm>

namespace tessaloom::predict {

std::string OpNodeName(const OpDef* def) {
    return def != nullptr && def->name() != nullptr ? def->name()->str() : std::string();
}

bool IsQuantNode(const OpDef& def) { return def.quant_type() == 1 || def.quant_type() == 3; }

int ContextThreads(const InnerContext* ctx) { return ctx != nullptr ? ctx->threadNum : 1; }

TaskSplit TaskSplit::Make(int64_t count, int threads) {
    TaskSplit split;
    split.count = count;
    split.taskNum = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(threads, count)));
    // Rounding up keeps every item covered: 10 items over 4 threads give stride 3, so the tasks
    // take 3, 3, 3 and 1.
    split.stride = split.taskNum > 0 ? (count + split.taskNum - 1) / split.taskNum : 0;
    return split;
}

int64_t TaskSplit::Slice(int taskId, int64_t* start) const {
    *start = taskId * stride;
    // The length can drop below zero: 5 items in 4 tasks have stride 2, so task 3 starts at 6 and
    // gets -1.
    return std::min(stride, count - *start);
}

OpBase* FinishCreate(OpBase* op, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                     const char* inferShapeFailed, const char* initFailed) {
    if (op == nullptr) {
        return nullptr;
    }
    if (InferShapeWithinLimit(op, inputs, outputs) != 0) {
        QXLOGE("%s", inferShapeFailed);
        delete op;
        return nullptr;
    }
    if (op->Init(inputs, outputs) != 0) {
        QXLOGE("%s", initFailed);
        delete op;
        return nullptr;
    }
    return op;
}

OpBase* CallQuantCreator(Creator creator, const char* creatorName, const std::vector<Tensor*>& inputs,
                         const std::vector<Tensor*>& outputs, const OpDef& def, const InnerContext* ctx,
                         const OpDesc& desc) {
    if (creator == nullptr) {
        QXLOGE("%s is not available: the 8-bit kernels are not linked", creatorName);
        return nullptr;
    }
    return creator(inputs, outputs, def, ctx, desc);
}

}  // namespace tessaloom::predict
