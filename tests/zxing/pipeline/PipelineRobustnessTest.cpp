// Seeded randomized robustness runs through the engine's entries: arbitrary
// images, options and detector answers must never crash, hang or read
// outside a buffer, and must leave the process in a state in which a clean
// code still decodes. A failing case prints its seed; rerun it alone with
// the Replay test below (set kReplaySeed).

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PipelineDecodeSupport.h"
#include "support/Degrade.h"
#include "zxing/DecodeMultiCodes.h"

namespace pipeline_robustness_test {

using namespace zxing;
using namespace pipelinetest;

namespace {

// Small deterministic generator helpers (modulo arithmetic keeps the cases
// independent of the standard library's distributions).
class Rng {
public:
    // The output sequence of std::mt19937 is fixed by the C++ standard, so a seed gives the same
    // stream of raw values with every library. Adding, removing or reordering a draw shifts the
    // later values of that stream and changes what a known seed produces.
    explicit Rng(uint32_t seed) : gen_(seed) {}
    uint32_t next() { return gen_(); }
    // Needs hi >= lo, since hi - lo + 1 is the divisor and must not become zero. range(-3, 40) has
    // 44 possible values: a raw draw of 100 leaves 100 % 44 = 12 and returns -3 + 12 = 9.
    int range(int lo, int hi) {  // inclusive
        return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1));
    }
    // chance(30) holds for draws 0 to 29 out of 0 to 99, so 0 can never succeed and 100 always
    // does.
    bool chance(int percent) { return range(0, 99) < percent; }
    // Keeps the low 24 bits and divides by 2^24, which a double holds exactly. The result lies in
    // [0, 1) and never reaches 1.
    double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }
    double real(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // The vector must not be empty, because its size is the divisor. The reference points into the
    // vector, so it is valid only as long as the vector lives. An entry listed twice is drawn
    // twice as often, and the tables below use this as a weight.
    template <typename T>
    const T& pick(const std::vector<T>& v) { return v[next() % v.size()]; }

private:
    std::mt19937 gen_;
};

enum class Content { Uniform, Noise, Stripes, Checker, Gradient, QrFragment, LinearFragment, TwoCodes, WholeQr };
const char* contentName(Content c) {
    switch (c) {
        case Content::Uniform: return "uniform";
        case Content::Noise: return "noise";
        case Content::Stripes: return "stripes";
        case Content::Checker: return "checker";
        case Content::Gradient: return "gradient";
        case Content::QrFragment: return "qr-fragment";
        case Content::LinearFragment: return "linear-fragment";
        case Content::TwoCodes: return "two-codes";
        case Content::WholeQr: return "whole-qr";
    }
    return "?";
}

// Rendered symbols, made once.
struct Symbols {
    std::vector<GreyImage> qr;
    std::vector<GreyImage> linear;
};
const Symbols& symbols() {
    // The lambda runs on the first call only, and initialisation of a local static is thread-safe.
    // The images then live until the process ends, so references picked from these pools stay
    // valid in all cases.
    static const Symbols s = [] {
        Symbols out;
        out.qr.push_back(zovtest::renderSymbol(zovtest::Symbology::QrCode, "ROBUST-1", qrRenderOptions(3, 1)));
        out.qr.push_back(zovtest::renderSymbol(zovtest::Symbology::QrCode, "http://example.com/robust/2",
                                               qrRenderOptions(2, 4)));
        out.qr.push_back(zovtest::renderSymbol(zovtest::Symbology::QrCode, std::string(90, '7'), qrRenderOptions(2, 6)));
        zovtest::RenderOptions lin;
        lin.moduleSize = 2;
        lin.barHeight = 30;
        out.linear.push_back(zovtest::renderSymbol(zovtest::Symbology::Ean13, "400638133393", lin));
        out.linear.push_back(zovtest::renderSymbol(zovtest::Symbology::Code128, "ROBUST-128", lin));
        out.linear.push_back(zovtest::renderSymbol(zovtest::Symbology::Code39, "ROB39", lin));
        // ITF encodes digits in pairs, hence the even number of digits.
        out.linear.push_back(zovtest::renderSymbol(zovtest::Symbology::Itf, "12345678", lin));
        return out;
    }();
    return s;
}

