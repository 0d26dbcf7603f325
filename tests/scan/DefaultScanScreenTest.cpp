/*
 * Drives the default scan screen from the outside: overlay layout, camera life cycle, permissions,
 * frame cutting, zoom, result delivery, album picking and status toasts. ScriptedDefaultScreen
 * answers from a queue in place of the decoder and records what it was asked to decode, while
 * RecordingDefaultDelegate stores what reaches the application. A typical test builds a
 * ScanEnvironment, shows the screen, queues answers, pushes frames and calls settle to run what
 * waits on the main queue. A new screen decodes once within its first six frames and once more per
 * three further frames, so 9 frames give two decodes.
 */
#include "scan/ZovDefaultScanViewController.h"

#include <gtest/gtest.h>

#include <ostream>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ScanTestUtil.h"
#include "api/ZovScanOptions.h"
#include "platform/Dict.h"
#include "platform/Localization.h"

namespace scan_default_scan_screen_test {

namespace {

using platform::Dict;
using platform::Rect;
using scantest::ScanEnvironment;
using scantest::settle;

// A zoom of 1 leaves the camera zoom unchanged, and an empty text keeps the screen open, so a test
// can use either half of the result alone.
ResultDictPtr resultWith(double zoom, const std::string& text) {
    auto d = std::make_shared<Dict>();
    d->set("zoomValue", platform::Value(zoom));
    d->set("time", platform::Value(std::string("1")));
    d->set("text", platform::Value(text));
    return d;
}

// The screen with the decoder replaced by a script of answers; records the
// pictures and frame counts it was asked to decode.
class ScriptedDefaultScreen : public ZovDefaultScanViewController {
public:
    explicit ScriptedDefaultScreen(ZovScanOptionsPtr options) : ZovDefaultScanViewController(std::move(options)) {}
    static std::shared_ptr<ScriptedDefaultScreen> make(std::uint32_t mask = 8191) {
        return std::make_shared<ScriptedDefaultScreen>(ZovScanOptions::createWithScanFormatType(mask));
    }
    void answer(ResultDictPtr r) {
        std::lock_guard<std::mutex> lock(mutex);
        answers.push_back(std::move(r));
    }
    std::mutex mutex;
    std::deque<ResultDictPtr> answers;
    // The three lists grow together in the decoder callback, so the same index in them describes
    // one decode.
    std::vector<platform::Size> sizes;
    std::vector<std::int32_t> frameCounts;
    std::vector<std::uint32_t> masks;

protected:
    ResultDictPtr decodeFrameImage(const platform::CGImagePtr& image, std::int32_t frameCount,
                                   std::uint32_t mask) override {
        std::lock_guard<std::mutex> lock(mutex);
        sizes.push_back({static_cast<double>(image->width()), static_cast<double>(image->height())});
        frameCounts.push_back(frameCount);
        masks.push_back(mask);
        // An empty script reads as a frame with no code in it; the call has been recorded by then,
        // so decodes can be counted without queuing answers.
        if (answers.empty()) return nullptr;
        ResultDictPtr r = answers.front();
        answers.pop_front();
        return r;
    }
};

class RecordingDefaultDelegate : public DefaultScanDelegate {
public:
    bool takesResults = true;
    bool takesPictures = true;
    bool responds(Selector s) const override {
        return s == Selector::defaultScanDelegateForDicResult ? takesResults : takesPictures;
    }
    void defaultScanDelegateForDicResult(const ResultDictPtr& r) override {
        std::lock_guard<std::mutex> lock(mutex);
        results.push_back(r);
    }
    void defaultScanImagePickerDelegateForImage(const platform::UIImagePtr& image) override {
        std::lock_guard<std::mutex> lock(mutex);
        pictures.push_back(image);
    }
    std::mutex mutex;
    std::vector<ResultDictPtr> results;
    std::vector<platform::UIImagePtr> pictures;
};

// Loads the view and lets it appear, as a host application does.
void show(const std::shared_ptr<ZovDefaultScanViewController>& screen) {
    screen->view();
    screen->viewWillAppear(true);
    screen->viewDidAppear(true);
}

TEST(DefaultScanScreenOverlay, BuildsTheScanWindowLineMasksCornersAndButtons) {
    ScanEnvironment env;
    // Bounds and status bar height are set before the screen is created, since the frames checked
    // below follow from them.
    platform::Screen::setMainBounds({390, 844});
    platform::Screen::setStatusBarHeight(47);
    auto screen = ScriptedDefaultScreen::make();
    show(screen);
    // For 390 x 844 the scan window is a square of S = 270, 60 points in from the left and right,
    // and its top is T = 422 - 135 = 287.
    const double W = 390, H = 844, S = W - 120, T = H / 2 - S / 2;

    const auto line = screen->scanLineLayer();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->frame, (Rect{60, 100, S, 2}));
    EXPECT_EQ(line->backgroundColor, platform::Color::rgb255(77, 149, 236));
    // The animation moves the layer's position, here from (195, 287) to (195, 557), so the line
    // sweeps the window's full height even though its frame stays at y = 100. Points are stored as
    // a Rect with no size. Autoreverse with endless repetition takes it down in 4 seconds and up
    // again in 4.
    const auto move = line->animationForKey("position");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(std::get<Rect>(move->fromValue), (Rect{W / 2, T, 0, 0}));
    EXPECT_EQ(std::get<Rect>(move->toValue), (Rect{W / 2, T + S, 0, 0}));
    EXPECT_EQ(move->duration, 4);
    EXPECT_TRUE(move->autoreverses);
    EXPECT_TRUE(std::isinf(move->repeatCount));
    EXPECT_EQ(move->timing, platform::TimingFunction::Linear);
    EXPECT_FALSE(move->removedOnCompletion);

