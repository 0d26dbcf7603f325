#include "predict/src/op/op_base.h"

#include "kernels/vector_routines.h"
#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_func_comm.h"

namespace tessaloom::predict {

int OpBase::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || outputs.empty() || inputs[0] == nullptr || outputs[0] == nullptr) {
        QXLOGE("Op %s's inputTensor or outputTensor is invalid", name.c_str());
        return -1;
    }
    outputs[0]->SetDims(inputs[0]->GetDims());
    outputs[0]->SetFormat(inputs[0]->GetFormat());
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

int OpBase::ReSize(const std::vector<Tensor*>&, const std::vector<Tensor*>&) { return 0; }

int InferShapeWithinLimit(OpBase* op, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (op == nullptr) {
        return -2;
    }
    const int ret = op->InferShape(inputs, outputs);
    if (ret != 0) {
        return ret;
    }
    for (const Tensor* t : outputs) {
        if (t != nullptr && !t->FitsAllocation()) {
            QXLOGE("Op %s: an output of %zu bytes is above the allocation limit", op->name.c_str(), t->GetDataSize());
            return -1;
        }
    }
    return 0;
}

}  // namespace tessaloom::predict

using tessaloom::predict::DataType_DT_FLOAT;
using tessaloom::predict::DataType_DT_UINT8;
using tessaloom::predict::Format_NC4HW4;
using tessaloom::predict::Format_NCHW;
using tessaloom::predict::InnerContext;
using tessaloom::predict::OpDef;

OpNC4HW4Base::OpNC4HW4Base(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                           const OpDef* def, const InnerContext* ctx) {
    if (def != nullptr && def->input_index() != nullptr && def->output_index() != nullptr) {
        opDef = def;
        savedData.assign(inputs.size() + outputs.size(), nullptr);
        inputNum = def->input_index()->size();
        outputNum = def->output_index()->size();
        quantType = def->quant_type();
        if (ctx != nullptr) {
            allocator = ctx->allocator;
            contextId = ctx->contextId;
        }
    }
}

OpNC4HW4Base::~OpNC4HW4Base() = default;

int OpNC4HW4Base::Execute(const std::vector<Tensor*>&, const std::vector<Tensor*>&) { return -1; }

int OpNC4HW4Base::Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) { return -1; }

void* OpNC4HW4Base::TakeTemporary(size_t size) {
    if (allocator) {
        return allocator->Malloc(size);
    }
    if (size > tessaloom::predict::kMaxMallocSize) {
        QXLOGE("MallocData out of max_size, size: %zu", size);
        return nullptr;
    }
    return new char[size];
}

void OpNC4HW4Base::ReleaseTemporary(void* ptr) {
    if (allocator) {
        allocator->Free(ptr);
    } else {
        delete[] static_cast<char*>(ptr);
    }
}

namespace {

bool IsFourD(const tessaloom::predict::Tensor* t) { return t->GetNDim() == 4; }

// Per-batch element counts of an NCHW buffer and of its NC4HW4 form.
void BatchSizes(const tessaloom::predict::Tensor* t, size_t* planar, size_t* blocked, size_t* plane,
                size_t* channel) {
    const auto dims = t->GetDims();
    *channel = static_cast<size_t>(dims[1]);
    *plane = static_cast<size_t>(dims[2] * dims[3]);
    *planar = *channel * *plane;
    *blocked = (*channel + 3) / 4 * 4 * *plane;
}

}  // namespace

int OpNC4HW4Base::PreExecute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, int format) {
    converted_.clear();
    int ret = 0;
    if (format == Format_NC4HW4) {
        ret = PreExecuteToC4(inputs, outputs);
    } else if (format == Format_NCHW) {
        ret = PreExecuteToNchw(inputs, outputs);
    }
    if (ret != 0) {
        // Tensors converted before the failure get their own data back.
        for (size_t slot = 0; slot < converted_.size(); ++slot) {
            ReleaseTemporary(converted_[slot]->GetData());
            converted_[slot]->SetData(savedData[slot]);
            savedData[slot] = nullptr;
        }
    }
    converted_.clear();
    return ret;
}

