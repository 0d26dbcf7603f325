/*
 * Measures how often PDF417 symbols are read as they turn through the full circle, on pictures
 * drawn from a seed. Each sample is rendered, scaled, turned, tilted, pasted into a textured scene
 * and then blurred, noised and compressed. It is decoded once in photo mode and, if asked, as six
 * camera frames with a fixed clock. The outcomes of one sample form a tally, which is added to
 * sums by turn, by module size and by both, printed at the end. The active region detector is
 * shared by the whole program, so a wrapper that disturbs its angles is put in before the first
 * decode and taken out after the last.
 */
#include "eval/Pdf417Angles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "eval/FrameClock.h"
#include "support/Degrade.h"
#include "support/HardScenes.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/RegionDetector.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/BarcodeFormat.h"
#include "zxing/common/Result.h"

namespace zoveval {

namespace {

using zovtest::GreyImage;
using zovtest::jpegRoundTrip;
using Rng = std::mt19937;

// Needs lo <= hi, as uniformInt does. Here hi itself is left out of the range, while uniformInt
// can return both of its ends.
double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
int uniformInt(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kAngleStep = 15;  // degrees; one sample per step lies anywhere inside it
// 360 / 15 = 24 steps. With three module sizes and the default two samples per step that makes 144
// samples, or 1008 decodes at seven each with camera mode.
constexpr int kSteps = 360 / kAngleStep;
constexpr int kModuleSizes[] = {2, 3, 4};  // nominal module widths in frame pixels

// A textured, unevenly lit table top.
GreyImage scene(Rng& rng) {
    GreyImage img(kFrameWidth, kFrameHeight);
    const int base = uniformInt(rng, 80, 160);
    // Brightness change over the full width and the full height; at pixel (0, 0) both add nothing.
    const double gx = uniform(rng, -50, 50), gy = uniform(rng, -40, 40);
    const int period = uniformInt(rng, 6, 14);
    uint32_t s = static_cast<uint32_t>(rng());
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Unsigned arithmetic wraps at 2^32, which this generator relies on. The top three
            // bits, 0 to 7, less 4 give a grain of -4 to 3 grey levels.
            s = s * 1664525u + 1013904223u;
            int v = base + static_cast<int>(gx * x / img.width + gy * y / img.height) + static_cast<int>(s >> 29) - 4;
            // Integer division cuts the picture into cells. Those whose column and row numbers add
            // up to a multiple of 7 are darker, which gives stepped diagonal stripes.
            if ((x / period + y / (period + 3)) % 7 == 0) v -= 18;
            img.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    return img;
}

// One picture with the text it must yield. The remaining fields only describe it in the failure
// line and take no part in judging a read.
struct Sample {
    GreyImage frame;
    std::string text;
    double angle = 0;   // degrees counter-clockwise as displayed
    double module = 0;  // before perspective
    int columns = 0, ecLevel = 0;
    double yaw = 0, pitch = 0;
};

// The order of the random draws is part of the result: one draw more or less changes every later
// sample from the same generator. Columns, correction level and module width are drawn once, and
// the text, greys and tilt again on each retry.
Sample makeSample(Rng& rng, double angle, int nominalModule) {
    Sample s;
    s.angle = angle;
    // A nominal 2 becomes 2.0 to 2.4 pixels, so modules seldom fall on whole pixels.
    s.module = nominalModule * uniform(rng, 1.0, 1.2);
    s.columns = uniformInt(rng, 2, 8);
    s.ecLevel = uniformInt(rng, 2, 5);
    std::string printable;
    // The 95 printable ASCII characters. The loop ends because '~' is 126, one below the largest
    // value of a signed char.
    for (char c = ' '; c <= '~'; ++c) printable.push_back(c);
    GreyImage sym;
    // Shorter texts until the turned, tilted symbol fits the frame.
    for (int maxLength = 30 * s.columns;; maxLength = std::max(8, maxLength * 2 / 3)) {
        s.text.clear();
        // The limit never falls below 8, so a text has at least 8 characters.
        const int n = uniformInt(rng, std::min(8, maxLength), maxLength);
        for (int i = 0; i < n; ++i)
            s.text.push_back(printable[static_cast<std::size_t>(uniformInt(rng, 0, static_cast<int>(printable.size()) - 1))]);
        zovtest::RenderOptions o;
        // Drawn with whole-pixel modules of 4 and then area-scaled by module / 4: a width of 2.2
        // gives the factor 0.55.
        o.moduleSize = 4;
        o.pdf417Columns = s.columns;
        o.pdf417EcLevel = s.ecLevel;
        o.dark = static_cast<uint8_t>(uniformInt(rng, 0, 50));
        o.light = static_cast<uint8_t>(uniformInt(rng, 200, 255));
        zovtest::RenderedSymbol r = zovtest::render(zovtest::Symbology::Pdf417, s.text, o);
        sym = zovtest::scale(r.image, s.module / 4.0, zovtest::ScaleFilter::Area);
        sym = zovtest::rotate(sym, angle, 255);
        s.yaw = uniform(rng, -12, 12);
        s.pitch = uniform(rng, -12, 12);
        sym = zovtest::tilt(sym, s.yaw, s.pitch, 3.0, 255);
        // The height test also keeps the range for the vertical position below from being empty.
        if (sym.width < kFrameWidth - 20 && sym.height < kFrameHeight - 20) break;
        // Ends the retries. With 2 columns the limit runs 60, 40, 26, 17, 11, 8; if the text of 8
        // characters still gives too large a picture, no shorter one is tried.
        if (maxLength == 8) throw std::runtime_error("PDF417 sample does not fit the frame");
    }
    // Aimed at: inside the frame's centre square, which camera frames
    // detect on, when it fits there.
    GreyImage frame = scene(rng);
    // 1080 * 6 / 5 = 1296, so the left edge is (1920 - 1296) / 2 = 312. A symbol up to 1296 wide
    // lies wholly between columns 312 and 1608; a wider one is centred, give or take 20 pixels.
    const int centreLeft = (kFrameWidth - kFrameHeight * 6 / 5) / 2;
    const int x = sym.width <= kFrameWidth - 2 * centreLeft
                      ? uniformInt(rng, centreLeft, kFrameWidth - centreLeft - sym.width)
                      : (kFrameWidth - sym.width) / 2 + uniformInt(rng, -20, 20);
    zovtest::paste(frame, sym, x, uniformInt(rng, 0, kFrameHeight - sym.height));
    // The upper limit grows with the module, from 0.75 at 2 pixels to 1.25 at 4, so that small
    // modules are not smeared away. Noise follows the blur, which would otherwise smooth it, and
    // JPEG comes last to act on both.
    frame = zovtest::gaussianBlur(frame, uniform(rng, 0.4, 0.25 + 0.25 * nominalModule));
    frame = zovtest::addNoise(frame, uniform(rng, 2, 8), static_cast<uint32_t>(rng()));
    s.frame = jpegRoundTrip(frame, uniformInt(rng, 65, 92));
    return s;
}

// The installed region detector with its PDF417 angles put off at random.
class RougherTurns : public zxing::RegionDetector {
public:
    // The seed makes the angle errors repeatable, provided the detections come in the same order,
    // since one generator serves all of them.
    RougherTurns(std::shared_ptr<zxing::RegionDetector> inner, double error, uint32_t seed)
        : inner(std::move(inner)), error(error), rng(seed) {}
    zxing::RegionList detect(const zxing::SharedArray<char>& grey, int width, int height, int multi,
                             bool third) override {
        zxing::RegionList found = inner->detect(grey, width, height, multi, third);
        // A new list, so the one from the inner detector is not altered. Entries keep their order,
        // and empty references are passed on as they are.
        zxing::RegionList out(0);
        for (int i = 0; !found.empty() && i < found.size(); ++i) {
            zxing::Ref<zxing::MultiDetectorResult> r = found[i];
            // Class 4 is PDF417. The result is rebuilt with the same box, centre, score and class,
            // and only its angle is shifted.
            if (!r.empty() && static_cast<int>(r->getReferenceBin()) == 4)
                r = new zxing::MultiDetectorResult(r->getRectLeftTopX(), r->getRectLeftTopY(), r->getRectWidth(),
                                                   r->getRectHeight(), r->getRotateRectCenterX(),
                                                   r->getRotateRectCenterY(), r->getRotateRectWidth(),
                                                   r->getRotateRectAngle() + static_cast<float>(uniform(rng, -error, error)),
                                                   r->getReferenceBinScore(), r->getReferenceBin());
            out->values.push_back(r);
        }
        return out;
    }

private:
    std::shared_ptr<zxing::RegionDetector> inner;
    double error;
    Rng rng;
};

// None and Wrong are kept apart because a wrong text is counted and reported on its own, not just
// as a miss.
enum class Outcome { None, Read, Wrong };

Outcome decodeOnce(const Sample& s, bool photo, int frameCount) {
    // Must live until the decode returns, as its destructor lets the clock run again.
    const FrameClock clock(photo, frameCount);
    zxing::Ref<zxing::ScanAlgDecodeOption> option(new zxing::ScanAlgDecodeOption(
        s.frame.width, s.frame.height, zxing::ScanAlgDecodeOption::kAllFormats, false, photo));
    option->setFrameCount(frameCount);
    zxing::Ref<zxing::Result> r = zxing::DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(s.frame), option);
    // Each level is tested before the next is followed; an empty text counts as nothing read, not
    // as a wrong read.
    if (r.empty() || r->getText().empty() || r->getText()->getText().empty()) return Outcome::None;
    // Only the text is compared. All formats are tried, so a false read in another symbology shows
    // up as Wrong.
    return r->getText()->getText() == s.text ? Outcome::Read : Outcome::Wrong;
}

// Serves both for a single sample, with samples set to 1, and for the sum over many.
struct Tally {
    int samples = 0;
    int photo = 0;
    int cameraAny = 0;     // read on at least one of frame counts 0-5
    int cameraFrames = 0;  // out of 6 per sample
    int plainFrames = 0;   // frame counts 0, 2, 4 (no secondPriority), out of 3 per sample
    // Filled for a single sample and used in its failure line; add leaves it out, since joined
    // strings would say nothing about a group.
    std::string frames;    // per frame count, 'r' read, '-' not
    void add(const Tally& o) {
        samples += o.samples;
        photo += o.photo;
        cameraAny += o.cameraAny;
        cameraFrames += o.cameraFrames;
        plainFrames += o.plainFrames;
    }
};

std::string pct(int n, int of) {
    // Avoids dividing by zero. The dash is padded to five characters, the width of "  58%" for 7
    // of 12, so that columns stay aligned.
    if (of == 0) return "    -";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4.0f%%", 100.0 * n / of);
    return buf;
}

// Camera frames are shares of 6 per sample and plain frames of 3. The column widths must match
// those in printHeader.
void printRow(const std::string& name, const Tally& t, bool camera) {
    std::printf("  %-14s %5d %7s", name.c_str(), t.samples, pct(t.photo, t.samples).c_str());
    if (camera)
        std::printf(" %10s %10s %10s", pct(t.cameraAny, t.samples).c_str(), pct(t.cameraFrames, 6 * t.samples).c_str(),
                    pct(t.plainFrames, 3 * t.samples).c_str());
    std::printf("\n");
}

void printHeader(const char* first, bool camera) {
    std::printf("  %-14s %5s %7s", first, "n", "photo");
    if (camera) std::printf(" %10s %10s %10s", "cam any", "cam frames", "cam plain");
    std::printf("\n");
}

}  // namespace

void runPdf417Angles(const Pdf417AngleOptions& opt) {
    std::map<int, Tally> byBand;    // 30-degree bands of the turn
    std::map<int, Tally> byModule;  // nominal module size
    std::map<std::pair<int, int>, Tally> byBandModule;
    int wrong = 0;
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<zxing::RegionDetector> detector = zxing::RegionDetector::active();
    // Without an active detector there are no angles to disturb, so the option then has no effect.
    const bool rougher = opt.turnError > 0.0 && detector;
    if (rougher) zxing::RegionDetector::setActive(std::make_shared<RougherTurns>(detector, opt.turnError, opt.seed));
    for (int module : kModuleSizes) {
        for (int step = 0; step < kSteps; ++step) {
            // Each step and module size has its own generator, so a larger perStep keeps the
            // earlier samples and adds new ones after them. Module 2 at step 3 mixes 15838 +
            // 314187 = 330025 into the seed.
            Rng rng(opt.seed ^ static_cast<uint32_t>(module * 7919 + step * 104729));
            for (int i = 0; i < opt.perStep; ++i) {
                // Step 3 covers 45 to 60 degrees.
                const double angle = step * kAngleStep + uniform(rng, 0, kAngleStep);
                const Sample s = makeSample(rng, angle, module);
                Tally t;
                t.samples = 1;
                std::vector<std::string> notes;
                const Outcome photo = decodeOnce(s, true, 0);
                t.photo = photo == Outcome::Read;
                if (photo == Outcome::Wrong) notes.push_back("WRONG photo");
                if (opt.camera) {
                    // Every camera decode sees the same picture; only the frame count, and with it
                    // the fixed clock, changes.
                    for (int count = 0; count < 6; ++count) {
                        const Outcome cam = decodeOnce(s, false, count);
                        t.frames.push_back(cam == Outcome::Read ? 'r' : '-');
                        if (cam == Outcome::Read) {
                            ++t.cameraFrames;
                            // Even counts are the plain frames, so a sample has three of them.
                            if (count % 2 == 0) ++t.plainFrames;
                        }
                        if (cam == Outcome::Wrong) notes.push_back("WRONG camera " + std::to_string(count));
                    }
                    t.cameraAny = t.cameraFrames > 0;
                }
                // There is one note per wrong read, so a single sample can add up to seven.
                wrong += static_cast<int>(notes.size());
                // Truncation gives the lower edge of the band: 100.5 becomes 100, then 3, then 90.
                // Each band holds two angle steps.
                const int band = static_cast<int>(angle) / 30 * 30;
                byBand[band].add(t);
                byModule[module].add(t);
                byBandModule[{band, module}].add(t);
                // Reads on the odd frame counts do not matter here: a sample whose photo and three
                // plain frames were read is not missed.
                const bool missed = !t.photo || (opt.camera && t.plainFrames < 3);
                // Wrong reads are printed even when failures are not listed.
                if (!notes.empty() || (opt.listFailures && missed)) {
                    std::printf("PDF417 angle %6.1f module %.2f (%d) columns %d ec %d yaw %5.1f pitch %5.1f: photo %s, "
                                "camera frames %d/6 plain %d/3 (%s)",
                                s.angle, s.module, module, s.columns, s.ecLevel, s.yaw, s.pitch,
                                t.photo ? "read" : "missed", t.cameraFrames, t.plainFrames, t.frames.c_str());
                    for (const std::string& n : notes) std::printf(" | %s", n.c_str());
                    std::printf("\n");
                }
                if (!opt.dumpDir.empty() && missed) {
                    char name[96];
                    // Whole degrees do not overlap between steps, so module, angle and index
                    // together give each sample its own file name.
                    std::snprintf(name, sizeof name, "/pdf417_m%d_a%03d_%d.pgm", module, static_cast<int>(angle), i);
                    zovtest::writePgm(s.frame, opt.dumpDir + name);
                }
            }
        }
    }
    // The rougher angles must end here, because the caller goes on to other sets that use the
    // active detector.
    if (rougher) zxing::RegionDetector::setActive(nullptr);
    // Covers making the samples as well as decoding them.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\nPDF417 at any angle: %d samples per %d-degree step and module size, seed %u, %dx%d frames, %.1f s\n",
                opt.perStep, kAngleStep, opt.seed, kFrameWidth, kFrameHeight, seconds);
    if (rougher) std::printf("The region detector's PDF417 angles put off by up to %.0f degrees\n", opt.turnError);
    else if (!detector) std::printf("No region detector\n");
    std::printf("(cam any: read on one of frame counts 0-5; cam frames: frames read of 0-5; cam plain: of 0, 2, 4,\n"
                "the frames without secondPriority)\n\nBy turn\n");
    printHeader("turn (deg)", opt.camera);
    Tally all;
    for (const auto& [band, t] : byBand) {
        printRow(std::to_string(band) + "-" + std::to_string(band + 30), t, opt.camera);
        // Each sample lies in exactly one band, so the bands add up to the whole set.
        all.add(t);
    }
    printRow("all", all, opt.camera);
    std::printf("\nBy module size (px)\n");
    printHeader("module", opt.camera);
    for (const auto& [module, t] : byModule)
        printRow(std::to_string(module) + "-" + std::to_string(module) + ".4", t, opt.camera);
    std::printf("\nPhoto mode / camera plain frames, by turn and module size\n  %-14s", "turn (deg)");
    for (int module : kModuleSizes) std::printf("   %d px photo/plain", module);
    std::printf("\n");
    for (const auto& [band, t] : byBand) {
        std::printf("  %-14s", (std::to_string(band) + "-" + std::to_string(band + 30)).c_str());
        for (int module : kModuleSizes) {
            // Looking up a missing pair inserts an empty tally, which pct shows as a dash.
            const Tally& c = byBandModule[{band, module}];
            std::printf("       %5s/%5s", pct(c.photo, c.samples).c_str(), pct(c.plainFrames, 3 * c.samples).c_str());
        }
        std::printf("\n");
    }
    std::printf("\nWrong reads: %d\n", wrong);
}

}  // namespace zoveval
