/*
 * Supplies the arithmetic of the two-operand operators, while the broadcasting base OpArithmetic
 * handles the operands. Each operator defines ElementCal for one pair of values and ElementRow for
 * a run of n, which passes the object on to ElementRowOf. Classes that cover two op types store
 * the type at construction and branch on it in ElementCal. All but OpLessEqual derive from
 * OpArithmeticResizing, so a resize frees their operand buffers and runs Init again.
 */
#pragma once
// Maximum and Minimum, LessEqual, LogicalAnd and LogicalOr,
// SquaredDifference, FloorDiv and FloorMod on the broadcasting base.

#include <atomic>
#include <cmath>
#include <type_traits>
#include <vector>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/arithmetic_op.h"
#include "predict/src/operator/cpu/creator/arithmetic_ops.h"

namespace tessaloom::predict {

// Frees the operand buffers and prepares them again for the new shapes.
template <typename T>
class OpArithmeticResizing : public OpArithmetic<T> {
public:
    using OpArithmetic<T>::OpArithmetic;
    // The order matters: freeing after Init would throw away the buffers just prepared. The result
    // of Init is returned, so a failed preparation fails the resize.
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        this->FreeTileBuffers();
        return this->Init(inputs, outputs);
    }
};

template <typename T>
class OpMinMax : public OpArithmeticResizing<T> {
public:
    OpMinMax(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
             const InnerContext* ctx, const OpDesc& desc)
        : OpArithmeticResizing<T>(inputs, outputs, def, ctx, desc), type(def.attr_type()) {
        QXLOGD("buildin ops: OpMinMax");
    }
    T ElementCal(T a, T b) override {
        // Both comparisons are strict, so equal values return a. A comparison with NaN is false,
        // which also returns a: the maximum of (NaN, 1) is NaN, but that of (1, NaN) is 1.
        if (type == OpT_Maximum) {
            return a < b ? b : a;
        }
        return b < a ? b : a;
    }
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        // Passing *this keeps the concrete type, so the row helper can reach this class's
        // ElementCal without going through the base type.
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
    // Taken from the definition at construction. Any value other than OpT_Maximum computes the
    // minimum, so the class must be registered for those two op types only.
    int type = 0;
};

template <typename T>
class OpLessEqual : public OpArithmetic<T> {
public:
    OpLessEqual(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                const InnerContext* ctx, const OpDesc& desc)
        : OpArithmetic<T>(inputs, outputs, def, ctx, desc) {
        QXLOGD("buildin ops: OpLessEqual");
    }
    // The answer is 1 or 0 in the element type T, not a bool, so the output has elements as wide
    // as the input's. A NaN on either side gives 0.
    T ElementCal(T a, T b) override { return a <= b ? T(1) : T(0); }
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
};

template <typename T>
class OpLogicalAndOr : public OpArithmeticResizing<T> {
public:
    OpLogicalAndOr(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                   const InnerContext* ctx, const OpDesc& desc)
        : OpArithmeticResizing<T>(inputs, outputs, def, ctx, desc), type(def.attr_type()) {
        QXLOGD("buildin ops: OpLogicalAndOr");
    }
    T ElementCal(T a, T b) override {
        // Any nonzero value counts as true, including negative numbers and NaN. For -3 and 5 both
        // operators give 1; for 0.5 and 0, and gives 0 while or gives 1.
        if (type == OpT_LogicalAnd) {
            return a != T(0) && b != T(0) ? T(1) : T(0);
        }
        return a != T(0) || b != T(0) ? T(1) : T(0);
    }
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
    // Every op type except OpT_LogicalAnd is computed as or.
    int type = 0;
};

template <typename T>
class OpSquaredDifference : public OpArithmeticResizing<T> {
public:
    OpSquaredDifference(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                        const InnerContext* ctx, const OpDesc& desc)
        : OpArithmeticResizing<T>(inputs, outputs, def, ctx, desc) {
        QXLOGD("buildin ops: OpSquaredDifference");
    }
    T ElementCal(T a, T b) override {
        if constexpr (std::is_floating_point_v<T>) {
            return (a - b) * (a - b);
        } else {
            // Signed overflow is undefined in C++, so integers go through the Wrap helpers instead
            // of the plain operators used for floats. For 3 and 5 the difference is -2 and the
            // result 4.
            const T d = WrapSub(a, b);
            return WrapMul(d, d);
        }
    }
    void ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
};

class OpFloorDivMod : public OpArithmeticResizing<float> {
public:
    OpFloorDivMod(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                  const InnerContext* ctx, const OpDesc& desc)
        : OpArithmeticResizing<float>(inputs, outputs, def, ctx, desc), type(def.attr_type()) {
        QXLOGD("buildin ops: OpFloorDivMod");
    }
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // Reset before the base class starts computing elements, so that each run can log a zero
        // divisor again.
        zeroDivisorLogged.store(false);
        return OpArithmeticResizing<float>::Execute(inputs, outputs);
    }
    float ElementCal(float a, float b) override {
        // Negative zero compares equal to 0 and is caught as well. Quotient and remainder are both
        // 0 here, where a plain division would give infinity or NaN.
        if (b == 0.0f) {
            // Once a run: a model dividing millions of elements by zero would
            // spend its time writing the same line.
            if (!zeroDivisorLogged.exchange(true)) {
                QXLOGE("divisor is 0");
            }
            return 0.0f;
        }
        const float q = std::floor(a / b);
        // The floor rounds towards minus infinity, so the remainder takes the sign of the divisor:
        // -7 and 3 give quotient -3 and remainder -7 + 9 = 2. The fused multiply-add rounds once,
        // which avoids a separate rounding error in q * b.
        return type == OpT_FloorDiv ? q : std::fma(-q, b, a);
    }
    void ElementRow(const float* a, int64_t sa, const float* b, int64_t sb, float* out, int64_t n) override {
        ElementRowOf(*this, a, sa, b, sb, out, n);
    }
    // Any op type other than OpT_FloorDiv yields the remainder.
    int type = 0;
    // Tasks of one run log a zero divisor once between them.
    std::atomic<bool> zeroDivisorLogged{false};
};

OpBase* MinMaxCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc);
OpBase* LessEqualCreat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                       const InnerContext* ctx, const OpDesc& desc);
OpBase* LogicalAndOrCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& def, const InnerContext* ctx, const OpDesc& desc);
// Accepts float and int32 inputs only; for other types it logs and returns null.
OpBase* SquaredDifferenceCreat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                               const OpDef& def, const InnerContext* ctx, const OpDesc& desc);
// Accepts float input only.
OpBase* FloorDivModCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                          const OpDef& def, const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
