/*
 * Wires one back camera into a capture session and steers it through its life. Creation joins
 * device, input, output and callbacks; from then on the session pushes frames into captureOutput()
 * on the frame queue, where the throttle counters decide which of them reach the delegate.
 * Problems go to the same delegate through notifyDelegateStatus(). The counters are atomics,
 * stateMutex_ guards the delegate, preview and error fields, zoomMutex_ the zoom request, and the
 * exposure sums live on a serial queue of their own. Queued callbacks hold the camera weakly, so a
 * late one does nothing once the camera is gone.
 */
#include "scan/ScanCamera.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "api/ImageHelper.h"

using platform::CaptureDevicePtr;

namespace {

// Guards gInstance, also while it is being created, so two threads making the first call get the
// same camera.
std::mutex gInstanceMutex;
ScanCameraPtr gInstance;

// Upper limit that maxZoomFactor() puts on top of the device's own maximum.
constexpr double kMaxZoom = 6.0;

// The torch calls of a capture device.
class DeviceTorch final : public CaptureTorchDevice {
public:
    explicit DeviceTorch(platform::CaptureDevice& device) : device_(device) {}
    bool hasTorch() const override { return device_.hasTorch(); }
    bool lockForConfiguration() override { return device_.lockForConfiguration(); }
    void unlockForConfiguration() override { device_.unlockForConfiguration(); }
    // The cast carries the number over unchanged, so both TorchMode enums must keep the same
    // values for the same modes.
    void setTorchMode(TorchMode mode) override { device_.setTorchMode(static_cast<platform::TorchMode>(mode)); }

private:
    // Not owned. ScanCamera declares torch_ after device_, so the torch is destroyed first and the
    // reference stays valid; keep that order.
    platform::CaptureDevice& device_;
};
// Zoom that stopRunning() leaves on the device, clamped into the range the device offers.
constexpr double kStopZoom = 1.2;

}  // namespace

ScanCameraPtr ScanCamera::getInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance) gInstance = createWithDevices(platform::CaptureDeviceDiscovery::devices());
    return gInstance;
}

void ScanCamera::setInstance(ScanCameraPtr camera) {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    gInstance = std::move(camera);
}

ScanCameraPtr ScanCamera::createWithDevices(const std::vector<CaptureDevicePtr>& devices) {
    // init() calls weak_from_this(), which yields an empty pointer until a shared_ptr owns the
    // object. The setup therefore cannot move into the constructor.
    ScanCameraPtr camera(new ScanCamera());
    camera->init(devices);
    return camera;
}

void ScanCamera::queryCameraAuthorizationStatusWithBlock(
    const std::function<void(platform::AuthorizationStatus)>& block) {
    if (block) block(platform::CaptureDeviceDiscovery::authorizationStatus());
}

ScanCamera::~ScanCamera() {
    if (session_) session_->stopRunning();
}

