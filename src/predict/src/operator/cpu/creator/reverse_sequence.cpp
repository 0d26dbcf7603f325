// ReverseSequence: per entry along the batch axis, reverses the first
// seq_length[b] elements along the sequence axis.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"

namespace tessaloom::predict {

// InferShape gives the output the input's shape, Init derives the block sizes from it, and Execute
// copies the data and rewrites the reversed parts. Init must run again through ReSize after a
// shape change, or Execute refuses the tensors with -2.
class OpReverseSequence : public OpNC4HW4Base {
public:
    OpReverseSequence(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                      const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
        QXLOGD("buildin ops: OpReverseSequence");
        name = OpNodeName(&opDef);
        const ReverseSequence* attr = opDef.attr_as_ReverseSequence();
        if (attr != nullptr) {
            seqAxis = attr->seq_axis();
            batchAxis = attr->batch_axis();
        }
    }

    // The lengths are not looked at here. Execute reads them on each run, so they may change
    // between runs without a new inference.
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 2) {
            QXLOGE("OpReverseSequence should has %d inputs, actual : %zu", 2, inputs.size());
            return -1;
        }
        if (inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
            return -2;
        }
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        outputs[0]->SetFormat(inputs[0]->GetFormat());
        outputs[0]->SetDims(inputs[0]->GetDims());
        return 0;
    }

    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>&) override {
        // Both axes default to 0, so a node without the attribute is also rejected here.
        if (seqAxis == batchAxis) {
            QXLOGE("ReverseSequence seqAxis and batchAxis can't be equal.");
            return -1;
        }
        const std::vector<int64_t> dims = inputs[0]->GetDims();
        if (seqAxis < 0 || batchAxis < 0 || seqAxis >= static_cast<int>(dims.size()) ||
            batchAxis >= static_cast<int>(dims.size())) {
            QXLOGE("ReverseSequence axes %d and %d must name dims of the input, node : %s", seqAxis, batchAxis,
                   name.c_str());
            return -1;
        }
        // Kept so that Execute can tell whether the block sizes still belong to the tensors it is
        // given.
        shape = dims;
        // The blocks are built from the lower and the higher axis, so the same loops serve
        // whichever of the two comes first. For dims {2, 3, 4, 5, 6} with batch axis 1 and
        // sequence axis 3, outer is 2, outerBlock 360, middle 4, middleStride 30 and tail 6.
        const size_t first = static_cast<size_t>(std::min(seqAxis, batchAxis));
        const size_t last = static_cast<size_t>(std::max(seqAxis, batchAxis));
        tail = DimProduct(dims, last + 1, dims.size());
        outer = DimProduct(dims, 0, first);
        outerBlock = DimProduct(dims, first, dims.size());
        middle = DimProduct(dims, first + 1, last);
        middleStride = DimProduct(dims, last, dims.size());
        return 0;
    }

    // New input shapes give new block sizes.
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        return Init(inputs, outputs);
    }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 2 || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            return -2;
        }
        const int type = inputs[0]->GetDataType();
        const size_t width = MovedWidth(type);
        if (width == 0) {
            QXLOGE("Unsupported dataType: %d", type);
            return -1;
        }
        // Block sizes were fixed at Init: the shapes must still be those.
        const size_t bytes = static_cast<size_t>(DimProduct(shape)) * width;
        if (inputs[0]->GetDims() != shape || outputs[0]->GetDims() != shape || !HoldsBytes(inputs[0], bytes) ||
            !HoldsBytes(outputs[0], bytes)) {
            return -2;
        }
        PreExecute(inputs, outputs, inputs[0]->GetFormat());
        const int64_t seqExtent = shape[seqAxis];
        const int64_t batchExtent = shape[batchAxis];
        // PreExecute has already run by now, so this failure path has to call PostExecute before
        // it returns.
        if (GetSeqLength(inputs[1], seqExtent, batchExtent) != 0) {
            PostExecute(inputs, outputs, inputs[0]->GetFormat());
            return -1;
        }
        const auto* src = static_cast<const uint8_t*>(inputs[0]->GetData());
        auto* dst = static_cast<uint8_t*>(outputs[0]->GetData());
        // Copying everything first leaves the elements past each length in input order, so the
        // loops only have to write the reversed part.
        std::memcpy(dst, src, bytes);
        // These strides depend on which axis is which, unlike the blocks from Init. In the example
        // there, seqStride is 6 and batchStride is 120.
        const int64_t seqStride = DimProduct(shape, seqAxis + 1, shape.size());
        const int64_t batchStride = DimProduct(shape, batchAxis + 1, shape.size());
        const auto w = static_cast<int64_t>(width);
        for (int64_t o = 0; o < outer; ++o) {
            for (int64_t b = 0; b < batchExtent; ++b) {
                const int64_t c = seqLengths[b];
                // With a length of 3, positions 0, 1 and 2 take elements 2, 1 and 0, and position
                // 3 onward keeps the copy. Reading from src rather than dst means no element is
                // overwritten before it is read.
                for (int64_t i = 0; i < c; ++i) {
                    for (int64_t j = 0; j < middle; ++j) {
                        // Counted in elements and scaled to bytes only in the memcpy. In the
                        // example from Init, o = 1, b = 2 and j = 3 give 360 + 240 + 90 = 690; i =
                        // 4 adds 24, and the 6 elements from 714 end exactly at the total of 720.
                        const int64_t base = o * outerBlock + b * batchStride + j * middleStride;
                        std::memcpy(dst + (base + i * seqStride) * w, src + (base + (c - 1 - i) * seqStride) * w,
                                    static_cast<size_t>(tail * w));
                    }
                }
            }
        }
        PostExecute(inputs, outputs, inputs[0]->GetFormat());
        return 0;
    }

