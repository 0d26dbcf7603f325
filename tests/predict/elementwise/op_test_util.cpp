/*
 * Builds what an operator test needs without a model: a serialized operator definition, tensors, a
 * thread context and the operator itself. Create ties these together by serializing the setup,
 * making a context, looking up the registered creator and calling it. It stops there; the caller
 * fills the tensors and calls Execute. PackC4 and UnpackC4 convert test data between the planar
 * and the blocked layout.
 */
#include "predict/elementwise/op_test_util.h"

#include <random>
#include <vector>

#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict::test {

// Nested objects are finished before the definition, because a FlatBuffers table cannot be built
// while another one is open. Tensor indices run on from inputs to outputs: two inputs and one
// output give {0, 1} and {2}.
OpDefHolder::OpDefHolder(const OpDefSetup& setup) {
    flatbuffers::Offset<void> attr = 0;
    if (setup.withAttr) {
        if (setup.attr) {
            attr = setup.attr(fbb_);
        } else {
            // A table without fields makes each getter return its schema default, which differs
            // from having no table at all.
            const auto start = fbb_.StartTable();
            attr = flatbuffers::Offset<void>(fbb_.EndTable(start));
        }
    }
    std::vector<uint32_t> in(static_cast<size_t>(setup.inputs));
    std::vector<uint32_t> out(static_cast<size_t>(setup.outputs));
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<uint32_t>(i);
    }
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<uint32_t>(in.size() + i);
    }
    const auto name = fbb_.CreateString(setup.name);
    const auto inIdx = fbb_.CreateVector(in);
    const auto outIdx = fbb_.CreateVector(out);
    fbb_.Finish(CreateOpDef(fbb_, name, setup.fmk, setup.withAttr ? setup.type : OpT_NONE, attr, inIdx, outIdx,
                            setup.quantType));
}

std::unique_ptr<Tensor> MakeFloat(const std::vector<int64_t>& dims, const std::vector<float>& values,
                                  Format format) {
    return MakeTensor<float>(DataType_DT_FLOAT, dims, values, format);
}

std::unique_ptr<Tensor> EmptyTensor(DataType type) {
    return std::make_unique<Tensor>(type, std::vector<int64_t>{}, Format_NCHW, nullptr);
}

InnerContext MakeContext(int threads) {
    // The static initializer sets up the thread pool once per process, before the first context is
    // made; later calls skip it.
    static const bool configured = [] {
        SetMaxWokerNum(0, 4);
        ConfigThreadPool(0, 0, 4);
        return true;
    }();
    (void)configured;
    Context ctx;
    ctx.threadNum = threads;
    ctx.cpuBindMode = 0;
    return InnerContext(ctx);
}

std::vector<float> PackC4(const std::vector<float>& nchw, const std::vector<int64_t>& dims) {
    const int64_t n = dims[0], c = dims[1], plane = dims[2] * dims[3], c4 = (c + 3) / 4;
    std::vector<float> out(static_cast<size_t>(n * c4 * 4 * plane), 0.0f);
    for (int64_t b = 0; b < n; ++b) {
        for (int64_t ch = 0; ch < c; ++ch) {
            for (int64_t p = 0; p < plane; ++p) {
                // Channels are stored in groups of four, with the four values of one position side
                // by side. With 5 channels and a plane of 4, channel 4 at position 3 lands at (1 *
                // 4 + 3) * 4 + 0 = 28. Unused lanes of the last group keep the zero fill.
                out[((b * c4 + ch / 4) * plane + p) * 4 + ch % 4] = nchw[(b * c + ch) * plane + p];
            }
        }
    }
    return out;
}

std::vector<float> UnpackC4(const std::vector<float>& blocked, const std::vector<int64_t>& dims) {
    const int64_t n = dims[0], c = dims[1], plane = dims[2] * dims[3], c4 = (c + 3) / 4;
    std::vector<float> out(static_cast<size_t>(n * c * plane), 0.0f);
    for (int64_t b = 0; b < n; ++b) {
        for (int64_t ch = 0; ch < c; ++ch) {
            for (int64_t p = 0; p < plane; ++p) {
                // The exact inverse of PackC4; padding lanes are not read.
                out[(b * c + ch) * plane + p] = blocked[((b * c4 + ch / 4) * plane + p) * 4 + ch % 4];
            }
        }
    }
    return out;
}

std::vector<float> RandomFloats(size_t n, float lo, float hi, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

// The pointers are borrowed, so the owning vector must outlive their use.
std::vector<Tensor*> Raw(const std::vector<std::unique_ptr<Tensor>>& tensors) {
    std::vector<Tensor*> raw;
    for (const auto& t : tensors) {
        raw.push_back(t.get());
    }
    return raw;
}

OpCreator CreatorOf(OpT type) {
    // Registration runs before the lookup on each call, so a test needs no set-up of its own.
    OpRegistry* registry = OpRegistry::GetInstance();
    registry->RegAllOps();
    return registry->GetOpCreator(OpDesc{CPU, type});
}

std::unique_ptr<OpBase> Create(OpT type, const OpDefSetup& setup, const std::vector<Tensor*>& inputs,
                               const std::vector<Tensor*>& outputs, int threads) {
    OpDefSetup s = setup;
    s.type = type;
    // An input count of 1 is taken as the untouched default and replaced by the list size; another
    // count is kept as set.
    if (s.inputs == 1 && inputs.size() != 1) {
        s.inputs = static_cast<int>(inputs.size());
    }
    // Operators may keep the definition and the context: both live to the end.
    static std::vector<std::unique_ptr<OpDefHolder>> holders;
    static std::vector<std::unique_ptr<InnerContext>> contexts;
    // Holding pointers keeps the addresses of earlier definitions and contexts stable when the
    // vectors grow.
    holders.push_back(std::make_unique<OpDefHolder>(s));
    contexts.push_back(std::make_unique<InnerContext>(MakeContext(threads)));
    const OpDefHolder& holder = *holders.back();
    const InnerContext& ctx = *contexts.back();
    OpCreator creator = CreatorOf(type);
    if (creator == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<OpBase>(creator(inputs, outputs, holder.def(), &ctx, OpDesc{CPU, type}));
}

}  // namespace tessaloom::predict::test
