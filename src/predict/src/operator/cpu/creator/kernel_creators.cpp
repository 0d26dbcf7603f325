// Creators of the compute kernels: convolution and depthwise convolution
// with their choice of algorithm, pooling, fully connected and MatMul.
#include "flatbuffers/flatbuffers.h"
#include "predict/common/log.h"
#include "predict/src/op/op_registry.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"
#include "predict/src/operator/cpu/common/winograd_utils.h"
#include "predict/src/operator/cpu/fp32/convolution_1x1.h"
#include "predict/src/operator/cpu/fp32/convolution_common.h"
#include "predict/src/operator/cpu/fp32/convolution_depthwise_fp32.h"
#include "predict/src/operator/cpu/fp32/convolution_winograd.h"
#include "predict/src/operator/cpu/fp32/deconvolution_fp32.h"
#include "predict/src/operator/cpu/fp32/fullyconnect_fp32.h"
#include "predict/src/operator/cpu/fp32/pooling.h"
#include "predict/src/operator/cpu/uint8/convolution_uint8.h"
#include "predict/src/operator/cpu/uint8/pooling_uint8.h"
#include "predict/src/operator/cpu/uint8/quant_activation.h"
#include "predict/src/operator/cpu/uint8/quant_dtype_cast.h"
#include "predict/src/operator/cpu/uint8/quant_elementwise.h"

