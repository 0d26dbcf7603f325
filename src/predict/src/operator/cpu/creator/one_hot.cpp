// OneHot: class indices expanded along a new axis of length depth, holding
// the on value where the index matches and the off value elsewhere.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// T is the type of the on and off values and of the output; the indices are converted to int64_t
// whatever their own type. InferShape and Execute each go through Check, so the depth tensor is
// read again on every run.
template <typename T>
class OpOneHot : public OpBase {
public:
    explicit OpOneHot(const OpDef& opDef) {
        QXLOGD("buildin ops: OpOneHot");
        name = OpNodeName(&opDef);
        const OneHot* attr = opDef.attr_as_OneHot();
        // A definition without the attribute gets axis 0, not the member's initial -1.
        axis = attr != nullptr ? attr->axis() : 0;
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        int64_t depth = 0;
        if (!Check(inputs, outputs, &depth)) {
            return -1;
        }
        std::vector<int64_t> dims = inputs[0]->GetDims();
        // The new axis goes in front of dimension at, and -1 means after the last one. Indices of
        // 2x3 with depth 4 become 2x3x4 for axis -1, 4x2x3 for axis 0 and 2x4x3 for axis 1.
        const int64_t at = axis == -1 ? static_cast<int64_t>(dims.size()) : axis;
        dims.insert(dims.begin() + at, depth);
        outputs[0]->SetDims(dims);
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        outputs[0]->SetDataType(inputs[2]->GetDataType());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        int64_t depth = 0;
        if (!Check(inputs, outputs, &depth)) {
            return -1;
        }
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        const int64_t at = axis == -1 ? static_cast<int64_t>(dims.size()) : axis;
        // The indices are seen as outer groups of inner values around the new axis: 2x3 indices
        // give outer 2 and inner 3 for axis 1, outer 6 and inner 1 for axis -1.
        const int64_t outer = DimProduct(dims, 0, static_cast<size_t>(at));
        const int64_t count = DimProduct(dims);
        const int64_t inner = outer > 0 ? count / outer : 0;
        // An empty result is a success and needs no buffers, so this precedes the data checks.
        if (outer <= 0 || depth <= 0 || inner <= 0) {
            return 0;
        }
        std::vector<int64_t> indices;
        T on{}, off{};
        // All buffers are measured before the loops, which index without further tests. The
        // element width is compared too, since the output is written as T.
        if (!ReadAsInt64(inputs[0], &indices) || static_cast<int64_t>(indices.size()) < count ||
            !HoldsBytes(inputs[2], sizeof(T)) || !HoldsBytes(inputs[3], sizeof(T)) ||
            outputs[0]->ElementByteWidth() != sizeof(T) ||
            !HoldsBytes(outputs[0], static_cast<size_t>(outer * depth * inner) * sizeof(T))) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        std::memcpy(&on, inputs[2]->GetData(), sizeof(T));
        std::memcpy(&off, inputs[3]->GetData(), sizeof(T));
        T* out = static_cast<T*>(outputs[0]->GetData());
        for (int64_t o = 0; o < outer; ++o) {
            for (int64_t d = 0; d < depth; ++d) {
                for (int64_t i = 0; i < inner; ++i) {
                    // An index that is negative or not below depth matches no d, so its whole line
                    // holds the off value. With outer 2, depth 4 and inner 3, o = 1, d = 2, i = 0
                    // writes element 18 from indices[3].
                    out[(o * depth + d) * inner + i] = indices[o * inner + i] == d ? on : off;
                }
            }
        }
        return 0;
    }

private:
    // Four inputs (indices, depth, on, off), the depth readable, the axis
    // between -1 and the indices' rank.
    bool Check(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, int64_t* depth) const {
        // Only the depth must already hold data, because the output shape depends on its value.
        // The other inputs need only exist here; Execute checks their contents.
        if (inputs.size() < 4 || outputs.empty() || outputs[0] == nullptr || !AllHoldData({inputs[1]}) ||
            inputs[0] == nullptr || inputs[2] == nullptr || inputs[3] == nullptr) {
            QXLOGE("OneHot needs indices, a constant depth, on and off values and one output, node : %s",
                   name.c_str());
            return false;
        }
        std::vector<int64_t> d;
        // Zero is accepted and leads to an empty output.
        if (!ReadAsInt64(inputs[1], &d, 1) || d.empty() || d[0] < 0) {
            QXLOGE("OneHot depth must be a non-negative number, node : %s", name.c_str());
            return false;
        }
        *depth = d[0];
        // The rank itself is allowed, as an axis can be inserted after the last dimension; for 2-D
        // indices, 2 means the same as -1.
        if (axis < -1 || axis > inputs[0]->GetNDim()) {
            QXLOGE("OneHot axis %d is outside -1..%d, node : %s", axis, inputs[0]->GetNDim(), name.c_str());
            return false;
        }
        return true;
    }

    int32_t axis = -1;
};

template <typename T>
OpBase* CreateOneHot(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef) {
    return FinishCreate(new OpOneHot<T>(opDef), inputs, outputs, "OpOneHot InferShape Failed",
                        "OpOneHot Init Failed");
}

// Picks the template instance from the type of the on value, which is why that input is tested
// before anything is built. The fourth input is left to Check.
OpBase* OpOneHotCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                       const InnerContext*, const OpDesc&) {
    if (inputs.size() < 3 || inputs[2] == nullptr) {
        QXLOGE("OneHot needs indices, a constant depth, on and off values and one output, node : %s",
               OpNodeName(&opDef).c_str());
        return nullptr;
    }
    const int type = inputs[2]->GetDataType();
    switch (type) {
        case DataType_DT_FLOAT:
            return CreateOneHot<float>(inputs, outputs, opDef);
        case DataType_DT_INT8:
            return CreateOneHot<int8_t>(inputs, outputs, opDef);
        case DataType_DT_INT32:
            return CreateOneHot<int32_t>(inputs, outputs, opDef);
        case DataType_DT_UINT8:
            return CreateOneHot<uint8_t>(inputs, outputs, opDef);
        case DataType_DT_UINT32:
            return CreateOneHot<uint32_t>(inputs, outputs, opDef);
        default:
            QXLOGE("Unsupported dataType: %d", type);
            return nullptr;
    }
}

// Makes OpOneHotCreate the CPU creator for this type once it is called.
void _kCPUOpT_OneHot() { OpRegistry::GetInstance()->RegOp(CPU, OpT_OneHot, OpOneHotCreate); }

}  // namespace tessaloom::predict
