/*
 * Models a camera: a device with guarded settings, a session that runs it, and an output that
 * passes its frames to a handler on a queue. Starting the session gives the device two callbacks,
 * one for frames and one for its end; each frame goes to every output, which queues the handler
 * call. A generation number ties the callbacks to one run, so those of an earlier run are ignored.
 * Mutexes guard the shared state, and handlers are copied out and called without them, so that
 * they may call back into these objects.
 */
#include "platform/Capture.h"

#include <algorithm>
#include <chrono>

namespace platform {

// ------------------------------------------------------------------ device

CaptureDevice::CaptureDevice(std::string name, CaptureCapabilities capabilities)
    : name_(std::move(name)), caps_(std::move(capabilities)) {}

CaptureDevicePosition CaptureDevice::position() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caps_.position;
}

CaptureCapabilities CaptureDevice::capabilities() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caps_;
}

// The current zoom is pulled into the new range: a zoom of 10 becomes 4 when the new maximum is 4.
// This correction is not added to the zoom history.
void CaptureDevice::setCapabilities(const CaptureCapabilities& capabilities) {
    std::lock_guard<std::mutex> lock(mutex_);
    caps_ = capabilities;
    // std::clamp needs an upper bound no lower than the lower one; with a reversed range the inner
    // max makes both equal to minZoom.
    zoom_ = std::clamp(zoom_, caps_.minZoom, std::max(caps_.minZoom, caps_.maxZoom));
}

bool CaptureDevice::lockForConfiguration(Error* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the refusal test, so refused requests show up in lockRequests() too.
    ++lockRequests_;
    if (caps_.refusesConfigurationLock) {
        setError(error, kCaptureErrorDomain, kCaptureErrorLockRefused, "the device refused the configuration lock");
        return false;
    }
    // The lock is a depth and not tied to a thread: after two grants it takes two unlocks before
    // changes are ignored again.
    ++lockDepth_;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unlock without a matching lock is ignored, which keeps the depth from going below zero.
    if (lockDepth_ > 0) --lockDepth_;
}

bool CaptureDevice::isLockedForConfiguration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lockDepth_ > 0;
}

int CaptureDevice::lockRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lockRequests_;
}

// Reads the depth directly because the setters already hold mutex_; calling
// isLockedForConfiguration() from them would lock it twice and deadlock.
bool CaptureDevice::changeAllowed() const { return lockDepth_ > 0; }

bool CaptureDevice::isFocusPointOfInterestSupported() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caps_.focusPointOfInterest;
}

bool CaptureDevice::isFocusModeSupported(FocusMode mode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the continuous mode depends on a capability; the other modes are reported as supported
    // on each device.
    return mode != FocusMode::ContinuousAutoFocus || caps_.continuousAutoFocus;
}

FocusMode CaptureDevice::focusMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return focusMode_;
}

// A change without the lock, or to a continuous mode the device lacks, is dropped silently;
// callers see it only by reading the mode back.
void CaptureDevice::setFocusMode(FocusMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!changeAllowed()) return;
    if (mode == FocusMode::ContinuousAutoFocus && !caps_.continuousAutoFocus) return;
    focusMode_ = mode;
}

Point CaptureDevice::focusPointOfInterest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return focusPoint_;
}

void CaptureDevice::setFocusPointOfInterest(Point p) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (changeAllowed() && caps_.focusPointOfInterest) focusPoint_ = p;
}

bool CaptureDevice::isExposureModeSupported(ExposureMode mode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode != ExposureMode::ContinuousAutoExposure || caps_.continuousAutoExposure;
}

ExposureMode CaptureDevice::exposureMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exposureMode_;
}

void CaptureDevice::setExposureMode(ExposureMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!changeAllowed()) return;
    if (mode == ExposureMode::ContinuousAutoExposure && !caps_.continuousAutoExposure) return;
    exposureMode_ = mode;
}

Point CaptureDevice::exposurePointOfInterest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exposurePoint_;
}