namespace tessaloom::predict {

namespace {

using Inputs = std::vector<Tensor*>;

// Takes ownership of the kernel: the caller gets back either an initialised kernel or null, with
// the object already deleted. It does not infer shapes, so the output shape must be set before the
// call. The debug flag lowers the failure message from error to debug level.
template <typename K>
OpBase* InitOrDrop(K* kernel, const Inputs& inputs, const Inputs& outputs, const char* message, bool debug) {
    if (kernel->Init(inputs, outputs) != 0) {
        if (debug) {
            QXLOGD("%s", message);
        } else {
            QXLOGE("%s", message);
        }
        delete kernel;
        return nullptr;
    }
    return kernel;
}

// A failed Init is logged at debug level here, while the other float convolution creators report
// it as an error.
OpBase* CreateConv1x1(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                      const OpDesc& desc) {
    return InitOrDrop(new Convolution1x1(in, out, &def, ctx, desc), in, out, "Convolution1x1 init failed", true);
}

OpBase* CreateConvCommon(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                         const OpDesc& desc) {
    return InitOrDrop(new ConvolutionCommon(in, out, &def, ctx, desc), in, out, "ConvolutionCommon init failed",
                      false);
}

// One present, non-zero field is enough to choose by parameter. The other size is then read
// through its accessor as well, even if it is absent or zero. Only when neither qualifies does
// Conv2DCreate look at the weight's shape.
bool HasKernelField(const Conv2D* c) {
    return (flatbuffers::IsFieldPresent(c, Conv2D::VT_KERNEL_H) && c->kernel_h() != 0) ||
           (flatbuffers::IsFieldPresent(c, Conv2D::VT_KERNEL_W) && c->kernel_w() != 0);
}

OpBase* CreateConv3x3(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                      const OpDesc& desc) {
    return InitOrDrop(new Convolution3x3(in, out, &def, ctx, desc), in, out, "Convolution3x3 init failed", false);
}

// Unlike the 3x3 kernel, this one is told the unit that was chosen for it.
OpBase* CreateConvWinograd(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                           const OpDesc& desc, int unit) {
    return InitOrDrop(new ConvolutionWinograd(in, out, &def, ctx, desc, unit), in, out,
                      "ConvolutionWinograd init failed", false);
}

// Kernel sizes a x b (from the table or the weight) that are not 1 x 1.
OpBase* ChooseBySize(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                     const OpDesc& desc, int64_t a, int64_t b) {
    const Conv2D* conv = def.attr_as_Conv2D();
    if (WinogradUtils::IfUseWinograd(conv)) {
        QXLOGD("go into ConvWinograd");
        // The choice of unit depends on the thread count, taken as 1 without a context, and on the
        // output shape, so the shape must have been inferred by now.
        const int unit = WinogradUtils::ChooseWinogradUnit(&def, in, out, ctx != nullptr ? ctx->threadNum : 1);
        // This test must precede the general one, which would also accept these units. A 3 x 3
        // kernel with unit 4 gets Convolution3x3, with unit 6 ConvolutionWinograd. A 5 x 5 kernel
        // with unit 2 goes to ConvolutionWinograd too.
        if (unit > 1 && a == 3 && b == 3 && unit <= 4) {
            QXLOGD("create Conv3x3 op,%s", def.name() != nullptr ? def.name()->c_str() : "");
            return CreateConv3x3(in, out, def, ctx, desc);
        }
        if (unit > 1) {
            QXLOGD("create ConvWinogad op,%s", def.name() != nullptr ? def.name()->c_str() : "");
            return CreateConvWinograd(in, out, def, ctx, desc, unit);
        }
        // A unit of 1 or less means that Winograd is possible but not chosen, so control falls
        // through to the common kernel below.
        QXLOGD("unit <= 1, create ConvCommon op");
    } else {
        QXLOGD("Can not use winograd, create ConvCommon op");
    }
    return CreateConvCommon(in, out, def, ctx, desc);
}

// Picks a convolution kernel in a fixed order: check the tensors, restore the filter, check the
// attributes, infer the output shape, branch off quantised nodes, then choose a float kernel by
// size. Null is returned on any failure, and no kernel outlives it.
OpBase* Conv2DCreate(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                     const OpDesc& desc) {
    if (in.size() < 2 || in[0] == nullptr || in[1] == nullptr || out.empty() || out[0] == nullptr) {
        QXLOGE("Conv op doesn't have weight tensor");
        return nullptr;
    }
    // Quant type 2 marks a node whose int8 filter is turned back into float, after which it takes
    // the float path. Types 1 and 3 stay quantised and get the 8-bit kernel further down.
    if (def.quant_type() == 2 && RestoreFilter(&def, in[1]) != 0) {
        QXLOGE("restore conv's filter from int8 to float failed!");
        return nullptr;
    }
    if (def.attr_type() != OpT_Conv2D || def.attr_as_Conv2D() == nullptr) {
        QXLOGE("Conv op doesn't have attrs");
        return nullptr;
    }
    {
        // Shape first: the cost model reads the output size.
        ConvolutionCommon probe(in, out, &def, ctx, desc);
        // The probe is gone at the end of this block, and what remains is the shape it gave the
        // output tensors. The kernels made below go straight to Init without inferring again, so
        // they depend on this step too.
        if (InferShapeWithinLimit(&probe, in, out) != 0) {
            QXLOGE("ConvolutionCommon init failed");
            return nullptr;
        }
    }
    // This branch stands before the float check, which would otherwise turn away quantised inputs.
    if (def.quant_type() == 1 || def.quant_type() == 3) {
        QXLOGD("create quant-conv2D op.");
        return InitOrDrop(new ConvolutionUint8(in, out, &def, ctx, desc), in, out, "ConvolutionUint8 init failed",
                          false);
    }
    if (in[0]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGE("Conv op input type is not float");
        return nullptr;
    }
    const Conv2D* conv = def.attr_as_Conv2D();
    int64_t a;
    int64_t b;
    if (HasKernelField(conv)) {
        QXLOGD("choose conv op by parameter.");
        a = conv->kernel_h();
        b = conv->kernel_w();
    } else {
        QXLOGD("choose conv op by Weight.");
        // The rank check protects the reads of dims 0 and 2 below.
        if (in[1]->GetNDim() != 4) {
            QXLOGE("Conv op weight tensor dims size is not 4");
            return nullptr;
        }
        a = in[1]->GetDlTesnorShape()[0];
        b = in[1]->GetDlTesnorShape()[2];
    }
    // Both sizes must be 1. A 1 x 3 kernel goes on to ChooseBySize.
    if (a == 1 && b == 1) {
        QXLOGD("create Conv1x1 op");
        return CreateConv1x1(in, out, def, ctx, desc);
    }
    return ChooseBySize(in, out, def, ctx, desc, a, b);
}

// Shared by the depthwise variants. Their class is known before the shape is, so the kernel infers
// the shape itself and no probe is needed. It is deleted here if that fails, while InitOrDrop
// takes over its ownership for Init. Both failures are logged at debug level.
template <typename K>
OpBase* CreateDw(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx, const OpDesc& desc,
                 const char* inferMsg, const char* initMsg) {
    auto* kernel = new K(in, out, &def, ctx, desc);
    if (InferShapeWithinLimit(kernel, in, out) != 0) {
        QXLOGD("%s", inferMsg);
        delete kernel;
        return nullptr;
    }
    return InitOrDrop(kernel, in, out, initMsg, true);
}

// An absent field counts as not one, whatever default its accessor returns. A node that leaves out
// a stride or dilation therefore gets the general depthwise kernel.
bool IsOne(const DepthwiseConv2D* d, DepthwiseConv2D::FlatBuffersVTableOffset field, int value) {
    return flatbuffers::IsFieldPresent(d, field) && value == 1;
}

// Follows the order of Conv2DCreate up to the quantised branch, then selects between two float
// kernels by attributes alone, without looking at the weight's shape.
OpBase* ConvDepthwiseCreator(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                             const OpDesc& desc) {
    if (in.size() < 2 || in[0] == nullptr || in[1] == nullptr || out.empty() || out[0] == nullptr) {
        QXLOGE("get param of DepthwiseConv2D null");
        return nullptr;
    }
    if (def.quant_type() == 2 && RestoreFilter(&def, in[1]) != 0) {
        QXLOGE("restore convdepthwise's filter from int8 to float failed!");
        return nullptr;
    }
    if (def.quant_type() == 1 || def.quant_type() == 3) {
        QXLOGD("create quant-conv-dw op.");
        return CreateDw<ConvolutionDepthwiseUint8>(in, out, def, ctx, desc,
                                                   "ConvolutionDepthwiseUint8 init Infer Shape failed",
                                                   "ConvolutionDepthwiseUint8 init failed");
    }
    // The pointer is null for a foreign attribute table as well, so the single test below covers
    // both a wrong and a missing one.
    const DepthwiseConv2D* d = def.attr_type() == OpT_DepthwiseConv2D ? def.attr_as_DepthwiseConv2D() : nullptr;
    if (d == nullptr || in[0]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGE("get param of DepthwiseConv2D null");
        return nullptr;
    }
    // The special kernel is taken only for 3 x 3 with strides and dilations all stored as 1. The
    // same kernel size with a stride of 2 falls through to ConvolutionDepthwise.
    if (IsOne(d, DepthwiseConv2D::VT_DILATE_W, d->dilate_w()) && IsOne(d, DepthwiseConv2D::VT_DILATE_H, d->dilate_h()) &&
        IsOne(d, DepthwiseConv2D::VT_STRIDE_W, d->stride_w()) && IsOne(d, DepthwiseConv2D::VT_STRIDE_H, d->stride_h()) &&
        d->kernel_w() == 3 && d->kernel_h() == 3) {
        return CreateDw<ConvolutionDepthwise3x3>(in, out, def, ctx, desc, "ConvDw 3x3 init Infer Shape failed",
                                                 "ConvDw 3x3 init failed");
    }
    return CreateDw<ConvolutionDepthwise>(in, out, def, ctx, desc, "OpConv2D init Infer Shape failed",
                                          "OpConv2D init failed");
}

// Quantised nodes are split into an average and a max class here, while the float path has one
// class for both modes and gives it the whole definition to read.
OpBase* PoolingCreate(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                      const OpDesc&) {
    if (def.quant_type() == 1 || def.quant_type() == 3) {
        const Pooling* p = def.attr_type() == OpT_Pooling ? def.attr_as_Pooling() : nullptr;
        if (p == nullptr) {
            return nullptr;
        }
        // A missing mode field or mode 0 means max pooling, any other value average pooling.
        const bool average = flatbuffers::IsFieldPresent(p, Pooling::VT_POOLING_MODE) && p->pooling_mode() != 0;
        OpPooling* kernel;
        if (average) {
            QXLOGD("create quant-avgPooling op.");
            kernel = new AvgPoolingUint8(in, out, &def, ctx);
        } else {
            QXLOGD("create quant-maxPooling op.");
            kernel = new MaxPoolingUint8(in, out, &def, ctx);
        }
        const char* kind = average ? "AvgPoolingUint8" : "MaxPoolingUint8";
        // The shape has to be known before Init runs. Until both have succeeded the kernel belongs
        // to this function, so each failing path deletes it.
        if (InferShapeWithinLimit(kernel, in, out) != 0) {
            QXLOGE("%s InferShape Failed", kind);
            delete kernel;
            return nullptr;
        }
        if (kernel->Init(in, out) != 0) {
            QXLOGE("%s Init Failed", kind);
            delete kernel;
            return nullptr;
        }
        return kernel;
    }
    // Without a float first input the node is declined with null and no log message.
    if (in.empty() || in[0] == nullptr || in[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    QXLOGD("Create fp32 pooling.");
    auto* kernel = new PoolingFp32(in, out, &def, ctx);
    if (InferShapeWithinLimit(kernel, in, out) != 0) {
        QXLOGE("OpPooling InferShape Failed");
        delete kernel;
        return nullptr;
    }
    if (kernel->Init(in, out) != 0) {
        QXLOGE("OpPooling Init Failed");
        delete kernel;
        return nullptr;
    }
    return kernel;
}

// Prepares the operands of MatMul and FullConnection when the quant type is 2, and does nothing
// for other types. The word passed as what serves only the log.
int RestoreConstOperands(const OpDef& def, const Inputs& in, const char* what) {
    if (def.quant_type() != 2) {
        return 0;
    }
    QXLOGD("%s Const Node", what);
    for (size_t i = 0; i < 2 && i < in.size(); ++i) {
        // An operand that already holds data while the kernel is being created is treated as a
        // constant and restored. One without data is skipped, as there is nothing to convert yet.
        if (in[i] != nullptr && in[i]->GetData() != nullptr) {
            const int ret = RestoreMulWeight(&def, in[i]);
            if (ret != 0) {
                if (i == 0) {
                    QXLOGE("RestoreMulWeight input0 failed!");
                } else {
                    QXLOGE("RestoreMulWeight input1 failed!");
                }
                // The first failure ends the loop. If input 1 fails, input 0 may already have been
                // converted, so the caller must give up the node and not try another kernel on the
                // same tensors.
                return ret;
            }
        }
    }
    return 0;
}

OpBase* FullConnectionCreate(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                             const OpDesc&) {
    if (in.empty() || in[0] == nullptr || in[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    // Restoring comes before the kernel is built, so that its constructor, InferShape and Init all
    // meet the converted operands.
    if (RestoreConstOperands(def, in, "FullConnection") != 0) {
        QXLOGE("FullConnectionConstNode failed!");
        return nullptr;
    }
    auto* kernel = new FullyConnectFp32(in, out, &def, ctx);
    if (InferShapeWithinLimit(kernel, in, out) != 0) {
        QXLOGE("OpFullyConnectFp32 InferShape Failed");
        delete kernel;
        return nullptr;
    }
    if (kernel->Init(in, out) != 0) {
        QXLOGE("OpFullyConnectFp32 Init Failed");
        delete kernel;
        return nullptr;
    }
    return kernel;
}

// Takes the same steps as FullConnectionCreate, but the kernel's constructor receives no tensors.
// They first reach it through InferShape and Init.
OpBase* MatMulCreate(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                     const OpDesc&) {
    if (in.empty() || in[0] == nullptr || in[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    QXLOGD("create fp32 matmul op.");
    if (RestoreConstOperands(def, in, "MatMal") != 0) {
        QXLOGE("MatMalConstNode failed!");
        return nullptr;
    }
    auto* kernel = new MatMulFp32(&def, ctx);
    if (InferShapeWithinLimit(kernel, in, out) != 0) {
        QXLOGE("MatMulFp32 InferShape Failed");
        delete kernel;
        return nullptr;
    }
    if (kernel->Init(in, out) != 0) {
        QXLOGE("MatMulFp32 Init Failed");
        delete kernel;
        return nullptr;
    }
    return kernel;
}

// As in Conv2DCreate, a temporary object infers the output shape before the real kernel is made.
// Here there is a single float kernel to create, so no choice by size follows.
OpBase* DeConvCreator(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                      const OpDesc& desc) {
    if (in.size() < 2 || in[0] == nullptr || in[1] == nullptr || out.empty() || out[0] == nullptr) {
        QXLOGD("DeConv infer shape failed");
        return nullptr;
    }
    if (def.quant_type() == 2 && RestoreFilter(&def, in[1]) != 0) {
        QXLOGE("restore deconv's filter from int8 to float failed!");
        return nullptr;
    }
    if (def.attr_type() != OpT_DeConv2D || def.attr_as_DeConv2D() == nullptr) {
        QXLOGE("DeConv op doesn't have attrs");
        return nullptr;
    }
    {
        Deconvolution probe(in, out, &def, ctx, desc);
        // The probe is a Deconvolution, the kernel made later a DeconvolutionFp32. The latter goes
        // directly to Init and relies on the output shape left behind here.
        if (InferShapeWithinLimit(&probe, in, out) != 0) {
            QXLOGD("DeConv infer shape failed");
            return nullptr;
        }
    }
    // Quant types 1 and 3 have no branch of their own in this creator, so the input type alone
    // decides whether the node is accepted.
    if (in[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    QXLOGD("create deConv fp32 op");
    return InitOrDrop(new DeconvolutionFp32(in, out, &def, ctx, desc), in, out, "deconvolution Float16 init failed",
                      false);
}

// Works without a probe: the one kernel it can create infers the shape itself, is deleted here if
// that fails, and is then passed to InitOrDrop.
OpBase* DeDwConvCreator(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                        const OpDesc& desc) {
    if (in.size() < 2 || in[0] == nullptr || in[1] == nullptr || out.empty() || out[0] == nullptr) {
        QXLOGD("DeConvDw infer shape failed");
        return nullptr;
    }
    if (def.quant_type() == 2 && RestoreFilter(&def, in[1]) != 0) {
        QXLOGE("restore deconvdepwise's filter from int8 to float failed!");
        return nullptr;
    }
    // A wrong table, a missing table and a non-float input share this exit and its message.
    if (def.attr_type() != OpT_DeDepthwiseConv2D || def.attr_as_DeDepthwiseConv2D() == nullptr ||
        in[0]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGE("DeDepthwiseConv2D op doesn't have attrs");
        return nullptr;
    }
    auto* kernel = new DeConvolutionDepthwise(in, out, &def, ctx, desc);
    if (InferShapeWithinLimit(kernel, in, out) != 0) {
        QXLOGD("DeConvDw infer shape failed");
        delete kernel;
        return nullptr;
    }
    return InitOrDrop(kernel, in, out, "DeConvDw Init failed", true);
}

// Demands neither a float input nor a certain quant type, unlike the other creators here. Which
// tensors are acceptable is left to the kernel's own InferShape and Init.
OpBase* QuantDTypeCastCreate(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                             const OpDesc&) {
    auto* kernel = new OpQuantDTypeCast(in, out, &def, ctx);
    if (InferShapeWithinLimit(kernel, in, out) != 0) {
        QXLOGE("OpQuantDTypeCast InferShape Failed");
        delete kernel;
        return nullptr;
    }
    if (kernel->Init(in, out) != 0) {
        QXLOGE("OpQuantDTypeCast Init Failed");
        delete kernel;
        return nullptr;
    }
    return kernel;
}

OpBase* BatchMatMulCreate(const Inputs& in, const Inputs& out, const OpDef& def, const InnerContext* ctx,
                          const OpDesc&) {
    if (in.size() < 2 || in[0] == nullptr || in[1] == nullptr || in[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    // Only input 1 is restored, whereas MatMulCreate goes through RestoreConstOperands, which
    // handles inputs 0 and 1 and passes over one without data.
    if (def.quant_type() == 2 && RestoreMulWeight(&def, in[1]) != 0) {
        QXLOGE("restore batchmatmul's filter from int8 to float failed!");
        return nullptr;
    }
    auto* kernel = new BatchMatMulFp32(&def, ctx);
    if (InferShapeWithinLimit(kernel, in, out) != 0) {
        QXLOGE("OpMatmul InferShape Failed");
        delete kernel;
        return nullptr;
    }
    if (kernel->Init(in, out) != 0) {
        QXLOGE("OpMatmul Init Failed");
        delete kernel;
        return nullptr;
    }
    return kernel;
}

}  // namespace

// Each of these functions ties one operator type to its creator for the CPU. They do nothing until
// called, which RegisterComputeKernels does for the whole group.
void _kCPUOpT_BatchMatMul() { OpRegistry::GetInstance()->RegOp(CPU, OpT_BatchMatMul, BatchMatMulCreate); }
void _kCPUOpT_QuantDTypeCast() { OpRegistry::GetInstance()->RegOp(CPU, OpT_QuantDTypeCast, QuantDTypeCastCreate); }
void _kCPUOpT_DeConv2D() { OpRegistry::GetInstance()->RegOp(CPU, OpT_DeConv2D, DeConvCreator); }
void _kCPUOpT_DeDepthwiseConv2D() { OpRegistry::GetInstance()->RegOp(CPU, OpT_DeDepthwiseConv2D, DeDwConvCreator); }
void _kCPUOpT_Conv2D() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Conv2D, Conv2DCreate); }
void _kCPUOpT_DepthwiseConv2D() { OpRegistry::GetInstance()->RegOp(CPU, OpT_DepthwiseConv2D, ConvDepthwiseCreator); }
void _kCPUOpT_Pooling() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Pooling, PoolingCreate); }
void _kCPUOpT_FullConnection() { OpRegistry::GetInstance()->RegOp(CPU, OpT_FullConnection, FullConnectionCreate); }
void _kCPUOpT_MatMul() { OpRegistry::GetInstance()->RegOp(CPU, OpT_MatMul, MatMulCreate); }

// The Add, Concat, Reshape, Activation and SoftMax operators hand their 8-bit
// nodes to these creators through weak references, and a weak reference does
// not make the linker take an object out of a static library. Naming them
// here ties them to this registration object, which every program that links
// the kernels keeps.
[[gnu::used]] const OpCreator kQuantCreatorsKept[] = {CreateQuantAdd,     CreateQuantConcat, CreateQuantReshape,
                                                      CreateQuantSoftMax, CreateQuantSigmoid, CreateQuantHswish,
                                                      CreateQuantHsigmoid};

// A creator added to this file needs a call here as well as its own registration function,
// otherwise this operator set does not register it.
void RegisterComputeKernels() {
    _kCPUOpT_Conv2D();
    _kCPUOpT_DepthwiseConv2D();
    _kCPUOpT_Pooling();
    _kCPUOpT_FullConnection();
    _kCPUOpT_MatMul();
    _kCPUOpT_DeConv2D();
    _kCPUOpT_DeDepthwiseConv2D();
    _kCPUOpT_QuantDTypeCast();
    _kCPUOpT_BatchMatMul();
}

}  // namespace tessaloom::predict

// Stands outside the namespace, hence the fully qualified function name.
TESSALOOM_PREDICT_OP_SET(ComputeKernels, tessaloom::predict::RegisterComputeKernels);
