/*
 * Checks a scan camera against scripted capture devices, from thinning out frames and limiting
 * zoom and exposure to reporting status codes and surviving failures. Many tests build a
 * ScanEnvironment, attach a recording delegate, drive the camera or its device, then compare what
 * the delegate and the device recorded. Frames reach the delegate on the camera's session queue
 * and statuses on the global queue, so tests that expect a status call settle before reading it. A
 * few tests change process-wide state, such as the temporary directory, the authorization status
 * or the shared camera, and set it again at the end.
 */
#include "scan/ScanCamera.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ScanTestUtil.h"
#include "api/ScanUtil/CommonUtil.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace scan_camera_test {

namespace {

using platform::CaptureCapabilities;
using scantest::RecordingCameraDelegate;
using scantest::ScanEnvironment;
using scantest::settle;

// The loop numbers of delivered frames, computed from the throttle's steps
// (frameCount, period, deliveries before the next step).
std::vector<int> expectedDeliveries(int frames) {
    struct Step {
        // Every period-th loop is delivered while the step lasts.
        int period;
        // Number of deliveries after which the next step takes over.
        int deliveries;
    };
    // The steps before the last add up to 104 deliveries. The count of the last one is far beyond
    // any number of frames pushed here, so the step index never runs past the end of the array.
    const Step steps[] = {{3, 20}, {3, 18}, {4, 16}, {4, 14}, {5, 12}, {6, 10}, {8, 8}, {10, 6}, {15, 1 << 30}};
    std::vector<int> out;
    std::size_t step = 0;
    int inStep = 0;
    for (int loop = 1; loop <= frames; ++loop) {
        const int p = steps[step].period;
        // Each period keeps the phase of loop 6. With period 3 that gives 6, 9, 12 (6 % 3 = 0),
        // with period 4 it gives 118, 122 (6 % 4 = 2). The gap at a change of period can therefore
        // be shorter than either period: 117 ends the second step and 118 opens the third.
        if (loop < 6 || loop % p != 6 % p) continue;
        out.push_back(loop);
        // The delivery that fills a step still belongs to it, and the new period is first tested
        // on the following loop. Loop 63 is the twentieth delivery, so 66 is the first one of the
        // second step.
        if (++inStep == steps[step].deliveries) {
            ++step;
            inStep = 0;
        }
    }
    return out;
}

// Records the loop number of each delivered frame (frames carry it).
class LoopDelegate : public RecordingCameraDelegate {
public:
    // The camera is kept by reference and must outlive the delegate. The tests declare the
    // environment first, so it is destroyed last.
    explicit LoopDelegate(ScanCamera& camera) : camera_(camera) {}
    void scanCameraOutput(const platform::CaptureVideoDataOutputPtr&, const platform::CMSampleBufferPtr&,
                          const platform::CaptureConnectionPtr&) override {
        // The counter has to be read inside the callback, while this frame is being handled. Later
        // it would already hold the number of a newer frame.
        loops.push_back(static_cast<int>(camera_.loop()));
    }
    std::vector<int> loops;

private:
    ScanCamera& camera_;
};

TEST(ScanCameraThrottle, DeliversTheSixthFrameThenSlowsStepByStep) {
    ScanEnvironment env;
    auto delegate = std::make_shared<LoopDelegate>(*env.camera);
    env.camera->setDelegate(delegate);
    EXPECT_EQ(env.camera->frameCount(), 6u);  // at creation
    EXPECT_EQ(env.camera->countMod(), 5u);
    env.camera->startRunning();
    EXPECT_EQ(env.camera->frameCount(), 10u);
    EXPECT_EQ(env.camera->countMod(), 3u);
    // Enough frames to go through every step: delivery 104 is loop 466, and from loop 471 on the
    // period is 15.
    const int frames = 1300;
    env.push(frames);
    EXPECT_EQ(delegate->loops, expectedDeliveries(frames));
    // Spot checks of the table: after 20 deliveries the period stays 3; after
    // 18 more it is 4 with phase 2.
    ASSERT_GT(delegate->loops.size(), 40u);
    EXPECT_EQ(delegate->loops[0], 6);
    EXPECT_EQ(delegate->loops[20] - delegate->loops[19], 3);
    EXPECT_EQ(delegate->loops[38] % 4, 2);
    EXPECT_EQ(delegate->loops[39] - delegate->loops[38], 4);
    // The last step leaves a rate of 2 with a period of 15. The pairs checked in this test, 6 and
    // 5, 10 and 3, 2 and 15, each multiply to 30.
    EXPECT_EQ(env.camera->frameCount(), 2u);
    EXPECT_EQ(env.camera->countMod(), 15u);
}

TEST(ScanCameraThrottle, ARestartResetsTheThrottle) {
    ScanEnvironment env;
    auto delegate = std::make_shared<LoopDelegate>(*env.camera);
    env.camera->setDelegate(delegate);
    env.camera->startRunning();
    // 200 frames carry the throttle into its fourth step, which starts at loop 182, so a missing
    // reset would show in the checks after the restart.
    env.push(200);
    EXPECT_LT(env.camera->frameCount(), 10u);
    env.camera->stopRunning();
    // A stopped camera leaves the device with nowhere to send a frame, and push reports that by
    // returning false.
    EXPECT_FALSE(env.device->push(platform::makeUniformFrame(64, 64, 1)));
    delegate->loops.clear();
    env.camera->startRunning();
    EXPECT_EQ(env.camera->frameCount(), 10u);
    EXPECT_EQ(env.camera->framePreSecond(), 0u);
    env.push(12);
    // The loop count starts over as well, so the first delivery is loop 6 again with a period of
    // 3.
    EXPECT_EQ(delegate->loops, (std::vector<int>{6, 9, 12}));
}

TEST(ScanCameraThrottle, FramesGoOnlyToADelegateThatTakesThemAndStillCount) {
    ScanEnvironment env;
    auto delegate = std::make_shared<RecordingCameraDelegate>();
    // The delegate stays attached but declines frames, which separates counting a delivery from
    // making the call.
    delegate->respondsToFrames = false;
    env.camera->setDelegate(delegate);
    env.camera->startRunning();
    env.push(12);
    EXPECT_EQ(delegate->frameCount(), 0u);
    // Loops 6, 9 and 12 were due. They count although no delegate method ran, so the throttle
    // advances at the same pace with or without a receiver.
    EXPECT_EQ(env.camera->framePreSecond(), 3u);
    // A delegate that went away is not called.
    delegate.reset();
    env.push(3);
    // Of loops 13 to 15 only 15 is due, which raises the count from 3 to 4.
    EXPECT_EQ(env.camera->framePreSecond(), 4u);
}

TEST(ScanCameraThrottle, FramesRunOnTheCameraFrameQueue) {
    ScanEnvironment env;
    struct QueueDelegate : RecordingCameraDelegate {
        platform::DispatchQueuePtr queue;
        // Starts as false, so the test also fails if the callback never runs.
        bool onQueue = false;
        void scanCameraOutput(const platform::CaptureVideoDataOutputPtr&, const platform::CMSampleBufferPtr&,
                              const platform::CaptureConnectionPtr&) override {
            onQueue = queue->isCurrent();
        }
    };
    auto delegate = std::make_shared<QueueDelegate>();
    delegate->queue = env.camera->sessionQueue();
    env.camera->setDelegate(delegate);
    env.camera->startRunning();
    // Six is the smallest number of frames that produces a delivery.
    env.push(6);
    EXPECT_EQ(env.camera->sessionQueue()->label(), "scanCameraVideoDataOutputQueue");
    EXPECT_TRUE(delegate->onQueue);
}

struct ZoomCase {
    const char* name;
    std::vector<float> requests;
    // The last request the camera remembers, whether or not the device received it.
    float expectedZoomValue;
    // Zooms the device received, in order. They are compared exactly, so entries such as 1.2f keep
    // their float rounding when widened to double, just as the request does.
    std::vector<double> expectedDeviceZooms;
};

// GoogleTest finds this overload through the namespace of ZoomCase and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }


class ScanCameraZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ScanCameraZoom, RequestsAreRememberedAndAppliedWithinTheRange) {
    CaptureCapabilities caps;
    caps.minZoom = 1;
    caps.maxZoom = 10;  // the camera allows at most 6
    ScanEnvironment env(caps);
    // All requests of a case go to one camera, because whether a request is applied depends on the
    // one before it.
    for (float z : GetParam().requests) env.camera->setZoomValueScale(z);
    EXPECT_FLOAT_EQ(env.camera->zoomValue(), GetParam().expectedZoomValue);
    EXPECT_EQ(env.device->zoomHistory(), GetParam().expectedDeviceZooms);
}

