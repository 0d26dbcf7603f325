/*
 * Defines the arithmetic on single elements and declares the operator classes around it. Each
 * template overrides ElementCal for one pair of values and ElementRow for a run of them, and the
 * integer versions are written so that overflow and division by zero have a defined result.
 * BinaryFp32 derives from a float operator and replaces its Init, ReSize and Execute with versions
 * that can split the work into tasks. The creators return these classes as OpBase pointers.
 */
#pragma once
// The two-input arithmetic operators on the broadcasting base: Add, Sub,
// Mul, RealDiv, Pow and BiasAdd, their float kernels and their creators.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "predict/src/operator/cpu/common/arithmetic_op.h"

namespace tessaloom::predict {

// Integer results wrap (computed in the unsigned type of the same width).
template <typename T>
T WrapAdd(T a, T b) {
    using U = std::make_unsigned_t<T>;
    // Small types are promoted to int for the sum, and the cast back to U cuts the result to the
    // type's width. For signed char, 127 + 1 gives 128 as unsigned, which reads back as -128.
    return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}
template <typename T>
T WrapSub(T a, T b) {
    using U = std::make_unsigned_t<T>;
    // The same wrapping downwards: for unsigned char, 0 - 1 becomes -1 after promotion and 255
    // after the cast.
    return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
}
template <typename T>
T WrapMul(T a, T b) {
    using U = std::make_unsigned_t<T>;
    using Wide = std::conditional_t<(sizeof(T) < sizeof(unsigned)), unsigned, U>;
    // Types narrower than unsigned are multiplied as unsigned, because promotion to int could
    // overflow: 65535 * 65535 does not fit a 32-bit int. For signed char, 100 * 3 is 300, cut to
    // 44.
    return static_cast<T>(static_cast<U>(static_cast<Wide>(static_cast<U>(a)) * static_cast<Wide>(static_cast<U>(b))));
}

template <typename T>
class OpAdd : public OpArithmetic<T> {
public:
    OpAdd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
          const InnerContext* ctx, const OpDesc& desc);
    T ElementCal(T a, T b) override {
        // The choice must be made at compile time, because WrapAdd does not compile for a
        // floating-point type.
        if constexpr (std::is_floating_point_v<T>) {
            return a + b;
        } else {
            return WrapAdd(a, b);
        }
    }
    // *this has the concrete operator type here, which a shared body in OpArithmetic could not
    // pass on.
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
};

template <typename T>
class OpSub : public OpArithmetic<T> {
public:
    OpSub(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
          const InnerContext* ctx, const OpDesc& desc);
    T ElementCal(T a, T b) override {
        if constexpr (std::is_floating_point_v<T>) {
            return a - b;
        } else {
            return WrapSub(a, b);
        }
    }
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
};

template <typename T>
class OpMul : public OpArithmetic<T> {
public:
    OpMul(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
          const InnerContext* ctx, const OpDesc& desc);
    // Folds the product when both operands are constants.
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    T ElementCal(T a, T b) override {
        if constexpr (std::is_floating_point_v<T>) {
            return a * b;
        } else {
            return WrapMul(a, b);
        }
    }
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
    // Borrowed, not owned. InferShape takes the allocator for a folded product from it, so the
    // context must still be alive then; null is allowed.
    const InnerContext* mulContext = nullptr;
};

template <typename T>
class OpBiasAdd : public OpArithmetic<T> {
public:
    OpBiasAdd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
              const InnerContext* ctx, const OpDesc& desc);
    // Without a floating-point branch this class compiles only for integer types.
    T ElementCal(T a, T b) override { return WrapAdd(a, b); }
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
};

template <typename T>
T DivideElements(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a / b;
    } else {
        // An integer division by zero is undefined in C++, so it yields 0 here. Floating-point
        // division above has no such test.
        if (b == 0) {
            return 0;
        }
        if constexpr (std::is_signed_v<T>) {
            // Dividing the smallest int by -1 overflows, so this case is computed as a wrapping
            // negation.
            if (b == -1) {
                return WrapSub(T(0), a);  // the smallest value stays itself
            }
        }
        // Integer division drops the fraction towards zero, so -7 / 2 gives -3.
        return static_cast<T>(a / b);
    }
}

template <typename T>
T PowElements(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::pow(a, b);
    } else {
        // A double holds each 32-bit integer exactly, so the operands lose nothing in the
        // conversion.
        const double r = std::pow(static_cast<double>(a), static_cast<double>(b));
        // Must come before the range tests: NaN fails both comparisons and would reach the final
        // cast, which is undefined for it.
        if (std::isnan(r)) {
            return 0;
        }
        // Powers saturate, unlike the wrapping sum and product. For int, 2 to the 31st is
        // 2147483648 and becomes 2147483647, and 0 to the -1 is infinity and ends here too.
        if (r >= static_cast<double>(std::numeric_limits<T>::max())) {
            return std::numeric_limits<T>::max();
        }
        if (r <= static_cast<double>(std::numeric_limits<T>::min())) {
            return std::numeric_limits<T>::min();
        }
        // The value now lies strictly between the limits, so the cast is defined. It drops the
        // fraction: 2 to the -1 is 0.5 and becomes 0.
        return static_cast<T>(r);
    }
}

