// zovscan_eval: decode rates of the engine on generated, degraded symbols
// and, when a folder of real photos is at hand, on those.
//
// Synthetic sets: QR Code versions 1 to 10, the nine one-dimensional
// symbologies, Aztec of four sizes, eight Data Matrix sizes and PDF417, drawn by Zint with seeded
// random contents, sized, turned, tilted, blurred, noised, washed out or unevenly lit, and placed in
// 640 x 480 or 1920 x 1080 frames. Every sample goes through the engine's
// single-code entry in photo mode and in camera mode at frame counts 0 to 5.
// The tables give the share of samples read with the right text, per
// symbology and degradation, and count the wrong reads (a text other than
// the one encoded).
//
// Hard scenes: "Dense QR" (phone photos of QR Codes of versions 20 to 40 with
// curl, perspective, blur and JPEG; single-code photo mode) and "Sheets"
// (12-megapixel photos of printed sheets of 20 to 60 small QR Codes;
// multi-code photo mode), with the share read and the time per photo.
//
// PDF417 at any angle (Pdf417Angles.cpp): PDF417 symbols turned by 0 to 360
// degrees in 1920 x 1080 scenes, with modules of 2 to 4 pixels, by turn and
// module size. Part of every synthetic run; `--only "PDF417 angles"` runs
// it alone, `--angle-samples N` sets its samples per 15-degree step and
// `--turn-error DEG` puts the region detector's PDF417 angles off by up to
// DEG degrees either way.
//
// Real photos: when ZOVSCAN_EVAL_DIR names a folder with truth.tsv (file,
// TAB, format, TAB, text per line), every listed picture is decoded through
// the public entry ZovBitMap::bitMapForImage (photo mode, every format).
//
// Usage: zovscan_eval [--samples N] [--seed S] [--only NAME] [--list-failures]
//                     [--no-synthetic] [--no-camera] [--dump-failures DIR]
//                     [--mask M]   (format mask of the synthetic decodes, default 8191)
//                     [--angle-samples N] [--turn-error DEG]
//                     [--oracle-regions]  (a stand-in detector reports each
//                     sample's true region, as the region detector will)
//                     [--dense N] [--sheets N]  (photos of the hard scenes,
//                     default 40 and 8; 0 leaves a set out)
//                     --only "Dense QR" or --only Sheets runs that set alone
//                     [--analyse]  (where dense QR Codes fail: the detector's
//                     region, and plain readings at full and reduced sizes)

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api/ZovBitMap.h"
#include "api/ZovScanOptions.h"
#include "eval/FrameClock.h"
#include "eval/Pdf417Angles.h"
#include "detect/neural/LoomixProcess.h"
#include "platform/Image.h"
#include "support/Degrade.h"
#include "support/HardScenes.h"
#include "support/SymbolRenderer.h"
#include "support/UpcEanDigits.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DecodeProcessor.h"
#include "zxing/MultiFormatReader.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/imageoperation/EnlargedCopy.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/RegionDetector.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/BarcodeFormat.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/Result.h"

