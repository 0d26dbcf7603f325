#include "predict/src/operator/cpu/uint8/quant_elementwise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/fixed_point.h"
#include "predict/common/log.h"
#include "predict/src/operator/cpu/uint8/op_func_comm_uint8.h"

namespace tessaloom::predict {

namespace {

// Division by 2^n rounding halves away from zero.
int32_t RoundingDivideByPOT(int32_t x, int32_t n) {
    if (n <= 0) {
        return x;
    }
    const int64_t v = static_cast<int64_t>(x) - (x < 0 ? 1 : 0) + (int64_t{1} << (n - 1));
    return static_cast<int32_t>(v >> n);
}

std::string NameOf(const OpDef* def) { return def != nullptr && def->name() != nullptr ? def->name()->str() : ""; }

// Numpy-style broadcast of two shapes; false when they do not broadcast.
bool BroadcastShape(std::vector<int64_t> a, std::vector<int64_t> b, std::vector<int64_t>* out) {
    while (a.size() < b.size()) {
        a.insert(a.begin(), 1);
    }
    while (b.size() < a.size()) {
        b.insert(b.begin(), 1);
    }
    out->resize(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && a[i] != 1 && b[i] != 1) {
            return false;
        }
        (*out)[i] = std::max(a[i], b[i]);
    }
    return true;
}

// Index into a broadcast operand of the element at flat output index i.
int64_t SourceIndex(int64_t i, const std::vector<int64_t>& outDims, std::vector<int64_t> dims) {
    while (dims.size() < outDims.size()) {
        dims.insert(dims.begin(), 1);
    }
    int64_t index = 0;
    int64_t stride = 1;
    for (size_t k = outDims.size(); k-- > 0;) {
        const int64_t coord = i % outDims[k];
        i /= outDims[k];
        index += (dims[k] == 1 ? 0 : coord) * stride;
        stride *= dims[k];
    }
    return index;
}

}  // namespace

// ---- AddUint8 ----

AddUint8::AddUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                   const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, opDef, ctx) {
    name = NameOf(opDef);
}

int AddUint8::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 2 || outputs.size() != 1 || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr) {
        QXLOGE("The number of input must be %u, nodeName: %s", 2u, name.c_str());
        return -1;
    }
    if (inputs[0]->GetDataType() != inputs[1]->GetDataType()) {
        QXLOGI("All inputs should have same dataType, %d vs %d, node : %s", inputs[0]->GetDataType(),
               inputs[1]->GetDataType(), name.c_str());
        return -1;
    }
    std::vector<int64_t> out;
    if (!BroadcastShape(inputs[0]->GetDims(), inputs[1]->GetDims(), &out)) {
        QXLOGE("Add %s: shapes do not broadcast", name.c_str());
        return -1;
    }
    broadcast = inputs[0]->GetDims() != inputs[1]->GetDims();
    outputs[0]->SetDims(out);
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    return 0;
}

int AddUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const auto list = GetQuantParams(inputs, outputs);
    if (list.size() < 3 || list[0]->scale <= 0 || list[1]->scale <= 0 || list[2]->scale <= 0) {
        QXLOGE("AddUint8 needs quantisation parameters");
        return -1;
    }
    const auto s0 = static_cast<float>(list[0]->scale);
    const auto s1 = static_cast<float>(list[1]->scale);
    const auto so = static_cast<float>(list[2]->scale);
    zp0 = list[0]->zeroPoint;
    zp1 = list[1]->zeroPoint;
    outZp = list[2]->zeroPoint;
    const float twiceMax = 2.0f * std::max(s0, s1);
    int32_t e0 = 0, e1 = 0, eo = 0;
    QuantizeMultiplier(static_cast<double>(s0) / twiceMax, false, &mult0, &e0);
    QuantizeMultiplier(static_cast<double>(s1) / twiceMax, false, &mult1, &e1);
    QuantizeMultiplier(static_cast<double>(twiceMax) / (static_cast<double>(so) * (1 << 20)), false, &outMult, &eo);
    const int32_t shift0 = -e0;
    const int32_t shift1 = -e1;
    leftFactor0 = (1 << 20) * (shift0 < 0 ? (1 << -shift0) : 1);
    leftFactor1 = (1 << 20) * (shift1 < 0 ? (1 << -shift1) : 1);
    rightShift0 = std::max(0, shift0);
    rightShift1 = std::max(0, shift1);
    outLeftShift = std::max(0, eo);
    outRightShift = std::max(0, -eo);
    return 0;
}