template <typename T>
class OpRealDiv : public OpArithmetic<T> {
public:
    OpRealDiv(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
              const InnerContext* ctx, const OpDesc& desc);
    T ElementCal(T a, T b) override { return DivideElements(a, b); }
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
};

template <typename T>
class OpPow : public OpArithmetic<T> {
public:
    OpPow(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
          const InnerContext* ctx, const OpDesc& desc);
    T ElementCal(T a, T b) override { return PowElements(a, b); }
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
};

// The float kernels replace the per-element virtual call by a vector loop.
// Operands of one shape and layout are combined in place, the blocked
// layout included, without conversion.
enum class BinaryKind { kAdd, kSub, kMul, kDiv };

// Base supplies the operator being specialised and kKind names the matching vector operation, so
// the two must agree, as they do in the aliases below.
template <typename Base, BinaryKind kKind>
class BinaryFp32 : public Base {
public:
    BinaryFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
               const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int taskId);
    static FTVMParallelLambda TaskFunction();

    // RunTask receives nothing but a task number, so the buffers and the split have to be in
    // members before tasks start. Tasks share them and should only read these fields.
    const float* input0 = nullptr;
    const float* input1 = nullptr;
    float* output = nullptr;

private:
    // A variable operand broadcast in one of two simple patterns is read in
    // place instead of being tiled to the output's size on every run: one
    // value per output row (trailing extents 1), or the whole operand
    // repeated (leading extents 1).
    enum class Pattern { kNone, kValuePerRow, kRepeatedBlock };
    // For an output of 2x3x4, an operand of 2x3x1 gives one value for each of 6 rows of 4, and one
    // of 1x1x4 is a block of 4 repeated 6 times.
    void PlanBroadcast(const std::vector<Tensor*>& inputs);
    void RunRows(int64_t firstRow, int64_t rows);
    // The per-channel pattern on blocked data: one four-lane value per block.
    void RunBlockedRows(int64_t firstRow, int64_t rows);
    bool blockedRun_ = false;
    // A broadcast in neither pattern: rows walked over both operands.
    bool walk_ = false;
    int64_t channels_ = 0;
    int64_t plane_ = 0;

    Pattern pattern_ = Pattern::kNone;
    int broadcastOperand_ = 1;
    int64_t rowLength_ = 0;
    int64_t rowCount_ = 0;
    std::vector<int64_t> rowIndex_;
    // A constant broadcast operand, kept at its own size.
    std::vector<float> constOperand_;
    int64_t runCount_ = 0;
    int64_t runStride_ = 0;
    int32_t threads_ = 1;
};

using AddFp32 = BinaryFp32<OpAdd<float>, BinaryKind::kAdd>;
using SubFp32 = BinaryFp32<OpSub<float>, BinaryKind::kSub>;
using MulFp32 = BinaryFp32<OpMul<float>, BinaryKind::kMul>;
using RealDivFp32 = BinaryFp32<OpRealDiv<float>, BinaryKind::kDiv>;

// The vector loop of the float kernels: out = a op b over count floats.
void BinaryFp32Loop(BinaryKind kind, const float* a, const float* b, float* out, int64_t count);

// The creators share this signature so that the registry can hold them. MulCreate insists on
// exactly two inputs, while the others check only that the first is present.
OpBase* AddCreat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                 const InnerContext* ctx, const OpDesc& desc);
OpBase* SubCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                  const InnerContext* ctx, const OpDesc& desc);
OpBase* MulCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                  const InnerContext* ctx, const OpDesc& desc);
OpBase* RealDivCreat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc);
OpBase* PowCreat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                 const InnerContext* ctx, const OpDesc& desc);
OpBase* BiasAddCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                      const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict

extern "C" {
// C linkage and this parameter list match the task callback of the TVM parallel runtime. The
// operator type is lost in cdata, which is why each operation needs an entry point of its own.
int Fp32AddRun(int taskId, TVMParallelGroupEnv* penv, void* cdata);
int Fp32SubRun(int taskId, TVMParallelGroupEnv* penv, void* cdata);
int Fp32MulRun(int taskId, TVMParallelGroupEnv* penv, void* cdata);
int Fp32RealDivRun(int taskId, TVMParallelGroupEnv* penv, void* cdata);
}
