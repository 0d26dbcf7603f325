#pragma once
// Helpers for the decode pipeline tests: frames with rendered codes placed at
// known positions, a scripted region detector, scripted readers for the
// families that have no reader yet, and a fixed pipeline clock.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/Degrade.h"
#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/DetectorRotate.h"
#include "zxing/PipelineClock.h"
#include "zxing/ReaderRegistry.h"
#include "zxing/RegionDetector.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Exception.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/Result.h"
#include "zxing/common/String.h"

namespace pipelinetest {

using zovtest::GreyImage;
using zovtest::PointF;

// ---------------------------------------------------------------------------
// Frames

// A rendered symbol placed into a frame, with its outer corners (top-left,
// top-right, bottom-right, bottom-left of the module area, in the symbol's
// own orientation) in frame coordinates.
struct PlacedCode {
    std::string text;
    std::array<PointF, 4> corners;
    double moduleSize = 0;  // in frame pixels

    double minX() const { return std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x}); }
    double maxX() const { return std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x}); }
    double minY() const { return std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y}); }
    double maxY() const { return std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y}); }
    PointF centre() const { return {(minX() + maxX()) / 2, (minY() + maxY()) / 2}; }
};

inline zovtest::RenderOptions qrRenderOptions(int moduleSize, int version = 0) {
    zovtest::RenderOptions o;
    o.moduleSize = moduleSize;
    o.qrVersion = version;
    o.qrEcLevel = 'M';
    return o;
}

// Pastes `image` (the symbol's render, possibly marked or degraded) into
// the frame turned counter-clockwise (as displayed) by `degrees` with its
// centre at (cx, cy). Returns the corners of the symbol's module area
// (top-left, top-right, bottom-right, bottom-left) in frame coordinates.
inline std::array<PointF, 4> pasteTurned(GreyImage& frame, const zovtest::RenderedSymbol& s, const GreyImage& image,
                                         double cx, double cy, double degrees) {
    zovtest::Homography toRotated;
    GreyImage turned = zovtest::rotate(image, degrees, 255, &toRotated);
    const int x = static_cast<int>(std::lround(cx - turned.width / 2.0));
    const int y = static_cast<int>(std::lround(cy - turned.height / 2.0));
    zovtest::paste(frame, turned, x, y);
    const zovtest::Homography toFrame = toRotated.then(zovtest::Homography::translation(x, y));
    const double l = s.symbolLeft;
    const double t = s.symbolTop;
    const double r = s.symbolLeft + s.modulesWide * s.moduleSize;
    const double b = s.symbolTop + s.modulesHigh * s.moduleSize;
    return {toFrame.map({l, t}), toFrame.map({r, t}), toFrame.map({r, b}), toFrame.map({l, b})};
}

// Draws a QR Code turned counter-clockwise (as displayed) by `degrees` with
// its centre at (cx, cy) of the frame.
inline PlacedCode placeQr(GreyImage& frame, const std::string& text, int moduleSize, double cx, double cy,
                          double degrees = 0.0, int version = 0) {
    zovtest::RenderedSymbol s = zovtest::render(zovtest::Symbology::QrCode, text, qrRenderOptions(moduleSize, version));
    PlacedCode placed;
    placed.text = text;
    placed.corners = pasteTurned(frame, s, s.image, cx, cy, degrees);
    placed.moduleSize = moduleSize;
    return placed;
}

// A camera-like frame: mid-grey background with a gentle gradient.
inline GreyImage backgroundFrame(int width, int height, uint8_t base = 200) {
    GreyImage img(width, height, base);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.at(x, y) = static_cast<uint8_t>(std::max(0, std::min(255, base - 20 + (x * 20) / width + (y * 10) / height)));
    return img;
}

inline zxing::Ref<zxing::ScanAlgDecodeOption> cameraOption(const GreyImage& img, int frameCount,
                                                            int mask = zxing::ScanAlgDecodeOption::kAllFormats) {
    zxing::Ref<zxing::ScanAlgDecodeOption> o(new zxing::ScanAlgDecodeOption(img.width, img.height, mask, false, false));
    o->setFrameCount(frameCount);
    return o;
}

inline zxing::Ref<zxing::ScanAlgDecodeOption> photoOption(const GreyImage& img,
                                                           int mask = zxing::ScanAlgDecodeOption::kAllFormats) {
    return zxing::Ref<zxing::ScanAlgDecodeOption>(
        new zxing::ScanAlgDecodeOption(img.width, img.height, mask, false, true));
}

inline std::string textOf(const zxing::Ref<zxing::Result>& r) {
    if (r.empty() || r->getText().empty()) return std::string();
    return r->getText()->getText();
}