    const auto& overlay = screen->scaneView();
    const auto& sub = overlay->layer()->sublayers();
    ASSERT_EQ(sub.size(), 5u);
    // Masks are compared by index, in the order top, right, bottom, left, with the window as the
    // fifth layer. The top one is {0, -1, 390, 287} and the bottom one starts at 287 + 270 - 1 =
    // 556. Changing the order in which the screen adds its layers breaks this loop.
    const Rect masks[4] = {{0, -1, W, T}, {W - 60, T - 1, S / 2, S}, {0, T + S - 1, W, H - S - 98}, {0, T - 1, 60, S}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sub[i]->frame, masks[i]) << "mask " << i;
        EXPECT_EQ(sub[i]->backgroundColor, platform::Color::black(0.5));
    }
    EXPECT_EQ(sub[4]->frame, (Rect{60, T, S, S}));
    ASSERT_EQ(sub[4]->sublayers().size(), 4u);
    const char* marks[4] = {"┌", "┐", "└", "┘"};
    // Corner positions are relative to the window layer: the top left mark sits at (-9, -11) and
    // the bottom right one at (261, 258).
    const Rect places[4] = {{-9, -11, 20, 20}, {S - 9, -11, 20, 20}, {-9, S - 12, 20, 20}, {S - 9, S - 12, 20, 20}};
    for (int i = 0; i < 4; ++i) {
        auto text = std::dynamic_pointer_cast<platform::CATextLayer>(sub[4]->sublayers()[i]);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->string, marks[i]);
        EXPECT_EQ(text->frame, places[i]);
        EXPECT_EQ(text->fontSize, 18);
        EXPECT_EQ(text->contentsScale, platform::Screen::mainScale());
    }

    ASSERT_NE(screen->backButton(), nullptr);
    EXPECT_EQ(screen->backButton()->frame(), (Rect{15, 52, 75, 40}));
    EXPECT_EQ(screen->backButton()->title, "< ");
    EXPECT_EQ(screen->backButton()->titleFont, platform::Font::boldSystemFont(22));
    EXPECT_EQ(screen->backButton()->titleEdgeInsets.left, -30);
    // The test bundle has no album picture: the button shows "....".
    ASSERT_NE(screen->albumButton(), nullptr);
    EXPECT_EQ(screen->albumButton()->title, "....");
    EXPECT_EQ(screen->albumButton()->frame(), (Rect{W - 150, 47, 150, 50}));
    EXPECT_EQ(screen->albumButton()->titleEdgeInsets.left, 60);

    // The preview is first in the view's layer, under the whole screen.
    const auto preview = env.camera->captureVidoPreviewLayer();
    EXPECT_EQ(screen->view()->layer()->sublayers().front(), preview);
    EXPECT_EQ(preview->frame, (Rect{0, 0, W, H}));
    EXPECT_TRUE(screen->view()->clipsToBounds());
    EXPECT_EQ(screen->view()->backgroundColor, platform::Color::black());
    EXPECT_EQ(screen->backBarButtonTitle, "< ");
}

