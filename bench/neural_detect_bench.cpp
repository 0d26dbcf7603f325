// The neural code-region detector on a 1080p frame: model files in a
// resource bundle, the runtime's sessions (one thread, as the detector
// creates them), the input reduction, the detection model, the box decoding
// and suppression, and the orientation model per region.
//
// BM_NeuralDetect1080pShippedModels runs the models of the resource bundle.
// BM_NeuralDetect1080p builds its own with the detector's shapes: a
// depthwise-separable backbone on the 320 x 320 grey input down to 5 x 5
// (about 80 M multiply-adds), box and score heads on the 20 x 20 level with
// five anchors per cell (2000 anchors), and a small orientation network on
// the 128 x 128 crop. Weights are seeded random;
// the score heads' biases choose how many candidates pass (range(0) = the
// number of classes whose scores pass everywhere: 0 gives no region, 1
// gives the 20 regions a class is limited to, each oriented).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "api/ScanUtil/ScanUtil.h"
#include "detect/neural/LoomixProcess.h"
#include "platform/Bundle.h"
#include "predict/support/model_builder.h"
#include "support/TempDir.h"

namespace {

using tessaloom::predict::test::ModelBuilder;
namespace pr = tessaloom::predict;

constexpr int kGrid = 20;
constexpr int kPerCell = 5;
constexpr int kAnchors = kGrid * kGrid * kPerCell;

class NetBuilder {
public:
    explicit NetBuilder(ModelBuilder& b) : b(b), rng(7) {}

    // 3 x 3 or 1 x 1 convolution with ReLU6 (act 3) or none (act 0).
    uint32_t conv(uint32_t x, int ic, int oc, int k, int stride, int act, const std::string& name,
                  float biasValue = 0.0f, const std::vector<float>* biases = nullptr) {
        const uint32_t w = b.AddConstant({oc, ic, k, k}, weights(static_cast<std::size_t>(oc) * ic * k * k, ic * k * k));
        const uint32_t bias = b.AddConstant({oc}, biases ? *biases : std::vector<float>(static_cast<std::size_t>(oc), biasValue));
        const uint32_t y = b.AddTensor();
        const int pad = k / 2;
        b.AddOp(name, pr::OpT_Conv2D, {x, w, bias}, {y}, 0, [=](flatbuffers::FlatBufferBuilder& fbb) {
            return pr::CreateConv2D(fbb, 0, 1, ic, oc, k, k, stride, stride, 0, pad, pad, pad, pad, 1, 1, true,
                                    static_cast<uint8_t>(act))
                .Union();
        });
        macs += static_cast<double>(oc) * ic * k * k * outSide(stride) * outSide(stride);
        return y;
    }

    uint32_t depthwise(uint32_t x, int c, int k, int stride, int pad, const std::string& name) {
        const uint32_t w = b.AddConstant({1, c, k, k}, weights(static_cast<std::size_t>(c) * k * k, k * k));
        const uint32_t bias = b.AddConstant({c}, std::vector<float>(static_cast<std::size_t>(c), 0.0f));
        const uint32_t y = b.AddTensor();
        b.AddOp(name, pr::OpT_DepthwiseConv2D, {x, w, bias}, {y}, 0, [=](flatbuffers::FlatBufferBuilder& fbb) {
            return pr::CreateDepthwiseConv2D(fbb, 0, c, 1, k, k, stride, stride, 0, pad, pad, pad, pad, 1, 1, true, 3)
                .Union();
        });
        macs += static_cast<double>(c) * k * k * outSide(stride) * outSide(stride);
        return y;
    }

    // Depthwise 3 x 3 then pointwise.
    uint32_t block(uint32_t x, int ic, int oc, int stride, const std::string& name) {
        const uint32_t d = depthwise(x, ic, 3, stride, 1, name + "/dw");
        side = (side + stride - 1) / stride;
        return conv(d, ic, oc, 1, 1, 3, name + "/pw");
    }

    int side = 0;
    double macs = 0;
    float scale = 1.0f;  // of the random weights

private:
    int outSide(int stride) const { return (side + stride - 1) / stride; }

    std::vector<float> weights(std::size_t n, int fanIn) {
        std::normal_distribution<float> d(0.0f, scale / static_cast<float>(std::sqrt(fanIn)));
        std::vector<float> v(n);
        for (float& x : v) x = d(rng);
        return v;
    }

