/*
 * Moves tensors between plain and four-channel blocked layouts, restores 8-bit weights to float,
 * and evaluates an exponential over arrays. The channel-last conversions share one template that
 * splits positions among tasks, while NchwToNc4hw4 and Nc4hw4ToNchw share another that checks
 * sizes first and then copies batch item by batch item. RestoreFilter and RestoreMulWeight
 * validate the quantisation arguments and leave the conversion to RestoreWeights, which replaces
 * the tensor's data in place. QXExp sends whole groups of eight to QXExpC8 and the remainder to
 * ExpTail.
 */
#include "predict/src/operator/cpu/common/op_func_comm.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"
#include "predict/src/tensor.h"

using tessaloom::predict::Tensor;

extern "C" void QXPackC4Uint8(uint8_t* dst, const uint8_t* src, size_t plane, size_t channel) {
    if (dst == nullptr || src == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return;
    }
    const size_t c4 = (channel + 3) / 4;
    // Clearing first gives the unused lanes of the last block their zeros: 5 channels take 2
    // blocks, and lanes 1 to 3 of the second stay 0.
    std::memset(dst, 0, plane * 4 * c4);
    for (size_t c = 0; c < channel; ++c) {
        for (size_t p = 0; p < plane; ++p) {
            dst[(c / 4) * plane * 4 + p * 4 + (c % 4)] = src[c * plane + p];
        }
    }
}

extern "C" void QXUnpackC4Uint8(uint8_t* dst, const uint8_t* src, size_t plane, size_t channel) {
    if (dst == nullptr || src == nullptr || plane == 0) {
        return;
    }
    for (size_t c = 0; c < channel; ++c) {
        for (size_t p = 0; p < plane; ++p) {
            dst[c * plane + p] = src[(c / 4) * plane * 4 + p * 4 + (c % 4)];
        }
    }
}

namespace {

// One conversion between NHWC and NC4HW4 with the shared division of work.
template <typename T, bool kToC4>
void ConvertNhwcC4(const T* src, T* dst, size_t plane, size_t batch, size_t channel, int taskId, int threadNum) {
    // Nothing to move: return before walking batches and positions that
    // hold no element.
    if (threadNum <= 0 || batch == 0 || plane == 0 || channel == 0 || src == nullptr || dst == nullptr) {
        return;
    }
    const size_t c4 = (channel + 3) / 4;
    const size_t fullBlocks = channel / 4;
    const size_t rest = channel % 4;
    // Rounded down, so positions can be left over: 10 positions over 4 tasks give a share of 2,
    // the tasks cover 0 to 7, and task 0 adds 8 and 9 below. With fewer positions than tasks the
    // share is 0 and task 0 does everything.
    const size_t share = plane / static_cast<size_t>(threadNum);
    const size_t nhwcItem = plane * channel;
    const size_t c4Item = plane * 4 * c4;
    auto copyPosition = [&](const T* s, T* d, size_t p, size_t block) {
        for (size_t lane = 0; lane < 4; ++lane) {
            if (kToC4) {
                d[block * plane * 4 + p * 4 + lane] = s[p * channel + 4 * block + lane];
            } else {
                d[p * channel + 4 * block + lane] = s[block * plane * 4 + p * 4 + lane];
            }
        }
    };
    for (size_t b = 0; b < batch; ++b) {
        // A batch item can differ in length between the two sides, because the blocked side rounds
        // channels up to four.
        const T* s = src + b * (kToC4 ? nhwcItem : c4Item);
        T* d = dst + b * (kToC4 ? c4Item : nhwcItem);
        const size_t begin = static_cast<size_t>(taskId) * share;
        const size_t end = begin + share;
        for (size_t p = begin; p < end && p < plane; ++p) {
            for (size_t block = 0; block < fullBlocks; ++block) {
                copyPosition(s, d, p, block);
            }
        }
        // Leftover positions and the partial block belong to task 0 alone, so its run is required
        // for a complete result and no two tasks write the same element.
        if (taskId != 0) {
            continue;
        }
        for (size_t p = static_cast<size_t>(threadNum) * share; p < plane; ++p) {
            for (size_t block = 0; block < fullBlocks; ++block) {
                copyPosition(s, d, p, block);
            }
        }
        if (rest != 0) {
            for (size_t p = 0; p < plane; ++p) {
                for (size_t lane = 0; lane < 4; ++lane) {
                    const size_t c4Index = fullBlocks * plane * 4 + p * 4 + lane;
                    const size_t nhwcIndex = p * channel + fullBlocks * 4 + lane;
                    if (kToC4) {
                        // Past the last channel the source index would already point at the next
                        // position, so the lane is filled with zero instead.
                        d[c4Index] = lane < rest ? s[nhwcIndex] : T(0);
                    } else if (lane < rest) {
                        // Extra lanes are skipped, as writing them would overwrite the first
                        // channels of the next position.
                        d[nhwcIndex] = s[c4Index];
                    }
                }
            }
        }
    }
}

}  // namespace

