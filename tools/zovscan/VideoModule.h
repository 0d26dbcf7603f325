#pragma once

// zovscan's video module: the capture sources of the video library (files,
// devices and folders of pictures, read with FFmpeg) in a shared object of
// their own, which the tool loads the first time `scan` opens a source.
// Decoding and generating thus never map FFmpeg and the device stack its
// libavdevice brings along.
//
// The module is built with the tool from the same sources; it is looked
// for only next to the program and in the library folder the program is
// installed with, never at a path from outside.

#include <string>

#include "platform/Capture.h"

namespace zovscan {

// The module's file name.
inline constexpr const char* kVideoModuleFile = "zovscan-video.so";

// What the module offers. The tool and its module come from one build: the
// version must match, since objects of the platform library cross between
// them.
struct VideoModule {
    const char* version;
    // A capture device for a SOURCE of `zovscan scan`: a folder plays its
    // pictures, anything else is opened with FFmpeg (files and devices).
    platform::CaptureDevicePtr (*captureDeviceForSource)(const std::string& source, bool realTime);
    // The FFmpeg libraries' own log lines on standard error (with `verbose`).
    void (*setVideoLibraryLogging)(bool verbose);
};

// The module, loaded on first use; null with `error` set when it cannot be
// loaded (not installed, FFmpeg missing, from another build).
const VideoModule* videoModule(std::string* error);

}  // namespace zovscan

// The module's one exported symbol.
extern "C" const zovscan::VideoModule* zovscanVideoModule();
