#pragma once

// Helpers around pictures, sample buffers and texts: the emptiness test,
// pictures of camera frames, the centre 864 x 864 crop, the torch switch by
// scene brightness and a few picture and pixel-buffer conversions.

#include <cstdint>
#include <string>

#include "platform/Dict.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"

// What the torch switch needs of a capture device. The camera's device
// implements it.
class CaptureTorchDevice {
public:
    enum class TorchMode { Off = 0, On = 1, Auto = 2 };

    virtual ~CaptureTorchDevice() = default;
    virtual bool hasTorch() const = 0;
    // False when the device refuses the configuration lock.
    virtual bool lockForConfiguration() = 0;
    virtual void unlockForConfiguration() = 0;
    virtual void setTorchMode(TorchMode mode) = 0;
};

class CommonUtil {
public:
    CommonUtil() = delete;

    // Side of the centre square that camera frames are cut to.
    static constexpr int kCutAreaSide = 864;

    // True for no text and for the texts "", "null", "<null>" and "(null)".
    static bool isEmptyString(const std::string& text);
    static bool isEmptyString(const char* text);  // null: no text
    // Any value: true unless it is a text that is not empty by the rule above
    // (so the null value and numbers are empty).
    static bool isEmptyString(const platform::Value& value);

    // A picture of the whole packed (blue, green, red, alpha) frame; nothing
    // without an image buffer.
    static platform::UIImagePtr imageFromSampleBuffer(const platform::CMSampleBufferPtr& sampleBuffer);

    // The centre 864 x 864 of the picture, clipped to the picture (a smaller
    // picture gives the part that lies inside).
    static platform::UIImagePtr cutAreaImage(const platform::UIImagePtr& image);

    // Switches the torch by the frame's EXIF brightness: on below 0, off
    // above 0, unchanged at exactly 0 or without a brightness. Only for a
    // device with a torch, and only under a granted configuration lock.
    static void getCaptureTorchModeForSampleBuffer(const platform::CMSampleBufferPtr& sampleBuffer,
                                                   CaptureTorchDevice* captureDevice);

    // A new ARGB pixel buffer holding the picture (premultiplied colours).
    static platform::CVPixelBufferPtr pixelBufferFromCGImage(const platform::CGImagePtr& image);
    // A picture of a 32-bit pixel buffer, the first byte of each pixel
    // skipped as alpha.
    static platform::UIImagePtr imageFromPixelBuffer(const platform::CVPixelBufferPtr& buffer);
    // A redrawn copy of the picture (through premultiplied colours).
    static platform::UIImagePtr getGrayImage(const platform::UIImagePtr& image);
    // The picture turned a quarter turn clockwise; the rotation is not
    // consulted.
    static platform::UIImagePtr image(const platform::UIImagePtr& image, std::int64_t rotation);
    // The crop of the buffer scaled to the scale size, in the buffer's pixel
    // format. Nothing unless the crop lies inside the buffer and both scale
    // dimensions are at least one pixel.
    static platform::CVPixelBufferPtr createCroppedPixelBufferCoreImage(const platform::CVPixelBufferPtr& buffer,
                                                                        const platform::Rect& crop,
                                                                        platform::Size scale);
};
