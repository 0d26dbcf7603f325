// BatchToSpace: batch items become spatial blocks of one image, cropped.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/batch_space_common.h"

namespace tessaloom::predict {

// Valid runs first in both InferShape and Execute, because the code after it indexes blockShape
// and crops and divides by the block entries without testing them again. InferShape derives the
// smaller batch and the larger, cropped image; Execute clears the output and lets MoveBatchSpace
// carry the elements over, with the output as the spatial side. Execute takes its extents from the
// tensors as they are at that moment and compares batch, channels, element width and buffer sizes
// before it writes.
class OpBatchToSpace : public OpBase {
public:
    // If the attribute or one of its lists is absent, the vector stays empty and Valid later
    // rejects the node by its size.
    explicit OpBatchToSpace(const OpDef& opDef) {
        QXLOGD("buildin ops: OpBatchToSpace");
        name = OpNodeName(&opDef);
        const BatchToSpace* attr = opDef.attr_as_BatchToSpace();
        if (attr != nullptr) {
            if (attr->crops() != nullptr) {
                crops.assign(attr->crops()->begin(), attr->crops()->end());
            }
            if (attr->block_shape() != nullptr) {
                blockShape.assign(attr->block_shape()->begin(), attr->block_shape()->end());
            }
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        std::vector<int64_t> d = inputs[0]->GetDims();
        if (!Valid(inputs[0])) {
            return -1;
        }
        // Valid has shown that the batch divides by the block product, so both divisions are
        // exact. An input of {8, 3, 4, 5} with block {2, 2} and crops {1, 1, 0, 2} becomes {2, 3,
        // 6, 8}.
        d[0] = d[0] / blockShape[0] / blockShape[1];
        d[2] = d[2] * blockShape[0] - crops[0] - crops[1];
        d[3] = d[3] * blockShape[1] - crops[2] - crops[3];
        // A crop as large as the enlarged extent leaves 0 and is accepted; only a negative result
        // is refused.
        if (d[2] < 0 || d[3] < 0) {
            QXLOGE("BatchToSpace crops more than the image, node : %s", name.c_str());
            return -1;
        }
        outputs[0]->SetDims(d);
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr || !Valid(inputs[0])) {
            return -2;
        }
        Layout4D in, out;
        const size_t width = inputs[0]->ElementByteWidth();
        if (!in.From(inputs[0]) || !out.From(outputs[0]) || out.c != in.c ||
            out.n * blockShape[0] * blockShape[1] != in.n || outputs[0]->ElementByteWidth() != width ||
            !HoldsBytes(inputs[0], static_cast<size_t>(in.Span()) * width) ||
            !HoldsBytes(outputs[0], static_cast<size_t>(out.Span()) * width)) {
            QXLOGE("BatchToSpace tensors do not match its shapes, node : %s", name.c_str());
            return -1;
        }
        // MoveBatchSpace writes only the pixels it maps, so the whole span is zeroed first to
        // leave no stale bytes.
        std::memset(outputs[0]->GetData(), 0, static_cast<size_t>(out.Span()) * width);
        if (out.n == 0) {
            return 0;
        }
        // Only the leading crops are passed. The trailing ones act through the output extent,
        // since pixels beyond it are skipped. With block 2 and leading crop 1, row 0 of block row
        // 0 lands on -1 and is dropped, while row 1 lands on 1.
        MoveBatchSpace(out, static_cast<uint8_t*>(outputs[0]->GetData()), in,
                       static_cast<uint8_t*>(inputs[0]->GetData()), blockShape[0], blockShape[1], crops[0],
                       crops[2], width, false);
        return 0;
    }

private:
    // A 4-D NCHW or blocked input whose batch divides by the block, two
    // block entries of at least 1 and four non-negative crops.
    bool Valid(const Tensor* in) const {
        bool ok = in->GetNDim() == 4 && (in->GetFormat() == Format_NCHW || in->GetFormat() == Format_NC4HW4) &&
                  blockShape.size() == 2 && blockShape[0] >= 1 && blockShape[1] >= 1 && crops.size() == 4 &&
                  crops[0] >= 0 && crops[1] >= 0 && crops[2] >= 0 && crops[3] >= 0;
        // The short circuit on ok matters: it keeps the remainder from being taken with missing or
        // zero block entries.
        ok = ok && in->GetDims()[0] % (blockShape[0] * blockShape[1]) == 0;
        if (!ok) {
            QXLOGE("BatchToSpace needs a 4-D input, two block entries dividing its batch and four crops, node : %s",
                   name.c_str());
        }
        return ok;
    }

    std::vector<int64_t> crops;
    std::vector<int64_t> blockShape;
};

OpBase* BatchToSpaceCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpBatchToSpace(opDef), inputs, outputs, "OpBatchToSpace InferShape Failed",
                        "OpBatchToSpace Init Failed");
}

void _kCPUOpT_BatchToSpace() { OpRegistry::GetInstance()->RegOp(CPU, OpT_BatchToSpace, BatchToSpaceCreate); }

}  // namespace tessaloom::predict
