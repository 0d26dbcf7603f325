/*
 * Computes sigmoid, hard swish, hard sigmoid and softmax on 8-bit tensors with integer arithmetic
 * in the element loops. Floating point appears only in Init, which turns scales into a multiplier
 * and a shift; Execute then moves each byte into a fixed-point format, evaluates the function and
 * rounds back to a byte. The fixedpoint helpers form the base: exponential and reciprocal are
 * built from rounded high multiplications and saturating shifts. The factory functions at the end
 * infer shapes, run Init and hand out a kernel only if both succeed.
 */
#include "predict/src/operator/cpu/uint8/quant_activation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/uint8/op_func_comm_uint8.h"

namespace tessaloom::predict {

namespace fixedpoint {

// Multiplies two numbers with 31 fraction bits: 2^30 times 2^30, or 0.5 * 0.5, gives 2^29, which
// is 0.25. The single product that does not fit, the minimum squared, saturates.
int32_t RoundedHighMul32(int32_t a, int32_t b) {
    if (a == INT32_MIN && b == INT32_MIN) {
        return INT32_MAX;
    }
    const int64_t p = static_cast<int64_t>(a) * b;
    // The division truncates towards zero, so the offset takes the product's sign to round to
    // nearest. The extra 1 on the negative side sends exact halves upwards.
    const int64_t n = p >= 0 ? (int64_t{1} << 30) : (1 - (int64_t{1} << 30));
    return static_cast<int32_t>((p + n) / (int64_t{1} << 31));
}

// The same product for values with 15 fraction bits.
int16_t RoundedHighMul16(int16_t a, int16_t b) {
    if (a == INT16_MIN && b == INT16_MIN) {
        return INT16_MAX;
    }
    const int32_t p = static_cast<int32_t>(a) * b;
    const int32_t n = p >= 0 ? (1 << 14) : (1 - (1 << 14));
    return static_cast<int16_t>((p + n) / (1 << 15));
}

// Drops the fraction instead of rounding: 3 times 16384 is 1.5 after scaling and gives 1, where
// RoundedHighMul16 gives 2. Hard swish uses both, so they are not interchangeable.
int16_t HighMul16(int16_t a, int16_t b) {
    if (a == INT16_MIN && b == INT16_MIN) {
        return INT16_MAX;
    }
    return static_cast<int16_t>((static_cast<int32_t>(a) * b) / (1 << 15));
}

// Divides by 2^n, rounding to nearest with halves away from zero. For n = 1, 5 gives 3 and -5
// gives -3. A count of zero or less returns x unchanged.
int32_t RoundedShiftRight(int32_t x, int n) {
    if (n <= 0) {
        return x;
    }
    const int32_t mask = static_cast<int32_t>((int64_t{1} << n) - 1);
    const int32_t remainder = x & mask;
    // The arithmetic shift rounds down, so a negative x needs a higher threshold before one is
    // added back; otherwise -5 would give -2.
    const int32_t threshold = (mask >> 1) + (x < 0 ? 1 : 0);
    return (x >> n) + (remainder > threshold ? 1 : 0);
}

// Widening to 64 bits first lets the overflow be seen and clamped: 200 shifted by 8 is 51200 and
// becomes 32767. The count must not be negative.
int16_t SaturatedShiftLeft16(int32_t x, int n) {
    const int64_t v = static_cast<int64_t>(x) * (int64_t{1} << n);
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

int32_t SaturatedShiftLeft32(int32_t x, int n) {
    const int64_t v = static_cast<int64_t>(x) * (int64_t{1} << n);
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

namespace {

// Wrapping 32-bit addition, as the fixed-point raw values add.
int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Approximates the exponential for a in [-1/4, 0) with 31 fraction bits. Adding 1/8, which is 1 <<
// 28, centres the interval on zero, where a fourth-degree polynomial in x is most accurate. The
// last line multiplies one plus that polynomial by a constant, written as the constant plus a
// product because 1 itself does not fit the format.
int32_t ExpOnQuarterInterval(int32_t a) {
    const int32_t x = Add(a, 1 << 28);
    const int32_t x2 = RoundedHighMul32(x, x);
    const int32_t x3 = RoundedHighMul32(x2, x);
    const int32_t x4 = RoundedHighMul32(x2, x2);
    const int32_t t =
        RoundedShiftRight(Add(RoundedHighMul32(Add(RoundedShiftRight(x4, 2), x3), 715827883), x2), 1);
    return Add(1895147668, RoundedHighMul32(1895147668, Add(x, t)));
}

}  // namespace

// Returns e^a with 31 fraction bits for a <= 0, where a has integerBits integer bits and 31 -
// integerBits fraction bits. It splits a into a part in [-1/4, 0), evaluated directly, and a whole
// number of quarters, applied as a product of table factors.
int32_t ExpOnNegativeValues(int32_t a, int integerBits) {
    const int fractional = 31 - integerBits;
    const int32_t quarter = 1 << (fractional - 2);
    // The mask keeps a's position within its quarter and the subtraction makes it negative. For a
    // = -1.5 this is -1/4, leaving rem = 1.25. The shift in the next line converts it to 31
    // fraction bits.
    const int32_t m = static_cast<int32_t>((a & (quarter - 1)) - quarter);
    int32_t r = ExpOnQuarterInterval(SaturatedShiftLeft32(m, integerBits));
    const int32_t rem = static_cast<int32_t>(static_cast<int64_t>(m) - a);
    static const int32_t kConstants[7] = {1672461947, 1302514674, 790015084, 290630308, 39332535, 720401, 242};
    // Bit k of rem stands for 2^k, and entry k + 2 holds its factor. A rem of 1.25 sets k = -2 and
    // k = 0, so entries 0 and 2 are multiplied in. Bits at or above integerBits cannot occur in a.
    for (int k = -2; k <= 4 && k < integerBits; ++k) {
        const int bit = fractional + k;
        if (bit >= 0 && bit < 32 && ((static_cast<uint32_t>(rem) >> bit) & 1u) != 0) {
            r = RoundedHighMul32(r, kConstants[k + 2]);
        }
    }
    // Zero needs its own answer because the split would give it a negative remainder. INT32_MAX is
    // the closest the format comes to 1.
    return a == 0 ? INT32_MAX : r;
}

// Returns 1 / (1 + a) for a in [0, 1), both with 31 fraction bits, by Newton iteration instead of
// an integer division.
int32_t OneOverOnePlusX(int32_t a) {
    const int64_t s = static_cast<int64_t>(a) + INT32_MAX;
    // Half the denominator, (1 + a) / 2, rounded. It lies between 1/2 and 1 and so fits, unlike 1
    // + a itself.
    const auto d = static_cast<int32_t>(s >= 0 ? (s + 1) / 2 : (s - 1) / 2);
    int32_t x = Add(1515870810, RoundedHighMul32(d, -1010580540));
    // x has 29 fraction bits, so 1 << 29 is 1 and o is the remaining error 1 - d * x. The product
    // of x and o has 27 fraction bits; shifting by 2 brings it back to the scale of x.
    for (int i = 0; i < 3; ++i) {
        const int32_t p = RoundedHighMul32(d, x);
        const int32_t o = Add(1 << 29, -p);
        x = Add(x, SaturatedShiftLeft32(RoundedHighMul32(x, o), 2));
    }
    // x approximates 2 / (1 + a) with 29 fraction bits, so one shift gives the result with 31. For
    // a = 0 the true result is 1, which saturates to INT32_MAX.
    return SaturatedShiftLeft32(x, 1);
}

}  // namespace fixedpoint

using namespace fixedpoint;

namespace {

void FixedMultiplier32(double r, int32_t* multiplier, int32_t* exponent) { QuantizeMultiplier(r, false, multiplier, exponent); }

// Splits r into multiplier / 2^15 * 2^exponent, with the multiplier in [2^14, 2^15) for positive
// r: 3 becomes 24576 and exponent 2.
void FixedMultiplier16(double r, int16_t* multiplier, int32_t* exponent) {
    if (r == 0.0) {
        *multiplier = 0;
        *exponent = 0;
        return;
    }
    int e = 0;
    const double m = std::frexp(r, &e);
    auto q = static_cast<int64_t>(std::round(m * 2147483648.0));
    if (q == (int64_t{1} << 31)) {
        *multiplier = 16384;
        *exponent = e + 1;
        return;
    }
    *multiplier = q >= 2147450879 ? int16_t{32767} : static_cast<int16_t>((q + 32768) / 65536);
    *exponent = e;
}

}  // namespace

QuantActivationBase::QuantActivationBase(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                         const OpDef* opDef, const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, opDef, ctx) {
    if (opDef != nullptr && opDef->name() != nullptr) {
        name = opDef->name()->str();
    }
}

int QuantActivationBase::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 1 || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("OpActivation should has %d inputs, actual : %zu", 1, inputs.size());
        return -1;
    }
    outputs[0]->SetDims(inputs[0]->GetDims());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

// Returns the number of bytes to process, or 0 when the tensors are unfit; callers turn 0 into an
// error, so an empty tensor fails as well. Formats must match because input and output are walked
// with one index.
int64_t QuantActivationBase::Elements(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) const {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr ||
        inputs[0]->GetData() == nullptr || outputs[0]->GetData() == nullptr ||
        inputs[0]->GetDataType() != DataType_DT_UINT8 || outputs[0]->GetDataType() != DataType_DT_UINT8) {
        return 0;
    }
    // Layout padding included: the elementwise result does not care.
    const int64_t n = inputs[0]->GetElementSize();
    return outputs[0]->GetDataSize() >= static_cast<size_t>(n) && inputs[0]->GetFormat() == outputs[0]->GetFormat()
               ? n
               : 0;
}

int SigmoidUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const auto list = GetQuantParams(inputs, outputs);
    if (list.size() < 2) {
        QXLOGE("SigmoidUint8 needs quantisation parameters");
        return -1;
    }
    inputZeroPoint = list[0]->zeroPoint;
    // The target format has 27 fraction bits and 4 integer bits. A scale of 0.0625 times 2^27 is
    // 2^23, giving multiplier 2^30 and shift 24.
    FixedMultiplier32(list[0]->scale * static_cast<double>(1 << 27), &inputMultiplier, &inputLeftShift);
    // The largest distance from the zero point whose shifted value stays within 15 in that format,
    // here 15 * 2^27 / 2^24 = 120. Execute saturates anything beyond it, which keeps the shift
    // from overflowing.
    inputRangeRadius = static_cast<int32_t>(std::floor(15.0 * (1 << 27) / std::ldexp(1.0, inputLeftShift)));
    return 0;
}

int SigmoidUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t n = Elements(inputs, outputs);
    if (n == 0) {
        return -1;
    }
    const auto* in = static_cast<const uint8_t*>(inputs[0]->GetData());
    auto* out = static_cast<uint8_t*>(outputs[0]->GetData());
    for (int64_t i = 0; i < n; ++i) {
        const int32_t c = static_cast<int32_t>(in[i]) - inputZeroPoint;
        if (c < -inputRangeRadius) {
            out[i] = 0;
            continue;
        }
        if (c > inputRangeRadius) {
            out[i] = 255;
            continue;
        }
        // Shifting before multiplying preserves precision. With the scale 0.0625, c = 16 becomes
        // 2^28 and then 2^27, which is 1.0.
        const int32_t v = RoundedHighMul32(SaturatedShiftLeft32(c, inputLeftShift), inputMultiplier);
        int32_t result;
        if (v == 0) {
            result = 1 << 30;
        } else {
            // The exponential accepts only non-positive input, so the positive half is computed as
            // 1 / (1 + e^-|v|) and mirrored as one minus that for negative v. A zero is answered
            // above with exactly one half.
            const int32_t s = OneOverOnePlusX(ExpOnNegativeValues(-std::abs(v), 4));
            result = v > 0 ? s : INT32_MAX - s;
        }
        // Dropping 23 of 31 fraction bits leaves steps of 1/256, so one half gives 128. Values
        // near 1 round to 256 and are held at 255.
        out[i] = static_cast<uint8_t>(std::min(RoundedShiftRight(result, 23), 255));
    }
    return 0;
}

