// Range: start, start + delta, ... up to the limit, from attributes or inputs.

#include <cmath>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// Start, limit and delta live in the object: the constructor or InferShape fills them, and Execute
// combines start and delta with the output's element count. InferShape therefore has to succeed
// before Execute runs.
class OpRange : public OpBase {
public:
    // Without an attribute the three values keep their -1 marker and are looked for in the inputs,
    // while dataType stays undefined.
    OpRange(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef)
        : fmk(opDef.framework_type()) {
        QXLOGD("buildin ops: OpRangeFloat32");
        const Range* attr = opDef.attr_as_Range();
        if (attr != nullptr) {
            name = OpNodeName(&opDef);
            start = attr->start();
            limit = attr->limit();
            delta = attr->delta();
            dataType = attr->d_type();
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        for (const Tensor* t : inputs) {
            // A field that still holds -1 counts as not given, and each input goes to the first
            // such field in the order start, limit, delta. With start 0 and delta 2 from the
            // attribute, a single input holding 10 becomes the limit.
            int32_t* slot = start == -1 ? &start : limit == -1 ? &limit : delta == -1 ? &delta : nullptr;
            if (slot == nullptr) {
                break;
            }
            std::vector<int64_t> v;
            const int type = t != nullptr ? t->GetDataType() : -1;
            // An input that can't be read fills no field, so the next input is tried for the same
            // one. If a field is still unset after the loop, the check below it fails the node.
            if ((type != DataType_DT_FLOAT && type != DataType_DT_INT32) || !ReadAsInt64(t, &v, 1) || v.empty()) {
                QXLOGE("Unsupported dataType: %d", type);
                continue;
            }
            *slot = static_cast<int32_t>(v[0]);
        }
        if (start == -1 || limit == -1 || delta == -1) {
            QXLOGE("node %s parameter is not enough.", name.c_str());
            return -1;
        }
        if (outputs.size() != 1) {
            QXLOGE("The number of output for range must be %u, node : %s", 1u, name.c_str());
            return -1;
        }
        if (outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        // A zero step never reaches the limit; a step away from it gives none.
        if (delta == 0) {
            QXLOGE("Range delta must not be 0, node : %s", name.c_str());
            return -1;
        }
        // Widened before subtracting, since the distance between two 32-bit values may not fit in
        // 32 bits.
        const int64_t span = static_cast<int64_t>(limit) - start;
        // Division rounded up, with the limit itself left out. From 0 to 10 by 3 gives (10 + 3 -
        // 1) / 3 = 4 values: 0, 3, 6, 9. From 10 to 0 by -3 gives (-10 - 3 + 1) / -3 = 4 values:
        // 10, 7, 4, 1. The zero check on delta has to stay ahead of this division.
        const int64_t count =
            span == 0 || (span > 0) != (delta > 0) ? 0 : (span + delta + (delta > 0 ? -1 : 1)) / delta;
        outputs[0]->SetDims({count});
        outputs[0]->SetDataType(static_cast<DataType>(dataType));
        outputs[0]->SetFormat(fmk == 0 ? Format_NHWC : Format_NCHW);
        return 0;
    }

    int Execute(const std::vector<Tensor*>&, const std::vector<Tensor*>& outputs) override {
        if (outputs.empty() || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        Tensor* out = outputs[0];
        // The count is read back from the output's shape and not worked out again, so the dims set
        // by InferShape must still be in place.
        const int64_t count = out->GetShapeSize();
        // Zero marks a type the loop can't write. The list must agree with the switch below, whose
        // default case writes uint8 and relies on other types having been turned away here.
        const size_t width = dataType == DataType_DT_FLOAT || dataType == DataType_DT_INT32  ? 4
                             : dataType == DataType_DT_INT8 || dataType == DataType_DT_UINT8 ? 1
                                                                                             : 0;
        if (width == 0) {
            QXLOGE("Unsupported dataType: %d", dataType);
            return -1;
        }
        // The loop writes through a raw pointer at dataType's width, so the output must have that
        // width and room for count elements.
        if (out->ElementByteWidth() != width ||
            !HoldsBytes(out, static_cast<size_t>(std::max<int64_t>(0, count)) * width)) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        void* p = out->GetData();
        for (int64_t k = 0; k < count; ++k) {
            // Computed in 64 bits so that the product can't overflow, then narrowed to the output
            // type. A value of 300 written as uint8 is stored as 44.
            const int64_t v = start + k * static_cast<int64_t>(delta);
            switch (dataType) {
                case DataType_DT_FLOAT:
                    static_cast<float*>(p)[k] = static_cast<float>(v);
                    break;
                case DataType_DT_INT32:
                    static_cast<int32_t*>(p)[k] = static_cast<int32_t>(v);
                    break;
                case DataType_DT_INT8:
                    static_cast<int8_t*>(p)[k] = static_cast<int8_t>(v);
                    break;
                default:
                    static_cast<uint8_t*>(p)[k] = static_cast<uint8_t>(v);
                    break;
            }
        }
        return 0;
    }

private:
    // In these three fields -1 means that no value has been given yet.
    int32_t start = -1;
    int32_t limit = -1;
    int32_t delta = -1;
    int32_t dataType = DataType_DT_UNDEFINED;
    int32_t fmk = 0;
};

OpBase* RangeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                    const InnerContext*, const OpDesc&) {
    return FinishCreate(new OpRange(inputs, outputs, opDef), inputs, outputs, "OpRange InferShape Failed",
                        "OpRange Init Failed");
}

void _kCPUOpT_Range() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Range, RangeCreate); }

}  // namespace tessaloom::predict
