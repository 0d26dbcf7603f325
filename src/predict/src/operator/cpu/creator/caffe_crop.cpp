// CaffeCrop: cuts a window of input 1's shape out of input 0, in the
// channel-blocked layout, split into tasks over channel blocks.

#include <cstring>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/common/shape_op_util.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

// Finds where the crop window starts, checks that it fits and copies it row by row. OpCaffeCrop
// holds the attribute and the shape rules, and CaffeCropFp32 adds the threaded copy for float.
// Offsets serves both stages: InferShape calls it with input 1's shape, and Execute calls it again
// with the output's shape, so the copy works from starts checked for the current tensors. Execute
// then puts the tensors and starts into members that the tasks read through the object pointer, so
// two Execute calls on one object must not overlap.
class OpCaffeCrop : public OpNC4HW4Base {
public:
    OpCaffeCrop(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                const InnerContext* ctx)
        : OpNC4HW4Base(inputs, outputs, &opDef, ctx) {
        QXLOGD("buildin ops: OpCaffeCrop");
        name = OpNodeName(&opDef);
        const CaffeCrop* attr = opDef.attr_as_CaffeCrop();
        // Without the attribute, axis stays 0 and offsets stays empty, which places the window at
        // the origin.
        if (attr != nullptr) {
            axis = static_cast<int32_t>(attr->axis());
            if (attr->offsets() != nullptr) {
                offsets.assign(attr->offsets()->begin(), attr->offsets()->end());
            }
        }
    }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 2) {
            QXLOGE("OpCaffeCrop should has %d inputs, actual : %zu", 2, inputs.size());
            return -1;
        }
        if (inputs[0] == nullptr || inputs[1] == nullptr || outputs.empty() || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> in = inputs[0]->GetDims();
        const std::vector<int64_t> ref = inputs[1]->GetDims();
        std::vector<int64_t> start;
        if (!Offsets(in, ref, &start)) {
            return -1;
        }
        // The copy addresses blocks of four channels, so the tensors are marked as blocked here.
        // The output takes its dimensions from input 1 unchanged.
        inputs[0]->SetFormat(Format_NC4HW4);
        inputs[1]->SetFormat(Format_NC4HW4);
        outputs[0]->SetDims(ref);
        outputs[0]->SetFormat(Format_NC4HW4);
        return 0;
    }

protected:
    // One start per dimension; false (logged) unless both tensors are 4-D,
    // the axis names a dimension, the list fits, the channel start keeps
    // whole blocks and the window lies inside input 0.
    bool Offsets(const std::vector<int64_t>& in, const std::vector<int64_t>& ref, std::vector<int64_t>* start) const {
        // These tests come first because the code below indexes four dimensions and offsets[d -
        // axis]. With axis 2 the list may hold no entry, one entry or two.
        if (in.size() != 4 || ref.size() != 4 || axis < 0 || axis >= 4 ||
            (offsets.size() > 1 && offsets.size() != static_cast<size_t>(4 - axis))) {
            QXLOGE("CaffeCrop needs 4-D tensors, an axis below 4 and one offset or one per cropped dim, node : %s",
                   name.c_str());
            return false;
        }
        // Dimensions before the axis keep start 0. With axis 2, offsets {3, 5} give starts {0, 0,
        // 3, 5}, and the single offset {3} is repeated to give {0, 0, 3, 3}.
        start->assign(4, 0);
        for (int d = axis; d < 4; ++d) {
            (*start)[d] = offsets.empty() ? 0 : offsets.size() == 1 ? offsets[0] : offsets[d - axis];
        }
        // Dimensions before the axis are tested too, as the window may not exceed the input there
        // either. With an input extent of 10 and start 3, a window of 7 fits and one of 8 is
        // refused. An extent of 0 is allowed.
        for (int d = 0; d < 4; ++d) {
            if ((*start)[d] < 0 || ref[d] < 0 || (*start)[d] + ref[d] > in[d]) {
                QXLOGE("CaffeCrop window leaves the input on dim %d, node : %s", d, name.c_str());
                return false;
            }
        }
        // Whole blocks are copied, so the channel start must be a multiple of 4. Start 4 skips one
        // block, while start 2 would mean assembling each output block from two input blocks.
        if ((*start)[1] % 4 != 0) {
            QXLOGE("CaffeCrop channel offset %lld is not a whole number of channel blocks, node : %s",
                   static_cast<long long>((*start)[1]), name.c_str());
            return false;
        }
        return true;
    }

    int32_t axis = 0;
    std::vector<int64_t> offsets;
};

