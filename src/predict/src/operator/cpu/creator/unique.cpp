// Unique: the distinct values of a 1-D tensor in order of first appearance,
// and each element's position among them.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// The number of distinct values is known only once the data has been scanned. InferShape therefore
// announces the input's length for both outputs, and Execute later gives the first output its
// real, possibly shorter, length.
class OpUnique : public OpBase {
public:
    explicit OpUnique(const OpDef& opDef) {
        QXLOGD("buildin ops: OpUnique");
        name = OpNodeName(&opDef);
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    // Returns -1 for a wrong tensor count or rank and -2 for a null tensor. For input {3, 5, 3}
    // both outputs get length 3 here; after Execute the first has length 2.
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 1) {
            QXLOGE("Op unique should has %d input, not %zu", 1, inputs.size());
            return -1;
        }
        if (inputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (inputs[0]->GetNDim() != 1) {
            QXLOGE("Op unique input should be %d dim, not %zu", 1, static_cast<size_t>(inputs[0]->GetNDim()));
            return -1;
        }
        if (outputs.size() != 2) {
            QXLOGE("Op unique should has %d output, not %zu", 2, outputs.size());
            return -1;
        }
        if (outputs[0] == nullptr || outputs[1] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        for (Tensor* out : outputs) {
            out->SetDims(inputs[0]->GetDims());
            out->SetFormat(inputs[0]->GetFormat());
        }
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        // Positions are int32 whatever the input type is; UniqueRun refuses to write them into a
        // tensor of another type.
        outputs[1]->SetDataType(DataType_DT_INT32);
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.size() < 2) {
            return -2;
        }
        // A null input becomes -1 here instead of being dereferenced; UniqueRun tests the pointers
        // again, the outputs included.
        const int type = inputs[0] != nullptr ? inputs[0]->GetDataType() : -1;
        switch (type) {
            case DataType_DT_FLOAT:
                return UniqueRun<float>(inputs, outputs);
            case DataType_DT_INT8:
                return UniqueRun<int8_t>(inputs, outputs);
            case DataType_DT_INT32:
                return UniqueRun<int32_t>(inputs, outputs);
            case DataType_DT_UINT8:
                return UniqueRun<uint8_t>(inputs, outputs);
            case DataType_DT_UINT32:
                return UniqueRun<uint32_t>(inputs, outputs);
            default:
                QXLOGE("Unsupported dataType: %d", type);
                return -1;
        }
    }

private:
    // Compares as T, so the type chosen in Execute decides what counts as equal. Input {3, 5, 3,
    // 7} gives distinct {3, 5, 7} and positions {0, 1, 0, 2}.
    template <typename T>
    int UniqueRun(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
        const Tensor* in = inputs[0];
        if (in == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (in->GetData() == nullptr) {
            QXLOGE("OpUnique %s input data is null.", name.c_str());
            return -1;
        }
        const int64_t n = in->GetShapeSize();
        // The second output keeps the buffer it already has, so it must hold n int32 values now.
        // The first output is not checked, because its buffer is replaced below.
        if (!HoldsBytes(in, static_cast<size_t>(n) * sizeof(T)) ||
            !HoldsBytes(outputs[1], static_cast<size_t>(n) * sizeof(int32_t)) ||
            outputs[1]->GetDataType() != DataType_DT_INT32) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const T* values = static_cast<const T*>(in->GetData());
        std::vector<T> distinct;
        std::vector<int32_t> positions(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            size_t k = 0;
            // A linear search keeps first-appearance order without a second structure, at a cost
            // of n times the number of distinct values. NaN never equals itself, so each NaN adds
            // an entry of its own; 0.0 and -0.0 share one, stored as whichever came first.
            while (k < distinct.size() && !(distinct[k] == values[i])) {
                ++k;
            }
            if (k == distinct.size()) {
                distinct.push_back(values[i]);
            }
            // Right in both cases: k is the index of the match, or the old size, which is where
            // push_back has just put the new value.
            positions[static_cast<size_t>(i)] = static_cast<int32_t>(k);
        }
        Tensor* out = outputs[0];
        // The results sit in local vectors by now, so the input is not read after this release.
        // The new length is set before MallocData because the call itself is not told the count.
        out->FreeData();
        out->SetDims({static_cast<int64_t>(distinct.size())});
        const int ret = out->MallocData(nullptr, 0);
        // A null buffer is an error only when there is something to store; an empty input
        // legitimately yields zero distinct values.
        if (ret != 0 || (!distinct.empty() && out->GetData() == nullptr)) {
            QXLOGE("OutTensor0 MallocData error: %d, nodeName: %s", ret, name.c_str());
            return -1;
        }
        if (!distinct.empty()) {
            std::memcpy(out->GetData(), distinct.data(), distinct.size() * sizeof(T));
        }
        if (n > 0) {
            std::memcpy(outputs[1]->GetData(), positions.data(), positions.size() * sizeof(int32_t));
        }
        return 0;
    }
};

OpBase* UniqueCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                     const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpUnique(opDef), inputs, outputs, "OpUnique InferShape Failed", "OpUnique Init Failed");
}

void _kCPUOpT_Unique() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Unique, UniqueCreate); }

}  // namespace tessaloom::predict