// Takes a random rectangle of between a quarter and the whole of each side. The size is drawn
// first and then limits the position, which keeps every read inside src: with width 100 and w =
// 60, x may be 0 to 40. max(1, ...) keeps the crop non-empty for sources narrower than four
// pixels.
GreyImage cropOf(const GreyImage& src, Rng& rng) {
    const int w = rng.range(std::max(1, src.width / 4), src.width);
    const int h = rng.range(std::max(1, src.height / 4), src.height);
    const int x = rng.range(0, src.width - w);
    const int y = rng.range(0, src.height - h);
    GreyImage out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.at(i, j) = src.at(x + i, y + j);
    return out;
}

// A symbol (or part of one) scaled, maybe turned, pasted at a random place.
void pasteSymbol(GreyImage& canvas, const GreyImage& symbol, Rng& rng, bool whole) {
    GreyImage piece = whole ? symbol : cropOf(symbol, rng);
    double factor = rng.real(0.4, 2.5);
    // Largest factor at which the piece still fits both ways. For a 100x200 canvas and an 80x80
    // symbol it is min(1.25, 2.5) = 1.25, so a drawn factor of 2.0 is cut to 1.25 for a whole
    // symbol. Fragments keep the drawn factor and may outgrow the canvas.
    const double fit = std::min(double(canvas.width) / piece.width, double(canvas.height) / piece.height);
    if (whole) factor = std::min(factor, fit);
    piece = zovtest::scale(piece, factor);
    if (rng.chance(30)) piece = zovtest::rotate(piece, rng.real(-180, 180), 255);
    // The position may push up to about half of the piece over an edge: a 40 pixel piece on a 100
    // pixel canvas gets x from -20 to 80. max(0, ...) keeps the upper bound from falling below the
    // lower one when the piece is more than twice as wide as the canvas.
    const int x = rng.range(-piece.width / 2, std::max(0, canvas.width - piece.width / 2));
    const int y = rng.range(-piece.height / 2, std::max(0, canvas.height - piece.height / 2));
    // A whole symbol is moved back inside the canvas, while a fragment keeps its overhang and
    // relies on paste to clip it. The outer max must come last: if the piece is larger than the
    // canvas, the difference is negative and the position becomes 0.
    zovtest::paste(canvas, piece, whole ? std::max(0, std::min(x, canvas.width - piece.width)) : x,
                   whole ? std::max(0, std::min(y, canvas.height - piece.height)) : y);
}

