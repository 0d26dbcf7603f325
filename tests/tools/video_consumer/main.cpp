// A small application of the installed video component: it plays a folder
// of pictures and opens a video file that is not there.
// Usage: zovscan_video_consumer FOLDER
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "video/VideoSources.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    platform::PictureFolderOptions options;
    options.width = 320;
    options.height = 240;
    options.framesPerPicture = 2;
    auto folder = platform::PictureFolderCaptureDevice::create(argv[1], options);
    std::atomic<int> frames{0};
    std::atomic<bool> ended{false};
    platform::Error error;
    if (!folder->startStreaming([&](const platform::CMSampleBufferPtr&) { ++frames; },
                                [&](const std::optional<platform::Error>&) { ended = true; }, &error)) {
        std::cout << "folder: " << error.description << "\n";
        return 1;
    }
    while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    folder->stopStreaming();
    std::cout << "frames: " << frames << "\n";

    auto video = platform::VideoCaptureDevice::create("missing.mp4");
    const bool opened = video->startStreaming(nullptr, nullptr, &error);
    std::cout << "video: " << (opened ? "opened" : "not opened") << "\n";
    return 0;
}