    ModelBuilder& b;
    std::mt19937 rng;
};

// The head offered under `name`, turned to anchor order by a final layout node.
void anchorOrder(ModelBuilder& b, uint32_t head, const std::string& name) {
    const uint32_t out = b.AddTensor();
    b.AddOp(name + "/to_anchor_order", pr::OpT_Nchw2Nhwc, {head}, {out});
    b.MarkOutput(out);
}

std::vector<uint8_t> detectionModel(int passingClasses, double* macs) {
    ModelBuilder b;
    b.NewSubGraph();
    NetBuilder n(b);
    uint32_t x = b.AddInput({1, 1, 320, 320});
    n.side = 320;
    x = n.conv(x, 1, 16, 3, 2, 3, "stem");
    n.side = 160;
    x = n.block(x, 16, 32, 1, "b1");
    x = n.block(x, 32, 32, 2, "b2");   // 80
    x = n.block(x, 32, 48, 1, "b3");
    x = n.block(x, 48, 64, 2, "b4");   // 40
    x = n.block(x, 64, 64, 1, "b5");
    x = n.block(x, 64, 128, 2, "b6");  // 20
    for (int i = 0; i < 4; ++i) x = n.block(x, 128, 128, 1, "b7_" + std::to_string(i));
    // Heads at 20 x 20: five anchors per cell, 4 deltas and 6 scores each.
    anchorOrder(b, n.conv(x, 128, kPerCell * 4, 1, 1, 0, "Squeeze", 0.0f), "Squeeze");
    std::vector<float> scoreBias(kPerCell * 6, -4.0f);
    for (int c = 0; c < passingClasses; ++c) scoreBias[static_cast<std::size_t>(c + 1)] = 4.0f;  // slot 0, class c + 1
    // Scores are the biases plus small terms: weights scaled down.
    n.scale = 0.01f;
    anchorOrder(b, n.conv(x, 128, kPerCell * 6, 1, 1, 3, "convert_scores", 0.0f, &scoreBias), "convert_scores");
    n.scale = 1.0f;
    // The deeper levels of the backbone, as an SSD has them.
    uint32_t y = n.block(x, 128, 256, 2, "b8");  // 10
    y = n.block(y, 256, 256, 1, "b9");
    y = n.block(y, 256, 256, 2, "b10");  // 5
    const uint32_t deep = n.conv(y, 256, 24, 1, 1, 0, "deep_head");
    b.MarkOutput(deep);
    *macs = n.macs;
    return b.Finish();
}

std::vector<uint8_t> angleModel(double* macs) {
    ModelBuilder b;
    b.NewSubGraph();
    NetBuilder n(b);
    uint32_t x = b.AddInput({1, 1, 128, 128});
    n.side = 128;
    x = n.conv(x, 1, 16, 3, 2, 3, "stem");
    n.side = 64;
    x = n.block(x, 16, 24, 2, "a1");   // 32
    x = n.block(x, 24, 48, 2, "a2");   // 16
    x = n.block(x, 48, 96, 2, "a3");   // 8
    x = n.block(x, 96, 128, 2, "a4");  // 4
    x = n.depthwise(x, 128, 4, 1, 0, "pool");  // 1
    n.side = 1;
    const uint32_t out = n.conv(x, 128, 2, 1, 1, 0, "mobilenetv3_small/Tanh");
    b.MarkOutput(out);
    *macs = n.macs;
    return b.Finish();
}

std::vector<char> anchorFile() {
    std::vector<float> v;
    const float sizes[kPerCell][2] = {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.35f, 0.35f}, {0.1f, 0.3f}, {0.3f, 0.1f}};
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
            for (int k = 0; k < kPerCell; ++k) {
                v.push_back((static_cast<float>(i) + 0.5f) / kGrid);
                v.push_back((static_cast<float>(j) + 0.5f) / kGrid);
                v.push_back(sizes[k][0]);
                v.push_back(sizes[k][1]);
            }
    std::vector<char> bytes(v.size() * 4);
    std::memcpy(bytes.data(), v.data(), bytes.size());  // little-endian host
    return bytes;
}

