/*
 * Gives operators a default shape rule and a base that lets a kernel compute in one layout while
 * the graph stores its 4-D tensors in another. PreExecute walks inputs and then outputs, and
 * Convert puts each tensor that is in the other layout on a temporary. After the kernel has run,
 * PostExecute calls Restore, which writes outputs back, releases the temporaries and returns the
 * tensors' own data. The state between the two steps is converted_ and savedData, matched by
 * index, so an operator object holds one open step at a time. Only data pointers are swapped; no
 * tensor's format is set here.
 */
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

// An error from the operator's own InferShape is passed on unchanged, so a caller sees -2 for a
// null op, the operator's code, or -1 for an output above the limit. Null outputs are skipped, not
// refused.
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
    // Without a definition or either index list the members keep their defaults, the allocator
    // included, so temporaries then come from new[]. savedData starts with one slot per listed
    // tensor, and Convert enlarges it when needed.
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
    // ReleaseTemporary makes the same test, so allocator must not change while a temporary is out:
    // memory from Malloc would otherwise reach delete[], or the reverse.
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

// Convert reads dims[0] to dims[3], so this test has to come before it.
bool IsFourD(const tessaloom::predict::Tensor* t) { return t->GetNDim() == 4; }

}  // namespace

// Layout steps: a tensor "needs conversion" when it is 4-D and in the other
// layout. Each distinct tensor gets one temporary, whose record says how to
// undo it; slot i of savedData keeps the own data of record i.

int OpNC4HW4Base::Convert(Tensor* t, bool isOutput, bool toBlocked) {
    // The search is by pointer. PreExecute walks inputs first, so a tensor in both lists is filled
    // on its first visit and only flagged for write-back on the second; the other order would
    // leave its temporary unfilled.
    for (Conversion& c : converted_) {
        if (c.tensor == t) {
            // Listed again: already converted. As an output its temporary
            // goes back into its own data.
            c.writeBack = c.writeBack || isOutput;
            return 0;
        }
    }
    // The type is checked before memory is taken or the tensor is touched, so a refusal leaves
    // nothing to undo for this tensor.
    const auto type = t->GetDataType();
    if (type != DataType_DT_FLOAT && type != DataType_DT_UINT8) {
        QXLOGE("Unsupported dataType: %d", static_cast<int>(type));
        return -1;
    }
    Conversion c;
    c.tensor = t;
    c.writeBack = isOutput;
    c.toBlocked = toBlocked;
    c.isFloat = type == DataType_DT_FLOAT;
    const auto dims = t->GetDims();
    c.channel = static_cast<size_t>(dims[1]);
    c.plane = static_cast<size_t>(dims[2] * dims[3]);
    c.planar = c.channel * c.plane;
    // NC4HW4 rounds the channels up to a multiple of 4. With 5 channels and a 3 by 2 plane, planar
    // is 30 elements and blocked is (5 + 3) / 4 * 4 * 6 = 48.
    c.blocked = (c.channel + 3) / 4 * 4 * c.plane;
    // No element: no batch to walk.
    c.batch = c.planar == 0 ? 0 : static_cast<size_t>(dims[0]);
    const size_t size = toBlocked ? t->GetNC4HW4DataSize(false) : c.batch * c.planar * t->ElementByteWidth();
    void* temp = TakeTemporary(size);
    if (temp == nullptr) {
        return -1;
    }
    void* own = t->GetData();
    // Inputs are converted into the temporary; outputs start empty.
    for (size_t b = 0; b < c.batch && !isOutput; ++b) {
        // Source and destination strides differ: with 30 planar and 48 blocked elements, item 1 is
        // read at 30 and written at 48 when packing, and the other way round when unpacking.
        if (toBlocked && c.isFloat) {
            QXPackC4(static_cast<float*>(temp) + b * c.blocked, static_cast<const float*>(own) + b * c.planar, c.plane,
                     c.channel);
        } else if (toBlocked) {
            QXPackC4Uint8(static_cast<uint8_t*>(temp) + b * c.blocked, static_cast<const uint8_t*>(own) + b * c.planar,
                          c.plane, c.channel);
        } else if (c.isFloat) {
            QXUnpackC4(static_cast<float*>(temp) + b * c.planar, static_cast<const float*>(own) + b * c.blocked,
                       c.plane, c.channel);
        } else {
            QXUnpackC4Uint8(static_cast<uint8_t*>(temp) + b * c.planar,
                            static_cast<const uint8_t*>(own) + b * c.blocked, c.plane, c.channel);
        }
    }
    // The slot and the record pushed below share one index. The own pointer must be saved before
    // SetData replaces it, as Restore has no other source for it.
    const size_t slot = converted_.size();
    if (savedData.size() <= slot) {
        savedData.resize(slot + 1, nullptr);
    }
    savedData[slot] = own;
    t->SetData(temp);
    c.temporary = temp;
    converted_.push_back(c);
    return 0;
}

