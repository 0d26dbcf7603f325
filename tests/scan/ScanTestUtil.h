#pragma once
// Shared set-up of the scanning tests: a scripted back camera installed as
// the shared camera, a virtual clock, and helpers that let queued work run.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Capture.h"
#include "platform/CaptureSources.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Screen.h"
#include "platform/UIKit.h"
#include "scan/ScanCamera.h"
#include "scan/ZOVToast.h"

namespace scantest {

// Lets everything queued on the global queue run, then the main queue.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        platform::DispatchQueue::global()->waitUntilIdle();
        platform::DispatchQueue::main()->drain();
    }
}

// Moves the virtual clock in small steps, draining the main queue after each.
inline void pump(platform::VirtualClock& clock, double seconds) {
    const auto step = std::chrono::milliseconds(10);
    for (double t = 0; t < seconds; t += 0.01) {
        clock.advance(step);
        platform::DispatchQueue::main()->drain();
    }
    settle();
}

// A camera delegate that records frames and statuses.
class RecordingCameraDelegate : public ScanCameraDelegate {
public:
    bool respondsToFrames = true;
    bool respondsToStatus = true;
    bool responds(Selector s) const override {
        return s == Selector::scanCameraOutput ? respondsToFrames : respondsToStatus;
    }
    void scanCameraOutput(const platform::CaptureVideoDataOutputPtr&, const platform::CMSampleBufferPtr& frame,
                          const platform::CaptureConnectionPtr&) override {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(frame);
    }
    void scanCameraStatus(std::uint64_t status) override {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
    }
    std::vector<std::uint64_t> statusList() {
        std::lock_guard<std::mutex> lock(mutex);
        return statuses;
    }
    std::size_t frameCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    std::mutex mutex;
    std::vector<platform::CMSampleBufferPtr> frames;
    std::vector<std::uint64_t> statuses;
};

// Installs a virtual clock, a scripted back camera as the shared camera and
// fresh toast defaults; undoes it all at the end.
class ScanEnvironment {
public:
    explicit ScanEnvironment(platform::CaptureCapabilities caps = {})
        : clock(std::make_shared<platform::VirtualClock>()), device(platform::ScriptedCaptureDevice::create(caps)) {
        platform::setProcessClock(clock);
        platform::Screen::reset();
        platform::CaptureDeviceDiscovery::setAuthorizationStatus(platform::AuthorizationStatus::Authorized);
        camera = ScanCamera::createWithDevices({device});
        ScanCamera::setInstance(camera);
        ZOVRQToastManager::reset();
        HasHidden = 1;
    }
    ~ScanEnvironment() {
        camera->stopRunning();
        settle();
        ScanCamera::setInstance(nullptr);
        platform::CaptureDeviceDiscovery::setAuthorizationStatus(platform::AuthorizationStatus::Authorized);
        platform::setProcessClock(nullptr);
        HasHidden = 1;
    }
    ScanEnvironment(const ScanEnvironment&) = delete;
    ScanEnvironment& operator=(const ScanEnvironment&) = delete;

    // Pushes n uniform frames of the given size.
    void push(int n, int width = 1920, int height = 1080) {
        const platform::CMSampleBufferPtr frame = platform::makeUniformFrame(width, height, 128);
        for (int i = 0; i < n; ++i) device->push(frame);
    }

    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::ScriptedCaptureDevice> device;
    ScanCameraPtr camera;
};

}  // namespace scantest