// A request outside the range is remembered but does not reach the device, and it is not clamped
// to the limit either. In SequenceClosesIn the upper limit is min(10, 6) = 6, so 9.6 only replaces
// the remembered value; the following 6.0 differs from it, lies within the range and is applied,
// which leaves 1.2, 2.4, 4.8, 6.0 in the history.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanCameraZoom,
    ::testing::Values(ZoomCase{"InRange", {2.0f}, 2.0f, {2.0}},
                      ZoomCase{"RepeatWithinOneMillionthIsIgnored", {2.0f, 2.0000001f}, 2.0f, {2.0}},
                      ZoomCase{"AboveSixRememberedNotApplied", {7.0f}, 7.0f, {}},
                      ZoomCase{"ExactlySixApplied", {6.0f}, 6.0f, {6.0}},
                      ZoomCase{"BelowMinimumRememberedNotApplied", {0.5f}, 0.5f, {}},
                      ZoomCase{"SequenceClosesIn", {1.2f, 2.4f, 4.8f, 9.6f, 6.0f}, 6.0f, {1.2f, 2.4f, 4.8f, 6.0}}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.name); });

TEST(ScanCameraZoomLimits, MaximumIsTheSmallerOfTheDeviceAndSix) {
    CaptureCapabilities caps;
    caps.minZoom = 1.5;
    caps.maxZoom = 4;
    ScanEnvironment env(caps);
    EXPECT_DOUBLE_EQ(env.camera->minZoomFactor(), 1.5);
    EXPECT_DOUBLE_EQ(env.camera->maxZoomFactor(), 4.0);
    caps.maxZoom = 20;
    // The capabilities change after the camera was created, so the limit has to be worked out from
    // the device on each call: min(4, 6) = 4 before and min(20, 6) = 6 now.
    env.device->setCapabilities(caps);
    EXPECT_DOUBLE_EQ(env.camera->maxZoomFactor(), 6.0);
}