GreyImage makeImage(Content content, int w, int h, Rng& rng) {
    // White is the ground for what is pasted below, unless a background frame replaces it.
    GreyImage img(w, h, 255);
    switch (content) {
        case Content::Uniform: {
            // The vector is a temporary that dies at the end of this statement, so the picked
            // value is copied here and not held by reference.
            const uint8_t v = static_cast<uint8_t>(rng.pick(std::vector<int>{0, 128, 255}));
            std::fill(img.pixels.begin(), img.pixels.end(), v);
            break;
        }
        case Content::Noise:
            for (auto& p : img.pixels) p = static_cast<uint8_t>(rng.next() & 0xFF);
            break;
        case Content::Stripes: {
            const bool vertical = rng.chance(50);
            const int along = vertical ? w : h;
            std::vector<uint8_t> line(static_cast<std::size_t>(along));
            // One line of alternating runs is built and then repeated over the other axis. The
            // inner min cuts the last run at the border: with 20 pixels and runs of 12 and 11, the
            // second fills 12 to 19 while pos moves on to 23 and ends the loop.
            int pos = 0;
            bool dark = rng.chance(50);
            while (pos < along) {
                const int run = rng.range(1, 12);
                for (int k = pos; k < std::min(along, pos + run); ++k) line[static_cast<std::size_t>(k)] = dark ? 0 : 255;
                pos += run;
                dark = !dark;
            }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) img.at(x, y) = line[static_cast<std::size_t>(vertical ? x : y)];
            break;
        }
        case Content::Checker: {
            const int cell = rng.range(1, 24);
            // The parity of the two cell indices picks the colour. With cell = 10, pixel (15, 3)
            // has indices 1 and 0, an odd sum, and is black.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) img.at(x, y) = ((x / cell + y / cell) & 1) ? 0 : 255;
            break;
        }
        case Content::Gradient: {
            // Horizontal, vertical or diagonal ramp. Each one starts at 0 and reaches exactly 255
            // at its far end: for w = 200, x = 199 gives 199 * 255 / 199 = 255. The max(1, ...)
            // divisors avoid a division by zero for a side of one pixel.
            const int kind = rng.range(0, 2);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int v = kind == 0 ? x * 255 / std::max(1, w - 1)
                                : kind == 1 ? y * 255 / std::max(1, h - 1)
                                            : (x + y) * 255 / std::max(1, w + h - 2);
                    img.at(x, y) = static_cast<uint8_t>(v);
                }
            break;
        }
        case Content::QrFragment:
        case Content::LinearFragment: {
            if (rng.chance(50)) img = backgroundFrame(w, h, static_cast<uint8_t>(rng.range(120, 230)));
            const auto& pool = content == Content::QrFragment ? symbols().qr : symbols().linear;
            // Each piece draws its own symbol, crop, scale and place, so pieces may cover each
            // other.
            const int pieces = rng.range(1, 4);
            for (int i = 0; i < pieces; ++i) pasteSymbol(img, rng.pick(pool), rng, false);
            break;
        }
        case Content::TwoCodes: {
            // Two codes overlapping by a random offset.
            const GreyImage& a = rng.pick(symbols().qr);
            const GreyImage& b = rng.chance(50) ? rng.pick(symbols().qr) : rng.pick(symbols().linear);
            // The first code starts inside the frame. If it is larger than the frame, max(0, ...)
            // puts it at 0 and it runs over the right or bottom edge.
            const int ax = rng.range(0, std::max(0, w - a.width));
            const int ay = rng.range(0, std::max(0, h - a.height));
            zovtest::paste(img, a, ax, ay);
            // The second code is placed relative to the first, up to half of the first one's size
            // either way. For a first code 100 wide at ax = 20, the left edge of the second falls
            // between -30 and 70.
            zovtest::paste(img, b, ax + rng.range(-a.width / 2, a.width / 2), ay + rng.range(-a.height / 2, a.height / 2));
            break;
        }
        case Content::WholeQr:
            img = backgroundFrame(w, h, static_cast<uint8_t>(rng.range(150, 230)));
            pasteSymbol(img, rng.pick(symbols().qr), rng, true);
            break;
    }
    // Applied after the switch, so any kind of content can get extra noise.
    if (rng.chance(15)) img = zovtest::addNoise(img, rng.real(2, 30), rng.next());
    return img;
}

// ---------------------------------------------------------------------------
// A detector with random answers.

float wildFloat(Rng& rng, float scale) {
    // Seven of the twelve draws give a special value, and the other five give an ordinary one from
    // -0.5 to 1.5 times scale, so -100 to 300 for a scale of 200. 3.0e38 is finite but close to
    // the float limit of about 3.4e38: adding half of it to itself already gives infinity.
    switch (rng.range(0, 11)) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return 3.0e38f;
        case 4: return -3.0e38f;
        case 5: return 0.0f;
        case 6: return static_cast<float>(rng.real(-1e9, 1e9));
        default: return static_cast<float>(rng.real(-0.5, 1.5) * scale);
    }
}

