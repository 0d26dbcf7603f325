// Squeeze: drops listed axes, or every extent of 1; the bytes stay as they lie.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Shape inference does the real work here; Execute copies the bytes unchanged unless blocked data
// has to be unpacked.
class OpSqueeze : public OpBase {
public:
    OpSqueeze(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef) {
        QXLOGD("buildin ops: OpSqueezeFloat32");
        name = OpNodeName(&opDef);
        const Squeeze* attr = opDef.attr_as_Squeeze();
        // A missing table and a missing axis list both leave axes empty, which selects the mode
        // that drops every extent of 1.
        if (attr != nullptr && attr->axis() != nullptr) {
            axes.assign(attr->axis()->begin(), attr->axis()->end());
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> in = inputs[0]->GetDims();
        std::vector<int64_t> out;
        // With no list, {1, 3, 1, 5} becomes {3, 5}, and an input made up only of 1s ends with no
        // dims at all.
        if (axes.empty()) {
            for (int64_t d : in) {
                if (d != 1) {
                    out.push_back(d);
                }
            }
        } else if (in.empty()) {
            out = {1};
        } else {
            // Axes are matched in the order given, as unsigned positions.
            size_t b = 0;
            // Only the current entry of axes is compared, so the list has to be ascending to take
            // full effect. On {1, 3, 1, 5}, axes {0, 2} give {3, 5}, but {2, 0} give {1, 3, 5},
            // because position 0 has passed by the time its entry comes up. A negative entry turns
            // into a huge unsigned value, matches no position and holds up the entries after it.
            for (size_t c = 0; c < in.size(); ++c) {
                if (b < axes.size() && static_cast<uint32_t>(axes[b]) == c) {
                    ++b;
                } else {
                    out.push_back(in[c]);
                }
            }
            if (out.empty()) {
                out = {1};
            }
        }
        outputs[0]->SetDims(out);
        // Execute asks UnpacksBlocked the same question, so the format announced here and the way
        // the bytes are written have to stay in step.
        outputs[0]->SetFormat(UnpacksBlocked(inputs[0], outputs[0]) ? Format_NCHW : inputs[0]->GetFormat());
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // The output's size sets how much is copied, and the input must hold at least that many
        // bytes.
        const size_t bytes = outputs[0]->GetDataSize();
        if (outputs[0]->GetData() == nullptr || !HoldsBytes(inputs[0], bytes)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (UnpacksBlocked(inputs[0], outputs[0])) {
            // Only a squeeze of unit extents keeps every element.
            if (outputs[0]->GetShapeSize() != inputs[0]->GetShapeSize()) {
                QXLOGE("Squeeze of blocked data may only drop extents of 1, node : %s", name.c_str());
                return -1;
            }
            // Any failure code of the conversion is reported as -1.
            return Nc4hw4ToNchw(inputs[0], outputs[0]) == 0 ? 0 : -1;
        }
        // The output may share the input's buffer, in which case the data is already in place and
        // memcpy must not be given overlapping ranges.
        if (bytes > 0 && outputs[0]->GetData() != inputs[0]->GetData()) {
            std::memcpy(outputs[0]->GetData(), inputs[0]->GetData(), bytes);
        }
        return 0;
    }

private:
    std::vector<int32_t> axes;
};

OpBase* SqueezeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                      const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpSqueeze(inputs, outputs, opDef), inputs, outputs, "OpSqueeze InferShape Failed",
                        "OpSqueeze Init Failed");
}

void _kCPUOpT_Squeeze() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Squeeze, SqueezeCreate); }

}  // namespace tessaloom::predict
