/*
 * Reduces a tensor over chosen axes, or over all its elements when no axes are given. ReduceCreate
 * picks the element type from the first input and builds the matching OpReduce, whose constructor
 * stores the axes and mode that the later steps share. InferShape derives the output's dims, and
 * Execute then picks one of three routes between PreExecute and PostExecute. The whole-tensor and
 * per-axis routes both apply the mode through ReduceLine, while a byte mean over the last two of
 * four axes has its own loop.
 */
#include "predict/src/operator/cpu/creator/reduce.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/arithmetic_ops.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

namespace {

// An empty list gives 1, so a tensor without dimensions counts as one element, and a zero extent
// makes the product 0.
int64_t Product(const std::vector<int64_t>& dims) {
    int64_t n = 1;
    for (int64_t d : dims) {
        n *= d;
    }
    return n;
}

// Types other than float and int fall through to uint8, which fits only because the class is
// instantiated for just three types. Execute compares the result with the tensors' types before it
// casts their buffers.
template <typename T>
constexpr DataType TypeOf() {
    return std::is_same_v<T, float> ? DataType_DT_FLOAT : std::is_same_v<T, int> ? DataType_DT_INT32 : DataType_DT_UINT8;
}

}  // namespace

// If the definition carries no Reduce attribute, mode keeps its default of 7, which Execute
// refuses, and axes stays empty.
template <typename T>
OpReduce<T>::OpReduce(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                      const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx) {
    QXLOGD("buildin ops: OpReduce");
    name = OpNodeName(&def);
    if (def.attr_type() == OpT_Reduce && def.attr_as_Reduce() != nullptr) {
        const auto* attr = def.attr_as_Reduce();
        keepDims = attr->keep_dims() != 0;
        if (attr->axes() != nullptr) {
            axes.assign(attr->axes()->begin(), attr->axes()->end());
        }
        mode = static_cast<int8_t>(attr->mode());
    }
}

// Negative axes count from the end, so -1 at rank 4 becomes 3. Order and duplicates are kept. On
// failure the list holds only the axes before the bad one, and so is shorter than axes.
template <typename T>
bool OpReduce<T>::NormalisedAxes(int rank, std::vector<int32_t>* normalised) const {
    normalised->clear();
    for (int32_t a : axes) {
        const int32_t n = a < 0 ? a + rank : a;
        if (n < 0 || n >= rank) {
            return false;
        }
        normalised->push_back(n);
    }
    return true;
}

template <typename T>
int OpReduce<T>::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        return -2;
    }
    const auto dims = inputs[0]->GetDims();
    std::vector<int32_t> normalised;
    // An axis outside the rank names no dimension to reduce.
    if (!NormalisedAxes(static_cast<int>(dims.size()), &normalised)) {
        QXLOGE("reduce axis out of range for rank %zu, node: %s", dims.size(), name.c_str());
        return -1;
    }
    std::vector<int64_t> out;
    // With no axes the output has no dims, whatever keepDims says. Otherwise {2, 3, 4} reduced
    // over axis 1 becomes {2, 1, 4} with keepDims and {2, 4} without. An axis listed twice is
    // still dropped only once.
    if (!normalised.empty()) {
        for (size_t i = 0; i < dims.size(); ++i) {
            bool reduced = false;
            for (int32_t a : normalised) {
                reduced = reduced || a == static_cast<int32_t>(i);
            }
            if (!reduced) {
                out.push_back(dims[i]);
            } else if (keepDims) {
                out.push_back(1);
            }
        }
    }
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDims(out);
    return 0;
}

