// Fill: one value in every element of a tensor whose shape comes from the
// attribute or from a shape tensor.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

namespace {

// The first element of t converted to T; false without data.
template <typename T>
bool FirstAs(const Tensor* t, T* value) {
    // At least one element is required because the first one is read without a further check.
    if (t == nullptr || t->GetData() == nullptr || t->GetShapeSize() < 1) {
        return false;
    }
    const void* p = t->GetData();
    switch (t->GetDataType()) {
        // The conversion is a plain static_cast: a float 2.7 read for an int32_t fill becomes 2,
        // and an int8 -1 read for a uint8_t fill becomes 255.
        case DataType_DT_FLOAT:
            *value = static_cast<T>(*static_cast<const float*>(p));
            return true;
        case DataType_DT_INT32:
            *value = static_cast<T>(*static_cast<const int32_t*>(p));
            return true;
        case DataType_DT_UINT32:
            *value = static_cast<T>(*static_cast<const uint32_t*>(p));
            return true;
        case DataType_DT_INT8:
            *value = static_cast<T>(*static_cast<const int8_t*>(p));
            return true;
        case DataType_DT_UINT8:
            *value = static_cast<T>(*static_cast<const uint8_t*>(p));
            return true;
        default:
            return false;
    }
}

}  // namespace

// T is the element type written, chosen by OpFillCreate from the data type of the first input.
// InferShape gives the output that same data type, and Execute compares the width with sizeof(T)
// before it writes.
template <typename T>
class OpFill : public OpBase {
public:
    OpFill(const std::vector<Tensor*>&, const std::vector<Tensor*>&, const OpDef& opDef)
        : fmk(opDef.framework_type()) {
        QXLOGD("buildin ops: OpFill");
        name = OpNodeName(&opDef);
        const Fill* attr = opDef.attr_as_Fill();
        if (attr != nullptr) {
            if (attr->dims() != nullptr) {
                // An attribute list that is present but empty leaves dims empty, and so has the
                // same effect as a missing one: the shape is then read from the first input.
                dims.assign(attr->dims()->begin(), attr->dims()->end());
            }
            value = attr->value();
        }
    }

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        std::vector<int64_t> out;
        // Taking the shape from the first input needs its data at inference time, not just its
        // dims. Float, int32 and uint32 are accepted here, fewer types than OpFillCreate serves.
        // When the attribute gives the shape, this input lends only its format and data type.
        if (dims.empty()) {
            if (inputs[0]->GetData() == nullptr) {
                QXLOGE("Can't infershape fill op.");
                return -1;
            }
            const int type = inputs[0]->GetDataType();
            if ((type != DataType_DT_FLOAT && type != DataType_DT_INT32 && type != DataType_DT_UINT32) ||
                !ReadAsInt64(inputs[0], &out)) {
                QXLOGE("Fill shape tensor has unsupported dataType: %d", type);
                return -1;
            }
        } else {
            out.assign(dims.begin(), dims.end());
        }
        // An extent of 0 passes: the output then has no elements and Execute writes nothing.
        for (int64_t d : out) {
            if (d < 0) {
                QXLOGE("Fill shape must not hold negative extents, node : %s", name.c_str());
                return -1;
            }
        }
        outputs[0]->SetDims(out);
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        // The elements written are T's, so the output is typed as T.
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        return 0;
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.empty() || outputs.empty() || outputs[0] == nullptr) {
            return -2;
        }
        T fill{};
        // The framework type decides where the value comes from: 2 takes the integer attribute, 0
        // takes the first element of the last input, and other values are refused. This is tested
        // only when the operator runs, so creation and shape inference can succeed for a type that
        // fails here.
        if (fmk == 2) {
            fill = static_cast<T>(value);
        } else if (fmk == 0) {
            if (!FirstAs<T>(inputs.back(), &fill)) {
                QXLOGE("Fill value input holds no value of a served type, node : %s", name.c_str());
                return -1;
            }
        } else {
            QXLOGE("Unsupport framework type for fill op.");
            return -1;
        }
        const int64_t count = outputs[0]->GetShapeSize();
        // The width test keeps the typed loop below from stepping past elements of another size.
        // The count is clamped at 0 before the cast, as a negative number would turn into a huge
        // size_t.
        if (outputs[0]->ElementByteWidth() != sizeof(T) ||
            !HoldsBytes(outputs[0], static_cast<size_t>(std::max<int64_t>(0, count)) * sizeof(T))) {
            return -2;
        }
        T* out = static_cast<T*>(outputs[0]->GetData());
        for (int64_t i = 0; i < count; ++i) {
            out[i] = fill;
        }
        return 0;
    }

private:
    // Empty means that the shape comes from the first input.
    std::vector<int32_t> dims;
    // Held as an integer and converted to T in Execute, so a fill from the attribute is a whole
    // number even for a float output.
    int32_t value = 0;
    int32_t fmk = 0;
};

template <typename T>
OpBase* CreateFill(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef) {
    return FinishCreate(new OpFill<T>(inputs, outputs, opDef), inputs, outputs, "OpFill InferShape Failed",
                        "OpFill Init Failed");
}

OpBase* OpFillCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                     const InnerContext*, const OpDesc&) {
    if (inputs.empty() || inputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return nullptr;
    }
    const int type = inputs[0]->GetDataType();
    // One OpFill instance exists per served type. A type not listed yields no operator, even if
    // the shape and value could be read.
    switch (type) {
        case DataType_DT_FLOAT:
            return CreateFill<float>(inputs, outputs, opDef);
        case DataType_DT_INT8:
            return CreateFill<int8_t>(inputs, outputs, opDef);
        case DataType_DT_INT32:
            return CreateFill<int32_t>(inputs, outputs, opDef);
        case DataType_DT_UINT8:
            return CreateFill<uint8_t>(inputs, outputs, opDef);
        case DataType_DT_UINT32:
            return CreateFill<uint32_t>(inputs, outputs, opDef);
        default:
            QXLOGE("Unsupported dataType: %d", type);
            return nullptr;
    }
}

void _kCPUOpT_Fill() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Fill, OpFillCreate); }

}  // namespace tessaloom::predict
