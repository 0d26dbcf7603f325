/*
 * Settles the output size of a resize and provides the creator that builds its float kernel. The
 * constructor reads either a fixed size or a factor with padding from the attributes. InferShape
 * then takes the size from a second input, the fixed attributes or the input's own extents, and
 * sets the shape and format of the first output. ResizeCreate turns down inputs that are not float
 * before anything is built and passes the rest through CreateFp32Resize to FinishCreate.
 */
#include "predict/src/operator/cpu/creator/resize.h"

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

OpResize::OpResize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                   const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx) {
    QXLOGD("buildin ops: OpResize");
    name = OpNodeName(&def);
    if (def.attr_type() != OpT_Resize || def.attr_as_Resize() == nullptr) {
        return;
    }
    const auto* attr = def.attr_as_Resize();
    method = static_cast<int8_t>(attr->method());
    alignCorners = attr->align_corners();
    // A fixed size counts only when both extents are nonzero. The early return leaves the factors
    // and padding at 0, and InferShape then keeps this size for a single input.
    if (attr->new_height() != 0 && attr->new_width() != 0) {
        outHeight = attr->new_height();
        outWidth = attr->new_width();
        return;
    }
    // The zoom factor is read only when the shrink factor is 0, so at most one of the two is
    // nonzero.
    shrinkFactor = attr->shrink_factor();
    if (shrinkFactor == 0) {
        zoomFactor = attr->zoom_factor();
    }
    if (attr->pad_begin() != 0 && attr->pad_end() != 0) {
        padBegin = attr->pad_begin();
        padEnd = attr->pad_end();
    }
}

// A second input overrides the attribute size, and its values must already be present at
// inference. Returns -2 for a missing tensor and -1 for a rejected size, rank or layout.
int OpResize::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    Tensor* in = inputs[0];
    if (inputs.size() == 2) {
        const Tensor* size = inputs[1];
        // The size must be there, with two values.
        if (size == nullptr || size->GetData() == nullptr || size->GetShapeSize() < 2) {
            QXLOGE("the size input of Resize holds no two values");
            return -1;
        }
        if (size->GetDataType() == DataType_DT_FLOAT) {
            // The range test is a negated conjunction because NaN fails every comparison and so
            // lands in the error branch. A value such as -0.5 passes and truncates to 0.
            const auto* v = static_cast<const float*>(size->GetData());
            // Sizes outside the int range (or NaN) cannot be converted.
            if (!(v[0] > -1.0f && v[0] < 2147483520.0f && v[1] > -1.0f && v[1] < 2147483520.0f)) {
                QXLOGE("Resize size %f x %f is out of range", static_cast<double>(v[0]), static_cast<double>(v[1]));
                return -1;
            }
            outHeight = static_cast<int32_t>(v[0]);
            outWidth = static_cast<int32_t>(v[1]);
        } else if (size->GetDataType() == DataType_DT_INT32) {
            const auto* v = static_cast<const int32_t*>(size->GetData());
            outHeight = v[0];
            outWidth = v[1];
        } else {
            QXLOGE("Unsupported dataType: %d", static_cast<int>(size->GetDataType()));
        }
    }
    if (in->GetNDim() != 4) {
        QXLOGE("The input must have %d dims", 4);
        return -1;
    }
    // Other layouts keep their dims in another order than the blocked one
    // the kernel reads.
    if (in->GetFormat() != Format_NCHW && in->GetFormat() != Format_NC4HW4) {
        QXLOGE("Resize supports NCHW and NC4HW4 inputs, not format %d", static_cast<int>(in->GetFormat()));
        return -1;
    }
    // After a first derivation the extents are no longer 0, so derivedSize_ is what tells them
    // from a fixed size and makes a new input shape count.
    if (inputs.size() == 1 && ((outHeight == 0 && outWidth == 0) || derivedSize_)) {
        int64_t h = in->Height();
        int64_t w = in->Width();
        h += padBegin + padEnd;
        w += padBegin + padEnd;
        if (shrinkFactor != 0) {
            // Integer division rounds down: a padded height of 8 with factor 2 gives 7 / 2 + 1 =
            // 4.
            outHeight = static_cast<int32_t>((h - 1) / shrinkFactor + 1);
            outWidth = static_cast<int32_t>((w - 1) / shrinkFactor + 1);
            derivedSize_ = true;
        } else if (zoomFactor != 0) {
            // Each gap between neighbours grows to the factor: height 4 with factor 3 gives 4 + 3
            // * 2 = 10.
            outHeight = static_cast<int32_t>(h + (h - 1) * (zoomFactor - 1));
            outWidth = static_cast<int32_t>(w + (w - 1) * (zoomFactor - 1));
            derivedSize_ = true;
        }
    }
    // Values from an int32 size tensor or the fixed attributes get their sign check only here.
    if (outHeight < 0 || outWidth < 0) {
        QXLOGE("Resize output size %d x %d is negative", outHeight, outWidth);
        return -1;
    }
    const int64_t n = in->Batch();
    const int64_t c = in->Channel();
    in->SetFormat(Format_NC4HW4);
    outputs[0]->SetFormat(Format_NC4HW4);
    outputs[0]->SetDims({n, c, outHeight, outWidth});
    for (Tensor* out : outputs) {
        if (out != nullptr) {
            out->SetDataType(in->GetDataType());
        }
    }
    return 0;
}

OpBase* CreateFp32Resize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                         const InnerContext* ctx, const OpDesc& desc) {
    return FinishCreate(new ResizeFp32(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "float32 resize InferShape Failed", "float32 resize init failed");
}

OpBase* ResizeCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& def,
                     const InnerContext* ctx, const OpDesc& desc) {
    if (inputs.empty() || inputs[0] == nullptr || inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    QXLOGD("create fp32 Resize op.");
    return CreateFp32Resize(inputs, outputs, def, ctx, desc);
}

void _kCPUOpT_Resize() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Resize, ResizeCreate); }

}  // namespace tessaloom::predict
