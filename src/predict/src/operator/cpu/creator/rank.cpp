// Rank: the input's number of dimensions as one int32, written at execution.

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// The output's shape doesn't depend on the input, so InferShape fixes it without looking at the
// input tensor, and the rank itself is read from the input in Execute.
class OpRank : public OpBase {
public:
    OpRank(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef) {
        QXLOGD("buildin ops: OpRankFloat32");
        name = OpNodeName(&opDef);
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // Only the number of inputs is checked here; a null input is first caught in Execute.
        if (inputs.size() != 1) {
            QXLOGE("The number of input for rank must be %u, node : %s", 1u, name.c_str());
            return -1;
        }
        if (outputs.size() != 1) {
            QXLOGE("The number of output for rank must be %u, node : %s", 1u, name.c_str());
            return -1;
        }
        if (outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        outputs[0]->SetDims({1});
        outputs[0]->SetDataType(DataType_DT_INT32);
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        // The null tests come first so that HoldsBytes gets a real tensor, and the four bytes of
        // room are confirmed before the write below.
        if (outputs.empty() || outputs[0] == nullptr || inputs.empty() || inputs[0] == nullptr ||
            !HoldsBytes(outputs[0], sizeof(int32_t))) {
            return -2;
        }
        const Tensor* in = inputs[0];
        // A one-dimensional tensor with a single element is treated as a scalar and reported as
        // rank 0. So {1} gives 0, {5} gives 1 and {1, 1} gives 2.
        const bool single = in->GetNDim() == 1 && in->GetShapeSize() == 1;
        *static_cast<int32_t*>(outputs[0]->GetData()) = single ? 0 : in->GetNDim();
        return 0;
    }
};

OpBase* RankCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                   const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpRank(inputs, outputs, opDef), inputs, outputs, "OpRank InferShape Failed",
                        "OpRank Init Failed");
}

void _kCPUOpT_Rank() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Rank, RankCreate); }

}  // namespace tessaloom::predict
