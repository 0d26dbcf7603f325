// 8-bit max and average pooling through sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "predict/kernels/kernel_test_util.h"

namespace tessaloom::predict {
namespace kernels_pooling_uint8_test {
namespace {

using test::ModelBuilder;

// `ok` stays false when no session is made, when the run fails, or when the node does not give
// exactly one output.
struct QPoolRun {
    bool ok = false;
    std::vector<int64_t> dims;
    std::vector<uint8_t> values;
};

// Window, stride and padding are used for both axes and all four sides. `input` must hold c * h *
// w bytes. In the tests below `mode` 0 takes the maximum and 1 the average.
QPoolRun RunQuantPooling(const std::vector<uint8_t>& input, int c, int h, int w, int mode, bool global, int window,
                         int stride, int pad, int padMode, double inScale, int inZp, double outScale, int outZp) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t x = b.AddInput({1, c, h, w}, DataType_DT_UINT8);
    b.Current().tensors->at(x).quant = {{inScale, inZp, 8}};
    const uint32_t y = b.AddTensor(DataType_DT_UINT8);
    b.Current().tensors->at(y).quant = {{outScale, outZp, 8}};
    b.AddOp("pool", OpT_Pooling, {x}, {y}, 0, [=](flatbuffers::FlatBufferBuilder& fbb) {
        return CreatePooling(fbb, 0, static_cast<uint8_t>(mode), global, window, window, stride, stride,
                             static_cast<uint8_t>(padMode), pad, pad, pad, pad, 0)
            .Union();
    });
    // Has to follow AddOp, because back() is the node just added.
    b.Current().nodes->back().quantType = 1;
    b.MarkOutput(y);
    const std::vector<uint8_t> model = b.Finish();
    Context ctx;
    ctx.threadNum = 2;
    ctx.cpuBindMode = 0;
    QPoolRun r;
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    if (session == nullptr) {
        return r;
    }
    std::vector<Tensor*> inputs = session->GetInput();
    std::vector<uint8_t> data = input;
    inputs[0]->SetData(data.data());
    const int code = session->Run(inputs);
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    if (code != 0) {
        return r;
    }
    std::vector<Tensor*> outputs = session->GetOutput("pool");
    if (outputs.size() == 1) {
        r.ok = true;
        r.dims = outputs[0]->GetDims();
        const auto* v = static_cast<const uint8_t*>(outputs[0]->GetData());
        r.values.assign(v, v + outputs[0]->GetShapeSize());
    }
    for (Tensor* t : outputs) {
        delete t;
    }
    return r;
}

TEST(QuantisedPooling, MaxRescalesToTheOutputQuantisation) {
    const int c = 5, h = 6, w = 7;
    std::vector<uint8_t> in(c * h * w);
    std::mt19937 rng(5);
    for (auto& v : in) {
        // Keeps the low eight bits of each draw, so bytes cover the full range 0 to 255.
        v = static_cast<uint8_t>(rng());
    }
    const auto r = RunQuantPooling(in, c, h, w, 0, false, 3, 2, 1, 4, 0.1, 20, 0.15, 10);
    ASSERT_TRUE(r.ok);
    // Both expressions reduce to (size + 1) / 2, giving 3 rows for h = 6 and 4 columns for w = 7.
    const int oh = (h + 1 + 2 - 3 + 1) / 2, ow = (w + 1 + 2 - 3 + 1) / 2;
    ASSERT_EQ(r.dims, (std::vector<int64_t>{1, c, oh, ow}));
    for (int ch = 0; ch < c; ++ch) {
        for (int j = 0; j < oh; ++j) {
            for (int k = 0; k < ow; ++k) {
                // 0 is the smallest byte, so it is a sound start, and every window here covers at
                // least one pixel.
                float m = 0;
                for (int a = 0; a < 3; ++a) {
                    for (int bb = 0; bb < 3; ++bb) {
                        const int yy = j * 2 - 1 + a, xx = k * 2 - 1 + bb;
                        // Padding takes no part in the maximum. At j = 0 the rows are -1 to 1 and
                        // row -1 is skipped; at k = 3 the columns are 5 to 7 and column 7 is
                        // skipped.
                        if (yy >= 0 && yy < h && xx >= 0 && xx < w) {
                            m = std::max(m, static_cast<float>(in[(ch * h + yy) * w + xx]));
                        }
                    }
                }
                const float ratio = 0.1f / 0.15f;
                // A maximum of 200 becomes 0.667 * (200 - 20) + 10 = 130, while 0 becomes about
                // -3.3 and is clamped to 0.
                const int ref = static_cast<int>(std::clamp(std::round(ratio * (m - 20) + 10), 0.0f, 255.0f));
                ASSERT_EQ(r.values[(ch * oh + j) * ow + k], ref) << ch << "," << j << "," << k;
            }
        }
    }
}

TEST(QuantisedPooling, MaxWithDoubleScaleClampsAt255) {
    // Byte 200 at scale 0.2 is 40.0, which needs 400 at scale 0.1 and so saturates. One 2 x 2
    // window covers each channel, leaving four values.
    const std::vector<uint8_t> in(4 * 2 * 2, 200);
    const auto r = RunQuantPooling(in, 4, 2, 2, 0, false, 2, 2, 0, 2, 0.2, 0, 0.1, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.values, std::vector<uint8_t>(4, 255));
}

TEST(QuantisedPooling, MaxWithUnsupportedPadModeFails) {
    const std::vector<uint8_t> in(4 * 2 * 2, 1);
    // Pad mode 0 is refused for the maximum, though the average tests below run with it.
    EXPECT_FALSE(RunQuantPooling(in, 4, 2, 2, 0, false, 2, 2, 0, 0, 0.2, 0, 0.1, 0).ok);
}

TEST(QuantisedPooling, AverageOfALargeBrightWindowDoesNotWrap) {
    // The 400 pixels sum to 102000, more than 16 bits hold. A sum wrapped to 36464 would average
    // 91 instead of 255. The global flag makes the window the whole 20 x 20 plane, so the 1 passed
    // as window size has no effect.
    const std::vector<uint8_t> in(3 * 20 * 20, 255);
    const auto r = RunQuantPooling(in, 3, 20, 20, 1, true, 1, 1, 0, 0, 0.1, 0, 0.1, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.values, std::vector<uint8_t>(3, 255));
}

TEST(QuantisedPooling, AverageRoundsToNearestOverTheClippedWindow) {
    const int c = 6, h = 5, w = 5;
    std::vector<uint8_t> in(c * h * w);
    std::mt19937 rng(6);
    for (auto& v : in) {
        v = static_cast<uint8_t>(rng());
    }
    const auto r = RunQuantPooling(in, c, h, w, 1, false, 3, 2, 1, 0, 0.1, 0, 0.1, 0);
    ASSERT_TRUE(r.ok);
    // Output extents come from the result, so this test checks the values and not the shape.
    const int oh = r.dims[2], ow = r.dims[3];
    for (int ch = 0; ch < c; ++ch) {
        for (int j = 0; j < oh; ++j) {
            for (int k = 0; k < ow; ++k) {
                int sum = 0, g = 0;
                for (int a = 0; a < 3; ++a) {
                    for (int bb = 0; bb < 3; ++bb) {
                        const int yy = j * 2 - 1 + a, xx = k * 2 - 1 + bb;
                        if (yy >= 0 && yy < h && xx >= 0 && xx < w) {
                            sum += in[(ch * h + yy) * w + xx];
                            ++g;
                        }
                    }
                }
                // Only pixels inside the image count in `g`, and adding g / 2 rounds halves up: a
                // corner window with 4 pixels summing to 10 gives (2 + 10) / 4 = 3. A window
                // wholly outside the image is expected to give 0. Input and output share one
                // quantisation, so no rescaling enters.
                ASSERT_EQ(r.values[(ch * oh + j) * ow + k], g > 0 ? (g / 2 + sum) / g : 0);
            }
        }
    }
}

}  // namespace
}  // namespace kernels_pooling_uint8_test
}  // namespace tessaloom::predict
