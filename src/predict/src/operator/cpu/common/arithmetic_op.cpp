/*
 * Computes two-input elementwise operators with broadcasting, splitting the output range over the
 * context's threads. InferShape leaves the rank-extended shapes that Init reads, so it has to run
 * first; Init then copies constant operands, plans the broadcast walk and fixes the task split.
 * Execute checks the tensors against that plan, chooses the operand pointers and calls Calculate,
 * which stores them in the operator and launches the tasks. RunElements gets the operator back
 * through cdata, works out its slice from the task number and writes a part of the output that no
 * other task touches.
 */
#include "predict/src/operator/cpu/common/arithmetic_op.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/compute_strides.h"
#include "predict/src/operator/cpu/common/kernel_threads.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"

namespace tessaloom::predict {

namespace {

std::string ShapeText(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
    std::string text = "( ";
    for (int64_t d : a) {
        text += std::to_string(d) + " ";
    }
    text += ") vs ( ";
    for (int64_t d : b) {
        text += std::to_string(d) + " ";
    }
    return text + ")";
}

// Rank extension of a shorter operand: a 1-D operand goes to the first axis
// of the other with the same extent, anything else gets leading ones.
void ExtendRank(std::vector<int64_t>* shape, const std::vector<int64_t>& other) {
    if (shape->size() >= other.size()) {
        return;
    }
    // With other = {2, 3, 4, 4}, {3} becomes {1, 3, 1, 1}, while {5} matches no axis and falls
    // through to the leading ones, {1, 1, 1, 5}. The first match wins: {4} against {4, 3, 4} lands
    // on axis 0, not on the last axis.
    if (shape->size() == 1) {
        for (size_t i = 0; i < other.size(); ++i) {
            if (other[i] == (*shape)[0]) {
                std::vector<int64_t> extended(other.size(), 1);
                extended[i] = (*shape)[0];
                *shape = extended;
                return;
            }
        }
    }
    shape->insert(shape->begin(), other.size() - shape->size(), 1);
}

// One task's share of the output: taskStride elements from taskId * taskStride, cut at
// elementCount. With 10 elements and 4 tasks the stride is 3, so the tasks compute 3, 3, 3 and 1
// elements.
template <typename T>
int RunElements(void* cdata, int taskId) {
    auto* op = static_cast<OpArithmetic<T>*>(cdata);
    const int64_t start = static_cast<int64_t>(taskId) * op->taskStride;
    const int64_t length = std::min<int64_t>(op->taskStride, op->elementCount - start);
    // Rounding the stride up can leave the last tasks without work: 6 elements on 4 tasks give
    // stride 2, and task 3 starts at 6 with length 0. With 5 elements it starts past the end and
    // the length is -1. Neither is an error.
    if (length == 0) {
        QXLOGE("OpArithmetic Not Calculate!");
        return 0;
    }
    if (length < 0) {
        return 0;
    }
    const T* a = static_cast<const T*>(op->runA);
    const T* b = static_cast<const T*>(op->runB);
    // Only the output pointer is moved to the start of the slice. The operands keep their base
    // pointers because WalkBroadcast hands out operand offsets counted from element 0, but output
    // positions counted from start.
    T* out = static_cast<T*>(op->runOut) + start;
    const std::vector<int64_t>& dims = op->loopShape;
    // InitTileParam leaves loopShape empty when neither operand is broadcast, so both are read
    // with stride 1 at the output's own index.
    if (dims.empty()) {
        op->ElementRow(a + start, 1, b + start, 1, out, length);
        return 0;
    }
    // Broadcast: the operands are read at their own sizes.
    WalkBroadcast(dims, op->loopStridesA, op->loopStridesB, start, length,
                  [&](int64_t offA, int64_t strideA, int64_t offB, int64_t strideB, int64_t done, int64_t n) {
                      op->ElementRow(a + offA, strideA, b + offB, strideB, out + done, n);
                  });
    return 0;
}

}  // namespace

template <typename T>
OpArithmetic<T>::OpArithmetic(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                              const OpDef& def, const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx) {
    name = OpNodeName(&def);
    // threads_ stays unchanged as the upper bound from which Init derives taskNum for the current
    // output size.
    threads_ = KernelThreads(ctx);
    taskNum = threads_;
}

// The fallback row loop, with one virtual ElementCal call per element. A stride of 0 keeps reading
// the same operand element, which is how a broadcast value repeats along a row.
template <typename T>
void OpArithmetic<T>::ElementRow(const T* a, int64_t sa, const T* b, int64_t sb, T* out, int64_t n) {
    for (int64_t j = 0; j < n; ++j) {
        out[j] = ElementCal(a[j * sa], b[j * sb]);
    }
}

template <typename T>
OpArithmetic<T>::~OpArithmetic() {
    FreeTileBuffers();
}

// Deletes only buffers that are owned copies; a borrowed pointer into an input tensor is just
// dropped. Pointers and flags are reset, so a second call does nothing, as happens when ReSize
// frees and Init then frees again.
template <typename T>
void OpArithmetic<T>::FreeTileBuffers() {
    if (ownsA_) {
        delete[] bufA;
    }
    if (ownsB_) {
        delete[] bufB;
    }
    bufA = nullptr;
    bufB = nullptr;
    ownsA_ = false;
    ownsB_ = false;
}

// Sets the output's dims, type and format and keeps the rank-extended shapes for Init. Returns -1
// for wrong counts, types, formats or extents and -2 for a null tensor; the output is written only
// after every check has passed.
template <typename T>
int OpArithmetic<T>::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 2) {
        QXLOGE("The number of input must be %u, nodeName: %s", 2u, name.c_str());
        return -1;
    }
    if (outputs.size() != 1) {
        QXLOGE("The number of output must be %u, nodeName: %s", 1u, name.c_str());
        return -1;
    }
    const Tensor* in0 = inputs[0];
    const Tensor* in1 = inputs[1];
    Tensor* out = outputs[0];
    if (in0 == nullptr || in1 == nullptr || out == nullptr) {
        return -2;
    }
    if (in0->GetDataType() != in1->GetDataType()) {
        QXLOGI("All inputs should have same dataType, %d vs %d, node : %s", static_cast<int>(in0->GetDataType()),
               static_cast<int>(in1->GetDataType()), name.c_str());
        return -1;
    }
    // Formats are compared only between two 4-D operands; with any other rank a difference is
    // accepted and the output's format is chosen at the end.
    if (in0->GetNDim() == 4 && in1->GetNDim() == 4 && in0->GetFormat() != in1->GetFormat()) {
        QXLOGE("All inputs should have same format, %d vs %d, node : %s", static_cast<int>(in0->GetFormat()),
               static_cast<int>(in1->GetFormat()), name.c_str());
        return -1;
    }
    inShape0 = in0->GetDims();
    inShape1 = in1->GetDims();
    // At most one of the two calls changes anything, since only the operand of lower rank is
    // extended. Afterwards both shapes have the same rank, which the loop below relies on when it
    // indexes them together.
    ExtendRank(&inShape0, inShape1);
    ExtendRank(&inShape1, inShape0);
    needBroadcast = inShape0 != inShape1;
    outShape = inShape0;
    if (needBroadcast) {
        // Per axis the extents must be equal or one of them must be 1: {2, 1} with {1, 5} gives
        // {2, 5}, while {2, 3} with {2, 4} is refused. An extent of 1 against 0 gives 0, hence an
        // empty output.
        for (size_t i = 0; i < outShape.size(); ++i) {
            if (inShape0[i] == inShape1[i]) {
                continue;
            }
            if (inShape0[i] == 1) {
                outShape[i] = inShape1[i];
            } else if (inShape1[i] != 1) {
                QXLOGE("shapes of input tensors can not be broadCasted, %s, node: %s",
                       ShapeText(inShape0, inShape1).c_str(), name.c_str());
                return -1;
            }
        }
    }
    out->SetDims(outShape);
    out->SetDataType(in0->GetDataType());
    // The format comes from the operand with the higher original rank, so a 1-D operand does not
    // decide the format of a 4-D result. On equal ranks operand 0 decides.
    out->SetFormat(in0->GetNDim() < in1->GetNDim() ? in1->GetFormat() : in0->GetFormat());
    return 0;
}

