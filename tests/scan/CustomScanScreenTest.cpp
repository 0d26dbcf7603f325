/*
 * Checks the customizable scan screen: how its cut area selects part of a camera frame, and what
 * it does with decoded results, zoom requests, permissions and application events.
 * ScriptedCustomScreen replaces the decoder, so a test queues answers, pushes frames into the
 * environment's camera device and inspects the recorded pictures or the delegate's texts. A fresh
 * screen decodes its first picture by the sixth frame and one more per three frames after that,
 * which explains the frame counts in the tests. Results and zoom requests pass through the main
 * queue, so settle runs before they are checked.
 */
#include "scan/ZovCustomScanViewController.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ScanTestUtil.h"
#include "api/ZovScanOptions.h"
#include "platform/Dict.h"
#include "scan/ScanFrames.h"

namespace scan_custom_scan_screen_test {

namespace {

using platform::Rect;
using platform::Size;
using scantest::ScanEnvironment;
using scantest::settle;

// Both keys are present in the answer: a zoom of 1 leaves the camera as it is, and an empty text
// lets a test request zoom without delivering a result.
ResultDictPtr resultWith(double zoom, const std::string& text) {
    auto d = std::make_shared<platform::Dict>();
    d->set("zoomValue", platform::Value(zoom));
    d->set("text", platform::Value(text));
    return d;
}

// The screen with a scripted decoder that records the pictures it gets.
class ScriptedCustomScreen : public ZovCustomScanViewController {
public:
    ScriptedCustomScreen() : ZovCustomScanViewController(ZovScanOptions::createWithScanFormatType(8191)) {}
    void answer(ResultDictPtr r) {
        std::lock_guard<std::mutex> lock(mutex);
        answers.push_back(std::move(r));
    }
    std::mutex mutex;
    std::deque<ResultDictPtr> answers;
    std::vector<platform::CGImagePtr> images;

protected:
    ResultDictPtr decodeFrameImage(const platform::CGImagePtr& image, std::int32_t, std::uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        images.push_back(image);
        if (answers.empty()) return nullptr;
        ResultDictPtr r = answers.front();
        answers.pop_front();
        return r;
    }
};

class RecordingCustomDelegate : public CustomizedScanDelegate {
public:
    // What responds() returns for whichever selector it is asked about; false plays a delegate
    // that does not implement the call.
    bool takes = true;
    bool responds(Selector) const override { return takes; }
    void customizedScanDelegateForResult(const ResultDictPtr& r) override {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(*r->getString("text"));
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

// The view is loaded before the appearance calls; after them the camera runs if permission allows.
void show(const std::shared_ptr<ZovCustomScanViewController>& screen) {
    screen->view();
    screen->viewWillAppear(true);
    screen->viewDidAppear(true);
}

struct RegionCase {
    const char* name;
    int w, h;
    Rect cut;
    Rect expected;
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }


class CutAreaPlanar : public ::testing::TestWithParam<RegionCase> {};

// The cut is given in points of a 390 x 844 view and scaled as if that view showed a 1080 x 1920
// picture, whatever the frame's real size. 195 x 422 becomes 540 x 960, and in a 1080 x 1920 frame
// that is centred at (270, 480); the cut's own origin does not move it.
TEST_P(CutAreaPlanar, TheRegionIsScaledLimitedAndCentred) {
    const RegionCase& c = GetParam();
    EXPECT_EQ(cutAreaPlanarRegion(c.w, c.h, c.cut, Size{390, 844}), c.expected);
}

// 390 x 844 scales to 1080 x 1920, the height is limited to the 1080 rows of a landscape frame,
// and (1920 - 1080) / 2 gives x = 420. 100 x 100 scales to about 276.9 x 227.5 and is cut to 276 x
// 227, then y is (1920 - 227) / 2 = 846.5, cut to 846. A cut of {0, 0, 1080, 1920} is taken as a
// marker for the whole frame and is not scaled.
INSTANTIATE_TEST_SUITE_P(
    Table, CutAreaPlanar,
    ::testing::Values(
        RegionCase{"WholeFrameMarker", 1080, 1920, {0, 0, 1080, 1920}, {0, 0, 1080, 1920}},
        RegionCase{"WholeFrameMarkerOnLandscape", 1920, 1080, {0, 0, 1080, 1920}, {0, 0, 1920, 1080}},
        RegionCase{"HalfScreenAnywhere", 1080, 1920, {300, 10, 195, 422}, {270, 480, 540, 960}},
        RegionCase{"HalfScreenOriginIgnored", 1080, 1920, {0, 0, 195, 422}, {270, 480, 540, 960}},
        RegionCase{"LargerThanTheFrame", 1920, 1080, {0, 0, 390, 844}, {420, 0, 1080, 1080}},
        RegionCase{"OddSizeRoundsDown", 1081, 1921, {0, 0, 195, 422}, {270, 480, 540, 960}},
        RegionCase{"TruncatedToWholePixels", 1080, 1920, {0, 0, 100, 100}, {402, 846, 276, 227}},
        RegionCase{"NothingLeft", 1080, 1920, {0, 0, 0.1, 0.1}, {}}),
    [](const ::testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

// Same scale as the planar case, applied to the origin as well: 195 * 1080 / 390 = 540 and 422 *
// 1920 / 844 = 960.
TEST(CutAreaPacked, TheRectangleKeepsTheCutAreaOrigin) {
    EXPECT_EQ(cutAreaImageRect({195, 422, 195, 422}, Size{390, 844}), (Rect{540, 960, 540, 960}));
    EXPECT_EQ(cutAreaImageRect({0, 0, 39, 84.4}, Size{390, 844}), (Rect{0, 0, 108, 192}));
}

// Builds a 4:2:0 frame whose luma is x / 8 + y / 8 (so a cut's content
// shows where it came from) and a BGRA frame of the same picture.
platform::CMSampleBufferPtr gradientFrame(int w, int h, bool planar) {
    if (planar) {
        auto buffer = platform::CVPixelBuffer::create(platform::PixelFormat::BiPlanar420FullRange, w, h);
        buffer->lockBaseAddress();
        // Rows are addressed through the row stride because a row may be longer than the width.
        // The value wraps at 256, so the lower right pixel of a 1080 x 1920 frame gets 134 + 239 =
        // 373, stored as 117.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                buffer->baseAddressOfPlane(0)[y * buffer->bytesPerRowOfPlane(0) + x] =
                    static_cast<std::uint8_t>((x / 8 + y / 8) & 0xFF);
        // Chroma 128 is neutral, so the picture is grey and shows just the luma.
        std::memset(buffer->baseAddressOfPlane(1), 128, buffer->bytesPerRowOfPlane(1) * buffer->heightOfPlane(1));
        buffer->unlockBaseAddress();
        return platform::CMSampleBuffer::create(buffer);
    }
    auto buffer = platform::CVPixelBuffer::create(platform::PixelFormat::BGRA32, w, h);
    buffer->lockBaseAddress();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = buffer->baseAddress() + y * buffer->bytesPerRow() + x * 4;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>((x / 8 + y / 8) & 0xFF);
            p[3] = 255;
        }
    buffer->unlockBaseAddress();
    return platform::CMSampleBuffer::create(buffer);
}

// The same cut area gives two regions of 540 x 960. The planar one starts at (270, 480), where the
// gradient is 33 + 60 = 93, the packed one at (540, 960), where it is 67 + 120 = 187, so the first
// pixel tells which origin was used.
TEST(CustomScanScreenFrames, PlanarFramesGiveTheCentredRegionPackedFramesTheRegionAtTheOrigin) {
    ScanEnvironment env;
    auto screen = std::make_shared<ScriptedCustomScreen>();
    screen->setCutArea({195, 422, 195, 422});  // the lower right quarter
    show(screen);

    const auto planar = gradientFrame(1080, 1920, true);
    for (int i = 0; i < 6; ++i) env.device->push(planar);
    ASSERT_EQ(screen->images.size(), 1u);
    auto img = screen->images[0];
    EXPECT_EQ(img->width(), 540);
    EXPECT_EQ(img->height(), 960);
    // Its top-left pixel is the frame's (270, 480).
    EXPECT_EQ(img->pixel(0, 0)[0], (270 / 8 + 480 / 8) & 0xFF);

    const auto packed = gradientFrame(1080, 1920, false);
    for (int i = 0; i < 3; ++i) env.device->push(packed);
    ASSERT_EQ(screen->images.size(), 2u);
    img = screen->images[1];
    EXPECT_EQ(img->width(), 540);
    EXPECT_EQ(img->height(), 960);
    EXPECT_EQ(img->pixel(0, 0)[0], (540 / 8 + 960 / 8) & 0xFF);
}

// With no cut area set the screen reports the whole-frame marker, so a 1920 x 1080 frame arrives
// uncut although the marker itself is portrait.
TEST(CustomScanScreenFrames, AZeroCutAreaDecodesWholeFrames) {
    ScanEnvironment env;
    auto screen = std::make_shared<ScriptedCustomScreen>();
    show(screen);
    EXPECT_EQ(screen->cutArea(), (Rect{0, 0, 1080, 1920}));
    env.push(6);
    ASSERT_EQ(screen->images.size(), 1u);
    EXPECT_EQ(screen->images[0]->width(), 1920);
    EXPECT_EQ(screen->images[0]->height(), 1080);
    // The preview fills the view; there is no overlay and no album button.
    EXPECT_EQ(env.camera->captureVidoPreviewLayer()->frame, (Rect{0, 0, 390, 844}));
    ASSERT_NE(screen->backButton(), nullptr);
    EXPECT_EQ(screen->backButton()->frame(), (Rect{15, 57, 75, 40}));
    EXPECT_EQ(screen->view()->subviews().size(), 1u);
}

TEST(CustomScanScreenResults, ContinuousScanningDeliversEveryTextInOrderAndStaysOpen) {
    ScanEnvironment env;
    auto screen = std::make_shared<ScriptedCustomScreen>();
    auto delegate = std::make_shared<RecordingCustomDelegate>();
    screen->setCustomizedScanDelegate(delegate);
    screen->setContinuouslyScan(true);
    show(screen);
    for (const char* t : {"a", "", "b", "c"}) screen->answer(resultWith(1, t));
    // 15 frames decode four times, once for each scripted answer; the empty text is skipped
    // without ending the scan.
    env.push(15);
    settle();
    EXPECT_EQ(delegate->texts, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(env.camera->isRunning());
    EXPECT_EQ(screen->dismissCount(), 0);
}

// Nine frames are enough to decode both answers, so the second text is missing because the screen
// closed and not for want of frames.
TEST(CustomScanScreenResults, WithoutContinuousScanningTheFirstTextCloses) {
    ScanEnvironment env;
    auto screen = std::make_shared<ScriptedCustomScreen>();
    auto delegate = std::make_shared<RecordingCustomDelegate>();
    screen->setCustomizedScanDelegate(delegate);
    show(screen);
    screen->answer(resultWith(1, "a"));
    screen->answer(resultWith(1, "b"));
    env.push(9);
    settle();
    EXPECT_EQ(delegate->texts, (std::vector<std::string>{"a"}));
    EXPECT_EQ(screen->dismissCount(), 1);
    EXPECT_FALSE(env.camera->isRunning());
}

// Closing on a result must not leave the screen marked as done: the second round uses the same
// object and has to deliver too.
TEST(CustomScanScreenResults, ShownAgainAfterClosingOnAResultItDeliversAgain) {
    ScanEnvironment env;
    auto screen = std::make_shared<ScriptedCustomScreen>();
    auto presenter = std::make_shared<ScriptedCustomScreen>();
    auto delegate = std::make_shared<RecordingCustomDelegate>();
    screen->setCustomizedScanDelegate(delegate);
    for (const char* text : {"first", "second"}) {
        presenter->presentViewController(screen, true, nullptr);
        show(screen);
        ASSERT_TRUE(env.camera->isRunning());
        screen->answer(resultWith(1, text));
        env.push(6);
        settle();
        EXPECT_EQ(presenter->presentedViewController(), nullptr) << text;  // closed
    }
    EXPECT_EQ(delegate->texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(screen->dismissCount(), 2);
}

TEST(CustomScanScreenResults, ADelegateThatDeclinesGetsNothing) {
    ScanEnvironment env;
    auto screen = std::make_shared<ScriptedCustomScreen>();
    auto delegate = std::make_shared<RecordingCustomDelegate>();
    delegate->takes = false;
    screen->setCustomizedScanDelegate(delegate);
    screen->setContinuouslyScan(true);
    show(screen);
    screen->answer(resultWith(1, "a"));
    env.push(6);
    settle();
    EXPECT_TRUE(delegate->texts.empty());
}

TEST(CustomScanScreenZoom, RequestsGoThroughTheMainQueue) {
    ScanEnvironment env;
    auto screen = std::make_shared<ScriptedCustomScreen>();
    show(screen);
    // The empty text keeps the screen open, so just the zoom request acts: 1.2 * 2 = 2.4.
    screen->answer(resultWith(2, ""));
    env.push(6);
    EXPECT_FLOAT_EQ(screen->currentZoomFactor(), 1.2f);  // not yet: waits on the main queue
    settle();
    EXPECT_FLOAT_EQ(screen->currentZoomFactor(), 2.4f);
    EXPECT_NEAR(env.device->videoZoomFactor(), 2.4, 1e-5);
}

TEST(CustomScanScreenLifeCycle, HiddenBackButtonDeniedPermissionAndIgnoredStatuses) {
    {
        ScanEnvironment env;
        auto screen = std::make_shared<ScriptedCustomScreen>();
        screen->setBackButtonHidden(true);
        show(screen);
        EXPECT_EQ(screen->backButton(), nullptr);
        EXPECT_TRUE(screen->view()->subviews().empty());
        screen->scanCameraStatus(5);
        settle();
        EXPECT_EQ(ZOVToast::activeToast(screen->view()), nullptr);
        platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidEnterBackgroundNotification);
        EXPECT_FALSE(env.camera->isRunning());
        platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
        EXPECT_TRUE(env.camera->isRunning());
        screen->backAction();
        EXPECT_FALSE(env.camera->isRunning());
    }
    {
        ScanEnvironment env;
        platform::CaptureDeviceDiscovery::setAuthorizationStatus(platform::AuthorizationStatus::Denied);
        auto screen = std::make_shared<ScriptedCustomScreen>();
        auto parent = std::make_shared<ScriptedCustomScreen>();
        // Added as a child and not presented, so closing shows as the loss of its parent.
        parent->addChildViewController(screen);
        show(screen);
        EXPECT_FALSE(screen->hasAuthorization());
        EXPECT_FALSE(env.camera->isRunning());
        scantest::pump(*env.clock, 0.6);
        EXPECT_EQ(screen->parentViewController(), nullptr);  // closed itself
    }
}

}  // namespace

}  // namespace scan_custom_scan_screen_test
