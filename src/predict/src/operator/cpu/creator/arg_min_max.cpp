/*
 * Picks extreme values or their positions along an axis, and sorts rows to keep their first k
 * entries. For ArgMax and ArgMin, InferShape fixes the output shape from framework type and axis
 * mode, and Execute then chooses between a scan over plain data that yields one winner per line
 * and a partial sort over blocked data that yields k. TopK works on the last dimension, gives
 * values and int32 positions as two outputs, and is built for float and unsigned char. Creators
 * choose the class by input type, and FinishCreate takes over from there.
 */
#include "predict/src/operator/cpu/creator/arg_min_max.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

namespace {

using List = std::vector<Tensor*>;
using Entry = std::pair<float, int32_t>;  // value, position

// Both orders are strict even with NaN values (which sorting needs): a NaN
// ranks below every number, equal values by position.
struct DescendingComparator {
    // Among equal values the later position comes first, so this order is the exact reverse of
    // AscendingComparator. The values 2, NaN, 1 come out as positions 0, 2, 1.
    bool operator()(const Entry& a, const Entry& b) const {
        const bool na = std::isnan(a.first), nb = std::isnan(b.first);
        if (na != nb) {
            return nb;
        }
        if (!na && a.first != b.first) {
            return a.first > b.first;
        }
        return a.second > b.second;
    }
};

// Here NaN comes first and, among equal values, the earlier position. The values 2, NaN, 1 come
// out as positions 1, 2, 0.
struct AscendingComparator {
    bool operator()(const Entry& a, const Entry& b) const {
        const bool na = std::isnan(a.first), nb = std::isnan(b.first);
        if (na != nb) {
            return na;
        }
        if (!na && a.first != b.first) {
            return a.first < b.first;
        }
        return a.second < b.second;
    }
};

// Values only, NaN below every number.
struct DescendingValue {
    // Equal values count as equivalent, and partial_sort does not keep their original order, so
    // which of several equal entries comes first is not defined. Two NaNs compare false both ways,
    // as a strict order requires.
    bool operator()(const Entry& a, const Entry& b) const {
        return std::isnan(b.first) ? !std::isnan(a.first) : a.first > b.first;
    }
};
struct AscendingValue {
    bool operator()(const Entry& a, const Entry& b) const {
        return std::isnan(a.first) ? !std::isnan(b.first) : a.first < b.first;
    }
};

// Multiplies the dims in [from, to). An empty range gives 1, which is right for an axis with
// nothing before or after it; a zero dim gives 0.
int64_t Product(const std::vector<int64_t>& dims, size_t from, size_t to) {
    int64_t n = 1;
    for (size_t i = from; i < to; ++i) {
        n *= dims[i];
    }
    return n;
}

}  // namespace

OpArgMinMax::OpArgMinMax(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                         const OpDesc& desc)
    : OpNC4HW4Base(inputs, outputs, &def, ctx), fmk(def.framework_type()), type(desc.type) {
    name = OpNodeName(&def);
    QXLOGD("buildin ops: %d", type);
    // Attributes are read when the definition and the registered type name the same operator.
    // Otherwise the fields keep their initial values.
    if (def.attr_type() == OpT_ArgMax && type == OpT_ArgMax && def.attr_as_ArgMax() != nullptr) {
        const auto* a = def.attr_as_ArgMax();
        axis = a->axis();
        outMaxValue = a->out_max_value();
        topK = a->top_k();
        axisType = a->axis_type();
    } else if (def.attr_type() == OpT_ArgMin && type == OpT_ArgMin && def.attr_as_ArgMin() != nullptr) {
        const auto* a = def.attr_as_ArgMin();
        axis = a->axis();
        outMaxValue = a->out_max_value();
        topK = a->top_k();
        axisType = a->axis_type();
    }
}