// The values read are data[0], data[stride] and so on up to n of them; the caller makes sure they
// lie inside the buffer.
template <typename T>
T OpReduce<T>::ReduceLine(const T* data, int64_t n, int64_t stride) const {
    switch (mode) {
        case kReduceMean: {
            if constexpr (std::is_floating_point_v<T>) {
                T sum = 0;
                for (int64_t i = 0; i < n; ++i) {
                    sum += data[i * stride];
                }
                // An empty line divides zero by zero here and gives NaN, while the integer
                // branches return 0 because integer division by zero is undefined.
                return sum / static_cast<T>(n);
            } else if constexpr (std::is_same_v<T, int>) {
                int sum = 0;
                for (int64_t i = 0; i < n; ++i) {
                    sum = WrapAdd(sum, data[i * stride]);
                }
                // The quotient is cut towards zero, so a sum of -7 over 2 values gives -3.
                return n > 0 ? static_cast<int>(sum / n) : 0;
            } else {
                // Bytes are added in a wide integer before the division.
                uint64_t sum = 0;
                for (int64_t i = 0; i < n; ++i) {
                    sum += data[i * stride];
                }
                // Bytes 200 and 100 add up to 300 and give 150; an eight-bit sum would already
                // have lost the 256. The fraction is dropped, so the mean of 1 and 2 is 1.
                return n > 0 ? static_cast<T>(sum / static_cast<uint64_t>(n)) : T(0);
            }
        }
        case kReduceSum: {
            // The sum is kept in the element type itself, so a byte sum has only eight bits,
            // unlike the byte mean above.
            T sum = 0;
            for (int64_t i = 0; i < n; ++i) {
                if constexpr (std::is_floating_point_v<T>) {
                    sum += data[i * stride];
                } else {
                    sum = WrapAdd(sum, data[i * stride]);
                }
            }
            return sum;
        }
        case kReduceProd: {
            T prod = 1;
            for (int64_t i = 0; i < n; ++i) {
                if constexpr (std::is_floating_point_v<T>) {
                    prod *= data[i * stride];
                } else {
                    prod = WrapMul(prod, data[i * stride]);
                }
            }
            return prod;
        }
        case kReduceMax:
        case kReduceMax2: {
            // Starts from the first value and not from zero, so a line of negatives such as -5, -2
            // gives -2. The test on n keeps an empty line from being read.
            T best = n > 0 ? data[0] : T(0);
            for (int64_t i = 1; i < n; ++i) {
                best = data[i * stride] > best ? data[i * stride] : best;
            }
            return best;
        }
        case kReduceMin: {
            T best = n > 0 ? data[0] : T(0);
            for (int64_t i = 1; i < n; ++i) {
                best = data[i * stride] < best ? data[i * stride] : best;
            }
            return best;
        }
        // This is the logical all, reached for kReduceAll because Execute refuses modes outside 0
        // to 6. It stops at the first zero, and an empty line gives 1.
        default: {
            for (int64_t i = 0; i < n; ++i) {
                if (data[i * stride] == T(0)) {
                    return T(0);
                }
            }
            return T(1);
        }
    }
}

// Treats the tensor as one flat line of n neighbouring values, so its dims play no part.
template <typename T>
void OpReduce<T>::ReduceAll(const T* data, int64_t n, T* out) const {
    *out = ReduceLine(data, n, 1);
}

// Reduces one axis per pass, feeding each result to the next. It works on a copy, so the input
// stays unchanged, and dims is taken by value because it shrinks along the way. An integer mean is
// cut once per pass: rows {1, 2} and {2, 3} over axes 1 then 0 give 1 and 2, then 1, though the
// overall mean is 2.
template <typename T>
void OpReduce<T>::ReduceByAxis(const T* data, std::vector<int64_t> dims, T* out) const {
    std::vector<int32_t> normalised;
    NormalisedAxes(static_cast<int>(dims.size()), &normalised);
    std::vector<T> work(data, data + Product(dims));
    for (int32_t a : normalised) {
        // The data is seen as outer blocks of len rows with inner values each. For {2, 3, 4} and
        // axis 1 that is outer 2, len 3, inner 4, so the line for o = 1, i = 2 starts at 14, reads
        // 14, 18 and 22, and fills slot 6.
        int64_t outer = 1, inner = 1;
        for (int32_t i = 0; i < a; ++i) {
            outer *= dims[static_cast<size_t>(i)];
        }
        for (size_t i = static_cast<size_t>(a) + 1; i < dims.size(); ++i) {
            inner *= dims[i];
        }
        const int64_t len = dims[static_cast<size_t>(a)];
        std::vector<T> next(static_cast<size_t>(outer * inner));
        for (int64_t o = 0; o < outer; ++o) {
            for (int64_t i = 0; i < inner; ++i) {
                next[static_cast<size_t>(o * inner + i)] = ReduceLine(work.data() + o * len * inner + i, len, inner);
            }
        }
        // The reduced axis stays as an extent of 1 and isn't removed, so the remaining axis
        // numbers still point at the right dimensions. A repeated axis then just reduces lines of
        // one value.
        dims[static_cast<size_t>(a)] = 1;
        work.swap(next);
    }
    if (!work.empty()) {
        // Writes as many values as the dims multiply to with each reduced axis set to 1, which is
        // the count Execute has checked the output against.
        std::memcpy(out, work.data(), work.size() * sizeof(T));
    }
}

