// zovscan scan: runs a scanning screen on a video file, a video device or a
// folder of pictures, as the camera.
//
//   zovscan scan SOURCE [--custom [--cut-area X,Y,W,H] [--continuous]] [--fast]
//
// Each result the screen hands to its delegate is printed as one JSON line
// (the result dictionary); camera statuses and source errors go to standard
// error. The default screen ends at its first result, the customisable one
// at its first result or, with --continuous, at the end of the source.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/ZovScanOptions.h"
#include "platform/Capture.h"
#include "platform/CaptureSources.h"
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
    "Usage: zovscan scan SOURCE [--custom [--cut-area X,Y,W,H] [--continuous]] [--fast]\n"
    "\n"
    "Runs a scanning screen with SOURCE as its camera and prints each result\n"
    "the screen delivers as one JSON object (the result dictionary) per line.\n"
    "Camera statuses and source errors go to standard error.\n"
    "\n"
    "SOURCE is a video file, a video device such as /dev/video0, or a folder\n"
    "of pictures (PNG, JPEG, WebP, GIF, BMP or TIFF; each shown for 30 frames,\n"
    "in name order).\n"
    "Frames are delivered at 1920x1080; the screen's zoom crops the source.\n"
    "\n"
    "Options:\n"
    "  --custom          the customisable screen instead of the default one\n"
    "  --cut-area X,Y,W,H  (with --custom) the part of the picture to decode, in\n"
    "                    points of a 390x844 portrait screen (default: all)\n"
    "  --continuous      (with --custom) keep scanning after a result, until the\n"
    "                    source ends\n"
    "  --fast            read a video file as fast as frames are decoded instead\n"
    "                    of at its own frame rate\n"
    "  -h, --help        show this help\n"
    "\n"
    "The default screen ends at its first result; the customisable screen at\n"
    "its first result, or with --continuous at the end of the source.\n"
    "Exit status: 0 when the source was scanned (whether or not a code was\n"
    "found), 1 when the source could not be opened or failed, 2 for a usage\n"
    "error.\n";

int usage(const std::string& message) {
    std::cerr << "zovscan: " << message << "\n\n" << kScanHelp;
    return kExitUsage;
}

// "X,Y,W,H" with non-negative numbers.
std::optional<platform::Rect> parseCutArea(std::string_view s) {
    double v[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? s.find(',', start) : s.size();
        if (comma == std::string_view::npos) return std::nullopt;
        const std::string part(s.substr(start, comma - start));
        if (part.empty() || part.size() > 12) return std::nullopt;
        std::size_t used = 0;
        try {
            v[i] = std::stod(part, &used);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (used != part.size() || !(v[i] >= 0) || v[i] > 100000) return std::nullopt;
        start = comma + 1;
    }
    return platform::Rect{v[0], v[1], v[2], v[3]};
}

// Prints results and statuses, one line each, whatever queue they come from.
class Printer {
public:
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
    int results() {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }

private:
    std::mutex mutex_;
    int results_ = 0;
};

class ResultDelegate : public DefaultScanDelegate, public CustomizedScanDelegate {
public:
    explicit ResultDelegate(Printer& printer) : printer_(printer) {}
    void defaultScanDelegateForDicResult(const ResultDictPtr& r) override { printer_.result(r); }
    void customizedScanDelegateForResult(const ResultDictPtr& r) override { printer_.result(r); }

private:
    Printer& printer_;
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
    explicit ToolCustomScreen(Printer& p)
        : ZovCustomScanViewController(ZovScanOptions::createWithScanFormatType(ZovScanOptions::kAllFormats)),
          printer_(p) {}
    void scanCameraStatus(std::uint64_t status) override {
        printer_.status(status);
        ZovCustomScanViewController::scanCameraStatus(status);
    }

private:
    Printer& printer_;
};

// The application around the screen: it presents the screen and is left
// when the screen closes.
class Host : public platform::UIViewController {};

}  // namespace

int runScan(const std::vector<std::string>& argv) {
    std::optional<std::string> source;
    bool custom = false, continuous = false, fast = false;
    std::optional<platform::Rect> cutArea;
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
        } else if (a == "--cut-area") {
            if (i + 1 >= argv.size()) return usage("--cut-area needs a value");
            cutArea = parseCutArea(argv[++i]);
            if (!cutArea) return usage("bad cut area '" + argv[i] + "' (use X,Y,W,H)");
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage("unknown option '" + a + "'");
        } else if (source) {
            return usage("give exactly one SOURCE");
        } else {
            source = a;
        }
    }
    if (!source) return usage("no SOURCE given");
    if ((cutArea || continuous) && !custom) return usage("--cut-area and --continuous need --custom");

    platform::CaptureDeviceDiscovery::setDevices({platform::captureDeviceForSource(*source, !fast)});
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

    Printer printer;
    auto delegate = std::make_shared<ResultDelegate>(printer);
    auto host = std::make_shared<Host>();
    std::shared_ptr<platform::UIViewController> screen;
    if (custom) {
        auto s = std::make_shared<ToolCustomScreen>(printer);
        s->setCustomizedScanDelegate(std::static_pointer_cast<CustomizedScanDelegate>(delegate));
        if (cutArea) s->setCutArea(*cutArea);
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

    std::lock_guard<std::mutex> lock(errorMutex);
    if (failure) {
        std::cerr << "zovscan: " << failure->description << "\n";
        return kExitFailure;
    }
    return kExitOk;
}