// Builds one region in one of two ways. A quarter of them draw each box field from wildFloat
// independently, and the rest use finite numbers around the frame so that many of them pass for
// real boxes and reach later stages.
Ref<MultiDetectorResult> randomRegion(Rng& rng, int w, int h) {
    const bool wild = rng.chance(25);
    float x, y, rw, rh, angle;
    if (wild) {
        x = wildFloat(rng, static_cast<float>(w));
        y = wildFloat(rng, static_cast<float>(h));
        rw = wildFloat(rng, static_cast<float>(w));
        rh = wildFloat(rng, static_cast<float>(h));
        angle = wildFloat(rng, 360.0f);
    } else {
        // Plausible to broken: partly or wholly outside, zero or negative sizes.
        x = static_cast<float>(rng.real(-0.5 * w, 1.2 * w));
        y = static_cast<float>(rng.real(-0.5 * h, 1.2 * h));
        // One in ten sizes comes from -50 to 1, which covers negative, zero and sub-pixel boxes.
        // The others reach 1.3 times the frame, so a box can be larger than the image it belongs
        // to.
        rw = static_cast<float>(rng.chance(10) ? rng.real(-50, 1) : rng.real(1, 1.3 * w));
        rh = static_cast<float>(rng.chance(10) ? rng.real(-50, 1) : rng.real(1, 1.3 * h));
        // The range goes past a full turn both ways, so code that expects angles within 360
        // degrees is exercised as well.
        angle = static_cast<float>(rng.chance(30) ? 0.0 : rng.real(-400, 400));
    }
    // The centre normally follows from the box, and a NaN or infinity in x or rw carries over into
    // it. Half of the wild regions draw it separately, so that centre and box contradict each
    // other.
    const float cx = wild && rng.chance(50) ? wildFloat(rng, static_cast<float>(w)) : x + rw / 2;
    const float cy = wild && rng.chance(50) ? wildFloat(rng, static_cast<float>(h)) : y + rh / 2;
    // Labels 1 and 5 appear twice and come up twice as often. NaN and 1e30 are here because
    // converting them to int is undefined behaviour in C++, so a label must be checked before it
    // is cast.
    static const std::vector<float> labels = {0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 5.0f, 6.0f, -1.0f,
                                              std::numeric_limits<float>::quiet_NaN(), 2.5f, 1e30f};
    const float label = rng.pick(labels);
    const float score = rng.chance(10) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(rng.real(-1, 2));
    // One argument comes from wildFloat even for a plausible region, so it can be NaN or infinite
    // in an otherwise ordinary box.
    return Ref<MultiDetectorResult>(new MultiDetectorResult(x, y, rw, rh, cx, cy, wildFloat(rng, 100.0f), angle, score, label));
}

class RandomDetector : public RegionDetector {
public:
    // The detector owns its generator, apart from the one that draws the image. Its answers depend
    // only on its seed, the frame sizes it is given and how many calls came before.
    explicit RandomDetector(uint32_t seed) : rng_(seed) {}
    int calls = 0;

    RegionList detect(const SharedArray<char>& grey, int width, int height, int, bool) override {
        ++calls;
        // The detector reads the image it is given, as a real one would.
        EXPECT_TRUE(grey);
        if (grey) {
            // The product is taken in 64 bits so that the check itself cannot overflow.
            EXPECT_GE(static_cast<int64_t>(grey->size()), static_cast<int64_t>(width) * height);
            unsigned sum = 0;
            // Touches every 97th byte up to the claimed size, 104 reads for a 100x100 image, so
            // that a memory checker sees a buffer that is too short or already freed.
            for (int i = 0; i < width * height; i += 97) sum += static_cast<unsigned char>((*grey)[i]);
            (void)sum;
        }
        // Of twenty equally likely modes, one throws, one returns no array, one returns a crowd of
        // 20 to 60 regions, and the other seventeen return 0 to 5.
        const int mode = rng_.range(0, 19);
        if (mode == 0) throw Exception("random detector failure");
        if (mode == 1) return RegionList();  // no array at all
        const int n = mode == 2 ? rng_.range(20, 60) : rng_.range(0, 5);
        // An array of length zero, unlike the missing array of mode 1. With n = 0 it is returned
        // as it is, so both forms of "nothing found" occur.
        RegionList out(0);
        for (int i = 0; i < n; ++i) {
            // A null entry among real ones: the caller has to check each element and not only the
            // list.
            if (rng_.chance(3)) out->values.push_back(Ref<MultiDetectorResult>());
            else out->values.push_back(randomRegion(rng_, width, height));
        }
        return out;
    }

private:
    Rng rng_;
};

