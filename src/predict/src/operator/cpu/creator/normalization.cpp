/*
 * Normalises tensors on the CPU with per-channel parameters or with sums over neighbouring
 * channels. Each create function builds an operator and passes it to FinishCreate with the
 * messages for failed shape inference and Init. Batch normalisation stores its channel and plane
 * counts in Init, and scaling stores its row counts in InferShape; Execute checks the tensors
 * against those numbers and loops over them, so the preparation must come first. Both run their
 * kernel between PreExecute and PostExecute. Local response normalisation keeps no shape state and
 * indexes the tensor's own layout directly.
 */
#include "predict/src/operator/cpu/creator/normalization.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/fma_loops.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

namespace {

using List = std::vector<Tensor*>;

// The low eight bits of a float result truncated toward zero; values outside
// the 64-bit range and NaN store 0.
uint8_t LowByte(float v) {
    // Written as a negated comparison so that NaN, which compares false, also returns 0. The bound
    // lies just under 2^63, about 9.223e18, which keeps the cast to int64_t defined.
    if (!(std::fabs(v) < 9.2e18f)) {
        return 0;
    }
    // Results wrap modulo 256 and do not saturate: 300.7 truncates to 300 and stores 44, and -1.5
    // truncates to -1 and stores 255.
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// The element of channel c, pixel k in a plain or blocked map of one batch item.
inline int64_t ChannelIndex(bool blocked, int64_t c, int64_t k, int64_t plane) {
    // Blocked maps keep four channels side by side for each pixel. With plane 6, channel 5 and
    // pixel 2 land at 24 + 8 + 1 = 33, against 5 * 6 + 2 = 32 in the plain form. The last block
    // spans 4 * plane elements even when it is partly used, so five channels reach index 44
    // although the map has only 30 values.
    return blocked ? (c / 4) * 4 * plane + 4 * k + (c % 4) : c * plane + k;
}

// A tensor longer than count passes, so a caller may rely on the first count elements only. The
// null test has to stay first because the other tests dereference t.
bool HoldsValues(const Tensor* t, int64_t count, DataType type) {
    return t != nullptr && t->GetData() != nullptr && t->GetDataType() == type && t->GetShapeSize() >= count;
}

}  // namespace

// The fused flag fixes how many inputs are expected and at which positions mean and variance sit.
// Epsilon is filled in afterwards by the derived constructor.
OpBatchNormBase::OpBatchNormBase(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                                 bool fused)
    : OpNC4HW4Base(inputs, outputs, &def, ctx), fused_(fused) {
    name = OpNodeName(&def);
}

OpFusedBatchNorm::OpFusedBatchNorm(const List& inputs, const List& outputs, const OpDef& def,
                                   const InnerContext* ctx, const OpDesc&)
    : OpBatchNormBase(inputs, outputs, def, ctx, true) {
    QXLOGD("buildin ops: OpFusedBatchNorm");
    // The attribute's type is tested before its typed accessor is used; without a matching
    // attribute epsilon keeps its initial 0.
    if (def.attr_type() == OpT_FusedBatchNorm && def.attr_as_FusedBatchNorm() != nullptr) {
        epsilon = def.attr_as_FusedBatchNorm()->epsilon();
    }
}

// Runs Init again so that channel and plane follow the new input. Execute compares element counts
// with them and would otherwise refuse the resized tensors.
int OpFusedBatchNorm::ReSize(const List& inputs, const List& outputs) {
    QXLOGD("OpFusedBatchNorm ReSize");
    return Init(inputs, outputs);
}

OpCaffeBatchNorm::OpCaffeBatchNorm(const List& inputs, const List& outputs, const OpDef& def,
                                   const InnerContext* ctx, const OpDesc&)
    : OpBatchNormBase(inputs, outputs, def, ctx, false) {
    QXLOGD("buildin ops: OpCaffeBatchNorm");
    if (def.attr_type() == OpT_CaffeBatchNorm && def.attr_as_CaffeBatchNorm() != nullptr) {
        epsilon = def.attr_as_CaffeBatchNorm()->epsilon();
    }
}

// Checks the inputs in an order where each test relies on the one before, then records batch,
// channel and plane for Execute. A wrong count or shape gives -1, a null or zero-rank tensor gives
// -2.
int OpBatchNormBase::Init(const List& inputs, const List&) {
    const size_t n = fused_ ? 5 : 3;
    if (inputs.size() != n) {
        if (fused_) {
            QXLOGE("OpFusedBatchNorm should has %d inputs, actual : %zu", 5, inputs.size());
        } else {
            QXLOGE("OpCaffeBatchNorm should has %d inputs, actual : %zu", 3, inputs.size());
        }
        return -1;
    }
    // Requiring at least one dim here is what allows GetDims()[0] to be read for every parameter
    // further down.
    for (const Tensor* t : inputs) {
        if (t == nullptr || t->GetNDim() < 1) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
    }
    const auto dims = inputs[0]->GetDims();
    if (dims.size() != 2 && dims.size() != 4) {
        QXLOGE("batch normalisation needs a 2-D or 4-D input, got %zu dims", dims.size());
        return -1;
    }
    // Only the first dim of a parameter is compared: a 1x64x7x7 input needs 64 there in each of
    // them. Whether the parameter really holds that many values is tested in Execute.
    for (size_t i = 1; i < n; ++i) {
        if (inputs[i]->GetDims()[0] != dims[1]) {
            if (fused_) {
                QXLOGE("Parameters of op FusedBatchNorm should shave same shape of input channel.");
            } else {
                QXLOGE("Parameters of op CaffeBatchNorm should shave same shape of input channel.");
            }
            return -1;
        }
    }
    batch = dims[0];
    // The kernels' index formulas have no batch term, so they would reach only the first item of a
    // larger batch.
    if (batch != 1) {
        if (fused_) {
            QXLOGE("Only support FusedBatchNorm op for single batch.");
        } else {
            QXLOGE("Only support CaffeBatchNorm op for single batch.");
        }
        return -1;
    }
    channel = dims[1];
    // A 2-D input has one value per channel, so its plane is 1; a 1x64x7x7 input gives 7 * 7 = 49.
    plane = dims.size() == 2 ? 1 : dims[2] * dims[3];
    return 0;
}

// Computes (x - mean) * scale / sqrt(variance + epsilon) + offset in the fused form, and the same
// without scale and offset otherwise. Missing tensors return -2 before PreExecute; later refusals
// set status to -1 and still go through PostExecute.
int OpBatchNormBase::Execute(const List& inputs, const List& outputs) {
    const size_t n = fused_ ? 5 : 3;
    if (inputs.size() != n || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    // Read once, ahead of PreExecute, so that PostExecute receives the same format value.
    const int layout = inputs[0]->GetFormat();
    if (PreExecute(inputs, outputs, layout) != 0) {
        if (fused_) {
            QXLOGE("OpFusedBatchNorm PreExecute failed.");
        } else {
            QXLOGE("OpCaffeBatchNorm PreExecute failed.");
        }
    }
    const DataType type = inputs[0]->GetDataType();
    // A 2-D input can take the plain path whatever its format: with plane 1 the blocked formula (c
    // / 4) * 4 + c % 4 is just c.
    const bool blocked = layout == Format_NC4HW4 && inputs[0]->GetNDim() == 4;
    int status = 0;
    // Input and output must match the prepared element count exactly, while a parameter may be
    // longer than channel. All of them must share the input's data type, since the kernels cast
    // every buffer to that one type.
    bool usable = inputs[0]->GetData() != nullptr && outputs[0]->GetData() != nullptr &&
                  inputs[0]->GetShapeSize() == batch * channel * plane &&
                  outputs[0]->GetDataType() == type && outputs[0]->GetShapeSize() == batch * channel * plane;
    for (size_t i = 1; i < n && usable; ++i) {
        usable = HoldsValues(inputs[i], channel, type);
    }
    // Type, format and sizes are tested in this order, so just one reason is logged. Setting
    // status in place of returning keeps the PostExecute call below on every one of these paths.
    if (type != DataType_DT_FLOAT && type != DataType_DT_UINT8) {
        if (fused_) {
            QXLOGE("Unsupported dataType for inner op FusedBatchNorm: %d", static_cast<int>(type));
        } else {
            QXLOGE("Unsupported dataType for inner op CaffeBatchNorm: %d", static_cast<int>(type));
        }
        status = -1;
    } else if (layout != Format_NCHW && layout != Format_NC4HW4) {
        QXLOGE("batch normalisation does not support format %d", layout);
        status = -1;
    } else if (!usable) {
        QXLOGE("batch normalisation: the tensors do not hold the shapes prepared at Init");
        status = -1;
    } else if (type == DataType_DT_FLOAT) {
        const float* x = static_cast<const float*>(inputs[0]->GetData());
        float* y = static_cast<float*>(outputs[0]->GetData());
        // The fused inputs are x, scale, offset, mean, variance and the others x, mean, variance,
        // hence the shifted positions of the last two. The null scale and offset are never read
        // when fused_ is false.
        const float* scale = fused_ ? static_cast<const float*>(inputs[1]->GetData()) : nullptr;
        const float* offset = fused_ ? static_cast<const float*>(inputs[2]->GetData()) : nullptr;
        const float* mean = static_cast<const float*>(inputs[fused_ ? 3 : 1]->GetData());
        const float* var = static_cast<const float*>(inputs[fused_ ? 4 : 2]->GetData());
        for (int64_t c = 0; c < channel; ++c) {
            // One reciprocal root per channel replaces a division per element. With variance 4 and
            // epsilon 0 it is 0.5, so x = 5 and mean 1 give 2 in the unfused form.
            const float r = 1.0f / std::sqrt(epsilon + var[c]);
            const float m = mean[c];
            if (!blocked) {
                const float* xs = x + c * plane;
                float* ys = y + c * plane;
                if (fused_) {
                    // The argument after plane is the step between neighbouring pixels: 1 here, 4
                    // for the blocked map below.
                    FmaCentredScaleShift(xs, ys, plane, 1, m, scale[c], r, offset[c]);
                } else {
                    for (int64_t k = 0; k < plane; ++k) {
                        ys[k] = (xs[k] - m) * r;
                    }
                }
            } else {
                // First element of channel c inside its block of four. For channel 5 and plane 6
                // it is 24 + 1 = 25, and the following pixels are at 29, 33 and so on, as
                // ChannelIndex would give.
                const int64_t base = (c / 4) * 4 * plane + (c % 4);
                if (fused_) {
                    FmaCentredScaleShift(x + base, y + base, plane, 4, m, scale[c], r, offset[c]);
                } else {
                    for (int64_t k = 0; k < plane; ++k) {
                        y[base + 4 * k] = (x[base + 4 * k] - m) * r;
                    }
                }
            }
        }
    } else {
        // The byte parameters are used as plain numbers from 0 to 255, with no quantisation scale
        // or zero point applied.
        const uint8_t* x = static_cast<const uint8_t*>(inputs[0]->GetData());
        uint8_t* y = static_cast<uint8_t*>(outputs[0]->GetData());
        const uint8_t* scale = fused_ ? static_cast<const uint8_t*>(inputs[1]->GetData()) : nullptr;
        const uint8_t* offset = fused_ ? static_cast<const uint8_t*>(inputs[2]->GetData()) : nullptr;
        const uint8_t* mean = static_cast<const uint8_t*>(inputs[fused_ ? 3 : 1]->GetData());
        const uint8_t* var = static_cast<const uint8_t*>(inputs[fused_ ? 4 : 2]->GetData());
        for (int64_t c = 0; c < channel; ++c) {
            const float r = 1.0f / std::sqrt(epsilon + static_cast<float>(var[c]));
            for (int64_t k = 0; k < plane; ++k) {
                const int64_t idx = ChannelIndex(blocked, c, k, plane);
                // The difference is signed, so a pixel below the mean stays negative: 3 - 10 is
                // -7, not 249. Wrapping to a byte happens only once, at the end.
                const float d = static_cast<float>(static_cast<int>(x[idx]) - static_cast<int>(mean[c]));
                // With x 10, mean 4, scale 2, variance 4, epsilon 0 and offset 1, d is 6 and the
                // fused result is 12 * 0.5 + 1 = 7; the unfused one is 3. The fma rounds once, so
                // splitting it into a product and a sum could change the truncated byte.
                const float v = fused_ ? std::fma(d * static_cast<float>(scale[c]), r, static_cast<float>(offset[c]))
                                       : d * r;
                y[idx] = LowByte(v);
            }
        }
    }
    if (PostExecute(inputs, outputs, layout) != 0) {
        if (fused_) {
            QXLOGE("OpFusedBatchNorm PostExecute failed.");
        } else {
            QXLOGE("OpCaffeBatchNorm PostExecute failed.");
        }
    }
    return status;
}

OpScale::OpScale(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx, const OpDesc&)
    : OpNC4HW4Base(inputs, outputs, &def, ctx) {
    QXLOGD("buildin ops: OpScale");
    nodeName = OpNodeName(&def);
    name = nodeName;
}

// Decides which input is the data and which the scale, checks that they fit, and stores the row
// counts that Init and Execute depend on. The output takes the dims, format and type of the data
// operand.
int OpScale::InferShape(const List& inputs, const List& outputs) {
    if (inputs.size() != 2 && inputs.size() != 3) {
        QXLOGE("The number of input must be 2 or 3 nodeName: %s", nodeName.c_str());
        return -1;
    }
    if (outputs.size() != 1) {
        QXLOGE("The number of output must be 1, nodeName: %s", nodeName.c_str());
        return -1;
    }
    for (const Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("nullptr.");
            return -2;
        }
    }
    if (outputs[0] == nullptr) {
        QXLOGE("nullptr.");
        return -2;
    }
    // The input of higher rank is the data, and on equal ranks input 0 is. Execute repeats this
    // rule.
    const Tensor* data = inputs[1]->GetNDim() > inputs[0]->GetNDim() ? inputs[1] : inputs[0];
    const Tensor* scale = data == inputs[0] ? inputs[1] : inputs[0];
    dims0 = inputs[0]->GetDims();
    dims1 = inputs[1]->GetDims();
    const auto dataDims = data->GetDims();
    const auto scaleDims = scale->GetDims();
    // A scale of rank two or more must equal the leading dims of the data: 1x64 fits 1x64x7x7,
    // 64x1 does not. A scale of lower rank has only its element count tested below.
    if (scaleDims.size() >= 2) {
        for (size_t i = 0; i < scaleDims.size(); ++i) {
            if (i >= dataDims.size() || scaleDims[i] != dataDims[i]) {
                QXLOGE("node : %s is not support broadcasting.", nodeName.c_str());
                return -1;
            }
        }
    }
    scaleCount = static_cast<int32_t>(scale->GetShapeSize());
    // The data must split into whole rows of the scale, or the kernel would
    // read past one of them.
    if (scaleCount <= 0 || data->GetShapeSize() % scaleCount != 0) {
        QXLOGE("node : %s is not support broadcasting.", nodeName.c_str());
        return -1;
    }
    // Number of consecutive data elements sharing one scale value: 1x64x7x7 data has 3136
    // elements, so 64 scale values give rows of 49.
    innerCount = static_cast<int32_t>(data->GetShapeSize() / scaleCount);
    outputs[0]->SetDims(dataDims);
    outputs[0]->SetFormat(data->GetFormat());
    outputs[0]->SetDataType(data->GetDataType());
    return 0;
}

// Checks the optional offset and must run after InferShape, which has set scaleCount and refused
// null inputs. The offset's first dim has to equal dims[1] of input 0, and it needs one value for
// every row.
int OpScale::Init(const List& inputs, const List&) {
    if (inputs.size() == 3) {
        const auto offsetDims = inputs[2]->GetDims();
        const auto dims = inputs[0]->GetDims();
        if (offsetDims.empty() || dims.size() < 2 || offsetDims[0] != dims[1] ||
            inputs[2]->GetShapeSize() < scaleCount) {
            QXLOGE("Offset of op scale should shave same shape of input channel.");
            return -1;
        }
    }
    return 0;
}

namespace {

// Row i is multiplied by scale[i] and shifted by offset[i]; a null offset means no shift. Acc is
// the type the arithmetic is done in: float for float data, uint32_t for bytes.
template <typename T, typename Acc>
void ScaleRows(const T* x, const T* scale, const T* offset, T* out, int64_t rows, int64_t inner) {
    for (int64_t i = 0; i < rows; ++i) {
        // Decided at compile time, so the fused helper is not instantiated for byte data, which it
        // is not meant to receive here.
        if constexpr (std::is_floating_point_v<Acc>) {
            if (offset != nullptr) {
                FmaScaleShift(x + i * inner, out + i * inner, inner, 1, scale[i], offset[i]);
                continue;
            }
        }
        const Acc s = static_cast<Acc>(scale[i]);
        const Acc o = offset != nullptr ? static_cast<Acc>(offset[i]) : Acc(0);
        const T* xs = x + i * inner;
        T* ys = out + i * inner;
        for (int64_t j = 0; j < inner; ++j) {
            if constexpr (std::is_floating_point_v<Acc>) {
                // Float rows get here only without an offset, since those with one were handled
                // above; a bare product is therefore complete.
                ys[j] = s * xs[j];
            } else {
                // Computed in 32 bits and then cut to the low byte: 100 * 3 + 10 = 310 is stored
                // as 54. There is no saturation.
                ys[j] = static_cast<T>(s * static_cast<Acc>(xs[j]) + o);
            }
        }
    }
}

}  // namespace

// Checks the tensors against the counts kept by InferShape, then runs ScaleRows for the data type.
// Null or miscounted arguments return -2, unusable tensors -1.
int OpScale::Execute(const List& inputs, const List& outputs) {
    if (inputs.size() < 2 || inputs.size() > 3 || outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("nullptr.");
        return -2;
    }
    for (const Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("nullptr.");
            return -2;
        }
    }
    // Plain NCHW is named here because ScaleRows treats each row as innerCount consecutive
    // elements, which is not how channel-blocked data lies.
    if (PreExecute(inputs, outputs, Format_NCHW) != 0) {
        QXLOGE("OpScale PreExecute failed.");
    }
    // The operand roles are those the shape rule chose.
    const bool swapped = inputs[1]->GetNDim() > inputs[0]->GetNDim();
    // The strict rank comparison has to stay the same as in InferShape. If the two differed on
    // equal ranks, scaleCount would be applied to the wrong operand.
    const Tensor* data = swapped ? inputs[1] : inputs[0];
    const Tensor* scale = swapped ? inputs[0] : inputs[1];
    const Tensor* offset = inputs.size() == 3 ? inputs[2] : nullptr;
    const DataType type = data->GetDataType();
    // Widened before multiplying, because the product of two int32_t counts could overflow.
    const int64_t total = static_cast<int64_t>(scaleCount) * innerCount;
    int status = 0;
    // Data and output must have exactly the prepared element count, so a tensor resized without a
    // new InferShape is refused. Scale and offset may be longer than scaleCount.
    const bool usable = data->GetData() != nullptr && data->GetShapeSize() == total &&
                        outputs[0]->GetData() != nullptr && outputs[0]->GetShapeSize() == total &&
                        outputs[0]->GetDataType() == type && HoldsValues(scale, scaleCount, type) &&
                        (offset == nullptr || HoldsValues(offset, scaleCount, type));
    if (type != DataType_DT_FLOAT && type != DataType_DT_UINT8) {
        QXLOGE("Unsupported dataType for inner op scale: %d", static_cast<int>(type));
        status = -1;
    } else if (!usable) {
        QXLOGE("OpScale: the tensors do not hold the shapes prepared at creation");
        status = -1;
    } else if (type == DataType_DT_FLOAT) {
        ScaleRows<float, float>(static_cast<const float*>(data->GetData()), static_cast<const float*>(scale->GetData()),
                                offset != nullptr ? static_cast<const float*>(offset->GetData()) : nullptr,
                                static_cast<float*>(outputs[0]->GetData()), scaleCount, innerCount);
    } else {
        ScaleRows<uint8_t, uint32_t>(static_cast<const uint8_t*>(data->GetData()),
                                     static_cast<const uint8_t*>(scale->GetData()),
                                     offset != nullptr ? static_cast<const uint8_t*>(offset->GetData()) : nullptr,
                                     static_cast<uint8_t*>(outputs[0]->GetData()), scaleCount, innerCount);
    }
    if (PostExecute(inputs, outputs, Format_NCHW) != 0) {
        QXLOGE("OpScale PostExecute failed.");
    }
    return status;
}

