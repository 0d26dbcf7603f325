// SpaceToDepth: bs x bs spatial blocks become channel groups.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Holds the block size and layout and infers the shape. Its Execute returns -1, leaving the
// copying to SpaceToDepthFp32.
class OpSpaceToDepth : public OpBase {
public:
    explicit OpSpaceToDepth(const OpDef& opDef) {
        QXLOGD("buildin ops: OpSpaceToDepth");
        name = OpNodeName(&opDef);
        const SpaceToDepth* attr = opDef.attr_as_SpaceToDepth();
        // Without a table blockSize stays 0, and InferShape then refuses the node before dividing
        // by it.
        if (attr != nullptr) {
            blockSize = attr->block_size();
            layout = attr->format();
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int Execute(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return -1; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // This tests the layout named by the attribute, not the format of the input tensor. The
        // attribute alone decides which dims are read as channels, height and width.
        if (layout != Format_NHWC && layout != Format_NCHW) {
            QXLOGE("Format %s is not supported by op spaceToDepth", FormatName(layout));
            return -1;
        }
        const std::vector<int64_t> d = inputs[0]->GetDims();
        if (d.size() != 4 || blockSize < 1) {
            QXLOGE("SpaceToDepth needs a 4-D input and a block size of at least 1, node : %s", name.c_str());
            return -1;
        }
        const int64_t bs = blockSize;
        // With a block size of 2, NHWC {1, 4, 4, 3} becomes {1, 2, 2, 12} and NCHW {1, 3, 4, 4}
        // becomes {1, 12, 2, 2}. A height or width that is no multiple of the block size is
        // rounded down, so 5 gives 2.
        outputs[0]->SetDims(layout == Format_NHWC ? std::vector<int64_t>{d[0], d[1] / bs, d[2] / bs, bs * bs * d[3]}
                                                  : std::vector<int64_t>{d[0], d[1] * bs * bs, d[2] / bs, d[3] / bs});
        // The output carries the input's format even where the attribute names another, so Execute
        // cannot rely on the tensors' own formats for addressing.
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        return 0;
    }

protected:
    int32_t blockSize = 0;
    int32_t layout = 0;
};

class SpaceToDepthFp32 : public OpSpaceToDepth {
public:
    using OpSpaceToDepth::OpSpaceToDepth;

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    // The data is addressed by the layout attribute the shapes were made by.
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            return -2;
        }
        // Blocked data keeps its blocks when the attribute says NCHW.
        auto viewFormat = [this](const Tensor* t) {
            return static_cast<Format>(t->GetFormat() == Format_NC4HW4 && layout == Format_NCHW ? Format_NC4HW4
                                                                                                 : layout);
        };
        // The views carry only type, dims and the chosen format, with no data pointer. They exist
        // to set up the two Layout4D objects; the bytes are reached through the real tensors.
        Tensor inView(inputs[0]->GetDataType(), inputs[0]->GetDims(), viewFormat(inputs[0]), nullptr);
        Tensor outView(outputs[0]->GetDataType(), outputs[0]->GetDims(), viewFormat(outputs[0]), nullptr);
        Layout4D in, out;
        const size_t width = inputs[0]->ElementByteWidth();
        const int64_t bs = blockSize;
        // The order matters: the extents are valid only once both From calls have succeeded, and
        // bs is tested before it is used as a divisor.
        if (!in.From(&inView) || !out.From(&outView) || bs < 1 || out.c != in.c * bs * bs || out.h != in.h / bs ||
            out.w != in.w / bs || out.n != in.n || outputs[0]->ElementByteWidth() != width ||
            !HoldsBytes(inputs[0], static_cast<size_t>(in.Span()) * width) ||
            !HoldsBytes(outputs[0], static_cast<size_t>(out.Span()) * width)) {
            QXLOGE("SpaceToDepth tensors do not match its shapes, node : %s", name.c_str());
            return -1;
        }
        const auto* src = static_cast<const uint8_t*>(inputs[0]->GetData());
        auto* dst = static_cast<uint8_t*>(outputs[0]->GetData());
        const auto w = static_cast<int64_t>(width);
        for (int64_t n = 0; n < in.n; ++n) {
            // Running to out.h * bs rather than in.h leaves out the rows that do not fill a block.
            // With height 5 and bs 2 the loop stops after row 3; the columns are treated alike.
            for (int64_t y = 0; y < out.h * bs; ++y) {
                for (int64_t x = 0; x < out.w * bs; ++x) {
                    // The position inside the block picks the channel group. With bs 2 and 3 input
                    // channels, y = 3 and x = 2 give (1 * 2 + 0) * 3 = 6, so the element's
                    // channels land in 6 to 8 at output row 1, column 1.
                    const int64_t group = ((y % bs) * bs + x % bs) * in.c;
                    for (int64_t c = 0; c < in.c; ++c) {
                        // Each channel is copied on its own, because neighbouring channels need
                        // not be adjacent in memory in the NCHW or blocked layout.
                        std::memcpy(dst + out.Offset(n, group + c, y / bs, x / bs) * w,
                                    src + in.Offset(n, c, y, x) * w, width);
                    }
                }
            }
        }
        return 0;
    }
};

OpBase* SpaceToDepthCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext*, const OpDesc&) {
    return FinishCreate(new SpaceToDepthFp32(opDef), inputs, outputs, "OpSpaceToDepth InferShape Failed",
                        "OpSpaceToDepth Init Failed");
}

void _kCPUOpT_SpaceToDepth() { OpRegistry::GetInstance()->RegOp(CPU, OpT_SpaceToDepth, SpaceToDepthCreate); }

}  // namespace tessaloom::predict
