// Permute: reorders the axes by an order attribute.

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Holds the axis order between calls: the constructor copies it from the attribute, InferShape
// checks it against the input's rank, and Execute checks it again before moving data. With no
// attribute the order stays empty, so InferShape fails for an input that has dimensions.
class OpPermute : public OpBase {
public:
    // Entries are narrowed to 32 bits and not checked here, because the input's rank is first
    // looked at in InferShape.
    OpPermute(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef) {
        QXLOGD("buildin ops: OpPermuteFloat32");
        name = OpNodeName(&opDef);
        const Permute* attr = opDef.attr_as_Permute();
        if (attr != nullptr && attr->order() != nullptr) {
            for (int64_t v : *attr->order()) {
                order.push_back(static_cast<int32_t>(v));
            }
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> in = inputs[0]->GetDims();
        if (in.size() != order.size()) {
            QXLOGE("input ndim %zu != order.size %zu", in.size(), order.size());
            return -1;
        }
        std::vector<int64_t> out(in.size(), 0);
        for (size_t i = 0; i < order.size(); ++i) {
            // The unsigned cast turns a negative entry into a huge number, so one comparison
            // rejects both ends: -1 becomes 4294967295. It must come before the lookup below,
            // which uses the entry as an index.
            if (static_cast<uint32_t>(order[i]) > in.size() - 1) {
                QXLOGE("order[i] %d > shapesize %zu", order[i], in.size() - 1);
                return -1;
            }
            // Output axis i takes the extent of input axis order[i]. With input {1, 3, 8, 16} and
            // order {0, 2, 3, 1} the output is {1, 8, 16, 3}.
            out[i] = in[order[i]];
        }
        // The range check alone would let {0, 0, 1} through, which repeats one axis and drops
        // another. The output's dims are set only after this passes, so a refused order leaves
        // them as they were.
        if (!IsPermutation(std::vector<int64_t>(order.begin(), order.end()), in.size())) {
            QXLOGE("Permute order names an axis twice, node : %s", name.c_str());
            return -1;
        }
        outputs[0]->SetDims(out);
        return 0;
    }

    // Moves the data by the order, like Transpose, when both tensors hold
    // elements of one width.
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            return -2;
        }
        const Tensor* in = inputs[0];
        Tensor* out = outputs[0];
        const std::vector<int64_t> dims = in->GetDims();
        const std::vector<int64_t> perm(order.begin(), order.end());
        const size_t width = in->ElementByteWidth();
        const size_t bytes = static_cast<size_t>(DimProduct(dims)) * width;
        // PermuteElements is given no buffer sizes, so the widths, the order, the element counts
        // and the room in both buffers are compared before it is called.
        if (width == 0 || out->ElementByteWidth() != width || !IsPermutation(perm, dims.size()) ||
            static_cast<size_t>(std::max<int64_t>(0, out->GetShapeSize())) * width != bytes ||
            !HoldsBytes(in, bytes) || !HoldsBytes(out, bytes)) {
            return 0;
        }
        PermuteElements(in->GetData(), out->GetData(), dims, perm, width);
        return 0;
    }

private:
    std::vector<int32_t> order;
};

OpBase* PermuteCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                      const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpPermute(inputs, outputs, opDef), inputs, outputs, "OpPermute InferShape Failed",
                        "OpPermute Init Failed");
}

void _kCPUOpT_Permute() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Permute, PermuteCreate); }

}  // namespace tessaloom::predict
