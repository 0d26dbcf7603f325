/*
 * Holds the common part of forward and backward convolutions: reading parameters, deriving pads
 * and output dims, and checking sizes. The constructor fills the parameters from the operator
 * definition and sets the table pointer of its kind, which later selects the formulas. InferShape
 * then sets the output's dims, and Init caches tensors and sizes and derives same pads again from
 * them. TensorsFit compares the tensors with this cache, so it is meaningful only after Init.
 */
#include "predict/src/operator/cpu/common/convolution_base.h"

#include <cmath>
#include <cstring>
#include <string>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"

namespace tessaloom::predict {

ConvBase::ConvBase(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                   const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, opDef, ctx) {
    if (!inputs.empty() && inputs[0] != nullptr) {
        inputs[0]->SetFormat(Format_NC4HW4);
    }
    // At least one thread, also without a context or with a count below 1.
    threadNum = ctx != nullptr ? ctx->threadNum : 1;
    if (threadNum < 1) {
        threadNum = 1;
    }
    this->ctx = ctx;
    if (opDef != nullptr) {
        const auto type = static_cast<int>(opDef->attr_type());
        // The bound keeps the type from indexing the name table at 121 or above; such a type reads
        // no parameters.
        const std::string kind = type < 121 ? EnumNamesOpT()[type] : "";
        if (kind == "Conv2D") {
            SetConv2DParam(opDef);
        } else if (kind == "DepthwiseConv2D") {
            SetDepthwiseConv2DParam(opDef);
        } else if (kind == "DeDepthwiseConv2D") {
            SetDeDepthwiseConv2DParam(opDef);
        } else if (kind == "DeConv2D") {
            SetDeConv2DParam(opDef);
        }
        if (opDef->name() != nullptr) {
            name = opDef->name()->str();
        }
    }
    // Follows the parameter reading because it depends on activationType: 1 selects the Relu
    // variant, 3 the Relu6 variant and any other value the plain bias addition.
    biasActFunc = activationType == 1 ? QXAddBiasRelu : activationType == 3 ? QXAddBiasRelu6 : QXAddBias;
}

// Both forward and backward tables share the field layout of their kind.
template <typename T>
static void ReadCommon(const T* t, ConvBase* c) {
    c->kernelW = t->kernel_w();
    c->kernelH = t->kernel_h();
    c->strideW = t->stride_w();
    c->strideH = t->stride_h();
    c->padMode = static_cast<int8_t>(t->pad_mode());
    // Only the top and left pads are kept. InferShape counts each of them twice, so explicit
    // padding is treated as symmetric.
    c->padH = t->pad_up();
    c->padW = t->pad_left();
    c->dilationW = t->dilate_w();
    c->dilationH = t->dilate_h();
    c->activationType = static_cast<int8_t>(t->activation_type());
}

// The attribute is read as Conv2D only if its type tag says so. The stored table pointer is
// borrowed from the definition, and its being non-null marks this operator as a plain forward
// convolution.
void ConvBase::SetConv2DParam(const OpDef* def) {
    const Conv2D* t = def->attr_type() == OpT_Conv2D ? def->attr_as_Conv2D() : nullptr;
    if (t == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return;
    }
    conv2DParam = t;
    inChannel = t->channel_in();
    outChannel = t->channel_out();
    ReadCommon(t, this);
}

// Sets no channel counts, unlike the Conv2D reader; Init takes them from the tensors.
void ConvBase::SetDepthwiseConv2DParam(const OpDef* def) {
    const DepthwiseConv2D* t = def->attr_type() == OpT_DepthwiseConv2D ? def->attr_as_DepthwiseConv2D() : nullptr;
    if (t == nullptr) {
        return;
    }
    depthwiseParam = t;
    ReadCommon(t, this);
}

void ConvBase::SetDeConv2DParam(const OpDef* def) {
    const DeConv2D* t = def->attr_type() == OpT_DeConv2D ? def->attr_as_DeConv2D() : nullptr;
    if (t == nullptr) {
        return;
    }
    deConv2DParam = t;
    inChannel = t->channel_in();
    outChannel = t->channel_out();
    ReadCommon(t, this);
}

void ConvBase::SetDeDepthwiseConv2DParam(const OpDef* def) {
    const DeDepthwiseConv2D* t =
        def->attr_type() == OpT_DeDepthwiseConv2D ? def->attr_as_DeDepthwiseConv2D() : nullptr;
    if (t == nullptr) {
        return;
    }
    deDepthwiseParam = t;
    ReadCommon(t, this);
}

// Half of what the last window needs beyond the input, rounded towards zero. Kernel 3, stride 1
// and 8 columns in and out give (7 + 2 - 8 + 1) / 2 = 1. With stride 2 and 4 columns out the total
// is 1 and the pad 0, so the odd column falls on the right.
void ConvBase::SamePads() {
    padW = ((outWidth - 1) * strideW + (kernelW - 1) * dilationW - inWidth + 1) / 2;
    padH = ((outHeight - 1) * strideH + (kernelH - 1) * dilationH - inHeight + 1) / 2;
}

void ConvBase::KeepSamePadsInside() {
    // A negative same pad (a 1x1 kernel with stride 3 on 9 columns gives -1)
    // shifts every window into the input; it is kept unless the last window
    // would then end past the input, where a pad of 0 is taken instead.
    auto inside = [](int64_t pad, int64_t out, int64_t stride, int64_t kernel, int64_t dilation, int64_t in) {
        // Compares the last column the last window touches with the last input column. For 9
        // columns, stride 3, a 1x1 kernel and pad -1 that is 2 * 3 + 0 + 1 = 7, not above 8, so
        // the pad stays.
        return pad >= 0 || (out - 1) * stride + (kernel - 1) * dilation - pad <= in - 1;
    };
    if (!inside(padW, outWidth, strideW, kernelW, dilationW, inWidth)) {
        padW = 0;
    }
    if (!inside(padH, outHeight, strideH, kernelH, dilationH, inHeight)) {
        padH = 0;
    }
}

// Callers replace zero dilations by 1 first, otherwise a table without dilations would be refused
// here. The test also guards the later divisions by the strides.
bool ConvBase::GeometryValid() const {
    // Pads are negative only where same padding derived them.
    const bool derivedPads = padMode == 1 && (conv2DParam != nullptr || depthwiseParam != nullptr);
    if (kernelW < 1 || kernelH < 1 || strideW < 1 || strideH < 1 || dilationW < 1 || dilationH < 1 ||
        (!derivedPads && (padW < 0 || padH < 0))) {
        QXLOGE("convolution %s has an unusable geometry: kernel %ldx%ld, stride %ldx%ld, dilation %ldx%ld, pad %ldx%ld",
               name.c_str(), static_cast<long>(kernelW), static_cast<long>(kernelH), static_cast<long>(strideW),
               static_cast<long>(strideH), static_cast<long>(dilationW), static_cast<long>(dilationH),
               static_cast<long>(padW), static_cast<long>(padH));
        return false;
    }
    return true;
}

// Gives the output dims {batch, channels, height, width} and may fill in the kernel size,
// dilations and pads on the way. On failure it returns -1 and leaves the output tensor untouched.
int ConvBase::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() > 3) {
        return -1;
    }
    // A convolution needs its data and weight; a 4-D data input.
    if (inputs.size() < 2 || outputs.empty() || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr || inputs[0]->GetNDim() != 4 || inputs[1]->GetNDim() != 4) {
        QXLOGE("convolution %s needs a 4-D input and a 4-D weight", name.c_str());
        return -1;
    }
    Tensor* in = inputs[0];
    Tensor* w = inputs[1];
    in->SetFormat(Format_NC4HW4);
    const int64_t width = in->Width();
    const int64_t height = in->Height();
    // A table without kernel sizes takes them from the weight, and absent
    // dilations mean no dilation.
    if (kernelW == 0 && kernelH == 0) {
        kernelH = w->GetDlTesnorShape()[2];
        kernelW = w->GetDlTesnorShape()[3];
    }
    dilationW = dilationW == 0 ? 1 : dilationW;
    dilationH = dilationH == 0 ? 1 : dilationH;
    if (!GeometryValid()) {
        return -1;
    }
    int64_t ow;
    int64_t oh;
    const bool forward = conv2DParam != nullptr || depthwiseParam != nullptr;
    if (forward) {
        // Same padding depends only on the stride: 7 columns with stride 2 give 4. The pads are
        // computed from the local sizes, since outWidth and outHeight are not set until Init.
        if (padMode == 1) {
            ow = static_cast<int64_t>(std::ceil(static_cast<float>(width) / static_cast<float>(strideW)));
            oh = static_cast<int64_t>(std::ceil(static_cast<float>(height) / static_cast<float>(strideH)));
            padW = ((ow - 1) * strideW + (kernelW - 1) * dilationW - width + 1) / 2;
            padH = ((oh - 1) * strideH + (kernelH - 1) * dilationH - height + 1) / 2;
            if (padW < 0 && (ow - 1) * strideW + (kernelW - 1) * dilationW - padW > width - 1) {
                padW = 0;
            }
            if (padH < 0 && (oh - 1) * strideH + (kernelH - 1) * dilationH - padH > height - 1) {
                padH = 0;
            }
        } else {
            // Counts the window positions in the padded input: width 8, pad 1, kernel 3, stride 2
            // and dilation 1 give (2 + 8 - 2) / 2 = 4.
            ow = static_cast<int64_t>(std::ceil(static_cast<float>(2 * padW + width - (kernelW - 1) * dilationW) /
                                                static_cast<float>(strideW)));
            oh = static_cast<int64_t>(std::ceil(static_cast<float>(2 * padH + height - (kernelH - 1) * dilationH) /
                                                static_cast<float>(strideH)));
        }
    } else {
        // The reverse relation for the backward kinds: width 4, stride 2, kernel 4 and pad 1 give
        // 3 * 2 + 4 - 2 = 8.
        ow = (width - 1) * strideW + kernelW - 2 * padW;
        oh = (height - 1) * strideH + kernelH - 2 * padH;
    }
    int64_t oc;
    const int64_t* ws = w->GetDlTesnorShape();
    // The output channels sit on a different weight axis per kind: axis 0 for Conv2D, axis 1 for
    // DeConv2D, and the product of both for the depthwise kinds.
    if (conv2DParam != nullptr) {
        oc = ws[0];
    } else if (deConv2DParam != nullptr) {
        oc = ws[1];
    } else {
        oc = ws[1] * ws[0];
    }
    if (ow < 1 || oh < 1 || oc < 1) {
        QXLOGE("convolution %s gives an empty output (%ldx%ldx%ld)", name.c_str(), static_cast<long>(oc),
               static_cast<long>(oh), static_cast<long>(ow));
        return -1;
    }
    outputs[0]->SetFormat(in->GetFormat());
    outputs[0]->SetDims({in->Batch(), oc, oh, ow});
    outputs[0]->SetDataType(in->GetDataType());
    return 0;
}