// Uses the shapes from InferShape and the needTile flags, so Init sets those flags before calling
// it. The loop vectors are cleared first because a resize may turn a broadcast into a plain run,
// which is recognised by their being empty.
template <typename T>
void OpArithmetic<T>::InitTileParam() {
    inStrides0 = ComputeStrides(inShape0);
    inStrides1 = ComputeStrides(inShape1);
    outStrides = ComputeStrides(outShape);
    loopShape.clear();
    loopStridesA.clear();
    loopStridesB.clear();
    if (!needTileA && !needTileB) {
        return;
    }
    // Axes of extent 1 drop out, and neighbours that both operands walk
    // alike merge, so that rows are as long as the shapes allow.
    for (size_t i = 0; i < outShape.size(); ++i) {
        if (outShape[i] == 1) {
            continue;
        }
        // An axis where the operand has extent 1 gets stride 0, so moving along the output there
        // stays on the same operand element.
        const int64_t a = inShape0[i] == 1 ? 0 : static_cast<int64_t>(inStrides0[i]);
        const int64_t b = inShape1[i] == 1 ? 0 : static_cast<int64_t>(inStrides1[i]);
        // An axis merges into the previous one when, for both operands, one step of the previous
        // axis equals a full pass over this one. {2, 3, 4, 5} with {1, 3, 1, 1} has strides 60,
        // 20, 5, 1 and 0, 1, 0, 0; only the last two axes merge, giving loopShape {2, 3, 20} with
        // strides {60, 20, 1} and {0, 1, 0}.
        if (!loopShape.empty() && loopStridesA.back() == a * outShape[i] && loopStridesB.back() == b * outShape[i]) {
            loopShape.back() *= outShape[i];
            loopStridesA.back() = a;
            loopStridesB.back() = b;
            continue;
        }
        loopShape.push_back(outShape[i]);
        loopStridesA.push_back(a);
        loopStridesB.push_back(b);
    }
    // WalkBroadcast takes dims.size() - 1 as its row axis, so a walk needs at least one axis.
    if (loopShape.empty()) {
        loopShape = {1};
        loopStridesA = {0};
        loopStridesB = {0};
    }
}