TEST(ScanCameraZoomLimits, ALockRefusalSkipsTheZoom) {
    CaptureCapabilities caps;
    // Changing the zoom needs the configuration lock of the device. Without it the request is
    // still remembered, but nothing is written.
    caps.refusesConfigurationLock = true;
    ScanEnvironment env(caps);
    env.camera->setZoomValueScale(2);
    EXPECT_FLOAT_EQ(env.camera->zoomValue(), 2.0f);
    EXPECT_TRUE(env.device->zoomHistory().empty());
}

TEST(ScanCameraZoomLimits, StoppingSetsTheDeviceZoomAndTheSameRequestIsAppliedAgainWhenItDiffers) {
    ScanEnvironment env;
    env.camera->startRunning();
    env.camera->setZoomValueScale(3);
    // Stopping writes 1.2 straight to the device and leaves the remembered request at 3. From here
    // on the two values differ, and new requests are compared with the remembered one.
    env.camera->stopRunning();
    EXPECT_DOUBLE_EQ(env.device->videoZoomFactor(), 1.2);
    EXPECT_FLOAT_EQ(env.camera->zoomValue(), 3.0f);  // kept
    // Equal to the last request: nothing, although the device moved.
    env.camera->setZoomValueScale(3);
    EXPECT_DOUBLE_EQ(env.device->videoZoomFactor(), 1.2);
    env.camera->setZoomValueScale(1.2f);
    // A tolerance is needed because 1.2f widened to double is about 1.20000005. The value set on
    // stop is the double 1.2 and can be compared directly.
    EXPECT_NEAR(env.device->videoZoomFactor(), 1.2, 1e-6);
    EXPECT_EQ(env.device->zoomHistory().size(), 3u);  // 3, 1.2 on stop, 1.2 requested
}