extern "C" void NHWCToNC4HW4(const float* src, float* dst, size_t plane, size_t batch, size_t channel, int taskId,
                             int threadNum) {
    // One and three channels: task 0 converts everything in one pass.
    if ((channel == 1 || channel == 3) && threadNum > 0) {
        if (taskId != 0) {
            return;
        }
        ConvertNhwcC4<float, true>(src, dst, plane, batch, channel, 0, 1);
        return;
    }
    ConvertNhwcC4<float, true>(src, dst, plane, batch, channel, taskId, threadNum);
}

extern "C" void NHWCToNC4HW4Uint8(const uint8_t* src, uint8_t* dst, size_t plane, size_t batch, size_t channel,
                                  int taskId, int threadNum) {
    ConvertNhwcC4<uint8_t, true>(src, dst, plane, batch, channel, taskId, threadNum);
}

extern "C" void NC4HW4ToNHWC(const float* src, float* dst, size_t plane, size_t batch, size_t channel, int taskId,
                             int threadNum) {
    ConvertNhwcC4<float, false>(src, dst, plane, batch, channel, taskId, threadNum);
}

extern "C" void NC4HW4ToNHWCUint8(const uint8_t* src, uint8_t* dst, size_t plane, size_t batch, size_t channel,
                                  int taskId, int threadNum) {
    ConvertNhwcC4<uint8_t, false>(src, dst, plane, batch, channel, taskId, threadNum);
}

// Channels move from axis 3 to 1 and the two spatial axes shift up by one; a negative axis is not
// wrapped and gives -1.
extern "C" int axisNhwcToNchw(int axis) {
    switch (axis) {
        case 0: return 0;
        case 1: return 2;
        case 2: return 3;
        case 3: return 1;
        default: return -1;
    }
}

namespace {

// Entries 0, 1 and 4 to 7 repeat the literals in ExpTail; change both together, or grouped and
// leftover elements may follow different approximations.
const float* ExpConstants() {
    static const float kConstants[8] = {0.6931472f, 1.442695f, 1.0f, 1.0f, 0.5f, 0.16666667f, 0.041666668f,
                                        0.008333334f};
    return kConstants;
}

// Approximates e to the power -x; note the negated argument. It splits t into k * ln 2 + r, runs a
// polynomial in r, and scales by 2 to the k. For x = -1, t is 1, k is 1, r is about 0.30685, s
// about 0.35914, and the result about 2.71828.
float ExpTail(float x) {
    float t = -x;
    if (std::isnan(t)) {
        // NaN takes the lower limit, so it yields a tiny positive number instead of spreading.
        t = -87.0f;
    }
    // The limits keep k within -125 to 125, so the exponent field k + 127 stays between 2 and 252
    // and the shifted bits form a normal float.
    t = std::fmin(std::fmax(t, -87.0f), 87.0f);
    const int k = static_cast<int>(t * 1.442695f);
    const float r = std::fma(-static_cast<float>(k), 0.6931472f, t);
    float q = std::fma(r, 0.008333334f, 0.041666668f);
    q = std::fma(q, r, 0.16666667f);
    q = std::fma(q, r, 0.5f);
    q = q * r;
    // s approximates e^r - 1; leaving the 1 out until the last fused step, s * pow2 + pow2, keeps
    // precision when r is small.
    const float s = std::fma(q, r, r);
    uint32_t bits = static_cast<uint32_t>(k + 127) << 23;
    float pow2;
    std::memcpy(&pow2, &bits, sizeof pow2);
    return std::fma(s, pow2, pow2);
}

}  // namespace