// ---------------------------------------------------------------------------
// One case.

struct CaseSpec {
    // Everything here is derived from the seed by specFor, which is why the seed alone is enough
    // to rebuild a case.
    uint32_t seed = 0;
    int width = 0;
    int height = 0;
    Content content = Content::Uniform;
    bool multi = false;
    bool argb = false;
    bool photo = false;
    bool rotate90 = false;
    int frameCount = 0;
    int mask = ScanAlgDecodeOption::kAllFormats;
    bool detector = false;
};

std::string describe(const CaseSpec& c) {
    return "seed " + std::to_string(c.seed) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
           contentName(c.content) + (c.multi ? " multi" : " single") + (c.argb ? " argb" : " grey") +
           (c.photo ? " photo" : " camera") + (c.rotate90 ? " rot90" : "") + " frame " + std::to_string(c.frameCount) +
           " mask " + std::to_string(c.mask) + (c.detector ? " detector" : "");
}

CaseSpec specFor(uint32_t seed) {
    // Unsigned arithmetic wraps, and the multiplier is odd, so different seeds always give
    // different generator seeds. Seed 0 becomes 17 and seed 1 becomes 2654435778.
    Rng rng(seed * 2654435761u + 17u);
    CaseSpec c;
    c.seed = seed;
    // Out of a hundred draws, six give extreme shapes such as 30x2000, 64 give small frames and 30
    // give larger ones. No side is below 30, because the mismatch table further down expects a
    // side of 29 to be refused before decoding.
    const int sizeKind = rng.range(0, 99);
    if (sizeKind < 3) {
        c.width = 30;
        c.height = rng.chance(50) ? 30 : 2000;
    } else if (sizeKind < 6) {
        c.width = 2000;
        c.height = 30;
    } else if (sizeKind < 70) {
        c.width = rng.range(30, 260);
        c.height = rng.range(30, 260);
    } else {
        c.width = rng.range(200, 700);
        c.height = rng.range(150, 500);
    }
    // Twelve entries: fragments and overlapping codes are listed twice, so each of these three
    // kinds has a chance of 2 in 12 and the others 1 in 12.
    static const std::vector<Content> contents = {
        Content::Uniform,    Content::Noise,          Content::Stripes,  Content::Checker, Content::Gradient,
        Content::QrFragment, Content::QrFragment,     Content::LinearFragment, Content::LinearFragment,
        Content::TwoCodes,   Content::TwoCodes,       Content::WholeQr};
    c.content = rng.pick(contents);
    c.multi = rng.chance(35);
    c.argb = rng.chance(40);
    c.photo = rng.chance(50);
    c.rotate90 = rng.chance(30);
    c.frameCount = rng.range(-3, 40);
    // 8191 sets bits 0 to 12, and 1 << 13 is the first bit above them. The table mixes no format,
    // single formats, pairs and bits outside that range. In three cases out of ten a random 13-bit
    // mask is used instead.
    static const std::vector<int> masks = {0, 8191, 8191, 1 << 11, 1 << 5, (1 << 7) | (1 << 9), -1, 1 << 13, 16383};
    c.mask = rng.chance(70) ? rng.pick(masks) : rng.range(0, 8191);
    c.detector = rng.chance(45);
    return c;
}