void CaptureDevice::setExposurePointOfInterest(Point p) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Needs the configuration lock but, unlike the focus point, no capability.
    if (changeAllowed()) exposurePoint_ = p;
}

float CaptureDevice::exposureTargetBias() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bias_;
}

float CaptureDevice::minExposureTargetBias() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caps_.minExposureBias;
}

float CaptureDevice::maxExposureTargetBias() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caps_.maxExposureBias;
}

void CaptureDevice::setExposureTargetBias(float bias, std::function<void(double)> completion) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Without the configuration lock the completion is not called either, so a caller must not
        // wait for it.
        if (!changeAllowed()) return;
        // In a range of -8 to 8, a bias of 12 is stored as 8.
        bias_ = std::clamp(bias, caps_.minExposureBias, std::max(caps_.minExposureBias, caps_.maxExposureBias));
    }
    // Called on the caller's thread after mutex_ is released, so the completion may use the device
    // again.
    if (completion) {
        const auto now = processClock()->now().time_since_epoch();
        completion(std::chrono::duration<double>(now).count());
    }
}

double CaptureDevice::minAvailableVideoZoomFactor() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caps_.minZoom;
}

double CaptureDevice::maxAvailableVideoZoomFactor() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caps_.maxZoom;
}

double CaptureDevice::videoZoomFactor() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return zoom_;
}

void CaptureDevice::setVideoZoomFactor(double factor) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The self-comparison is false only for NaN, which std::clamp would let through into the zoom
    // and its history.
    if (!changeAllowed() || !(factor == factor)) return;
    zoom_ = std::clamp(factor, caps_.minZoom, std::max(caps_.minZoom, caps_.maxZoom));
    // Records the value after clamping: asking for 20 with a maximum of 16 adds 16. Setting the
    // same factor again adds another entry.
    zoomHistory_.push_back(zoom_);
}

std::vector<double> CaptureDevice::zoomHistory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return zoomHistory_;
}

bool CaptureDevice::hasTorch() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caps_.torch;
}

TorchMode CaptureDevice::torchMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return torch_;
}

void CaptureDevice::setTorchMode(TorchMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (changeAllowed() && caps_.torch) torch_ = mode;
}

void CaptureDevice::setWarningHandler(WarningHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    warningHandler_ = std::move(handler);
}

void CaptureDevice::warn(const std::string& text) const {
    WarningHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the handler runs without mutex_ held and may call the device or replace
        // itself.
        handler = warningHandler_;
    }
    if (handler) handler(text);
}

bool CaptureDevice::supportsSessionPreset(const std::string& preset) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(caps_.presets.begin(), caps_.presets.end(), preset) != caps_.presets.end();
}

// --------------------------------------------------------------- discovery

namespace {
// Guards both the device list and the permission, which are shared by the whole process.
std::mutex gDiscoveryMutex;
std::vector<CaptureDevicePtr> gDevices;
AuthorizationStatus gAuthorization = AuthorizationStatus::Authorized;
}  // namespace

std::vector<CaptureDevicePtr> CaptureDeviceDiscovery::devices() {
    std::lock_guard<std::mutex> lock(gDiscoveryMutex);
    // The caller gets its own copy of the list, but the devices in it are shared.
    return gDevices;
}

void CaptureDeviceDiscovery::setDevices(std::vector<CaptureDevicePtr> devices) {
    std::lock_guard<std::mutex> lock(gDiscoveryMutex);
    gDevices = std::move(devices);
}

AuthorizationStatus CaptureDeviceDiscovery::authorizationStatus() {
    std::lock_guard<std::mutex> lock(gDiscoveryMutex);
    return gAuthorization;
}

void CaptureDeviceDiscovery::setAuthorizationStatus(AuthorizationStatus status) {
    std::lock_guard<std::mutex> lock(gDiscoveryMutex);
    gAuthorization = status;
}