struct ConfigCase {
    const char* name;
    CaptureCapabilities caps;
    // Expected status codes in ascending order, since the test sorts what it received before
    // comparing.
    std::vector<std::uint64_t> statuses;
    // This flag and the next two tell whether the setting is in effect after setConfigure, not
    // whether the device supports it.
    bool continuousFocus;
    bool continuousExposure;
    bool preset;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }


// Builds changed default capabilities inside an expression, as the parameter tables need. The
// parameter is a plain function pointer, so only lambdas without captures fit.
CaptureCapabilities capsWith(void (*change)(CaptureCapabilities&)) {
    CaptureCapabilities c;
    change(c);
    return c;
}

class ScanCameraConfiguration : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ScanCameraConfiguration, EachRefusedCapabilitySendsItsStatus) {
    const ConfigCase& c = GetParam();
    ScanEnvironment env(c.caps);
    auto delegate = std::make_shared<RecordingCameraDelegate>();
    env.camera->setDelegate(delegate);
    env.camera->setConfigure(7);
    // Statuses are delivered by tasks on the global queue, so the list is complete only after this
    // wait.
    settle();
    auto got = delegate->statusList();
    // Sorted because the order in which tasks of the global queue finish is not part of what is
    // checked.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.statuses);
    EXPECT_EQ(env.device->focusMode() == platform::FocusMode::ContinuousAutoFocus, c.continuousFocus);
    EXPECT_EQ(env.device->exposureMode() == platform::ExposureMode::ContinuousAutoExposure, c.continuousExposure);
    EXPECT_EQ(env.camera->captureSession()->sessionPreset() == platform::kCaptureSessionPreset1920x1080, c.preset);
    // The lock has to be given back on every path, including those where a setting was refused.
    EXPECT_FALSE(env.device->isLockedForConfiguration());
}

