// Tile: repeats the input along every dimension by its multiple.

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/compute_strides.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// InferShape multiplies the extents, and Execute checks both tensors against those multiples
// before TileBytes copies whole elements by width. The multiples are fixed at construction.
class OpTile : public OpBase {
public:
    OpTile(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef) {
        QXLOGD("buildin ops: OpTileFloat32");
        name = OpNodeName(&opDef);
        const Tile* attr = opDef.attr_as_Tile();
        // A missing list leaves multiples empty, and InferShape then refuses the node.
        if (attr != nullptr && attr->multiples() != nullptr) {
            multiples.assign(attr->multiples()->begin(), attr->multiples()->end());
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 1) {
            QXLOGE("The number of input for tile must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (outputs.size() != 1) {
            QXLOGE("The number of output for tile must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        inDims = inputs[0]->GetDims();
        // Scalars are refused too, even with an empty list that would match their rank.
        if (inDims.empty() || multiples.size() != inDims.size()) {
            QXLOGE("Tile needs one multiple per dimension, has %zu for %zu dims, nodeName: %s", multiples.size(),
                   inDims.size(), name.c_str());
            return -1;
        }
        // Each extent is scaled in place: dims [2,3] with multiples [2,4] give [4,12]. A multiple
        // of 0 is allowed and gives an empty output.
        std::vector<int64_t> out = inDims;
        for (size_t i = 0; i < out.size(); ++i) {
            if (multiples[i] < 0) {
                QXLOGE("Tile multiples must not be negative, nodeName: %s", name.c_str());
                return -1;
            }
            // An extent of an empty input may be any size: the product is checked.
            if (__builtin_mul_overflow(out[i], static_cast<int64_t>(multiples[i]), &out[i])) {
                QXLOGE("Tile output extent does not fit, nodeName: %s", name.c_str());
                return -1;
            }
        }
        // The output is written only after every extent has passed, so a refusal leaves it
        // unchanged.
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        outputs[0]->SetDims(out);
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            return -2;
        }
        // Only the element width matters for copying. It comes from the output's type, and the
        // input must have the same width, since no conversion takes place.
        const int type = outputs[0]->GetDataType();
        const size_t width = MovedWidth(type);
        if (width == 0) {
            QXLOGE("Unsupported dataType: %d", type);
            return -1;
        }
        // Dims are read again because the tensors may have changed since inference. The ranks must
        // agree with the multiples before the loop below indexes all three together.
        inDims = inputs[0]->GetDims();
        const std::vector<int64_t> outDims = outputs[0]->GetDims();
        if (inDims.size() != multiples.size() || outDims.size() != inDims.size() ||
            inputs[0]->ElementByteWidth() != width) {
            return -1;
        }
        for (size_t i = 0; i < inDims.size(); ++i) {
            // TileBytes is given the input dims and the multiples but not the output dims. Each
            // output extent must therefore be exactly their product, or the layout written would
            // not be the one the tensor declares.
            if (outDims[i] != inDims[i] * multiples[i]) {
                return -1;
            }
        }
        // Both buffers are measured before any copying. A buffer that does not hold enough gives
        // -2, while a mismatch of shape or width gives -1.
        if (!HoldsBytes(inputs[0], static_cast<size_t>(DimProduct(inDims)) * width) ||
            !HoldsBytes(outputs[0], static_cast<size_t>(DimProduct(outDims)) * width)) {
            return -2;
        }
        // Widened to 64 bits to match the type of the dims passed beside it.
        const std::vector<int64_t> repeat(multiples.begin(), multiples.end());
        return TileBytes(static_cast<const uint8_t*>(inputs[0]->GetData()),
                         static_cast<uint8_t*>(outputs[0]->GetData()), inDims, repeat, width)
                   ? 0
                   : -1;
    }

private:
    std::vector<int64_t> inDims;
    std::vector<int32_t> multiples;
};

// The context is not passed on, as this operator neither folds constants nor uses it in Execute.
OpBase* TileCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                   const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpTile(inputs, outputs, opDef), inputs, outputs, "OpTile InferShape Failed",
                        "OpTile Init Failed");
}

void _kCPUOpT_Tile() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Tile, TileCreate); }

}  // namespace tessaloom::predict