// The only way to make an input, as the constructor is private. Since a null device is refused
// here, the session can use input->device() without testing it.
CaptureDeviceInputPtr CaptureDeviceInput::create(const CaptureDevicePtr& device, Error* error) {
    if (!device) {
        setError(error, kCaptureErrorDomain, kCaptureErrorBadArgument, "no capture device");
        return nullptr;
    }
    return CaptureDeviceInputPtr(new CaptureDeviceInput(device));
}

// ------------------------------------------------------------------ output

void CaptureVideoDataOutput::setSampleBufferDelegate(Handler handler, DispatchQueuePtr queue) {
    // Handler and queue change under one lock, so deliver() cannot pair a new handler with an old
    // queue.
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
    queue_ = std::move(queue);
}

CaptureConnectionPtr CaptureVideoDataOutput::connection() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_;
}

// Passes one frame to the handler through the queue. The queued call holds shared pointers to the
// output, the frame and the connection, so they live until it has run.
void CaptureVideoDataOutput::deliver(const CaptureVideoDataOutputPtr& self, const CMSampleBufferPtr& frame,
                                     bool realTime) {
    Handler handler;
    DispatchQueuePtr queue;
    CaptureConnectionPtr connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = handler_;
        queue = queue_;
        connection = connection_;
    }
    // A frame that arrives before a delegate is set is discarded without counting as dropped.
    if (!handler || !queue) return;
    // The test looks at the whole queue, so other work waiting there also makes a frame late.
    if (realTime && alwaysDiscardsLateVideoFrames && queue->pendingCount() > 0) {
        ++dropped_;
        return;
    }
    queue->async([handler, self, frame, connection] { handler(self, frame, connection); });
    // A source that is not real time waits for each frame to be handled.
    if (!realTime && !queue->isCurrent()) queue->waitUntilIdle();
}

// ----------------------------------------------------------------- session

CaptureSession::~CaptureSession() {
    // Copied so that mutex_ is not held while the device stops. A session that is no longer
    // running leaves the device alone.
    std::vector<CaptureDeviceInputPtr> inputs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inputs = inputs_;
    }
    if (running_.exchange(false))
        for (const auto& in : inputs) in->device()->stopStreaming();
}

void CaptureSession::beginConfiguration() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++configDepth_;
}

void CaptureSession::commitConfiguration() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (configDepth_ > 0) --configDepth_;
    // Counts each commit, including one without a matching begin.
    ++commits_;
}

bool CaptureSession::canAddInput(const CaptureDeviceInputPtr& input) const {
    if (!input) return false;
    // Asked before the session's mutex is taken, as the device locks its own.
    if (input->device()->capabilities().refusesInput) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // A session holds at most one input, which is why the other methods look only at the first.
    return inputs_.empty();
}

void CaptureSession::addInput(const CaptureDeviceInputPtr& input) {
    // canAddInput() locks mutex_ itself, so it has to run before the lock below.
    if (!canAddInput(input)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_.push_back(input);
    const bool orientation = input->device()->capabilities().videoOrientationSupported;
    for (const auto& out : outputs_) {
        // The lock order is session first, then output; taking them the other way round elsewhere
        // could deadlock.
        std::lock_guard<std::mutex> outLock(out->mutex_);
        // Outputs added before the input get their connection here, and later ones get it in
        // addOutput(), so either order works.
        if (!out->connection_) out->connection_ = std::make_shared<CaptureConnection>(orientation);
    }
}

bool CaptureSession::canAddOutput(const CaptureVideoDataOutputPtr& output) const {
    if (!output) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Compares pointers, so the same output cannot be added twice and receive each frame twice.
    return std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void CaptureSession::addOutput(const CaptureVideoDataOutputPtr& output) {
    if (!canAddOutput(output)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    outputs_.push_back(output);
    if (!inputs_.empty()) {
        const bool orientation = inputs_.front()->device()->capabilities().videoOrientationSupported;
        std::lock_guard<std::mutex> outLock(output->mutex_);
        output->connection_ = std::make_shared<CaptureConnection>(orientation);
    }
}

std::vector<CaptureDeviceInputPtr> CaptureSession::inputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputs_;
}

std::vector<CaptureVideoDataOutputPtr> CaptureSession::outputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputs_;
}

bool CaptureSession::canSetSessionPreset(const std::string& preset) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // With no device to ask, only the default preset is accepted.
    if (inputs_.empty()) return preset == kCaptureSessionPresetHigh;
    return inputs_.front()->device()->supportsSessionPreset(preset);
}

