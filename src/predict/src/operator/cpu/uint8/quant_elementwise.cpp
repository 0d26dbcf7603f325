/*
 * Adds and concatenates 8-bit tensors whose inputs and output may each have their own scale and
 * zero point, and creates those nodes along with reshape. The creators share Build, which infers
 * the shape and initialises a node before handing it out. Add turns the scales into integer
 * multipliers and shifts in Init, and AddPair applies them to each pair of bytes. Concat keeps a
 * scale and zero point per input and rescales in float while copying. Both refuse to execute
 * without prepared parameters.
 */
#include "predict/src/operator/cpu/uint8/quant_elementwise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/fixed_point.h"
#include "predict/common/log.h"
#include "predict/src/operator/cpu/uint8/op_func_comm_uint8.h"

namespace tessaloom::predict {

namespace {

// Division by 2^n rounding halves away from zero (any n beyond 62 gives
// what 62 gives: a 32-bit value vanishes long before).
int32_t RoundingDivideByPOT(int32_t x, int32_t n) {
    // A shift count of zero must leave here, since the rounding term below shifts by n - 1.
    if (n <= 0) {
        return x;
    }
    n = std::min(n, 62);
    // Taking one off negative values makes halves move away from zero under the flooring shift.
    // For -6 and n = 2, -6 - 1 + 2 = -5, which shifts to -2, the rounding of -1.5; for 6 the sum
    // is 8 and gives 2. The 64-bit sum cannot overflow near the 32-bit limits.
    const int64_t v = static_cast<int64_t>(x) - (x < 0 ? 1 : 0) + (int64_t{1} << (n - 1));
    return static_cast<int32_t>(v >> n);
}

// A scale the 8-bit kernels can rescale with: positive and normal as a float.
bool UsableScale(double scale) {
    // The test is made after narrowing because the kernels compute with the float: 1e-40 is normal
    // as a double but denormal as a float, and is refused.
    const auto f = static_cast<float>(scale);
    return std::isnormal(f) && f > 0.0f;
}

bool UsableZeroPoint(int32_t zeroPoint) { return zeroPoint >= 0 && zeroPoint <= 255; }

}  // namespace

// ---- AddUint8 ----

AddUint8::AddUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                   const InnerContext* ctx, const OpDesc& desc)
    : OpAdd<unsigned char>(inputs, outputs, opDef, ctx, desc) {}

int AddUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // Cleared first, so an Init that fails on a second call leaves Execute refusing instead of
    // using the old multipliers.
    quantReady = false;
    const int ret = OpAdd<unsigned char>::Init(inputs, outputs);
    if (ret != 0) {
        return ret;
    }
    const auto list = GetQuantParams(inputs, outputs);
    // Model files may carry any scale: NaN, infinite or denormal ones give no
    // multiplier, and zero points outside the byte range overflow the sums.
    if (list.size() < 3) {
        QXLOGE("AddUint8 needs quantisation parameters");
        return -1;
    }
    // The records are read in the order first input, second input, output.
    for (size_t i = 0; i < 3; ++i) {
        if (!UsableScale(list[i]->scale) || !UsableZeroPoint(list[i]->zeroPoint)) {
            QXLOGE("AddUint8 needs quantisation parameters");
            return -1;
        }
    }
    const auto s0 = static_cast<float>(list[0]->scale);
    const auto s1 = static_cast<float>(list[1]->scale);
    const auto so = static_cast<float>(list[2]->scale);
    zp0 = list[0]->zeroPoint;
    zp1 = list[1]->zeroPoint;
    outZp = list[2]->zeroPoint;
    // Dividing by twice the larger scale keeps both input ratios at or below one half, which
    // leaves headroom for the sum of the two rescaled terms.
    const float twiceMax = 2.0f * std::max(s0, s1);
    // Takes the sum back to output steps: it undoes both the division by twiceMax and the factor
    // 2^20 that gives the inputs extra fractional bits.
    const double outRatio = static_cast<double>(twiceMax) / (static_cast<double>(so) * (1 << 20));
    // Doubling a scale near the float maximum gives infinity, even though the scale itself passed
    // the check above.
    if (!std::isfinite(twiceMax) || !std::isfinite(outRatio)) {
        QXLOGE("AddUint8: the scales cannot be rescaled to the output");
        return -1;
    }
    int32_t e0 = 0, e1 = 0, eo = 0;
    QuantizeMultiplier(static_cast<double>(s0) / twiceMax, false, &mult0, &e0);
    QuantizeMultiplier(static_cast<double>(s1) / twiceMax, false, &mult1, &e1);
    QuantizeMultiplier(outRatio, false, &outMult, &eo);
    // The sign of each exponent picks one side: a positive one enlarges the left factor, a
    // negative one becomes a rounding right shift. The other side then stays neutral, so AddPair
    // can apply both without branching.
    const int32_t shift0 = -e0;
    const int32_t shift1 = -e1;
    leftFactor0 = (1 << 20) * (shift0 < 0 ? (1 << -shift0) : 1);
    leftFactor1 = (1 << 20) * (shift1 < 0 ? (1 << -shift1) : 1);
    rightShift0 = std::max(0, shift0);
    rightShift1 = std::max(0, shift1);
    outLeftShift = std::max(0, eo);
    outRightShift = std::max(0, -eo);
    quantReady = true;
    return 0;
}