inline bool hasText(const zxing::Ref<zxing::Result>& r) { return !r.empty() && !r->getText().empty(); }

// Checks the four result points against the placed corners, in order.
inline void expectCornersNear(const zxing::Ref<zxing::Result>& r, const PlacedCode& code, double tolerance) {
    ASSERT_FALSE(r.empty());
    const zxing::ResultPoints& p = r->getResultPoints();
    ASSERT_FALSE(p.empty());
    ASSERT_EQ(p.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i]->getX(), code.corners[static_cast<std::size_t>(i)].x, tolerance) << "corner " << i;
        EXPECT_NEAR(p[i]->getY(), code.corners[static_cast<std::size_t>(i)].y, tolerance) << "corner " << i;
    }
}

// ---------------------------------------------------------------------------
// Regions

// A region as the detector reports it: the code's axis box grown by a fifth
// on every side, its centre and its angle (degrees that turn the crop
// upright).
inline zxing::Ref<zxing::MultiDetectorResult> regionAround(const PlacedCode& code, float label, float score,
                                                            double angle) {
    const double w = code.maxX() - code.minX();
    const double h = code.maxY() - code.minY();
    const double x = code.minX() - w / 5;
    const double y = code.minY() - h / 5;
    const PointF c = code.centre();
    return zxing::Ref<zxing::MultiDetectorResult>(new zxing::MultiDetectorResult(
        static_cast<float>(x), static_cast<float>(y), static_cast<float>(w * 1.4), static_cast<float>(h * 1.4),
        static_cast<float>(c.x), static_cast<float>(c.y), 0.0f, static_cast<float>(angle), score, label));
}

inline zxing::Ref<zxing::MultiDetectorResult> regionRect(float x, float y, float w, float h, float label, float score,
                                                          float angle = 0.0f) {
    return zxing::Ref<zxing::MultiDetectorResult>(
        new zxing::MultiDetectorResult(x, y, w, h, x + w / 2, y + h / 2, 0.0f, angle, score, label));
}

// What the scripted detector was shown.
struct SeenImage {
    int width = 0;
    int height = 0;
    GreyImage image;
    int multi = -1;
    bool third = false;
};

// A region detector that answers from a script. Regions are given in
// full-image coordinates and moved into the detection image, whose origin
// lies at ((W - w) / 2, (H - h) / 2) of the full image for every crop and
// canvas the pipeline makes (exact but for a pixel of rounding in the
// nested 75 % crop).
class ScriptedDetector : public zxing::RegionDetector {
public:
    int fullWidth = 0;
    int fullHeight = 0;
    std::vector<zxing::Ref<zxing::MultiDetectorResult>> regions;  // full-image coordinates
    bool throwOnDetect = false;
    bool keepImages = false;
    std::vector<SeenImage> seen;

    zxing::RegionList detect(const zxing::SharedArray<char>& grey, int width, int height, int multi,
                             bool third) override {
        SeenImage s;
        s.width = width;
        s.height = height;
        s.multi = multi;
        s.third = third;
        if (keepImages) s.image = zovtest::fromSmartArray(*grey, width, height);
        seen.push_back(s);
        if (throwOnDetect) throw zxing::Exception("scripted detector failure");
        const float dx = static_cast<float>((fullWidth - width) / 2);
        const float dy = static_cast<float>((fullHeight - height) / 2);
        zxing::RegionList out(0);
        for (const auto& r : regions) {
            out->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(new zxing::MultiDetectorResult(
                r->getRectLeftTopX() - dx, r->getRectLeftTopY() - dy, r->getRectWidth(), r->getRectHeight(),
                r->getRotateRectCenterX() - dx, r->getRotateRectCenterY() - dy, 0.0f, r->getRotateRectAngle(),
                r->getReferenceBinScore(), r->getReferenceBin())));
        }
        return out;
    }
};

// Installs a detector for one test and removes it afterwards.
class ScopedDetector {
public:
    explicit ScopedDetector(std::shared_ptr<zxing::RegionDetector> d) { zxing::RegionDetector::setActive(std::move(d)); }
    ~ScopedDetector() { zxing::RegionDetector::setActive(nullptr); }
    ScopedDetector(const ScopedDetector&) = delete;
    ScopedDetector& operator=(const ScopedDetector&) = delete;
};

inline std::shared_ptr<ScriptedDetector> scriptedDetector(const GreyImage& frame,
                                                          std::vector<zxing::Ref<zxing::MultiDetectorResult>> regions) {
    auto d = std::make_shared<ScriptedDetector>();
    d->fullWidth = frame.width;
    d->fullHeight = frame.height;
    d->regions = std::move(regions);
    return d;
}

