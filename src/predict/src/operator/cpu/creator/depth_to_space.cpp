// DepthToSpace: channel groups become bs x bs spatial blocks.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Execute takes its geometry from the tensors themselves, so it depends on the output dims and
// format that InferShape set beforehand. Elements move as raw bytes, which lets one loop serve
// both layouts and any element width.
class OpDepthToSpace : public OpBase {
public:
    explicit OpDepthToSpace(const OpDef& opDef) {
        QXLOGD("buildin ops: OpDepthToSpace");
        name = OpNodeName(&opDef);
        const DepthToSpace* attr = opDef.attr_as_DepthToSpace();
        if (attr != nullptr) {
            // Without the attribute blockSize stays 0, and InferShape then refuses the node.
            blockSize = attr->block_size();
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        layout = inputs[0]->GetFormat();
        if (layout != Format_NHWC && layout != Format_NCHW) {
            QXLOGE("Format %s is not supported by op depthToSpace", FormatName(layout));
            return -1;
        }
        Layout4D in;
        // The order of the tests matters: From must fill in before in.c is read, and blockSize < 1
        // must be ruled out before the modulo, which would otherwise divide by zero.
        if (!in.From(inputs[0]) || blockSize < 1 || in.c % (blockSize * blockSize) != 0) {
            QXLOGE("DepthToSpace needs a 4-D input whose channels divide by the squared block size, node : %s",
                   name.c_str());
            return -1;
        }
        const int64_t bs = blockSize;
        const int64_t c = in.c / (bs * bs);
        // With a block size of 2, an NHWC input {1, 3, 5, 8} becomes {1, 6, 10, 2}: height and
        // width double, channels shrink by four, and the element count stays at 120.
        outputs[0]->SetDims(layout == Format_NHWC ? std::vector<int64_t>{in.n, in.h * bs, in.w * bs, c}
                                                  : std::vector<int64_t>{in.n, c, in.h * bs, in.w * bs});
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            return -2;
        }
        Layout4D in, out;
        const size_t width = inputs[0]->ElementByteWidth();
        const int64_t bs = blockSize;
        // The shapes are checked again because the loops below index both buffers from them
        // without further bounds tests. Equal element widths are required since bytes are copied
        // without conversion.
        if (!in.From(inputs[0]) || !out.From(outputs[0]) || bs < 1 || out.c * bs * bs != in.c ||
            out.h != in.h * bs || out.w != in.w * bs || out.n != in.n || outputs[0]->ElementByteWidth() != width ||
            !HoldsBytes(inputs[0], static_cast<size_t>(in.Span()) * width) ||
            !HoldsBytes(outputs[0], static_cast<size_t>(out.Span()) * width)) {
            QXLOGE("Not support this format %d", layout);
            return -1;
        }
        const auto* src = static_cast<const uint8_t*>(inputs[0]->GetData());
        auto* dst = static_cast<uint8_t*>(outputs[0]->GetData());
        const auto w = static_cast<int64_t>(width);
        for (int64_t n = 0; n < in.n; ++n) {
            for (int64_t y = 0; y < in.h; ++y) {
                for (int64_t x = 0; x < in.w; ++x) {
                    for (int64_t r = 0; r < bs; ++r) {
                        for (int64_t s = 0; s < bs; ++s) {
                            for (int64_t c = 0; c < out.c; ++c) {
                                // Each input pixel spreads over a bs x bs block, and (r, s)
                                // selects which group of out.c channels feeds which cell. With bs
                                // 2 and out.c 2, the cell r = 1, s = 0 takes channel c = 1 from
                                // input channel (1 * 2 + 0) * 2 + 1 = 5. Offset hides the layout,
                                // so the same formula holds for NHWC and NCHW.
                                std::memcpy(dst + out.Offset(n, c, y * bs + r, x * bs + s) * w,
                                            src + in.Offset(n, (r * bs + s) * out.c + c, y, x) * w, width);
                            }
                        }
                    }
                }
            }
        }
        return 0;
    }

private:
    int32_t blockSize = 0;
    // Set by InferShape; Execute uses it only in its error message.
    int32_t layout = 0;
};

OpBase* DepthToSpaceCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpDepthToSpace(opDef), inputs, outputs, "OpDepthToSpace InferShape Failed",
                        "OpDepthToSpace Init Failed");
}

void _kCPUOpT_DepthToSpace() { OpRegistry::GetInstance()->RegOp(CPU, OpT_DepthToSpace, DepthToSpaceCreate); }

}  // namespace tessaloom::predict