uint8_t AddUint8::AddPair(uint8_t a, uint8_t b) const {
    // The zero point check in Init bounds the difference to 255 either way, so times 2^20 it stays
    // within 32 bits.
    const int32_t p0 = (static_cast<int32_t>(a) - zp0) * leftFactor0;
    const int32_t p1 = (static_cast<int32_t>(b) - zp1) * leftFactor1;
    const int32_t q0 = RoundingDivideByPOT(qx::RoundingDoublingHighMul(p0, mult0), rightShift0);
    const int32_t q1 = RoundingDivideByPOT(qx::RoundingDoublingHighMul(p1, mult1), rightShift1);
    const int32_t s = q0 + q1;
    int32_t z = qx::SaturatingShiftLeft(s, outLeftShift);
    z = RoundingDivideByPOT(qx::RoundingDoublingHighMul(z, outMult), outRightShift);
    // The output zero point is added after rescaling, and sums outside the byte range saturate: 12
    // with a zero point of 250 gives 255, not a wrapped 6.
    return static_cast<uint8_t>(std::clamp(z + outZp, 0, 255));
}

int AddUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (!quantReady || inputs.size() != 2 || outputs.size() != 1 || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr) {
        return -1;
    }
    Tensor* a = inputs[0];
    Tensor* b = inputs[1];
    Tensor* out = outputs[0];
    if (!needBroadcast && !constA && !constB && a->GetFormat() == b->GetFormat() &&
        a->GetFormat() == out->GetFormat()) {
        // Same shape and layout: element by element, blocked padding included.
        const int64_t n = a->GetElementSize();
        // Types, sizes and shapes are checked again at run time, because the loop below indexes
        // all three buffers with the first input's element count.
        if (a->GetData() == nullptr || b->GetData() == nullptr || out->GetData() == nullptr ||
            a->GetDataType() != DataType_DT_UINT8 || b->GetDataType() != DataType_DT_UINT8 ||
            out->GetDataType() != DataType_DT_UINT8 || b->GetElementSize() != n || out->GetElementSize() != n ||
            !ShapesAsPrepared(inputs, outputs)) {
            return -1;
        }
        const auto* x = static_cast<const uint8_t*>(a->GetData());
        const auto* y = static_cast<const uint8_t*>(b->GetData());
        auto* z = static_cast<uint8_t*>(out->GetData());
        for (int64_t i = 0; i < n; ++i) {
            z[i] = AddPair(x[i], y[i]);
        }
        return 0;
    }
    // Broadcasts, constants and mixed layouts: the base's element loop on
    // the plain layout.
    return OpAdd<unsigned char>::Execute(inputs, outputs);
}

