#pragma once
// Set-up the decode benchmarks share: a stand-in region detector, the
// single-code decode loop and synthetic frames.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/GreyImage.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/RegionDetector.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/Result.h"
#include "zxing/imageoperation/customcv/include/core.h"

namespace benchsupport {

// Stands in for the neural detector: reports one box of a frame of
// frameWidth x frameHeight as a region of the given label. The detection
// image is the frame, a centred crop or a centred padded canvas, so its
// origin lies at ((W - w) / 2, (H - h) / 2) of the frame.
class FixedRegionDetector : public zxing::RegionDetector {
public:
    FixedRegionDetector(int frameWidth, int frameHeight, float left, float top, float width, float height, float label)
        : frameWidth(frameWidth), frameHeight(frameHeight), left(left), top(top), width(width), height(height),
          label(label) {}
    zxing::RegionList detect(const zxing::SharedArray<char>&, int w, int h, int, bool) override {
        const float dx = static_cast<float>((frameWidth - w) / 2);
        const float dy = static_cast<float>((frameHeight - h) / 2);
        zxing::RegionList out(0);
        out->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(
            new zxing::MultiDetectorResult(left - dx, top - dy, width, height, left + width / 2 - dx,
                                           top + height / 2 - dy, 0.0f, 0.0f, 0.9f, label)));
        return out;
    }

private:
    int frameWidth, frameHeight;
    float left, top, width, height;
    float label;
};

// Decodes the frame through the single-code entry once per iteration (frame
// counts 0 to 29 in turn) and counts the iterations that read `text`; the
// count is also the "decoded" counter, per iteration.
inline int decodeSingleCodeLoop(benchmark::State& state, const std::shared_ptr<zxing::SmartArray<char>>& grey,
                                int width, int height, bool photo, int mask, const std::string& text) {
    int count = 0;
    int decoded = 0;
    for (auto _ : state) {
        zxing::Ref<zxing::ScanAlgDecodeOption> option(new zxing::ScanAlgDecodeOption(width, height, mask, false, photo));
        option->setFrameCount(count++ % 30);
        zxing::Ref<zxing::Result> r = zxing::DecodeMultiCodes::decodeSingleCode(grey, option);
        decoded += (!r.empty() && !r->getText().empty() && r->getText()->getText() == text) ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
    return decoded;
}

// Uneven light over a textured background with sensor-like noise from a
// fixed seed.
inline zovtest::GreyImage texturedBackground(int width, int height, uint32_t seed) {
    zovtest::GreyImage frame(width, height);
    uint32_t state = seed;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            state = state * 1664525u + 1013904223u;
            const int texture = ((i / 7 + j / 5) % 9 == 0) ? -25 : 0;
            frame.at(i, j) = static_cast<uint8_t>(110 + (90 * i) / width + (30 * j) / height + texture +
                                                  static_cast<int>(state >> 29));
        }
    }
    return frame;
}

// A diagonal ramp with noise, like a lit scene.
inline vyn::Mat_<unsigned char, 1> noisyRamp(int rows, int cols) {
    vyn::Mat_<unsigned char, 1> img(rows, cols);
    uint32_t s = 12345;
    for (int r = 0; r < img.rows; r++) {
        unsigned char* p = img.ptr(r);
        for (int c = 0; c < img.cols; c++) {
            s = s * 1664525u + 1013904223u;
            p[c] = static_cast<unsigned char>(((r + c) / 12 + (s >> 27)) & 0xFF);
        }
    }
    return img;
}

}  // namespace benchsupport
