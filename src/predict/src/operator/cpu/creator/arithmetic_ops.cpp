/*
 * Builds the two-input arithmetic operators and registers their creators for the CPU. A creator
 * checks its inputs, picks a class from the data type of one input, constructs it and passes it to
 * FinishCreate with the messages for a failed InferShape or Init. Float goes to the vector
 * kernels, except for Pow, and integer types go to the per-element templates. Add and BiasAdd
 * first run their inputs through TransInput, whose temporary tensors live until the creator
 * returns. Mul can also compute its result during shape inference.
 */
#include "predict/src/operator/cpu/creator/arithmetic_ops.h"

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

template <typename T>
OpAdd<T>::OpAdd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                const InnerContext* ctx, const OpDesc& desc)
    : OpArithmetic<T>(inputs, outputs, def, ctx, desc) {
    QXLOGD("buildin ops: OpAdd");
}

template <typename T>
OpSub<T>::OpSub(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                const InnerContext* ctx, const OpDesc& desc)
    : OpArithmetic<T>(inputs, outputs, def, ctx, desc) {
    QXLOGD("buildin ops: OpSub");
}

template <typename T>
OpMul<T>::OpMul(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                const InnerContext* ctx, const OpDesc& desc)
    : OpArithmetic<T>(inputs, outputs, def, ctx, desc), mulContext(ctx) {
    QXLOGD("buildin ops: OpMul");
}

template <typename T>
int OpMul<T>::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // The base must settle the output shape first, because the allocation below depends on it.
    const int ret = OpArithmetic<T>::InferShape(inputs, outputs);
    if (ret != 0) {
        return ret;
    }
    // An operand without data gets its value only at run time, so only the shape can be settled
    // now. Folding goes on when both operands already hold data.
    if (inputs[0]->GetData() == nullptr || inputs[1]->GetData() == nullptr) {
        return 0;
    }
    // The output gets its buffer here because Execute below writes into it during shape inference.
    // A null context is tolerated and passes a null allocator on.
    const int code = outputs[0]->MallocData(mulContext != nullptr ? mulContext->allocator : nullptr);
    if (code != 0) {
        QXLOGE("OutTensor MallocData error: %d, nodeName: %s", code, this->name.c_str());
        return -1;
    }
    // Folding follows the order of a normal run, Init and then Execute. Either failure is returned
    // as it came, whereas a failed allocation above is reported as -1.
    int status = this->Init(inputs, outputs);
    if (status != 0) {
        QXLOGE("OpMul Init failed: %d", status);
        return status;
    }
    status = this->Execute(inputs, outputs);
    if (status != 0) {
        QXLOGE("OpMul Execute failed: %d", status);
        return status;
    }
    return 0;
}

template <typename T>
OpBiasAdd<T>::OpBiasAdd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                        const InnerContext* ctx, const OpDesc& desc)
    : OpArithmetic<T>(inputs, outputs, def, ctx, desc) {
    QXLOGD("buildin ops: OpBiasAdd");
}

template <typename T>
OpRealDiv<T>::OpRealDiv(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                        const InnerContext* ctx, const OpDesc& desc)
    : OpArithmetic<T>(inputs, outputs, def, ctx, desc) {
    QXLOGD("buildin ops: OpRealDiv");
}

template <typename T>
OpPow<T>::OpPow(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                const InnerContext* ctx, const OpDesc& desc)
    : OpArithmetic<T>(inputs, outputs, def, ctx, desc) {
    QXLOGD("buildin ops: OpPow");
}

// The constructors and OpMul's InferShape are defined in this source file, so other source files
// can link only against the element types instantiated here. A new element type needs a line here
// as well as a case in the creators.
template class OpAdd<float>;
template class OpAdd<unsigned char>;
template class OpAdd<signed char>;
template class OpAdd<int>;
template class OpAdd<unsigned int>;
template class OpSub<float>;
template class OpSub<unsigned char>;
template class OpSub<signed char>;
template class OpSub<int>;
template class OpSub<unsigned int>;
template class OpMul<float>;
template class OpMul<unsigned char>;
template class OpMul<signed char>;
template class OpMul<int>;
template class OpMul<unsigned int>;
// There is no float line for OpBiasAdd: its ElementCal uses WrapAdd, which needs an integer type,
// and float bias addition is done by AddFp32.
template class OpBiasAdd<unsigned char>;
template class OpBiasAdd<signed char>;
template class OpBiasAdd<int>;
template class OpBiasAdd<unsigned int>;
template class OpRealDiv<float>;
template class OpRealDiv<unsigned char>;
template class OpRealDiv<signed char>;
template class OpRealDiv<int>;
template class OpRealDiv<unsigned int>;
// These three types match the cases of PowCreat, which refuses the 8-bit types.
template class OpPow<float>;
template class OpPow<int>;
template class OpPow<unsigned int>;

