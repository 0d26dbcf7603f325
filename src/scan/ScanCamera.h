#pragma once

// The one camera of the process: a capture session on the back camera that
// shows its picture in a preview layer, hands a throttled subset of its
// frames to its delegate (the open scanning screen), applies zoom requests
// within the device's range and reports problems as status codes.
//
// Status codes sent to the delegate:
//   4  no focus point of interest or no continuous autofocus (configuration)
//   5  no back camera (start)
//   6  no continuous auto exposure (configuration)
//   7  the camera input cannot be added to the session (creation)
//   8  the video connection cannot set the orientation (creation)
//   9  the session cannot take the 1920x1080 preset (configuration)
//   10 camera operation failed: the frame source could not be opened or
//      stopped with an error (lastError() tells why)
//
// Throttling: the camera stream is taken as 30 frames per second. After a
// reset the 6th frame is delivered and then one frame in every `countMod`,
// where countMod = 30 / frameCount rounded; frameCount starts at 10 and
// drops by one (down to 2) each time 2 x frameCount frames were delivered.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "api/ScanUtil/CommonUtil.h"
#include "platform/Capture.h"
#include "platform/Dispatch.h"
#include "platform/Error.h"
#include "platform/UIKit.h"

class ScanCameraDelegate {
public:
    enum class Selector { scanCameraOutput, scanCameraStatus };

    virtual ~ScanCameraDelegate() = default;
    // Whether the delegate takes the callback; only then is it sent.
    virtual bool responds(Selector) const { return true; }
    // One throttled frame, on the camera's frame queue.
    virtual void scanCameraOutput(const platform::CaptureVideoDataOutputPtr& output,
                                  const platform::CMSampleBufferPtr& sampleBuffer,
                                  const platform::CaptureConnectionPtr& connection) = 0;
    // A status code, on the global queue.
    virtual void scanCameraStatus(std::uint64_t status) = 0;
};

class ScanCamera;
using ScanCameraPtr = std::shared_ptr<ScanCamera>;

class ScanCamera : public std::enable_shared_from_this<ScanCamera> {
public:
    static constexpr std::uint64_t kStatusNoFocus = 4;
    static constexpr std::uint64_t kStatusNoBackCamera = 5;
    static constexpr std::uint64_t kStatusNoExposure = 6;
    static constexpr std::uint64_t kStatusCannotAddInput = 7;
    static constexpr std::uint64_t kStatusNoOrientation = 8;
    static constexpr std::uint64_t kStatusNoPreset = 9;
    static constexpr std::uint64_t kStatusOperationFailed = 10;
    static constexpr const char* kFrameQueueLabel = "scanCameraVideoDataOutputQueue";
    static constexpr const char* kExposureQueueLabel = "quorvelCameraQueue";

    // The shared camera, made on the first call over the devices of
    // platform::CaptureDeviceDiscovery. Safe from any thread.
    static ScanCameraPtr getInstance();
    // Replaces the shared camera (programs that choose their source, tests);
    // null: the next getInstance() makes a new one.
    static void setInstance(ScanCameraPtr camera);
    // A camera over the given devices, outside the shared one.
    static ScanCameraPtr createWithDevices(const std::vector<platform::CaptureDevicePtr>& devices);

    // Calls the block at once with the camera permission; nothing for none.
    static void queryCameraAuthorizationStatusWithBlock(const std::function<void(platform::AuthorizationStatus)>& block);

    ~ScanCamera();

    // Bit 0 focus, bit 1 exposure, bit 2 the 1920x1080 preset.
    void setConfigure(std::int32_t configure);
    bool addPreviewLayerTo(const platform::UIViewPtr& view, const platform::Rect& frame);
    platform::CaptureVideoPreviewLayerPtr captureVidoPreviewLayer();

    void startRunning();
    void stopRunning();
    void suspending();
    void reStarting();
    bool isRunning() const;

    void setZoomValueScale(float zoom);
    double minZoomFactor() const;
    double maxZoomFactor() const;

