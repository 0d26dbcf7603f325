/*
 * Decides whether a convolution qualifies for Winograd and which output unit pays off.
 * IfUseWinograd tests kernel, dilation and stride; ChooseWinogradUnit estimates the gain over
 * direct convolution for each supported unit. The second does not repeat the tests of the first
 * and takes kernel_h for both kernel sides.
 */
#include "predict/src/operator/cpu/common/winograd_utils.h"

#include <algorithm>
#include <cmath>

#include "flatbuffers/flatbuffers.h"
#include "predict/common/log.h"

namespace tessaloom::predict {

namespace {
// A field absent from the table fails even if its accessor returns a default of 1.
bool FieldIsOne(const Conv2D* c, Conv2D::FlatBuffersVTableOffset field, int value) {
    return flatbuffers::IsFieldPresent(c, field) && value == 1;
}
}  // namespace

bool WinogradUtils::IfUseWinograd(const Conv2D* c) {
    if (c == nullptr) {
        return false;
    }
    return c->kernel_h() == c->kernel_w() && c->kernel_h() >= 2 &&
           FieldIsOne(c, Conv2D::VT_DILATE_W, c->dilate_w()) && FieldIsOne(c, Conv2D::VT_DILATE_H, c->dilate_h()) &&
           FieldIsOne(c, Conv2D::VT_STRIDE_W, c->stride_w()) && FieldIsOne(c, Conv2D::VT_STRIDE_H, c->stride_h());
}

int WinogradUtils::ChooseWinogradUnit(const OpDef* op, const std::vector<Tensor*>& inputs,
                                      const std::vector<Tensor*>& outputs, int threads) {
    if (inputs.empty() || inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("Input tensors are empty!");
        return -1;
    }
    const Conv2D* conv = op != nullptr && op->attr_type() == OpT_Conv2D ? op->attr_as_Conv2D() : nullptr;
    if (conv == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    const int64_t w = outputs[0]->Width();
    const int64_t h = outputs[0]->Height();
    const int64_t oc = outputs[0]->Channel();
    const int64_t ic = inputs[0]->Channel();
    const int64_t k = conv->kernel_h();
    threads = std::max(threads, 1);
    // Output positions per thread in groups of 14, rounded up; the root bounds the unit. A 56x56
    // output on 4 threads gives 56, hence a limit of 7.
    const int64_t tiles = (w * h + threads * 14 - 1) / (threads * 14);
    int64_t maxUnit = static_cast<int64_t>(std::sqrt(static_cast<float>(tiles)));
    maxUnit = std::max<int64_t>(2, std::min<int64_t>(maxUnit, 8));
    const float direct = static_cast<float>(k * k * h * w * oc * ic);
    const float invK2 = 1.0f / static_cast<float>(k * k);
    float best = 0.0f;
    int unit = 2;
    for (int64_t i = 2; i <= maxUnit; ++i) {
        const int64_t n = i + k - 1;
        // n is the transformed tile's edge. A 3x3 kernel can only use units 2 (n = 4) and 6 (n =
        // 8).
        const bool available = (n == 8 && i >= 2 && i <= 7) || (n == 4 && (i == 2 || i == 3));
        if (!available) {
            continue;
        }
        const int64_t cost = ((w + i - 1) / i) * ((h + i - 1) / i) * (oc * (ic * n * n + i * (n + i)) + 2 * ic * n * n);
        // With 56x56 outputs, 64 channels each way and a 3x3 kernel, unit 2 gains about 2.16 -
        // 0.21 = 1.94 and unit 6 about 4.19 - 0.85 = 3.34, so 6 wins.
        const float gain = direct / static_cast<float>(cost) - 0.12f * static_cast<float>(n * n) * invK2;
        if (gain > best) {
            best = gain;
            unit = static_cast<int>(i);
        }
    }
    // Also 0 when no unit was available, since best then stays 0.
    return best < 1.0f ? 0 : unit;
}

}  // namespace tessaloom::predict