int AddUint8::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    return Init(inputs, outputs);
}

uint8_t AddUint8::AddPair(uint8_t a, uint8_t b) const {
    const int32_t p0 = (static_cast<int32_t>(a) - zp0) * leftFactor0;
    const int32_t p1 = (static_cast<int32_t>(b) - zp1) * leftFactor1;
    const int32_t q0 = RoundingDivideByPOT(qx::RoundingDoublingHighMul(p0, mult0), rightShift0);
    const int32_t q1 = RoundingDivideByPOT(qx::RoundingDoublingHighMul(p1, mult1), rightShift1);
    const int32_t s = q0 + q1;
    int32_t z = qx::SaturatingShiftLeft(s, outLeftShift);
    z = RoundingDivideByPOT(qx::RoundingDoublingHighMul(z, outMult), outRightShift);
    return static_cast<uint8_t>(std::clamp(z + outZp, 0, 255));
}

int AddUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    Tensor* a = inputs[0];
    Tensor* b = inputs[1];
    Tensor* out = outputs[0];
    if (a->GetData() == nullptr || b->GetData() == nullptr || out->GetData() == nullptr ||
        a->GetDataType() != DataType_DT_UINT8 || out->GetDataType() != DataType_DT_UINT8) {
        return -1;
    }
    if (!broadcast && a->GetFormat() == b->GetFormat() && a->GetFormat() == out->GetFormat()) {
        // Same shape and layout: element by element, padding included.
        const int64_t n = a->GetFormat() == Format_NC4HW4 ? a->GetElementSize() : a->GetShapeSize();
        const auto* x = static_cast<const uint8_t*>(a->GetData());
        const auto* y = static_cast<const uint8_t*>(b->GetData());
        auto* z = static_cast<uint8_t*>(out->GetData());
        for (int64_t i = 0; i < n; ++i) {
            z[i] = AddPair(x[i], y[i]);
        }
        return 0;
    }
    // Broadcasting works on the plain layout.
    int ret = PreExecute(inputs, outputs, Format_NCHW);
    if (ret != 0) {
        return ret;
    }
    const std::vector<int64_t> outDims = out->GetDims();
    const int64_t n = out->GetShapeSize();
    const auto* x = static_cast<const uint8_t*>(a->GetData());
    const auto* y = static_cast<const uint8_t*>(b->GetData());
    auto* z = static_cast<uint8_t*>(out->GetData());
    const std::vector<int64_t> da = a->GetDims();
    const std::vector<int64_t> db = b->GetDims();
    for (int64_t i = 0; i < n; ++i) {
        z[i] = AddPair(x[SourceIndex(i, outDims, da)], y[SourceIndex(i, outDims, db)]);
    }
    return PostExecute(inputs, outputs, Format_NCHW);
}

// ---- ConcatUint8 ----

ConcatUint8::ConcatUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                         const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, opDef, ctx) {
    name = NameOf(opDef);
    if (opDef != nullptr) {
        frameworkType = opDef->framework_type();
        if (opDef->attr_type() == OpT_Concat && opDef->attr_as_Concat() != nullptr) {
            axis = opDef->attr_as_Concat()->axis();
        }
    }
    if (axis < 0 && !inputs.empty() && inputs[0] != nullptr) {
        axis += inputs[0]->GetNDim();
    }
}

