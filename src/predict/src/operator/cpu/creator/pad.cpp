// Pad: surrounds a tensor with zeros by before/after amounts per dimension.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Keeps the pad amounts from the definition, sizes the output from them in InferShape and applies
// them again in Execute, where PadCopy does the work between PreExecute and PostExecute.
class OpPad : public OpNC4HW4Base {
public:
    OpPad(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
          const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
        QXLOGD("buildin ops: OpPadFloat32");
        name = OpNodeName(&opDef);
        const Pad* attr = opDef.attr_as_Pad();
        if (attr != nullptr) {
            mode = attr->padding_mode();
            if (attr->paddings() != nullptr) {
                // Copied into the operator's own vector. Without the attribute it stays empty, and
                // InferShape then refuses any input that has dimensions.
                paddings.assign(attr->paddings()->begin(), attr->paddings()->end());
            }
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        std::vector<int64_t> dims = inputs[0]->GetDims();
        // One non-negative before/after pair per dimension.
        if (paddings.size() < 2 * dims.size()) {
            QXLOGE("Pad needs %zu pad amounts, has %zu, node : %s", 2 * dims.size(), paddings.size(), name.c_str());
            return -1;
        }
        // Entries 2 * i and 2 * i + 1 are the amounts before and after dimension i. A 2x3 input
        // with 1, 0, 2, 2 becomes 3x7.
        for (size_t i = 0; i < dims.size(); ++i) {
            if (paddings[2 * i] < 0 || paddings[2 * i + 1] < 0) {
                QXLOGE("Pad amounts must not be negative, node : %s", name.c_str());
                return -1;
            }
            dims[i] += paddings[2 * i] + paddings[2 * i + 1];
        }
        outputs[0]->SetDims(dims);
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // PadCopy walks the dims as plain row-major data, so the NCHW order is named here. A
        // failure stops before any copying.
        int ret = PreExecute(inputs, outputs, Format_NCHW);
        if (ret != 0) {
            QXLOGE("PreExecute failed: %d", ret);
            return ret;
        }
        // PostExecute follows even when the copy fails, and the copy's error is the one returned
        // if both fail.
        ret = PadCopy(inputs[0], outputs[0]);
        const int post = PostExecute(inputs, outputs, Format_NCHW);
        if (post != 0) {
            QXLOGE("PostExecute failed: %d", post);
        }
        return ret != 0 ? ret : post;
    }

private:
    // Zeroes the output, then copies every innermost row of the input to its
    // shifted place; elements keep their own width.
    int PadCopy(const Tensor* in, Tensor* out) {
        const std::vector<int64_t> inDims = in->GetDims();
        const std::vector<int64_t> outDims = out->GetDims();
        const size_t width = in->ElementByteWidth();
        const size_t rank = inDims.size();
        if (outDims.size() != rank || paddings.size() < 2 * rank || out->ElementByteWidth() != width) {
            return -1;
        }
        // The row offsets below come from the paddings, so output dims that do not match them
        // would send a copy outside the buffer.
        for (size_t i = 0; i < rank; ++i) {
            if (outDims[i] != inDims[i] + paddings[2 * i] + paddings[2 * i + 1]) {
                return -1;
            }
        }
        const int64_t inCount = DimProduct(inDims);
        const int64_t outCount = DimProduct(outDims);
        if (!HoldsBytes(in, static_cast<size_t>(inCount) * width) ||
            !HoldsBytes(out, static_cast<size_t>(outCount) * width)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // Clearing everything first means the loop only has to place input rows; whatever they do
        // not cover is the padding. Zero bytes read as 0 for integers and IEEE floats alike.
        std::memset(out->GetData(), 0, static_cast<size_t>(outCount) * width);
        if (inCount == 0) {
            return 0;
        }
        // A scalar is handled apart because rank - 1 below would wrap around for rank 0.
        if (rank == 0) {
            std::memcpy(out->GetData(), in->GetData(), width);
            return 0;
        }
        // Elements to step in the output for each dimension: dims 3x7 give strides 7 and 1. The
        // loop starts at the second last dimension and does nothing for rank 1.
        std::vector<int64_t> outStride(rank, 1);
        for (size_t i = rank - 1; i-- > 0;) {
            outStride[i] = outStride[i + 1] * outDims[i + 1];
        }
        const int64_t row = inDims[rank - 1];
        const auto* src = static_cast<const uint8_t*>(in->GetData());
        auto* dst = static_cast<uint8_t*>(out->GetData());
        std::vector<int64_t> idx(rank, 0);
        // Counts input elements one row at a time, while idx holds the coordinates of that row
        // with its last entry always 0. For the 2x3 input padded by 1, 0, 2, 2, row 0 goes to 1 *
        // 7 + 2 = 9 and row 1 to 2 * 7 + 2 = 16.
        for (int64_t done = 0; done < inCount; done += row) {
            int64_t offset = 0;
            for (size_t a = 0; a < rank; ++a) {
                offset += (idx[a] + paddings[2 * a]) * outStride[a];
            }
            // Offsets count elements and are turned into bytes by the width, so one copy routine
            // serves every element type.
            std::memcpy(dst + offset * static_cast<int64_t>(width), src + done * static_cast<int64_t>(width),
                        static_cast<size_t>(row) * width);
            // Advances idx like an odometer, leaving out the last dimension since the copy covers
            // it. For 2x3x4 the leading pair runs 0,0 then 0,1 then 0,2 then 1,0.
            for (size_t a = rank - 1; a-- > 0;) {
                if (++idx[a] < inDims[a]) {
                    break;
                }
                idx[a] = 0;
            }
        }
        return 0;
    }

    std::vector<int32_t> paddings;
    int32_t mode = 0;
};

OpBase* PadCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                  const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpPad(inputs, outputs, opDef, ctx), inputs, outputs, "OpPad InferShape Failed",
                        "OpPad Init Failed");
}

// Takes effect when called; it ties the pad type on the CPU to PadCreate.
void _kCPUOpT_Pad() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Pad, PadCreate); }

}  // namespace tessaloom::predict
