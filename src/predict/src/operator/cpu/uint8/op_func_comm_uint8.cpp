/*
 * Derives the numbers that 8-bit kernels set themselves up with: per-tensor scale and zero point,
 * a real factor split into an integer multiplier and a power of two, and the byte range a fused
 * activation leaves. The functions keep no state between calls.
 */
#include "predict/src/operator/cpu/uint8/op_func_comm_uint8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "predict/common/log.h"

namespace tessaloom::predict {

std::vector<std::shared_ptr<QuantArg>> GetQuantParams(const std::vector<Tensor*>& inputs,
                                                       const std::vector<Tensor*>& outputs) {
    // One null or unquantised tensor empties the whole list instead of being skipped, so an index
    // always names the same tensor: with one input, list[1] is the first output.
    std::vector<std::shared_ptr<QuantArg>> list;
    for (const auto* group : {&inputs, &outputs}) {
        for (Tensor* t : *group) {
            if (t == nullptr) {
                QXLOGE("null pointer dereferencing.");
                return {};
            }
            const std::vector<QuantArg> params = t->GetQuantParams();
            if (params.empty()) {
                QXLOGE("8-bit tensor without quantisation parameters");
                return {};
            }
            auto arg = std::make_shared<QuantArg>();
            arg->scale = params[0].scale;
            arg->zeroPoint = params[0].zeroPoint;
            arg->numBits = 0;
            list.push_back(arg);
        }
    }
    return list;
}

void QuantizeMultiplier(double realMultiplier, bool singlePrecision, int32_t* multiplier, int32_t* exponent) {
    if (singlePrecision) {
        const auto f = static_cast<float>(realMultiplier);
        uint32_t bits;
        // The 23 mantissa bits move up to sit below bit 30, which stands for the float's implicit
        // leading one. Subtracting 126 instead of the bias 127 matches a fraction in [0.5, 1):
        // 0.75 gives 1610612736 and exponent 0.
        std::memcpy(&bits, &f, sizeof bits);
        *multiplier = static_cast<int32_t>(((bits & 0x7FFFFFu) << 7) | 0x40000000u);
        *exponent = static_cast<int32_t>((bits >> 23) & 0xFFu) - 126;
        return;
    }
    if (realMultiplier == 0.0) {
        *multiplier = 0;
        *exponent = 0;
        return;
    }
    int exp = 0;
    const double fraction = std::frexp(realMultiplier, &exp);
    auto q = static_cast<int64_t>(std::round(fraction * static_cast<double>(int64_t{1} << 31)));
    // A fraction just below 1 can round up to 2^31, which int32_t cannot hold; half of it with the
    // exponent raised by one is the same value.
    if (q == (int64_t{1} << 31)) {
        q = int64_t{1} << 30;
        ++exp;
    }
    *multiplier = static_cast<int32_t>(q);
    *exponent = exp;
}

void ActivationBounds(int32_t activationType, float outputScale, int32_t zeroPoint, int32_t* lo, int32_t* hi) {
    auto roundAway = [](float v) { return static_cast<int32_t>(std::round(v)); };
    *lo = 0;
    *hi = 255;
    // With scale 0.5 and zero point 128, type 7 gives [126, 130] and type 3 gives [128, 140].
    if (activationType == 7) {
        *lo = std::max(0, zeroPoint + roundAway(-1.0f / outputScale));
        *hi = std::min(255, zeroPoint + roundAway(1.0f / outputScale));
    } else if (activationType == 3) {
        *lo = std::max(0, zeroPoint);
        *hi = std::min(255, zeroPoint + roundAway(6.0f / outputScale));
    } else if (activationType == 1) {
        *lo = std::max(0, zeroPoint);
    }
}

}  // namespace tessaloom::predict