int ConcatUint8::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (outputs.size() != 1 || outputs[0] == nullptr || inputs.empty()) {
        QXLOGE("The number of output for concat must be %u", 1u);
        return -1;
    }
    for (Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("input is nullptr");
            return -1;
        }
    }
    std::vector<int64_t> dims = inputs[0]->GetDims();
    if (axis < 0 || axis >= static_cast<int32_t>(dims.size())) {
        QXLOGE("Concat %s: axis %d outside the input's rank", name.c_str(), axis);
        return -1;
    }
    int64_t total = 0;
    for (Tensor* t : inputs) {
        const std::vector<int64_t> d = t->GetDims();
        if (t->GetDataType() != inputs[0]->GetDataType()) {
            QXLOGE("All inputs of concat should have same dataType");
            return -1;
        }
        if (d.size() != dims.size()) {
            QXLOGE("All inputs of concat should have same dimNumber");
            return -1;
        }
        for (size_t k = 0; k < d.size(); ++k) {
            if (static_cast<int32_t>(k) != axis && d[k] != dims[k]) {
                QXLOGE("Concat should have same dim expect axis");
                return -1;
            }
        }
        total += d[axis];
    }
    dims[axis] = total;
    outputs[0]->SetDims(dims);
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

int ConcatUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const auto list = GetQuantParams(inputs, outputs);
    if (list.size() != inputs.size() + 1 || list.back()->scale <= 0) {
        QXLOGE("ConcatUint8 needs quantisation parameters");
        return -1;
    }
    zeroPoints.clear();
    scales.clear();
    for (size_t i = 0; i < inputs.size(); ++i) {
        zeroPoints.push_back(list[i]->zeroPoint);
        scales.push_back(static_cast<float>(list[i]->scale));
    }
    outZp = list.back()->zeroPoint;
    outScale = static_cast<float>(list.back()->scale);
    outScaleInv = 1.0f / outScale;
    return 0;
}

int ConcatUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (zeroPoints.size() != inputs.size()) {
        return -1;
    }
    // The copy works on the plain layout; blocked tensors are converted
    // around it.
    int ret = PreExecute(inputs, outputs, Format_NCHW);
    if (ret != 0) {
        QXLOGE("PreExecute failed: %d", ret);
        return ret;
    }
    Tensor* out = outputs[0];
    const std::vector<int64_t> od = out->GetDims();
    int64_t outer = 1;
    for (int32_t k = 0; k < axis; ++k) {
        outer *= od[k];
    }
    int64_t inner = 1;
    for (size_t k = axis + 1; k < od.size(); ++k) {
        inner *= od[k];
    }
    auto* dst = static_cast<uint8_t*>(out->GetData());
    int64_t written = 0;
    for (int64_t o = 0; o < outer; ++o) {
        for (size_t j = 0; j < inputs.size(); ++j) {
            const int64_t block = inputs[j]->GetDims()[axis] * inner;
            const auto* src = static_cast<const uint8_t*>(inputs[j]->GetData()) + o * block;
            if (zeroPoints[j] == outZp && scales[j] == outScale) {
                std::memcpy(dst + written, src, static_cast<size_t>(block));
            } else {
                const float r = outScaleInv * scales[j];
                for (int64_t i = 0; i < block; ++i) {
                    const float v = std::round(std::fma(r, static_cast<float>(src[i]), r * -zeroPoints[j]));
                    dst[written + i] = static_cast<uint8_t>(std::clamp(static_cast<float>(outZp) + v, 0.0f, 255.0f));
                }
            }
            written += block;
        }
    }
    return PostExecute(inputs, outputs, Format_NCHW);
}

// ---- ReshapeUint8 ----