// Prepares everything that depends on shapes: element count, task split, broadcast plan and
// constant copies. Returns -2 for missing tensors and -1 for an output that is too large, in both
// cases before any copy is allocated.
template <typename T>
int OpArithmetic<T>::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 2 || outputs.size() != 1 || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    FreeTileBuffers();
    dataType = inputs[0]->GetDataType();
    const std::vector<int64_t> dims = outputs[0]->GetDims();
    int64_t count = 1;
    bool overflow = false;
    for (int64_t d : dims) {
        overflow = __builtin_mul_overflow(count, d, &count) || overflow;
    }
    // A product beyond 64 bits (a model may declare any extents) is refused
    // like any other too large one, unless an extent is 0.
    if (std::find(dims.begin(), dims.end(), 0) != dims.end()) {
        count = 0;
    } else if (overflow) {
        count = -1;
    }
    // An output no allocation of the runtime could hold is refused before
    // anything is prepared for it (this also keeps the count within the
    // 32-bit element loop).
    static_assert(kMaxMallocSize <= INT32_MAX);
    // The limit is in bytes, so the allowed element count shrinks with sizeof(T). A count of -1
    // from the overflow branch is caught by the first test.
    if (count < 0 || static_cast<uint64_t>(count) > kMaxMallocSize / sizeof(T)) {
        QXLOGE("node %s: output of %lld elements is not supported", name.c_str(), static_cast<long long>(count));
        return -1;
    }
    elementCount = static_cast<int32_t>(count);
    // From the context's threads each time: an empty output once must not
    // leave no task for the shapes of a later resize.
    taskNum = std::min(threads_, elementCount);
    // In 64 bits: at the limit the rounding up would pass INT32_MAX.
    taskStride = taskNum > 0 ? static_cast<int32_t>((int64_t{elementCount} + taskNum - 1) / taskNum) : 0;
    needTileA = inShape0 != outShape;
    needTileB = inShape1 != outShape;
    // An input that already has data now is taken as constant: its values are copied below and
    // later runs read the copy, not the tensor. An input without data is looked up again at every
    // Execute.
    constA = inputs[0]->GetData() != nullptr;
    constB = inputs[1]->GetData() != nullptr;
    // No element to compute: no plan, and the extents (maybe huge) are
    // never multiplied.
    if (elementCount == 0) {
        return 0;
    }
    InitTileParam();
    // Constants are copied once, at their own size: the element loop reads
    // a broadcast operand in place instead of a copy tiled to the output.
    if (constA) {
        bufA = CopyConstant(inputs[0], inShape0);
        ownsA_ = true;
    }
    if (constB) {
        bufB = CopyConstant(inputs[1], inShape1);
        ownsB_ = true;
    }
    return 0;
}

// Returns a new array that the caller must own; Init records this in ownsA_ or ownsB_ so that
// FreeTileBuffers deletes it.
template <typename T>
T* OpArithmetic<T>::CopyConstant(const Tensor* tensor, const std::vector<int64_t>& shape) {
    int64_t count = 1;
    for (int64_t d : shape) {
        count *= d;
    }
    // The trailing parentheses zero the array, so if the tensor holds fewer bytes than the shape
    // asks for, the remaining elements are 0 and not indeterminate.
    auto* copy = new T[static_cast<size_t>(count)]();
    // A blocked constant may be larger than its shape: copy only what fits.
    std::memcpy(copy, tensor->GetData(), std::min(static_cast<size_t>(count) * sizeof(T), tensor->GetDataSize()));
    return copy;
}