void ScanCamera::init(const std::vector<CaptureDevicePtr>& devices) {
    // Takes the period from the initial frameCount_ of 6, giving 30 / 6 = 5, until startRunning()
    // or reStarting() resets the counters.
    countMod_ = periodFor(frameCount_);
    session_ = platform::CaptureSession::create();
    // With several back cameras the last one listed wins.
    for (const CaptureDevicePtr& d : devices)
        if (d && d->position() == platform::CaptureDevicePosition::Back) device_ = d;
    // The session exists even without a back camera, so stopRunning() and isRunning() can use it,
    // but it gets no input or output. device_ and torch_ stay null, which the other methods check
    // for.
    if (!device_) {
        haveBackCamera_ = false;
        return;
    }
    torch_ = std::make_unique<DeviceTorch>(*device_);
    // Input, output and orientation are changed as one batch that takes effect at
    // commitConfiguration(), so each path past this line has to reach the commit.
    session_->beginConfiguration();
    input_ = platform::CaptureDeviceInput::create(device_);
    if (session_->canAddInput(input_)) {
        session_->addInput(input_);
    } else {
        notifyDelegateStatus(kStatusCannotAddInput);
    }
    sessionQueue_ = platform::DispatchQueue::createSerial(kFrameQueueLabel);
    output_ = platform::CaptureVideoDataOutput::create();
    output_->pixelFormat = platform::PixelFormat::BiPlanar420FullRange;
    // The camera owns the output and the session, and these keep the callbacks. A strong pointer
    // in a callback would close a cycle and the destructor would never run.
    std::weak_ptr<ScanCamera> weak = weak_from_this();
    output_->setSampleBufferDelegate(
        [weak](const platform::CaptureVideoDataOutputPtr& output, const platform::CMSampleBufferPtr& frame,
               const platform::CaptureConnectionPtr& connection) {
            // The locked pointer keeps the camera alive until this frame has been handled, even if
            // the last outside owner lets go meanwhile.
            if (ScanCameraPtr self = weak.lock()) self->captureOutput(output, frame, connection);
        },
        sessionQueue_);
    if (session_->canAddOutput(output_)) session_->addOutput(output_);
    // Asked for after addOutput(), since joining the output to the session is what forms the
    // connection; it may still be null.
    const platform::CaptureConnectionPtr connection = output_->connection();
    if (connection && connection->isVideoOrientationSupported()) {
        connection->setVideoOrientation(platform::VideoOrientation::Portrait);
    } else {
        notifyDelegateStatus(kStatusNoOrientation);
    }
    session_->commitConfiguration();
    session_->setStopHandler([weak](const std::optional<platform::Error>& error) {
        if (ScanCameraPtr self = weak.lock()) self->sourceEnded(error);
    });
}

void ScanCamera::setConfigure(std::int32_t configure) {
    // Without a device, or when the lock is refused, nothing is changed and no status is sent. The
    // bits are independent: 5 (binary 101) runs the focus and preset branches and skips exposure.
    if (!device_ || !device_->lockForConfiguration()) return;
    if ((configure & 1) != 0) {
        if (device_->isFocusPointOfInterestSupported() &&
            device_->isFocusModeSupported(platform::FocusMode::ContinuousAutoFocus)) {
            device_->setFocusMode(platform::FocusMode::ContinuousAutoFocus);
        } else {
            notifyDelegateStatus(kStatusNoFocus);
        }
    }
    if ((configure & 2) != 0) {
        if (device_->isExposureModeSupported(platform::ExposureMode::ContinuousAutoExposure)) {
            device_->setExposureMode(platform::ExposureMode::ContinuousAutoExposure);
        } else {
            notifyDelegateStatus(kStatusNoExposure);
        }
    }
    if ((configure & 4) != 0) {
        if (session_->canSetSessionPreset(platform::kCaptureSessionPreset1920x1080)) {
            session_->setSessionPreset(platform::kCaptureSessionPreset1920x1080);
        } else {
            notifyDelegateStatus(kStatusNoPreset);
        }
    }
    // Runs for every value of configure, even 0. Points of interest run from 0 to 1 on both axes,
    // so this is the centre of the picture.
    if (device_->isFocusPointOfInterestSupported()) device_->setFocusPointOfInterest({0.5, 0.5});
    device_->unlockForConfiguration();
}

// Creates the layer on first use and again after stopRunning() has dropped it. It takes
// stateMutex_, which is not recursive, so callers must have released that mutex first.
platform::CaptureVideoPreviewLayerPtr ScanCamera::captureVidoPreviewLayer() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!previewLayer_) {
        previewLayer_ = platform::CaptureVideoPreviewLayer::create(session_);
        previewLayer_->videoGravity = platform::kVideoGravityResizeAspectFill;
    }
    return previewLayer_;
}

bool ScanCamera::addPreviewLayerTo(const platform::UIViewPtr& view, const platform::Rect& frame) {
    if (!view) return false;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // View and frame are remembered so that startRunning() can attach a new layer after a
        // stop. The view is held weakly and stays owned by its screen.
        displayView_ = view;
        displayFrame_ = frame;
    }
    const platform::CaptureVideoPreviewLayerPtr layer = captureVidoPreviewLayer();
    view->layer()->addSublayer(layer);
    layer->frame = frame;
    return true;
}

platform::UIViewPtr ScanCamera::displayView() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return displayView_.lock();
}

platform::Rect ScanCamera::displayFrame() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return displayFrame_;
}

bool ScanCamera::isRunning() const { return session_ && session_->isRunning(); }

