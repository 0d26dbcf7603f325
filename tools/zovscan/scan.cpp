// zovscan scan: runs a scanning screen on a video file, a video device or a
// folder of pictures, as the camera.
//
//   zovscan scan SOURCE [--custom [--cut-area WxH] [--continuous]] [--fast] [-v]
//
// Each result the screen hands to its delegate is printed as one JSON line
// (the result dictionary); camera statuses, source errors and warnings go to
// standard error. The default screen ends at its first result, the
// customisable one at its first result or, with --continuous, at the end of
// the source; scanning continuously, a code is printed again only after it
// has been out of view for a second.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/ScanUtil/CommonUtil.h"
#include "api/ZovScanOptions.h"
#include "VideoModule.h"
#include "platform/Capture.h"
#include "platform/Dispatch.h"
#include "platform/Screen.h"
#include "scan/ScanCamera.h"
#include "scan/ZovCustomScanViewController.h"
#include "scan/ZovDefaultScanViewController.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* const kScanHelp =
    "Usage: zovscan scan SOURCE [--custom [--cut-area WxH] [--continuous]] [--fast] [-v]\n"
    "\n"
    "Runs a scanning screen with SOURCE as its camera and prints each result\n"
    "the screen delivers as one JSON object (the result dictionary) per line.\n"
    "Camera statuses, source errors and warnings go to standard error.\n"
    "\n"
    "SOURCE is a video file, a video device such as /dev/video0, or a folder\n"
    "of pictures (PNG, JPEG, WebP, GIF, BMP or TIFF; each shown for 30 frames,\n"
    "in name order).\n"
    "Frames are delivered at 1920x1080; the screen's zoom crops the source\n"
    "around its centre. The screens start at 1.2x zoom, as on a phone, so the\n"
    "outer 8 % of the source on each side is never in view: a code there is not\n"
    "read by scan (zovscan decode --camera reads the whole picture). The\n"
    "default screen decodes the centre 864x864 pixels of each frame.\n"
    "\n"
    "Options:\n"
    "  --custom          the customisable screen instead of the default one\n"
    "  --cut-area WxH    (with --custom) decode only the centred W x H pixels of\n"
    "                    each 1920x1080 frame (default: the whole frame); the\n"
    "                    screen cuts its region from the frame's centre, so no\n"
    "                    position can be given\n"
    "  --continuous      (with --custom) keep scanning after a result, until the\n"
    "                    source ends; a code is printed when it comes into view\n"
    "                    and again only after it was out of view for a second\n"
    "  --fast            read a video file as fast as frames are decoded instead\n"
    "                    of at its own frame rate\n"
    "  -v, --verbose     also show the FFmpeg libraries' own warnings and errors\n"
    "  -h, --help        show this help\n"
    "\n"
    "The default screen ends at its first result; the customisable screen at\n"
    "its first result, or with --continuous at the end of the source.\n"
    "A picture of the folder that cannot be read, or a damaged part of a\n"
    "video, is skipped with a warning and scanning goes on.\n"
    "Exit status: 0 when the source was scanned (whether or not a code was\n"
    "found), 1 when the source could not be opened or failed (camera status\n"
    "10), 2 for a usage error.\n";

int usage(const std::string& message) {
    std::cerr << "zovscan: " << message << "\n\n" << kScanHelp;
    return kExitUsage;
}

// The frames the sources deliver.
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

// "WxH" in whole pixels of the frame.
std::optional<std::pair<int, int>> parseCutSize(std::string_view s) {
    auto number = [](std::string_view t, int hi) -> std::optional<int> {
        if (t.empty() || t.size() > 5) return std::nullopt;
        int v = 0;
        for (char c : t) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (v < 1 || v > hi) return std::nullopt;
        return v;
    };
    const std::size_t x = s.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<int> w = number(s.substr(0, x), kFrameWidth);
    const std::optional<int> h = number(s.substr(x + 1), kFrameHeight);
    if (!w || !h) return std::nullopt;
    return std::pair{*w, *h};
}

// The screen's cut area (points of the portrait screen, of which it cuts
// width x 1080 / W by height x 1920 / H pixels, truncated, from the centre
// of each frame) that cuts exactly w x h pixels.
platform::Rect cutAreaForPixels(int w, int h) {
    const platform::Size screen = platform::Screen::mainBounds();
    // Half a pixel more, so that truncation gives back the whole number.
    return platform::Rect{0, 0, (w + 0.5) * screen.width / 1080.0, (h + 0.5) * screen.height / 1920.0};
}

// Which results of continuous scanning are printed: a text when it comes
// into view, and again only after it has been out of view (absent from the
// decoded frames) for at least a second of the source's time.
class RepeatFilter {
public:
    static constexpr double kAbsence = 1.0;

