// StridedSlice: begin, end and stride per axis with begin, end, ellipsis,
// new-axis and shrink-axis masks, all from the attribute table.

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"
#include "predict/src/operator/cpu/creator/base_slice.h"

namespace tessaloom::predict {

// Settle turns the attribute lists into begin, end and stride per axis, InferShape publishes the
// resulting shape, and Execute has DoSlice copy by them. Execute does not call Settle again, so
// inference must have run for the dims the input has at that time.
class OpStridedSlice : public OpBaseSlice {
public:
    OpStridedSlice(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                   const InnerContext* context)
        : OpBaseSlice(inputs, outputs, &opDef, context), ctx(context) {
        QXLOGD("buildin ops: OpStridedSlice");
        name = OpNodeName(&opDef);
        // The order of this array is tied to the order of the flags array below: index m in one
        // must mean the same mask in the other. Without an attribute the masks stay 0 and the
        // lists stay empty, which slices nothing off.
        int32_t masks[5] = {0, 0, 0, 0, 0};
        const StridedSlice* attr = opDef.attr_as_StridedSlice();
        if (attr != nullptr) {
            masks[0] = attr->begin_mask();
            masks[1] = attr->end_mask();
            masks[2] = attr->ellipsis_mask();
            masks[3] = attr->new_axis_mask();
            masks[4] = attr->shrink_axis_mask();
            if (attr->begin() != nullptr) {
                beginAttr.assign(attr->begin()->begin(), attr->begin()->end());
            }
            if (attr->end() != nullptr) {
                endAttr.assign(attr->end()->begin(), attr->end()->end());
            }
            if (attr->stride() != nullptr) {
                strideAttr.assign(attr->stride()->begin(), attr->stride()->end());
            }
        }
        // The begin list alone decides how many entries there are. Settle checks the other two
        // lists against this count.
        entryCount = beginAttr.size();
        std::vector<bool>* flags[5] = {&beginMask, &endMask, &ellipsisMask, &newAxisMask, &shrinkMask};
        for (int m = 0; m < 5; ++m) {
            flags[m]->assign(entryCount, false);
            // Bit i of a mask belongs to entry i, so a mask of 5 sets entries 0 and 2. The cast to
            // unsigned keeps the shift well defined for a negative mask, and i % 32 keeps the
            // shift inside the word.
            for (size_t i = 0; i < entryCount; ++i) {
                (*flags[m])[i] = ((static_cast<uint32_t>(masks[m]) >> (i % 32)) & 1u) != 0;
            }
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 1) {
            QXLOGE("The number of input for stride_slice must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (outputs.size() != 1) {
            QXLOGE("The number of output for stride_slice must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // Settle runs before the output is touched, so bad attributes leave the output's shape,
        // format and type as they were.
        const int ret = Settle(inputs[0]->GetDims());
        if (ret != 0) {
            return ret;
        }
        outputs[0]->SetDims(outDims);
        // Blocked data is sliced plain; only a 4-D output is blocked again.
        const bool blocked = inputs[0]->GetFormat() == Format_NC4HW4;
        // For example, a blocked 4-D input with one shrunk axis has a 3-D output, which is then
        // marked NCHW.
        outputs[0]->SetFormat(blocked && outDims.size() != 4 ? Format_NCHW : inputs[0]->GetFormat());
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        // Input data that is present already allows the slice to be computed now, once the
        // output's shape and type are known.
        if (inputs[0]->GetData() != nullptr) {
            const int fold = FoldOutputs(this, inputs, outputs, ctx, name);
            if (fold != 0) {
                QXLOGE("OpStridedSlice Execute failed: %d", fold);
                return fold;
            }
        }
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // The slice steps over plain NCHW data, so the layout step comes first. Once it has
        // succeeded, both ways out below go through PostExecute.
        int ret = PreExecute(inputs, outputs, Format_NCHW);
        if (ret != 0) {
            QXLOGE("PreExecute failed: %d", ret);
            return ret;
        }
        // Compares the element count settled at inference with the count the output has now, so
        // that the copy is not started on an output that is too small.
        if (DimProduct(outDims) > DimProduct(outputs[0]->GetDims())) {
            ret = -1;
        } else {
            ret = DoSlice(inputs[0], inDims, outputs[0]);
        }
        if (ret != 0) {
            QXLOGE("DoSlice error: %d", ret);
            // The result of PostExecute is dropped here so that the caller gets the slice's own
            // error.
            PostExecute(inputs, outputs, Format_NCHW);
            return ret;
        }
        ret = PostExecute(inputs, outputs, Format_NCHW);
        if (ret != 0) {
            QXLOGE("PostExecute failed: %d", ret);
        }
        return ret;
    }

private:
    // Turns the entries into one begin/end/stride per axis of the input with its
    // new axes, and the output shape counted as the copy will step. Negative
    // indices count from the end and are clamped to the axis; axes past the
    // entries are taken whole. The attribute lists are never edited, so a second
    // inference gives the same result.
    int Settle(const std::vector<int64_t>& dims) {
        const size_t n = entryCount;
        // Longer end and stride lists are accepted and their surplus ignored. Shorter ones must be
        // refused, because the copies below take exactly n entries from each.
        if (endAttr.size() < n || strideAttr.size() < n) {
            QXLOGE("StridedSlice end and stride lists are shorter than begin, node : %s", name.c_str());
            return -1;
        }
        // Starts again from the caller's dims, so new axes inserted by an earlier inference do not
        // pile up.
        inDims = dims;
        std::vector<int64_t> b(beginAttr.begin(), beginAttr.end());
        std::vector<int64_t> e(endAttr.begin(), endAttr.begin() + n);
        std::vector<int64_t> s(strideAttr.begin(), strideAttr.begin() + n);
        // The masks are copied because a new axis clears its own bits, and the members must stay
        // as read from the attribute.
        std::vector<bool> bm = beginMask, em = endMask, el = ellipsisMask, sh = shrinkMask;
        for (size_t i = 0; i < n; ++i) {
            // New axes go in from left to right, so entry i refers to axis i of the extended
            // shape. Dims [4,5] with a new axis at entry 1 become [4,1,5], and entry 2 then slices
            // the 5. Clearing the other flags lets new-axis win over shrink, which would otherwise
            // remove the axis again.
            if (newAxisMask[i]) {
                if (i > inDims.size()) {
                    QXLOGE("StridedSlice new axis %zu lies past the input's dims, node : %s", i, name.c_str());
                    return -1;
                }
                inDims.insert(inDims.begin() + static_cast<std::ptrdiff_t>(i), 1);
                b[i] = 0;
                e[i] = 1;
                s[i] = 1;
                bm[i] = em[i] = el[i] = sh[i] = false;
            }
        }
        const size_t rank = inDims.size();
        // Compared after the insertions, since each new axis adds an extent for its own entry.
        // Past this check, every entry has an axis.
        if (n > rank) {
            QXLOGE("StridedSlice has %zu begin entries, more than the input's %zu dims, node : %s", n, rank,
                   name.c_str());
            return -1;
        }
        bool ellipsisSeen = false;
        // These defaults take an axis whole: from 0 to its extent by 1. Axes beyond the entries
        // keep them.
        begin.assign(rank, 0);
        end = inDims;
        stride.assign(rank, 1);
        outDims.clear();
        for (size_t i = 0; i < rank; ++i) {
            if (i >= n) {
                outDims.push_back(inDims[i]);
                continue;
            }
            const int64_t d = inDims[i];
            const int64_t step = s[i];
            // A zero stride would never advance, so it is refused before any count is made from
            // it.
            if (step == 0) {
                QXLOGE("StridedSlice stride of axis %zu is 0, node : %s", i, name.c_str());
                return -1;
            }
            const bool whole = el[i] && !ellipsisSeen;
            ellipsisSeen = ellipsisSeen || el[i];
            // Valid positions: [0, d] stepping up, [-1, d - 1] stepping down.
            const int64_t lo = step > 0 ? 0 : -1;
            const int64_t hi = step > 0 ? d : d - 1;
            // A negative index gets the extent added once and is then clamped. With d of 5
            // stepping up, -2 becomes 3, 9 becomes 5 and -8 becomes 0; stepping down, 9 becomes 4
            // and -8 becomes -1.
            auto clampIndex = [&](int64_t v) {
                if (v < 0) {
                    v += d;
                }
                return std::min(std::max(v, lo), hi);
            };
            // A masked bound takes the far end that suits the direction: with d of 5 and step -1,
            // the range is 4 down to -1, which covers all five positions. That -1 is the place
            // before the first element. An end of -1 given in the list turns into 4 instead, so a
            // full reversal needs the mask or an end below -5.
            int64_t first = (bm[i] || whole) ? (step > 0 ? 0 : d - 1) : clampIndex(b[i]);
            int64_t last = (em[i] || whole) ? (step > 0 ? d : -1) : clampIndex(e[i]);
            // Shrinking picks the single position named by begin and ignores the end, the stride
            // and the masks. The index is checked rather than clamped, as clamping would quietly
            // pick another element: with d of 5, -1 selects 4 but 5 is an error. No extent is
            // added to outDims, so the axis disappears.
            if (sh[i]) {
                first = b[i] < 0 ? b[i] + d : b[i];
                if (first < 0 || first >= d) {
                    QXLOGE("StridedSlice shrinks axis %zu at %lld outside its extent %lld, node : %s", i,
                           static_cast<long long>(b[i]), static_cast<long long>(d), name.c_str());
                    return -1;
                }
                begin[i] = first;
                end[i] = first + 1;
                stride[i] = 1;
                continue;
            }
            // The same three values go to the copy and to the count, which keeps the output shape
            // in step with what is written.
            begin[i] = first;
            end[i] = last;
            stride[i] = step;
            outDims.push_back(StepCount(first, last, step));
        }
        return 0;
    }

    std::vector<int32_t> beginAttr, endAttr, strideAttr;
    std::vector<bool> newAxisMask, beginMask, endMask, ellipsisMask, shrinkMask;
    size_t entryCount = 0;
    // The input's dims with the new axes put in. DoSlice gets these instead of the tensor's own
    // dims, because begin, end and stride have one entry for each of them.
    std::vector<int64_t> inDims;
    std::vector<int64_t> outDims;
    const InnerContext* ctx = nullptr;
};

OpBase* StridedSliceCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpStridedSlice(inputs, outputs, opDef, ctx), inputs, outputs,
                        "OpStridedSlice InferShape Failed", "OpStridedSlice Init Failed");
}

void _kCPUOpT_StridedSlice() { OpRegistry::GetInstance()->RegOp(CPU, OpT_StridedSlice, StridedSliceCreate); }

}  // namespace tessaloom::predict
