#pragma once

// Steps the scanning screens share: hooking up the camera, zoom, decoding a
// frame picture and closing.

#include <cstdint>
#include <functional>
#include <memory>

#include "api/ZovResultDictionary.h"
#include "platform/Image.h"
#include "platform/UIKit.h"
#include "scan/ScanCamera.h"

// Calls onActive when the application becomes active and onBackground when
// it enters the background, until the owner is removed as observer.
void observeApplicationActivity(const void* owner, std::function<void()> onActive,
                                std::function<void()> onBackground);

// The same for a screen, whose doSomethingWhenApplicationDidBecomeActive and
// doSomethingWhenApplicationDidEnterBackgroundActive run while it lives; the
// screen is the owner.
template <class Screen>
void observeApplicationActivity(const std::shared_ptr<Screen>& screen) {
    std::weak_ptr<Screen> weak = screen;
    observeApplicationActivity(
        screen.get(),
        [weak] {
            if (auto s = weak.lock()) s->doSomethingWhenApplicationDidBecomeActive();
        },
        [weak] {
            if (auto s = weak.lock()) s->doSomethingWhenApplicationDidEnterBackgroundActive();
        });
}

// Sends the camera's frames and statuses to the delegate (set before the
// configuration, so that its statuses reach the screen), shows the preview
// over the whole screen at the given zoom and adds a pinch recognizer to
// the view, which it returns.
std::shared_ptr<platform::UIPinchGestureRecognizer> attachScanCamera(
    ScanCamera& camera, const std::shared_ptr<ScanCameraDelegate>& delegate, const platform::UIViewPtr& view,
    float zoom, std::function<void(platform::UIPinchGestureRecognizer&)> onPinch);

// One decode of a frame picture in camera mode, on the serial decode queue.
ResultDictPtr decodeFramePicture(const platform::CGImagePtr& image, std::int32_t frameCount,
                                 std::uint32_t formatMask);

// The zoom current x z kept within the camera's range; the camera is asked
// for it. The caller holds whatever guards its zoom.
float applyCameraZoom(ScanCamera& camera, float current, double z);

// Passes a pinch's scale on while it begins or changes, then resets it so
// that each step multiplies the zoom by what changed since the last.
void takePinchZoom(platform::UIPinchGestureRecognizer& recognizer, const std::function<void(double)>& zoomBy);

// Stops the camera, drops the observer's notices and closes the screen:
// dismissed when presented, else taken out of its parent.
void closeScanScreen(platform::UIViewController& screen, const void* observer, ScanCamera& camera);
