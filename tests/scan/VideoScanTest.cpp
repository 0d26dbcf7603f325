// The screens on real video: clips written with the FFmpeg libraries and
// read back through the FFmpeg capture device, decoded by the real engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VideoWriter.h"
#include "video/VideoSources.h"
#include "platform/Dispatch.h"
#include "platform/Screen.h"
#include "api/ZovImageProcess.h"
#include "detect/neural/NeuralRegionDetector.h"
#include "scan/ScanCamera.h"
#include "scan/ScanFrames.h"
#include "scan/ZovCustomScanViewController.h"
#include "scan/ZovDefaultScanViewController.h"
#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "support/TempDir.h"
#include "zxing/RegionDetector.h"

namespace scan_video_scan_test {

namespace {

using scantest::VideoScene;

// The program links the bundle's region detector for the test of every
// class below, which installs it; the other screen tests script their own
// detector or run without one, so it is not the default.
class WithoutDefaultDetector : public ::testing::Environment {
public:
    void SetUp() override { zxing::RegionDetector::setDefaultProvider(nullptr); }
};
::testing::Environment* const withoutDefaultDetector = ::testing::AddGlobalTestEnvironment(new WithoutDefaultDetector);

// Runs the main queue until `done` or the source has ended and everything
// it started is over (a guard against hangs, not a timing check).
template <typename Done>
void runUntil(const ScanCameraPtr& camera, std::atomic<bool>& ended, Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        platform::DispatchQueue::main()->drain();
        if (ended) {
            camera->sessionQueue()->waitUntilIdle();
            platform::DispatchQueue::global()->waitUntilIdle();
            platform::DispatchQueue::main()->drain();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    platform::DispatchQueue::global()->waitUntilIdle();
    platform::DispatchQueue::main()->drain();
}

// Installs a camera over a video file, played as fast as frames are handled.
struct VideoCamera {
    explicit VideoCamera(const std::string& path) {
        platform::VideoSourceOptions options;
        options.realTime = false;
        device = platform::VideoCaptureDevice::create(path, options);
        camera = ScanCamera::createWithDevices({device});
        camera->setSourceEndHandler([this](const std::optional<platform::Error>&) { ended = true; });
        ScanCamera::setInstance(camera);
        platform::Screen::reset();
        platform::CaptureDeviceDiscovery::setAuthorizationStatus(platform::AuthorizationStatus::Authorized);
    }
    ~VideoCamera() {
        camera->stopRunning();
        camera->captureSession()->stopRunning();
        platform::DispatchQueue::global()->waitUntilIdle();
        platform::DispatchQueue::main()->drain();
        ScanCamera::setInstance(nullptr);
    }
    std::shared_ptr<platform::VideoCaptureDevice> device;
    ScanCameraPtr camera;
    std::atomic<bool> ended{false};
};

class Results : public DefaultScanDelegate, public CustomizedScanDelegate {
public:
    void defaultScanDelegateForDicResult(const ResultDictPtr& r) override { add(r); }
    void customizedScanDelegateForResult(const ResultDictPtr& r) override { add(r); }
    void add(const ResultDictPtr& r) {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(r->getString("text").value_or(""));
        formats.push_back(r->getString("formatValue").value_or(""));
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return texts.size();
    }
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<std::string> formats;
};


// A QR Code rendered at a fractional module size: drawn at `drawn` pixels
// per module, then shrunk by `shrink` with box averaging.
zovtest::GreyImage shrunkQr(const std::string& text, int version, int drawn, int shrink) {
    zovtest::RenderOptions o;
    o.moduleSize = drawn;
    o.qrVersion = version;
    o.qrEcLevel = 'M';
    const zovtest::GreyImage big = zovtest::renderSymbol(zovtest::Symbology::QrCode, text, o);
    zovtest::GreyImage out(big.width / shrink, big.height / shrink, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sum = 0;
            for (int j = 0; j < shrink; ++j)
                for (int i = 0; i < shrink; ++i) sum += big.at(shrink * x + i, shrink * y + j);
            out.at(x, y) = static_cast<std::uint8_t>((sum + shrink * shrink / 2) / (shrink * shrink));
        }
    return out;
}

// The first frame of a clip as the camera delivers it at the given zoom.
platform::CMSampleBufferPtr firstFrame(const std::string& path, float zoom) {
    platform::VideoSourceOptions options;
    options.realTime = false;
    auto device = platform::VideoCaptureDevice::create(path, options);
    device->lockForConfiguration();
    device->setVideoZoomFactor(zoom);
    device->unlockForConfiguration();
    std::mutex m;
    platform::CMSampleBufferPtr first;
    std::atomic<bool> done{false};
    if (!device->startStreaming(
            [&](const platform::CMSampleBufferPtr& f) {
                std::lock_guard<std::mutex> lock(m);
                if (!first) first = f;
                done = true;
            },
            [&](const std::optional<platform::Error>&) { done = true; }, nullptr))
        return nullptr;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device->stopStreaming();
    std::lock_guard<std::mutex> lock(m);
    return first;
}

struct QrClip {
    int version;
    double moduleSize;
};

// Writes a 4K clip whose QR Code the engine locates but does not read in the
// first frame the default screen decodes (zoom 1.2, frame count 1). Module
// sizes near 1.7 delivered pixels sit on that edge; the engine's strategies
// decide which ones exactly, so a few are tried in turn.
std::optional<QrClip> locatedButUnreadClip(const std::string& path, const std::string& text) {
    const struct {
        int version, drawn, shrink;
    } candidates[] = {{2, 14, 5}, {4, 14, 5}, {2, 3, 1}, {6, 14, 5}, {2, 29, 10}, {4, 3, 1}, {3, 14, 5}, {5, 14, 5}};
    for (const auto& c : candidates) {
        std::string error;
        const zovtest::GreyImage symbol = shrunkQr(text, c.version, c.drawn, c.shrink);
        if (!scantest::writeVideo(path, {VideoScene{scantest::centredOn(3840, 2160, symbol), 30}}, error)) return {};
        const platform::CMSampleBufferPtr frame = firstFrame(path, 1.2f);
        const FrameCrop crop = cropCentreSquare(frame, ZovDefaultScanViewController::kCropSide);
        if (!crop.image) return {};
        const ResultDictPtr r = platform::decodeQueue()->sync(
            [&] { return ZovImageProcess::dataFromCPlusMatImage(crop.image, false, 1, 8191); });
        if (r && r->getString("text").value_or("x").empty() && r->getNumber("zoomValue").value_or(1) > 1.05)
            return QrClip{c.version, static_cast<double>(c.drawn) / c.shrink};
    }
    return {};
}

// Stands in for the code-region detector, which the engine does not have
// yet and without which camera frames are not searched for one-dimensional
// codes: reports one one-dimensional region of the given size at the centre
// of the detection image (the clip's codes are centred, and so are the
// screen's cut and the engine's crops).
class CentredRegionDetector : public zxing::RegionDetector {
public:
    CentredRegionDetector(float w, float h) : w_(w), h_(h) {}
    zxing::RegionList detect(const zxing::SharedArray<char>&, int width, int height, int, bool) override {
        zxing::RegionList out(0);
        const float w = std::min(w_, static_cast<float>(width)), h = std::min(h_, static_cast<float>(height));
        out->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(new zxing::MultiDetectorResult(
            (width - w) / 2, (height - h) / 2, w, h, width / 2.0f, height / 2.0f, 0.0f, 0.0f, 0.9f, 5.0f)));
        return out;
    }

private:
    float w_, h_;
};

// Installs a detector for one test.
struct ActiveDetector {
    explicit ActiveDetector(std::shared_ptr<zxing::RegionDetector> d) { zxing::RegionDetector::setActive(std::move(d)); }
    ~ActiveDetector() { zxing::RegionDetector::setActive(nullptr); }
};

TEST(VideoSource, PlaysEveryFrameAtTheDeliveredSizeAndEndsWithoutError) {
    zovtest::TempDir dir;
    const std::string path = dir.file("grey.avi");
    std::string error;
    ASSERT_TRUE(scantest::writeVideo(path, {VideoScene{zovtest::GreyImage(320, 240, 90), 5},
                                            VideoScene{zovtest::GreyImage(320, 240, 200), 4}},
                                     error))
        << error;
    platform::VideoSourceOptions options;
    options.realTime = false;
    options.width = 192;
    options.height = 108;
    auto device = platform::VideoCaptureDevice::create(path, options);
    std::vector<int> lumas;
    std::atomic<bool> ended{false};
    std::optional<platform::Error> endError;
    platform::Error openError;
    ASSERT_TRUE(device->startStreaming(
        [&](const platform::CMSampleBufferPtr& frame) {
            const auto& b = frame->imageBuffer();
            EXPECT_EQ(b->pixelFormat(), platform::PixelFormat::BiPlanar420FullRange);
            EXPECT_EQ(b->width(), 192);
            EXPECT_EQ(b->height(), 108);
            b->lockBaseAddress();
            lumas.push_back(b->baseAddressOfPlane(0)[50 * b->bytesPerRowOfPlane(0) + 90]);
            b->unlockBaseAddress();
        },
        [&](const std::optional<platform::Error>& e) {
            endError = e;
            ended = true;
        },
        &openError))
        << openError.description;
    while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device->stopStreaming();
    EXPECT_FALSE(endError.has_value());
    ASSERT_EQ(lumas.size(), 9u);
    EXPECT_EQ(device->sourceWidth(), 320);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(lumas[i], i < 5 ? 90 : 200, 3) << "frame " << i;
}

// Plays a clip as fast as frames are handled; the luma at one point of each
// frame, the warnings and how it ended.
struct Played {
    std::vector<int> lumas;
    std::vector<std::string> warnings;
    std::optional<platform::Error> endError;
};

Played playClip(const std::string& path) {
    platform::VideoSourceOptions options;
    options.realTime = false;
    options.width = 192;
    options.height = 108;
    auto device = platform::VideoCaptureDevice::create(path, options);
    Played played;
    std::mutex m;
    device->setWarningHandler([&](const std::string& w) {
        std::lock_guard<std::mutex> lock(m);
        played.warnings.push_back(w);
    });
    std::atomic<bool> ended{false};
    platform::Error openError;
    const bool opened = device->startStreaming(
        [&](const platform::CMSampleBufferPtr& frame) {
            const auto& b = frame->imageBuffer();
            b->lockBaseAddress();
            std::lock_guard<std::mutex> lock(m);
            played.lumas.push_back(b->baseAddressOfPlane(0)[50 * b->bytesPerRowOfPlane(0) + 90]);
            b->unlockBaseAddress();
        },
        [&](const std::optional<platform::Error>& e) {
            played.endError = e;
            ended = true;
        },
        &openError);
    EXPECT_TRUE(opened) << openError.description;
    while (opened && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device->stopStreaming();
    return played;
}

TEST(VideoSource, DamagedPacketsAreSkippedWithAWarningAndPlayingGoesOn) {
    zovtest::TempDir dir;
    const std::string path = dir.file("damaged.avi");
    std::string error;
    ASSERT_TRUE(scantest::writeVideo(path, {VideoScene{zovtest::GreyImage(320, 240, 90), 5},
                                            VideoScene{zovtest::GreyImage(320, 240, 200), 4}},
                                     error, {1, 6}))
        << error;
    const Played played = playClip(path);
    EXPECT_FALSE(played.endError.has_value()) << played.endError->description;
    ASSERT_EQ(played.lumas.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(played.lumas[i], i < 4 ? 90 : 200, 3) << "frame " << i;
    ASSERT_EQ(played.warnings.size(), 2u);
    for (const std::string& w : played.warnings) {
        EXPECT_NE(w.find("'" + path + "': skipped a damaged packet at"), std::string::npos) << w;
    }
    EXPECT_NE(played.warnings[1].find("at 0.20 s"), std::string::npos) << played.warnings[1];
}

TEST(VideoSource, AClipWithNoFrameThatDecodesFails) {
    zovtest::TempDir dir;
    const std::string path = dir.file("ruined.avi");
    std::string error;
    ASSERT_TRUE(scantest::writeVideo(path, {VideoScene{zovtest::GreyImage(64, 48, 90), 3}}, error, {0, 1, 2}))
        << error;
    const Played played = playClip(path);
    EXPECT_TRUE(played.lumas.empty());
    EXPECT_EQ(played.warnings.size(), 3u);
    ASSERT_TRUE(played.endError.has_value());
    EXPECT_NE(played.endError->description.find("gave no frame that could be decoded"), std::string::npos)
        << played.endError->description;
}

TEST(VideoSource, ASourceThatCannotBeOpenedIsAClearErrorAndStatusTen) {
    zovtest::TempDir dir;
    {
        std::ofstream(dir.file("junk.avi")) << "this is not a video";
    }
    for (const std::string& path : {dir.file("missing.mp4"), dir.file("junk.avi"), std::string("/dev/zov-no-such-video")}) {
        VideoCamera vc(path);
        struct Statuses : ScanCameraDelegate {
            void scanCameraOutput(const platform::CaptureVideoDataOutputPtr&, const platform::CMSampleBufferPtr&,
                                  const platform::CaptureConnectionPtr&) override {}
            void scanCameraStatus(std::uint64_t s) override { got.push_back(s); }
            std::vector<std::uint64_t> got;
        };
        auto delegate = std::make_shared<Statuses>();
        vc.camera->setDelegate(delegate);
        vc.camera->startRunning();
        vc.camera->sessionQueue()->waitUntilIdle();
        platform::DispatchQueue::global()->waitUntilIdle();
        EXPECT_TRUE(vc.ended);
        EXPECT_FALSE(vc.camera->isRunning());
        ASSERT_TRUE(vc.camera->lastError().has_value()) << path;
        EXPECT_NE(vc.camera->lastError()->description.find("cannot open '" + path + "'"), std::string::npos)
            << vc.camera->lastError()->description;
        EXPECT_EQ(delegate->got, (std::vector<std::uint64_t>{10}));
    }
}

TEST(VideoSource, ACutOffClipEndsWithoutAHang) {
    zovtest::TempDir dir;
    const std::string path = dir.file("cut.avi");
    std::string error;
    zovtest::GreyImage noise(640, 480, 0);
    for (std::size_t i = 0; i < noise.pixels.size(); ++i) noise.pixels[i] = static_cast<std::uint8_t>((i * 7919u) >> 3);
    ASSERT_TRUE(scantest::writeVideo(path, {VideoScene{noise, 8}}, error)) << error;
    // Keep the header and a part of the frames.
    const auto size = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, size / 2 + 1000);
    for (bool realTime : {false, true}) {
        platform::VideoSourceOptions options;
        options.realTime = realTime;
        options.width = 64;
        options.height = 36;
        auto device = platform::VideoCaptureDevice::create(path, options);
        std::atomic<int> frames{0};
        std::atomic<bool> ended{false};
        platform::Error openError;
        ASSERT_TRUE(device->startStreaming([&](const platform::CMSampleBufferPtr&) { ++frames; },
                                           [&](const std::optional<platform::Error>&) { ended = true; }, &openError))
            << openError.description;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!ended && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        device->stopStreaming();
        EXPECT_TRUE(ended);
        EXPECT_GE(frames.load(), 1);
        EXPECT_LT(frames.load(), 8);
    }
}

// A 4K clip whose QR Code is found but too small to read in the delivered
// 1080p frames: the default screen zooms in on the decoder's requests (the
// source crops its 4K picture) until the code is read.
TEST(VideoScan, DefaultScreenZoomsIntoA4KClipUntilTheQrCodeIsRead) {
    zovtest::TempDir dir;
    const std::string path = dir.file("qr4k.avi");
    const std::string text = "https://zovscan.example/4k";
    const std::optional<QrClip> clip = locatedButUnreadClip(path, text);
    ASSERT_TRUE(clip.has_value()) << "no QR Code size is located but unread at zoom 1.2 any more";

    VideoCamera vc(path);
    auto screen = ZovDefaultScanViewController::create();
    auto presenter = ZovDefaultScanViewController::create();
    presenter->presentViewController(screen, false, nullptr);
    auto results = std::make_shared<Results>();
    screen->setDefaultScanDelegate(std::static_pointer_cast<DefaultScanDelegate>(results));
    screen->view();
    screen->viewWillAppear(true);
    screen->viewDidAppear(true);
    runUntil(vc.camera, vc.ended, [&] { return screen->dismissCount() > 0 && results->count() > 0; });

    ASSERT_EQ(results->texts, (std::vector<std::string>{text}));
    EXPECT_EQ(results->formats[0], "QR_CODE");
    EXPECT_EQ(vc.device->sourceWidth(), 3840);
    // The zoom closed in before the code was read, and the close put the
    // device back at 1.2.
    const std::vector<double> zooms = vc.device->zoomHistory();
    ASSERT_GE(zooms.size(), 3u);
    EXPECT_NEAR(zooms.front(), 1.2, 1e-6);
    EXPECT_GT(*std::max_element(zooms.begin(), zooms.end()), 1.5);
    EXPECT_NEAR(zooms.back(), 1.2, 1e-6);
    EXPECT_EQ(screen->dismissCount(), 1);
    EXPECT_FALSE(vc.camera->isRunning());
}

// A camera-like 1080p scene: uneven light over a textured surface, a label
// with the code turned by a few degrees, soft edges and sensor noise.
zovtest::GreyImage labelScene(const zovtest::GreyImage& symbol, double degrees, std::uint32_t seed) {
    zovtest::GreyImage frame(1920, 1080);
    std::uint32_t state = seed;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int texture = ((x / 7 + y / 5) % 9 == 0) ? -25 : 0;
            frame.at(x, y) = static_cast<std::uint8_t>(110 + (90 * x) / frame.width + (30 * y) / frame.height + texture +
                                                       static_cast<int>(state >> 29));
        }
    const zovtest::GreyImage turned = zovtest::rotate(symbol, degrees, 235);
    zovtest::paste(frame, turned, (frame.width - turned.width) / 2 + 20, (frame.height - turned.height) / 2 + 15);
    return zovtest::addNoise(zovtest::gaussianBlur(frame, 0.8), 4.0, seed);
}

// A clip of a code of each class, read in camera mode by the default
// screen with the region detector of the resource bundle (the codes other
// than QR Code are read through its regions only): every class is read
// within the clip, as `zovscan scan` reads it.
TEST(VideoScan, DefaultScreenReadsACodeOfEachClassWithTheShippedDetector) {
    const std::shared_ptr<zxing::RegionDetector> shipped = zxing::NeuralRegionDetector::defaultDetector();
    if (!shipped) GTEST_SKIP() << "no detector models next to the test program";
    const ActiveDetector detector(shipped);
    struct Code {
        zovtest::Symbology symbology;
        const char* data;
        const char* text;
        const char* format;
        int module;
    };
    const Code codes[] = {
        {zovtest::Symbology::QrCode, "https://zovscan.example/clip", "https://zovscan.example/clip", "QR_CODE", 5},
        {zovtest::Symbology::DataMatrix, "CLIP DATA MATRIX 0123", "CLIP DATA MATRIX 0123", "DATA_MATRIX", 6},
        {zovtest::Symbology::Aztec, "CLIP AZTEC 0123", "CLIP AZTEC 0123", "AZTEC", 6},
        {zovtest::Symbology::Pdf417, "CLIP PDF417 0123", "CLIP PDF417 0123", "PDF_417", 3},
        {zovtest::Symbology::Ean13, "590123412345", "5901234123457", "EAN_13", 4},
    };
    zovtest::TempDir dir;
    std::uint32_t seed = 7;
    for (const Code& c : codes) {
        SCOPED_TRACE(c.format);
        zovtest::RenderOptions o;
        o.moduleSize = c.module;
        o.light = 235;
        if (c.symbology == zovtest::Symbology::Pdf417) o.pdf417Columns = 4;
        if (c.symbology == zovtest::Symbology::Ean13) o.barHeight = 30;
        const std::string path = dir.file(std::string(c.format) + ".avi");
        std::string error;
        ASSERT_TRUE(scantest::writeVideo(
            path, {VideoScene{labelScene(zovtest::renderSymbol(c.symbology, c.data, o), 8.0, seed++), 12}}, error))
            << error;

        VideoCamera vc(path);
        auto screen = ZovDefaultScanViewController::create();
        auto presenter = ZovDefaultScanViewController::create();
        presenter->presentViewController(screen, false, nullptr);
        auto results = std::make_shared<Results>();
        screen->setDefaultScanDelegate(std::static_pointer_cast<DefaultScanDelegate>(results));
        screen->view();
        screen->viewWillAppear(true);
        screen->viewDidAppear(true);
        runUntil(vc.camera, vc.ended, [&] { return screen->dismissCount() > 0 && results->count() > 0; });
        ASSERT_EQ(results->texts, (std::vector<std::string>{c.text}));
        EXPECT_EQ(results->formats[0], c.format);
    }
}

// A 1080p clip showing a Code 128 symbol, then an EAN-13 symbol: the
// customisable screen scanning continuously reads both, in order, and the
// end of the clip ends the run.
TEST(VideoScan, CustomScreenReadsOneDimensionalCodesContinuously) {
    zovtest::TempDir dir;
    const std::string path = dir.file("oned.avi");
    zovtest::RenderOptions o;
    o.moduleSize = 3;
    const zovtest::GreyImage code128 = zovtest::renderSymbol(zovtest::Symbology::Code128, "ZOV-128", o);
    const zovtest::GreyImage ean13 = zovtest::renderSymbol(zovtest::Symbology::Ean13, "5901234123457", o);
    std::string error;
    ASSERT_TRUE(scantest::writeVideo(path,
                                     {VideoScene{scantest::centredOn(1920, 1080, code128), 12},
                                      VideoScene{scantest::centredOn(1920, 1080, ean13), 12}},
                                     error))
        << error;

    const ActiveDetector detector(std::make_shared<CentredRegionDetector>(
        static_cast<float>(std::max(code128.width, ean13.width) + 40),
        static_cast<float>(std::max(code128.height, ean13.height) + 40)));
    VideoCamera vc(path);
    auto screen = ZovCustomScanViewController::create();
    auto results = std::make_shared<Results>();
    screen->setCustomizedScanDelegate(std::static_pointer_cast<CustomizedScanDelegate>(results));
    screen->setContinuouslyScan(true);
    screen->setCutArea({0, 211, 390, 422});  // a band across the middle
    screen->view();
    screen->viewWillAppear(true);
    runUntil(vc.camera, vc.ended, [] { return false; });

    EXPECT_TRUE(vc.ended);
    EXPECT_FALSE(vc.camera->lastError().has_value());
    ASSERT_GE(results->count(), 2u);
    // Every delivery is one of the two, and they come in the clip's order.
    std::vector<std::string> distinct;
    for (const std::string& t : results->texts)
        if (distinct.empty() || distinct.back() != t) distinct.push_back(t);
    EXPECT_EQ(distinct, (std::vector<std::string>{"ZOV-128", "5901234123457"}));
    EXPECT_EQ(screen->dismissCount(), 0);
}

}  // namespace

}  // namespace scan_video_scan_test