class CaffeCropFp32 : public OpCaffeCrop {
public:
    CaffeCropFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                  const InnerContext* ctx)
        : OpCaffeCrop(inputs, outputs, opDef, ctx), taskNum(ContextThreads(ctx)) {}

    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }

    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 2 || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const std::vector<int64_t> in = inputs[0]->GetDims();
        const std::vector<int64_t> out = outputs[0]->GetDims();
        std::vector<int64_t> start;
        // InferShape gave the output the shape of input 1, so the output's dimensions can stand
        // for the window here.
        if (!Offsets(in, out, &start)) {
            return -1;
        }
        // Only input 0 is read; input 1 gives its shape.
        const std::vector<Tensor*> data = {inputs[0]};
        int ret = PreExecute(data, outputs, Format_NC4HW4);
        if (ret != 0) {
            return ret;
        }
        // The members must be set before the launch, because the tasks receive nothing but the
        // object pointer and their task number.
        input = inputs[0];
        output = outputs[0];
        dimOffsets = start;
        if (input->GetData() == nullptr || output->GetData() == nullptr) {
            // PreExecute has succeeded by this point, so PostExecute is run with the same tensor
            // list before leaving.
            PostExecute(data, outputs, Format_NC4HW4);
            return -2;
        }
        // The task count must equal the one cropCopy computes for itself; if they differed, some
        // channel blocks might have no task.
        ret = LiteBackendParallelLaunch(contextId, CropRun, this, std::max(1, taskNum));
        if (ret == 0) {
            PostExecute(data, outputs, Format_NC4HW4);
        }
        return ret;
    }

    // Static because the launcher takes a plain function pointer; cdata is the object that Execute
    // passed.
    static int CropRun(int taskId, TVMParallelGroupEnv*, void* cdata) {
        static_cast<CaffeCropFp32*>(cdata)->cropCopy(taskId);
        return 0;
    }

    void cropCopy(int taskId) {
        const std::vector<int64_t> in = input->GetDims();
        const std::vector<int64_t> out = output->GetDims();
        const int64_t blocks = (out[1] + 3) / 4;
        const int tasks = std::max(1, taskNum);
        // Rounded up so that the tasks cover every block. With 10 blocks and 4 tasks per is 3, so
        // the tasks take blocks 0-2, 3-5, 6-8 and 9. A task whose first block lies past the end
        // copies nothing. No two tasks write the same block, so they need no lock.
        const int64_t per = (blocks + tasks - 1) / tasks;
        const int64_t first = per * taskId;
        // The stride between batch items counts channels rounded up to whole blocks: 6 channels
        // take up 8.
        const int64_t inBatch = (in[1] + 3) / 4 * 4 * in[2] * in[3];
        const int64_t outBatch = blocks * 4 * out[2] * out[3];
        const auto* src = static_cast<const float*>(input->GetData());
        auto* dst = static_cast<float*>(output->GetData());
        for (int64_t i = 0; i < out[0]; ++i) {
            for (int64_t m = first; m < first + per && m < blocks; ++m) {
                const int64_t inBlock = m + dimOffsets[1] / 4;
                for (int64_t k = 0; k < out[2]; ++k) {
                    // Steps over batch items, channel blocks, rows and pixels, with four floats
                    // per pixel. For an input of {1, 8, 5, 6} and starts {0, 4, 1, 2}, the first
                    // row begins at 120 + 24 + 8 = float 152.
                    const float* s = src + (dimOffsets[0] + i) * inBatch + inBlock * in[2] * in[3] * 4 +
                                     (dimOffsets[2] + k) * in[3] * 4 + dimOffsets[3] * 4;
                    float* d = dst + i * outBatch + m * out[2] * out[3] * 4 + k * out[3] * 4;
                    // One row of one block is contiguous in both tensors, so it moves in a single
                    // copy. If the output's channel count is not a multiple of 4, the spare lanes
                    // of its last block are copied from the input as well.
                    std::memcpy(d, s, static_cast<size_t>(out[3] * 4) * sizeof(float));
                }
            }
        }
    }

private:
    int32_t taskNum = 1;
    // The checked start of the window in each dimension, set by Execute for the tasks.
    std::vector<int64_t> dimOffsets;
    Tensor* input = nullptr;
    Tensor* output = nullptr;
};

OpBase* CreateFp32CaffeCrop(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                            const OpDef& opDef, const InnerContext* ctx, const OpDesc&) {
    return FinishCreate(new CaffeCropFp32(inputs, outputs, opDef, ctx), inputs, outputs,
                        "float32 caffe crop InferShape Failed", "float32 caffe crop init failed");
}

OpBase* CaffeCropCreate(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef& opDef,
                        const InnerContext* ctx, const OpDesc& desc) {
    // Other element types get a null result here, without a log line.
    if (inputs.empty() || inputs[0] == nullptr || inputs[0]->GetDataType() != DataType_DT_FLOAT) {
        return nullptr;
    }
    QXLOGD("create fp32 CaffeCrop op.");
    return CreateFp32CaffeCrop(inputs, outputs, opDef, ctx, desc);
}

void _kCPUOpT_CaffeCrop() { OpRegistry::GetInstance()->RegOp(CPU, OpT_CaffeCrop, CaffeCropCreate); }

}  // namespace tessaloom::predict
