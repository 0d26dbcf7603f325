/*
 * Declares the parts of the layout conversions: a base class holding the dims, thread count and
 * raw data pointers of one conversion, two operators that inherit it and override shape inference
 * and execution, and four C functions with the signature TVM's parallel launcher calls.
 * ReadInputDims is protected, so it is a helper for the operators and not part of their interface.
 */
#pragma once
// The layout operators: NCHW (or NC4HW4) to NHWC and NHWC to NCHW (or
// NC4HW4), for float32 and uint8 data, split by channel over the pool.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

class LayoutOpBase : public OpNC4HW4Base {
public:
    LayoutOpBase(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                 const InnerContext* ctx);

    // Succeeds without looking at the tensors, so set-up that depends on them has to happen in
    // InferShape or Execute.
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int64_t batch = 0;
    int64_t channel = 0;
    int64_t height = 0;
    int64_t width = 0;
    int64_t plane = 1;
    int32_t threadNum = 1;
    // Untyped because float32 and uint8 data share these fields. No destructor declared here
    // releases them.
    void* srcData = nullptr;
    void* dstData = nullptr;
    int32_t dataType = 0;

protected:
    // Reads the input's dims by its format; -1 unless it is a 4-D tensor.
    int ReadInputDims(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs);
};

class Nchw2NhwcFloat32 : public LayoutOpBase {
public:
    using LayoutOpBase::LayoutOpBase;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
};

class Nhwc2NchwFloat32 : public LayoutOpBase {
public:
    using LayoutOpBase::LayoutOpBase;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
};

OpBase* Nchw2NhwcFloat32Creat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                              const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);
OpBase* Nhwc2NchwFloat32Create(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                               const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict

extern "C" {
// C linkage and this parameter list match TVM's parallel lambda type. The last pointer is untyped,
// so launcher and function must agree on what it points to.
int Nchw2NhwcRun(int taskId, TVMParallelGroupEnv* penv, void* cdata);
int Nc4hw4ToNhwcRun(int taskId, TVMParallelGroupEnv* penv, void* cdata);
int NhwcToNchwRun(int taskId, TVMParallelGroupEnv* penv, void* cdata);
int NhwcToNc4hw4Run(int taskId, TVMParallelGroupEnv* penv, void* cdata);
}