extern "C" void QXExp(float* out, const float* in, size_t n) {
    if (out == nullptr || in == nullptr) {
        return;
    }
    const size_t groups = static_cast<size_t>(static_cast<int32_t>(static_cast<uint32_t>(n)) / 8);
    size_t done = 0;
    // For n = 19 two groups cover 16 elements and the loop below finishes the last three; under
    // eight elements ExpTail does all the work.
    if (n >= 8 && groups > 0) {
        QXExpC8(out, in, ExpConstants(), groups);
        done = groups * 8;
    }
    for (size_t i = done; i < n; ++i) {
        out[i] = ExpTail(in[i]);
    }
}

namespace tessaloom::predict {

namespace {

template <bool kToC4>
int ConvertTensor(const Tensor* src, Tensor* dst) {
    if (src == nullptr || dst == nullptr) {
        QXLOGE("input tensor or output tensor is nullptr");
        return -1;
    }
    const int64_t n = src->Batch();
    const int64_t c = src->Channel();
    const int64_t h = src->Height();
    const int64_t w = src->Width();
    if (n < 0 || c < 0 || h < 0 || w < 0) {
        return -1;
    }
    // No element: nothing to copy, whatever the other extents (whose
    // products a model file can push beyond 64 bits).
    if (n == 0 || c == 0 || h == 0 || w == 0) {
        return src->GetDataType() == DataType_DT_FLOAT || src->GetDataType() == DataType_DT_UINT8 ? 0 : -1;
    }
    // For C 5, H 2 and W 3 the plane is 6, plain is 30 and blocked is 48.
    int64_t planeElements = 0;
    int64_t plain = 0;
    int64_t blocked = 0;
    if (__builtin_mul_overflow(h, w, &planeElements) || __builtin_mul_overflow(c, planeElements, &plain) ||
        __builtin_mul_overflow((c + 3) / 4 * 4, planeElements, &blocked)) {
        QXLOGE("tensor sizes do not fit a %s copy", kToC4 ? "blocking" : "unblocking");
        return -1;
    }
    const auto plane = static_cast<size_t>(planeElements);
    // Elements per batch item, used both for the size check and as the step between items, so an
    // item may be longer than the copy needs. The early return above rules out a division by zero.
    const int64_t srcItem = src->GetElementSize() / n;
    const int64_t dstItem = dst->GetElementSize() / n;
    // Both tensors must hold what the copy reads and writes per batch item:
    // the plain side C x H x W, the blocked side C rounded up to four. They
    // need not when their formats place the channel apart (a constant in
    // NHWC relabelled blocked), which a model file can ask for.
    if (srcItem < (kToC4 ? plain : blocked) || dstItem < (kToC4 ? blocked : plain)) {
        QXLOGE("tensor sizes do not fit a %s copy", kToC4 ? "blocking" : "unblocking");
        return -1;
    }
    const DataType type = src->GetDataType();
    if (type == DataType_DT_FLOAT) {
        const auto* s = static_cast<const float*>(src->GetData());
        auto* d = static_cast<float*>(dst->GetData());
        if (n > 0 && (s == nullptr || d == nullptr)) {
            QXLOGE("null pointer dereferencing.");
            return -1;
        }
        for (int64_t b = 0; b < n; ++b) {
            if (kToC4) {
                QXPackC4(d + b * dstItem, s + b * srcItem, plane, static_cast<size_t>(c));
            } else {
                QXUnpackC4(d + b * dstItem, s + b * srcItem, plane, static_cast<size_t>(c));
            }
        }
        return 0;
    }
    if (type == DataType_DT_UINT8) {
        const auto* s = static_cast<const uint8_t*>(src->GetData());
        auto* d = static_cast<uint8_t*>(dst->GetData());
        for (int64_t b = 0; b < n; ++b) {
            if (s == nullptr || d == nullptr) {
                if (kToC4) {
                    QXLOGE("null pointer dereferencing.");
                }
                continue;
            }
            if (kToC4) {
                QXPackC4Uint8(d + b * dstItem, s + b * srcItem, plane, static_cast<size_t>(c));
            } else {
                QXUnpackC4Uint8(d + b * dstItem, s + b * srcItem, plane, static_cast<size_t>(c));
            }
        }
        return 0;
    }
    return -1;
}

}  // namespace

int NchwToNc4hw4(const Tensor* src, Tensor* dst) { return ConvertTensor<true>(src, dst); }

int Nc4hw4ToNchw(const Tensor* src, Tensor* dst) { return ConvertTensor<false>(src, dst); }

namespace {

// Needs one quant entry per channel, which both callers check first, since quant is indexed
// unchecked. Each channel's weights are contiguous, so entry j covers bytes j * per to j * per +
// per - 1.
int RestoreWeights(Tensor* weight, const std::vector<QuantArg>& quant, int64_t channels) {
    const int64_t count = weight->GetElementSize();
    if (channels <= 0 || count < 0 || weight->GetData() == nullptr) {
        return -1;
    }
    const int64_t per = count / channels;
    // Allocated as bytes: tensors release heap data as byte arrays.
    auto* restored = reinterpret_cast<float*>(new char[static_cast<size_t>(count) * sizeof(float)]);
    const auto* bytes = static_cast<const uint8_t*>(weight->GetData());
    for (int64_t j = 0; j < channels; ++j) {
        const QuantArg& arg = quant[static_cast<size_t>(j)];
        for (int64_t k = 0; k < per; ++k) {
            const int q = bytes[j * per + k];
            // Byte 130 with zero point 128 and scale 0.5 becomes 1.0.
            restored[j * per + k] = static_cast<float>(arg.scale * static_cast<double>(q - arg.zeroPoint));
        }
    }
    // The old bytes can go only now that the loop has read them. The type and the restored mark
    // change along with the data, so a later restore call returns early instead of treating floats
    // as bytes.
    weight->ForceFreeData();
    weight->SetData(restored);
    weight->SetDataType(DataType_DT_FLOAT);
    weight->MarkRestored(true);
    return 0;
}

}  // namespace

int RestoreFilter(const OpDef*, Tensor* filter) {
    if (filter == nullptr) {
        return -1;
    }
    // Another operator sharing the weight restored it already.
    if (filter->IsRestored()) {
        return 0;
    }
    if (filter->GetDataType() != DataType_DT_UINT8) {
        QXLOGE("invalid filter's datatype %d", static_cast<int>(filter->GetDataType()));
        return -1;
    }
    const int64_t channels = filter->Batch();
    std::vector<QuantArg> quant = filter->GetQuantParams();
    // One entry is required per filter along the batch dimension. Zero filters with no entries
    // pass this test and fail in RestoreWeights.
    if (channels < 0 || quant.size() != static_cast<size_t>(channels)) {
        QXLOGE("quantParams size %lu vs channel %ld ", static_cast<unsigned long>(quant.size()),
               static_cast<long>(channels));
        return -1;
    }
    return RestoreWeights(filter, quant, channels);
}

int RestoreMulWeight(const OpDef*, Tensor* weight) {
    if (weight == nullptr) {
        return -1;
    }
    if (weight->IsRestored()) {
        return 0;
    }
    if (weight->GetDataType() != DataType_DT_UINT8) {
        QXLOGE("invalid filter's datatype %d", static_cast<int>(weight->GetDataType()));
        return -1;
    }
    std::vector<QuantArg> quant = weight->GetQuantParams();
    if (quant.size() != 1) {
        QXLOGE("filter of mulOp should only have one channel, got %zu", quant.size());
        return -1;
    }
    // A single entry serves the whole tensor, so it is passed as one channel and per equals the
    // element count.
    return RestoreWeights(weight, quant, 1);
}

}  // namespace tessaloom::predict