bool finite(float v) { return std::isfinite(v); }

// Runs one case and checks the answer's shape.
void runCase(const CaseSpec& c) {
    SCOPED_TRACE(describe(c));
    // Seeded differently from specFor, so the pixels do not repeat the draws that chose the case.
    // The image is drawn first and the colour noise continues the same stream, so this order is
    // part of what a seed means.
    Rng rng(c.seed ^ 0x9E3779B9u);
    const GreyImage img = makeImage(c.content, c.width, c.height, rng);
    std::shared_ptr<RandomDetector> detector;
    // Stays null when the case has no detector, and the null pointer is handed to ScopedDetector
    // too. The guard is a named local so that it lasts until runCase returns, across the decode
    // call.
    if (c.detector) detector = std::make_shared<RandomDetector>(c.seed + 101);
    ScopedDetector scoped(detector);

    Ref<ScanAlgDecodeOption> option(new ScanAlgDecodeOption(c.width, c.height, c.mask, c.rotate90, c.photo));
    option->setFrameCount(c.frameCount);

    // Colour noise uses every bit of the packed words (alpha and sign too).
    std::shared_ptr<SmartArray<int>> colour = zovtest::toArgbSmartArray(img);
    if (c.content == Content::Noise)
        for (int i = 0; i < colour->size(); ++i) (*colour)[i] = static_cast<int>(rng.next());

    if (!c.multi) {
        Ref<Result> r = c.argb ? DecodeMultiCodes::decodeSingleCode(colour, option)
                               : DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(img), option);
        // Finding nothing is a valid answer for any input. The checks below apply only to what was
        // returned.
        if (r.empty()) return;
        // The null tests come first and short-circuit, since a result may carry no text object or
        // no point array.
        const bool text = !r->getText().empty() && !r->getText()->getText().empty();
        const bool located = !r->getResultPoints().empty() && r->getResultPoints().size() > 0;
        // Camera requests carry no text and format NONE: a zoom request, or
        // an exposure step (possibly 0) with the region it looked at.
        const bool request = !text && r->getBarcodeFormat() == BarcodeFormat::NONE &&
                             (r->isNeedZoom() || !r->getDetectArea().empty());
        EXPECT_TRUE(text || located || request)
            << "a result that says nothing: format " << r->getBarcodeFormat() << " zoom " << r->getZoomValue()
            << " exposure " << r->getExposureAdjustmentValue() << " points "
            << (r->getResultPoints().empty() ? -1 : r->getResultPoints().size());
        // Relies on NONE having a higher enum value than the formats a decoded text may carry.
        if (text) {
            EXPECT_LT(static_cast<int>(r->getBarcodeFormat()), static_cast<int>(BarcodeFormat::NONE));
        }
        if (request) {
            EXPECT_FALSE(c.photo) << "camera requests come from camera frames only";
            EXPECT_TRUE(finite(r->getZoomValue()));
            EXPECT_GE(r->getExposureAdjustmentValue(), -2);
            EXPECT_LE(r->getExposureAdjustmentValue(), 2);
        }
        if (!r->getResultPoints().empty()) {
            for (int i = 0; i < r->getResultPoints().size(); ++i) EXPECT_FALSE(r->getResultPoints()[i].empty());
        }
    } else {
        ArrayRef<Ref<Result>> all = c.argb ? DecodeMultiCodes::decodeMultiCode(colour, option)
                                           : DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(img), option);
        // The multi entry must leave the frame count at 1 whatever went in, be it -3 or 40. The
        // check stands before the early return so that it covers empty answers too.
        EXPECT_EQ(option->frameCount, 1);
        if (all.empty()) return;
        for (int i = 0; i < all.size(); ++i) {
            // ASSERT and not EXPECT, because the next lines dereference the element. It leaves
            // only runCase, so the calling test has to look at HasFatalFailure itself.
            ASSERT_FALSE(all[i].empty());
            ASSERT_FALSE(all[i]->getText().empty());
            EXPECT_FALSE(all[i]->getText()->getText().empty());
            EXPECT_LT(static_cast<int>(all[i]->getBarcodeFormat()), static_cast<int>(BarcodeFormat::NONE));
        }
    }
}

