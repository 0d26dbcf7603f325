#pragma once
// The base of every two-input elementwise operator: the shape rule with
// rank extension and broadcasting, constant operands copied once at Init,
// and the task split of the element loop over a per-element virtual
// function. A broadcast operand is read in place at its own size.

#include <algorithm>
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
    // n results from operands read with element strides sa and sb (0
    // repeats one value). Operators override it with ElementRowOf, which
    // calls their ElementCal directly instead of once per element through
    // the virtual table.
    virtual void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n);

    // Runs the element loop on the pool; -1 for an element type it does not compute.
    int Calculate(const void* a, const void* b, void* out, int64_t count);
    // Strides of the three shapes and, for a broadcast, the walk of the
    // element loop.
    void InitTileParam();
    void FreeTileBuffers();

    bool needBroadcast = false;
    std::vector<int64_t> inShape0;
    std::vector<int64_t> inShape1;
    std::vector<int64_t> outShape;
    std::vector<uint64_t> inStrides0;
    std::vector<uint64_t> inStrides1;
    std::vector<uint64_t> outStrides;
    // The output's shape for the element loop of a broadcast, with each
    // operand's element stride per axis (0 where it repeats); empty when
    // both operands have the output's shape.
    std::vector<int64_t> loopShape;
    std::vector<int64_t> loopStridesA;
    std::vector<int64_t> loopStridesB;
    bool constA = false;
    bool constB = false;
    // The operand's shape differs from the output's: it is broadcast.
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
    // bufA/bufB are owned when constant; otherwise they borrow.
    bool ownsA_ = false;
    bool ownsB_ = false;
    int32_t threads_ = 1;
    // Shared step 2 of Execute: the operand buffers for this run (the
    // constants' copies or the inputs' data, at their own sizes).
    int PrepareOperands(const std::vector<Tensor*>& inputs);
    // The tensors still have the shapes of the last Init (variable operands
    // and output), so that no buffer is read or written past its end.
    bool ShapesAsPrepared(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) const;

private:
    // A copy of a constant operand's elements of the given shape.
    static T* CopyConstant(const Tensor* tensor, const std::vector<int64_t>& shape);
};

// The element loop of ElementRow for an operator of class Op.
template <typename Op, typename T>
void ElementRowOf(Op& op, const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) {
    for (int64_t j = 0; j < n; ++j) {
        out[j] = op.Op::ElementCal(a[j * sa], b[j * sb]);
    }
}

// Walks output elements [start, start + length) of a broadcast row by row:
// row(offsetA, strideA, offsetB, strideB, done, n) computes n elements from
// operand element offsets with element strides (0 repeats one value), into
// output element start + done. dims and the strides are an operator's
// loopShape and loopStrides.
template <typename RowFn>
void WalkBroadcast(const std::vector<int64_t>& dims, const std::vector<int64_t>& sa, const std::vector<int64_t>& sb,
                   int64_t start, int64_t length, RowFn&& row) {
    const size_t last = dims.size() - 1;
    std::vector<int64_t> coord(dims.size());
    int64_t offA = 0;
    int64_t offB = 0;
    int64_t rest = start;
    for (size_t i = dims.size(); i-- > 0;) {
        coord[i] = rest % dims[i];
        rest /= dims[i];
        offA += coord[i] * sa[i];
        offB += coord[i] * sb[i];
    }
    for (int64_t done = 0; done < length;) {
        const int64_t n = std::min(dims[last] - coord[last], length - done);
        row(offA, sa[last], offB, sb[last], done, n);
        done += n;
        coord[last] += n;
        offA += n * sa[last];
        offB += n * sb[last];
        for (size_t i = last; i > 0 && coord[i] == dims[i]; --i) {
            offA += sa[i - 1] - dims[i] * sa[i];
            offB += sb[i - 1] - dims[i] * sb[i];
            coord[i] = 0;
            ++coord[i - 1];
        }
    }
}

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