int OpNC4HW4Base::PostExecute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, int format) {
    if (format == Format_NC4HW4) {
        return PostExecuteFromC4(inputs, outputs);
    }
    if (format == Format_NCHW) {
        return PostExecuteFromNchw(inputs, outputs);
    }
    return 0;
}

// Layout steps: a tensor "needs conversion" when it is 4-D and in the other
// layout. Slot i of savedData keeps the tensor's own data while a temporary
// stands in for it.

int OpNC4HW4Base::PreExecuteToC4(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    size_t slot = 0;
    if (savedData.size() < inputs.size() + outputs.size()) {
        savedData.resize(inputs.size() + outputs.size(), nullptr);
    }
    for (Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (!IsFourD(t)) {
            QXLOGD("inputs tensor dims.size() is not 4");
            continue;
        }
        // A constant the kernel consumed when it was created has no data
        // left: nothing to convert, and the post step skips it the same way.
        if (t->GetFormat() != Format_NCHW || t->GetData() == nullptr) {
            continue;
        }
        const auto type = t->GetDataType();
        if (type != DataType_DT_FLOAT && type != DataType_DT_UINT8) {
            QXLOGE("Unsupported dataType: %d", static_cast<int>(type));
            return -1;
        }
        size_t planar, blocked, plane, channel;
        BatchSizes(t, &planar, &blocked, &plane, &channel);
        // No element: no batch to walk.
        const size_t batch = planar == 0 ? 0 : static_cast<size_t>(t->GetDims()[0]);
        void* temp = TakeTemporary(t->GetNC4HW4DataSize(false));
        if (temp == nullptr) {
            return -1;
        }
        for (size_t b = 0; b < batch; ++b) {
            if (type == DataType_DT_FLOAT) {
                QXPackC4(static_cast<float*>(temp) + b * blocked, static_cast<const float*>(t->GetData()) + b * planar,
                         plane, channel);
            } else {
                QXPackC4Uint8(static_cast<uint8_t*>(temp) + b * blocked,
                              static_cast<const uint8_t*>(t->GetData()) + b * planar, plane, channel);
            }
        }
        savedData[slot++] = t->GetData();
        t->SetData(temp);
        converted_.push_back(t);
    }
    for (Tensor* t : outputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (!IsFourD(t)) {
            QXLOGD("outputs tensor dims.size() is not 4");
            continue;
        }
        if (t->GetFormat() != Format_NCHW) {
            continue;
        }
        void* temp = TakeTemporary(t->GetNC4HW4DataSize(false));
        if (temp == nullptr) {
            return -1;
        }
        savedData[slot++] = t->GetData();
        t->SetData(temp);
        converted_.push_back(t);
    }
    return 0;
}

int OpNC4HW4Base::PostExecuteFromC4(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    size_t slot = 0;
    for (Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (!IsFourD(t) || t->GetFormat() != Format_NCHW || t->GetData() == nullptr) {
            continue;
        }
        ReleaseTemporary(t->GetData());
        t->SetData(savedData[slot]);
        savedData[slot++] = nullptr;
    }
    for (Tensor* t : outputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (!IsFourD(t) || t->GetFormat() != Format_NCHW) {
            continue;
        }
        const auto type = t->GetDataType();
        if (type != DataType_DT_FLOAT && type != DataType_DT_UINT8) {
            QXLOGE("Unsupported dataType: %d", static_cast<int>(type));
            return -1;
        }
        size_t planar, blocked, plane, channel;
        BatchSizes(t, &planar, &blocked, &plane, &channel);
        // No element: no batch to walk.
        const size_t batch = planar == 0 ? 0 : static_cast<size_t>(t->GetDims()[0]);
        void* temp = t->GetData();
        void* own = savedData[slot];
        for (size_t b = 0; b < batch && own != nullptr; ++b) {
            if (type == DataType_DT_FLOAT) {
                QXUnpackC4(static_cast<float*>(own) + b * planar, static_cast<const float*>(temp) + b * blocked, plane,
                           channel);
            } else {
                QXUnpackC4Uint8(static_cast<uint8_t*>(own) + b * planar,
                                static_cast<const uint8_t*>(temp) + b * blocked, plane, channel);
            }
        }
        ReleaseTemporary(temp);
        t->SetData(own);
        savedData[slot++] = nullptr;
    }
    return 0;
}