// Depth radius, bias, alpha and beta stay at 0 unless the definition carries the matching
// attribute.
OpLocalResponseNorm::OpLocalResponseNorm(const List&, const List&, const OpDef& def, const InnerContext*,
                                         const OpDesc&) {
    QXLOGD("buildin ops: OpLocalResponseNorm");
    name = OpNodeName(&def);
    if (def.attr_type() == OpT_LocalResponseNormalization && def.attr_as_LocalResponseNormalization() != nullptr) {
        const auto* attr = def.attr_as_LocalResponseNormalization();
        depthRadius = attr->depth_radius();
        bias = attr->bias();
        alpha = attr->alpha();
        beta = attr->beta();
    }
}

int OpLocalResponseNorm::Init(const List& inputs, const List&) {
    // The kernel reads a 4-D float map.
    if (inputs.empty() || inputs[0] == nullptr || inputs[0]->GetNDim() != 4 ||
        inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGE("OpLocalResponseNorm needs one 4-D float input");
        return -1;
    }
    return 0;
}

// Divides each value by (bias + alpha * s) ^ beta, where s sums the squares of the channels within
// depthRadius at the same pixel. Dims and format are read from the input on every call, so nothing
// has to be carried over from Init.
int OpLocalResponseNorm::Execute(const List& inputs, const List& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr ||
        inputs[0]->GetNDim() != 4 || inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    const Tensor* in = inputs[0];
    const int64_t n = in->Batch();
    const int64_t c = in->Channel();
    const int64_t h = in->Height();
    const int64_t w = in->Width();
    // An empty map succeeds before the data pointers are looked at, so it needs no buffers.
    if (n * h * w <= 0 || c <= 0) {
        return 0;
    }
    const auto* x = static_cast<const float*>(in->GetData());
    auto* y = static_cast<float*>(outputs[0]->GetData());
    // Results are written at the input's own indices, so the output must have room for at least as
    // many elements.
    if (x == nullptr || y == nullptr || outputs[0]->GetElementSize() < in->GetElementSize()) {
        QXLOGE("null pointer dereferencing.");
        return -1;
    }
    const int64_t plane = h * w;
    const Format format = in->GetFormat();
    // Blocks of four channels, rounded up: five channels take two blocks.
    const int64_t c4 = (c + 3) / 4;
    // Element (batch b, pixel p, channel k) by the tensor's layout.
    auto index = [&](int64_t b, int64_t p, int64_t k) -> int64_t {
        // With 5 channels and plane 6, batch 1, pixel 2, channel 5 - 1 = 4 is at (5 + 4) * 6 + 2 =
        // 56 in NCHW, at ((2 + 1) * 6 + 2) * 4 + 0 = 80 in NC4HW4 and at (6 + 2) * 5 + 4 = 44 in
        // the default, channel-last order.
        switch (format) {
            case Format_NCHW:
                return (b * c + k) * plane + p;
            case Format_NC4HW4:
                return ((b * c4 + k / 4) * plane + p) * 4 + (k % 4);
            default:
                return (b * plane + p) * c + k;
        }
    };
    for (int64_t b = 0; b < n; ++b) {
        for (int64_t p = 0; p < plane; ++p) {
            for (int64_t k = 0; k < c; ++k) {
                float s = 0.0f;
                // The window is cut at the first and last channel: with radius 2 and 8 channels,
                // channel 0 uses 0 to 2, channel 4 uses 2 to 6 and channel 7 uses 5 to 7.
                const int64_t lo = k - depthRadius > 0 ? k - depthRadius : 0;
                const int64_t hi = k + depthRadius < c - 1 ? k + depthRadius : c - 1;
                for (int64_t j = lo; j <= hi; ++j) {
                    // Neighbours are read from the input at every step, so the output must not
                    // share its buffer; later channels would otherwise sum values that are already
                    // divided.
                    const double v = x[index(b, p, j)];
                    // The square and sum are formed in double and rounded to float after each
                    // term, so a different accumulator type can change the last bits of the
                    // result.
                    s = static_cast<float>(v * v + static_cast<double>(s));
                }
                // For a window of 1, 2, 1 the sum is 6; with alpha 0.5, bias 1 and beta 0.5 the
                // base is 4 and the divisor 2, so the middle value 2 becomes 1.
                const float base = std::fma(alpha, s, bias);
                const float d = static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(beta)));
                const int64_t at = index(b, p, k);
                y[at] = x[at] / d;
            }
        }
    }
    return 0;
}