void CaptureSession::setSessionPreset(const std::string& preset) {
    // A refused preset leaves the current one in place.
    if (!canSetSessionPreset(preset)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    preset_ = preset;
}

std::string CaptureSession::sessionPreset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return preset_;
}

void CaptureSession::startRunning() {
    // Held until the device has started or failed, so a stop from another thread waits for the
    // start to finish.
    std::lock_guard<std::mutex> run(runMutex_);
    if (running_.load()) return;
    CaptureDevicePtr device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!inputs_.empty()) device = inputs_.front()->device();
    }
    // Without an input nothing starts, and the stop handler is not told.
    if (!device) return;
    // From a fresh session, start gives 1, stop 2 and the next start 3, so a late frame from run 1
    // no longer matches.
    const std::uint64_t generation = ++generation_;
    // Set before the device starts, because frames may arrive before startStreaming() returns and
    // onFrame drops them while this is false.
    running_ = true;
    // Counts attempts, so a device that fails to open is included.
    ++starts_;
    const bool realTime = device->isRealTime();
    // Weak, so that callbacks kept by the device do not keep the session alive.
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    auto onFrame = [weak, generation, realTime](const CMSampleBufferPtr& frame) {
        CaptureSessionPtr self = weak.lock();
        if (!self || !frame || !self->running_.load() || self->generation_.load() != generation) return;
        // outputs() returns a copy, so the session's mutex is free while deliver() may wait for
        // the handler.
        for (const auto& out : self->outputs()) out->deliver(out, frame, realTime);
    };
    auto onEnd = [weak, generation](const std::optional<Error>& error) {
        if (CaptureSessionPtr self = weak.lock()) self->deviceEnded(generation, error);
    };
    Error error;
    if (!device->startStreaming(onFrame, onEnd, &error)) {
        // A source that fails without a description still gives the stop handler a readable error.
        if (error.description.empty())
            error = Error{kCaptureErrorDomain, kCaptureErrorCannotOpen, "the capture device cannot be opened"};
        deviceEnded(generation, error);
    }
}

void CaptureSession::stopRunning() {
    std::lock_guard<std::mutex> run(runMutex_);
    CaptureDevicePtr device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!inputs_.empty()) device = inputs_.front()->device();
    }
    // Cleared before the device is stopped, so onFrame turns away frames that arrive meanwhile.
    // The new generation also keeps a deliberate stop from reaching the stop handler.
    running_ = false;
    ++generation_;  // frames still on their way are dropped
    // Also after the device ended by itself, so its thread is collected.
    if (device) device->stopStreaming();
}

void CaptureSession::setStopHandler(StopHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopHandler_ = std::move(handler);
}

// Shared end of a run for a source that finishes, fails or cannot be opened. The generation stays
// as it is; the cleared running_ is what turns away further frames.
void CaptureSession::deviceEnded(std::uint64_t generation, const std::optional<Error>& error) {
    if (generation_.load() != generation) return;  // stopped on purpose
    running_ = false;
    StopHandler handler;
    std::vector<CaptureVideoDataOutputPtr> outputs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = stopHandler_;
        outputs = outputs_;
    }
    if (!handler) return;
    // After the frames already queued, on the first output's queue.
    DispatchQueuePtr queue = outputs.empty() ? nullptr : outputs.front()->queue();
    // Used when there is no output or the first one has no queue yet.
    if (!queue) queue = DispatchQueue::global();
    // Queued rather than called directly, because startRunning() may still hold runMutex_ here and
    // a handler that restarts the session needs that mutex.
    queue->async([handler, error] { handler(error); });
}

}  // namespace platform
