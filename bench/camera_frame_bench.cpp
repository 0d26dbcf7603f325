// The camera path per frame: the 864 x 864 centre of a camera frame, as the
// scanning screens hand it to the engine's single-code entry, with
//
// - one code of each class in a detected region of its class (QR Code, Data
//   Matrix, Aztec, PDF417, EAN-13), turned by a few degrees, softened, on a
//   textured background with sensor noise; and a PDF417 turned by 70
//   degrees whose region angle is 12 degrees off, as the orientation model
//   gives one now and then;
// - the same code with a false region of its class beside it, on the
//   background, scored above the code's own (the commonest false region: a
//   patch of texture taken for a code);
// - no code and no region.
//
// The region detector is a stand-in that reports those regions (its own
// cost, the same on every frame, is not included). Each benchmark runs two
// ways: "Ordinary" frames have even frame counts (0 to 28), the frames that
// keep the ladder's budget; "Session" frames cycle through counts 0 to 29,
// the mix a scanning session sends. The wall-clock digit that chooses the
// detection image cycles through 0 to 9 with each frame. The "decoded"
// counter is the share of frames that gave the code's text.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "support/Degrade.h"
#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/PipelineClock.h"
#include "zxing/RegionDetector.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/Result.h"

namespace {

using zovtest::GreyImage;
using zovtest::Symbology;

constexpr int kSide = 864;

struct Box {
    float left = 0, top = 0, width = 0, height = 0, angle = 0, score = 0, label = 0;
};

// Reports fixed boxes of the frame. The detection image is the frame, a
// centred crop or a centred padded canvas, so its origin lies at
// ((W - w) / 2, (H - h) / 2) of the frame.
class ScriptedRegions : public zxing::RegionDetector {
public:
    explicit ScriptedRegions(std::vector<Box> boxes) : boxes(std::move(boxes)) {}
    zxing::RegionList detect(const zxing::SharedArray<char>&, int w, int h, int, bool) override {
        const float dx = static_cast<float>((kSide - w) / 2);
        const float dy = static_cast<float>((kSide - h) / 2);
        zxing::RegionList out(0);
        for (const Box& b : boxes)
            out->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(new zxing::MultiDetectorResult(
                b.left - dx, b.top - dy, b.width, b.height, b.left + b.width / 2 - dx, b.top + b.height / 2 - dy,
                b.width, b.angle, b.score, b.label)));
        return out;
    }

private:
    std::vector<Box> boxes;
};

struct CodeCase {
    const char* name;
    Symbology symbology;
    const char* data;
    const char* text;
    float label;
    int module;
    double turn = 4.0;        // degrees counter-clockwise as displayed
    float angleError = 0.0f;  // added to the region's angle
};

const CodeCase kCodes[] = {
    {"QrCode", Symbology::QrCode, "https://zovscan.example/camera?frame=864", "https://zovscan.example/camera?frame=864",
     1.0f, 4},
    {"DataMatrix", Symbology::DataMatrix, "CAMERA FRAME DATA MATRIX 0123456789", "CAMERA FRAME DATA MATRIX 0123456789",
     3.0f, 5},
    {"Aztec", Symbology::Aztec, "CAMERA FRAME AZTEC 0123456789", "CAMERA FRAME AZTEC 0123456789", 2.0f, 5},
    {"Pdf417", Symbology::Pdf417, "CAMERA FRAME PDF417 0123456789", "CAMERA FRAME PDF417 0123456789", 4.0f, 3},
    {"Ean13", Symbology::Ean13, "590123412345", "5901234123457", 5.0f, 3},
    {"Pdf417Turned70", Symbology::Pdf417, "CAMERA FRAME PDF417 0123456789", "CAMERA FRAME PDF417 0123456789", 4.0f, 3,
     70.0, 12.0f},
};

struct Frame {
    std::shared_ptr<zxing::SmartArray<char>> grey;
    std::vector<Box> regions;
    std::string text;
};