HswishUint8::HswishUint8(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                         const InnerContext* ctx, bool hardSigmoid)
    : QuantActivationBase(inputs, outputs, opDef, ctx), hardSigmoid(hardSigmoid) {}

int HswishUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const auto list = GetQuantParams(inputs, outputs);
    if (list.size() < 2 || list[1]->scale == 0.0) {
        QXLOGE("HswishUint8 needs quantisation parameters");
        return -1;
    }
    inputScale = static_cast<float>(list[0]->scale);
    outputScale = static_cast<float>(list[1]->scale);
    inputZeroPoint = list[0]->zeroPoint;
    outputZeroPoint = list[1]->zeroPoint;
    inputZeroPoint16 = static_cast<int16_t>(inputZeroPoint);
    outputZeroPoint16 = static_cast<int16_t>(outputZeroPoint);
    if (hardSigmoid) {
        int32_t e = 0;
        // The gate r has 15 fraction bits, so those are taken off the exponent. An output scale of
        // 1/256 gives multiplier 16384 and exponent 9 - 15 = -6.
        FixedMultiplier16(1.0f / outputScale, &outputMultiplier, &e);
        outputExponent = e - 15;
    } else {
        // The factor 1/128 cancels the multiplication by 128 that Execute applies to the input.
        FixedMultiplier16((inputScale * 0.0078125f) / outputScale, &outputMultiplier, &outputExponent);
    }
    // Chosen so that the input, already times 128, becomes x / 3 with 15 fraction bits; saturation
    // at the 16-bit limits then clips x to [-3, 3].
    FixedMultiplier16(inputScale * 85.333336f, &reluishMultiplier, &reluishExponent);
    return 0;
}

int HswishUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t n = Elements(inputs, outputs);
    if (n == 0) {
        return -1;
    }
    const auto* in = static_cast<const uint8_t*>(inputs[0]->GetData());
    auto* out = static_cast<uint8_t*>(outputs[0]->GetData());
    for (int64_t i = 0; i < n; ++i) {
        // Scaling by 128 uses most of the 16-bit range: a difference of 255 becomes 32640 and
        // still fits.
        const auto h = static_cast<int16_t>((static_cast<int32_t>(in[i]) - inputZeroPoint16) * 128);
        int16_t t = h;
        // All but one bit of the left shift happens before the multiplication to keep precision. A
        // value clipped here stays clipped: the multiplier is at least one half, so the final
        // shift by one saturates it again.
        if (reluishExponent >= 1) {
            t = SaturatedShiftLeft16(t, reluishExponent - 1);
        }
        t = RoundedHighMul16(t, reluishMultiplier);
        if (reluishExponent >= 1) {
            t = SaturatedShiftLeft16(t, 1);
        } else if (reluishExponent < 0) {
            t = static_cast<int16_t>(RoundedShiftRight(t, -reluishExponent));
        }
        // Maps t from [-1, 1) to [0, 1), giving (x + 3) / 6 clipped. With scale 3/128 and a
        // difference of 64, x is 1.5, t is 16384 and r is 24576, or 0.75. The sum is taken in 32
        // bits because it can exceed int16_t.
        const auto r = static_cast<int16_t>((static_cast<int32_t>(t) + 32768) >> 1);
        int32_t y;
        if (hardSigmoid) {
            // For r = 24576 and an output scale of 1/256 the product is 12288, and shifting right
            // by 6 gives 192, which is 0.75 * 256.
            const int16_t v = HighMul16(r, outputMultiplier);
            if (outputExponent > 0) {
                y = SaturatedShiftLeft16(v, outputExponent);
            } else {
                y = RoundedShiftRight(v, -outputExponent);
            }
        } else {
            // Hard swish is x times the gate: p is the input in output units before the exponent
            // is applied, and the product with r is then shifted into place.
            const int16_t p = RoundedHighMul16(h, outputMultiplier);
            y = RoundedShiftRight(HighMul16(r, p), -outputExponent);
        }
        const auto sum = static_cast<int16_t>(y + outputZeroPoint16);
        out[i] = static_cast<uint8_t>(std::clamp<int32_t>(sum, 0, 255));
    }
    return 0;
}

int SoftmaxUint8::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const auto list = GetQuantParams(inputs, outputs);
    if (list.empty()) {
        QXLOGE("SoftmaxUint8 needs quantisation parameters");
        return -1;
    }
    inputScale = static_cast<float>(list[0]->scale);
    beta = 1.0f;
    // Differences from the row maximum use 26 fraction bits and 5 integer bits. The cap keeps the
    // factor below 2^31 and so limits the left shift to 31.
    const double r = std::min(static_cast<double>(inputScale) * (1 << 26), 2147483647.0);
    FixedMultiplier32(r, &inputMultiplier, &inputLeftShift);
    // The most negative difference still evaluated; anything lower counts as zero probability. A
    // scale of 0.125 gives shift 24 and a limit of -124.
    diffMin = -static_cast<int32_t>(std::floor(31.0 * (1 << 26) / std::ldexp(1.0, inputLeftShift)));
    const std::vector<int64_t> dims = inputs[0]->GetDims();
    // Execute treats the last entry of inputShape as the softmax axis and the product of the
    // others as the row count, so a two-dimensional tensor is padded with ones in the middle.
    if (dims.size() == 4) {
        inputShape.assign(dims.begin(), dims.end());
        const std::vector<int64_t> od = outputs[0]->GetDims();
        outputShape.assign(od.begin(), od.end());
    } else if (dims.size() >= 2) {
        inputShape = {static_cast<int32_t>(dims[0]), 1, 1, static_cast<int32_t>(dims[1])};
        outputShape = inputShape;
    } else {
        QXLOGE("SoftmaxUint8 needs at least two dimensions");
        return -1;
    }
    return 0;
}