// Variable operands are fetched again for each run, since their buffer may differ from the
// previous one. These pointers are borrowed: the ownership flags stay false and the destructor
// leaves them alone.
template <typename T>
int OpArithmetic<T>::PrepareOperands(const std::vector<Tensor*>& inputs) {
    if (!constA) {
        bufA = static_cast<T*>(inputs[0]->GetData());
    }
    if (!constB) {
        bufB = static_cast<T*>(inputs[1]->GetData());
    }
    return 0;
}

namespace {

// Wraps like Tensor::GetShapeSize, which it is compared with.
int64_t Product(const std::vector<int64_t>& dims) {
    // Unsigned arithmetic, because overflow of a signed product would be undefined behaviour.
    uint64_t n = 1;
    for (int64_t d : dims) {
        n *= static_cast<uint64_t>(d);
    }
    return static_cast<int64_t>(n);
}

}  // namespace

// Compares element counts and element widths, not the axes: {2, 3} prepared and {3, 2} given
// counts as equal. Constant operands are skipped because the run reads their copies.
template <typename T>
bool OpArithmetic<T>::ShapesAsPrepared(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) const {
    if ((!constA && inputs[0]->GetShapeSize() != Product(inShape0)) ||
        (!constB && inputs[1]->GetShapeSize() != Product(inShape1)) || outputs[0]->GetShapeSize() != elementCount ||
        outputs[0]->ElementByteWidth() != sizeof(T) || (!constA && inputs[0]->ElementByteWidth() != sizeof(T)) ||
        (!constB && inputs[1]->ElementByteWidth() != sizeof(T))) {
        QXLOGE("the tensors of node %s do not have the shapes prepared at Init", name.c_str());
        return false;
    }
    return true;
}

// Launches the tasks over the range Init prepared; the split comes from elementCount and
// taskStride, not from count. Returns -1 when the stored type is not the one of this instance.
template <typename T>
int OpArithmetic<T>::Calculate(const void* a, const void* b, void* out, int64_t count) {
    (void)count;
    // The task functions receive only the operator, so the pointers of this run travel as members
    // and must be set before the launch.
    runA = a;
    runB = b;
    runOut = out;
    FTVMParallelLambda run = nullptr;
    // The task functions read the operator as its own instance: the stored
    // type must be the one T stands for. Every instance computes: an int8 or
    // uint32 operator that built would otherwise fail every run.
    const int own = std::is_same_v<T, float>           ? DataType_DT_FLOAT
                    : std::is_same_v<T, unsigned char> ? DataType_DT_UINT8
                    : std::is_same_v<T, int>           ? DataType_DT_INT32
                    : std::is_same_v<T, signed char>   ? DataType_DT_INT8
                    : std::is_same_v<T, unsigned int>  ? DataType_DT_UINT32
                                                       : -1;
    // A type that differs from T is turned into -1 and ends in the default branch, before a task
    // could cast the operator to the wrong instance.
    switch (dataType == own ? dataType : -1) {
        case DataType_DT_FLOAT:
            run = ArithmeticFp32Run;
            break;
        case DataType_DT_UINT8:
            run = ArithmeticUint8Run;
            break;
        case DataType_DT_INT32:
            run = ArithmeticInt32Run;
            break;
        case DataType_DT_INT8:
        case DataType_DT_UINT32:
            // The lambda captures nothing, so it converts to the plain function pointer that the
            // launch takes.
            run = [](int taskId, TVMParallelGroupEnv*, void* cdata) { return RunElements<T>(cdata, taskId); };
            break;
        default:
            QXLOGE("invalid type for arithmetic op: %d", static_cast<int>(dataType));
            return -1;
    }
    // An empty output has taskNum 0 and succeeds without a launch.
    if (taskNum > 0) {
        LiteBackendParallelLaunch(contextId, run, this, taskNum);
    }
    return 0;
}

