// Reverse: reverses the input along a list of axes.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Copies the input to the output, then reverses the output in place along one axis after another.
// The input stays unchanged, and the order of the axes makes no difference to the result.
class OpReverse : public OpNC4HW4Base {
public:
    OpReverse(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
              const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
        QXLOGD("buildin ops: OpReverse");
        name = OpNodeName(&opDef);
        const Reverse* attr = opDef.attr_as_Reverse();
        // Without an axis list axes stays empty, and Execute is then a plain copy.
        if (attr != nullptr && attr->axis() != nullptr) {
            axes.assign(attr->axis()->begin(), attr->axis()->end());
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 1) {
            QXLOGE("OpReverse should has %d inputs, actual : %zu", 1, inputs.size());
            return -1;
        }
        if (inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // Axes count from 0 and are not wrapped, so -1 is an error here rather than the last dim.
        for (int32_t a : axes) {
            if (a < 0 || a >= inputs[0]->GetNDim()) {
                QXLOGE("OpReverse axis %d is outside the input's %d dims, node : %s", a, inputs[0]->GetNDim(),
                       name.c_str());
                return -1;
            }
        }
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        outputs[0]->SetDims(inputs[0]->GetDims());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const int type = inputs[0]->GetDataType();
        const size_t width = MovedWidth(type);
        if (width == 0) {
            QXLOGE("Unsupported dataType: %d", type);
            return -1;
        }
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        // A negative element count is raised to 0 first, since the cast to size_t would turn it
        // into a huge size.
        const size_t bytes = static_cast<size_t>(std::max<int64_t>(0, inputs[0]->GetElementSize())) * width;
        // The swaps compute their offsets in the output from the input's dims, so both shapes must
        // match and both buffers must hold all the bytes.
        if (outputs[0]->GetDims() != dims || !HoldsBytes(inputs[0], bytes) || !HoldsBytes(outputs[0], bytes)) {
            return -2;
        }
        // The failure returns all come before this call, so PreExecute is always followed by
        // PostExecute.
        PreExecute(inputs, outputs, inputs[0]->GetFormat());
        if (bytes > 0) {
            std::memcpy(outputs[0]->GetData(), inputs[0]->GetData(), bytes);
        }
        for (int32_t a : axes) {
            // The rank may differ from the one InferShape checked. An axis that no longer fits is
            // skipped, which keeps dims[axis] in range.
            if (a >= 0 && static_cast<size_t>(a) < dims.size()) {
                ReversePerAxis(static_cast<uint8_t*>(outputs[0]->GetData()), dims, a, width);
            }
        }
        PostExecute(inputs, outputs, inputs[0]->GetFormat());
        return 0;
    }

private:
    // Treats the data as outer blocks of n slices, each slice inner bytes long. For dims {2, 3,
    // 4}, axis 1 and width 4, inner is 16, n is 3 and outer is 2, so in each block of 48 bytes
    // slices 0 and 2 trade places and slice 1 stays.
    static void ReversePerAxis(uint8_t* data, const std::vector<int64_t>& dims, size_t axis, size_t width) {
        const int64_t inner = DimProduct(dims, axis + 1, dims.size()) * static_cast<int64_t>(width);
        const int64_t n = dims[axis];
        const int64_t outer = DimProduct(dims, 0, axis);
        if (n < 2 || outer == 0 || inner == 0) {
            return;
        }
        std::vector<uint8_t> temp(static_cast<size_t>(inner));
        for (int64_t o = 0; o < outer; ++o) {
            uint8_t* base = data + o * n * inner;
            // Stops at half the extent, because going on to n would swap every pair back. With an
            // odd n the middle slice is its own mirror and is left alone.
            for (int64_t k = 0; k < n / 2; ++k) {
                uint8_t* a = base + k * inner;
                uint8_t* b = base + (n - 1 - k) * inner;
                std::memcpy(temp.data(), a, temp.size());
                std::memcpy(a, b, temp.size());
                std::memcpy(b, temp.data(), temp.size());
            }
        }
    }

    // Dims to reverse. An axis listed twice is reversed twice, which restores its order.
    std::vector<int32_t> axes;
};

OpBase* ReverseCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                      const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpReverse(inputs, outputs, opDef, ctx), inputs, outputs, "OpReverse InferShape Failed",
                        "OpReverse Init Failed");
}

void _kCPUOpT_Reverse() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Reverse, ReverseCreate); }

}  // namespace tessaloom::predict