ReshapeUint8::ReshapeUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef* opDef, const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, opDef, ctx) {
    name = NameOf(opDef);
    if (opDef != nullptr) {
        frameworkType = opDef->framework_type();
        if (opDef->attr_type() == OpT_Reshape && opDef->attr_as_Reshape() != nullptr &&
            opDef->attr_as_Reshape()->shape() != nullptr) {
            for (int64_t v : *opDef->attr_as_Reshape()->shape()) {
                shape.push_back(v);
            }
        }
    }
}

int ReshapeUint8::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 1 || inputs[0] == nullptr || outputs.size() != 1 || outputs[0] == nullptr ||
        shape.empty()) {
        QXLOGE("The number of input for reshape must be %u if reshape has shape attribute", 1u);
        return -1;
    }
    const int64_t total = inputs[0]->GetShapeSize();
    std::vector<int64_t> dims = shape;
    int64_t known = 1;
    int unknown = -1;
    for (size_t i = 0; i < dims.size(); ++i) {
        if (dims[i] == 0 && i < static_cast<size_t>(inputs[0]->GetNDim())) {
            dims[i] = inputs[0]->GetDims()[i];
        }
        if (dims[i] == -1) {
            if (unknown >= 0) {
                QXLOGE("CalNewShape error: %d", -1);
                return -1;
            }
            unknown = static_cast<int>(i);
        } else if (dims[i] < 1) {
            QXLOGE("CalNewShape error: %d", -1);
            return -1;
        } else {
            known *= dims[i];
        }
    }
    if (unknown >= 0) {
        if (known == 0 || total % known != 0) {
            QXLOGE("CalNewShape error: %d", -1);
            return -1;
        }
        dims[unknown] = total / known;
    } else if (known != total) {
        QXLOGE("CalNewShape error: %d", -1);
        return -1;
    }
    outputs[0]->SetDims(dims);
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    outputs[0]->SetFormat(frameworkType == 0 || frameworkType == 4 ? Format_NHWC : Format_NCHW);
    return 0;
}

int ReshapeUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs[0]->GetFormat() == Format_NC4HW4) {
        outputs[0]->SetFormat(Format_NCHW);
    }
    int ret = PreExecute(inputs, outputs, Format_NCHW);
    if (ret != 0) {
        return ret;
    }
    const size_t bytes = static_cast<size_t>(inputs[0]->GetShapeSize());
    if (inputs[0]->GetData() == nullptr || outputs[0]->GetData() == nullptr ||
        outputs[0]->GetDataSize() < bytes) {
        PostExecute(inputs, outputs, Format_NCHW);
        return -1;
    }
    std::memcpy(outputs[0]->GetData(), inputs[0]->GetData(), bytes);
    return PostExecute(inputs, outputs, Format_NCHW);
}

namespace {

template <typename K>
OpBase* Build(K* kernel, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const char* kind,
              bool keepOnInitFailure) {
    if (InferShapeWithinLimit(kernel, inputs, outputs) != 0) {
        QXLOGE("%s InferShape Failed", kind);
        delete kernel;
        return nullptr;
    }
    if (kernel->Init(inputs, outputs) != 0) {
        QXLOGE("%s init failed", kind);
        if (!keepOnInitFailure) {
            delete kernel;
            return nullptr;
        }
    }
    return kernel;
}

}  // namespace

OpBase* CreateQuantAdd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                       const InnerContext* ctx, const OpDesc&) {
    return Build(new AddUint8(inputs, outputs, &opDef, ctx), inputs, outputs, "AddUint8", false);
}

// A concat whose quantisation cannot be read is refused rather than kept
// with empty lists.
OpBase* CreateQuantConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                          const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return Build(new ConcatUint8(inputs, outputs, &opDef, ctx), inputs, outputs, "ConcatUint8", false);
}

OpBase* CreateQuantReshape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return Build(new ReshapeUint8(inputs, outputs, &opDef, ctx), inputs, outputs, "ReshapeUint8", false);
}

}  // namespace tessaloom::predict
