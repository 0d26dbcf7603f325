/*
 * Builds serialized operator definitions, creates and runs operators on cached contexts, and
 * computes expected results with plain index arithmetic. A test makes a definition, passes it to
 * Create with its tensors and then calls Run, which allocates missing output buffers before
 * executing. The packing, transpose and concat helpers work on float vectors alone and use no
 * operator code, so they can serve as independent expectations.
 */
#include "predict/shapeops/shape_test_util.h"

#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict::test {

// FlatBuffers forbids nested building, so the attribute table, the name and the index vectors are
// all finished before CreateOpDef starts its own table. Finish comes last and makes the buffer
// readable through get().
Def::Def(OpT type, const AttrFn& attr, int fmk, int quantType, const std::string& name) {
    // Offset 0 means the field is absent, which is what an empty attr leaves behind.
    flatbuffers::Offset<void> table = 0;
    if (attr) {
        table = attr(fbb_);
    }
    const auto nameOff = fbb_.CreateString(name);
    // The index lists stay empty because Create is given the tensors directly.
    const auto inIdx = fbb_.CreateVector(std::vector<uint32_t>{});
    const auto outIdx = fbb_.CreateVector(std::vector<uint32_t>{});
    fbb_.Finish(CreateOpDef(fbb_, nameOff, fmk, type, table, inIdx, outIdx, quantType));
}

const InnerContext* TestContext(int threads) {
    // A static initializer runs once, so the thread pool is configured on the first call, before
    // any context is built, and not again.
    static const bool configured = [] {
        SetMaxWokerNum(0, 4);
        ConfigThreadPool(0, 0, 4);
        return true;
    }();
    (void)configured;
    // One context is kept per thread count until the program ends. Callers hold raw pointers, and
    // these stay valid when the vector grows, because growth moves the unique_ptrs and not the
    // contexts they own.
    static std::vector<std::unique_ptr<InnerContext>> contexts;
    for (const auto& c : contexts) {
        if (c->threadNum == threads) {
            return c.get();
        }
    }
    Context ctx;
    ctx.threadNum = threads;
    ctx.cpuBindMode = 0;
    contexts.push_back(std::make_unique<InnerContext>(ctx));
    return contexts.back().get();
}

OpCreator CreatorFor(OpT type) {
    // Registration is requested ahead of each lookup, so tests need no setup of their own.
    OpRegistry::GetInstance()->RegAllOps();
    return OpRegistry::GetInstance()->GetOpCreator(OpDesc{CPU, type});
}

std::unique_ptr<OpBase> Create(const Def& def, const std::vector<Tensor*>& inputs,
                               const std::vector<Tensor*>& outputs, int threads) {
    const OpDef& d = def.get();
    OpT type = d.attr_type();
    OpCreator creator = CreatorFor(type);
    // A type without a creator gives null, just as a creator that refuses does, so a test that
    // expects null cannot tell the two apart.
    if (creator == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<OpBase>(creator(inputs, outputs, d, TestContext(threads), OpDesc{CPU, type}));
}

int Run(OpBase* op, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    for (Tensor* t : outputs) {
        // An output that already holds data, for instance from creation, keeps its buffer. If an
        // allocation fails, -100 is returned and the operator is not executed.
        if (t->GetData() == nullptr && t->MallocData(nullptr, 0) != 0) {
            return -100;
        }
    }
    return op->Execute(inputs, outputs);
}

std::vector<float> Iota(size_t n, float start) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = start + static_cast<float>(i);
    }
    return v;
}

// Expects four dims in NCHW order. Channels go in groups of four that lie side by side for each
// plane position, and unused lanes stay 0. For {1, 6, 1, 2}, channel 5 at position 1 moves from
// index 11 to ((0 + 1) * 2 + 1) * 4 + 1 = 13.
std::vector<float> PackC4(const std::vector<float>& nchw, const std::vector<int64_t>& dims) {
    const int64_t n = dims[0], c = dims[1], plane = dims[2] * dims[3], c4 = (c + 3) / 4;
    std::vector<float> out(static_cast<size_t>(n * c4 * 4 * plane), 0.0f);
    for (int64_t b = 0; b < n; ++b) {
        for (int64_t ch = 0; ch < c; ++ch) {
            for (int64_t p = 0; p < plane; ++p) {
                out[((b * c4 + ch / 4) * plane + p) * 4 + ch % 4] = nchw[(b * c + ch) * plane + p];
            }
        }
    }
    return out;
}