    void resetSessionRunningState();
    void reduceFrameCountBytime();
    void notifyDelegateStatus(std::uint64_t status);
    // The caller holds the device's configuration lock.
    void cameraExposureTargetBias(float bias);

    // The session's frame callback (on the frame queue).
    void captureOutput(const platform::CaptureVideoDataOutputPtr& output, const platform::CMSampleBufferPtr& sampleBuffer,
                       const platform::CaptureConnectionPtr& connection);

    // Exposure adjustment bookkeeping (on the queue "quorvelCameraQueue").
    void setExposureValue(std::int32_t value);
    void innerSetExposureValue(float value);
    void resetExposureAdjustmentValue();
    static bool isLaterThan(double time, double than);
    // Saves the frame as "<timeStamp>.png" in the temporary directory.
    void asyncSave(const platform::CMSampleBufferPtr& sampleBuffer, std::int64_t timeStamp);

    // The back camera as the torch switch of CommonUtil sees it; null
    // without a back camera. The picture sources have no torch.
    CaptureTorchDevice* torchDevice();

    void setDelegate(std::weak_ptr<ScanCameraDelegate> delegate);
    std::shared_ptr<ScanCameraDelegate> delegate() const;

    // Called on the frame queue after the last frame when the source ends by
    // itself: without an error at its end, with one when it failed.
    void setSourceEndHandler(std::function<void(const std::optional<platform::Error>&)> handler);
    std::optional<platform::Error> lastError() const;

    // State, for the screens and for tests.
    bool haveBackCamera() const { return haveBackCamera_; }
    std::int32_t cameraInitExposure() const { return 0; }
    std::uint32_t loop() const { return loop_.load(); }
    std::uint32_t framePreSecond() const { return framePreSecond_.load(); }
    std::uint32_t frameStart() const { return frameStart_; }
    std::uint32_t frameCount() const { return frameCount_.load(); }
    std::uint32_t countMod() const { return countMod_.load(); }
    float zoomValue() const;
    float exposureAdjustmentValue() const;
    std::int32_t exposureAdjustmentValuetime() const;
    double previousAdjustingTime() const;
    const platform::CaptureDevicePtr& device() const { return device_; }
    const platform::CaptureSessionPtr& captureSession() const { return session_; }
    const platform::DispatchQueuePtr& sessionQueue() const { return sessionQueue_; }
    platform::DispatchQueuePtr quorvelCameraQueue();
    platform::UIViewPtr displayView() const;
    platform::Rect displayFrame() const;

private:
    ScanCamera() = default;
    void init(const std::vector<platform::CaptureDevicePtr>& devices);
    static std::uint32_t periodFor(std::uint32_t frameCount);
    void sourceEnded(const std::optional<platform::Error>& error);

    bool haveBackCamera_ = true;
    const std::uint32_t frameStart_ = 6;
    std::atomic<std::uint32_t> loop_{0};
    std::atomic<std::uint32_t> framePreSecond_{0};
    std::atomic<std::uint32_t> frameCount_{6};
    std::atomic<std::uint32_t> countMod_{5};

    mutable std::mutex zoomMutex_;
    float zoomValue_ = 0;

    mutable std::mutex stateMutex_;
    std::weak_ptr<ScanCameraDelegate> delegate_;
    std::weak_ptr<platform::UIView> displayView_;
    platform::Rect displayFrame_;
    platform::CaptureVideoPreviewLayerPtr previewLayer_;
    double previousAdjustingTime_ = 0;
    std::function<void(const std::optional<platform::Error>&)> endHandler_;
    std::optional<platform::Error> lastError_;
    platform::DispatchQueuePtr quorvelCameraQueue_;

    // Touched only on quorvelCameraQueue.
    float exposureAdjustmentValue_ = 0;
    std::int32_t exposureAdjustmentValuetime_ = 0;

    platform::CaptureDevicePtr device_;
    std::unique_ptr<CaptureTorchDevice> torch_;
    platform::CaptureDeviceInputPtr input_;
    platform::CaptureSessionPtr session_;
    platform::CaptureVideoDataOutputPtr output_;
    platform::DispatchQueuePtr sessionQueue_;
};