// The decode lock is free: another thread can take it.
bool decodeLockIsFree() {
    bool taken = false;
    // The attempt needs another thread: for a std::mutex, try_lock by the thread that already owns
    // it is undefined, and a recursive mutex would simply grant it. The helper also unlocks on its
    // own thread, as a mutex requires.
    std::thread t([&] {
        if (DecodeMultiCodes::decodeLock().try_lock()) {
            taken = true;
            DecodeMultiCodes::decodeLock().unlock();
        }
    });
    // join orders the helper's write to taken before the read below, so no atomic is needed.
    t.join();
    return taken;
}

// A clean QR Code in a photo and in a camera frame decodes with its text.
void expectCleanDecode() {
    // Covers three routes with one frame: grey photo, colour camera frame and the multi entry.
    // They run after the random cases, so a setting left behind by one of those shows up here as a
    // wrong or missing text.
    GreyImage frame = backgroundFrame(360, 300);
    const PlacedCode code = placeQr(frame, "CLEAN-AFTER-RANDOM", 4, 180, 150, 0.0, 2);
    EXPECT_EQ(textOf(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), photoOption(frame))), code.text);
    EXPECT_EQ(textOf(DecodeMultiCodes::decodeSingleCode(zovtest::toArgbSmartArray(frame), cameraOption(frame, 1))),
              code.text);
    ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(frame), photoOption(frame));
    ASSERT_FALSE(all.empty());
    // Exactly one result: the same code reported twice would fail too. Both assertions guard the
    // index below.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(textOf(all[0]), code.text);
}