    // One decoded frame, in frame order, with its text (empty for none);
    // whether a result with that text is printed.
    bool decoded(double seconds, const std::string& text) {
        bool print = false;
        if (!text.empty()) {
            const auto it = inView_.find(text);
            print = it == inView_.end() || gone(it->second, seconds);
            inView_[text].reset();
        }
        for (auto it = inView_.begin(); it != inView_.end();) {
            if (it->first != text) {
                if (!it->second) {
                    it->second = seconds;  // first frame without it
                } else if (gone(it->second, seconds)) {
                    it = inView_.erase(it);
                    continue;
                }
            }
            ++it;
        }
        return print;
    }

private:
    static bool gone(const std::optional<double>& absentSince, double now) {
        return absentSince && now - *absentSince >= kAbsence - 1e-6;
    }
    // Texts seen lately, with the time of the first frame since that lacked them.
    std::map<std::string, std::optional<double>> inView_;
};

// Prints results, statuses and warnings, one line each, whatever queue they
// come from.
class Printer {
public:
    static constexpr int kShownWarnings = 20;

    void result(const ResultDictPtr& r) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::cout << r->toJson() << "\n";
        std::cout.flush();
        ++results_;
    }
    void status(std::uint64_t code) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::cerr << "zovscan: camera status " << code;
        if (const std::optional<std::string> text = scanStatusMessage(code)) std::cerr << ": " << *text;
        std::cerr << "\n";
    }
    // A problem the source went on past; a damaged video could give
    // thousands, so only the first ones are shown and then counted.
    void warning(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++warnings_;
        if (warnings_ <= kShownWarnings) {
            std::cerr << "zovscan: warning: " << text << "\n";
        } else if (warnings_ == kShownWarnings + 1) {
            std::cerr << "zovscan: warning: further warnings are not shown\n";
        }
    }
    void warningTotal() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (warnings_ > kShownWarnings) std::cerr << "zovscan: warning: " << warnings_ << " problems skipped in all\n";
    }
    int results() {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }

private:
    std::mutex mutex_;
    int results_ = 0;
    int warnings_ = 0;
};

// The screens, with their camera statuses also reported on standard error.
class ToolDefaultScreen : public ZovDefaultScanViewController {
public:
    explicit ToolDefaultScreen(Printer& p)
        : ZovDefaultScanViewController(ZovScanOptions::createWithScanFormatType(ZovScanOptions::kAllFormats)),
          printer_(p) {}
    void scanCameraStatus(std::uint64_t status) override {
        printer_.status(status);
        ZovDefaultScanViewController::scanCameraStatus(status);
    }

private:
    Printer& printer_;
};

class ToolCustomScreen : public ZovCustomScanViewController {
public:
    ToolCustomScreen(Printer& p, bool filterRepeats)
        : ZovCustomScanViewController(ZovScanOptions::createWithScanFormatType(ZovScanOptions::kAllFormats)),
          printer_(p),
          filterRepeats_(filterRepeats) {}
    void scanCameraStatus(std::uint64_t status) override {
        printer_.status(status);
        ZovCustomScanViewController::scanCameraStatus(status);
    }
    void scanCameraOutput(const platform::CaptureVideoDataOutputPtr& output,
                          const platform::CMSampleBufferPtr& sampleBuffer,
                          const platform::CaptureConnectionPtr& connection) override {
        // The frame's time, for the decode below (same queue, same call).
        frameSeconds_ = sampleBuffer ? sampleBuffer->presentationSeconds() : 0.0;
        ZovCustomScanViewController::scanCameraOutput(output, sampleBuffer, connection);
    }
    // Whether a delivered result is printed.
    bool shouldPrint(const ResultDictPtr& r) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = repeats_.find(r);
        if (it == repeats_.end()) return true;
        repeats_.erase(it);
        return false;
    }

protected:
    // Frames are decoded one at a time, in order, on the camera's frame
    // queue: here the filter sees every decoded frame, with text or not.
    ResultDictPtr decodeFrameImage(const platform::CGImagePtr& image, std::int32_t frameCount,
                                   std::uint32_t formatMask) override {
        ResultDictPtr r = ZovCustomScanViewController::decodeFrameImage(image, frameCount, formatMask);
        if (!filterRepeats_) return r;
        std::string text;
        if (r) {
            const platform::Value* v = r->find(ZovResultKey::text);
            if (v != nullptr && !CommonUtil::isEmptyString(*v)) text = v->stringIf() ? *v->stringIf() : v->toJson();
        }
        if (!filter_.decoded(frameSeconds_, text) && !text.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            repeats_[r] = true;
        }
        return r;
    }

private:
    Printer& printer_;
    const bool filterRepeats_;
    double frameSeconds_ = 0;  // frame queue only
    RepeatFilter filter_;      // frame queue only
    std::mutex mutex_;
    std::map<ResultDictPtr, bool> repeats_;  // results delivered but not printed
};