// The code turned (by 4 degrees unless the case says otherwise), centred a
// little right of the middle; its region is its turned box with a small
// margin, at the code's angle (plus the case's error), so the region is
// turned back upright before it is read.
Frame makeFrame(const CodeCase* code, bool falseRegion) {
    GreyImage frame = benchsupport::texturedBackground(kSide, kSide, 864u);
    Frame f;
    if (code != nullptr) {
        zovtest::RenderOptions o;
        o.moduleSize = code->module;
        o.light = 235;
        if (code->symbology == Symbology::Ean13) o.barHeight = 30;
        if (code->symbology == Symbology::Pdf417) o.pdf417Columns = 4;
        const GreyImage symbol = zovtest::rotate(zovtest::renderSymbol(code->symbology, code->data, o), code->turn, 235);
        const int x = kSide / 2 + 40 - symbol.width / 2;
        const int y = kSide / 2 + 30 - symbol.height / 2;
        zovtest::paste(frame, symbol, x, y);
        f.regions.push_back(Box{static_cast<float>(x - 6), static_cast<float>(y - 6), static_cast<float>(symbol.width + 12),
                                static_cast<float>(symbol.height + 12),
                                static_cast<float>(-code->turn) + code->angleError, 0.9f, code->label});
        f.text = code->text;
        if (falseRegion) {
            // Above and left of the code, on the background; turned a little
            // as the orientation model may turn one.
            const Box& c = f.regions.back();
            const float w = std::min(c.width, 300.0f);
            const float h = std::min(c.height, 300.0f);
            f.regions.insert(f.regions.begin(), Box{std::max(4.0f, c.left - w - 20), std::max(4.0f, c.top - h / 2), w, h,
                                                    8.0f, 0.95f, code->label});
        }
    }
    f.grey = zovtest::toSmartArray(zovtest::addNoise(zovtest::gaussianBlur(frame, 0.7), 4.0, 17u));
    return f;
}

// Frame counts and clock digits cycle; the detector reports the frame's
// regions.
void run(benchmark::State& state, const Frame& f, bool ordinaryOnly) {
    zxing::RegionDetector::setActive(std::make_shared<ScriptedRegions>(f.regions));
    int n = 0;
    int decoded = 0;
    for (auto _ : state) {
        const int count = ordinaryOnly ? (2 * n) % 30 : n % 30;
        zxing::PipelineClock::setFixedTime(
            zxing::PipelineClock::TimePoint(std::chrono::milliseconds(1700000000000LL + n % 10)));
        ++n;
        zxing::Ref<zxing::ScanAlgDecodeOption> option(
            new zxing::ScanAlgDecodeOption(kSide, kSide, zxing::ScanAlgDecodeOption::kAllFormats, false, false));
        option->setFrameCount(count);
        zxing::Ref<zxing::Result> r = zxing::DecodeMultiCodes::decodeSingleCode(f.grey, option);
        decoded += (!f.text.empty() && !r.empty() && !r->getText().empty() && r->getText()->getText() == f.text) ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    zxing::PipelineClock::clearFixedTime();
    zxing::RegionDetector::setActive(nullptr);
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
}

// One frame per case, made on first use.
const Frame& frameFor(const CodeCase* code, bool falseRegion) {
    static std::map<std::pair<const CodeCase*, bool>, Frame> made;
    auto it = made.find({code, falseRegion});
    if (it == made.end()) it = made.emplace(std::make_pair(code, falseRegion), makeFrame(code, falseRegion)).first;
    return it->second;
}

void registerAll() {
    for (const bool ordinaryOnly : {true, false}) {
        const std::string frames = ordinaryOnly ? "Ordinary" : "Session";
        for (const CodeCase& c : kCodes) {
            for (const bool falseRegion : {false, true}) {
                const std::string name = "BM_Camera" + frames + "/" + c.name + (falseRegion ? "/FalseRegionBeside" : "/Alone");
                const CodeCase* code = &c;
                benchmark::RegisterBenchmark(name.c_str(), [code, falseRegion, ordinaryOnly](benchmark::State& state) {
                    run(state, frameFor(code, falseRegion), ordinaryOnly);
                })->Unit(benchmark::kMillisecond)->MinTime(1.0);
            }
        }
        const std::string none = "BM_Camera" + frames + "/NoCode";
        benchmark::RegisterBenchmark(none.c_str(), [ordinaryOnly](benchmark::State& state) {
            run(state, frameFor(nullptr, false), ordinaryOnly);
        })->Unit(benchmark::kMillisecond)->MinTime(1.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
