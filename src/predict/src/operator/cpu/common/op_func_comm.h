#pragma once
// Layout conversions between NCHW, NHWC and NC4HW4 (float and uint8), the
// NHWC-to-NCHW axis map, the vector exponential and the restoring of 8-bit
// weights to float.

#include <cstddef>
#include <cstdint>

namespace tessaloom::predict {
class Tensor;
struct OpDef;
}  // namespace tessaloom::predict

extern "C" {

void QXPackC4Uint8(uint8_t* dst, const uint8_t* src, size_t plane, size_t channel);
void QXUnpackC4Uint8(uint8_t* dst, const uint8_t* src, size_t plane, size_t channel);

// The share of task taskId of a conversion of all batch items: positions
// are split evenly, task 0 takes the leftover positions and the partial
// channel block.
void NHWCToNC4HW4(const float* src, float* dst, size_t plane, size_t batch, size_t channel, int taskId,
                  int threadNum);
void NHWCToNC4HW4Uint8(const uint8_t* src, uint8_t* dst, size_t plane, size_t batch, size_t channel, int taskId,
                       int threadNum);
void NC4HW4ToNHWC(const float* src, float* dst, size_t plane, size_t batch, size_t channel, int taskId,
                  int threadNum);
void NC4HW4ToNHWCUint8(const uint8_t* src, uint8_t* dst, size_t plane, size_t batch, size_t channel, int taskId,
                       int threadNum);

// 0, 1, 2, 3 to 0, 2, 3, 1; -1 for anything else.
int axisNhwcToNchw(int axis);

// out[i] = e^(-in[i]).
void QXExp(float* out, const float* in, size_t n);

}

namespace tessaloom::predict {

// Whole-tensor conversions by the source's dims; 0 or -1.
int NchwToNc4hw4(const Tensor* src, Tensor* dst);
int Nc4hw4ToNchw(const Tensor* src, Tensor* dst);

// 8-bit per-channel (RestoreFilter) or per-tensor (RestoreMulWeight) weights
// to float32, in place; 0 or -1 (tensor unchanged).
int RestoreFilter(const OpDef* def, Tensor* filter);
int RestoreMulWeight(const OpDef* def, Tensor* weight);

}  // namespace tessaloom::predict