// ---- ConcatUint8 ----

int ConcatUint8::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // Init goes first, so a concat with unusable parameters fails at shape inference, and a
    // repeated inference picks up the current parameters.
    if (Init(inputs, outputs) != 0) {
        return -1;
    }
    return OpConcat::InferShape(inputs, outputs);
}

int ConcatUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // InferShape calls Init and Build calls it again. Without clearing, the lists would hold each
    // input twice and Execute's size test would fail.
    zeroPoints.clear();
    scales.clear();
    const auto list = GetQuantParams(inputs, outputs);
    // Expects one record per input and the output's last. The size comparison must stay first, as
    // it also keeps back() away from an empty list.
    if (list.size() != inputs.size() + 1 || !UsableScale(list.back()->scale) ||
        !UsableZeroPoint(list.back()->zeroPoint)) {
        QXLOGE("ConcatUint8 needs quantisation parameters");
        return -1;
    }
    outZp = list.back()->zeroPoint;
    outScale = static_cast<float>(list.back()->scale);
    outScaleInv = 1.0f / outScale;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Each input's rescaling factor must be a number: NaN, infinite or
        // denormal scales in a model file would make the bytes undefined.
        if (!UsableScale(list[i]->scale) || !UsableZeroPoint(list[i]->zeroPoint) ||
            !std::isfinite(outScaleInv * static_cast<float>(list[i]->scale))) {
            QXLOGE("ConcatUint8 needs quantisation parameters");
            // Entries already stored for earlier inputs are dropped, so Execute sees a count
            // mismatch and refuses to run.
            zeroPoints.clear();
            scales.clear();
            return -1;
        }
        zeroPoints.push_back(list[i]->zeroPoint);
        scales.push_back(static_cast<float>(list[i]->scale));
    }
    return 0;
}

int ConcatUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // The list size doubles as the ready flag, since a failed Init leaves the list empty.
    if (zeroPoints.size() != inputs.size() || inputs.empty() || outputs.size() != 1 || outputs[0] == nullptr) {
        return -1;
    }
    for (const Tensor* t : inputs) {
        if (t == nullptr || t->GetDataType() != DataType_DT_UINT8) {
            return -1;
        }
    }
    if (outputs[0]->GetDataType() != DataType_DT_UINT8) {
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
    // No element: nothing to walk, however large (even beyond 64 bits
    // together) the other extents.
    if (std::find(od.begin(), od.end(), 0) != od.end()) {
        return PostExecute(inputs, outputs, Format_NCHW);
    }
    const int concatAxis = WorkingAxis();
    // The axis is checked before the products below index the extents with it.
    bool fits = concatAxis >= 0 && concatAxis < static_cast<int>(od.size()) && out->GetData() != nullptr;
    int64_t outer = 1;
    int64_t inner = 1;
    int64_t axisSum = 0;
    // Bytes each input gives per step along the outer extents.
    std::vector<int64_t> blocks;
    if (fits) {
        for (int k = 0; k < concatAxis; ++k) {
            outer *= od[k];
        }
        for (size_t k = concatAxis + 1; k < od.size(); ++k) {
            inner *= od[k];
        }
        // Shapes were compared at inference; a resize may have changed them since.
        for (const Tensor* t : inputs) {
            const std::vector<int64_t> d = t->GetDims();
            // Elements are one byte, so the shape size compares directly with the buffer's byte
            // size. The unsigned cast turns a negative size into a huge one, which is refused as
            // well. The rank test must pass before the extents are indexed.
            if (t->GetData() == nullptr || d.size() != od.size() ||
                static_cast<uint64_t>(t->GetShapeSize()) > t->GetDataSize()) {
                fits = false;
                break;
            }
            for (size_t k = 0; k < d.size(); ++k) {
                if (static_cast<int>(k) != concatAxis && d[k] != od[k]) {
                    fits = false;
                }
            }
            axisSum += d[concatAxis];
            blocks.push_back(d[concatAxis] * inner);
        }
        // Once the axis extents add up to the output's and its buffer holds the full shape, the
        // running write position cannot pass the end.
        fits = fits && axisSum == od[concatAxis] && static_cast<uint64_t>(out->GetShapeSize()) <= out->GetDataSize();
    }
    if (!fits) {
        QXLOGE("Concat should have same dim expect axis");
        // The error path also pairs PreExecute with PostExecute; its result is dropped because -1
        // is returned anyway.
        PostExecute(inputs, outputs, Format_NCHW);
        return -1;
    }
    auto* dst = static_cast<uint8_t*>(out->GetData());
    int64_t written = 0;
    // Each outer step takes one block from every input in turn. Joining 2x3 and 2x5 on axis 1
    // gives outer 2 and blocks of 3 and 5, so the output receives 3, 5, 3 and 5 bytes, 16 in all.
    for (int64_t o = 0; o < outer; ++o) {
        for (size_t j = 0; j < inputs.size(); ++j) {
            const int64_t block = blocks[j];
            const auto* src = static_cast<const uint8_t*>(inputs[j]->GetData()) + o * block;
            // With identical parameters a byte stands for the same real value on both sides, so it
            // is copied unchanged.
            if (zeroPoints[j] == outZp && scales[j] == outScale) {
                std::memcpy(dst + written, src, static_cast<size_t>(block));
            } else {
                // Computes round(r * (byte - input zero point)) + output zero point. With scales
                // 0.5 in and 0.25 out, r is 2; byte 30 with zero point 10 gives 40, and an output
                // zero point of 5 makes it 45. Both stand for 10.0. Byte 200 would give 385 and
                // saturates at 255.
                const float r = outScaleInv * scales[j];
                for (int64_t i = 0; i < block; ++i) {
                    const float v =
                        std::round(std::fma(r, static_cast<float>(src[i]), -r * static_cast<float>(zeroPoints[j])));
                    dst[written + i] = static_cast<uint8_t>(std::clamp(static_cast<float>(outZp) + v, 0.0f, 255.0f));
                }
            }
            written += block;
        }
    }
    return PostExecute(inputs, outputs, Format_NCHW);
}

namespace {

// Takes ownership of the kernel: on either failure it is deleted and the caller gets null,
// otherwise the caller receives the pointer. Shape inference runs before Init, so Init sees
// outputs whose shapes are already set.
OpBase* Build(OpBase* kernel, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
              const char* kind) {
    if (InferShapeWithinLimit(kernel, inputs, outputs) != 0) {
        QXLOGE("%s InferShape Failed", kind);
        delete kernel;
        return nullptr;
    }
    if (kernel->Init(inputs, outputs) != 0) {
        QXLOGE("%s init failed", kind);
        delete kernel;
        return nullptr;
    }
    return kernel;
}

}  // namespace

OpBase* CreateQuantAdd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                       const InnerContext* ctx, const OpDesc& desc) {
    return Build(new AddUint8(inputs, outputs, opDef, ctx, desc), inputs, outputs, "AddUint8");
}

// A concat whose quantisation cannot be read is refused rather than kept
// with empty lists.
OpBase* CreateQuantConcat(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                          const OpDef& opDef, const InnerContext* ctx, const OpDesc& desc) {
    return Build(new ConcatUint8(inputs, outputs, opDef, ctx, desc), inputs, outputs, "ConcatUint8");
}

// The descriptor is unnamed because the reshape constructor does not take one; the node still
// passes through the same two steps in Build.
OpBase* CreateQuantReshape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return Build(new ReshapeUint8(inputs, outputs, opDef, ctx), inputs, outputs, "ReshapeUint8");
}

}  // namespace tessaloom::predict
