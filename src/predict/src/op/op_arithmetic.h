/*
 * Prepares two inputs of possibly different shapes for an element-wise kernel. InferShape aligns
 * the ranks and stores the three shapes, InitTileParam derives strides and repeat counts from
 * them, and TileA and TileB then expand an input to the output's size, so that ElementCal can walk
 * its operands linearly. The order matters: InitTileParam and the tiling read members that the
 * step before them filled, and new shapes need the strides computed again. The tile buffers belong
 * to the object and go on destruction or on a resize in OpAdd.
 */
#pragma once
// Operator base of the broadcasting binary operators: shape inference with
// rank alignment and broadcasting, and tiling of an input to the output's
// shape. OpAdd<unsigned char> is the base of the 8-bit add kernel.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "predict/common/log.h"
#include "predict/src/op/op_base.h"
#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

// "[1,3,4]" for messages.
std::string ShapeText(const std::vector<int64_t>& shape);

// Brings a shape to rank: a 1-D shape goes to the first dimension of equal
// size (1 elsewhere); other shapes get leading 1s.
std::vector<int64_t> AlignShapeRank(const std::vector<int64_t>& shape, const std::vector<int64_t>& longer);

template <typename T>
class OpArithmetic : public OpNC4HW4Base {
public:
    OpArithmetic(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* def,
                 const InnerContext* ctx, const OpDesc& desc)
        : OpNC4HW4Base(inputs, outputs, def, ctx), opDesc(desc) {
        if (def != nullptr && def->name() != nullptr) {
            name = def->name()->str();
        }
        threadNum = ctx != nullptr ? ctx->threadNum : 1;
    }
    ~OpArithmetic() override { FreeTileBuffers(); }

    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        if (inputs.size() != 2) {
            QXLOGE("The number of input must be %u, nodeName: %s", 2u, name.c_str());
            return -1;
        }
        if (outputs.size() != 1) {
            QXLOGE("The number of output must be %u, nodeName: %s", 1u, name.c_str());
            return -1;
        }
        if (inputs[0] == nullptr || inputs[1] == nullptr || outputs[0] == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        if (inputs[0]->GetDataType() != inputs[1]->GetDataType()) {
            QXLOGI("All inputs should have same dataType, %d vs %d, node : %s",
                   static_cast<int>(inputs[0]->GetDataType()), static_cast<int>(inputs[1]->GetDataType()),
                   name.c_str());
            return -1;
        }
        // Formats are compared only when both inputs are 4-D; with other ranks a difference is
        // accepted and the output's format is chosen at the end.
        if (inputs[0]->GetNDim() == 4 && inputs[1]->GetNDim() == 4 &&
            inputs[0]->GetFormat() != inputs[1]->GetFormat()) {
            QXLOGE("All inputs should have same format, %d vs %d, node : %s",
                   static_cast<int>(inputs[0]->GetFormat()), static_cast<int>(inputs[1]->GetFormat()), name.c_str());
            return -1;
        }
        std::vector<int64_t> a = inputs[0]->GetDims();
        std::vector<int64_t> b = inputs[1]->GetDims();
        if (a.size() < b.size()) {
            a = AlignShapeRank(a, b);
        } else if (b.size() < a.size()) {
            b = AlignShapeRank(b, a);
        }
        // Compared after alignment, so {3} with {1,3,1} counts as equal and needs no broadcast.
        isBroadcast = a != b;
        std::vector<int64_t> out(a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            // A dimension of 1 gives way to the other side, even to 0: {1,3,4} with {2,1,4} gives
            // {2,3,4}, while 3 against 2 is refused.
            if (a[i] == b[i] || b[i] == 1) {
                out[i] = a[i];
            } else if (a[i] == 1) {
                out[i] = b[i];
            } else {
                QXLOGE("shapes of input tensors can not be broadCasted, %s, node: %s",
                       (ShapeText(a) + " vs " + ShapeText(b)).c_str(), name.c_str());
                return -1;
            }
        }
        // Members and output are written only after all dimensions have matched, so a failed call
        // leaves the earlier shapes in place.
        inShape0 = a;
        inShape1 = b;
        outShape = out;
        outputs[0]->SetDims(out);
        outputs[0]->SetDataType(inputs[0]->GetDataType());
        // The input of higher rank decides the format; on a tie input 0 does.
        outputs[0]->SetFormat(inputs[1]->GetNDim() > inputs[0]->GetNDim() ? inputs[1]->GetFormat()
                                                                          : inputs[0]->GetFormat());
        return 0;
    }