// Closes the open records. With writeBack false the contents of the temporaries are dropped, which
// suits a step that failed or was never closed. With true, records flagged as outputs are first
// converted in the opposite direction into their own data.
void OpNC4HW4Base::Restore(bool writeBack) {
    for (size_t i = 0; i < converted_.size(); ++i) {
        const Conversion& c = converted_[i];
        void* temp = c.temporary;
        void* own = i < savedData.size() ? savedData[i] : nullptr;
        for (size_t b = 0; writeBack && c.writeBack && own != nullptr && b < c.batch; ++b) {
            if (c.toBlocked && c.isFloat) {
                QXUnpackC4(static_cast<float*>(own) + b * c.planar, static_cast<const float*>(temp) + b * c.blocked,
                           c.plane, c.channel);
            } else if (c.toBlocked) {
                QXUnpackC4Uint8(static_cast<uint8_t*>(own) + b * c.planar,
                                static_cast<const uint8_t*>(temp) + b * c.blocked, c.plane, c.channel);
            } else if (c.isFloat) {
                QXPackC4(static_cast<float*>(own) + b * c.blocked, static_cast<const float*>(temp) + b * c.planar,
                         c.plane, c.channel);
            } else {
                QXPackC4Uint8(static_cast<uint8_t*>(own) + b * c.blocked,
                              static_cast<const uint8_t*>(temp) + b * c.planar, c.plane, c.channel);
            }
        }
        ReleaseTemporary(temp);
        c.tensor->SetData(own);
    }
    // Emptying the records means a second Restore finds nothing to release. savedData keeps its
    // length and only loses its pointers.
    converted_.clear();
    savedData.assign(savedData.size(), nullptr);
}

int OpNC4HW4Base::PreExecute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, int format) {
    // A step left open by an earlier call is closed first, so that no tensor
    // keeps a temporary.
    Restore(false);
    if (format != Format_NC4HW4 && format != Format_NCHW) {
        return 0;
    }
    const bool toBlocked = format == Format_NC4HW4;
    // The layout a tensor must have to be converted.
    const int from = toBlocked ? Format_NCHW : Format_NC4HW4;
    int ret = 0;
    for (Tensor* t : inputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            ret = -2;
            break;
        }
        if (!IsFourD(t)) {
            QXLOGD("inputs tensor dims.size() is not 4");
            continue;
        }
        // A constant the kernel consumed when it was created has no data
        // left: nothing to convert.
        if (t->GetFormat() != from || t->GetData() == nullptr) {
            continue;
        }
        ret = Convert(t, false, toBlocked);
        if (ret != 0) {
            break;
        }
    }
    for (size_t i = 0; ret == 0 && i < outputs.size(); ++i) {
        Tensor* t = outputs[i];
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            ret = -2;
            break;
        }
        if (!IsFourD(t)) {
            QXLOGD("outputs tensor dims.size() is not 4");
            continue;
        }
        if (t->GetFormat() != from) {
            continue;
        }
        ret = Convert(t, true, toBlocked);
    }
    if (ret != 0) {
        // Tensors converted before the failure get their own data back.
        Restore(false);
    }
    return ret;
}

// A null entry is reported as -2 but does not stop the restore. The format argument is unused
// because each record keeps its own direction.
int OpNC4HW4Base::PostExecute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, int) {
    int ret = 0;
    for (const auto* list : {&inputs, &outputs}) {
        for (const Tensor* t : *list) {
            if (t == nullptr) {
                QXLOGE("null pointer dereferencing.");
                ret = -2;
            }
        }
    }
    // Whatever the lists: every temporary of the last PreExecute is
    // released once, and outputs are written back once.
    Restore(true);
    return ret;
}