// A missing focus point and missing continuous focus both give 4, missing continuous exposure
// gives 6 and a missing preset gives 9. One refusal does not stop the settings after it, so
// RefusesEverything collects all three codes. A refused lock is different: no status is sent, and
// the session preset stays unset along with focus and exposure.
INSTANTIATE_TEST_SUITE_P(
    Devices, ScanCameraConfiguration,
    ::testing::Values(
        ConfigCase{"Capable", {}, {}, true, true, true},
        ConfigCase{"NoFocusPoint", capsWith([](CaptureCapabilities& c) { c.focusPointOfInterest = false; }), {4}, false,
                   true, true},
        ConfigCase{"NoContinuousFocus", capsWith([](CaptureCapabilities& c) { c.continuousAutoFocus = false; }), {4},
                   false, true, true},
        ConfigCase{"NoContinuousExposure", capsWith([](CaptureCapabilities& c) { c.continuousAutoExposure = false; }),
                   {6}, true, false, true},
        ConfigCase{"NoPreset", capsWith([](CaptureCapabilities& c) { c.presets = {}; }), {9}, true, true, false},
        ConfigCase{"RefusesEverything",
                   capsWith([](CaptureCapabilities& c) {
                       c.focusPointOfInterest = false;
                       c.continuousAutoExposure = false;
                       c.presets = {};
                   }),
                   {4, 6, 9}, false, false, false},
        ConfigCase{"LockRefused", capsWith([](CaptureCapabilities& c) { c.refusesConfigurationLock = true; }), {},
                   false, false, false}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(ScanCameraStatus, StatusesGoToTheDelegateOfTheMomentOnTheGlobalQueue) {
    ScanEnvironment env;
    struct Where : RecordingCameraDelegate {
        // Starts as true, so only a callback that really ran off the main thread can clear it.
        bool onMain = true;
        void scanCameraStatus(std::uint64_t s) override {
            onMain = platform::isMainThread();
            RecordingCameraDelegate::scanCameraStatus(s);
        }
    };
    auto first = std::make_shared<Where>();
    env.camera->notifyDelegateStatus(9);  // no delegate yet: dropped
    env.camera->setDelegate(first);
    env.camera->notifyDelegateStatus(4);
    settle();
    EXPECT_EQ(first->statusList(), (std::vector<std::uint64_t>{4}));
    EXPECT_FALSE(first->onMain);
    // The camera still has this delegate but must ask it before calling, so status 6 leaves the
    // list at one entry.
    first->respondsToStatus = false;
    env.camera->notifyDelegateStatus(6);
    settle();
    EXPECT_EQ(first->statusList().size(), 1u);
}

TEST(ScanCameraStatus, AStatusGoesToTheDelegateTheCameraHasWhenTheTaskRuns) {
    ScanEnvironment env;
    // Workers of the global queue held, and more tasks waiting behind them,
    // so that the status task waits in the queue while the delegate changes.
    auto gate = std::make_shared<std::mutex>();
    std::unique_lock<std::mutex> closed(*gate);
    const auto global = platform::DispatchQueue::global();
    // Each task blocks on the closed gate. The workers take the first ones and get stuck, and the
    // rest fill the queue ahead of the status task.
    for (int i = 0; i < 64; ++i) global->async([gate] { std::lock_guard<std::mutex> pass(*gate); });
    auto scheduling = std::make_shared<RecordingCameraDelegate>();
    auto running = std::make_shared<RecordingCameraDelegate>();
    env.camera->setDelegate(scheduling);
    env.camera->notifyDelegateStatus(6);
    // If the queue were not backed up, the status could already have gone to the first delegate
    // and the test would prove nothing.
    ASSERT_GT(global->pendingCount(), 0u);
    env.camera->setDelegate(running);
    // Opening the gate lets the blocked tasks finish one after another until the status task gets
    // its turn, by which time the delegate has changed.
    closed.unlock();
    settle();
    EXPECT_TRUE(scheduling->statusList().empty());
    EXPECT_EQ(running->statusList(), (std::vector<std::uint64_t>{6}));
}

TEST(ScanCameraStatus, WithoutABackCameraEveryStartSendsFive) {
    CaptureCapabilities caps;
    // The only device faces front, so the camera is created without a device to use and has no
    // session input.
    caps.position = platform::CaptureDevicePosition::Front;
    ScanEnvironment env(caps);
    EXPECT_FALSE(env.camera->haveBackCamera());
    EXPECT_TRUE(env.camera->captureSession()->inputs().empty());
    // Without a device both zoom limits fall back to 1.
    EXPECT_DOUBLE_EQ(env.camera->minZoomFactor(), 1.0);
    EXPECT_DOUBLE_EQ(env.camera->maxZoomFactor(), 1.0);
    auto delegate = std::make_shared<RecordingCameraDelegate>();
    env.camera->setDelegate(delegate);
    env.camera->startRunning();
    env.camera->startRunning();
    settle();
    EXPECT_EQ(delegate->statusList(), (std::vector<std::uint64_t>{5, 5}));
    EXPECT_FALSE(env.camera->isRunning());
}

TEST(ScanCameraCreation, TheLastBackCameraWinsAndSetsPortrait) {
    auto front = platform::ScriptedCaptureDevice::create(capsWith([](CaptureCapabilities& c) {
        c.position = platform::CaptureDevicePosition::Front;
    }));
    auto back1 = platform::ScriptedCaptureDevice::create({}, "back 1");
    auto back2 = platform::ScriptedCaptureDevice::create({}, "back 2");
    // The front device sits between the two back ones, and the choice must skip it and replace
    // back 1 with back 2.
    auto camera = ScanCamera::createWithDevices({back1, front, back2});
    EXPECT_EQ(camera->device(), back2);
    // Must hold before the first output is accessed below.
    ASSERT_EQ(camera->captureSession()->outputs().size(), 1u);
    const auto output = camera->captureSession()->outputs()[0];
    EXPECT_EQ(output->pixelFormat, platform::PixelFormat::BiPlanar420FullRange);
    ASSERT_NE(output->connection(), nullptr);
    EXPECT_EQ(output->connection()->videoOrientation(), platform::VideoOrientation::Portrait);
}

TEST(ScanCameraCreation, RefusedInputAndOrientationAreReportedToNobody) {
    auto device = platform::ScriptedCaptureDevice::create(capsWith([](CaptureCapabilities& c) {
        c.refusesInput = true;
        c.videoOrientationSupported = false;
    }));
    auto camera = ScanCamera::createWithDevices({device});
    EXPECT_TRUE(camera->captureSession()->inputs().empty());
    // Having a back camera and having a session input are separate facts: the device was found,
    // although the session could not take it.
    EXPECT_TRUE(camera->haveBackCamera());
    camera->startRunning();  // no input: nothing runs, nothing breaks
    EXPECT_FALSE(camera->isRunning());
}

TEST(ScanCameraExposure, AdjustmentsAccumulateAndApplyWithinTheBiasRange) {
    CaptureCapabilities caps;
    caps.minExposureBias = -2;
    caps.maxExposureBias = 2;
    ScanEnvironment env(caps);
    env.camera->setExposureValue(2);
    env.camera->setExposureValue(-1);
    // Requests of 2 and -1 leave 0.7 rather than 1, so the stored sum is not the plain sum of the
    // arguments. Nothing is applied to the device yet; the value and the number of requests only
    // pile up.
    EXPECT_NEAR(env.camera->exposureAdjustmentValue(), 0.7f, 1e-6);
    EXPECT_EQ(env.camera->exposureAdjustmentValuetime(), 2);
    EXPECT_EQ(env.camera->quorvelCameraQueue()->label(), "quorvelCameraQueue");

    // Moves the clock so that the recorded adjusting time can be told apart from the time of
    // creation.
    env.clock->advance(std::chrono::seconds(5));
    env.camera->innerSetExposureValue(1.5f);
    // The device gets exactly 1.5, so the 0.7 collected above is not added. It is discarded, as
    // the zero checks below show.
    EXPECT_FLOAT_EQ(env.device->exposureTargetBias(), 1.5f);
    EXPECT_EQ(env.device->exposurePointOfInterest(), (platform::Point{0.5, 0.5}));
    EXPECT_NEAR(env.camera->previousAdjustingTime(),
                std::chrono::duration<double>(env.clock->now().time_since_epoch()).count(), 1e-3);
    EXPECT_FLOAT_EQ(env.camera->exposureAdjustmentValue(), 0.0f);
    EXPECT_EQ(env.camera->exposureAdjustmentValuetime(), 0);

    // The argument is added to the bias the device already has: 1.5 + 1.5 = 3, which is limited to
    // the maximum of 2.
    env.camera->innerSetExposureValue(1.5f);  // 3 is above the range
    EXPECT_FLOAT_EQ(env.device->exposureTargetBias(), 2.0f);
    env.camera->innerSetExposureValue(0.0000001f);  // too small: only the reset
    EXPECT_FLOAT_EQ(env.device->exposureTargetBias(), 2.0f);
    EXPECT_FALSE(env.device->isLockedForConfiguration());
    EXPECT_TRUE(ScanCamera::isLaterThan(2.0, 1.0));
    // The comparison is strict, so equal times do not count as later.
    EXPECT_FALSE(ScanCamera::isLaterThan(1.0, 1.0));
}

TEST(ScanCameraExposure, StoppingAndSuspendingRestoreTheInitialBias) {
    ScanEnvironment env;
    env.camera->startRunning();
    env.camera->innerSetExposureValue(1);
    env.camera->suspending();
    EXPECT_FLOAT_EQ(env.device->exposureTargetBias(), 0.0f);
    EXPECT_FALSE(env.camera->isRunning());
    // Suspending stopped the session, so it is started again to check the other way of stopping
    // from a running state.
    env.camera->startRunning();
    env.camera->innerSetExposureValue(-1);
    env.camera->stopRunning();
    EXPECT_FLOAT_EQ(env.device->exposureTargetBias(), 0.0f);
}

TEST(ScanCameraPreview, TheLayerFollowsTheDisplayViewThroughStopAndStart) {
    ScanEnvironment env;
    EXPECT_FALSE(env.camera->addPreviewLayerTo(nullptr, {0, 0, 10, 10}));
    auto view = platform::UIView::create({0, 0, 390, 844});
    ASSERT_TRUE(env.camera->addPreviewLayerTo(view, {0, 0, 390, 844}));
    // This reference keeps the first layer alive after the camera drops it. The later comparison
    // with the new layer is sound because the address cannot be reused.
    auto layer = env.camera->captureVidoPreviewLayer();
    EXPECT_EQ(layer->videoGravity, platform::kVideoGravityResizeAspectFill);
    EXPECT_TRUE(view->layer()->hasSublayer(layer.get()));
    EXPECT_EQ(layer->frame, (platform::Rect{0, 0, 390, 844}));

    env.camera->startRunning();
    env.camera->suspending();  // keeps the layer
    EXPECT_TRUE(view->layer()->hasSublayer(layer.get()));
    env.camera->startRunning();
    env.camera->stopRunning();  // drops it
    EXPECT_FALSE(view->layer()->hasSublayer(layer.get()));
    // Starting rebuilds the layer from the view and frame given to addPreviewLayerTo, so the
    // caller does not have to add it again.
    env.camera->startRunning();  // a new one in the remembered place
    auto again = env.camera->captureVidoPreviewLayer();
    EXPECT_NE(again, layer);
    EXPECT_TRUE(view->layer()->hasSublayer(again.get()));
    EXPECT_EQ(again->frame, (platform::Rect{0, 0, 390, 844}));
}

TEST(ScanCameraSource, ASourceThatCannotOpenOrFailsSendsTenWithTheError) {
    ScanEnvironment env;
    auto delegate = std::make_shared<RecordingCameraDelegate>();
    env.camera->setDelegate(delegate);
    std::vector<bool> ends;
    // Records for each end of the source whether it came with an error.
    env.camera->setSourceEndHandler([&](const std::optional<platform::Error>& e) { ends.push_back(e.has_value()); });
    // Affects one start only; the next startRunning in this test succeeds.
    env.device->failNextStart({platform::kCaptureErrorDomain, platform::kCaptureErrorCannotOpen, "cannot open 'x'"});
    env.camera->startRunning();
    // The session queue is drained before settle, because work on it can still send a status to
    // the global queue.
    env.camera->sessionQueue()->waitUntilIdle();
    settle();
    EXPECT_FALSE(env.camera->isRunning());
    ASSERT_TRUE(env.camera->lastError().has_value());
    EXPECT_EQ(env.camera->lastError()->description, "cannot open 'x'");
    EXPECT_EQ(delegate->statusList(), (std::vector<std::uint64_t>{10}));

    env.camera->startRunning();
    env.push(3);
    env.device->finish(platform::Error{platform::kCaptureErrorDomain, platform::kCaptureErrorStreamFailed, "broke"});
    env.camera->sessionQueue()->waitUntilIdle();
    settle();
    EXPECT_FALSE(env.camera->isRunning());
    EXPECT_EQ(env.camera->lastError()->description, "broke");
    EXPECT_EQ(delegate->statusList(), (std::vector<std::uint64_t>{10, 10}));

    env.camera->startRunning();
    // Without an error the end handler still runs, with an empty optional, but no further status
    // 10 is sent.
    env.device->finish();  // a plain end is no failure
    env.camera->sessionQueue()->waitUntilIdle();
    settle();
    EXPECT_EQ(delegate->statusList().size(), 2u);
    EXPECT_EQ(ends, (std::vector<bool>{true, true, false}));
}

TEST(ScanCameraTorch, TheTorchFollowsTheSceneBrightnessOnlyWhereThereIsOne) {
    CaptureCapabilities caps;
    caps.torch = true;
    ScanEnvironment env(caps);
    auto frame = platform::makeUniformFrame(16, 16, 10);
    // A negative brightness stands for a dark scene here and turns the torch on; the value 2 below
    // turns it off again.
    frame->setExifBrightness(-1.5);
    CommonUtil::getCaptureTorchModeForSampleBuffer(frame, env.camera->torchDevice());
    EXPECT_EQ(env.device->torchMode(), platform::TorchMode::On);
    frame->setExifBrightness(2);
    CommonUtil::getCaptureTorchModeForSampleBuffer(frame, env.camera->torchDevice());
    EXPECT_EQ(env.device->torchMode(), platform::TorchMode::Off);

    ScanEnvironment plain;  // the picture and video sources report no torch
    frame->setExifBrightness(-1.5);
    // The torch device exists even where there is no torch, so callers have to ask hasTorch
    // instead of relying on the pointer. It is null only when the camera has no device, as in the
    // last check.
    ASSERT_NE(plain.camera->torchDevice(), nullptr);
    EXPECT_FALSE(plain.camera->torchDevice()->hasTorch());
    CommonUtil::getCaptureTorchModeForSampleBuffer(frame, plain.camera->torchDevice());
    EXPECT_EQ(plain.device->torchMode(), platform::TorchMode::Off);
    EXPECT_EQ(ScanCamera::createWithDevices({})->torchDevice(), nullptr);
}

TEST(ScanCameraRestart, ReStartingResetsTheThrottleAndStartsOnlyAStoppedSession) {
    ScanEnvironment env;
    env.camera->startRunning();
    // Far enough to leave the first step, so the reset of the rate to 10 is visible.
    env.push(100);
    env.camera->reStarting();  // running: only the reset
    EXPECT_EQ(env.camera->frameCount(), 10u);
    EXPECT_EQ(env.camera->loop(), 0u);
    // The count stays at 1 because a running session is not started a second time.
    EXPECT_EQ(env.device->startCount(), 1);
    env.camera->suspending();
    env.camera->reStarting();
    EXPECT_TRUE(env.camera->isRunning());
    EXPECT_EQ(env.device->startCount(), 2);
}

TEST(ScanCameraSave, AFrameIsSavedAsAPngNamedAfterItsTimeStamp) {
    zovtest::TempDir dir;
    // This setting applies to the whole process, so it is changed back at the end of the test.
    platform::setTemporaryDirectory(dir.path());
    ScanEnvironment env;
    env.camera->asyncSave(platform::makeUniformFrame(32, 16, 77), 123456);
    // The file is read without any wait, so asyncSave must have written it by the time it returns.
    const auto saved = platform::UIImage::imageWithContentsOfFile(dir.file("123456.png"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->width(), 32);
    EXPECT_NEAR(saved->pixel(5, 5)[0], 77, 1);
    env.camera->asyncSave(platform::CMSampleBuffer::create(nullptr), 1);  // nothing to save
    platform::setTemporaryDirectory("");
}

TEST(ScanCameraPermission, TheBlockGetsTheStatusAtOnce) {
    platform::CaptureDeviceDiscovery::setAuthorizationStatus(platform::AuthorizationStatus::Denied);
    // No status has this value, so the 2 below shows that the block ran before the call returned.
    int got = -1;
    ScanCamera::queryCameraAuthorizationStatusWithBlock([&](platform::AuthorizationStatus s) { got = static_cast<int>(s); });
    EXPECT_EQ(got, 2);
    // A null block is accepted and simply not called.
    ScanCamera::queryCameraAuthorizationStatusWithBlock(nullptr);
    // Later tests in the same process would otherwise see a denied camera.
    platform::CaptureDeviceDiscovery::setAuthorizationStatus(platform::AuthorizationStatus::Authorized);
}

TEST(ScanCameraInstance, OneSharedCameraUntilReplaced) {
    ScanCamera::setInstance(nullptr);
    // The device list has to be set before getInstance, which builds the shared camera from the
    // discovered devices on its first call.
    platform::CaptureDeviceDiscovery::setDevices({});
    auto a = ScanCamera::getInstance();
    EXPECT_EQ(a, ScanCamera::getInstance());
    EXPECT_FALSE(a->haveBackCamera());
    // Drops the camera without a device, so that the next getInstance creates a new one.
    ScanCamera::setInstance(nullptr);
}

}  // namespace

}  // namespace scan_camera_test