class PipelineRobustness : public ::testing::TestWithParam<int> {
protected:
    // State is reset around each test but not between the cases of a block. Whatever one case
    // leaves behind is carried into the next, whereas the replay test starts its single case from
    // a reset state.
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// 12 blocks of 50 cases use seeds 0 to 599 without gaps or repeats: block 3, case 7 is seed 3 * 50
// + 7 = 157. Changing kCasesPerBlock changes which block a seed belongs to, but not what the seed
// produces.
constexpr int kBlocks = 12;
constexpr int kCasesPerBlock = 50;

// Random images, options and detector answers, then a clean decode: nothing
// the random run did may have broken the process-wide state or left the
// decode lock held.
TEST_P(PipelineRobustness, RandomRequestsNeverBreakTheEngine) {
    const int block = GetParam();
    for (int i = 0; i < kCasesPerBlock; ++i) {
        runCase(specFor(static_cast<uint32_t>(block * kCasesPerBlock + i)));
        // Ends the block after a failed ASSERT, which by itself has only left runCase.
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(decodeLockIsFree());
    expectCleanDecode();
}

// Names the instances Block0 to Block11. GoogleTest needs them to be unique and free of characters
// such as spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Seeds, PipelineRobustness, ::testing::Range(0, kBlocks),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });

// Reruns one seed alone (a failing case's seed from the trace).
TEST(PipelineRobustnessReplay, OneSeed) {
    constexpr int kReplaySeed = 0;
    resetProcessState();
    runCase(specFor(kReplaySeed));
    EXPECT_TRUE(decodeLockIsFree());
    resetProcessState();
}

// Buffers and options that do not describe each other are refused with an
// empty answer, never read past.
struct MismatchCase {
    const char* name;
    int width;
    int height;
    int bufferPixels;  // -1: no buffer
};

// Several rows pass a check that looks only at the product. -100 * -100 is 10000, exactly the
// buffer's length. 65536 * 65536 is 2^32, which is 0 in 32 bits, and INT_MAX * 2 wraps to -2, so
// both would seem to fit. under_30 has a buffer of the right length, 5800, and must be refused for
// its side alone. short_buffer lacks a single pixel.
const MismatchCase kMismatches[] = {
    {"no_buffer", 100, 100, -1},
    {"short_buffer", 100, 100, 100 * 100 - 1},
    {"empty_buffer", 100, 100, 0},
    {"negative_width", -100, 100, 10000},
    {"negative_both", -100, -100, 10000},
    {"zero_size", 0, 0, 10000},
    {"under_30", 29, 200, 29 * 200},
    {"product_overflows_int", 65536, 65536, 10000},
    {"int_max_width", INT_MAX, 2, 10000},
    {"int_min_height", 100, INT_MIN, 10000},
};

// Inherits only the state reset. Its tests use TEST_F and therefore have no parameter, so GetParam
// must not be called in them.
class MismatchedBuffer : public PipelineRobustness {};

TEST_F(MismatchedBuffer, EveryEntryRefusesWithAnEmptyAnswer) {
    for (const MismatchCase& mc : kMismatches) {
        // The three low bits select the entry: variant 5 is binary 101, meaning colour, single and
        // rotated. The photo flag is spread over the variants by variant % 3, true for 0, 3 and 6,
        // and is not combined with every other choice.
        for (int variant = 0; variant < 8; ++variant) {
            const bool argb = variant & 1;
            const bool multi = variant & 2;
            const bool rotate = variant & 4;
            SCOPED_TRACE(std::string(mc.name) + (argb ? " argb" : " grey") + (multi ? " multi" : " single") +
                         (rotate ? " rot90" : ""));
            Ref<ScanAlgDecodeOption> option(
                new ScanAlgDecodeOption(mc.width, mc.height, ScanAlgDecodeOption::kAllFormats, rotate, variant % 3 == 0));
            option->setFrameCount(1);
            // Both pointers stay null for bufferPixels = -1, which is the case without a buffer.
            std::shared_ptr<SmartArray<char>> grey;
            std::shared_ptr<SmartArray<int>> colour;
            if (mc.bufferPixels == 0) {
                // An array without storage (the only empty form there is).
                grey = std::make_shared<SmartArray<char>>();
                colour = std::make_shared<SmartArray<int>>();
            } else if (mc.bufferPixels > 0) {
                grey = makeSharedArray<char>(mc.bufferPixels);
                colour = makeSharedArray<int>(mc.bufferPixels);
            }
            if (multi) {
                ArrayRef<Ref<Result>> all = argb ? DecodeMultiCodes::decodeMultiCode(colour, option)
                                                 : DecodeMultiCodes::decodeMultiCode(grey, option);
                // Either no array or an array of length zero counts as a refusal.
                EXPECT_TRUE(all.empty() || all.size() == 0);
            } else {
                Ref<Result> r = argb ? DecodeMultiCodes::decodeSingleCode(colour, option)
                                     : DecodeMultiCodes::decodeSingleCode(grey, option);
                EXPECT_TRUE(r.empty());
            }
        }
    }
    // A refusal must not leave the lock held either, and a valid request must still work after all
    // the refused ones.
    EXPECT_TRUE(decodeLockIsFree());
    expectCleanDecode();
}

// A missing option is refused too.
TEST_F(MismatchedBuffer, MissingOptionGivesAnEmptyAnswer) {
    // The image itself is large enough to be accepted, so the missing option is the only ground
    // for refusal.
    GreyImage img(100, 100, 255);
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(img), Ref<ScanAlgDecodeOption>()).empty());
    EXPECT_TRUE(DecodeMultiCodes::decodeSingleCode(zovtest::toArgbSmartArray(img), Ref<ScanAlgDecodeOption>()).empty());
    ArrayRef<Ref<Result>> all = DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(img), Ref<ScanAlgDecodeOption>());
    EXPECT_TRUE(all.empty() || all.size() == 0);
    EXPECT_TRUE(decodeLockIsFree());
}

}  // namespace

}  // namespace pipeline_robustness_test