namespace {

using List = std::vector<Tensor*>;

// Turns a run-time data type into a template argument, so one switch serves Add, Sub, Mul and
// RealDiv. Float has no case because the callers pick their vector kernel before they get here.
// For another type it logs and returns null, and that null is what the caller passes to
// FinishCreate.
template <template <typename> class Op>
OpBase* BuildTyped(int type, const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                   const OpDesc& desc) {
    switch (type) {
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

// Deletes the packed copies TransInput made once the operator is built.
struct Temporaries {
    // Holds owning pointers: whatever is put in this list is deleted when the struct leaves scope,
    // on early returns too. A tensor owned by the graph must not be added.
    std::vector<Tensor*> tensors;
    ~Temporaries() {
        for (Tensor* t : tensors) {
            delete t;
        }
    }
};

}  // namespace

OpBase* AddCreat(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                 const OpDesc& desc) {
    List list = inputs;
    // Declared at function scope so that the packed copies are still alive while FinishCreate
    // runs. From here on the code works with list, which may hold those copies in place of the
    // caller's tensors.
    Temporaries temps;
    TransInput(inputs, &list, &temps.tensors);
    // Quantized nodes branch off before the data type is read, so the type switch below never sees
    // them.
    if (IsQuantNode(def)) {
        QXLOGD("create uint8 add op.");
        return CallQuantCreator(&CreateQuantAdd, "CreateQuantAdd", list, outputs, def, ctx, desc);
    }
    if (list.empty() || list[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return nullptr;
    }
    const int type = list[0]->GetDataType();
    // Float skips BuildTyped, which has no float case, and gets the vector kernel instead of the
    // per-element template.
    if (type == DataType_DT_FLOAT) {
        return FinishCreate(new AddFp32(list, outputs, def, ctx, desc), list, outputs, "AddFp32 InferShape Failed",
                            "AddFp32 init failed");
    }
    return FinishCreate(BuildTyped<OpAdd>(type, list, outputs, def, ctx, desc), list, outputs,
                        "OpAdd InferShape Failed", "OpAdd Init Failed");
}

OpBase* SubCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                  const OpDesc& desc) {
    // With no first tensor there is no type to report, so the message carries the undefined type.
    if (inputs.empty() || inputs[0] == nullptr) {
        QXLOGE("Unsupported dataType: %d", static_cast<int>(DataType_DT_UNDEFINED));
        return nullptr;
    }
    const int type = inputs[0]->GetDataType();
    // The first input alone decides the class; the type of the second is not compared here.
    OpBase* op = type == DataType_DT_FLOAT ? new SubFp32(inputs, outputs, def, ctx, desc)
                                           : BuildTyped<OpSub>(type, inputs, outputs, def, ctx, desc);
    return FinishCreate(op, inputs, outputs, "OpSub InferShape Failed", "OpSub Init Failed");
}

OpBase* MulCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                  const OpDesc& desc) {
    // The exact count is checked first because both positions are read below without a further
    // size check.
    if (inputs.size() != 2) {
        QXLOGE("The number of input must be %u, nodeName: %s", 2u, OpNodeName(&def).c_str());
        return nullptr;
    }
    // A constant weight in either position does not decide the type.
    Tensor* typed = inputs[1] != nullptr && inputs[1]->GetData() != nullptr ? inputs[0] : inputs[1];
    // Null can come from either position. When input 1 holds data, input 0 was chosen and may be
    // null; when input 1 is null or has no data, input 1 itself was chosen. With two constants,
    // input 0 decides.
    if (typed == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return nullptr;
    }
    const int type = typed->GetDataType();
    OpBase* op = nullptr;
    if (type == DataType_DT_FLOAT) {
        // Both positions are scanned because the weight may be either operand, and inputs without
        // data are skipped. This runs before the operator is constructed, so a failed restore can
        // return without anything to delete.
        if (def.quant_type() == 2) {
            for (Tensor* weight : inputs) {
                if (weight != nullptr && weight->GetData() != nullptr && RestoreMulWeight(&def, weight) != 0) {
                    QXLOGE("restore the 8-bit weight of OpMul failed");
                    return nullptr;
                }
            }
        }
        op = new MulFp32(inputs, outputs, def, ctx, desc);
    } else {
        op = BuildTyped<OpMul>(type, inputs, outputs, def, ctx, desc);
    }
    return FinishCreate(op, inputs, outputs, "OpMul InferShape Failed", "OpMul Init Failed");
}

OpBase* RealDivCreat(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                     const OpDesc& desc) {
    // Refuses a missing first input without a log line, unlike Add, Sub and Mul.
    if (inputs.empty() || inputs[0] == nullptr) {
        return nullptr;
    }
    const int type = inputs[0]->GetDataType();
    OpBase* op = type == DataType_DT_FLOAT ? new RealDivFp32(inputs, outputs, def, ctx, desc)
                                           : BuildTyped<OpRealDiv>(type, inputs, outputs, def, ctx, desc);
    return FinishCreate(op, inputs, outputs, "OpRealDiv InferShape Failed", "OpRealDiv Init Failed");
}

OpBase* PowCreat(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                 const OpDesc& desc) {
    if (inputs.empty() || inputs[0] == nullptr) {
        return nullptr;
    }
    const int type = inputs[0]->GetDataType();
    OpBase* op = nullptr;
    // Pow has its own switch because it covers fewer types than BuildTyped, and float uses the
    // plain template since BinaryKind has no power operation. An unsupported type returns here and
    // does not reach FinishCreate.
    switch (type) {
        case DataType_DT_FLOAT:
            op = new OpPow<float>(inputs, outputs, def, ctx, desc);
            break;
        case DataType_DT_INT32:
            op = new OpPow<int>(inputs, outputs, def, ctx, desc);
            break;
        case DataType_DT_UINT32:
            op = new OpPow<unsigned int>(inputs, outputs, def, ctx, desc);
            break;
        default:
            QXLOGE("Unsupported dataType: %d", type);
            return nullptr;
    }
    return FinishCreate(op, inputs, outputs, "OpPow InferShape Failed", "OpPow Init Failed");
}

namespace {

// Takes ownership of op: if TransInput fails, the operator is deleted here, otherwise it is handed
// to FinishCreate. The operator was constructed with the original inputs, while FinishCreate
// receives the transformed list.
OpBase* CreateBias(OpBase* op, const List& inputs, const List& outputs, const char* inferFailed,
                   const char* initFailed) {
    if (op == nullptr) {
        return nullptr;
    }
    List list = inputs;
    // Lives until after FinishCreate has returned, so shape inference and Init can still read the
    // copies.
    Temporaries temps;
    if (TransInput(inputs, &list, &temps.tensors) != 0) {
        QXLOGE("OpBiasAdd TransInput Failed");
        delete op;
        return nullptr;
    }
    return FinishCreate(op, list, outputs, inferFailed, initFailed);
}

}  // namespace

// Adding a float bias is a plain broadcast addition, so it shares the Add kernel and differs only
// in going through CreateBias.
OpBase* CreateFp32BiasAdd(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                          const OpDesc& desc) {
    return CreateBias(new AddFp32(inputs, outputs, def, ctx, desc), inputs, outputs, "AddFp32 InferShape Failed",
                      "AddFp32 init failed");
}

// T must be an integer type, since OpBiasAdd adds through WrapAdd.
template <typename T>
OpBase* CreatBiasAdd(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                     const OpDesc& desc) {
    return CreateBias(new OpBiasAdd<T>(inputs, outputs, def, ctx, desc), inputs, outputs,
                      "OpBiasAdd InferShape Failed", "OpBiasAdd init failed");
}

OpBase* BiasAddCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                      const OpDesc& desc) {
    QXLOGD("create bias add op.");
    if (inputs.empty() || inputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return nullptr;
    }
    // The data tensor in position 0 selects the element type; the type of the bias is not looked
    // at here.
    const int type = inputs[0]->GetDataType();
    switch (type) {
        case DataType_DT_FLOAT:
            return CreateFp32BiasAdd(inputs, outputs, def, ctx, desc);
        case DataType_DT_INT8:
            return CreatBiasAdd<signed char>(inputs, outputs, def, ctx, desc);
        case DataType_DT_INT32:
            return CreatBiasAdd<int>(inputs, outputs, def, ctx, desc);
        case DataType_DT_UINT8:
            return CreatBiasAdd<unsigned char>(inputs, outputs, def, ctx, desc);
        case DataType_DT_UINT32:
            return CreatBiasAdd<unsigned int>(inputs, outputs, def, ctx, desc);
        default:
            QXLOGE("Unsupported dataType: %d", type);
            return nullptr;
    }
}

// Registration happens when these functions are called, not while the program loads, so each must
// run before its operator type is looked up. The creators can be stored this way because they
// share one signature.
void _kCPUOpT_Add() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Add, AddCreat); }
void _kCPUOpT_Sub() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Sub, SubCreate); }
void _kCPUOpT_Mul() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Mul, MulCreate); }
void _kCPUOpT_RealDiv() { OpRegistry::GetInstance()->RegOp(CPU, OpT_RealDiv, RealDivCreat); }
void _kCPUOpT_Pow() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Pow, PowCreat); }
void _kCPUOpT_BiasAdd() { OpRegistry::GetInstance()->RegOp(CPU, OpT_BiasAdd, BiasAddCreate); }

}  // namespace tessaloom::predict