    // Strides of the three shapes and, per dimension, how often each input
    // repeats along the output.
    int InitTileParam() {
        // Wrapping products: odd shapes give odd strides, never overflow;
        // Tile checks the sizes before it reads.
        auto strides = [](const std::vector<int64_t>& shape) {
            // Row-major strides counted in elements, built from the last dimension backwards:
            // {2,3,4} gives {12,4,1}.
            std::vector<int64_t> s(shape.size(), 1);
            for (size_t i = shape.size(); i-- > 1;) {
                s[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(s[i]) * static_cast<uint64_t>(shape[i]));
            }
            return s;
        };
        inStrides0 = strides(inShape0);
        inStrides1 = strides(inShape1);
        outStrides = strides(outShape);
        multiples0.assign(outShape.size(), 1);
        multiples1.assign(outShape.size(), 1);
        for (size_t i = 0; i < outShape.size(); ++i) {
            // After alignment an input dimension is 1 or equals the output's: {1,3,1} tiled to
            // {2,3,4} repeats {2,1,4} times. A zero input dimension gives 0 instead of a division
            // by zero.
            multiples0[i] = inShape0[i] != 0 ? outShape[i] / inShape0[i] : 0;
            multiples1[i] = inShape1[i] != 0 ? outShape[i] / inShape1[i] : 0;
        }
        return 0;
    }

    // Input 0 (TileA) or 1 (TileB) repeated to the output's shape in dst,
    // which holds the output's element count.
    int TileA(T* dst, const Tensor* input) {
        if (Tile(dst, input, inShape0, inStrides0) != 0) {
            QXLOGE("Tile inTensor0 failed: %d", -1);
            return -1;
        }
        return 0;
    }
    int TileB(T* dst, const Tensor* input) {
        if (Tile(dst, input, inShape1, inStrides1) != 0) {
            QXLOGE("Tile inTensor1 failed: %d", -1);
            return -1;
        }
        return 0;
    }

    // The element-wise function of the operator; none here.
    virtual int ElementCal(const T*, const T*, T*, int64_t) { return -1; }

    // The pointers are null after the delete, so the destructor can run this again after ReSize
    // has.
    void FreeTileBuffers() {
        delete[] tileBufferA;
        tileBufferA = nullptr;
        delete[] tileBufferB;
        tileBufferB = nullptr;
    }

    OpDesc opDesc;
    int32_t threadNum = 1;
    bool isBroadcast = false;
    // Ranks are already aligned here, so these can differ from the tensors' own dims.
    std::vector<int64_t> inShape0;
    std::vector<int64_t> inShape1;
    std::vector<int64_t> outShape;
    std::vector<int64_t> inStrides0;
    std::vector<int64_t> inStrides1;
    std::vector<int64_t> outStrides;
    std::vector<int64_t> multiples0;
    std::vector<int64_t> multiples1;
    // Released with delete[], so they must come from new[].
    T* tileBufferA = nullptr;
    T* tileBufferB = nullptr;

private:
    int Tile(T* dst, const Tensor* input, const std::vector<int64_t>& inShape, const std::vector<int64_t>& inStrides) {
        if (dst == nullptr || input == nullptr || input->GetData() == nullptr || inShape.size() != outShape.size() ||
            inStrides.size() != outShape.size() || outStrides.size() != outShape.size()) {
            return -1;
        }
        int64_t count = 0;
        int64_t inCount = 0;
        const int rank = static_cast<int>(outShape.size());
        // The input must hold all elements of its aligned shape; a larger buffer is accepted.
        if (!CheckedShapeProduct(outShape.data(), rank, -1, &count) ||
            !CheckedShapeProduct(inShape.data(), rank, -1, &inCount) ||
            static_cast<uint64_t>(inCount) > input->GetDataSize() / sizeof(T)) {
            return -1;
        }
        for (size_t d = 0; d < outShape.size(); ++d) {
            // The strides serve as divisors below. With no elements they may be 0, as for {2,0}
            // with strides {0,1}, and the copy loop is then not entered.
            if (outStrides[d] <= 0 && count > 0) {
                return -1;
            }
        }
        const auto* src = static_cast<const T*>(input->GetData());
        for (int64_t o = 0; o < count; ++o) {
            int64_t rest = o;
            int64_t from = 0;
            // Splits the linear index into coordinates, outermost dimension first; an input
            // dimension of 1 is pinned to coordinate 0, which repeats it. With output {2,3} and
            // input {1,3}, o = 4 has coordinates (1,1) and reads src[1].
            for (size_t d = 0; d < outShape.size(); ++d) {
                const int64_t coord = rest / outStrides[d];
                rest %= outStrides[d];
                from += (inShape[d] == 1 ? 0 : coord) * inStrides[d];
            }
            dst[o] = src[from];
        }
        return 0;
    }
};

template <typename T>
class OpAdd : public OpArithmetic<T> {
public:
    OpAdd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* def,
          const InnerContext* ctx, const OpDesc& desc)
        : OpArithmetic<T>(inputs, outputs, def, ctx, desc) {
        QXLOGD("buildin ops: OpAdd");
    }

    // New shapes: the tile buffers go and the kernel prepares again.
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override {
        this->FreeTileBuffers();
        this->Init(inputs, outputs);
        return 0;
    }

    // Expects both operands to hold count elements already, as TileA and TileB produce them; no
    // broadcasting takes place here.
    int ElementCal(const T* a, const T* b, T* out, int64_t count) override {
        for (int64_t i = 0; i < count; ++i) {
            // The sum is cut back to T: for unsigned char, 200 + 100 is stored as 44.
            out[i] = static_cast<T>(a[i] + b[i]);
        }
        return 0;
    }
};

}  // namespace tessaloom::predict