int SoftmaxUint8::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t n = Elements(inputs, outputs);
    const int64_t rows = int64_t{inputShape[0]} * inputShape[1] * inputShape[2];
    const int64_t depth = inputShape[3];
    // The rows must lie inside both tensors.
    if (n == 0 || rows * depth > n || inputs[0]->GetFormat() == Format_NC4HW4) {
        QXLOGE("SoftmaxUint8 %s: tensors do not hold the rows", name.c_str());
        return -1;
    }
    const auto* in = static_cast<const uint8_t*>(inputs[0]->GetData());
    auto* out = static_cast<uint8_t*>(outputs[0]->GetData());
    for (int64_t row = 0; row < rows; ++row) {
        const uint8_t* x = in + row * depth;
        uint8_t* y = out + row * depth;
        // Subtracting the maximum leaves the quotients unchanged and makes every exponent
        // non-positive, as ExpOnNegativeValues requires.
        int32_t mx = 0;
        for (int64_t i = 0; i < depth; ++i) {
            mx = std::max<int32_t>(mx, x[i]);
        }
        int32_t sum = 0;
        for (int64_t i = 0; i < depth; ++i) {
            const int32_t d = x[i] - mx;
            if (d >= diffMin) {
                const int32_t e =
                    ExpOnNegativeValues(RoundedHighMul32(SaturatedShiftLeft32(d, inputLeftShift), inputMultiplier), 5);
                // Dropping 12 bits leaves 19 fraction bits and room above them for adding many
                // terms of up to 1. The addition is unsigned because signed overflow is undefined.
                sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(RoundedShiftRight(e, 12)));
            }
        }
        // Normalises the sum to 2^(12 - h) * (1 + f) with f in [0, 1), the form OneOverOnePlusX
        // takes; removing the top bit leaves f. Zero is handled apart because __builtin_clz is
        // undefined for it, as is a shift by 32.
        const int h = sum == 0 ? 32 : __builtin_clz(static_cast<uint32_t>(sum));
        const auto shifted = static_cast<int32_t>(
            static_cast<uint32_t>(h >= 32 ? 0u : static_cast<uint32_t>(sum) << h) - 0x80000000u);
        const int32_t scale = OneOverOnePlusX(shifted);
        // Combines the 23 bits dropped to reach steps of 1/256 with the 12 - h of the
        // normalisation. Two equal inputs sum to 2^20, so h is 11, the shift is 24 and each output
        // is 128.
        const int shift = 35 - h;
        for (int64_t i = 0; i < depth; ++i) {
            const int32_t d = x[i] - mx;
            if (d < diffMin) {
                y[i] = 0;
                continue;
            }
            // Recomputes the exponential instead of storing the first pass, so no buffer is
            // needed; both passes must use the same limit and conversion for the outputs to match
            // the sum.
            const int32_t e =
                ExpOnNegativeValues(RoundedHighMul32(SaturatedShiftLeft32(d, inputLeftShift), inputMultiplier), 5);
            const int32_t v = RoundedShiftRight(RoundedHighMul32(scale, e), shift);
            // A row with one dominant value gives 256 before the clamp.
            y[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
    return 0;
}

namespace {

// Takes ownership of the new kernel and deletes it on failure, so the caller gets either a ready
// kernel or null. Shape inference must come before Init, since SoftmaxUint8 reads the output's
// dimensions there.
template <typename K>
OpBase* Finish(K* kernel, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
               const char* kind) {
    if (InferShapeWithinLimit(kernel, inputs, outputs) != 0) {
        QXLOGE("%s InferShape Failed", kind);
        delete kernel;
        return nullptr;
    }
    if (kernel->Init(inputs, outputs) != 0) {
        QXLOGE("%s Init Failed", kind);
        delete kernel;
        return nullptr;
    }
    return kernel;
}

}  // namespace

OpBase* CreateQuantSigmoid(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return Finish(new SigmoidUint8(inputs, outputs, &opDef, ctx), inputs, outputs, "SigmoidUint8");
}

OpBase* CreateQuantHswish(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                          const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return Finish(new HswishUint8(inputs, outputs, &opDef, ctx, false), inputs, outputs, "HswishUint8");
}

// Shares HswishUint8 with hard swish; the final flag makes it output the gate alone instead of
// input times gate.
OpBase* CreateQuantHsigmoid(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                            const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return Finish(new HswishUint8(inputs, outputs, &opDef, ctx, true), inputs, outputs, "HsigmoidUint8");
}

OpBase* CreateQuantSoftMax(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return Finish(new SoftmaxUint8(inputs, outputs, &opDef, ctx), inputs, outputs, "SoftmaxUint8");
}

}  // namespace tessaloom::predict
