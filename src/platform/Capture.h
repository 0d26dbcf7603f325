#pragma once

// The camera: capture devices, the capture session that runs one device and
// hands its frames to a video data output on the output's queue, the
// preview layer, and the camera permission.
//
// A capture device is a frame source with the settings a phone camera has
// (focus and exposure modes, exposure target bias, zoom, torch) and the
// capabilities that decide which settings it accepts. The sources are:
// ScriptedCaptureDevice (frames pushed by a test, capabilities set by the
// test, platform/CaptureSources.h), and in the video library
// (video/VideoSources.h) PictureFolderCaptureDevice (the pictures of a
// folder) and VideoCaptureDevice (a video file or a video device read with
// FFmpeg).
//
// Every change of focus, exposure or zoom needs the configuration lock;
// a device may refuse the lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/PixelBuffer.h"
#include "platform/UIKit.h"

namespace platform {

enum class CaptureDevicePosition { Unspecified = 0, Back = 1, Front = 2 };
enum class FocusMode { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
enum class ExposureMode { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2, Custom = 3 };
enum class TorchMode { Off = 0, On = 1, Auto = 2 };
enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
enum class VideoOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

inline constexpr const char* kCaptureSessionPreset1920x1080 = "AVCaptureSessionPreset1920x1080";
inline constexpr const char* kCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* kVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

// Error domain of the capture calls.
inline constexpr const char* kCaptureErrorDomain = "capture";
enum CaptureErrorCode : long {
    kCaptureErrorCannotOpen = 1,     // the source cannot be opened or read
    kCaptureErrorStreamFailed = 2,   // the source stopped with an error
    kCaptureErrorLockRefused = 3,    // the configuration lock was refused
    kCaptureErrorBadArgument = 4,
};

// What a device can do; scripted devices take it from the test.
struct CaptureCapabilities {
    CaptureDevicePosition position = CaptureDevicePosition::Back;
    bool focusPointOfInterest = true;
    bool continuousAutoFocus = true;
    bool continuousAutoExposure = true;
    bool torch = false;
    bool refusesConfigurationLock = false;
    bool refusesInput = false;                 // the session cannot add its input
    bool videoOrientationSupported = true;     // its connection can set an orientation
    std::vector<std::string> presets{kCaptureSessionPreset1920x1080, kCaptureSessionPresetHigh};
    double minZoom = 1;
    double maxZoom = 16;
    float minExposureBias = -8;
    float maxExposureBias = 8;
};

class CaptureDevice;
using CaptureDevicePtr = std::shared_ptr<CaptureDevice>;

class CaptureDevice {
public:
    using FrameHandler = std::function<void(const CMSampleBufferPtr&)>;
    // Called once when the source ends by itself: without an error at its
    // end, with one when it failed.
    using EndHandler = std::function<void(const std::optional<Error>&)>;
    // Told of each problem the source went on past (a picture that cannot
    // be read, a damaged packet), one text each, on the source's thread.
    using WarningHandler = std::function<void(const std::string&)>;

    CaptureDevice(std::string name, CaptureCapabilities capabilities);
    virtual ~CaptureDevice() = default;
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    const std::string& localizedName() const { return name_; }
    CaptureDevicePosition position() const;
    CaptureCapabilities capabilities() const;
    void setCapabilities(const CaptureCapabilities& capabilities);

