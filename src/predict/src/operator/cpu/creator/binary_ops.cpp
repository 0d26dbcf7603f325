/*
 * Builds the two-operand element-wise operators and registers a creator for each op type. A
 * creator takes the element type from input 0 alone, instantiates the matching operator and passes
 * it to FinishCreate with the messages for a failed shape inference or initialisation. Three of
 * the creators serve two op types each, and the operator tells them apart by the attribute type it
 * reads from the definition.
 */
#include "predict/src/operator/cpu/creator/binary_ops.h"

#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

namespace {

using List = std::vector<Tensor*>;

// The five element types of the typed operators.
template <template <typename> class Op>
OpBase* BuildAllTypes(int type, const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                      const OpDesc& desc) {
    // Turns the run-time element type into a template argument. The null of the default case goes
    // on to FinishCreate, because the callers pass the result along without looking at it.
    switch (type) {
        case DataType_DT_FLOAT:
            return new Op<float>(inputs, outputs, def, ctx, desc);
        case DataType_DT_INT8:
            return new Op<signed char>(inputs, outputs, def, ctx, desc);
        case DataType_DT_INT32:
            return new Op<int>(inputs, outputs, def, ctx, desc);
        case DataType_DT_UINT8:
            return new Op<unsigned char>(inputs, outputs, def, ctx, desc);
        case DataType_DT_UINT32:
            return new Op<unsigned int>(inputs, outputs, def, ctx, desc);
        default:
            QXLOGE("Unsupported dataType: %d", type);
            return nullptr;
    }
}

int InputType(const List& inputs) {
    // A missing input reports the undefined type instead of being dereferenced, so a creator may
    // call this with an empty list.
    return inputs.empty() || inputs[0] == nullptr ? DataType_DT_UNDEFINED : inputs[0]->GetDataType();
}

}  // namespace

// There is no null check here because InputType already copes with a missing first input; the type
// switch then decides.
OpBase* MinMaxCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                     const OpDesc& desc) {
    return FinishCreate(BuildAllTypes<OpMinMax>(InputType(inputs), inputs, outputs, def, ctx, desc), inputs, outputs,
                        "minimum or maximum op InferShape Failed", "minimum or maximum op init failed");
}

OpBase* LessEqualCreat(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                       const OpDesc& desc) {
    // Checked ahead of the type switch so that a missing input is logged as a null pointer and not
    // as an unsupported type.
    if (inputs.empty() || inputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return nullptr;
    }
    return FinishCreate(BuildAllTypes<OpLessEqual>(InputType(inputs), inputs, outputs, def, ctx, desc), inputs,
                        outputs, "OpLessEqual InferShape Failed", "OpLessEqual Init Failed");
}

OpBase* LogicalAndOrCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                           const OpDesc& desc) {
    // The operator is typed by its input, so the truth values it computes are 1 and 0 in that same
    // element type.
    return FinishCreate(BuildAllTypes<OpLogicalAndOr>(InputType(inputs), inputs, outputs, def, ctx, desc), inputs,
                        outputs, " logical_and or logical_or InferShape Failed", " logical_and or logical_or init failed");
}

OpBase* SquaredDifferenceCreat(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                               const OpDesc& desc) {
    QXLOGD("create squared difference op.");
    if (inputs.empty() || inputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return nullptr;
    }
    const int type = InputType(inputs);
    // Only float and int32 are built here, although the class is a template. Another type needs
    // its own branch; until then it is logged and gets a null result.
    if (type == DataType_DT_FLOAT) {
        return FinishCreate(new OpSquaredDifference<float>(inputs, outputs, def, ctx, desc), inputs, outputs,
                            "float32 squared difference InferShape Failed", "float32 squared difference init failed");
    }
    if (type == DataType_DT_INT32) {
        return FinishCreate(new OpSquaredDifference<int>(inputs, outputs, def, ctx, desc), inputs, outputs,
                            "int32 squared difference InferShape Failed", "int32 squared difference init failed");
    }
    QXLOGE("Unsupported dataType: %d", type);
    return nullptr;
}

OpBase* FloorDivModCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                          const OpDesc& desc) {
    const int type = InputType(inputs);
    QXLOGD("create floor div or mod op. type[%d]", type);
    // OpFloorDivMod derives from the float instance of the base and has no typed variants, so
    // other element types must stop here.
    if (type != DataType_DT_FLOAT) {
        QXLOGE("Unsupported dataType: %d", type);
        return nullptr;
    }
    return FinishCreate(new OpFloorDivMod(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "Floor div or mod InferShape Failed", "Floor div or mod init failed");
}

// An op type can be created from the registry only after its function has run. Maximum and Minimum
// share one creator, which works because the definition handed to it still carries the op type.
void _kCPUOpT_Maximum() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Maximum, MinMaxCreate); }
void _kCPUOpT_Minimum() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Minimum, MinMaxCreate); }
void _kCPUOpT_LessEqual() { OpRegistry::GetInstance()->RegOp(CPU, OpT_LessEqual, LessEqualCreat); }
void _kCPUOpT_LogicalAnd() { OpRegistry::GetInstance()->RegOp(CPU, OpT_LogicalAnd, LogicalAndOrCreate); }
void _kCPUOpT_LogicalOr() { OpRegistry::GetInstance()->RegOp(CPU, OpT_LogicalOr, LogicalAndOrCreate); }
void _kCPUOpT_SquaredDifference() {
    OpRegistry::GetInstance()->RegOp(CPU, OpT_SquaredDifference, SquaredDifferenceCreat);
}
// FloorDiv and FloorMod also share a creator; OpFloorDivMod chooses between quotient and remainder
// for each element.
void _kCPUOpT_FloorDiv() { OpRegistry::GetInstance()->RegOp(CPU, OpT_FloorDiv, FloorDivModCreate); }
void _kCPUOpT_FloorMod() { OpRegistry::GetInstance()->RegOp(CPU, OpT_FloorMod, FloorDivModCreate); }

}  // namespace tessaloom::predict
