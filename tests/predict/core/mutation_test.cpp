/*
 * Damages copies of a few valid model buffers and pushes them through session creation, a run, a
 * resize and a second run, to show that a broken model ends in an error code. One seeded generator
 * drives the whole test: Mutate draws its edits from it and Exercise draws the new input shapes
 * from it, so the order of calls decides which cases are seen. Exercise and RunOnce report
 * progress through counters, and the test ends by requiring minimum counts, since a run in which
 * nearly all buffers were refused at once would prove little.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "predict/src/session.h"
#include "predict/support/model_builder.h"
#include "predict/support/test_ops.h"

namespace tessaloom::predict {
namespace core_mutation_test {
namespace {

using test::ModelBuilder;

// Keeps the thousands of error lines of refused models out of the test log.
class QuietStdout {
public:
    QuietStdout() {
        // Text already buffered belongs to the log, so it goes out before descriptor 1 is pointed
        // elsewhere.
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        // If /dev/null cannot be opened, stdout stays as it is and the test runs on with a noisy
        // log.
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        // Flushed while descriptor 1 still leads to /dev/null; otherwise the buffered error lines
        // would appear in the log after the restore.
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }

private:
    int saved_;
};

// Returns finished, valid buffers that differ in layout, constants and sub-graph count, so that
// the same random edits hit different parts of the format.
std::vector<std::vector<uint8_t>> BaseModels() {
    std::vector<std::vector<uint8_t>> models;
    {
        // Constant, diamond, final layout conversion, two outputs.
        ModelBuilder b;
        b.NewSubGraph();
        const uint32_t in = b.AddInput({1, 3, 2, 2});
        const uint32_t w = b.AddConstant({1, 3, 2, 2}, std::vector<float>(12, 0.5f));
        const uint32_t t1 = b.AddTensor(), t2 = b.AddTensor(), t3 = b.AddTensor(), t4 = b.AddTensor();
        const uint32_t t5 = b.AddTensor();
        b.AddOp("a", test::kTestOpType, {in, w}, {t1});
        b.AddOp("b", test::kTestOpType, {t1}, {t2});
        b.AddOp("c", test::kTestOpType, {t1}, {t3}, 3);
        b.AddOp("d", test::kTestOpType, {t2, t3}, {t4});
        b.AddOp("nhwc", OpT_Nchw2Nhwc, {t4}, {t5});
        b.MarkOutput(t5);
        models.push_back(b.Finish());
    }
    {
        // Blocked graph input, a packed 4-bit constant, NHWC round trip.
        ModelBuilder b;
        b.NewSubGraph();
        // Five channels do not divide by four, so the blocked form has padding lanes that the
        // conversions must handle.
        const uint32_t in = b.AddInput({1, 5, 1, 3}, 0, 100);
        // Six 4-bit elements fill exactly the three bytes given.
        b.AddRawConstant({6}, 4, {0x21, 0x43, 0x65}, {test::QuantSpec{0.5, 3, 4}});
        const uint32_t t1 = b.AddTensor(), t2 = b.AddTensor(), t3 = b.AddTensor();
        b.AddOp("a", test::kTestOpType, {in}, {t1});
        b.AddOp("toNhwc", OpT_Nchw2Nhwc, {t1}, {t2});
        b.AddOp("toNchw", OpT_Nhwc2Nchw, {t2}, {t3});
        b.MarkOutput(t3);
        models.push_back(b.Finish());
    }
    {
        // Two sub-graphs, per-channel quantised bytes, a flat output.
        ModelBuilder b;
        b.NewSubGraph("first");
        const uint32_t in = b.AddInput({2, 3});
        const uint32_t t1 = b.AddTensor();
        b.AddOp("a", test::kTestOpType, {in}, {t1}, 3);
        b.MarkOutput(t1);
        b.NewSubGraph("second");
        const uint32_t w = b.AddConstant({1, 2, 2, 1}, {1, 2, 3, 4});
        b.AddRawConstant({2, 1, 1, 2}, 4, {130, 128, 1, 3}, {test::QuantSpec{0.5, 128, 8}, test::QuantSpec{2, 0, 8}});
        const uint32_t t2 = b.AddTensor(), t3 = b.AddTensor();
        b.AddOp("b", test::kTestOpType, {w}, {t2});
        b.AddOp("c", OpT_Nchw2Nhwc, {t2}, {t3});
        b.MarkOutput(t3);
        models.push_back(b.Finish());
    }
    return models;
}

// Applies one to three edits in place. Size is read again for each edit because an earlier cut may
// have shortened the buffer.
void Mutate(std::vector<uint8_t>& buf, std::mt19937& rng) {
    std::uniform_int_distribution<int> kindDist(0, 3);
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !buf.empty(); ++e) {
        const size_t size = buf.size();
        switch (kindDist(rng)) {
            case 0: {  // flipped byte
                // The mask lies between 1 and 255 and is never 0, so the byte is sure to change.
                buf[rng() % size] ^= static_cast<uint8_t>(1 + rng() % 255);
                break;
            }
            case 1: {  // cut length
                // The new length lies between 1 and size, so a cut never empties the buffer, and
                // now and then it leaves the length as it was.
                buf.resize(1 + rng() % size);
                break;
            }
            case 2: {  // patched offset or count
                if (size < 8) {
                    break;
                }
                // Picks an aligned 32-bit word that lies fully inside the buffer. With size 10 the
                // position is 0 or 4, and the last two bytes are left out.
                const size_t pos = (rng() % (size / 4)) * 4;
                static const uint32_t kValues[] = {0, 1, 2, 3, 4, 7, 8, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 999, 10001,
                                                   65536};
                // Half of the draws take a boundary value from the table; the others stay below
                // size + 16, which as an offset lands inside the buffer or just past its end.
                uint32_t value = rng() % 2 == 0 ? kValues[rng() % (sizeof kValues / sizeof kValues[0])]
                                                : static_cast<uint32_t>(rng() % (size + 16));
                std::memcpy(&buf[pos], &value, 4);
                break;
            }
            default: {  // small change of a 16-bit word (vtable entries)
                if (size < 4) {
                    break;
                }
                const size_t pos = (rng() % (size / 2)) * 2;
                uint16_t word;
                std::memcpy(&word, &buf[pos], 2);
                // Shifts the word by -4 to +4, where 0 leaves it unchanged. The sum wraps in 16
                // bits: a word of 2 with a draw of 0 becomes 65534.
                word = static_cast<uint16_t>(word + static_cast<uint16_t>(rng() % 9) - 4);
                std::memcpy(&buf[pos], &word, 2);
                break;
            }
        }
    }
}

// Runs the session once on zero inputs and reads every output.
void RunOnce(Session& session, int* ran) {
    // These tensors belong to the caller, so this function deletes them at the end on every path.
    std::vector<Tensor*> inputs = session.GetInput();
    std::vector<std::unique_ptr<char[]>> buffers;
    bool runnable = !inputs.empty();
    for (Tensor* t : inputs) {
        const size_t size = t->GetDataSize();
        // A mutated shape can claim a huge size. Inputs above 1 MiB get no buffer and the run is
        // skipped, which keeps memory use bounded.
        if (size > (1u << 20)) {
            runnable = false;
            continue;
        }
        // The empty parentheses zero the bytes, and the extra byte keeps the allocation non-empty
        // for a tensor of size 0.
        buffers.emplace_back(new char[size + 1]());
        t->SetData(buffers.back().get());
    }
    if (runnable) {
        const int ret = session.Run(inputs);
        // Failures may be negative or small positive codes; just a return of 0 counts as a run.
        EXPECT_LE(ret, 7);
        if (ret == 0) {
            ++*ran;
        }
        // Outputs are fetched after a failed run too, as that path must not crash either. The
        // returned tensors are deleted here.
        for (auto& entry : session.GetAllOutput()) {
            for (Tensor* t : entry.second) {
                delete t;
            }
        }
    }
    for (Tensor* t : inputs) {
        // The memory belongs to buffers, so the tensor lets go of it before it is deleted.
        t->SetData(nullptr);
        delete t;
    }
}

// Create, run, resize and run again; any outcome but a crash, a leak or a
// sanitizer report is fine.
void Exercise(const std::vector<uint8_t>& bytes, const Context& ctx, std::mt19937& rng, int* created, int* ran) {
    auto session = CreateSession(reinterpret_cast<const char*>(bytes.data()), bytes.size(), ctx);
    if (!session) {
        return;
    }
    ++*created;
    RunOnce(*session, ran);
    // A fresh set of input tensors that serves to carry new shapes into Resize; no data is
    // attached to it.
    std::vector<Tensor*> shapes = session->GetInput();
    for (Tensor* t : shapes) {
        std::vector<int64_t> dims = t->GetDims();
        if (!dims.empty()) {
            // One dimension becomes 0 to 5, so empty shapes occur as well: {1, 3, 2, 2} may turn
            // into {1, 0, 2, 2}.
            dims[rng() % dims.size()] = static_cast<int64_t>(rng() % 6);
        }
        t->SetDims(dims);
    }
    if (!shapes.empty() && session->Resize(shapes) == 0) {
        RunOnce(*session, ran);
    }
    for (Tensor* t : shapes) {
        delete t;
    }
}

TEST(MutationTest, MutatedModelsGiveOnlyErrorCodes) {
    test::RegisterTestOp();
    test::ReleaseBlockedOps();
    Context ctx;
    ctx.threadNum = 2;
    ctx.cpuBindMode = 0;
    // PREDICT_MUTATION_SEED and PREDICT_MUTATION_ROUNDS widen a local search.
    const char* seedText = std::getenv("PREDICT_MUTATION_SEED");
    const char* roundsText = std::getenv("PREDICT_MUTATION_ROUNDS");
    // The fixed default seed makes a failure repeatable. Exercising the base models draws from the
    // same generator, so changing them shifts the mutations that follow.
    std::mt19937 rng(seedText != nullptr ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20261214u);
    const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 5000;
    const auto bases = BaseModels();
    int created = 0, ran = 0, total = 0;
    {
        // Lives in its own block so that stdout is back before the closing checks and the summary
        // line are printed.
        QuietStdout quiet;
        for (const auto& base : bases) {
            // Separate counters keep the intact models out of the totals checked below. Each
            // intact model has to run at least once, or its mutations would start from something
            // already refused.
            int baseRuns = 0, baseCreated = 0;
            Exercise(base, ctx, rng, &baseCreated, &baseRuns);
            EXPECT_GE(baseRuns, 1);
        }
        for (int i = 0; i < rounds; ++i) {
            // Takes a copy, with the bases used in turn, so edits never pile up from one round to
            // the next.
            std::vector<uint8_t> buf = bases[static_cast<size_t>(i) % bases.size()];
            Mutate(buf, rng);
            Exercise(buf, ctx, rng, &created, &ran);
            ++total;
        }
    }
    // Enough buffers pass verification to reach graph building and runs.
    EXPECT_GT(created, 50) << created << " of " << total;
    // A session can add two runs, one before and one after the resize, so ran may exceed created.
    EXPECT_GT(ran, 20) << ran << " of " << total;
    std::printf("mutation: %d buffers, %d sessions, %d runs\n", total, created, ran);
}

}  // namespace
}  // namespace core_mutation_test
}  // namespace tessaloom::predict
