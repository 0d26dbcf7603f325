/*
 * Stands in for a camera by keeping two handlers and calling them on the caller's thread, and
 * builds plain grey frames. startStreaming() stores the handlers, push() passes a frame to one of
 * them, and finish() or stopStreaming() drops both, so frames flow again only after another start.
 * streamMutex_ guards this state and is released before a handler runs.
 */
#include "platform/CaptureSources.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {

// ---------------------------------------------------------------- scripted

bool ScriptedCaptureDevice::startStreaming(FrameHandler onFrame, EndHandler onEnd, Error* error) {
    std::lock_guard<std::mutex> lock(streamMutex_);
    ++starts_;
    // A planned error is used up by one start, which still counts in starts_ but leaves the
    // handlers and streaming_ as they were.
    if (startError_) {
        setError(error, *startError_);
        startError_.reset();
        return false;
    }
    onFrame_ = std::move(onFrame);
    onEnd_ = std::move(onEnd);
    streaming_ = true;
    return true;
}

void ScriptedCaptureDevice::stopStreaming() {
    std::lock_guard<std::mutex> lock(streamMutex_);
    ++stops_;
    streaming_ = false;
    onFrame_ = nullptr;
    onEnd_ = nullptr;
}

bool ScriptedCaptureDevice::isStreaming() const {
    std::lock_guard<std::mutex> lock(streamMutex_);
    return streaming_;
}

int ScriptedCaptureDevice::startCount() const {
    std::lock_guard<std::mutex> lock(streamMutex_);
    return starts_;
}

int ScriptedCaptureDevice::stopCount() const {
    std::lock_guard<std::mutex> lock(streamMutex_);
    return stops_;
}

void ScriptedCaptureDevice::failNextStart(Error error) {
    std::lock_guard<std::mutex> lock(streamMutex_);
    startError_ = std::move(error);
}

bool ScriptedCaptureDevice::push(const CMSampleBufferPtr& frame) {
    FrameHandler handler;
    {
        // The handler is copied under the lock and called after its release: the mutex is not
        // recursive, so a handler calling stopStreaming() or isStreaming() would otherwise
        // deadlock.
        std::lock_guard<std::mutex> lock(streamMutex_);
        if (!streaming_) return false;
        handler = onFrame_;
    }
    if (handler) handler(frame);
    return true;
}

void ScriptedCaptureDevice::finish(const std::optional<Error>& error) {
    EndHandler handler;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        if (!streaming_) return;
        // Clearing the flag before the call lets the end handler start the device again and makes
        // a second finish() do nothing.
        streaming_ = false;
        handler = std::move(onEnd_);
        onFrame_ = nullptr;
        onEnd_ = nullptr;
    }
    if (handler) handler(error);
}

// ------------------------------------------------------------- frames

CMSampleBufferPtr makeUniformFrame(int width, int height, std::uint8_t luma, double seconds) {
    CVPixelBufferPtr buffer = CVPixelBuffer::create(PixelFormat::BiPlanar420FullRange, width, height);
    if (!buffer) return nullptr;
    buffer->lockBaseAddress();
    // Whole rows are filled, padding included, because a row may take more bytes than its samples
    // need.
    for (std::size_t p = 0; p < 2; ++p)
        std::memset(buffer->baseAddressOfPlane(p), p == 0 ? luma : 128,
                    buffer->bytesPerRowOfPlane(p) * static_cast<std::size_t>(buffer->heightOfPlane(p)));
    buffer->unlockBaseAddress();
    return CMSampleBuffer::create(buffer, {}, seconds);
}

}  // namespace platform
