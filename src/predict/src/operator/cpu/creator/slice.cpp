// Slice: a block of begin and size per axis, from the attribute table or
// from two further inputs; and the copy engine it shares with StridedSlice.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"
#include "predict/src/operator/cpu/creator/base_slice.h"

namespace tessaloom::predict {

// Counts the indices first, first + step, and so on that come before last, which is itself
// excluded. The division rounds up: first 1, last 8, step 3 gives (7 + 2) / 3 = 3, for the indices
// 1, 4 and 7. A range that runs against its step counts as 0.
int64_t OpBaseSlice::StepCount(int64_t first, int64_t last, int64_t step) {
    if (step > 0) {
        return last > first ? (last - first + step - 1) / step : 0;
    }
    // Both operands are made positive before dividing, so the rounding matches the forward case:
    // first 7, last 0, step -3 gives (7 + 3 - 1) / 3 = 3, for 7, 4 and 1.
    if (step < 0) {
        return first > last ? (first - last - step - 1) / -step : 0;
    }
    // A step of 0 gives an empty range rather than a division by zero.
    return 0;
}

// Copies the block described by the members begin, end and stride, which the caller must have
// filled with one entry per axis. The result is packed in row-major order, last axis fastest. The
// output's dims are neither read nor set here; only its type and its byte capacity matter. Null
// tensors or buffers give -2, lists or ranges that do not fit give -1.
int OpBaseSlice::DoSlice(const Tensor* input, const std::vector<int64_t>& dims, Tensor* output) {
    if (output == nullptr) {
        return -2;
    }
    const size_t rank = dims.size();
    // The lower bound also protects the rank - 1 subscripts below, which would wrap around for an
    // empty dim list.
    if (rank < 1 || rank > 8) {
        QXLOGE("Slice Op only support %d-%dD, node : %s", 1, 8, name.c_str());
        return -1;
    }
    // Elements are moved as raw bytes with no conversion, so input and output must have the same
    // element width. A width of 0 stands for a type that is not supported.
    const size_t width = MovedWidth(output->GetDataType());
    if (width == 0 || input == nullptr || input->ElementByteWidth() != width) {
        QXLOGE("Unsupported dataType: %d", static_cast<int>(output->GetDataType()));
        return -1;
    }
    if (begin.size() != rank || end.size() != rank || stride.size() != rank) {
        QXLOGE("Slice lists do not match the input's %zu dims, node : %s", rank, name.c_str());
        return -1;
    }
    std::vector<int64_t> count(rank), inStride(rank, 1);
    // Row-major strides in elements: dims {2, 3, 4} give {12, 4, 1}. The loop starts at the axis
    // before the last, whose stride is already 1, and does nothing for rank 1.
    for (size_t i = rank - 1; i-- > 0;) {
        inStride[i] = inStride[i + 1] * dims[i + 1];
    }
    int64_t total = 1;
    for (size_t i = 0; i < rank; ++i) {
        count[i] = StepCount(begin[i], end[i], stride[i]);
        // The indices move in one direction, so checking the two ends covers those between. An
        // empty axis is not checked, since nothing is read from it.
        if (count[i] > 0) {
            // First and last index taken must lie inside the axis.
            const int64_t lastIndex = begin[i] + (count[i] - 1) * stride[i];
            if (begin[i] < 0 || begin[i] >= dims[i] || lastIndex < 0 || lastIndex >= dims[i]) {
                QXLOGE("Slice range of axis %zu is outside the input, node : %s", i, name.c_str());
                return -1;
            }
        }
        total *= count[i];
    }
    // One empty axis empties the whole slice. Returning before the buffer check lets an empty
    // result succeed without any data behind it.
    if (total == 0) {
        return 0;
    }
    if (!HoldsBytes(input, static_cast<size_t>(DimProduct(dims)) * width) ||
        !HoldsBytes(output, static_cast<size_t>(total) * width)) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    const auto* src = static_cast<const uint8_t*>(input->GetData());
    auto* dst = static_cast<uint8_t*>(output->GetData());
    std::vector<int64_t> idx(rank, 0);
    // base is the element offset of the current run's first element. It starts at the corner named
    // by begin and is then moved step by step instead of being recomputed from idx.
    int64_t base = 0;
    for (size_t i = 0; i < rank; ++i) {
        base += begin[i] * inStride[i];
    }
    const int64_t run = count[rank - 1];
    // Distance in bytes between neighbours taken on the last axis; it is negative when that axis
    // is walked backwards.
    const int64_t runStep = stride[rank - 1] * inStride[rank - 1] * static_cast<int64_t>(width);
    const auto w = static_cast<int64_t>(width);
    for (int64_t written = 0; written < total; written += run) {
        const uint8_t* p = src + base * w;
        // Neighbours that touch in memory are copied as one block. Any other step, including -1,
        // goes element by element.
        if (runStep == w) {
            std::memcpy(dst, p, static_cast<size_t>(run * w));
            dst += run * w;
        } else {
            for (int64_t k = 0; k < run; ++k) {
                std::memcpy(dst, p + k * runStep, width);
                dst += width;
            }
        }
        // Works like an odometer over the outer axes, the innermost of them first. An axis with
        // steps left stops the carry. One that has run out has been advanced count[a] times, so
        // taking off stride * inStride * idx[a] brings base back to that axis's start before the
        // next axis moves. With rank 1 there is no outer axis and a single run does it all.
        for (size_t a = rank - 1; a-- > 0;) {
            base += stride[a] * inStride[a];
            if (++idx[a] < count[a]) {
                break;
            }
            base -= stride[a] * inStride[a] * idx[a];
            idx[a] = 0;
        }
    }
    return 0;
}

// Settle works out the range twice, once for the shape and again in Execute, because begin and
// size may come from inputs whose values are only known at run time.
class OpSlice : public OpBaseSlice {
public:
    OpSlice(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
            const InnerContext* context)
        : OpBaseSlice(inputs, outputs, &opDef, context), fmk(opDef.framework_type()), ctx(context) {
        QXLOGD("buildin ops: OpSlice");
        name = OpNodeName(&opDef);
        const Slice* attr = opDef.attr_as_Slice();
        if (attr != nullptr) {
            hasAttr = true;
            if (attr->begin() != nullptr) {
                beginAttr.assign(attr->begin()->begin(), attr->begin()->end());
            }
            if (attr->size() != nullptr) {
                sizeAttr.assign(attr->size()->begin(), attr->size()->end());
            }
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (outputs.size() != 1) {
            QXLOGE("The number of output for slice must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (inputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            return -2;
        }
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        std::vector<int64_t> outDims = dims;
        const bool fromInputs = UsesInputs(inputs);
        // When begin and size inputs have no data yet, the output provisionally takes the input's
        // full dims. That is the largest a slice can be, and Execute narrows it later.
        if (!fromInputs || AllHoldData({inputs[1], inputs[2]})) {
            const int ret = Settle(inputs, &outDims);
            if (ret != 0) {
                return ret;
            }
        }
        outputs[0]->SetDims(outDims);
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        outputs[0]->SetFormat(dims.size() == 4 ? inputs[0]->GetFormat() : Format_NCHW);
        // If everything the slice reads already holds data, the result is folded during shape
        // inference. With attribute lists only input 0 counts, as the other inputs are not read.
        const bool constant = fromInputs ? AllHoldData(inputs) : AllHoldData({inputs[0]});
        if (constant) {
            const int ret = FoldOutputs(this, inputs, outputs, ctx, name);
            if (ret != 0) {
                QXLOGE("OpSlice Execute failed: %d", ret);
                return ret;
            }
        }
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            return -2;
        }
        std::vector<int64_t> outDims;
        int ret = Settle(inputs, &outDims);
        if (ret != 0) {
            return ret;
        }
        // This has to come before SetDims, because it compares the slice with the room the
        // output's present dims describe.
        if (DimProduct(outDims) > DimProduct(outputs[0]->GetDims()) || outputs[0]->GetNDim() != inputs[0]->GetNDim()) {
            QXLOGE("Slice output is smaller than the slice, node : %s", name.c_str());
            return -1;
        }
        outputs[0]->SetDims(outDims);
        // Only the data input changes layout; begin and size stay as they are.
        const std::vector<Tensor*> data = {inputs[0]};
        // DoSlice takes the data as plain row-major over the dims, so a blocked layout has to be
        // brought to NCHW first.
        ret = PreExecute(data, outputs, Format_NCHW);
        if (ret != 0) {
            QXLOGE("PreExecute failed: %d", ret);
            return ret;
        }
        ret = DoSlice(inputs[0], inputs[0]->GetDims(), outputs[0]);
        if (ret != 0) {
            QXLOGE("DoSlice error: %d", ret);
            // The layout step is closed on failure too, but the error returned is the one from
            // DoSlice.
            PostExecute(data, outputs, Format_NCHW);
            return ret;
        }
        ret = PostExecute(data, outputs, Format_NCHW);
        if (ret != 0) {
            QXLOGE("PostExecute failed: %d", ret);
        }
        return ret;
    }

private:
    // One non-empty attribute list is enough to make the attribute win over the inputs, even when
    // three inputs are present.
    bool UsesInputs(const std::vector<Tensor*>& inputs) const {
        return beginAttr.empty() && sizeAttr.empty() && inputs.size() >= 3;
    }

    // Fills begin, end and stride from the attribute or from inputs 1 and 2
    // against input 0's dims, and gives the output dims. A negative begin
    // counts from the end; a negative size takes the rest of the axis; axes
    // past the lists are taken whole.
    int Settle(const std::vector<Tensor*>& inputs, std::vector<int64_t>* outDims) {
        std::vector<int64_t> b, s;
        if (UsesInputs(inputs)) {
            if (!ReadAsInt64(inputs[1], &b) || !ReadAsInt64(inputs[2], &s)) {
                QXLOGE("Slice begin and size inputs must hold int32 data, node : %s", name.c_str());
                return -1;
            }
        } else if (hasAttr) {
            b.assign(beginAttr.begin(), beginAttr.end());
            s.assign(sizeAttr.begin(), sizeAttr.end());
        } else {
            QXLOGE("Slice has neither an attribute table nor begin and size inputs, node : %s", name.c_str());
            return -1;
        }
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        // The lists may be shorter than the rank but must pair up with each other.
        if (b.size() != s.size() || b.size() > dims.size()) {
            QXLOGE("Slice begin (%zu) and size (%zu) do not fit the input's %zu dims, node : %s", b.size(), s.size(),
                   dims.size(), name.c_str());
            return -1;
        }
        // Start from the whole input with step 1, so the loop only has to overwrite the axes that
        // are listed.
        begin.assign(dims.size(), 0);
        end = dims;
        stride.assign(dims.size(), 1);
        *outDims = dims;
        for (size_t i = 0; i < b.size(); ++i) {
            // On an extent of 10, begin -3 gives first 7, and size -1 then gives 10 - 7 = 3, so
            // end is 10.
            int64_t first = b[i] < 0 ? b[i] + dims[i] : b[i];
            int64_t size = s[i] < 0 ? dims[i] - first : s[i];
            // first may equal the extent, which leaves room only for size 0 and gives an empty
            // slice.
            if (first < 0 || first > dims[i] || size < 0 || first + size > dims[i]) {
                QXLOGE("Slice begin %lld size %lld lie outside axis %zu of extent %lld, node : %s",
                       static_cast<long long>(b[i]), static_cast<long long>(s[i]), i,
                       static_cast<long long>(dims[i]), name.c_str());
                return -1;
            }
            begin[i] = first;
            end[i] = first + size;
            (*outDims)[i] = size;
        }
        return 0;
    }

    std::vector<int32_t> beginAttr;
    std::vector<int32_t> sizeAttr;
    bool hasAttr = false;
    int fmk = 0;
    const InnerContext* ctx = nullptr;
};

OpBase* SliceCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                    const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpSlice(inputs, outputs, opDef, ctx), inputs, outputs, "OpSlice InferShape Failed",
                        "OpSlice Init Failed");
}

void _kCPUOpT_Slice() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Slice, SliceCreate); }

}  // namespace tessaloom::predict
