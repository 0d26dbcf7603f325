/*
 * Checks the capture layer without a camera: settings are changed on a scripted device, and frames
 * are sent through a session to a video output's delegate. Each delivery test joins device, input,
 * session, output and delegate queue before it starts the session, then feeds frames by hand. The
 * delegates capture locals of the test by reference, so the queue has to be idle before those
 * locals go away.
 */
#include "platform/Capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/CaptureSources.h"

namespace platform {
namespace platform_capture_test {
namespace {

TEST(CaptureDeviceSettings, ChangesNeedTheLockAndStayInRange) {
    CaptureCapabilities caps;
    caps.maxZoom = 4;
    auto device = ScriptedCaptureDevice::create(caps);
    device->setVideoZoomFactor(2);  // no lock: ignored
    EXPECT_EQ(device->videoZoomFactor(), 1);
    ASSERT_TRUE(device->lockForConfiguration());
    // The request of 9 is above the maxZoom of 4 set earlier, so it is cut to 4 instead of being
    // refused.
    device->setVideoZoomFactor(9);
    EXPECT_EQ(device->videoZoomFactor(), 4);
    device->setExposureTargetBias(100);
    EXPECT_EQ(device->exposureTargetBias(), 8);
    device->setTorchMode(TorchMode::On);  // no torch
    EXPECT_EQ(device->torchMode(), TorchMode::Off);
    device->unlockForConfiguration();
    caps.refusesConfigurationLock = true;
    // The new capabilities reach a device that already exists: its next lock attempt fails and
    // fills in the error.
    device->setCapabilities(caps);
    Error error;
    EXPECT_FALSE(device->lockForConfiguration(&error));
    EXPECT_EQ(error.code, kCaptureErrorLockRefused);
    // A refused attempt counts as well: one granted and one refused make 2.
    EXPECT_EQ(device->lockRequests(), 2);
}

// A device that pushes frames from its own thread at its own pace.
class BurstDevice final : public CaptureDevice {
public:
    BurstDevice() : CaptureDevice("burst", {}) {}
    bool startStreaming(FrameHandler onFrame, EndHandler, Error*) override {
        // The handler is only stored. The test calls it directly, so its loop sets the pace of the
        // frames.
        onFrame_ = std::move(onFrame);
        return true;
    }
    void stopStreaming() override { onFrame_ = nullptr; }
    bool isRealTime() const override { return true; }
    FrameHandler onFrame_;
};

TEST(CaptureSessionDelivery, RealTimeFramesArrivingLateAreDropped) {
    auto device = std::make_shared<BurstDevice>();
    auto session = CaptureSession::create();
    session->addInput(CaptureDeviceInput::create(device));
    auto output = CaptureVideoDataOutput::create();
    auto queue = DispatchQueue::createSerial("test.capture");
    std::atomic<bool> release{false};
    std::atomic<int> handled{0};
    output->setSampleBufferDelegate(
        [&](const CaptureVideoDataOutputPtr&, const CMSampleBufferPtr&, const CaptureConnectionPtr&) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++handled;
        },
        queue);
    session->addOutput(output);
    ASSERT_NE(output->connection(), nullptr);
    session->startRunning();
    const CMSampleBufferPtr frame = makeUniformFrame(16, 16, 1);
    // These calls must return without waiting for the delegate: release is set only after the
    // loop, so a waiting call would hang the test.
    for (int i = 0; i < 10; ++i) device->onFrame_(frame);  // the first blocks the queue
    release = true;
    queue->waitUntilIdle();
    // While the first frame blocks the queue, at most one more can get through. Of 10 frames that
    // leaves 2 handled and at least 8 dropped.
    EXPECT_LE(handled.load(), 2);
    EXPECT_GE(output->droppedFrames(), 8u);
    session->stopRunning();
    device->onFrame_ = nullptr;
}

TEST(CaptureSessionDelivery, NothingIsDeliveredAfterStop) {
    auto device = ScriptedCaptureDevice::create();
    auto session = CaptureSession::create();
    session->addInput(CaptureDeviceInput::create(device));
    auto output = CaptureVideoDataOutput::create();
    // A plain int is enough because the count is read straight after push, which relies on push
    // returning only when the delegate has run.
    int handled = 0;
    output->setSampleBufferDelegate(
        [&](const CaptureVideoDataOutputPtr&, const CMSampleBufferPtr&, const CaptureConnectionPtr&) { ++handled; },
        DispatchQueue::createSerial("test.capture2"));
    session->addOutput(output);
    EXPECT_FALSE(session->canAddInput(CaptureDeviceInput::create(device)));  // one input
    session->startRunning();
    EXPECT_TRUE(device->push(makeUniformFrame(16, 16, 1)));
    EXPECT_EQ(handled, 1);
    session->stopRunning();
    EXPECT_FALSE(device->push(makeUniformFrame(16, 16, 1)));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(device->stopCount(), 1);
}

}  // namespace
}  // namespace platform_capture_test
}  // namespace platform