namespace {

using zovtest::GreyImage;
using zovtest::Symbology;

// ---------------------------------------------------------------------------
// What is generated

struct SetKind {
    std::string name;
    Symbology symbology;
    int qrVersion = 0;  // QR Code only
    int aztecSize = 0;  // Aztec only: Zint's size, 1-4 compact, 5-36 full range
    int dataMatrixSize = 0;  // Data Matrix only: Zint's size option 1..30
};

std::vector<SetKind> allSets() {
    std::vector<SetKind> sets;
    for (int v = 1; v <= 10; ++v) sets.push_back({"QR v" + std::to_string(v), Symbology::QrCode, v});
    for (Symbology s : {Symbology::Ean13, Symbology::Ean8, Symbology::UpcA, Symbology::UpcE, Symbology::Code128,
                        Symbology::Code39, Symbology::Code93, Symbology::Codabar, Symbology::Itf})
        sets.push_back({zovtest::symbologyName(s), s, 0});
    for (int size : {1, 4, 8, 14}) sets.push_back({"Aztec " + std::to_string(size), Symbology::Aztec, 0, size});
    for (auto [size, name] : {std::pair{1, "DM 10x10"}, {4, "DM 16x16"}, {8, "DM 24x24"}, {10, "DM 32x32"},
                              {14, "DM 48x48"}, {17, "DM 72x72"}, {27, "DM 12x26"}, {30, "DM 16x48"}})
        sets.push_back({name, Symbology::DataMatrix, 0, 0, size});
    sets.push_back({"PDF417", Symbology::Pdf417, 0});
    return sets;
}

enum class Degradation { Clean, Small, Rotation, Perspective, Blur, Noise, LowContrast, UnevenLight };
constexpr std::array<Degradation, 8> kDegradations = {
    Degradation::Clean, Degradation::Small,       Degradation::Rotation,    Degradation::Perspective,
    Degradation::Blur,  Degradation::Noise,       Degradation::LowContrast, Degradation::UnevenLight,
};

const char* degradationName(Degradation d) {
    switch (d) {
        case Degradation::Clean: return "clean";
        case Degradation::Small: return "small";
        case Degradation::Rotation: return "rotate";
        case Degradation::Perspective: return "tilt";
        case Degradation::Blur: return "blur";
        case Degradation::Noise: return "noise";
        case Degradation::LowContrast: return "lowcon";
        case Degradation::UnevenLight: return "uneven";
    }
    return "?";
}

using Rng = std::mt19937;

double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
int uniformInt(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string randomDigits(Rng& rng, int n, char firstMin = '0') {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((i == 0 ? firstMin : '0') + uniformInt(rng, 0, '9' - (i == 0 ? firstMin : '0'))));
    return s;
}

std::string randomFrom(Rng& rng, const std::string& alphabet, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(alphabet[static_cast<std::size_t>(uniformInt(rng, 0, static_cast<int>(alphabet.size()) - 1))]);
    return s;
}

using zovtest::upcEanCheckDigit;
using zovtest::upceExpanded;

// QR Code byte capacity at level M, versions 1 to 10.
constexpr int kQrBytesM[11] = {0, 14, 26, 42, 62, 84, 106, 122, 152, 180, 213};

struct Content {
    std::string data;  // what Zint is given
    std::string text;  // what a reader reports
};

Content randomContent(const SetKind& k, Rng& rng) {
    const std::string upperAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    switch (k.symbology) {
        case Symbology::QrCode: {
            const int n = std::max(1, kQrBytesM[k.qrVersion] * 3 / 4);
            const std::string printable =
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 :/.-_?=&";
            const std::string t = randomFrom(rng, printable, n);
            return {t, t};
        }
        case Symbology::Ean13: {
            const std::string d = randomDigits(rng, 12, '1');  // a leading 0 is reported as UPC-A
            return {d, d + upcEanCheckDigit(d)};
        }
        case Symbology::Ean8: {
            const std::string d = randomDigits(rng, 7);
            return {d, d + upcEanCheckDigit(d)};
        }
        case Symbology::UpcA: {
            const std::string d = randomDigits(rng, 11);
            return {d, d + upcEanCheckDigit(d)};
        }
        case Symbology::UpcE: {
            const std::string d = "0" + randomDigits(rng, 6);
            return {d, d + upcEanCheckDigit(upceExpanded(d))};
        }
        case Symbology::Code128: {
            std::string printable;
            for (char c = ' '; c <= '~'; ++c) printable.push_back(c);
            const std::string t = randomFrom(rng, printable, uniformInt(rng, 6, 14));
            return {t, t};
        }
        case Symbology::Code39: {
            const std::string t = randomFrom(rng, upperAlnum + " -.", uniformInt(rng, 5, 10));
            return {t, t};
        }
        case Symbology::Code93: {
            const std::string t = randomFrom(rng, upperAlnum + " -.", uniformInt(rng, 5, 12));
            return {t, t};
        }
        case Symbology::Codabar: {
            const std::string stops = "ABCD";
            const std::string t = std::string(1, stops[static_cast<std::size_t>(uniformInt(rng, 0, 3))]) +
                                  randomFrom(rng, "0123456789-$:/.+", uniformInt(rng, 5, 10)) +
                                  stops[static_cast<std::size_t>(uniformInt(rng, 0, 3))];
            return {t, t};
        }
        case Symbology::Aztec: {
            // About three quarters of what the size holds at Zint's default correction.
            const int n = k.aztecSize == 1 ? 6 : k.aztecSize == 4 ? 40 : k.aztecSize == 8 ? 60 : 200;
            const std::string printable = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 :/.-_?=&";
            const std::string t = randomFrom(rng, printable, n);
            return {t, t};
        }
        case Symbology::Itf: {
            const std::string t = randomDigits(rng, 2 * uniformInt(rng, 3, 7));
            return {t, t};
        }
        case Symbology::DataMatrix: {
            // About three quarters of the size's data codewords.
            static const std::map<int, int> dataCodewords{{1, 3},   {4, 12},  {8, 36},  {10, 62},
                                                           {14, 174}, {17, 368}, {27, 16}, {30, 49}};
            const auto it = dataCodewords.find(k.dataMatrixSize);
            const int n = std::max(1, (it == dataCodewords.end() ? 8 : it->second) * 3 / 4);
            const std::string printable =
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 :/.-_?=&";
            const std::string t = randomFrom(rng, printable, n);
            return {t, t};
        }
        case Symbology::Pdf417: {
            std::string printable;
            for (char c = ' '; c <= '~'; ++c) printable.push_back(c);
            const std::string t = randomFrom(rng, printable, uniformInt(rng, 10, 60));
            return {t, t};
        }
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------
// One sample

struct Sample {
    GreyImage frame;
    std::string text;
    bool large = false;      // 1920 x 1080 (else 640 x 480)
    double rowShare = 0.0;   // 1D: length of the bars over the frame width
    bool inBand = false;     // 1D: some row the whole-image scan tries crosses the bars
    // The region a perfect detector would report: the axis box of the
    // symbol (bars or modules) grown by a fifth on every side, the angle
    // that turns it upright, and the class label (1 QR Code, 2 Aztec, 3 Data Matrix, 4 PDF417, 5 1D).
    float regionX = 0, regionY = 0, regionW = 0, regionH = 0, regionAngle = 0, label = 0;
    double module = 0.0;     // module width in frame pixels
};

// A textured, unevenly lit background of a table or shelf.
GreyImage background(int w, int h, Rng& rng) {
    GreyImage img(w, h);
    const int base = uniformInt(rng, 90, 170);
    const double gx = uniform(rng, -60, 60), gy = uniform(rng, -40, 40);
    const int period = uniformInt(rng, 5, 13);
    uint32_t s = static_cast<uint32_t>(rng());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            int v = base + static_cast<int>(gx * x / w + gy * y / h) + static_cast<int>(s >> 29) - 4;
            if ((x / period + y / (period + 3)) % 7 == 0) v -= 20;
            img.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    return img;
}

// Brightness falls off across the frame and under a soft shadow band.
GreyImage unevenLight(const GreyImage& src, Rng& rng) {
    GreyImage out = src;
    const double angle = uniform(rng, 0, 2 * M_PI);
    const double c = std::cos(angle), s = std::sin(angle);
    const double low = uniform(rng, 0.3, 0.5);
    const double band = uniform(rng, 0.2, 0.8);
    const double diag = std::hypot(src.width, src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const double t = 0.5 + ((x - src.width / 2.0) * c + (y - src.height / 2.0) * s) / diag;  // 0..1
            double f = low + (1.0 - low) * t;
            const double d = (t - band) * 8.0;
            f *= 1.0 - 0.35 * std::exp(-d * d);
            out.at(x, y) = static_cast<uint8_t>(std::clamp(src.at(x, y) * f, 0.0, 255.0));
        }
    return out;
}

Sample makeSample(const SetKind& k, Degradation d, Rng& rng, int index) {
    Sample out;
    out.large = index % 2 == 1;
    const int fw = out.large ? 1920 : 640;
    const int fh = out.large ? 1080 : 480;
    const bool linear = zovtest::isLinear(k.symbology);

    // Render with whole-pixel modules, then scale to the drawn module width.
    zovtest::RenderedSymbol r;
    for (int attempt = 0;; ++attempt) {
        const Content c = randomContent(k, rng);
        zovtest::RenderOptions o;
        o.moduleSize = 4;
        o.dark = static_cast<uint8_t>(uniformInt(rng, 0, 40));
        o.light = static_cast<uint8_t>(uniformInt(rng, 215, 255));
        if (k.symbology == Symbology::QrCode) {
            o.qrVersion = k.qrVersion;
            o.qrEcLevel = 'M';
        } else if (k.symbology == Symbology::Aztec) {
            o.aztecSize = k.aztecSize;
        } else if (k.symbology == Symbology::DataMatrix) {
            o.dataMatrixSize = k.dataMatrixSize;
        } else if (k.symbology == Symbology::Pdf417) {
            o.pdf417Columns = uniformInt(rng, 3, 8);
        } else {
            o.barHeight = uniformInt(rng, 15, 40);
            o.humanReadable = uniformInt(rng, 0, 1) == 1;
        }
        try {
            r = zovtest::render(k.symbology, c.data, o);
            out.text = c.text;
            break;
        } catch (const std::exception&) {
            if (attempt > 20) throw;
        }
    }

    // Size: QR Codes cover 15 to 60 % of the frame's shorter side, linear
    // symbols 25 to 90 % of its width (both limited by the frame); "small"
    // draws modules of about 1.5 to 2.5 pixels (QR) or 1 to 1.6 (1D).
    double module;
    if (d == Degradation::Small) {
        module = linear ? uniform(rng, 1.0, 1.6) : uniform(rng, 1.5, 2.5);
    } else if (linear) {
        module = uniform(rng, 0.25, 0.9) * fw / r.modulesWide;
    } else if (k.symbology == Symbology::Pdf417) {
        module = uniform(rng, 0.3, 0.9) * fw / r.modulesWide;
    } else {
        module = uniform(rng, 0.15, 0.6) * std::min(fw, fh) / r.modulesWide;
    }
    const double maxModule = 0.85 * std::min(static_cast<double>(fw) / (r.image.width / 4.0),
                                             static_cast<double>(fh) / (r.image.height / 4.0));
    module = std::min(module, maxModule);
    out.module = module;
    GreyImage sym = zovtest::scale(r.image, module / 4.0, zovtest::ScaleFilter::Area);
    // Render coordinates to the final symbol image, for locating the bars.
    zovtest::Homography toSym;
    toSym.m = {module / 4.0, 0, 0, 0, module / 4.0, 0, 0, 0, 1};
    zovtest::Homography step;
    double turn = 0.0;  // degrees counter-clockwise as displayed

    switch (d) {
        case Degradation::Rotation:
            turn = uniform(rng, 0, 360);
            sym = zovtest::rotate(sym, turn, 255, &step);
            toSym = toSym.then(step);
            break;
        case Degradation::Perspective: {
            const double yaw = uniform(rng, 20, 40) * (uniformInt(rng, 0, 1) ? 1 : -1);
            const double pitch = uniform(rng, 0, 30) * (uniformInt(rng, 0, 1) ? 1 : -1);
            sym = zovtest::tilt(sym, yaw, pitch, uniform(rng, 1.5, 3.0), 255, &step);
            toSym = toSym.then(step);
            break;
        }
        default:
            // A few degrees off, as when held by hand.
            turn = uniform(rng, -3, 3);
            sym = zovtest::rotate(sym, turn, 255, &step);
            toSym = toSym.then(step);
            break;
    }
    // The transforms above grow the canvas with white; keep it inside the frame.
    if (sym.width > fw || sym.height > fh) {
        const double f = 0.95 * std::min(static_cast<double>(fw) / sym.width, static_cast<double>(fh) / sym.height);
        sym = zovtest::scale(sym, f, zovtest::ScaleFilter::Area);
        out.module *= f;
        step.m = {f, 0, 0, 0, f, 0, 0, 0, 1};
        toSym = toSym.then(step);
    }
    out.rowShare = linear ? out.module * r.modulesWide / fw : 0.0;

    GreyImage frame = background(fw, fh, rng);
    const int x = uniformInt(rng, 0, fw - sym.width);
    const int y = uniformInt(rng, 0, fh - sym.height);
    {
        const zovtest::Homography toFrame = toSym.then(zovtest::Homography::translation(x, y));
        const double l = r.symbolLeft, t = r.symbolTop;
        const double rr = l + r.modulesWide * r.moduleSize, b = t + r.modulesHigh * r.moduleSize;
        double minX = 1e9, maxX = -1e9, barsTop = 1e9, barsBottom = -1e9;
        for (zovtest::PointF c : {zovtest::PointF{l, t}, zovtest::PointF{rr, t}, zovtest::PointF{rr, b}, zovtest::PointF{l, b}}) {
            const zovtest::PointF m = toFrame.map(c);
            minX = std::min(minX, m.x);
            maxX = std::max(maxX, m.x);
            barsTop = std::min(barsTop, m.y);
            barsBottom = std::max(barsBottom, m.y);
        }
        const double gx = (maxX - minX) / 5, gy = (barsBottom - barsTop) / 5;
        out.regionX = static_cast<float>(minX - gx);
        out.regionY = static_cast<float>(barsTop - gy);
        out.regionW = static_cast<float>(maxX - minX + 2 * gx);
        out.regionH = static_cast<float>(barsBottom - barsTop + 2 * gy);
        out.regionAngle = static_cast<float>(-turn);
        out.label = linear                                 ? 5.0f
                    : k.symbology == Symbology::Aztec      ? 2.0f
                    : k.symbology == Symbology::DataMatrix ? 3.0f
                    : k.symbology == Symbology::Pdf417     ? 4.0f
                                                           : 1.0f;
        // The whole-image scan tries the rows 540 + k * 33 (k = -7 .. 7) of
        // a variant 1080 high, i.e. the middle 29 % to 71 % of the frame.
        for (int k = -7; linear && k <= 7 && !out.inBand; ++k) {
            const double row = (540.0 + 33.0 * k) / 1080.0 * fh;
            out.inBand = row > barsTop + 1 && row < barsBottom - 1;
        }
    }
    // The symbol's own white canvas stands for the label it is printed on.
    zovtest::paste(frame, sym, x, y);

    switch (d) {
        case Degradation::Blur:
            frame = zovtest::gaussianBlur(frame, std::max(0.6, uniform(rng, 0.25, 0.45) * out.module));
            break;
        case Degradation::Noise:
            frame = zovtest::addNoise(frame, uniform(rng, 8, 25), static_cast<uint32_t>(rng()));
            break;
        case Degradation::LowContrast: {
            const int lo = uniformInt(rng, 90, 130);
            frame = zovtest::contrast(frame, static_cast<uint8_t>(lo), static_cast<uint8_t>(lo + uniformInt(rng, 35, 60)));
            break;
        }
        case Degradation::UnevenLight:
            frame = unevenLight(frame, rng);
            break;
        default:
            // Mild sensor noise and lens softness everywhere.
            frame = zovtest::addNoise(zovtest::gaussianBlur(frame, 0.5), 3.0, static_cast<uint32_t>(rng()));
            break;
    }
    out.frame = std::move(frame);
    return out;
}

// ---------------------------------------------------------------------------
// Decoding

// Stands in for the code-region detector (which the engine does not have
// yet): reports the sample's true region. The detection image is the frame,
// a centred crop or a centred padded canvas, so its origin lies at
// ((W - w) / 2, (H - h) / 2) of the frame.
class OracleDetector : public zxing::RegionDetector {
public:
    const Sample* sample = nullptr;
    zxing::RegionList detect(const zxing::SharedArray<char>&, int width, int height, int, bool) override {
        zxing::RegionList out(0);
        if (sample == nullptr) return out;
        const Sample& s = *sample;
        const float dx = static_cast<float>((s.frame.width - width) / 2);
        const float dy = static_cast<float>((s.frame.height - height) / 2);
        out->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(new zxing::MultiDetectorResult(
            s.regionX - dx, s.regionY - dy, s.regionW, s.regionH, s.regionX + s.regionW / 2 - dx,
            s.regionY + s.regionH / 2 - dy, 0.0f, s.regionAngle, 0.9f, s.label)));
        return out;
    }
};

struct Outcome {
    bool read = false;   // the encoded text
    bool wrong = false;  // some other text
    std::string got;  // with the format's name when wrong
};

Outcome judge(const zxing::Ref<zxing::Result>& r, const std::string& text) {
    Outcome o;
    if (r.empty() || r->getText().empty()) return o;
    o.got = r->getText()->getText();
    if (o.got.empty()) return o;
    o.read = o.got == text;
    o.wrong = !o.read;
    // Which reader misread matters more than the text.
    if (o.wrong) o.got = std::string(zxing::barcodeFormatName(r->getBarcodeFormat())) + " " + o.got;
    return o;
}

Outcome decodeOnce(const GreyImage& frame, const std::string& text, bool photo, int frameCount, int mask) {
    const zoveval::FrameClock clock(photo, frameCount);
    zxing::Ref<zxing::ScanAlgDecodeOption> option(
        new zxing::ScanAlgDecodeOption(frame.width, frame.height, mask, false, photo));
    option->setFrameCount(frameCount);
    return judge(zxing::DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), option), text);
}