void ScanCamera::startRunning() {
    // Comes before the session starts, so that the first new frame is counted as number 1. It also
    // restarts the throttle when the session is already running.
    resetSessionRunningState();
    if (!haveBackCamera_) {
        notifyDelegateStatus(kStatusNoBackCamera);
        return;
    }
    if (session_->isRunning()) return;
    const platform::CaptureVideoPreviewLayerPtr layer = captureVidoPreviewLayer();
    platform::UIViewPtr view;
    platform::Rect frame;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        view = displayView_.lock();
        frame = displayFrame_;
    }
    // After a stop the layer is new and not in the view yet; after addPreviewLayerTo() it already
    // is. The check keeps it from being added a second time.
    if (view && !view->layer()->hasSublayer(layer.get())) {
        view->layer()->addSublayer(layer);
        layer->frame = frame;
    }
    session_->startRunning();
}

void ScanCamera::stopRunning() {
    if (!session_->isRunning()) {
        // A source that ended by itself still has its reader to collect.
        session_->stopRunning();
        return;
    }
    session_->stopRunning();
    platform::CaptureVideoPreviewLayerPtr layer;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Taken out under the lock but removed from its parent outside it, so no view code runs
        // while stateMutex_ is held.
        layer = std::move(previewLayer_);
        previewLayer_.reset();
    }
    if (layer) layer->removeFromSuperlayer();
    if (device_ && device_->lockForConfiguration()) {
        const double lo = device_->minAvailableVideoZoomFactor();
        // std::clamp needs lo <= hi, which the max guarantees. A device range of 1 to 10 gives a
        // zoom of 1.2, a fixed range of 1 to 1 gives 1.
        const double hi = std::max(lo, device_->maxAvailableVideoZoomFactor());
        device_->setVideoZoomFactor(std::clamp(kStopZoom, lo, hi));
        device_->setExposureTargetBias(static_cast<float>(cameraInitExposure()));
        device_->unlockForConfiguration();
    }
}

// The lighter stop: unlike stopRunning() it keeps the preview layer and the zoom, so reStarting()
// can carry on with the same picture.
void ScanCamera::suspending() {
    if (!session_->isRunning()) return;
    session_->stopRunning();
    if (device_ && device_->lockForConfiguration()) {
        device_->setExposureTargetBias(static_cast<float>(cameraInitExposure()));
        device_->unlockForConfiguration();
    }
}

// Counterpart of suspending(). The layer is still in its view, so just the counters and the
// session are started again.
void ScanCamera::reStarting() {
    resetSessionRunningState();
    if (!session_->isRunning()) session_->startRunning();
}

double ScanCamera::minZoomFactor() const { return device_ ? device_->minAvailableVideoZoomFactor() : 1.0; }

double ScanCamera::maxZoomFactor() const {
    // A device maximum of 16 gives 6, one of 4 stays 4. Without a device minimum and maximum are
    // both 1.
    return device_ ? std::min(device_->maxAvailableVideoZoomFactor(), kMaxZoom) : 1.0;
}

void ScanCamera::setZoomValueScale(float zoom) {
    // One request at a time: the frame queue and the main thread both ask.
    std::lock_guard<std::mutex> lock(zoomMutex_);
    // Repeats of the last request end here, which spares the device a lock and an animation.
    // minZoomFactor() and maxZoomFactor() take no mutex, so calling them below is fine while
    // zoomMutex_ is held.
    if (std::fabs(zoom - zoomValue_) <= 1e-6f) return;
    zoomValue_ = zoom;
    // Out-of-range requests are dropped, not clamped: 8 with a maximum of 6 leaves the device as
    // it is. The negated form also turns away NaN, for which both comparisons are false.
    if (!(zoom >= minZoomFactor() && zoom <= maxZoomFactor())) return;
    if (!device_ || !device_->lockForConfiguration()) return;
    platform::CATransaction::begin();
    platform::CATransaction::setAnimationDuration(0.2);
    device_->setVideoZoomFactor(zoom);
    platform::CATransaction::commit();
    device_->unlockForConfiguration();
}

float ScanCamera::zoomValue() const {
    std::lock_guard<std::mutex> lock(zoomMutex_);
    return zoomValue_;
}