private:
    // Refills seqLengths with one length per batch entry. Execute indexes it up to batchExtent, so
    // any other count is an error.
    int GetSeqLength(const Tensor* lengths, int64_t seqExtent, int64_t batchExtent) {
        if (lengths == nullptr || lengths->GetShapeSize() != batchExtent) {
            QXLOGE("ReverseSequence seq_length should equal the input's batch_axis shape.");
            return -1;
        }
        const int type = lengths->GetDataType();
        if (type != DataType_DT_FLOAT && type != DataType_DT_INT32 && type != DataType_DT_INT8) {
            QXLOGE("ReverseSequence seq_length tensor has unsupported dataType: %d", type);
            return -1;
        }
        std::vector<int64_t> values;
        // The count is checked again on the values actually read, not just on the tensor's shape.
        if (!ReadAsInt64(lengths, &values) || static_cast<int64_t>(values.size()) != batchExtent) {
            QXLOGE("ReverseSequence seq_length should equal the input's batch_axis shape.");
            return -1;
        }
        seqLengths.clear();
        for (int64_t v : values) {
            // A length beyond the extent would make the reversal reach into the neighbouring entry
            // or past the buffer. A length equal to the extent reverses the whole entry.
            if (v > seqExtent) {
                QXLOGE("Element of reverse sequence's seq_length can't be bigger than the input's seq_axis shape.");
                return -1;
            }
            seqLengths.push_back(static_cast<int32_t>(v));
        }
        return 0;
    }

    int32_t seqAxis = 0;
    int32_t batchAxis = 0;
    std::vector<int32_t> seqLengths;
    std::vector<int64_t> shape;
    // All of these count elements, not bytes, and hold for the shape seen by the last Init.
    int64_t tail = 1, outer = 1, outerBlock = 1, middle = 1, middleStride = 1;
};

OpBase* ReverseSequenceCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                              const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new OpReverseSequence(inputs, outputs, opDef, ctx), inputs, outputs,
                        "OpReverseSequence InferShape Failed", "OpReverseSequence Init Failed");
}

void _kCPUOpT_ReverseSequence() {
    OpRegistry::GetInstance()->RegOp(CPU, OpT_ReverseSequence, ReverseSequenceCreate);
}

}  // namespace tessaloom::predict