// Caches borrowed tensor pointers and their sizes for later runs. Returns -1 if a tensor is
// missing or not 4-D, or if a size is below 1 or the batches differ.
int ConvBase::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() < 2 || outputs.empty() || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr || inputs[0]->GetNDim() != 4 || outputs[0]->GetNDim() != 4) {
        QXLOGE("convolution %s lacks its tensors", name.c_str());
        return -1;
    }
    input = inputs[0];
    inBatch = input->Batch();
    inWidth = input->Width();
    inHeight = input->Height();
    inChannel = input->Channel();
    inChannelC4 = UpDiv(inChannel, 4);
    output = outputs[0];
    outBatch = output->Batch();
    outWidth = output->Width();
    outHeight = output->Height();
    outChannel = output->Channel();
    outChannelC4 = UpDiv(outChannel, 4);
    weight = inputs[1];
    dilationW = dilationW == 0 ? 1 : dilationW;
    dilationH = dilationH == 0 ? 1 : dilationH;
    // Placed after the sizes are cached, because both helpers read the member widths and heights.
    if (padMode == 1 && (conv2DParam != nullptr || depthwiseParam != nullptr)) {
        SamePads();
        KeepSamePadsInside();
    }
    if (!GeometryValid() || inBatch < 1 || inChannel < 1 || inWidth < 1 || inHeight < 1 || outWidth < 1 ||
        outHeight < 1 || outChannel < 1 || outBatch != inBatch) {
        QXLOGE("convolution %s has unusable tensor sizes", name.c_str());
        return -1;
    }
    return 0;
}

