/*
 * Cuts the part of a camera frame that is to be scanned, either a centred square or the cut area
 * of the screen. Planar frames are cropped through a view on their own memory and then converted;
 * other frames become a whole picture first and are cropped after that. The two rectangle
 * functions are plain arithmetic that maps screen units to a 1080x1920 picture, and cropCutArea()
 * picks one by frame type. A missing frame or an unusable region gives a crop without a picture.
 */
#include "scan/ScanFrames.h"

#include <algorithm>
#include <cmath>

#include "api/ImageHelper.h"
#include "api/ScanUtil/CommonUtil.h"

namespace {

// Keeps a frame's base address locked for as long as it is read.
class LockedFrame {
public:
    // The buffer must not be null. Holding the pointer keeps the buffer alive until the unlock.
    explicit LockedFrame(platform::CVPixelBufferPtr buffer) : buffer_(std::move(buffer)) {
        locked_ = buffer_->lockBaseAddress(platform::kCVPixelBufferLock_ReadOnly) == platform::kCVReturnSuccess;
    }
    ~LockedFrame() {
        // A failed lock must not be undone, or the lock and unlock calls would no longer balance;
        // copying is disabled for the same reason.
        if (locked_) buffer_->unlockBaseAddress(platform::kCVPixelBufferLock_ReadOnly);
    }
    LockedFrame(const LockedFrame&) = delete;
    LockedFrame& operator=(const LockedFrame&) = delete;
    bool locked() const { return locked_; }

private:
    platform::CVPixelBufferPtr buffer_;
    bool locked_ = false;
};

// A picture of the region of a locked 4:2:0 frame, through a view that
// shares the frame's memory.
platform::CGImagePtr planarRegionImage(const platform::CVPixelBufferPtr& buffer, const platform::Rect& region) {
    if (region.isEmpty()) return nullptr;
    // Declared before the view, so it is released after it: the view reads the frame's memory
    // during the conversion.
    LockedFrame lock(buffer);
    if (!lock.locked()) return nullptr;
    const platform::CVPixelBufferPtr view = ImageHelper::createBuffer(buffer, region);
    if (!view) return nullptr;
    return ImageHelper::yuv420ToImageRef(view, platform::Size{region.width, region.height});
}

}  // namespace

FrameCrop cropCentreSquare(const platform::CMSampleBufferPtr& sampleBuffer, int side) {
    if (!sampleBuffer || !sampleBuffer->imageBuffer()) return {};
    const platform::CVPixelBufferPtr& buffer = sampleBuffer->imageBuffer();
    if (buffer->isPlanar()) {
        // Frames smaller than the square give the part of it that they have.
        const int w = buffer->width(), h = buffer->height();
        // A 640x480 frame with side 500 gives a 500x480 region at x = 70, y = 0.
        const int cw = std::min(w, side), ch = std::min(h, side);
        const platform::Rect region{static_cast<double>((w - cw) / 2), static_cast<double>((h - ch) / 2),
                                    static_cast<double>(cw), static_cast<double>(ch)};
        return {planarRegionImage(buffer, region)};
    }
    const platform::UIImagePtr image = CommonUtil::imageFromSampleBuffer(sampleBuffer);
    return {image ? CommonUtil::cutAreaImage(image) : nullptr};
}

platform::Rect cutAreaPlanarRegion(int w, int h, const platform::Rect& cutArea, platform::Size screen) {
    if (w <= 0 || h <= 0) return {};
    // This exact size stands for the whole frame, whatever its real size, and needs no valid
    // screen.
    if (cutArea.width == 1080 && cutArea.height == 1920)
        return {0, 0, static_cast<double>(w), static_cast<double>(h)};
    // Written as a negation so that NaN is refused along with zero and negative sizes, before the
    // divisions.
    if (!(screen.width > 0) || !(screen.height > 0)) return {};
    // Only the size of the cut area is used here, as the region is always centred. On a 375x667
    // screen a 250x250 area becomes 720x719, which in a 1080x1920 frame starts at x = 180, y =
    // 600.
    const double cw = std::trunc(cutArea.width * 1080 / screen.width);
    const double ch = std::trunc(cutArea.height * 1920 / screen.height);
    const double rw = std::min(static_cast<double>(w), cw);
    const double rh = std::min(static_cast<double>(h), ch);
    // Areas that shrink below one pixel give an empty region, for which planarRegionImage()
    // returns null.
    if (!(rw >= 1) || !(rh >= 1)) return {};
    const int iw = static_cast<int>(rw), ih = static_cast<int>(rh);
    return {static_cast<double>((w - iw) / 2), static_cast<double>((h - ih) / 2), static_cast<double>(iw),
            static_cast<double>(ih)};
}

platform::Rect cutAreaImageRect(const platform::Rect& cutArea, platform::Size screen) {
    if (!(screen.width > 0) || !(screen.height > 0)) return {};
    // Position and size are both scaled, unlike in the planar case: with a screen width of 375 the
    // factor is 2.88, so x = 50 becomes 144.
    const double sx = 1080 / screen.width, sy = 1920 / screen.height;
    return {cutArea.x * sx, cutArea.y * sy, cutArea.width * sx, cutArea.height * sy};
}

FrameCrop cropCutArea(const platform::CMSampleBufferPtr& sampleBuffer, const platform::Rect& cutArea,
                      platform::Size screen) {
    if (!sampleBuffer || !sampleBuffer->imageBuffer()) return {};
    const platform::CVPixelBufferPtr& buffer = sampleBuffer->imageBuffer();
    if (buffer->isPlanar())
        return {planarRegionImage(buffer, cutAreaPlanarRegion(buffer->width(), buffer->height(), cutArea, screen))};
    const platform::UIImagePtr image = CommonUtil::imageFromSampleBuffer(sampleBuffer);
    if (!image) return {};
    return {image->cropped(cutAreaImageRect(cutArea, screen))};
}
