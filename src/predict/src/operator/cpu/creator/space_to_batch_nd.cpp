// SpaceToBatch: spatial blocks of a padded image become batch items.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/batch_space_common.h"

namespace tessaloom::predict {

// Keeps the attributes and the shape rule. Its Execute returns -1, and the copying is done by
// SpaceToBatchNdFp32.
class OpSpaceToBatch : public OpBase {
public:
    explicit OpSpaceToBatch(const OpDef& opDef) {
        QXLOGD("buildin ops: OpSpaceToBatch");
        name = OpNodeName(&opDef);
        const SpaceToBatch* attr = opDef.attr_as_SpaceToBatch();
        // A missing table or list leaves the vectors empty, which Valid later refuses because it
        // asks for exactly two blocks and four paddings.
        if (attr != nullptr) {
            if (attr->paddings() != nullptr) {
                paddings.assign(attr->paddings()->begin(), attr->paddings()->end());
            }
            if (attr->block_shape() != nullptr) {
                blockShape.assign(attr->block_shape()->begin(), attr->block_shape()->end());
            }
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int Execute(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return -1; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        std::vector<int64_t> d = inputs[0]->GetDims();
        // Nothing may index d, blockShape or paddings before this check, as it is what proves
        // their lengths and keeps the divisors at 1 or more.
        if (!Valid(inputs[0])) {
            return -1;
        }
        // Dims {1, 3, 4, 6} with blocks {2, 2} and paddings {0, 0, 1, 1} become {4, 3, 2, 4}: the
        // batch grows by 2 * 2, the height is 4 / 2 and the width (6 + 2) / 2. The divisions round
        // down, so a padded height of 5 also gives 2.
        d[0] *= blockShape[0] * blockShape[1];
        d[2] = (d[2] + paddings[0] + paddings[1]) / blockShape[0];
        d[3] = (d[3] + paddings[2] + paddings[3]) / blockShape[1];
        outputs[0]->SetDims(d);
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        return 0;
    }

protected:
    // A 4-D NCHW or blocked input, two block entries of at least 1 and four
    // non-negative paddings.
    bool Valid(const Tensor* in) const {
        // The shape rule takes the channels from position 1 and the height and width from
        // positions 2 and 3, which is why other formats are turned away.
        const bool ok = in->GetNDim() == 4 &&
                        (in->GetFormat() == Format_NCHW || in->GetFormat() == Format_NC4HW4) &&
                        blockShape.size() == 2 && blockShape[0] >= 1 && blockShape[1] >= 1 && paddings.size() == 4 &&
                        paddings[0] >= 0 && paddings[1] >= 0 && paddings[2] >= 0 && paddings[3] >= 0;
        if (!ok) {
            QXLOGE("SpaceToBatch needs a 4-D input, two block entries and four paddings, node : %s", name.c_str());
        }
        return ok;
    }

    // Entries 0 and 1 are added to the height, 2 and 3 to the width.
    std::vector<int64_t> paddings;
    std::vector<int64_t> blockShape;
};

class SpaceToBatchNdFp32 : public OpSpaceToBatch {
public:
    using OpSpaceToBatch::OpSpaceToBatch;

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // Valid is repeated because the tensor passed now may differ from the one the shape was
        // inferred from.
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr || !Valid(inputs[0])) {
            return -2;
        }
        Layout4D in, out;
        const size_t width = inputs[0]->ElementByteWidth();
        // The two From calls must come first, since the later terms use the extents they fill in.
        // The spatial tests use > rather than != so that a remainder dropped by the shape rule is
        // accepted: blocks of 2 over a padded height of 5 give 2 * 2 = 4, which still fits.
        if (!in.From(inputs[0]) || !out.From(outputs[0]) || out.c != in.c ||
            out.n != in.n * blockShape[0] * blockShape[1] || outputs[0]->ElementByteWidth() != width ||
            out.h * blockShape[0] > in.h + paddings[0] + paddings[1] ||
            out.w * blockShape[1] > in.w + paddings[2] + paddings[3] ||
            !HoldsBytes(inputs[0], static_cast<size_t>(in.Span()) * width) ||
            !HoldsBytes(outputs[0], static_cast<size_t>(out.Span()) * width)) {
            QXLOGE("SpaceToBatch tensors do not match its shapes, node : %s", name.c_str());
            return -1;
        }
        // Padding positions have no input element to copy, so they get their zeros here, before
        // the move. The length cleared is the same span that HoldsBytes has just checked.
        std::memset(outputs[0]->GetData(), 0, static_cast<size_t>(out.Span()) * width);
        MoveBatchSpace(in, static_cast<uint8_t*>(inputs[0]->GetData()), out,
                       static_cast<uint8_t*>(outputs[0]->GetData()), blockShape[0], blockShape[1], paddings[0],
                       paddings[2], width, true);
        return 0;
    }
};

OpBase* SpaceToBatchCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext*, const OpDesc&) {
    return FinishCreate(new SpaceToBatchNdFp32(opDef), inputs, outputs, "OpSpaceToBatch InferShape Failed",
                        "OpSpaceToBatch Init Failed");
}

void _kCPUOpT_SpaceToBatch() { OpRegistry::GetInstance()->RegOp(CPU, OpT_SpaceToBatch, SpaceToBatchCreate); }

}  // namespace tessaloom::predict