template <typename T>
void writeFile(const std::string& path, const std::vector<T>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 1920 x 1080 frame: grey gradient with dark blocks.
zxing::SharedArray<char> frame1080p() {
    auto grey = zxing::makeSharedArray<char>(1920 * 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            const bool block = ((x / 40) + (y / 40)) % 7 == 0;
            (*grey)[y * 1920 + x] = static_cast<char>(block ? 20 : 120 + (x + y) % 100);
        }
    return grey;
}

void BM_NeuralDetect1080p(benchmark::State& state) {
    const int passing = static_cast<int>(state.range(0));
    zovtest::TempDir bundle("zov_neural_bench");
    double detectMacs = 0;
    double angleMacs = 0;
    writeFile(bundle.file("detect.qx"), detectionModel(passing, &detectMacs));
    writeFile(bundle.file("angle.qx"), angleModel(&angleMacs));
    writeFile(bundle.file("anchors.bin"), anchorFile());
    platform::Bundle::setResourceBundlePath(bundle.path());
    ScanUtil::clearCachedBundle();
    zxing::LoomixProcess::clearAll();

    const zxing::SharedArray<char> grey = frame1080p();
    // The first call loads the files and creates the sessions.
    zxing::SharedArray<float> records = zxing::LoomixProcess::multiBarcodeDetect(grey, 1080, 1920, 0, false);
    if (!zxing::LoomixProcess::hasDetectSession() || !zxing::LoomixProcess::hasAngleSession()) {
        state.SkipWithError("the models did not load");
        return;
    }
    for (auto _ : state) {
        records = zxing::LoomixProcess::multiBarcodeDetect(grey, 1080, 1920, 0, false);
        benchmark::DoNotOptimize(records.get());
    }
    state.counters["regions"] = records ? static_cast<double>(records->size() / 10) : 0.0;
    state.counters["detect_MMAC"] = detectMacs / 1e6;
    state.counters["angle_MMAC"] = angleMacs / 1e6;
    zxing::LoomixProcess::clearAll();
    platform::Bundle::setResourceBundlePath("");
    ScanUtil::clearCachedBundle();
}
BENCHMARK(BM_NeuralDetect1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 1920 x 1080 frame with eight code-like patches on a mid-grey ground:
// six grids of random modules, two of random bars, each on a white label.
zxing::SharedArray<char> frameWithCodes1080p() {
    auto grey = zxing::makeSharedArray<char>(1920 * 1080);
    for (int i = 0; i < 1920 * 1080; ++i) (*grey)[i] = static_cast<char>(150);
    std::mt19937 rng(11);
    auto fill = [&](int x0, int y0, int w, int h, int v) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) (*grey)[y * 1920 + x] = static_cast<char>(v);
    };
    for (int k = 0; k < 8; ++k) {
        const int x0 = 60 + (k % 4) * 460;
        const int y0 = 80 + (k / 4) * 500;
        fill(x0, y0, 360, 360, 240);
        if (k < 6) {
            const int module = 9 + k;
            const int n = 280 / module;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    if (rng() % 2) fill(x0 + 40 + c * module, y0 + 40 + r * module, module, module, 20);
        } else {
            for (int x = x0 + 40; x < x0 + 320;) {
                const int w = 3 + static_cast<int>(rng() % 9);
                if (rng() % 2) fill(x, y0 + 100, std::min(w, x0 + 320 - x), 160, 20);
                x += w;
            }
        }
    }
    return grey;
}

// The models shipped in the resource bundle, on a frame with codes.
void BM_NeuralDetect1080pShippedModels(benchmark::State& state) {
    const std::string bundle = std::string(ZOV_RESOURCES_DIR) + "/QuorvelFrameWorkBundle.bundle";
    platform::Bundle::setResourceBundlePath(bundle);
    ScanUtil::clearCachedBundle();
    zxing::LoomixProcess::clearAll();
    const zxing::SharedArray<char> grey = frameWithCodes1080p();
    zxing::SharedArray<float> records = zxing::LoomixProcess::multiBarcodeDetect(grey, 1080, 1920, 0, false);
    if (!zxing::LoomixProcess::hasDetectSession() || !zxing::LoomixProcess::hasAngleSession()) {
        state.SkipWithError("the bundle holds no models");
    } else {
        for (auto _ : state) {
            records = zxing::LoomixProcess::multiBarcodeDetect(grey, 1080, 1920, 0, false);
            benchmark::DoNotOptimize(records.get());
        }
        state.counters["regions"] = records ? static_cast<double>(records->size() / 10) : 0.0;
    }
    zxing::LoomixProcess::clearAll();
    platform::Bundle::setResourceBundlePath("");
    ScanUtil::clearCachedBundle();
}
BENCHMARK(BM_NeuralDetect1080pShippedModels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
