// MatMul in every operand form: A as stored or transposed, B as K x N or
// N x K, B a constant or computed at run time; against a naive product.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_matmul_test {
namespace {

using test::ModelBuilder;
using test::RandomValues;

// The three extents differ, so an operand read with its sides swapped changes the result or its
// shape. The same random numbers serve as A in both forms: transposing reinterprets the buffer
// under another shape and does not reorder it, so the expected product differs between forms.
TEST(MatMulOps, EveryOperandForm) {
    const int m = 5, k = 6, n = 7;
    const auto a = RandomValues(m * k, 55);
    const auto bv = RandomValues(k * n, 56);
    for (bool transposeA : {false, true}) {
        for (bool transposeB : {false, true}) {
            for (bool constantB : {true, false}) {
                SCOPED_TRACE(std::string(transposeA ? "A^T" : "A") + (transposeB ? " B^T" : " B") +
                             (constantB ? " constant" : " computed"));
                // Stored forms: A is m x k or k x m, B is k x n or n x k.
                ModelBuilder b;
                b.NewSubGraph();
                const uint32_t x = b.AddInput(transposeA ? std::vector<int32_t>{k, m} : std::vector<int32_t>{m, k});
                const std::vector<int32_t> bDims = transposeB ? std::vector<int32_t>{n, k} : std::vector<int32_t>{k, n};
                // A constant B is stored in the model and is no session input, which is why the
                // input count checked below is 1 for it and 2 for a computed B.
                const uint32_t w = constantB ? b.AddConstant(bDims, bv) : b.AddInput(bDims);
                const uint32_t y = b.AddTensor();
                b.AddOp("mm", OpT_MatMul, {x, w}, {y}, 0, [=](flatbuffers::FlatBufferBuilder& fbb) {
                    return CreateMatMul(fbb, transposeA, transposeB).Union();
                });
                b.MarkOutput(y);
                const std::vector<uint8_t> model = b.Finish();
                Context ctx;
                ctx.threadNum = 2;
                ctx.cpuBindMode = 0;
                auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
                ASSERT_NE(session, nullptr);
                // Two runs on one session; a computed B changes between them.
                for (int run = 0; run < 2; ++run) {
                    std::vector<float> aData = a;
                    // On the second run a computed B is all 0.5, so every output in row i must
                    // become half the sum of A's row i. Results kept from the first run's B would
                    // fail here. For a constant B this vector is ignored.
                    std::vector<float> bData = run == 0 ? bv : std::vector<float>(bv.size(), 0.5f);
                    std::vector<Tensor*> inputs = session->GetInput();
                    ASSERT_EQ(inputs.size(), constantB ? 1u : 2u);
                    inputs[0]->SetData(aData.data());
                    if (!constantB) {
                        inputs[1]->SetData(bData.data());
                    }
                    ASSERT_EQ(session->Run(inputs), 0);
                    // `aData` and `bData` end with this pass of the loop, so the tensors let go of
                    // them first.
                    for (Tensor* t : inputs) {
                        t->SetData(nullptr);
                        delete t;
                    }
                    const std::vector<float>& bUsed = constantB ? bv : bData;
                    std::vector<Tensor*> outputs = session->GetOutput("mm");
                    ASSERT_EQ(outputs.size(), 1u);
                    // Whatever the stored forms, the result is m x n, here {5, 7}.
                    ASSERT_EQ(outputs[0]->GetDims(), (std::vector<int64_t>{m, n}));
                    const auto* got = static_cast<const float*>(outputs[0]->GetData());
                    for (int i = 0; i < m; ++i) {
                        for (int j = 0; j < n; ++j) {
                            double sum = 0;
                            for (int d = 0; d < k; ++d) {
                                // Picks element (i, d) of the effective A. For i = 2, d = 3 that
                                // is a[3 * 5 + 2] = a[17] when stored as k x m, and a[2 * 6 + 3] =
                                // a[15] when stored as m x k. B works alike with n: j = 4, d = 3
                                // reads 27 transposed and 25 plain.
                                const float av = transposeA ? a[d * m + i] : a[i * k + d];
                                const float bw = transposeB ? bUsed[j * k + d] : bUsed[d * n + j];
                                sum += static_cast<double>(av) * bw;
                            }
                            // Six products of magnitude at most 1 keep the sum within 6, so 1e-5
                            // allows some twenty float steps of rounding.
                            EXPECT_NEAR(got[i * n + j], sum, 1e-5) << "run " << run << " at " << i << "," << j;
                        }
                    }
                    delete outputs[0];
                }
            }
        }
    }
}

}  // namespace
}  // namespace kernels_matmul_test
}  // namespace tessaloom::predict