// Returns false without touching out when the case doesn't fit, and Execute then uses
// ReduceByAxis. The axes are compared as given, so {-2, -1} or {3, 2} take the general route.
template <typename T>
bool OpReduce<T>::SpatialByteMean(const Tensor* input, T* out) const {
    if constexpr (!std::is_same_v<T, unsigned char>) {
        return false;
    } else {
        if (mode != kReduceMean || input->GetNDim() != 4 || axes.size() != 2 || axes[0] != 2 || axes[1] != 3) {
            return false;
        }
        const auto dims = input->GetDims();
        const int64_t planes = dims[0] * dims[1];
        const int64_t hw = dims[2] * dims[3];
        const auto* data = static_cast<const uint8_t*>(input->GetData());
        for (int64_t p = 0; p < planes; ++p) {
            // An empty plane gets 0, which also avoids dividing by zero below.
            if (hw < 1) {
                out[p] = 0;
                continue;
            }
            uint64_t sum = 0;
            for (int64_t k = 0; k < hw; ++k) {
                sum += data[p * hw + k];
            }
            const float mean = static_cast<float>(sum) * (1.0f / static_cast<float>(hw));
            // Rounds to the nearest value, unlike ReduceLine, which drops the fraction: a plane
            // holding 1 and 2 gives 2 here and would give 1 there.
            out[p] = static_cast<uint8_t>(static_cast<int64_t>(std::round(mean)));
        }
        return true;
    }
}

template <typename T>
int OpReduce<T>::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    if (PreExecute(inputs, outputs, Format_NCHW) != 0) {
        QXLOGE("PreExecute failed.");
        return -1;
    }
    // From here on errors are kept in status and not returned at once, so that PostExecute still
    // follows the successful PreExecute. Dims and data pointers are read only after PreExecute.
    int status = 0;
    const auto dims = inputs[0]->GetDims();
    const int64_t n = Product(dims);
    const T* data = static_cast<const T*>(inputs[0]->GetData());
    T* out = static_cast<T*>(outputs[0]->GetData());
    std::vector<int32_t> normalised;
    // The number of values the reduction will write: 1 without axes, or 2 * 1 * 4 = 8 for {2, 3,
    // 4} over axis 1. Keeping the reduced dims or not makes no difference to it.
    int64_t expected = 1;
    // A false result isn't reported here; the size comparison with axes further down catches it,
    // since a bad axis leaves the list short.
    if (NormalisedAxes(static_cast<int>(dims.size()), &normalised) && !normalised.empty()) {
        std::vector<int64_t> reduced = dims;
        for (int32_t a : normalised) {
            reduced[static_cast<size_t>(a)] = 1;
        }
        expected = Product(reduced);
    }
    if (mode < 0 || mode > 6) {
        QXLOGE("Not support this kind of reduce mode.");
        status = -1;
    } else if (data == nullptr || out == nullptr || inputs[0]->GetDataType() != TypeOf<T>() ||
               outputs[0]->GetDataType() != TypeOf<T>() || outputs[0]->GetShapeSize() < expected ||
               normalised.size() != axes.size()) {
        // The input is read as the operator's type and the output must take every value.
        QXLOGE("reduce tensors do not match the operator, node: %s", name.c_str());
        status = -1;
    } else if (normalised.empty()) {
        ReduceAll(data, n, out);
    } else if (!SpatialByteMean(inputs[0], out)) {
        ReduceByAxis(data, dims, out);
    }
    const int post = PostExecute(inputs, outputs, Format_NCHW);
    if (post != 0) {
        QXLOGE("PostExecute failed");
        return post;
    }
    return status;
}

// The method bodies are in this source file, so other files can link only against the types named
// here. A new type also needs a case in ReduceCreate and an answer in TypeOf.
template class OpReduce<float>;
template class OpReduce<int>;
template class OpReduce<unsigned char>;

template <typename T>
OpBase* CreateReduce(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc) {
    return FinishCreate(new OpReduce<T>(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "OpReduce InferShape Failed", "OpReduce init failed");
}

OpBase* ReduceCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc) {
    // A missing first input is given the undefined type, so it ends in the default case and yields
    // a null operator.
    const int type = inputs.empty() || inputs[0] == nullptr ? DataType_DT_UNDEFINED : inputs[0]->GetDataType();
    switch (type) {
        case DataType_DT_FLOAT:
            return CreateReduce<float>(inputs, outputs, def, ctx, desc);
        case DataType_DT_INT32:
            return CreateReduce<int>(inputs, outputs, def, ctx, desc);
        case DataType_DT_UINT8:
            return CreateReduce<unsigned char>(inputs, outputs, def, ctx, desc);
        default:
            QXLOGE("Not support this data type %d now", type);
            return nullptr;
    }
}

void _kCPUOpT_Reduce() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Reduce, ReduceCreate); }

}  // namespace tessaloom::predict
