#pragma once
// What every operator of the elementwise and shape libraries shares: the
// node name, the quantised-node test, the common task split, the finishing
// steps of a creator, and the creators of the 8-bit kernels that quantised
// nodes are handed to.

#include <cstdint>
#include <string>
#include <vector>

#include "predict/common/log.h"
#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

// Field 0 of the definition, empty when absent.
std::string OpNodeName(const OpDef* def);

// Quantisation types 1 and 3 mark a node of the 8-bit kernels.
bool IsQuantNode(const OpDef& def);

// The thread count of a context, 1 without one.
int ContextThreads(const InnerContext* ctx);

// The common split of count items over at most threads tasks: the task
// count is lowered to the item count, each task takes a stride of
// ceil(count / tasks) items (0 when there are no tasks).
struct TaskSplit {
    int32_t taskNum = 0;
    int64_t stride = 0;
    int64_t count = 0;

    static TaskSplit Make(int64_t count, int threads);
    // The items of task taskId: [*start, *start + length); length <= 0 is empty.
    int64_t Slice(int taskId, int64_t* start) const;
};

// Creator steps after construction: InferShape then Init; on a failure the
// step's message is logged, the operator destroyed and null returned.
OpBase* FinishCreate(OpBase* op, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                     const char* inferShapeFailed, const char* initFailed);

using Creator = OpBase* (*)(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef&,
                            const InnerContext*, const OpDesc&);

// Calls an optional creator of the 8-bit kernels; null (after a message)
// when the library that provides it is not linked.
OpBase* CallQuantCreator(Creator creator, const char* creatorName, const std::vector<Tensor*>& inputs,
                         const std::vector<Tensor*>& outputs, const OpDef& def, const InnerContext* ctx,
                         const OpDesc& desc);

// The 8-bit kernels. They live in the compute kernel library, which need
// not be linked; unresolved they are null.
#define TESSALOOM_QUANT_CREATOR(name)                                                               \
    __attribute__((weak)) OpBase* name(const std::vector<Tensor*>& inputs,                       \
                                       const std::vector<Tensor*>& outputs, const OpDef& def,    \
                                       const InnerContext* ctx, const OpDesc& desc)
TESSALOOM_QUANT_CREATOR(CreateQuantAdd);
TESSALOOM_QUANT_CREATOR(CreateQuantConcat);
TESSALOOM_QUANT_CREATOR(CreateQuantReshape);
TESSALOOM_QUANT_CREATOR(CreateQuantSoftMax);
TESSALOOM_QUANT_CREATOR(CreateQuantSigmoid);
TESSALOOM_QUANT_CREATOR(CreateQuantHswish);
TESSALOOM_QUANT_CREATOR(CreateQuantHsigmoid);
#undef TESSALOOM_QUANT_CREATOR

}  // namespace tessaloom::predict