struct Cell {
    int samples = 0;
    int photo = 0;
    int cameraAny = 0;    // read on at least one of the frame counts
    int cameraFrames = 0; // frames read, out of 6 per sample
    int wrong = 0;        // wrong reads, photo and camera together
};

struct Options {
    int samples = 12;
    uint32_t seed = 20240611u;
    std::string only;
    bool listFailures = false;
    bool synthetic = true;
    bool camera = true;
    std::string dumpDir;  // photo-mode failures and wrong reads are written here as PGM files
    int mask = zxing::ScanAlgDecodeOption::kAllFormats;
    bool oracle = false;  // a detector that reports each sample's true region
    bool analyse = false;  // where dense QR Codes fail, stage by stage
    int densePhotos = 40;
    int sheetPhotos = 8;
    int angleSamples = 2;  // PDF417 angle set: samples per step and module size
    double turnError = 0.0;  // PDF417 angle set: degrees the detector's angles are put off, at most
};

std::string percent(int n, int of) {
    if (of == 0) return "   -";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4.0f", 100.0 * n / of);
    return buf;
}

void printTable(const char* title, const std::vector<SetKind>& sets,
                const std::map<std::string, std::map<Degradation, Cell>>& cells, int Cell::*field, bool frames) {
    std::printf("\n%s\n%-9s", title, "");
    for (Degradation d : kDegradations) std::printf(" %7s", degradationName(d));
    std::printf(" %7s %6s\n", "all", "wrong");
    Cell total;
    std::map<Degradation, Cell> columns;
    for (const SetKind& k : sets) {
        auto it = cells.find(k.name);
        if (it == cells.end()) continue;
        std::printf("%-9s", k.name.c_str());
        Cell row;
        for (Degradation d : kDegradations) {
            auto c = it->second.find(d);
            const Cell cell = c == it->second.end() ? Cell{} : c->second;
            const int of = frames ? 6 * cell.samples : cell.samples;
            std::printf(" %6s%%", percent(cell.*field, of).c_str());
            row.samples += cell.samples;
            row.*field += cell.*field;
            row.wrong += cell.wrong;
            columns[d].samples += cell.samples;
            columns[d].*field += cell.*field;
        }
        const int of = frames ? 6 * row.samples : row.samples;
        std::printf(" %6s%% %6d\n", percent(row.*field, of).c_str(), row.wrong);
        total.samples += row.samples;
        total.*field += row.*field;
        total.wrong += row.wrong;
    }
    std::printf("%-9s", "all");
    for (Degradation d : kDegradations) {
        const int of = frames ? 6 * columns[d].samples : columns[d].samples;
        std::printf(" %6s%%", percent(columns[d].*field, of).c_str());
    }
    const int of = frames ? 6 * total.samples : total.samples;
    std::printf(" %6s%% %6d\n", percent(total.*field, of).c_str(), total.wrong);
}