// Once PreExecute has succeeded and the tensors are not null, PostExecute runs even if the
// computation was refused. Its error takes precedence; otherwise the result of the computation is
// returned, which stays -1 if nothing ran.
template <typename T>
int OpArithmetic<T>::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 2 || outputs.size() != 1) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    int ret = PreExecute(inputs, outputs, Format_NCHW);
    if (ret != 0) {
        QXLOGE("PreExecute failed: %d", ret);
        return ret;
    }
    if (inputs[0] == nullptr || inputs[1] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    dataType = inputs[0]->GetDataType();
    // The element loop reads the operands as T: a tensor whose type changed
    // since Init, or a missing buffer, would be read out of bounds.
    const bool usable = (inputs[0]->GetData() != nullptr || constA) && (inputs[1]->GetData() != nullptr || constB) &&
                        outputs[0]->GetData() != nullptr && ShapesAsPrepared(inputs, outputs);
    int calc = -1;
    if (!usable) {
        QXLOGE("null pointer dereferencing.");
    } else if (PrepareOperands(inputs) == 0) {
        calc = Calculate(bufA, bufB, outputs[0]->GetData(), elementCount);
    }
    ret = PostExecute(inputs, outputs, Format_NCHW);
    if (ret != 0) {
        QXLOGE("PostExecute failed: %d", ret);
        return ret;
    }
    return calc;
}

// The new shapes must already have gone through InferShape, because Init takes the operand shapes
// from the members and not from the tensors.
template <typename T>
int OpArithmetic<T>::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    FreeTileBuffers();
    return Init(inputs, outputs);
}

// These match the extern template declarations in the header. An operator over another element
// type needs its own line in both places, or it will not link.
template class OpArithmetic<float>;
template class OpArithmetic<unsigned char>;
template class OpArithmetic<signed char>;
template class OpArithmetic<int>;
template class OpArithmetic<unsigned int>;

int TransInput(const std::vector<Tensor*>& inputs, std::vector<Tensor*>* transformed,
               std::vector<Tensor*>* temporaries) {
    if (inputs.size() < 2 || transformed->size() < 2 || inputs[0] == nullptr || inputs[1] == nullptr) {
        return 0;
    }
    Tensor* in0 = inputs[0];
    Tensor* in1 = inputs[1];
    // Only a 1-D operand with several elements is rearranged; a single element broadcasts to any
    // shape as it is.
    if (in1->GetNDim() != 1 || in1->GetElementSize() == 1 || in0->GetNDim() < 4) {
        return 0;
    }
    const auto dims = in0->GetDims();
    int64_t channel;
    if (in0->GetNDim() == 4) {
        channel = in0->Channel();
    } else {
        // Beyond 4-D the channel axis is the last one for NHWC and axis 1 for other formats.
        channel = in0->GetFormat() == Format_NHWC ? dims.back() : dims[1];
    }
    if (channel != in1->GetElementSize()) {
        QXLOGE("inChannel != inputs.at(1)->GetElementSize()");
        return -1;
    }
    const Format format = in0->GetFormat();
    // The explicit dims settle the axis before ExtendRank can guess it: for {8, 8, 4, 4} a bias
    // {8} would otherwise match the batch axis first. The tensor in the transformed list is
    // changed in place.
    if (format == Format_NCHW || format == Format_NC4HW4) {
        Tensor* bias = (*transformed)[1];
        bias->SetDims({1, channel, 1, 1});
        bias->SetFormat(Format_NCHW);
    }
    if (format == Format_NC4HW4) {
        Tensor* bias = (*transformed)[1];
        auto* packed = new Tensor(*bias, false);
        packed->SetFormat(Format_NC4HW4);
        // The 8-bit add reads the operand's quantisation from the copy.
        for (const QuantArg& arg : bias->GetQuantParams()) {
            packed->AddQuantParam(arg);
        }
        // Only read while the operator is created: a constant bias is copied then.
        if (bias->GetData() != nullptr && (packed->MallocData(nullptr) != 0 || NchwToNc4hw4(bias, packed) != 0)) {
            // If packing fails, the copy is dropped and the list keeps the bias as {1, channel, 1,
            // 1} in NCHW; the call still returns 0.
            delete packed;
            return 0;
        }
        (*transformed)[1] = packed;
        temporaries->push_back(packed);
    }
    return 0;
}

}  // namespace tessaloom::predict

// Task entry points with C linkage, chosen by Calculate. cdata must point to the OpArithmetic
// instance of the same element type, since the cast in RunElements cannot check it.
extern "C" int ArithmeticFp32Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return tessaloom::predict::RunElements<float>(cdata, taskId);
}

extern "C" int ArithmeticUint8Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return tessaloom::predict::RunElements<unsigned char>(cdata, taskId);
}

extern "C" int ArithmeticInt32Run(int taskId, TVMParallelGroupEnv*, void* cdata) {
    return tessaloom::predict::RunElements<int>(cdata, taskId);
}