// Fixes the pipeline clock so that its millisecond digit is `digit`.
class FixedClockDigit {
public:
    explicit FixedClockDigit(int digit) {
        zxing::PipelineClock::setFixedTime(zxing::PipelineClock::TimePoint(std::chrono::milliseconds(1700000000000LL + digit)));
    }
    ~FixedClockDigit() { zxing::PipelineClock::clearFixedTime(); }
    FixedClockDigit(const FixedClockDigit&) = delete;
    FixedClockDigit& operator=(const FixedClockDigit&) = delete;
};

// ---------------------------------------------------------------------------
// Scripted readers

// One call a scripted reader received.
struct ReaderCall {
    int width = 0;
    int height = 0;
    uint32_t hints = 0;
    GreyImage image;
};

// A reader whose answer is computed from the image it is given; it records
// every call. The answer function returns an empty handle for "nothing
// found" (the reader then throws, like every reader).
class ScriptedReader : public zxing::Reader {
public:
    using Answer = std::function<zxing::Ref<zxing::Result>(const ReaderCall&)>;

    struct Log {
        std::mutex lock;
        std::vector<ReaderCall> calls;
        bool keepImages = false;
    };

    ScriptedReader(Answer answer, std::shared_ptr<Log> log) : answer(std::move(answer)), log(std::move(log)) {}

    using zxing::Reader::decode;
    zxing::Ref<zxing::Result> decode(zxing::Ref<zxing::BinaryBitmap>& image, const zxing::DecodeHints& hints) override {
        ReaderCall call;
        call.width = image->getWidth();
        call.height = image->getHeight();
        call.hints = hints.getFormatInfo();
        if (log->keepImages) call.image = zovtest::fromSmartArray(*image->getSource(), call.width, call.height);
        {
            std::lock_guard<std::mutex> guard(log->lock);
            log->calls.push_back(call);
        }
        zxing::Ref<zxing::Result> r = answer(call);
        if (r.empty()) throw zxing::NotFoundException("scripted reader found nothing");
        return r;
    }

private:
    Answer answer;
    std::shared_ptr<Log> log;
};

// Registers a scripted reader for a family for the lifetime of the object.
class ScriptedFamily {
public:
    std::shared_ptr<ScriptedReader::Log> log = std::make_shared<ScriptedReader::Log>();

    ScriptedFamily(zxing::ReaderFamily family, ScriptedReader::Answer answer)
        : registration(family, [answer, l = log](const zxing::DecodeHints&) {
              return zxing::Ref<zxing::Reader>(new ScriptedReader(answer, l));
          }) {}

    std::vector<ReaderCall> calls() {
        std::lock_guard<std::mutex> guard(log->lock);
        return log->calls;
    }

private:
    zxing::ScopedReaderRegistration registration;
};

inline zxing::Ref<zxing::Result> textResult(const std::string& text, std::vector<PointF> points,
                                            zxing::BarcodeFormat format) {
    zxing::ResultPoints p(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        p[static_cast<int>(i)] = zxing::Ref<zxing::ResultPoint>(
            new zxing::ResultPoint(static_cast<float>(points[i].x), static_cast<float>(points[i].y)));
    zxing::ArrayRef<char> bytes(text.data(), static_cast<int>(text.size()));
    return zxing::Ref<zxing::Result>(
        new zxing::Result(zxing::Ref<zxing::String>(new zxing::String(text)), bytes, p, format));
}

inline zxing::Ref<zxing::Result> locatedResult(std::vector<PointF> points, zxing::BarcodeFormat format) {
    zxing::ResultPoints p(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        p[static_cast<int>(i)] = zxing::Ref<zxing::ResultPoint>(
            new zxing::ResultPoint(static_cast<float>(points[i].x), static_cast<float>(points[i].y)));
    return zxing::Ref<zxing::Result>(new zxing::Result(p, format));
}

inline zxing::ResultPoints pointsOfPairs(std::initializer_list<std::pair<float, float>> xy) {
    zxing::ResultPoints p(static_cast<int>(xy.size()));
    int i = 0;
    for (const auto& [x, y] : xy) p[i++] = zxing::Ref<zxing::ResultPoint>(new zxing::ResultPoint(x, y));
    return p;
}

// Resets what the pipeline keeps between requests, for tests that look at it.
inline void resetProcessState() {
    zxing::DecodeMultiCodes::resetConfig();
    zxing::DecodeMultiCodes::singlePoint = false;
    zxing::DecodeMultiCodes::isQRDetect = false;
    zxing::DecodeMultiCodes::qrSpecialCase = false;
    zxing::DecodeMultiCodes::qrSquareFilled = false;
    zxing::DecodeMultiCodes::qrDimension.clear();
    zxing::DetectorRotate::clearRotationRecord();
}

}  // namespace pipelinetest
