/*
 * Computes one output element from one input element. Three class templates put that arithmetic in
 * ElementCal and leave the rest to OpSelfArithmetic. Two of them read a type from the def when
 * constructed, and their Init rejects values that ElementCal has no case for, so Init has to
 * succeed before ElementCal's result means anything. The reciprocal square root goes another way:
 * a base class that refuses to execute, and a float subclass with its own Execute and a RunTask
 * driven by a task id.
 */
#pragma once
// One-input elementwise operators: Floor, Ceil, Round; Exp, Abs, Cos, Sin,
// Sqrt, Square, Log; LogicalNot; Rsqrt.

#include <cmath>
#include <vector>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/self_arithmetic_op.h"

namespace tessaloom::predict {

// Rounds to a whole number in one of three ways, chosen at run time by type and not by a template
// argument, so one instantiation per T serves all three.
template <typename T>
class OpApproximate : public OpSelfArithmetic<T> {
public:
    OpApproximate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                  const InnerContext* ctx, const OpDesc& desc)
        : OpSelfArithmetic<T>(inputs, outputs, def, ctx, desc), type(def.attr_type()) {
        QXLOGD("buildin ops: OpApproximate[%d]", type);
    }
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // This check must come before the base Init: ElementCal does not report an unknown type,
        // it would simply round to nearest.
        if (type != OpT_Floor && type != OpT_Ceil && type != OpT_Round) {
            QXLOGE("invalid approximate op type %d", type);
            return -1;
        }
        return OpSelfArithmetic<T>::Init(inputs, outputs);
    }
    T ElementCal(T x) override {
        // Integers are already whole, so for an integral T the switch is not even compiled and the
        // value comes back unchanged.
        if constexpr (std::is_floating_point_v<T>) {
            switch (type) {
                case OpT_Floor:
                    return std::floor(x);
                case OpT_Ceil:
                    return std::ceil(x);
                // Stands for OpT_Round, the one type left after Init's check. std::round takes
                // halves away from zero: 2.5 gives 3 and -2.5 gives -3.
                default:
                    return std::round(x);
            }
        } else {
            return x;
        }
    }
    int type = 0;
};

// Adding a function here takes two edits, a case in Init's list and one in ElementCal; with the
// first alone, the new type would be computed as a logarithm.
template <typename T>
class OpElementwise : public OpSelfArithmetic<T> {
public:
    OpElementwise(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                  const InnerContext* ctx, const OpDesc& desc)
        : OpSelfArithmetic<T>(inputs, outputs, def, ctx, desc), type(def.attr_type()) {}
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // The accepted types fall through to one shared base Init; others fail with -1 before the
        // base class prepares anything.
        switch (type) {
            case OpT_Exp:
            case OpT_Abs:
            case OpT_Cos:
            case OpT_Sin:
            case OpT_Sqrt:
            case OpT_Square:
            case OpT_Log:
                return OpSelfArithmetic<T>::Init(inputs, outputs);
            default:
                return -1;
        }
    }
    // For an integral T the std functions work in double and the return converts back by
    // truncation, so the square root of 10 comes out as 3.
    T ElementCal(T x) override {
        switch (type) {
            case OpT_Exp:
                return std::exp(x);
            case OpT_Abs:
                return std::fabs(x);
            case OpT_Cos:
                return std::cos(x);
            case OpT_Sin:
                return std::sin(x);
            case OpT_Sqrt:
                return std::sqrt(x);
            case OpT_Square:
                return x * x;
            // OpT_Log lands here, since Init let no other unlisted type through. For floating T,
            // zero gives minus infinity and a negative value gives NaN.
            default:
                return std::log(x);
        }
    }
    int type = 0;
};

template <typename T>
class OpLogicalNot : public OpSelfArithmetic<T> {
public:
    OpLogicalNot(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                 const InnerContext* ctx, const OpDesc& desc)
        : OpSelfArithmetic<T>(inputs, outputs, def, ctx, desc) {
        QXLOGD("buildin ops: OpLogicalNot");
    }
    // Any nonzero value counts as true: 3 gives 0 and 0 gives 1. For floats, -0.0 equals zero and
    // gives 1, while NaN compares unequal and gives 0.
    T ElementCal(T x) override { return x == T(0) ? T(1) : T(0); }
};

class OpRsqrt : public OpNC4HW4Base {
public:
    OpRsqrt(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
            const InnerContext* ctx, const OpDesc& desc);
    // Fails on purpose so that a kernel subclass has to supply the computation, as RsqrtFp32 does
    // by overriding it.
    int Execute(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return -1; }
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
};

class RsqrtFp32 : public OpRsqrt {
public:
    RsqrtFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
              const InnerContext* ctx, const OpDesc& desc);
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int taskId);

    int32_t taskNum = 1;
    int64_t elementCount = 0;
    int64_t taskStride = 0;
    int32_t format = 0;
    const float* inputData = nullptr;
    float* outputData = nullptr;
};

OpBase* ApproximateCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                          const OpDef& def, const InnerContext* ctx, const OpDesc& desc);
OpBase* ElementWiseOpCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                            const OpDef& def, const InnerContext* ctx, const OpDesc& desc);
OpBase* LogicalNotCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                         const OpDef& def, const InnerContext* ctx, const OpDesc& desc);
OpBase* RsqrtCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                    const InnerContext* ctx, const OpDesc& desc);

}  // namespace tessaloom::predict
