#pragma once
// The operator interface, and the common base of operators that converts
// 4-D tensors between the graph's layout and the one a kernel computes in.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "predict/schema/model_generated.h"
#include "predict/src/context.h"
#include "predict/src/tensor.h"

namespace tessaloom::predict {

class OpBase {
public:
    OpBase() = default;
    virtual ~OpBase() = default;
    OpBase(const OpBase&) = delete;
    OpBase& operator=(const OpBase&) = delete;

    virtual int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) = 0;
    // One-time preparation once the shapes are known.
    virtual int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) = 0;
    // Default: output 0 takes input 0's dims, format and data type.
    virtual int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs);
    virtual int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs);

    std::string name;
};

// op's InferShape, refused (-1) when an output would not fit one allocation
// of the runtime: kernels size their buffers, and their loops, from the
// outputs, before any allocation could fail. Creators call it before Init,
// and a resize before ReSize.
int InferShapeWithinLimit(OpBase* op, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs);

}  // namespace tessaloom::predict

// Global namespace, as the operators of every operator library know it.
class OpNC4HW4Base : public tessaloom::predict::OpBase {
public:
    using Tensor = tessaloom::predict::Tensor;

    OpNC4HW4Base(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                 const tessaloom::predict::OpDef* opDef, const tessaloom::predict::InnerContext* ctx);
    ~OpNC4HW4Base() override;

    // Both answer -1: concrete kernels override them.
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    // format is the layout the kernel computes in: 100 (NC4HW4) converts 4-D
    // NCHW tensors to temporaries in NC4HW4, 0 (NCHW) converts 4-D NC4HW4
    // tensors to NCHW temporaries; other values do nothing. A tensor listed
    // more than once (an operator adding a tensor to itself, or writing one
    // of its inputs) is converted once. PostExecute writes the outputs back
    // and restores every tensor's own data, undoing exactly what the last
    // PreExecute did: after a successful PreExecute a kernel calls it on
    // every path. A failing PreExecute has already restored what it converted.
    int PreExecute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, int format);
    int PostExecute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, int format);

protected:
    const tessaloom::predict::OpDef* opDef = nullptr;
    int32_t quantType = 0;
    int32_t contextId = 0;
    uint64_t inputNum = 1;
    uint64_t outputNum = 1;
    std::shared_ptr<tessaloom::predict::Allocator> allocator;
    // Slot i: the own data of the i-th converted tensor while a temporary
    // stands in for it.
    std::vector<void*> savedData;

private:
    // One tensor standing on a temporary between the two steps, with the
    // sizes the temporary was made for.
    struct Conversion {
        Tensor* tensor = nullptr;
        void* temporary = nullptr;
        bool writeBack = false;  // an output: its temporary goes back into its own data
        bool toBlocked = false;  // the temporary is NC4HW4 (else NCHW)
        bool isFloat = true;     // float32, else uint8
        size_t batch = 0;
        size_t planar = 0;   // elements per batch item in NCHW
        size_t blocked = 0;  // elements per batch item in NC4HW4
        size_t plane = 0;
        size_t channel = 0;
    };
    int Convert(Tensor* t, bool isOutput, bool toBlocked);
    void Restore(bool writeBack);
    void* TakeTemporary(size_t size);
    void ReleaseTemporary(void* ptr);

    std::vector<Conversion> converted_;
};