// The base keeps what Init cached; after a size change TensorsFit reports false until Init has run
// again.
int ConvBase::ReSize(const std::vector<Tensor*>&, const std::vector<Tensor*>&) { return 0; }

bool ConvBase::TensorsFit(int64_t) const {
    if (input == nullptr || output == nullptr || input->GetData() == nullptr || output->GetData() == nullptr) {
        QXLOGE("convolution %s runs without data", name.c_str());
        return false;
    }
    const bool same = input->Batch() == inBatch && input->Channel() == inChannel && input->Height() == inHeight &&
                      input->Width() == inWidth && output->Batch() == outBatch && output->Channel() == outChannel &&
                      output->Height() == outHeight && output->Width() == outWidth;
    if (!same) {
        QXLOGE("convolution %s: tensor sizes changed since it was prepared", name.c_str());
    }
    return same;
}

// Packs twice. First the input channels of each filter are grouped by four into scratch, then
// whole filters are treated as channels and grouped by four into dst. With ic 3, oc 8 and plane 9
// a filter grows from 27 to 36 floats, so scratch must hold 8 * 36 = 288; dst needs room for oc
// rounded up to a multiple of four such filters.
void ConvBase::reorderWeight(float* dst, const float* src, int64_t ic, int64_t oc, int64_t plane, float* scratch) {
    const int64_t icC4 = UpDiv(ic, 4);
    for (int64_t o = 0; o < oc; ++o) {
        QXPackC4(scratch + o * plane * icC4 * 4, src + o * ic * plane, static_cast<size_t>(plane),
                 static_cast<size_t>(ic));
    }
    QXPackC4(dst, scratch, static_cast<size_t>(plane * icC4 * 4), static_cast<size_t>(oc));
}

// The set-up is done entirely by ConvBase; this class and OpConvDw add only a log line when
// constructed.
OpConv::OpConv(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
               const InnerContext* ctx, const OpDesc& desc)
    : ConvBase(inputs, outputs, opDef, ctx, desc) {
    QXLOGD("buildin ops: OpConv");
}

OpConvDw::OpConvDw(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                   const InnerContext* ctx, const OpDesc& desc)
    : ConvBase(inputs, outputs, opDef, ctx, desc) {
    QXLOGD("buildin ops: OpConvDw");
}

}  // namespace tessaloom::predict