// Framework type 0 removes the axis; type 1 keeps the rank and sets the axis to k, or all dims to
// 1 in axis mode 2. Other combinations fail, so the kernels never see them after a successful
// call.
int OpArgMinMax::InferShape(const List& inputs, const List& outputs) {
    if (inputs.size() != 1) {
        QXLOGE("argmax or argmin should has %d inputs, actual : %zu", 1, inputs.size());
        return -1;
    }
    if (inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    Tensor* in = inputs[0];
    // More than one result per line is handled by the blocked path alone, and Execute selects that
    // path by this format.
    if (fmk == 1 && topK != 1) {
        in->SetFormat(Format_NC4HW4);
    }
    const auto dims = in->GetDims();
    const int rank = static_cast<int>(dims.size());
    // A negative axis counts from the end: -1 with rank 4 is 3.
    const int a = axis < 0 ? axis + rank : axis;
    if (a < 0 || a >= rank) {
        QXLOGE("argmax or argmin axis %d is out of range for rank %d", axis, rank);
        return -1;
    }
    std::vector<int64_t> out;
    if (fmk == 0) {
        out = dims;
        // For dims 2x3x4 and axis 1 the result is 2x4.
        out.erase(out.begin() + a);
    } else if (fmk == 1 && axisType == 1) {
        // The best k of every line, in the blocked layout.
        if (rank != 4 || topK < 1 || topK > dims[static_cast<size_t>(a)]) {
            QXLOGE("argmax or argmin: k %d does not fit axis %d", topK, a);
            return -1;
        }
        out = dims;
        out[static_cast<size_t>(a)] = topK;
    } else if (fmk == 1 && axisType == 2) {
        // The whole tensor is treated as one line, so a single result is stored under the original
        // rank.
        out.assign(dims.size(), 1);
    } else {
        // The kernel would write more entries than such an output holds.
        if (fmk != 1) {
            QXLOGE("invalid fmk for argminmax : %d", fmk);
        } else {
            QXLOGE("argmax or argmin: axis mode %d is not supported", axisType);
        }
        return -1;
    }
    outputs[0]->SetDims(out);
    outputs[0]->SetFormat(in->GetFormat());
    // The kernel writes floats: positions and values alike.
    outputs[0]->SetDataType(DataType_DT_FLOAT);
    return 0;
}

// Treats the tensor as outer x length x inner around the axis. For 2x3x4 and axis 1 that is 2, 3
// and 4: the element at o 1, k 2, j 3 has index (1 * 3 + 2) * 4 + 3 = 23, and its line's result
// goes to 1 * 4 + 3 = 7. In axis mode 2 outer and inner are 1, so the position is an index into
// the flattened tensor.
void ArgMinMaxFp32::ArgMinMaxForComm(const float* in, float* out, const std::vector<int64_t>& dims,
                                     int normAxis) const {
    int64_t outer = 1, length, inner = 1;
    if (axisType == 2) {
        length = Product(dims, 0, dims.size());
    } else {
        outer = Product(dims, 0, static_cast<size_t>(normAxis));
        length = dims[static_cast<size_t>(normAxis)];
        inner = Product(dims, static_cast<size_t>(normAxis) + 1, dims.size());
    }
    const bool isMax = type == OpT_ArgMax;
    for (int64_t o = 0; o < outer; ++o) {
        for (int64_t j = 0; j < inner; ++j) {
            float best = isMax ? -FLT_MAX : FLT_MAX;
            int64_t position = 0;
            for (int64_t k = 0; k < length; ++k) {
                const float x = in[(o * length + k) * inner + j];
                if (isMax) {
                    // The strict comparison keeps the first of equal maxima: 1, 5, 5 gives
                    // position 1.
                    if (best < x) {
                        position = k;
                    }
                    // fmax returns the number when its other argument is NaN, so NaN neither moves
                    // the position nor spoils best: 1, NaN, 3 gives position 2 and value 3.
                    best = std::fmax(x, best);
                } else {
                    if (!(best <= x)) {
                        position = k;
                    }
                    best = std::fmin(x, best);
                }
            }
            // The output is float in both cases. A float represents whole numbers exactly up to
            // 16777216, so larger positions may be rounded.
            out[o * inner + j] = outMaxValue ? best : static_cast<float>(position);
        }
    }
}

// Gathers each line from the blocked data, sorts its best topK entries to the front and writes
// them in order. The channel index stays below the real channel count, so padding lanes are
// neither read nor written.
void ArgMinMaxFp32::ArgMinMaxForNC4HW(const float* in, float* out, const std::vector<int64_t>& dims,
                                      int normAxis) const {
    const int64_t n = dims[0], c = dims[1], h = dims[2], w = dims[3];
    const int64_t c4 = (c + 3) / 4;
    std::vector<int64_t> outDims = dims;
    outDims[static_cast<size_t>(normAxis)] = topK;
    // The output needs its own block count, since topK replaces the channel count when the axis is
    // 1: 6 channels make 2 blocks, but topK 2 makes 1.
    const int64_t oc4 = (outDims[1] + 3) / 4;
    // Channel ch sits in block ch / 4 at lane ch % 4. With 6 channels and a 2x2 plane, batch 0,
    // channel 5, y 1, x 0 gives ((0 + 1) * 4 + 2) * 4 + 1 = 25.
    auto inIndex = [&](int64_t b, int64_t ch, int64_t y, int64_t x) {
        return ((b * c4 + ch / 4) * h * w + y * w + x) * 4 + ch % 4;
    };
    auto outIndex = [&](int64_t b, int64_t ch, int64_t y, int64_t x) {
        return ((b * oc4 + ch / 4) * outDims[2] * outDims[3] + y * outDims[3] + x) * 4 + ch % 4;
    };
    const bool isMax = type == OpT_ArgMax;
    const int64_t length = dims[static_cast<size_t>(normAxis)];
    std::vector<Entry> line(static_cast<size_t>(length));
    int64_t idx[4];
    // Every line along the axis: the other three indices run over their extents.
    for (idx[0] = 0; idx[0] < (normAxis == 0 ? 1 : n); ++idx[0]) {
        for (idx[1] = 0; idx[1] < (normAxis == 1 ? 1 : c); ++idx[1]) {
            for (idx[2] = 0; idx[2] < (normAxis == 2 ? 1 : h); ++idx[2]) {
                for (idx[3] = 0; idx[3] < (normAxis == 3 ? 1 : w); ++idx[3]) {
                    int64_t at[4] = {idx[0], idx[1], idx[2], idx[3]};
                    for (int64_t p = 0; p < length; ++p) {
                        at[normAxis] = p;
                        // The position travels with the value, since sorting loses the place in
                        // the line. The buffer is shared by all lines and refilled completely for
                        // each.
                        line[static_cast<size_t>(p)] = {in[inIndex(at[0], at[1], at[2], at[3])],
                                                        static_cast<int32_t>(p)};
                    }
                    if (isMax) {
                        // Only the first topK entries end up in order. For 3, 9, 5 and topK 2 the
                        // front holds 9 and 5, written as such or as positions 1 and 2.
                        std::partial_sort(line.begin(), line.begin() + topK, line.end(), DescendingValue());
                    } else {
                        std::partial_sort(line.begin(), line.begin() + topK, line.end(), AscendingValue());
                    }
                    for (int64_t t = 0; t < topK; ++t) {
                        at[normAxis] = t;
                        const Entry& e = line[static_cast<size_t>(t)];
                        out[outIndex(at[0], at[1], at[2], at[3])] = outMaxValue ? e.first : static_cast<float>(e.second);
                    }
                }
            }
        }
    }
}

// Returns at once for null tensors. After PreExecute failures go through status, so that
// PostExecute runs with the same layout.
int ArgMinMaxFp32::Execute(const List& inputs, const List& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    const auto dims = inputs[0]->GetDims();
    const int rank = static_cast<int>(dims.size());
    const int normAxis = axis < 0 ? axis + rank : axis;
    // Read before PreExecute, which may convert the tensor and so hide the layout it came with.
    const int layout = inputs[0]->GetFormat();
    const bool blocked = layout == Format_NC4HW4 && axisType == 1;
    // The other paths read plain data: a blocked tensor is unpacked first.
    const int work = blocked ? Format_NC4HW4 : Format_NCHW;
    PreExecute(inputs, outputs, work);
    const auto* in = static_cast<const float*>(inputs[0]->GetData());
    auto* out = static_cast<float*>(outputs[0]->GetData());
    int status = 0;
    int64_t lines = 1;
    if (axisType != 2 && normAxis >= 0 && normAxis < rank) {
        // Number of results the plain scan writes: 24 elements with an axis of 3 give 8. Taking at
        // least 1 avoids dividing by zero for an empty axis.
        lines = Product(dims, 0, dims.size()) / std::max<int64_t>(dims[static_cast<size_t>(normAxis)], 1);
    }
    const int64_t needed = blocked ? outputs[0]->GetElementSize() : lines;
    // The order of these tests matters: normAxis is known to be in range before it indexes dims in
    // the last one.
    if (in == nullptr || out == nullptr || normAxis < 0 || normAxis >= rank ||
        inputs[0]->GetDataType() != DataType_DT_FLOAT || outputs[0]->ElementByteWidth() != sizeof(float) ||
        outputs[0]->GetElementSize() < needed || (blocked && (rank != 4 || topK > dims[static_cast<size_t>(normAxis)]))) {
        QXLOGE("argmax or argmin tensors do not fit the operator");
        status = -1;
    } else if (blocked) {
        ArgMinMaxForNC4HW(in, out, dims, normAxis);
    } else {
        ArgMinMaxForComm(in, out, dims, normAxis);
    }
    PostExecute(inputs, outputs, work);
    return status;
}

template <typename T>
OpTopK<T>::OpTopK(const List&, const List&, const OpDef& def, const InnerContext*, const OpDesc&)
    : OpNC4HW4Base({}, {}, nullptr, nullptr) {
    name = OpNodeName(&def);
    if (def.attr_type() == OpT_TopK && def.attr_as_TopK() != nullptr) {
        k = def.attr_as_TopK()->k();
        sorted = def.attr_as_TopK()->sorted();
    }
}

template <typename T>
int OpTopK<T>::InferShape(const List& inputs, const List& outputs) {
    if (inputs.size() != 1) {
        QXLOGE("OpTopK should has %d inputs, actual : %zu", 1, inputs.size());
        return -1;
    }
    if (inputs[0] == nullptr || outputs.size() < 2 || outputs[0] == nullptr || outputs[1] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    auto dims = inputs[0]->GetDims();
    // A k larger than the last dimension is allowed, as Execute fills the surplus; k 0 gives empty
    // outputs.
    if (dims.empty() || k < 0) {
        QXLOGE("OpTopK needs a k of 0 or more on an input with dims");
        return -1;
    }
    // For dims 2x5 and k 3 both outputs are 2x3. The first holds values in the input's type, the
    // second positions.
    dims.back() = k;
    for (int i = 0; i < 2; ++i) {
        outputs[static_cast<size_t>(i)]->SetDims(dims);
        outputs[static_cast<size_t>(i)]->SetFormat(inputs[0]->GetFormat());
    }
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    outputs[1]->SetDataType(DataType_DT_INT32);
    return 0;
}

template <typename T>
int OpTopK<T>::Execute(const List& inputs, const List& outputs) {
    if (inputs.empty() || outputs.size() < 2 || inputs[0] == nullptr || outputs[0] == nullptr ||
        outputs[1] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    const auto dims = inputs[0]->GetDims();
    if (dims.empty()) {
        return -1;
    }
    const int64_t n = dims.back();
    // All dims but the last are merged into rows; a one-dimensional input has one row.
    const int64_t rows = Product(dims, 0, dims.size() - 1);
    const auto* in = static_cast<const T*>(inputs[0]->GetData());
    auto* values = static_cast<T*>(outputs[0]->GetData());
    auto* positions = static_cast<int32_t*>(outputs[1]->GetData());
    // Sizes and byte widths are checked together, because the loops below write rows * k entries
    // of T and of int32_t through raw pointers.
    if (in == nullptr || values == nullptr || positions == nullptr || inputs[0]->GetShapeSize() < rows * n ||
        outputs[0]->GetShapeSize() < rows * k || outputs[1]->GetShapeSize() < rows * k ||
        outputs[0]->ElementByteWidth() != sizeof(T) || outputs[1]->ElementByteWidth() != sizeof(int32_t)) {
        QXLOGE("OpTopK tensors do not hold the shapes prepared at creation");
        return -1;
    }
    std::vector<Entry> line(static_cast<size_t>(n));
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t p = 0; p < n; ++p) {
            // Values are compared as float. An unsigned char converts to float and back without
            // loss, so both types can share the comparators.
            line[static_cast<size_t>(p)] = {static_cast<float>(in[r * n + p]), static_cast<int32_t>(p)};
        }
        if (sorted) {
            std::sort(line.begin(), line.end(), DescendingComparator());
        } else {
            std::sort(line.begin(), line.end(), AscendingComparator());
        }
        for (int64_t j = 0; j < k; ++j) {
            // Places beyond the row's length get value 0 and position 0. A row 4, 7 in descending
            // order with k 3 gives values 7, 4, 0 and positions 1, 0, 0, so a reader must know the
            // row length to tell filler from a real position 0.
            const bool present = j < n;
            values[r * k + j] = present ? static_cast<T>(line[static_cast<size_t>(j)].first) : T(0);
            positions[r * k + j] = present ? line[static_cast<size_t>(j)].second : 0;
        }
    }
    return 0;
}

// The member definitions are in a source file, so other files can link just the types listed here.
// Another element type needs a line here and a branch in TopKCreate.
template class OpTopK<float>;
template class OpTopK<unsigned char>;

// Does not look at the input type itself; ArgMinMaxCreate does that before calling.
OpBase* CreateFp32ArgMinMax(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                            const OpDesc& desc) {
    return FinishCreate(new ArgMinMaxFp32(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "ArgMaxFp32 InferShape Failed", "ArgMaxFp32 init failed");
}

OpBase* ArgMinMaxCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                        const OpDesc& desc) {
    if (inputs.empty() || inputs[0] == nullptr || inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    QXLOGD("create fp32 argMax op.");
    return CreateFp32ArgMinMax(inputs, outputs, def, ctx, desc);
}

template <typename T>
OpBase* CreateTopK(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                   const OpDesc& desc) {
    return FinishCreate(new OpTopK<T>(inputs, outputs, def, ctx, desc), inputs, outputs, "OpTopK InferShape Failed",
                        "OpTopK Init Failed");
}

OpBase* TopKCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                   const OpDesc& desc) {
    // A missing tensor is mapped to the undefined type, so it takes the same logged refusal as an
    // unsupported one.
    const int type = inputs.empty() || inputs[0] == nullptr ? DataType_DT_UNDEFINED : inputs[0]->GetDataType();
    if (type == DataType_DT_FLOAT) {
        return CreateTopK<float>(inputs, outputs, def, ctx, desc);
    }
    if (type == DataType_DT_UINT8) {
        return CreateTopK<unsigned char>(inputs, outputs, def, ctx, desc);
    }
    QXLOGE("Unsupported dataType: %d", type);
    return nullptr;
}

// ArgMax and ArgMin share one creator. The kernel tells them apart by desc.type, which its
// constructor stores and which decides the direction of the search.
void _kCPUOpT_ArgMax() { OpRegistry::GetInstance()->RegOp(CPU, OpT_ArgMax, ArgMinMaxCreate); }
void _kCPUOpT_ArgMin() { OpRegistry::GetInstance()->RegOp(CPU, OpT_ArgMin, ArgMinMaxCreate); }
void _kCPUOpT_TopK() { OpRegistry::GetInstance()->RegOp(CPU, OpT_TopK, TopKCreate); }

}  // namespace tessaloom::predict