// Inverse of PackC4 with the same index formula; dims are the unpadded ones, so padding lanes are
// never read.
std::vector<float> UnpackC4(const std::vector<float>& blocked, const std::vector<int64_t>& dims) {
    const int64_t n = dims[0], c = dims[1], plane = dims[2] * dims[3], c4 = (c + 3) / 4;
    std::vector<float> out(static_cast<size_t>(n * c * plane), 0.0f);
    for (int64_t b = 0; b < n; ++b) {
        for (int64_t ch = 0; ch < c; ++ch) {
            for (int64_t p = 0; p < plane; ++p) {
                out[(b * c + ch) * plane + p] = blocked[((b * c4 + ch / 4) * plane + p) * 4 + ch % 4];
            }
        }
    }
    return out;
}

namespace {

// Row-major strides: {2, 3, 4} gives {12, 4, 1}. The loop condition tests i before decrementing
// it, so ranks 0 and 1 skip the body.
std::vector<int64_t> Strides(const std::vector<int64_t>& dims) {
    std::vector<int64_t> s(dims.size(), 1);
    for (size_t i = dims.size(); i-- > 1;) {
        s[i - 1] = s[i] * dims[i];
    }
    return s;
}

}  // namespace

std::vector<float> RefTranspose(const std::vector<float>& in, const std::vector<int64_t>& dims,
                                const std::vector<int64_t>& perm) {
    std::vector<int64_t> outDims(dims.size());
    for (size_t i = 0; i < dims.size(); ++i) {
        outDims[i] = dims[perm[i]];
    }
    const auto inStride = Strides(dims);
    const auto outStride = Strides(outDims);
    std::vector<float> out(in.size());
    // Splits each output index into coordinates and rebuilds the source index, with output axis i
    // reading input axis perm[i]. For dims {2, 3} and perm {1, 0}, output 1 has coordinates (0, 1)
    // and reads input 1 * 3 = 3. With a zero extent there are no elements, so the zero strides are
    // never divided by.
    for (size_t o = 0; o < out.size(); ++o) {
        int64_t rest = static_cast<int64_t>(o), src = 0;
        for (size_t i = 0; i < outDims.size(); ++i) {
            const int64_t coord = rest / outStride[i];
            rest %= outStride[i];
            src += coord * inStride[perm[i]];
        }
        out[o] = in[static_cast<size_t>(src)];
    }
    return out;
}

std::vector<float> RefConcat(const std::vector<std::vector<float>>& ins, const std::vector<std::vector<int64_t>>& dims,
                             int axis) {
    // The inputs have to agree on all axes but the joined one, whose extent is the sum over the
    // inputs. axis is used as an index and must not be negative.
    std::vector<int64_t> outDims = dims[0];
    outDims[axis] = 0;
    for (const auto& d : dims) {
        outDims[axis] += d[axis];
    }
    const auto outStride = Strides(outDims);
    int64_t total = 1;
    for (int64_t d : outDims) {
        total *= d;
    }
    std::vector<float> out(static_cast<size_t>(total));
    for (int64_t o = 0; o < total; ++o) {
        std::vector<int64_t> coord(outDims.size());
        int64_t rest = o;
        for (size_t i = 0; i < outDims.size(); ++i) {
            coord[i] = rest / outStride[i];
            rest %= outStride[i];
        }
        size_t j = 0;
        // Finds the input that holds this position and makes the coordinate local to it. With
        // extents 2 and 3, coordinate 4 becomes 2 in input 1. The search ends in range because the
        // coordinate is below the sum, and inputs of extent 0 are passed over.
        while (coord[axis] >= dims[j][axis]) {
            coord[axis] -= dims[j][axis];
            ++j;
        }
        const auto inStride = Strides(dims[j]);
        int64_t src = 0;
        for (size_t i = 0; i < coord.size(); ++i) {
            src += coord[i] * inStride[i];
        }
        out[static_cast<size_t>(o)] = ins[j][static_cast<size_t>(src)];
    }
    return out;
}

}  // namespace tessaloom::predict::test