    // The configuration lock. Nests; false (and the error set) when refused.
    bool lockForConfiguration(Error* error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;
    int lockRequests() const;  // every request, granted or refused

    bool isFocusPointOfInterestSupported() const;
    bool isFocusModeSupported(FocusMode mode) const;
    FocusMode focusMode() const;
    void setFocusMode(FocusMode mode);  // needs the lock; ignored without
    Point focusPointOfInterest() const;
    void setFocusPointOfInterest(Point p);

    bool isExposureModeSupported(ExposureMode mode) const;
    ExposureMode exposureMode() const;
    void setExposureMode(ExposureMode mode);
    Point exposurePointOfInterest() const;
    void setExposurePointOfInterest(Point p);
    float exposureTargetBias() const;
    float minExposureTargetBias() const;
    float maxExposureTargetBias() const;
    // Sets the bias (kept within the device's range); the completion gets
    // the time stamp in seconds of the first frame made with it (here: the
    // process clock's time in seconds).
    void setExposureTargetBias(float bias, std::function<void(double)> completion = nullptr);

    double minAvailableVideoZoomFactor() const;
    double maxAvailableVideoZoomFactor() const;
    double videoZoomFactor() const;
    // Kept within the device's range; needs the lock.
    void setVideoZoomFactor(double factor);
    // Every zoom factor set, in order (for tests and logs).
    std::vector<double> zoomHistory() const;

    bool hasTorch() const;
    TorchMode torchMode() const;
    void setTorchMode(TorchMode mode);

    bool supportsSessionPreset(const std::string& preset) const;

    // Streaming. start gives false with the error when the source cannot be
    // opened; otherwise frames go to onFrame (from a thread of the source or
    // from the caller of a scripted push) until stop, or until the source
    // ends and calls onEnd. After stop returns no handler is called.
    virtual bool startStreaming(FrameHandler onFrame, EndHandler onEnd, Error* error) = 0;
    virtual void stopStreaming() = 0;
    // True when frames come at the source's own pace and late ones may be
    // dropped; false when the source waits for each frame to be handled.
    virtual bool isRealTime() const { return false; }

    void setWarningHandler(WarningHandler handler);

protected:
    bool changeAllowed() const;  // caller holds mutex_
    // Hands a warning to the warning handler, if one is set.
    void warn(const std::string& text) const;

    mutable std::mutex mutex_;

private:
    std::string name_;
    CaptureCapabilities caps_;
    int lockDepth_ = 0;
    int lockRequests_ = 0;
    FocusMode focusMode_ = FocusMode::AutoFocus;
    Point focusPoint_{0.5, 0.5};
    ExposureMode exposureMode_ = ExposureMode::AutoExpose;
    Point exposurePoint_{0.5, 0.5};
    float bias_ = 0;
    double zoom_ = 1;
    std::vector<double> zoomHistory_;
    TorchMode torch_ = TorchMode::Off;
    WarningHandler warningHandler_;
};

// The devices of this machine and the camera permission. Programs and tests
// set the device list; without one it is empty.
class CaptureDeviceDiscovery {
public:
    static std::vector<CaptureDevicePtr> devices();
    static void setDevices(std::vector<CaptureDevicePtr> devices);
    static AuthorizationStatus authorizationStatus();  // default: authorised
    static void setAuthorizationStatus(AuthorizationStatus status);
};

class CaptureDeviceInput;
using CaptureDeviceInputPtr = std::shared_ptr<CaptureDeviceInput>;

class CaptureDeviceInput {
public:
    // Null (error set) without a device.
    static CaptureDeviceInputPtr create(const CaptureDevicePtr& device, Error* error = nullptr);
    const CaptureDevicePtr& device() const { return device_; }

private:
    explicit CaptureDeviceInput(CaptureDevicePtr device) : device_(std::move(device)) {}
    CaptureDevicePtr device_;
};

class CaptureConnection;
using CaptureConnectionPtr = std::shared_ptr<CaptureConnection>;

class CaptureConnection {
public:
    bool isVideoOrientationSupported() const { return orientationSupported_; }
    VideoOrientation videoOrientation() const { return orientation_; }
    void setVideoOrientation(VideoOrientation o) {
        if (orientationSupported_) orientation_ = o;
    }
    explicit CaptureConnection(bool orientationSupported) : orientationSupported_(orientationSupported) {}

private:
    bool orientationSupported_;
    VideoOrientation orientation_ = VideoOrientation::LandscapeRight;
};

class CaptureVideoDataOutput;
using CaptureVideoDataOutputPtr = std::shared_ptr<CaptureVideoDataOutput>;

class CaptureVideoDataOutput {
public:
    using Handler =
        std::function<void(const CaptureVideoDataOutputPtr&, const CMSampleBufferPtr&, const CaptureConnectionPtr&)>;