std::uint32_t ScanCamera::periodFor(std::uint32_t frameCount) {
    // Zero is handled first to avoid the division and means "no repeat" to captureOutput(). Halves
    // round up: 10 gives 3, 7 gives 4 (from 4.29), 4 gives 8 (from 7.5), 2 gives 15.
    return frameCount == 0 ? 0 : static_cast<std::uint32_t>(std::lround(30.0 / frameCount));
}

void ScanCamera::resetSessionRunningState() {
    loop_ = 0;
    frameCount_ = 10;
    framePreSecond_ = 0;
    countMod_ = periodFor(10);
}

// Called once per delivered frame. From 10, 20 deliveries lower the count to 9 (period still 3),
// then 18 more lower it to 8 (period 4). At 3 or below the next count is 2, where it stays with a
// period of 15.
void ScanCamera::reduceFrameCountBytime() {
    const std::uint32_t delivered = ++framePreSecond_;
    const std::uint32_t count = frameCount_.load();
    if (delivered >= 2 * count) {
        framePreSecond_ = 0;
        const std::uint32_t next = count > 3 ? count - 1 : 2;
        frameCount_ = next;
        countMod_ = periodFor(next);
    }
}

void ScanCamera::captureOutput(const platform::CaptureVideoDataOutputPtr& output,
                               const platform::CMSampleBufferPtr& sampleBuffer,
                               const platform::CaptureConnectionPtr& connection) {
    // The value of this increment is kept in a local, as is the period below, so a reset from
    // another thread cannot change them between the tests.
    const std::uint32_t loop = ++loop_;
    if (loop < frameStart_) return;
    const std::uint32_t mod = countMod_.load();
    // Matches the phase of frame 6: period 3 passes 6, 9, 12, and period 4 passes 6, 10, 14, as 6
    // % 4 is 2. With period 0 just frame 6 passes, and the modulo is never evaluated.
    if (mod == 0 ? loop != frameStart_ : loop % mod != frameStart_ % mod) return;
    // Counted before the delegate is looked up, so the rate also falls while nobody is listening.
    reduceFrameCountBytime();
    const std::shared_ptr<ScanCameraDelegate> d = delegate();
    if (d && d->responds(ScanCameraDelegate::Selector::scanCameraOutput))
        d->scanCameraOutput(output, sampleBuffer, connection);
}

void ScanCamera::notifyDelegateStatus(std::uint64_t status) {
    const std::shared_ptr<ScanCameraDelegate> d = delegate();
    if (!d || !d->responds(ScanCameraDelegate::Selector::scanCameraStatus)) return;
    std::weak_ptr<ScanCamera> weak = weak_from_this();
    // Sent from another queue, so the delegate never runs inside the caller, which may hold the
    // device's configuration lock. It is looked up again when the block runs, because it may have
    // gone by then.
    platform::DispatchQueue::global()->async([weak, status] {
        ScanCameraPtr self = weak.lock();
        if (!self) return;
        if (const std::shared_ptr<ScanCameraDelegate> now = self->delegate()) now->scanCameraStatus(status);
    });
}

void ScanCamera::cameraExposureTargetBias(float bias) {
    if (!device_) return;
    std::weak_ptr<ScanCamera> weak = weak_from_this();
    device_->setExposureTargetBias(bias, [weak](double time) {
        if (ScanCameraPtr self = weak.lock()) {
            // The completion may run on another thread and after this method has returned, hence
            // the weak pointer and the mutex.
            std::lock_guard<std::mutex> lock(self->stateMutex_);
            self->previousAdjustingTime_ = time;
        }
    });
}

double ScanCamera::previousAdjustingTime() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return previousAdjustingTime_;
}

platform::DispatchQueuePtr ScanCamera::quorvelCameraQueue() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!quorvelCameraQueue_) quorvelCameraQueue_ = platform::DispatchQueue::createSerial(kExposureQueueLabel);
    return quorvelCameraQueue_;
}

void ScanCamera::setExposureValue(std::int32_t value) {
    std::weak_ptr<ScanCamera> weak = weak_from_this();
    quorvelCameraQueue()->async([weak, value] {
        if (ScanCameraPtr self = weak.lock()) {
            // Each step weighs 0.7: values 2 and then -1 leave a sum of 0.7 and a count of 2. The
            // serial queue keeps concurrent callers from losing a step.
            self->exposureAdjustmentValue_ += 0.7f * static_cast<float>(value);
            self->exposureAdjustmentValuetime_ += 1;
        }
    });
}