int OpNC4HW4Base::PreExecuteToNchw(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    size_t slot = 0;
    if (savedData.size() < inputs.size() + outputs.size()) {
        savedData.resize(inputs.size() + outputs.size(), nullptr);
    }
    for (Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (!IsFourD(t)) {
            QXLOGD("inputs tensor dims.size() is not 4");
            continue;
        }
        // A constant the kernel consumed when it was created has no data
        // left: nothing to convert, and the post step skips it the same way.
        if (t->GetFormat() != Format_NC4HW4 || t->GetData() == nullptr) {
            continue;
        }
        const auto type = t->GetDataType();
        if (type != DataType_DT_FLOAT && type != DataType_DT_UINT8) {
            QXLOGE("Unsupported dataType: %d", static_cast<int>(type));
            return -1;
        }
        size_t planar, blocked, plane, channel;
        BatchSizes(t, &planar, &blocked, &plane, &channel);
        // No element: no batch to walk.
        const size_t batch = planar == 0 ? 0 : static_cast<size_t>(t->GetDims()[0]);
        void* temp = TakeTemporary(batch * planar * t->ElementByteWidth());
        if (temp == nullptr) {
            return -1;
        }
        for (size_t b = 0; b < batch; ++b) {
            if (type == DataType_DT_FLOAT) {
                QXUnpackC4(static_cast<float*>(temp) + b * planar, static_cast<const float*>(t->GetData()) + b * blocked,
                           plane, channel);
            } else {
                QXUnpackC4Uint8(static_cast<uint8_t*>(temp) + b * planar,
                                static_cast<const uint8_t*>(t->GetData()) + b * blocked, plane, channel);
            }
        }
        savedData[slot++] = t->GetData();
        t->SetData(temp);
        converted_.push_back(t);
    }
    for (Tensor* t : outputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (!IsFourD(t)) {
            QXLOGD("outputs tensor dims.size() is not 4");
            continue;
        }
        if (t->GetFormat() != Format_NC4HW4) {
            continue;
        }
        size_t planar, blocked, plane, channel;
        BatchSizes(t, &planar, &blocked, &plane, &channel);
        // No element: no batch to walk.
        const size_t batch = planar == 0 ? 0 : static_cast<size_t>(t->GetDims()[0]);
        void* temp = TakeTemporary(batch * planar * t->ElementByteWidth());
        if (temp == nullptr) {
            return -1;
        }
        savedData[slot++] = t->GetData();
        t->SetData(temp);
        converted_.push_back(t);
    }
    return 0;
}

int OpNC4HW4Base::PostExecuteFromNchw(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    size_t slot = 0;
    for (Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (!IsFourD(t) || t->GetFormat() != Format_NC4HW4 || t->GetData() == nullptr) {
            continue;
        }
        ReleaseTemporary(t->GetData());
        t->SetData(savedData[slot]);
        savedData[slot++] = nullptr;
    }
    for (Tensor* t : outputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (!IsFourD(t) || t->GetFormat() != Format_NC4HW4) {
            continue;
        }
        const auto type = t->GetDataType();
        if (type != DataType_DT_FLOAT && type != DataType_DT_UINT8) {
            QXLOGE("Unsupported dataType: %d", static_cast<int>(type));
            return -1;
        }
        size_t planar, blocked, plane, channel;
        BatchSizes(t, &planar, &blocked, &plane, &channel);
        // No element: no batch to walk.
        const size_t batch = planar == 0 ? 0 : static_cast<size_t>(t->GetDims()[0]);
        void* temp = t->GetData();
        void* own = savedData[slot];
        for (size_t b = 0; b < batch && own != nullptr; ++b) {
            if (type == DataType_DT_FLOAT) {
                QXPackC4(static_cast<float*>(own) + b * blocked, static_cast<const float*>(temp) + b * planar, plane,
                         channel);
            } else {
                QXPackC4Uint8(static_cast<uint8_t*>(own) + b * blocked, static_cast<const uint8_t*>(temp) + b * planar,
                              plane, channel);
            }
        }
        ReleaseTemporary(temp);
        t->SetData(own);
        savedData[slot++] = nullptr;
    }
    return 0;
}