void runSynthetic(const Options& opt) {
    const std::vector<SetKind> sets = allSets();
    std::map<std::string, std::map<Degradation, Cell>> cells;
    // Extra breakdowns: frame size, and for 1D the share of the frame's
    // width the bars span (the whole-image road needs the row's ends more
    // than 40 % of the width apart).
    struct Split {
        int samples = 0, photo = 0;
    };
    std::map<std::string, Split> bySize;
    std::map<std::string, Split> byShare;
    int wrongTotal = 0;
    const auto start = std::chrono::steady_clock::now();
    int decodes = 0;

    auto oracle = std::make_shared<OracleDetector>();
    if (opt.oracle) zxing::RegionDetector::setActive(oracle);

    for (std::size_t si = 0; si < sets.size(); ++si) {
        const SetKind& k = sets[si];
        if (!opt.only.empty() && k.name != opt.only) continue;
        const bool linear = zovtest::isLinear(k.symbology);
        for (std::size_t di = 0; di < kDegradations.size(); ++di) {
            const Degradation d = kDegradations[di];
            Rng rng(opt.seed ^ static_cast<uint32_t>(si * 7919u + di * 104729u));
            Cell& cell = cells[k.name][d];
            for (int i = 0; i < opt.samples; ++i) {
                const Sample s = makeSample(k, d, rng, i);
                oracle->sample = &s;
                ++cell.samples;
                const Outcome photo = decodeOnce(s.frame, s.text, true, 0, opt.mask);
                ++decodes;
                cell.photo += photo.read ? 1 : 0;
                cell.wrong += photo.wrong ? 1 : 0;
                bool any = false;
                std::vector<std::string> wrongTexts;
                if (photo.wrong) wrongTexts.push_back("photo: " + photo.got);
                if (opt.camera) {
                    for (int count = 0; count < 6; ++count) {
                        const Outcome cam = decodeOnce(s.frame, s.text, false, count, opt.mask);
                        ++decodes;
                        cell.cameraFrames += cam.read ? 1 : 0;
                        any = any || cam.read;
                        if (cam.wrong) {
                            ++cell.wrong;
                            wrongTexts.push_back("camera " + std::to_string(count) + ": " + cam.got);
                        }
                    }
                }
                cell.cameraAny += any ? 1 : 0;
                wrongTotal += static_cast<int>(wrongTexts.size());

                const std::string size = s.large ? "1920x1080" : "640x480";
                const char* family = linear                                   ? "1D "
                                     : k.symbology == Symbology::QrCode         ? "QR "
                                     : k.symbology == Symbology::DataMatrix     ? "DM "
                                                                                : "2D ";
                Split& sz = bySize[family + size];
                ++sz.samples;
                sz.photo += photo.read ? 1 : 0;
                if (linear && d != Degradation::Rotation && d != Degradation::Perspective) {
                    const char* bucket = s.rowShare < 0.35 ? "bars < 35 % of width"
                                         : s.rowShare < 0.45 ? "bars 35-45 % of width"
                                                             : "bars > 45 % of width";
                    Split& sh = byShare[std::string(bucket) + (s.inBand ? ", on the scanned rows" : ", off them")];
                    ++sh.samples;
                    sh.photo += photo.read ? 1 : 0;
                }
                if (!opt.dumpDir.empty() && (!photo.read || !wrongTexts.empty())) {
                    std::string name = k.name + "_" + degradationName(d) + "_" + std::to_string(i) + ".pgm";
                    std::replace(name.begin(), name.end(), ' ', '_');
                    zovtest::writePgm(s.frame, opt.dumpDir + "/" + name);
                }
                if (!wrongTexts.empty() || (opt.listFailures && !photo.read)) {
                    std::printf("%s %-7s #%-3d %s module %.2f share %.2f%s: expected \"%s\"", k.name.c_str(),
                                degradationName(d), i, size.c_str(), s.module, s.rowShare, linear && !s.inBand ? " off-band" : "", s.text.c_str());
                    if (opt.oracle)
                        std::printf(" region %.1f %.1f %.1f %.1f angle %.1f", s.regionX, s.regionY, s.regionW, s.regionH,
                                    s.regionAngle);
                    for (const std::string& w : wrongTexts) std::printf(" | WRONG %s", w.c_str());
                    std::printf("\n");
                }
            }
        }
    }
    oracle->sample = nullptr;
    zxing::RegionDetector::setActive(nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("\nSynthetic set: %d samples per cell, seed %u, format mask %d%s, %d decodes in %.1f s\n",
                opt.samples, opt.seed, opt.mask, opt.oracle                                  ? ", true regions reported"
                : zxing::LoomixProcess::hasDetectSession() ? ", the bundle's region detector"
                                                           : ", no region detector",
                decodes, seconds);
    printTable("Photo mode: read with the right text", sets, cells, &Cell::photo, false);
    if (opt.camera) {
        printTable("Camera mode: read on at least one of frame counts 0-5", sets, cells, &Cell::cameraAny, false);
        printTable("Camera mode: frames read, out of frame counts 0-5", sets, cells, &Cell::cameraFrames, true);
    }
    std::printf("\nPhoto mode by frame size\n");
    for (const auto& [name, s] : bySize)
        std::printf("  %-16s %4d samples %6s%%\n", name.c_str(), s.samples, percent(s.photo, s.samples).c_str());
    std::printf("\nPhoto mode, 1D without rotation or tilt, by the bars' share of the frame width and\n"
                "whether a row of the whole-image scan (29-71 %% of the height) crosses them\n");
    for (const auto& [name, s] : byShare)
        std::printf("  %-44s %4d samples %6s%%\n", name.c_str(), s.samples, percent(s.photo, s.samples).c_str());
    std::printf("\nWrong reads: %d\n", wrongTotal);
}

// ---------------------------------------------------------------------------
// Hard scenes

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One QR Code reading of a grey image (hybrid binarisation): 2 read, 1
// located (three finder patterns and a failed decode), 0 nothing.
int readQr(const GreyImage& img, float enlarge = 1.0f) {
    if (img.empty()) return 0;
    try {
        zxing::Ref<zxing::LuminanceSource> src(new zxing::PlanarYUVLuminanceSource(
            zovtest::toSmartArray(img), img.width, img.height, 0, 0, img.width, img.height, false));
        zxing::Ref<zxing::BinaryBitmap> bitmap(
            new zxing::BinaryBitmap(zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(src))));
        if (enlarge > 1.0f) {
            zxing::EnlargedCopy copy = zxing::EnlargedCopy::of(bitmap, 100000, 1.0f, enlarge);
            if (copy.empty()) return 0;
            bitmap = copy.getBitmap();
        }
        zxing::Ref<zxing::MultiFormatReader> reader(new zxing::MultiFormatReader());
        zxing::Ref<zxing::Result> r = reader->decode(bitmap, zxing::DecodeHints::QR_HINT);
        if (r.empty()) return 0;
        if (!r->getText().empty() && !r->getText()->getText().empty()) return 2;
        return r->getResultPoints().size() >= 3 ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

GreyImage cropOf(const GreyImage& img, int x, int y, int w, int h) {
    x = std::max(0, x);
    y = std::max(0, y);
    w = std::min(w, img.width - x);
    h = std::min(h, img.height - y);
    GreyImage out(w, h);
    for (int r = 0; r < h; ++r)
        std::copy_n(&img.pixels[static_cast<std::size_t>(y + r) * img.width + x], w, &out.pixels[static_cast<std::size_t>(r) * w]);
    return out;
}

// Where the dense QR photos fail: the detector's regions against the
// printed label, and plain QR Code readings of the full photo, of its 800
// pixel copy, of the label at full resolution and of the label at 500
// pixels (the region reading's working size).
void analyseDenseQr(const Options& opt) {
    int labelled = 0, otherClass = 0, none = 0;
    int counts[5][3] = {};
    const char* names[5] = {"full photo", "800 px copy", "label, full res", "label, 500 px", "label, twice"};
    for (int i = 0; i < opt.densePhotos; ++i) {
        const zovtest::DenseQrScene scene = zovtest::makeDenseQrScene(opt.seed, i);
        const GreyImage& p = scene.photo;
        {
            std::lock_guard<std::recursive_mutex> guard(zxing::DecodeMultiCodes::decodeLock());
            zxing::Ref<zxing::ScanAlgDecodeOption> option(new zxing::ScanAlgDecodeOption(p.width, p.height, opt.mask, false, true));
            zxing::DecodeMultiCodes::resetConfig();
            zxing::DecodeMultiCodes::setConfig(option);
            zxing::Ref<zxing::DecodeProcessor> processor(new zxing::DecodeProcessor(zxing::Ref<zxing::LuminanceSource>(
                new zxing::PlanarYUVLuminanceSource(zovtest::toSmartArray(p), p.width, p.height, 0, 0, p.width, p.height, false))));
            zxing::RegionList regions = processor->detectCodes(0, zxing::DecodeMultiCodes::thirdPriority);
            // The region overlapping the label most, and its class.
            double best = 0;
            int bestLabel = 0;
            for (int k = 0; k < regions.size(); ++k) {
                const auto& r = regions[k];
                const double ix = std::max(0.0, std::min<double>(r->getRectLeftTopX() + r->getRectWidth(), scene.labelX + scene.labelWidth) -
                                                    std::max<double>(r->getRectLeftTopX(), scene.labelX));
                const double iy = std::max(0.0, std::min<double>(r->getRectLeftTopY() + r->getRectHeight(), scene.labelY + scene.labelHeight) -
                                                    std::max<double>(r->getRectLeftTopY(), scene.labelY));
                const double iou = ix * iy / (r->getRectWidth() * r->getRectHeight() + double(scene.labelWidth) * scene.labelHeight - ix * iy);
                if (iou > best) {
                    best = iou;
                    bestLabel = static_cast<int>(r->getReferenceBin());
                }
            }
            if (best < 0.3) ++none;
            else if (bestLabel == 1) ++labelled;
            else ++otherClass;
            if (opt.listFailures)
                std::printf("Dense QR #%-3d %s: %d regions, best IoU %.2f class %d\n", i, scene.describe.c_str(),
                            regions.size(), best, bestLabel);
        }
        const double f800 = 800.0 / std::max(p.width, p.height);
        const GreyImage label = cropOf(p, scene.labelX, scene.labelY, scene.labelWidth, scene.labelHeight);
        const double f500 = std::min(1.0, 500.0 / std::max(label.width, label.height));
        const int outcomes[5] = {readQr(p), readQr(zovtest::scale(p, f800, zovtest::ScaleFilter::Area)), readQr(label),
                                 readQr(zovtest::scale(label, f500, zovtest::ScaleFilter::Area)), readQr(label, 2.0f)};
        for (int k = 0; k < 5; ++k) ++counts[k][outcomes[k]];
        if (opt.listFailures)
            std::printf("    readings: full %d, 800 %d, label %d, label 500 %d, twice %d\n", outcomes[0], outcomes[1],
                        outcomes[2], outcomes[3], outcomes[4]);
    }
    std::printf("\nDense QR analysis, %d photos\n  detector: QR Code region on the label %d, other class %d, no region %d\n",
                opt.densePhotos, labelled, otherClass, none);
    for (int k = 0; k < 5; ++k)
        std::printf("  %-16s read %3d, located only %3d, not located %3d\n", names[k], counts[k][2], counts[k][1], counts[k][0]);
}

void runDenseQr(const Options& opt) {
    if (opt.analyse) analyseDenseQr(opt);
    if (opt.densePhotos <= 0) return;
    int read = 0, wrong = 0;
    double decodeSeconds = 0, slowest = 0;
    std::map<int, std::pair<int, int>> byVersions;  // versions 20-26, 27-33, 34-40
    for (int i = 0; i < opt.densePhotos; ++i) {
        const zovtest::DenseQrScene scene = zovtest::makeDenseQrScene(opt.seed, i);
        const auto start = std::chrono::steady_clock::now();
        const Outcome o = decodeOnce(scene.photo, scene.text, true, 0, opt.mask);
        const double t = secondsSince(start);
        decodeSeconds += t;
        slowest = std::max(slowest, t);
        read += o.read ? 1 : 0;
        wrong += o.wrong ? 1 : 0;
        auto& bucket = byVersions[(scene.version - 20) / 7];
        bucket.first += 1;
        bucket.second += o.read ? 1 : 0;
        if (o.wrong || (opt.listFailures && !o.read))
            std::printf("Dense QR #%-3d %s: %s %.0f ms\n", i, scene.describe.c_str(), o.wrong ? "WRONG" : "not read",
                        t * 1000);
        if (!opt.dumpDir.empty() && !o.read)
            zovtest::writePgm(scene.photo, opt.dumpDir + "/dense_qr_" + std::to_string(i) + ".pgm");
    }
    std::printf("\nDense QR (versions 20-40, 1.2-1.7 MP photos, photo mode): read %d of %d (%s%%), wrong %d, "
                "%.0f ms per photo on average, slowest %.0f ms\n",
                read, opt.densePhotos, percent(read, opt.densePhotos).c_str(), wrong,
                1000 * decodeSeconds / opt.densePhotos, 1000 * slowest);
    static const char* names[3] = {"v20-26", "v27-33", "v34-40"};
    for (const auto& [b, n] : byVersions)
        std::printf("  %-7s %3d of %3d (%s%%)\n", names[b], n.second, n.first, percent(n.second, n.first).c_str());
}

void runSheets(const Options& opt) {
    if (opt.sheetPhotos <= 0) return;
    int codes = 0, found = 0, wrong = 0;
    double decodeSeconds = 0, slowest = 0;
    for (int i = 0; i < opt.sheetPhotos; ++i) {
        const zovtest::SheetScene scene = zovtest::makeSheetScene(opt.seed, i);
        zxing::Ref<zxing::ScanAlgDecodeOption> option(
            new zxing::ScanAlgDecodeOption(scene.photo.width, scene.photo.height, opt.mask, false, true));
        const auto start = std::chrono::steady_clock::now();
        zxing::ArrayRef<zxing::Ref<zxing::Result>> results =
            zxing::DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(scene.photo), option);
        const double t = secondsSince(start);
        decodeSeconds += t;
        slowest = std::max(slowest, t);
        std::vector<bool> seen(scene.texts.size(), false);
        int here = 0, bad = 0;
        for (int k = 0; k < results.size(); ++k) {
            if (results[k].empty() || results[k]->getText().empty()) continue;
            const std::string got = results[k]->getText()->getText();
            const auto it = std::find(scene.texts.begin(), scene.texts.end(), got);
            if (it == scene.texts.end()) {
                ++bad;
                std::printf("Sheets #%d WRONG %s\n", i, got.c_str());
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(it - scene.texts.begin());
            if (!seen[at]) ++here;
            seen[at] = true;
        }
        codes += static_cast<int>(scene.texts.size());
        found += here;
        wrong += bad;
        if (opt.listFailures) {
            std::printf("Sheets #%-3d %2d of %2d codes, %d results, %.0f ms; missed", i, here,
                        static_cast<int>(scene.texts.size()), results.size(), t * 1000);
            for (std::size_t k = 0; k < seen.size(); ++k)
                if (!seen[k]) std::printf(" %s", scene.texts[k].substr(0, scene.texts[k].find(' ')).c_str());
            std::printf("\n");
        }
        if (!opt.dumpDir.empty() && here < static_cast<int>(scene.texts.size()))
            zovtest::writePgm(scene.photo, opt.dumpDir + "/sheets_" + std::to_string(i) + ".pgm");
    }
    // What the searches cost where there is nothing to find: a table top
    // without codes, single-code and multi-code photo mode.
    double single = 0, multi = 0;
    constexpr int kEmpty = 3;
    for (int i = 0; i < kEmpty; ++i) {
        const GreyImage empty = zovtest::tableBackground(4000, 3000, opt.seed + static_cast<uint32_t>(i));
        auto start = std::chrono::steady_clock::now();
        decodeOnce(empty, "", true, 0, opt.mask);
        single += secondsSince(start);
        zxing::Ref<zxing::ScanAlgDecodeOption> option(
            new zxing::ScanAlgDecodeOption(empty.width, empty.height, opt.mask, false, true));
        start = std::chrono::steady_clock::now();
        zxing::DecodeMultiCodes::decodeMultiCode(zovtest::toSmartArray(empty), option);
        multi += secondsSince(start);
    }
    std::printf("\n4000x3000 photos without codes: %.0f ms single-code, %.0f ms multi-code (photo mode, average of %d)\n",
                1000 * single / kEmpty, 1000 * multi / kEmpty, kEmpty);
    std::printf("\nSheets (4000x3000 photos, 20-60 QR Codes each, multi-code photo mode): %d of %d codes (%s%%), "
                "wrong %d, %.0f ms per photo on average, slowest %.0f ms\n",
                found, codes, percent(found, codes).c_str(), wrong, 1000 * decodeSeconds / opt.sheetPhotos,
                1000 * slowest);
}

// ---------------------------------------------------------------------------
// Real photos

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// A UPC-A read also counts when reported as the EAN-13 with a leading 0
// (and the other way round).
bool sameCode(const std::string& format, const std::string& expected, const std::string& got) {
    if (got == expected) return true;
    if ((format == "UPC_A" || format == "EAN_13") && (got == "0" + expected || "0" + got == expected)) return true;
    return false;
}

void runReal(const std::string& dir, bool listAll) {
    std::ifstream truth(dir + "/truth.tsv");
    if (!truth) {
        std::printf("\nReal photos: cannot read %s/truth.tsv\n", dir.c_str());
        return;
    }
    int total = 0, read = 0, wrong = 0, unreadable = 0;
    std::map<std::string, std::pair<int, int>> byFormat;
    std::string line;
    std::printf("\nReal photos (ZOVSCAN_EVAL_DIR), photo mode through ZovBitMap::bitMapForImage\n");
    const auto start = std::chrono::steady_clock::now();
    while (std::getline(truth, line)) {
        line = trim(line);
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string file, format, text;
        if (!std::getline(fields, file, '\t') || !std::getline(fields, format, '\t') || !std::getline(fields, text))
            continue;
        ++total;
        platform::Error error;
        platform::UIImagePtr image = platform::UIImage::imageWithContentsOfFile(dir + "/" + file, &error);
        if (!image) {
            ++unreadable;
            std::printf("  %-20s cannot be loaded\n", file.c_str());
            continue;
        }
        ResultDictPtr dict = ZovBitMap::bitMapForImage(image, ZovScanOptions::createWithScanFormatType(0, true));
        const std::string got = dict ? dict->getString("text").value_or("") : std::string();
        const std::string gotFormat = dict ? dict->getString("formatValue").value_or("") : std::string();
        const bool ok = !got.empty() && sameCode(format, text, got);
        const bool bad = !got.empty() && !ok;
        read += ok ? 1 : 0;
        wrong += bad ? 1 : 0;
        byFormat[format].first += 1;
        byFormat[format].second += ok ? 1 : 0;
        if (listAll || !ok)
            std::printf("  %-20s %-7s %-14s -> %s%s\n", file.c_str(), format.c_str(), text.c_str(),
                        got.empty() ? "(nothing)" : (gotFormat + " " + got).c_str(), bad ? "  WRONG" : "");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  read %d of %d (%s%%), wrong reads %d, unreadable files %d, %.1f s\n", read, total,
                percent(read, total).c_str(), wrong, unreadable, seconds);
    for (const auto& [format, n] : byFormat)
        std::printf("    %-8s %d of %d\n", format.c_str(), n.second, n.first);
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--samples") {
            opt.samples = std::max(1, std::atoi(next().c_str()));
        } else if (a == "--seed") {
            opt.seed = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
        } else if (a == "--only") {
            opt.only = next();
        } else if (a == "--list-failures") {
            opt.listFailures = true;
        } else if (a == "--no-synthetic") {
            opt.synthetic = false;
        } else if (a == "--no-camera") {
            opt.camera = false;
        } else if (a == "--oracle-regions") {
            opt.oracle = true;
        } else if (a == "--turn-error") {
            opt.turnError = std::atof(next().c_str());
        } else if (a == "--angle-samples") {
            opt.angleSamples = std::max(1, std::atoi(next().c_str()));
        } else if (a == "--mask") {
            opt.mask = std::atoi(next().c_str());
        } else if (a == "--analyse") {
            opt.analyse = true;
        } else if (a == "--dense") {
            opt.densePhotos = std::max(0, std::atoi(next().c_str()));
        } else if (a == "--sheets") {
            opt.sheetPhotos = std::max(0, std::atoi(next().c_str()));
        } else if (a == "--dump-failures") {
            opt.dumpDir = next();
        } else {
            std::fprintf(stderr,
                         "usage: %s [--samples N] [--seed S] [--only NAME] [--list-failures] [--no-synthetic] "
                         "[--no-camera] [--dump-failures DIR] [--mask M] [--angle-samples N] [--turn-error DEG] "
                         "[--oracle-regions] [--dense N] [--sheets N] [--analyse]\n",
                         argv[0]);
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    if (!opt.dumpDir.empty()) {
        // Made here, so that a missing folder is not found first by the
        // writer of the first failure, minutes into the run.
        std::error_code error;
        std::filesystem::create_directories(opt.dumpDir, error);
        if (error) {
            std::fprintf(stderr, "%s: cannot make %s: %s\n", argv[0], opt.dumpDir.c_str(), error.message().c_str());
            return 2;
        }
    }
    constexpr const char* kAngleSet = "PDF417 angles";
    const bool oneSetOnly = opt.only == "Dense QR" || opt.only == "Sheets" || opt.only == kAngleSet;
    if (opt.synthetic && !oneSetOnly) runSynthetic(opt);
    if (opt.synthetic && (opt.only.empty() || opt.only == kAngleSet)) {
        zoveval::Pdf417AngleOptions angles;
        angles.perStep = opt.angleSamples;
        angles.camera = opt.camera;
        angles.listFailures = opt.listFailures;
        angles.dumpDir = opt.dumpDir;
        angles.turnError = opt.turnError;
        zoveval::runPdf417Angles(angles);
    }
    if (opt.synthetic && (opt.only.empty() || opt.only == "Dense QR")) runDenseQr(opt);
    if (opt.synthetic && (opt.only.empty() || opt.only == "Sheets")) runSheets(opt);
    if (const char* dir = std::getenv("ZOVSCAN_EVAL_DIR"); dir != nullptr && *dir != '\0')
        runReal(dir, opt.listFailures);
    return 0;
}