class ResultDelegate : public DefaultScanDelegate, public CustomizedScanDelegate {
public:
    explicit ResultDelegate(Printer& printer) : printer_(printer) {}
    void defaultScanDelegateForDicResult(const ResultDictPtr& r) override { printer_.result(r); }
    void customizedScanDelegateForResult(const ResultDictPtr& r) override {
        if (const auto screen = customScreen.lock(); screen && !screen->shouldPrint(r)) return;
        printer_.result(r);
    }
    std::weak_ptr<ToolCustomScreen> customScreen;

private:
    Printer& printer_;
};

// The application around the screen: it presents the screen and is left
// when the screen closes.
class Host : public platform::UIViewController {};

}  // namespace

int runScan(const std::vector<std::string>& argv) {
    std::optional<std::string> source;
    bool custom = false, continuous = false, fast = false, verbose = false;
    std::optional<std::pair<int, int>> cutSize;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "-h" || a == "--help") {
            std::cout << kScanHelp;
            return kExitOk;
        } else if (a == "--custom") {
            custom = true;
        } else if (a == "--continuous") {
            continuous = true;
        } else if (a == "--fast") {
            fast = true;
        } else if (a == "-v" || a == "--verbose") {
            verbose = true;
        } else if (a == "--cut-area") {
            if (i + 1 >= argv.size()) return usage("--cut-area needs a value");
            const std::string& v = argv[++i];
            if (v.find(',') != std::string::npos) {
                return usage("--cut-area takes WxH, not '" + v +
                             "': the screen cuts its region from the centre of each frame, so a position "
                             "cannot be given");
            }
            cutSize = parseCutSize(v);
            if (!cutSize) {
                return usage("bad cut area '" + v + "' (use WxH, 1 to " + std::to_string(kFrameWidth) + " by 1 to " +
                             std::to_string(kFrameHeight) + " pixels)");
            }
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage("unknown option '" + a + "'");
        } else if (source) {
            return usage("give exactly one SOURCE");
        } else {
            source = a;
        }
    }
    if (!source) return usage("no SOURCE given");
    if ((cutSize || continuous) && !custom) return usage("--cut-area and --continuous need --custom");

    // The sources live in the video module, loaded only now, so that the
    // other commands never load FFmpeg.
    std::string moduleError;
    const zovscan::VideoModule* video = zovscan::videoModule(&moduleError);
    if (video == nullptr) {
        std::cerr << "zovscan: " << moduleError << "\n";
        return kExitFailure;
    }
    Printer printer;
    video->setVideoLibraryLogging(verbose);
    const platform::CaptureDevicePtr device = video->captureDeviceForSource(*source, !fast);
    device->setWarningHandler([&printer](const std::string& text) { printer.warning(text); });
    platform::CaptureDeviceDiscovery::setDevices({device});
    const ScanCameraPtr camera = ScanCamera::getInstance();
    std::atomic<bool> ended{false};
    std::mutex errorMutex;
    std::optional<platform::Error> failure;
    camera->setSourceEndHandler([&](const std::optional<platform::Error>& error) {
        if (error) {
            std::lock_guard<std::mutex> lock(errorMutex);
            failure = error;
        }
        ended = true;
    });

    auto delegate = std::make_shared<ResultDelegate>(printer);
    auto host = std::make_shared<Host>();
    std::shared_ptr<platform::UIViewController> screen;
    if (custom) {
        auto s = std::make_shared<ToolCustomScreen>(printer, continuous);
        s->setCustomizedScanDelegate(std::static_pointer_cast<CustomizedScanDelegate>(delegate));
        delegate->customScreen = s;
        if (cutSize) s->setCutArea(cutAreaForPixels(cutSize->first, cutSize->second));
        s->setContinuouslyScan(continuous);
        s->setBackButtonHidden(true);
        screen = s;
    } else {
        auto s = std::make_shared<ToolDefaultScreen>(printer);
        s->setDefaultScanDelegate(std::static_pointer_cast<DefaultScanDelegate>(delegate));
        screen = s;
    }
    host->presentViewController(screen, false, nullptr);
    screen->view();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);

    // The main run loop: until the screen closes or the source ends.
    const auto main = platform::DispatchQueue::main();
    while (host->presentedViewController() && !ended) {
        main->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Frames already handed out finish, and their results are delivered.
    camera->sessionQueue()->waitUntilIdle();
    platform::DispatchQueue::global()->waitUntilIdle();
    main->drain();
    camera->stopRunning();
    camera->captureSession()->stopRunning();
    platform::DispatchQueue::global()->waitUntilIdle();
    main->drain();
    device->setWarningHandler(nullptr);
    printer.warningTotal();

    std::lock_guard<std::mutex> lock(errorMutex);
    if (failure) {
        std::cerr << "zovscan: " << failure->description << "\n";
        return kExitFailure;
    }
    return kExitOk;
}
