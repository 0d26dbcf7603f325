// The float Concat kernel: plain row-major data along any axis, and the
// channel-blocked layout (four channels per position) along batch, channel,
// height and width without leaving the blocked form where it can.

#include <algorithm>
#include <cstring>
#include <memory>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"
#include "predict/src/operator/cpu/creator/concat.h"

namespace tessaloom::predict {

namespace {

// Rounds a channel count up to whole blocks of four: 6 becomes 8, 8 stays 8 and 0 stays 0.
int64_t Up4(int64_t c) { return (c + 3) / 4 * 4; }

// Extents of a tensor stored with four channels per position. For {2,6,4,5}, c4 is 8 and a batch
// item takes 8 * 4 * 5 = 160 floats, padding lanes included.
struct Blocked {
    int64_t n = 0, c = 0, h = 0, w = 0;
    int64_t c4() const { return Up4(c); }
    // Floats of one batch item in the blocked layout.
    int64_t batchStride() const { return c4() * h * w; }
};

// Any rank other than 4 gives all zeros, and negative extents become 0, so sizes computed from the
// result are never negative.
Blocked BlockedDims(const Tensor* t) {
    const std::vector<int64_t> d = t->GetDims();
    Blocked b;
    if (d.size() == 4) {
        b.n = std::max<int64_t>(0, d[0]);
        b.c = std::max<int64_t>(0, d[1]);
        b.h = std::max<int64_t>(0, d[2]);
        b.w = std::max<int64_t>(0, d[3]);
    }
    return b;
}

}  // namespace

// All inputs are checked for null before PreExecute, so these failures leave nothing to undo.
// After a successful PreExecute, every path goes on to PostExecute.
int ConcatFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    for (const Tensor* t : inputs) {
        if (t == nullptr || t->GetData() == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
    }
    // The first input decides the layout for the whole call, and ranks other than 4 are handled as
    // plain row-major data.
    const int layout = inputs[0]->GetNDim() == 4 ? inputs[0]->GetFormat() : Format_NCHW;
    int ret = PreExecute(inputs, outputs, layout);
    if (ret != 0) {
        QXLOGE("PreExecute failed: %d", ret);
        return ret;
    }
    Tensor* output = outputs[0];
    const std::vector<int64_t> outDims = output->GetDims();
    if (std::find(outDims.begin(), outDims.end(), 0) != outDims.end()) {
        // No element: nothing to walk, however large the other extents.
        ret = 0;
    } else if (layout == Format_NC4HW4) {
        switch (axis) {
            // Batch is the outermost axis in the blocked layout too, so each input is one
            // contiguous copy, padding included. With items of 160 floats, an input of batch 1
            // fills floats 0 to 159 and the next starts at 160. The room check keeps every copy
            // inside the output.
            case 0: {
                auto* dst = static_cast<float*>(output->GetData());
                const int64_t room = BlockedDims(output).batchStride() * BlockedDims(output).n;
                int64_t written = 0;
                for (const Tensor* t : inputs) {
                    const Blocked b = BlockedDims(t);
                    const int64_t count = b.batchStride() * b.n;
                    if (written + count > room) {
                        break;
                    }
                    std::memcpy(dst + written, t->GetData(), static_cast<size_t>(count) * sizeof(float));
                    written += count;
                }
                ret = 0;
                break;
            }
            case 1:
                ret = concatChannel(inputs, output);
                break;
            case 2:
                ret = concatHeight(inputs, output);
                break;
            case 3:
                ret = concatWidth(inputs, output);
                break;
            default:
                break;
        }
    } else {
        ret = commonConcat(inputs, output);
    }
    // Runs even when the concatenation failed, and the concatenation's own error takes precedence
    // over one from here.
    const int post = PostExecute(inputs, outputs, layout);
    if (ret != 0) {
        return ret;
    }
    return post != 0 ? post : 0;
}

// Whole blocks are copied when every input has a multiple of four channels. Otherwise an input
// starts in the middle of a block, its lanes shift, and the data has to pass through planar form.
int ConcatFp32::concatChannel(std::vector<Tensor*> inputs, Tensor* output) {
    const Blocked out = BlockedDims(output);
    int64_t sumC4 = 0;
    bool aligned = true;
    for (const Tensor* t : inputs) {
        const Blocked b = BlockedDims(t);
        if (b.n != out.n || b.h != out.h || b.w != out.w) {
            QXLOGE("Concat should have same dim expect axis");
            return -1;
        }
        // The rounded sum serves twice: as the total that must match the output in the aligned
        // case, and as an upper bound for the planar buffer.
        sumC4 += b.c4();
        aligned = aligned && b.c % 4 == 0;
    }
    const int64_t plane = out.h * out.w;
    auto* dst = static_cast<float*>(output->GetData());
    if (aligned) {
        // Checked before the first copy, so that the inputs fill the output's blocks exactly.
        if (sumC4 != out.c4()) {
            return -1;
        }
        // offset counts channels and is always a multiple of four, so offset * plane is a position
        // in floats. With inputs of 4 and 8 channels and a plane of 20, the second starts at float
        // 80 of the item.
        for (int64_t n = 0; n < out.n; ++n) {
            int64_t offset = 0;
            for (const Tensor* t : inputs) {
                const Blocked b = BlockedDims(t);
                const auto* src = static_cast<const float*>(t->GetData()) + n * b.batchStride();
                std::memcpy(dst + n * out.batchStride() + offset * plane, src,
                            static_cast<size_t>(b.c4() * plane) * sizeof(float));
                offset += b.c4();
            }
        }
        return 0;
    }
    if (output->Channel() < 0) {
        QXLOGE("Unsupported format: %d", static_cast<int>(output->GetFormat()));
        return -1;
    }
    // Misaligned channel counts: through one planar batch item and back.
    std::unique_ptr<float[]> temp(new (std::nothrow) float[static_cast<size_t>(std::max<int64_t>(1, sumC4 * plane))]);
    // The nothrow allocation reports failure as null. The buffer holds one batch item and is
    // reused for each.
    if (temp == nullptr) {
        return -1;
    }
    // With 3 and 5 channels, the first input fills planes 0 to 2 and the second planes 3 to 7;
    // packing then forms two full blocks. Channel 0 of the second input thus lands in lane 3 of
    // the first block.
    for (int64_t n = 0; n < out.n; ++n) {
        float* planar = temp.get();
        for (const Tensor* t : inputs) {
            const Blocked b = BlockedDims(t);
            const auto* src = static_cast<const float*>(t->GetData()) + n * b.batchStride();
            QXUnpackC4(planar, src, static_cast<size_t>(plane), static_cast<size_t>(b.c));
            // Advances by the real channel count, not the rounded one, so padding lanes leave no
            // gap between inputs.
            planar += b.c * plane;
        }
        QXPackC4(dst + n * out.batchStride(), temp.get(), static_cast<size_t>(plane), static_cast<size_t>(out.c));
    }
    return 0;
}

// Channel blocks lie outside height, so each input gives one contiguous slab per block. Shapes are
// checked for all inputs before anything is written.
int ConcatFp32::concatHeight(std::vector<Tensor*> inputs, Tensor* output) {
    const Blocked out = BlockedDims(output);
    const int64_t blocks = out.c4() / 4;
    auto* dst = static_cast<float*>(output->GetData());
    for (const Tensor* t : inputs) {
        const Blocked b = BlockedDims(t);
        if (b.n != out.n || b.c != out.c || b.w != out.w) {
            QXLOGE("Concat should have same dim expect axis");
            return -1;
        }
    }
    for (int64_t n = 0; n < out.n; ++n) {
        int64_t row = 0;
        for (const Tensor* t : inputs) {
            const Blocked b = BlockedDims(t);
            // Keeps the running height inside the output, as a slab beyond it would land in the
            // next block.
            if (row + b.h > out.h) {
                return -1;
            }
            const auto* src = static_cast<const float*>(t->GetData()) + n * b.batchStride();
            for (int64_t f = 0; f < blocks; ++f) {
                // The target skips f full output blocks and then the rows already filled. With an
                // output of height 6 and width 5, block 1 and row 2 give 1 * 6 * 5 * 4 + 2 * 5 * 4
                // = 160 floats.
                std::memcpy(dst + n * out.batchStride() + f * out.h * out.w * 4 + row * out.w * 4,
                            src + f * b.h * b.w * 4, static_cast<size_t>(b.h * b.w * 4) * sizeof(float));
            }
            row += b.h;
        }
    }
    return 0;
}

// Width is the innermost axis before the four lanes, so inputs alternate within each row and every
// row needs its own copy. Widths 2 and 3 put 8 and then 12 floats into each output row of 20.
int ConcatFp32::concatWidth(std::vector<Tensor*> inputs, Tensor* output) {
    const Blocked out = BlockedDims(output);
    const int64_t blocks = out.c4() / 4;
    auto* dst = static_cast<float*>(output->GetData());
    for (const Tensor* t : inputs) {
        const Blocked b = BlockedDims(t);
        if (b.n != out.n || b.c != out.c || b.h != out.h) {
            QXLOGE("Concat should have same dim expect axis");
            return -1;
        }
    }
    for (int64_t n = 0; n < out.n; ++n) {
        int64_t col = 0;
        for (const Tensor* t : inputs) {
            const Blocked b = BlockedDims(t);
            // A row segment past the output's width would overwrite the start of the next row.
            if (col + b.w > out.w) {
                return -1;
            }
            const auto* src = static_cast<const float*>(t->GetData()) + n * b.batchStride();
            for (int64_t k = 0; k < blocks; ++k) {
                for (int64_t r = 0; r < out.h; ++r) {
                    std::memcpy(dst + n * out.batchStride() + k * out.h * out.w * 4 + r * out.w * 4 + col * 4,
                                src + k * b.h * b.w * 4 + r * b.w * 4, static_cast<size_t>(b.w * 4) * sizeof(float));
                }
            }
            col += b.w;
        }
    }
    return 0;
}

// Treats the data as outer repetitions of runs along the axis. For output {2,3,4} on axis 1, outer
// is 2 and inner is 4; inputs of extent 1 and 2 copy 4 and 8 floats per repetition, and the second
// input's second copy starts at (1 * 3 + 1) * 4 = 16 floats.
int ConcatFp32::commonConcat(std::vector<Tensor*> inputs, Tensor* output) {
    const std::vector<int64_t> outDims = output->GetDims();
    if (axis < 0 || axis >= static_cast<int>(outDims.size())) {
        return -1;
    }
    // No element: nothing to walk, however large the other extents.
    if (std::find(outDims.begin(), outDims.end(), 0) != outDims.end()) {
        return 0;
    }
    const int64_t outer = DimProduct(outDims, 0, axis);
    const int64_t inner = DimProduct(outDims, axis + 1, outDims.size());
    const int64_t extent = std::max<int64_t>(0, outDims[axis]);
    if (outer < 1) {
        return 0;
    }
    auto* dst = static_cast<uint8_t*>(output->GetData());
    const size_t innerBytes = static_cast<size_t>(inner) * sizeof(float);
    int64_t offset = 0;
    for (const Tensor* t : inputs) {
        // A rank-0 input adds nothing and is skipped before the rank comparison, which it would
        // fail.
        if (t->GetNDim() == 0) {
            continue;
        }
        const std::vector<int64_t> d = t->GetDims();
        if (d.size() != outDims.size() || DimProduct(d, 0, axis) != outer ||
            DimProduct(d, axis + 1, d.size()) != inner) {
            QXLOGE("Concat should have same dim expect axis");
            return -1;
        }
        const int64_t e = std::max<int64_t>(0, d[axis]);
        // Tested before this input is copied, so its runs cannot spill into the next outer
        // repetition.
        if (offset + e > extent) {
            return -1;
        }
        // An input without element gives nothing, however large the outer extents.
        if (e == 0) {
            continue;
        }
        const auto* src = static_cast<const uint8_t*>(t->GetData());
        for (int64_t o = 0; o < outer; ++o) {
            if (e > 0) {
                std::memcpy(dst + (o * extent + offset) * innerBytes, src, innerBytes * static_cast<size_t>(e));
            }
            // The source is packed, so it moves by its own extent, while the target jumps by the
            // output's full extent.
            src += innerBytes * static_cast<size_t>(e);
        }
        offset += e;
    }
    return 0;
}

}  // namespace tessaloom::predict
