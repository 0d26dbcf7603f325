#pragma once
// The base of every two-input elementwise operator: the shape rule with
// rank extension and broadcasting, the tiling of a broadcast operand to the
// output's size, constant operands copied once at Init, and the task split
// of the element loop over a per-element virtual function.

#include <cstdint>
#include <vector>

#include "predict/src/op/op_registry.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

template <typename T>
class OpArithmetic : public OpNC4HW4Base {
public:
    OpArithmetic(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                 const InnerContext* ctx, const OpDesc& desc);
    ~OpArithmetic() override;

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    virtual T ElementCal(T a, T b) = 0;

    // Runs the element loop on the pool; -1 for an element type it does not compute.
    int Calculate(const void* a, const void* b, void* out, int64_t count);
    int TileA(T* dst, const Tensor* tensor);
    int TileB(T* dst, const Tensor* tensor);
    int TileOneDimension(const T* src, T* dst, size_t depth);
    void InitTileParam();
    void FreeTileBuffers();

    bool needBroadcast = false;
    std::vector<int64_t> inShape0;
    std::vector<int64_t> inShape1;
    std::vector<int64_t> outShape;
    std::vector<uint64_t> inStrides0;
    std::vector<uint64_t> inStrides1;
    std::vector<uint64_t> outStrides;
    std::vector<int32_t> multiples0;
    std::vector<int32_t> multiples1;
    std::vector<int64_t> tileShape;
    std::vector<uint64_t> tileInStrides;
    std::vector<int32_t> tileMultiples;
    bool constA = false;
    bool constB = false;
    bool needTileA = false;
    bool needTileB = false;
    T* bufA = nullptr;
    T* bufB = nullptr;
    const void* runA = nullptr;
    const void* runB = nullptr;
    void* runOut = nullptr;
    int32_t taskNum = 0;
    int32_t taskStride = 0;
    int32_t elementCount = 0;
    int32_t dataType = 0;

protected:
    // bufA/bufB are owned when tiled or constant; otherwise they borrow.
    bool ownsA_ = false;
    bool ownsB_ = false;
    // Shared step 2 of Execute: the operand buffers for this run; -1 when a
    // broadcast operand cannot be tiled.
    int PrepareOperands(const std::vector<Tensor*>& inputs);
    // The tensors still have the shapes of the last Init (variable operands
    // and output), so that no buffer is read or written past its end.
    bool ShapesAsPrepared(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) const;
};

// The creator's input list transformation of Add and BiasAdd: a 1-D
// per-channel operand 1 is placed on the channel axis of a 4-D (or wider)
// operand 0. 0, or -1 for a channel count mismatch. A packed copy made for an
// NC4HW4 operand 0 is appended to temporaries (the caller deletes it).
int TransInput(const std::vector<Tensor*>& inputs, std::vector<Tensor*>* transformed,
               std::vector<Tensor*>* temporaries);

extern template class OpArithmetic<float>;
extern template class OpArithmetic<unsigned char>;
extern template class OpArithmetic<signed char>;
extern template class OpArithmetic<int>;
extern template class OpArithmetic<unsigned int>;

}  // namespace tessaloom::predict

extern "C" {
int ArithmeticFp32Run(int taskId, TVMParallelGroupEnv* penv, void* cdata);
int ArithmeticUint8Run(int taskId, TVMParallelGroupEnv* penv, void* cdata);
int ArithmeticInt32Run(int taskId, TVMParallelGroupEnv* penv, void* cdata);
}
