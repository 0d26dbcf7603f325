#pragma once

// Capture sources that read pictures and video with the FFmpeg libraries.
// They live in their own library, zov_video, the only one that links FFmpeg,
// so that programs which decode pictures never load a video stack.
//
// Sources that read pictures or video render each frame from the source's
// full-resolution picture: the picture is centred in a white canvas of the
// delivered frame's aspect that just holds it (a picture of that aspect
// fills it), the zoom factor narrows the window on the canvas around the
// centre, and the window is scaled to the delivered size (1920 x 1080 by
// default) as a bi-planar full-range 4:2:0 frame. The exposure target bias scales the luma by 2^bias. These
// sources have no torch and no optical zoom.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Capture.h"

namespace platform {

// ------------------------------------------------------------- rendering

// A bi-planar full-range 4:2:0 frame of a picture: R = G = B pictures keep
// their grey levels as luma (BT.601 full range).
CMSampleBufferPtr makeFrameFromImage(const UIImage& image, double seconds = 0);

// Renders one delivered frame from a full-resolution source picture.
struct RenderSettings {
    int width = 1920;
    int height = 1080;
    double zoom = 1;
    float exposureBias = 0;
};

// Renders a picture (RGBA) as a delivered frame, by the rule above.
CVPixelBufferPtr renderPictureFrame(const UIImage& picture, const RenderSettings& settings, Error* error = nullptr);

// ------------------------------------------------------ folder of pictures

struct PictureFolderOptions {
    int width = 1920;
    int height = 1080;
    int framesPerPicture = 30;  // each picture stands in front of the camera this many frames
    double maxZoom = 8;
};

// Plays the pictures of a folder (every file the picture loader recognises
// by its name or first bytes) in name order, then ends. A picture that
// cannot be read is skipped with a warning; the stream ends with an error
// only when no picture could be read. Waits for each frame to be handled.
class PictureFolderCaptureDevice final : public CaptureDevice {
public:
    static std::shared_ptr<PictureFolderCaptureDevice> create(std::string folder, PictureFolderOptions options = {});
    ~PictureFolderCaptureDevice() override;

    bool startStreaming(FrameHandler onFrame, EndHandler onEnd, Error* error) override;
    void stopStreaming() override;
    // The picture files found at start.
    std::vector<std::string> pictureFiles() const;

private:
    PictureFolderCaptureDevice(std::string folder, PictureFolderOptions options);
    void run(std::vector<std::string> files, FrameHandler onFrame, EndHandler onEnd);

    std::string folder_;
    PictureFolderOptions options_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<std::string> files_;
};

// ---------------------------------------------------------- video (FFmpeg)

struct VideoSourceOptions {
    int width = 1920;
    int height = 1080;
    // Files play at their own frame rate; false: as fast as the frames are
    // handled (each frame waits for the previous one, none is dropped).
    bool realTime = true;
    double maxZoom = 8;
    // FFmpeg input format ("v4l2", ...); empty: guessed, and "v4l2" for
    // paths under /dev/.
    std::string inputFormat;
};

// A video file or a video device (such as /dev/video0) read with the FFmpeg
// libraries. Opening happens in startStreaming, so a source that cannot be
// opened fails there with a clear error. A damaged packet or frame is
// skipped with a warning and playing goes on; the stream ends with an error
// when reading fails again and again, or when the source gave no frame at
// all, and without one at the end of a file.
class VideoCaptureDevice final : public CaptureDevice {
public:
    static std::shared_ptr<VideoCaptureDevice> create(std::string url, VideoSourceOptions options = {});
    ~VideoCaptureDevice() override;

    bool startStreaming(FrameHandler onFrame, EndHandler onEnd, Error* error) override;
    void stopStreaming() override;
    bool isRealTime() const override { return options_.realTime; }

    // Source geometry once opened (0 before).
    int sourceWidth() const { return sourceWidth_.load(); }
    int sourceHeight() const { return sourceHeight_.load(); }
    std::uint64_t framesRead() const { return framesRead_.load(); }

    struct Reader;

private:
    VideoCaptureDevice(std::string url, VideoSourceOptions options);
    void run(FrameHandler onFrame, EndHandler onEnd);

    std::string url_;
    VideoSourceOptions options_;
    std::unique_ptr<Reader> reader_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::atomic<int> sourceWidth_{0};
    std::atomic<int> sourceHeight_{0};
    std::atomic<std::uint64_t> framesRead_{0};
};

// The FFmpeg libraries' own log lines on standard error: none (the
// default), or with `verbose` their warnings and errors. Process-wide.
void setVideoLibraryLogging(bool verbose);

// A capture device for a command-line SOURCE: a folder plays its pictures,
// anything else is opened with FFmpeg (files and devices).
CaptureDevicePtr captureDeviceForSource(const std::string& source, bool realTime);

}  // namespace platform