    static CaptureVideoDataOutputPtr create() { return CaptureVideoDataOutputPtr(new CaptureVideoDataOutput()); }

    PixelFormat pixelFormat = PixelFormat::BiPlanar420FullRange;
    // Real-time sources: a frame that arrives while the previous one is
    // still waiting on the queue is dropped.
    bool alwaysDiscardsLateVideoFrames = true;

    void setSampleBufferDelegate(Handler handler, DispatchQueuePtr queue);
    const DispatchQueuePtr& queue() const { return queue_; }
    // The video connection, once the output is in a session with an input.
    CaptureConnectionPtr connection() const;
    std::uint64_t droppedFrames() const { return dropped_.load(); }

private:
    friend class CaptureSession;
    CaptureVideoDataOutput() = default;
    void deliver(const CaptureVideoDataOutputPtr& self, const CMSampleBufferPtr& frame, bool realTime);

    mutable std::mutex mutex_;
    Handler handler_;
    DispatchQueuePtr queue_;
    CaptureConnectionPtr connection_;
    std::atomic<std::uint64_t> dropped_{0};
};

class CaptureSession;
using CaptureSessionPtr = std::shared_ptr<CaptureSession>;

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    // Called on each output's queue, after its last frame, when the device
    // ended by itself (the error tells why when it failed to open or failed).
    using StopHandler = std::function<void(const std::optional<Error>&)>;

    static CaptureSessionPtr create() { return CaptureSessionPtr(new CaptureSession()); }
    ~CaptureSession();

    void beginConfiguration();
    void commitConfiguration();
    int configurationCommits() const { return commits_; }

    bool canAddInput(const CaptureDeviceInputPtr& input) const;
    void addInput(const CaptureDeviceInputPtr& input);
    bool canAddOutput(const CaptureVideoDataOutputPtr& output) const;
    void addOutput(const CaptureVideoDataOutputPtr& output);
    std::vector<CaptureDeviceInputPtr> inputs() const;
    std::vector<CaptureVideoDataOutputPtr> outputs() const;

    bool canSetSessionPreset(const std::string& preset) const;
    void setSessionPreset(const std::string& preset);
    std::string sessionPreset() const;

    // Starts the device on the calling thread. A device that cannot be
    // opened leaves the session stopped and reaches the stop handler.
    void startRunning();
    // Stops the device; no frame is handed out after this returns.
    void stopRunning();
    bool isRunning() const { return running_.load(); }
    int startCount() const { return starts_.load(); }

    void setStopHandler(StopHandler handler);

private:
    CaptureSession() = default;
    void deviceEnded(std::uint64_t generation, const std::optional<Error>& error);

    mutable std::mutex mutex_;
    std::vector<CaptureDeviceInputPtr> inputs_;
    std::vector<CaptureVideoDataOutputPtr> outputs_;
    std::string preset_ = kCaptureSessionPresetHigh;
    int configDepth_ = 0;
    int commits_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<int> starts_{0};
    std::atomic<std::uint64_t> generation_{0};
    StopHandler stopHandler_;
    std::mutex runMutex_;  // start and stop one at a time
};

class CaptureVideoPreviewLayer;
using CaptureVideoPreviewLayerPtr = std::shared_ptr<CaptureVideoPreviewLayer>;

class CaptureVideoPreviewLayer final : public CALayer {
public:
    static CaptureVideoPreviewLayerPtr create(const CaptureSessionPtr& session) {
        auto layer = CaptureVideoPreviewLayerPtr(new CaptureVideoPreviewLayer());
        layer->session_ = session;
        return layer;
    }
    CaptureSessionPtr session() const { return session_.lock(); }
    std::string videoGravity = "AVLayerVideoGravityResizeAspect";

private:
    CaptureVideoPreviewLayer() = default;
    std::weak_ptr<CaptureSession> session_;
};

}  // namespace platform
