// The video module of zovscan (see VideoModule.h): the video library's
// capture sources behind one exported entry point.
#include "VideoModule.h"

#include "video/VideoSources.h"

namespace {

platform::CaptureDevicePtr captureDeviceForSource(const std::string& source, bool realTime) {
    return platform::captureDeviceForSource(source, realTime);
}

void setVideoLibraryLogging(bool verbose) { platform::setVideoLibraryLogging(verbose); }

const zovscan::VideoModule kModule{ZOVSCAN_VERSION, &captureDeviceForSource, &setVideoLibraryLogging};

}  // namespace

extern "C" __attribute__((visibility("default"))) const zovscan::VideoModule* zovscanVideoModule() { return &kModule; }