void ScanCamera::innerSetExposureValue(float value) {
    if (std::fabs(value) > 1e-6f && device_ && device_->lockForConfiguration()) {
        device_->setFocusPointOfInterest({0.5, 0.5});
        device_->setExposurePointOfInterest({0.5, 0.5});
        const float lo = device_->minExposureTargetBias();
        const float hi = std::max(lo, device_->maxExposureTargetBias());
        // The value is added to the present bias, not set in its place: 1.5 plus 1.4 with a
        // maximum of 2 gives 2. The configuration lock taken above is the one
        // cameraExposureTargetBias() expects.
        cameraExposureTargetBias(std::clamp(device_->exposureTargetBias() + value, lo, hi));
        device_->unlockForConfiguration();
    }
    // Runs even when the value was about zero or the lock was refused, so the sum starts afresh
    // after each call.
    resetExposureAdjustmentValue();
}

void ScanCamera::resetExposureAdjustmentValue() {
    std::weak_ptr<ScanCamera> weak = weak_from_this();
    // Queued behind the steps already waiting: those are cleared with the sum, while steps added
    // later count towards the next one.
    quorvelCameraQueue()->async([weak] {
        if (ScanCameraPtr self = weak.lock()) {
            self->exposureAdjustmentValue_ = 0;
            self->exposureAdjustmentValuetime_ = 0;
        }
    });
}

float ScanCamera::exposureAdjustmentValue() const {
    auto* self = const_cast<ScanCamera*>(this);
    // Waits for the steps queued so far, then reads. Must not be called from a block on this same
    // serial queue, which would wait for itself. The cast is needed because the queue is created
    // on first use.
    return self->quorvelCameraQueue()->sync([self] { return self->exposureAdjustmentValue_; });
}

std::int32_t ScanCamera::exposureAdjustmentValuetime() const {
    auto* self = const_cast<ScanCamera*>(this);
    return self->quorvelCameraQueue()->sync([self] { return self->exposureAdjustmentValuetime_; });
}

bool ScanCamera::isLaterThan(double time, double than) { return time > than; }

void ScanCamera::asyncSave(const platform::CMSampleBufferPtr& sampleBuffer, std::int64_t timeStamp) {
    if (!sampleBuffer || !sampleBuffer->imageBuffer()) return;
    const platform::CVPixelBufferPtr& buffer = sampleBuffer->imageBuffer();
    // The pixels may be read by the CPU only while the base address is locked, so the conversion
    // has to finish before the unlock. It runs on the calling thread.
    buffer->lockBaseAddress(platform::kCVPixelBufferLock_ReadOnly);
    const platform::CGImagePtr image = ImageHelper::yuv420ToImageRef(
        buffer, platform::Size{static_cast<double>(buffer->width()), static_cast<double>(buffer->height())});
    buffer->unlockBaseAddress(platform::kCVPixelBufferLock_ReadOnly);
    if (image) ImageHelper::saveImage(image, std::to_string(timeStamp) + ".png");
}

// The camera keeps ownership; the pointer is valid only as long as the camera lives.
CaptureTorchDevice* ScanCamera::torchDevice() { return torch_.get(); }

void ScanCamera::setDelegate(std::weak_ptr<ScanCameraDelegate> delegate) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<ScanCameraDelegate> ScanCamera::delegate() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return delegate_.lock();
}

void ScanCamera::setSourceEndHandler(std::function<void(const std::optional<platform::Error>&)> handler) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    endHandler_ = std::move(handler);
}

std::optional<platform::Error> ScanCamera::lastError() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return lastError_;
}

void ScanCamera::sourceEnded(const std::optional<platform::Error>& error) {
    std::function<void(const std::optional<platform::Error>&)> handler;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (error) lastError_ = error;
        // Copied so that it can be called without stateMutex_; a handler that calls lastError() or
        // setSourceEndHandler() would otherwise deadlock.
        handler = endHandler_;
    }
    if (error) notifyDelegateStatus(kStatusOperationFailed);
    if (handler) handler(error);
}
