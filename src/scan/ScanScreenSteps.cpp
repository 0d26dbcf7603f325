/*
 * Holds the steps of a scanning screen that need no state of their own: the screen passes in its
 * camera, view and callbacks, and gets back the pinch recognizer and the zoom. attachScanCamera
 * comes first; takePinchZoom and applyCameraZoom then turn gestures into camera zoom, and
 * closeScanScreen ends both the camera and the notices registered by observeApplicationActivity.
 */
#include "scan/ScanScreenSteps.h"

#include "api/ZovImageProcess.h"
#include "platform/Dispatch.h"
#include "platform/Screen.h"

void observeApplicationActivity(const void* owner, std::function<void()> onActive,
                                std::function<void()> onBackground) {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(owner, platform::kApplicationDidBecomeActiveNotification, std::move(onActive));
    center.addObserver(owner, platform::kApplicationDidEnterBackgroundNotification, std::move(onBackground));
}

std::shared_ptr<platform::UIPinchGestureRecognizer> attachScanCamera(
    ScanCamera& camera, const std::shared_ptr<ScanCameraDelegate>& delegate, const platform::UIViewPtr& view,
    float zoom, std::function<void(platform::UIPinchGestureRecognizer&)> onPinch) {
    camera.setDelegate(delegate);
    camera.setConfigure(7);
    view->setClipsToBounds(true);
    const platform::Size screen = platform::Screen::mainBounds();
    camera.addPreviewLayerTo(view, {0, 0, screen.width, screen.height});
    camera.setZoomValueScale(zoom);
    auto pinch = platform::UIPinchGestureRecognizer::create(
        [onPinch = std::move(onPinch)](platform::UIGestureRecognizer& g) {
            onPinch(static_cast<platform::UIPinchGestureRecognizer&>(g));
        });
    view->addGestureRecognizer(pinch);
    return pinch;
}

ResultDictPtr decodeFramePicture(const platform::CGImagePtr& image, std::int32_t frameCount,
                                 std::uint32_t formatMask) {
    // The caller waits for the decode, which is why capturing by reference holds; a call from the
    // decode queue itself would wait for ever.
    return platform::decodeQueue()->sync([&] {
        return ZovImageProcess::dataFromCPlusMatImage(image, false, frameCount, static_cast<std::int32_t>(formatMask));
    });
}

float applyCameraZoom(ScanCamera& camera, float current, double z) {
    float zoom = static_cast<float>(current * z);
    // The clamped value is returned, so a caller that stores it starts the next step inside the
    // range: 4 x 2 with a maximum of 6 gives 6, not 8.
    if (zoom > camera.maxZoomFactor()) {
        zoom = static_cast<float>(camera.maxZoomFactor());
    } else if (zoom < camera.minZoomFactor()) {
        zoom = static_cast<float>(camera.minZoomFactor());
    }
    camera.setZoomValueScale(zoom);
    return zoom;
}

void takePinchZoom(platform::UIPinchGestureRecognizer& recognizer, const std::function<void(double)>& zoomBy) {
    if (recognizer.state != platform::GestureState::Began && recognizer.state != platform::GestureState::Changed) return;
    zoomBy(recognizer.scale);
    // The scale counts from the start of the gesture: left alone, readings of 1.1 and then 1.2
    // would multiply to 1.32.
    recognizer.scale = 1;
}

void closeScanScreen(platform::UIViewController& screen, const void* observer, ScanCamera& camera) {
    camera.stopRunning();
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
    if (!screen.parentViewController()) {
        screen.dismissViewControllerAnimated(true, nullptr);
    } else {
        screen.view()->removeFromSuperview();
        screen.removeFromParentViewController();
    }
}
