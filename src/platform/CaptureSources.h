#pragma once

// Frame sources behind capture devices that need no video library: frames
// pushed by a test. The sources that read pictures, video files and video
// devices are in video/VideoSources.h (library zov_video).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Capture.h"

namespace platform {

// ---------------------------------------------------------------- scripted

// Frames pushed by a test; capabilities, refusals and the zoom range set
// by the test. Each push returns after the frame has been handled.
class ScriptedCaptureDevice final : public CaptureDevice {
public:
    static std::shared_ptr<ScriptedCaptureDevice> create(CaptureCapabilities capabilities = {},
                                                         std::string name = "Scripted camera") {
        return std::shared_ptr<ScriptedCaptureDevice>(new ScriptedCaptureDevice(std::move(name), std::move(capabilities)));
    }

    bool startStreaming(FrameHandler onFrame, EndHandler onEnd, Error* error) override;
    void stopStreaming() override;

    bool isStreaming() const;
    int startCount() const;
    int stopCount() const;
    // The next start fails with this error.
    void failNextStart(Error error);
    // Hands the frame on; false when the device is not streaming.
    bool push(const CMSampleBufferPtr& frame);
    // Ends the stream as a source does at its end (or with an error).
    void finish(const std::optional<Error>& error = std::nullopt);

private:
    ScriptedCaptureDevice(std::string name, CaptureCapabilities caps) : CaptureDevice(std::move(name), std::move(caps)) {}

    mutable std::mutex streamMutex_;
    FrameHandler onFrame_;
    EndHandler onEnd_;
    bool streaming_ = false;
    int starts_ = 0;
    int stops_ = 0;
    std::optional<Error> startError_;
};

// ------------------------------------------------------------- frames

// A bi-planar full-range 4:2:0 frame with every luma sample `luma` and
// neutral chroma (for tests and placeholders).
CMSampleBufferPtr makeUniformFrame(int width, int height, std::uint8_t luma, double seconds = 0);

}  // namespace platform