// The camera state is checked after the events that should change it. Background and active
// notifications pause and resume it, and so do viewWillDisappear and viewWillAppear; leaving also
// brings the navigation bar back.
TEST(DefaultScanScreenLifeCycle, StartsSuspendsAndRestartsWithTheApplication) {
    ScanEnvironment env;
    auto screen = ScriptedDefaultScreen::make();
    auto nav = platform::UINavigationController::create(screen);
    show(screen);
    EXPECT_TRUE(screen->hasAuthorization());
    EXPECT_TRUE(env.camera->isRunning());
    EXPECT_TRUE(nav->navigationBarHidden);
    EXPECT_EQ(nav->navigationBarTintColor, platform::Color::white());
    EXPECT_EQ(env.device->focusMode(), platform::FocusMode::ContinuousAutoFocus);
    // The history holds doubles widened from float, so the expected value is 1.2f; a plain 1.2
    // would not compare equal. The single entry also shows that the zoom was set once.
    EXPECT_EQ(env.device->zoomHistory(), (std::vector<double>{1.2f}));
    EXPECT_FLOAT_EQ(screen->currentZoomFactor(), 1.2f);

    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(env.camera->isRunning());
    center.post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(env.camera->isRunning());

    screen->viewWillDisappear(true);
    EXPECT_FALSE(env.camera->isRunning());
    EXPECT_FALSE(nav->navigationBarHidden);
    screen->viewWillAppear(true);
    EXPECT_TRUE(env.camera->isRunning());

    // The back button closes: camera stopped, observers gone, view removed.
    screen->backButton()->sendActions(platform::kControlEventTouchUpInside);
    EXPECT_FALSE(env.camera->isRunning());
    EXPECT_EQ(screen->parentViewController(), nullptr);
    // The same notification restarted the camera earlier, so a camera that stays off shows that
    // the closed screen no longer listens.
    center.post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(env.camera->isRunning());
}

// allowed covers both the authorization flag and the camera: a status that is not decided yet
// counts as allowed, so scanning starts.
struct PermissionCase {
    const char* name;
    platform::AuthorizationStatus status;
    bool allowed;
};

void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }


class DefaultScanScreenPermission : public ::testing::TestWithParam<PermissionCase> {};