// Like the other three create functions, returns whatever FinishCreate makes of the new operator
// and adds no checks of its own.
OpBase* FusedBatchNormCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                             const OpDesc& desc) {
    return FinishCreate(new OpFusedBatchNorm(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "OpFusedBatchNorm InferShape Failed", "OpFusedBatchNorm Init Failed");
}

OpBase* CaffeBatchNormCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                             const OpDesc& desc) {
    return FinishCreate(new OpCaffeBatchNorm(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "OpCaffeBatchNorm InferShape Failed", "OpCaffeBatchNorm Init Failed");
}

OpBase* ScaleCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                    const OpDesc& desc) {
    return FinishCreate(new OpScale(inputs, outputs, def, ctx, desc), inputs, outputs, "OpScale InferShape Failed",
                        "OpScale Init Failed");
}

OpBase* LocalResponseNormCreate(const List& inputs, const List& outputs, const OpDef& def, const InnerContext* ctx,
                                const OpDesc& desc) {
    return FinishCreate(new OpLocalResponseNorm(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "OpLocalResponseNorm InferShape Failed", "OpLocalResponseNorm Init Failed");
}

// Registration happens when these functions are called, not by a static initialiser here. Until
// then the CPU entry for the type is not set by this code.
void _kCPUOpT_FusedBatchNorm() { OpRegistry::GetInstance()->RegOp(CPU, OpT_FusedBatchNorm, FusedBatchNormCreate); }
void _kCPUOpT_CaffeBatchNorm() { OpRegistry::GetInstance()->RegOp(CPU, OpT_CaffeBatchNorm, CaffeBatchNormCreate); }
void _kCPUOpT_Scale() { OpRegistry::GetInstance()->RegOp(CPU, OpT_Scale, ScaleCreate); }
void _kCPUOpT_LocalResponseNormalization() {
    OpRegistry::GetInstance()->RegOp(CPU, OpT_LocalResponseNormalization, LocalResponseNormCreate);
}

}  // namespace tessaloom::predict