// The clock stands at 0.45 seconds for the first check and 0.55 for the second, on either side of
// the half-second delay, so both an early and a late close fail. The camera must be off from the
// start when permission is missing, not just after the close.
TEST_P(DefaultScanScreenPermission, RestrictedOrDeniedClosesHalfASecondAfterAppearing) {
    ScanEnvironment env;
    platform::CaptureDeviceDiscovery::setAuthorizationStatus(GetParam().status);
    auto screen = ScriptedDefaultScreen::make();
    auto presenter = ScriptedDefaultScreen::make();
    presenter->presentViewController(screen, true, nullptr);
    show(screen);
    EXPECT_EQ(screen->hasAuthorization(), GetParam().allowed);
    EXPECT_EQ(env.camera->isRunning(), GetParam().allowed);
    scantest::pump(*env.clock, 0.45);
    EXPECT_EQ(screen->dismissCount(), 0);
    scantest::pump(*env.clock, 0.1);
    EXPECT_EQ(screen->dismissCount(), GetParam().allowed ? 0 : 1);
    EXPECT_EQ(presenter->presentedViewController() == nullptr, !GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, DefaultScanScreenPermission,
    ::testing::Values(PermissionCase{"NotDetermined", platform::AuthorizationStatus::NotDetermined, true},
                      PermissionCase{"Restricted", platform::AuthorizationStatus::Restricted, false},
                      PermissionCase{"Denied", platform::AuthorizationStatus::Denied, false},
                      PermissionCase{"Authorized", platform::AuthorizationStatus::Authorized, true}),
    [](const ::testing::TestParamInfo<PermissionCase>& info) { return std::string(info.param.name); });

// Nine frames give two decodes, numbered 1 and 2, and the first picture is cut to 864 x 864. The
// mask 1024 differs from the helper's default, so seeing it in the decoder proves that the screen
// passes its own options on.
TEST(DefaultScanScreenFrames, DecodesTheCentreSquareWithTheFrameCountAndMask) {
    ScanEnvironment env;
    auto screen = ScriptedDefaultScreen::make(1024);
    show(screen);
    env.push(9);
    EXPECT_EQ(screen->frameOptiont(), 2);
    ASSERT_EQ(screen->sizes.size(), 2u);
    EXPECT_EQ(screen->sizes[0], (platform::Size{864, 864}));
    EXPECT_EQ(screen->frameCounts, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(screen->masks, (std::vector<std::uint32_t>{1024, 1024}));
    // A frame smaller than the square is decoded as far as it goes.
    env.push(3, 640, 480);
    ASSERT_EQ(screen->sizes.size(), 3u);
    EXPECT_EQ(screen->sizes[2], (platform::Size{640, 480}));
    // A frame without a picture still counts.
    env.push(0);
    // Three frames with no pixel buffer make one more step of the counter: 2 after the first nine,
    // 3 after the small frames, 4 here.
    env.device->push(platform::CMSampleBuffer::create(nullptr));
    env.device->push(platform::CMSampleBuffer::create(nullptr));
    env.device->push(platform::CMSampleBuffer::create(nullptr));
    EXPECT_EQ(screen->frameOptiont(), 4);
}

TEST(DefaultScanScreenFrames, PackedFramesAreCutFromTheirPicture) {
    ScanEnvironment env;
    auto screen = ScriptedDefaultScreen::make();
    show(screen);
    auto buffer = platform::CVPixelBuffer::create(platform::PixelFormat::BGRA32, 1000, 900);
    const auto frame = platform::CMSampleBuffer::create(buffer);
    for (int i = 0; i < 6; ++i) env.device->push(frame);
    ASSERT_EQ(screen->sizes.size(), 1u);
    EXPECT_EQ(screen->sizes[0], (platform::Size{864, 864}));
}

struct ZoomRequestCase {
    const char* name;
    std::vector<double> zooms;
    float expected;
};

void PrintTo(const ZoomRequestCase& c, std::ostream* os) { *os << c.name; }


class DefaultScanScreenZoom : public ::testing::TestWithParam<ZoomRequestCase> {};

TEST_P(DefaultScanScreenZoom, DecoderRequestsMultiplyTheZoomWithinTheCameraRange) {
    ScanEnvironment env;
    auto screen = ScriptedDefaultScreen::make();
    show(screen);
    for (double z : GetParam().zooms) screen->answer(resultWith(z, ""));
    // 6 + 3n frames give n + 1 decodes, one more than the n answers, so the script is used up.
    // There is no settle here: this screen has to apply the zoom by the time push returns, unlike
    // the custom one, whose request waits on the main queue.
    env.push(6 + 3 * static_cast<int>(GetParam().zooms.size()));
    EXPECT_NEAR(screen->currentZoomFactor(), GetParam().expected, 1e-5);
    EXPECT_NEAR(env.device->videoZoomFactor(), GetParam().expected, 1e-5);
    EXPECT_EQ(screen->dismissCount(), 0);
}

// The start is 1.2. Three doublings would give 2.4, 4.8 and 9.6, and the last is held at 6; a
// factor of 0.1 would give 0.12 and is raised to 1.
INSTANTIATE_TEST_SUITE_P(Requests, DefaultScanScreenZoom,
                         ::testing::Values(ZoomRequestCase{"OneLeavesItAlone", {1.0}, 1.2f},
                                           ZoomRequestCase{"TwoDoubles", {2.0}, 2.4f},
                                           ZoomRequestCase{"CappedAtSix", {2.0, 2.0, 2.0}, 6.0f},
                                           ZoomRequestCase{"KeptAboveTheMinimum", {0.1}, 1.0f}),
                         [](const ::testing::TestParamInfo<ZoomRequestCase>& info) {
                             return std::string(info.param.name);
                         });

// After a handled step the recognizer's scale goes back to 1, so the next one is relative to the
// zoom just reached: 1.2 * 2 = 2.4, then 2.4 * 10 = 24, held at 6. Ended changes nothing, which is
// why the scale of 0.5 stays as it was set.
TEST(DefaultScanScreenZoom, PinchScalesWhileBeganOrChanged) {
    ScanEnvironment env;
    auto screen = ScriptedDefaultScreen::make();
    show(screen);
    auto pinch = screen->pinchRecognizer();
    ASSERT_NE(pinch, nullptr);
    EXPECT_EQ(screen->view()->gestureRecognizers().front(), pinch);
    pinch->state = platform::GestureState::Began;
    pinch->scale = 2;
    pinch->sendAction();
    EXPECT_FLOAT_EQ(screen->currentZoomFactor(), 2.4f);
    EXPECT_EQ(pinch->scale, 1);
    pinch->state = platform::GestureState::Changed;
    pinch->scale = 10;
    pinch->sendAction();
    EXPECT_FLOAT_EQ(screen->currentZoomFactor(), 6.0f);
    pinch->state = platform::GestureState::Ended;
    pinch->scale = 0.5;
    pinch->sendAction();
    EXPECT_FLOAT_EQ(screen->currentZoomFactor(), 6.0f);
    EXPECT_EQ(pinch->scale, 0.5);
    EXPECT_NEAR(env.device->videoZoomFactor(), 6.0, 1e-6);
}

// Twelve frames give three decodes, enough for the three answers: "null" is passed over, "first"
// is delivered and closes the screen, and "second" must be dropped.
TEST(DefaultScanScreenResult, TheFirstTextClosesTheScreenAndReachesTheDelegateOnce) {
    ScanEnvironment env;
    auto screen = ScriptedDefaultScreen::make();
    auto presenter = ScriptedDefaultScreen::make();
    presenter->presentViewController(screen, true, nullptr);
    auto delegate = std::make_shared<RecordingDefaultDelegate>();
    screen->setDefaultScanDelegate(delegate);
    show(screen);
    screen->answer(resultWith(1, "null"));  // an empty text by the emptiness rule
    screen->answer(resultWith(1, "first"));
    screen->answer(resultWith(1, "second"));  // a frame already on its way
    env.push(12);
    settle();
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_EQ(delegate->results[0]->getString("text"), "first");
    EXPECT_EQ(screen->dismissCount(), 1);
    EXPECT_FALSE(env.camera->isRunning());
    // Frames that arrive after the close deliver nothing.
    env.camera->startRunning();
    env.push(12);
    settle();
    EXPECT_EQ(delegate->results.size(), 1u);
}

// Both rounds show the same screen object, so the state that blocks a second delivery has to be
// cleared when it is shown again.
TEST(DefaultScanScreenResult, ShownAgainAfterClosingOnAResultItDeliversAgain) {
    ScanEnvironment env;
    auto screen = ScriptedDefaultScreen::make();
    auto presenter = ScriptedDefaultScreen::make();
    auto delegate = std::make_shared<RecordingDefaultDelegate>();
    screen->setDefaultScanDelegate(delegate);
    for (const char* text : {"first", "second"}) {
        presenter->presentViewController(screen, true, nullptr);
        show(screen);
        ASSERT_TRUE(env.camera->isRunning());
        screen->answer(resultWith(1, text));
        env.push(6);
        settle();
        EXPECT_EQ(presenter->presentedViewController(), nullptr) << text;  // closed
    }
    ASSERT_EQ(delegate->results.size(), 2u);
    EXPECT_EQ(delegate->results[0]->getString("text"), "first");
    EXPECT_EQ(delegate->results[1]->getString("text"), "second");
    EXPECT_EQ(screen->dismissCount(), 2);
}

// Three independent cases, each with its own environment: a delegate that declines, one that is
// destroyed, one set late. In the first two the screen closes on a text although nobody received
// it.
TEST(DefaultScanScreenResult, DelegatesAreWeakAndAskedWhetherTheyTakeTheCall) {
    {
        ScanEnvironment env;
        auto screen = ScriptedDefaultScreen::make();
        auto delegate = std::make_shared<RecordingDefaultDelegate>();
        delegate->takesResults = false;
        screen->setDefaultScanDelegate(delegate);
        show(screen);
        screen->answer(resultWith(1, "x"));
        env.push(6);
        settle();
        EXPECT_TRUE(delegate->results.empty());
        EXPECT_EQ(screen->dismissCount(), 1);  // the screen still closes
    }
    {
        ScanEnvironment env;
        auto screen = ScriptedDefaultScreen::make();
        auto gone = std::make_shared<RecordingDefaultDelegate>();
        screen->setDefaultScanDelegate(gone);
        show(screen);
        // This drops the test's strong reference; the screen is expected to hold a weak one, so
        // the delegate dies here.
        gone.reset();  // nothing to call, nothing breaks
        screen->answer(resultWith(1, "x"));
        env.push(6);
        settle();
        EXPECT_EQ(screen->dismissCount(), 1);
    }
    {
        // A delegate set after the screen appeared gets the result.
        ScanEnvironment env;
        auto screen = ScriptedDefaultScreen::make();
        show(screen);
        auto late = std::make_shared<RecordingDefaultDelegate>();
        screen->setDefaultScanDelegate(late);
        screen->answer(resultWith(1, "late"));
        env.push(6);
        settle();
        ASSERT_EQ(late->results.size(), 1u);
    }
}

// The picker opens from the button, the screen is left and shown again while picking, and then a
// picture is chosen. Spinner and close are checked before settle, the delivery after it. The
// picture reaches the delegate as the same object and no result is reported, so the screen hands
// it over without decoding.
TEST(DefaultScanScreenAlbum, APickedPictureGoesToTheDelegateUndecoded) {
    ScanEnvironment env;
    auto screen = ScriptedDefaultScreen::make();
    // The spinner is shown on the navigation controller's view, which lets it outlast the screen
    // that closes.
    auto nav = platform::UINavigationController::create(screen);
    auto delegate = std::make_shared<RecordingDefaultDelegate>();
    screen->setDefaultScanDelegate(delegate);
    show(screen);
    screen->albumButton()->sendActions(platform::kControlEventTouchUpInside);
    auto picker = std::dynamic_pointer_cast<platform::UIImagePickerController>(screen->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->allowsEditing);
    EXPECT_EQ(picker->sourceType, platform::ImagePickerSourceType::PhotoLibrary);
    EXPECT_TRUE(screen->pictureMode());

    // Leaving and coming back does not restart the camera while picking.
    screen->viewWillDisappear(true);
    // Picture mode has to win over both restart paths tested earlier, the active notification and
    // viewWillAppear.
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
    screen->viewWillAppear(true);
    EXPECT_FALSE(env.camera->isRunning());

    auto picture = platform::UIImage::fromGrey(std::vector<std::uint8_t>(16, 200).data(), 4, 4);
    picker->choose(picture);
    auto spinner = ZOVToast::activityView(nav->view());
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->center(), (platform::Point{nav->view()->bounds().width / 2, nav->view()->bounds().height / 2}));
    EXPECT_EQ(screen->parentViewController(), nullptr);  // closed
    settle();
    ASSERT_EQ(delegate->pictures.size(), 1u);
    EXPECT_EQ(delegate->pictures[0], picture);
    EXPECT_TRUE(delegate->results.empty());
    EXPECT_FALSE(screen->pictureMode());
    // The spinner stays until the application, done with the picture,
    // hides it.
    scantest::pump(*env.clock, 1.0);
    EXPECT_EQ(ZOVToast::activityView(nav->view()), spinner);
    EXPECT_EQ(spinner->superview(), nav->view());
    ZOVToast::hideToastActivity(nav->view());
    scantest::pump(*env.clock, 0.3);
    EXPECT_EQ(ZOVToast::activityView(nav->view()), nullptr);
    EXPECT_EQ(spinner->superview(), nullptr);
}

// Cancelling has to clear picture mode before the view reappears; with it still set,
// viewWillAppear would leave the camera off, as in the test above.
TEST(DefaultScanScreenAlbum, CancellingReturnsToScanning) {
    ScanEnvironment env;
    auto screen = ScriptedDefaultScreen::make();
    show(screen);
    screen->requestCodeButtonAction();
    auto picker = std::dynamic_pointer_cast<platform::UIImagePickerController>(screen->presentedViewController());
    ASSERT_NE(picker, nullptr);
    screen->viewWillDisappear(true);
    picker->cancel();
    EXPECT_FALSE(screen->pictureMode());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(picker->lastDismissAnimated());
    screen->viewWillAppear(true);
    EXPECT_TRUE(env.camera->isRunning());
}

TEST(DefaultScanScreenStatus, ConfigurationStatusesReachTheScreenAndShowAToast) {
    // Capabilities are changed before the environment is built, because it takes them in its
    // constructor.
    platform::CaptureCapabilities caps;
    caps.continuousAutoExposure = false;  // status 6 at configuration
    caps.focusPointOfInterest = false;    // status 4: no toast
    ScanEnvironment env(caps);
    // The label is compared in English, so the language is fixed here and put back to an empty
    // list at the end, as the setting outlives the test.
    platform::setPreferredLanguages({"en"});
    auto screen = ScriptedDefaultScreen::make();
    show(screen);
    settle();
    const auto toast = ZOVToast::activeToast(screen->view());
    ASSERT_NE(toast, nullptr);
    ASSERT_EQ(toast->subviews().size(), 1u);
    auto label = std::dynamic_pointer_cast<platform::UILabel>(toast->subviews()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "The phone does not support exposure mode");
    EXPECT_EQ(toast->center(), (platform::Point{195, 422}));
    EXPECT_EQ(HasHidden, 0);
    // It hides after its two seconds.
    scantest::pump(*env.clock, 2.5);
    EXPECT_EQ(ZOVToast::activeToast(screen->view()), nullptr);
    EXPECT_EQ(HasHidden, 1);
    platform::setPreferredLanguages({});
}

TEST(DefaultScanScreenStatus, SourceFailureShowsCameraOperationFailed) {
    ScanEnvironment env;
    platform::setPreferredLanguages({"en"});
    env.device->failNextStart({platform::kCaptureErrorDomain, platform::kCaptureErrorCannotOpen, "no such file"});
    auto screen = ScriptedDefaultScreen::make();
    show(screen);
    // The start runs on the session queue and its failure is reported through the main queue, so
    // the session queue is drained first; settling before that could find nothing to show.
    env.camera->sessionQueue()->waitUntilIdle();
    settle();
    const auto toast = ZOVToast::activeToast(screen->view());
    ASSERT_NE(toast, nullptr);
    auto label = std::dynamic_pointer_cast<platform::UILabel>(toast->subviews()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Camera operation failed");
    platform::setPreferredLanguages({});
}

// Coordinates are strings in the dictionaries. The mean of x is (0 + 10 + 10 + 0) / 4 = 5 and of y
// (0 + 0 + 20 + 20) / 4 = 10; no points give (0, 0) rather than a division by zero.
TEST(DefaultScanScreen, ScanCenterIsTheMeanOfFourPoints) {
    platform::Array points;
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {10, 20}, {0, 20}}) {
        Dict p;
        p.set("posX", platform::Value(std::to_string(x)));
        p.set("posY", platform::Value(std::to_string(y)));
        points.emplace_back(std::move(p));
    }
    EXPECT_EQ(ZovDefaultScanViewController::getScanCenter(points), (platform::Point{5, 10}));
    EXPECT_EQ(ZovDefaultScanViewController::getScanCenter({}), (platform::Point{0, 0}));
}

}  // namespace

}  // namespace scan_default_scan_screen_test
