/*
 * Runs one scanning screen: the camera sends frames to scanCameraOutput, which cuts out the chosen
 * area, decodes it and turns the result into a zoom request, a delivery to the delegate, or both.
 * Zoom requests and closing go to the main queue, deliveries to the global one. mutex_ guards the
 * delegate, the cut area and the zoom, and deliveryMutex_ the results waiting. Unless scanning is
 * continuous, closing_ lets one result through until the screen appears again.
 */
#include "scan/ZovCustomScanViewController.h"

#include <chrono>
#include <cmath>

#include "api/ScanUtil/CommonUtil.h"
#include "platform/Dispatch.h"
#include "platform/Screen.h"
#include "scan/ScanFrames.h"
#include "scan/ScanScreenSteps.h"

using platform::Color;
using platform::DispatchQueue;

std::shared_ptr<ZovCustomScanViewController> ZovCustomScanViewController::createCustomizedScanWithFormatType(
    const ZovScanOptionsPtr& options) {
    return std::shared_ptr<ZovCustomScanViewController>(new ZovCustomScanViewController(options));
}

std::shared_ptr<ZovCustomScanViewController> ZovCustomScanViewController::create() {
    return createCustomizedScanWithFormatType(
        ZovScanOptions::createWithScanFormatType(ZovScanOptions::kAllFormats, false));
}

ZovCustomScanViewController::ZovCustomScanViewController(ZovScanOptionsPtr options)
    : scanOptions_(options ? std::move(options) : ZovScanOptions::create()), camera_(ScanCamera::getInstance()) {}

ZovCustomScanViewController::~ZovCustomScanViewController() {
    // The notices were registered under this address, and a screen can go away without backAction
    // having removed them.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<ZovCustomScanViewController> ZovCustomScanViewController::self() {
    // Works only once a shared_ptr owns the screen, so not in the constructor; the create
    // functions see to that.
    return std::static_pointer_cast<ZovCustomScanViewController>(shared_from_this());
}

void ZovCustomScanViewController::setCustomizedScanDelegate(std::weak_ptr<CustomizedScanDelegate> delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<CustomizedScanDelegate> ZovCustomScanViewController::customizedScanDelegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_.lock();
}

platform::Rect ZovCustomScanViewController::cutArea() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cutArea_;
}

void ZovCustomScanViewController::setCutArea(const platform::Rect& area) {
    std::lock_guard<std::mutex> lock(mutex_);
    cutArea_ = area;
}

float ZovCustomScanViewController::currentZoomFactor() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentZoomFactor_;
}

void ZovCustomScanViewController::viewDidLoad() {
    view()->backgroundColor = Color::black();
    backBarButtonTitle = "<";
    if (auto nav = navigationController()) nav->navigationBarTintColor = Color::white();
    std::weak_ptr<ZovCustomScanViewController> weak = self();
    observeApplicationActivity(self());
    {
        // The lock ends with the block: avfoundationQRcode below reads the zoom through
        // currentZoomFactor, which locks the same non-recursive mutex. The zoom has to be set by
        // then.
        std::lock_guard<std::mutex> lock(mutex_);
        currentZoomFactor_ = 1.2f;
    }
    frameOptionCount_ = 0;
    const platform::AuthorizationStatus status = platform::CaptureDeviceDiscovery::authorizationStatus();
    // A status that is not yet decided counts as permitted here, and the camera is set up.
    if (status == platform::AuthorizationStatus::Restricted || status == platform::AuthorizationStatus::Denied) {
        hasAuthorization_ = false;
    } else {
        hasAuthorization_ = true;
        avfoundationQRcode();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This is the size for which cropCutArea takes the whole of a 4:2:0 frame.
        if (cutArea_.width == 0 && cutArea_.height == 0) cutArea_ = {0, 0, 1080, 1920};
    }
    if (!hasAuthorization_) {
        DispatchQueue::main()->asyncAfter(std::chrono::milliseconds(500), [weak] {
            if (auto s = weak.lock()) s->backAction();
        });
    }
    const platform::Rect frame = view()->frame();
    const platform::Size screen = platform::Screen::mainBounds();
    // With access granted, attachScanCamera has already laid the preview over the whole screen;
    // this later call gives the view's own frame instead whenever the cut area has a height.
    if (cutArea().height != 0) {
        camera_->addPreviewLayerTo(view(), {0, 0, frame.width, frame.height});
    } else {
        camera_->addPreviewLayerTo(view(), {0, 0, screen.width, screen.height});
    }
    initUI();
}

void ZovCustomScanViewController::avfoundationQRcode() {
    std::weak_ptr<ZovCustomScanViewController> weak = self();
    pinch_ = attachScanCamera(*camera_, std::static_pointer_cast<ScanCameraDelegate>(self()), view(),
                              currentZoomFactor(), [weak](platform::UIPinchGestureRecognizer& recognizer) {
                                  if (auto s = weak.lock()) s->zoomChangePinchGestureRecognizerClick(recognizer);
                              });
}

void ZovCustomScanViewController::initUI() {
    if (!backButtonHidden_) _creatBackButton();
}

void ZovCustomScanViewController::_creatBackButton() {
    backButton_ = platform::UIButton::create(platform::ButtonType::Custom);
    backButton_->setFrame({15, platform::Screen::statusBarHeight() + 10, 75, 40});
    backButton_->title = "< ";
    backButton_->titleFont = platform::Font::boldSystemFont(22);
    backButton_->titleColor = Color::white();
    backButton_->contentHorizontalAlignment = platform::ContentHorizontalAlignment::Center;
    backButton_->titleEdgeInsets = {0, -30, 0, 0};
    std::weak_ptr<ZovCustomScanViewController> weak = self();
    backButton_->addTarget(platform::kControlEventTouchUpInside, [weak] {
        if (auto s = weak.lock()) s->backAction();
    });
    view()->addSubview(backButton_);
}

void ZovCustomScanViewController::viewWillAppear(bool) {
    if (auto nav = navigationController()) nav->navigationBarHidden = true;
    // Shown again after it closed on a result: it delivers anew.
    closing_ = false;
    doSomethingWhenApplicationDidBecomeActive();
}

void ZovCustomScanViewController::doSomethingWhenApplicationDidBecomeActive() {
    // Appearing and becoming active can both lead here, so a running camera is left alone.
    if (hasAuthorization_ && !camera_->isRunning()) camera_->startRunning();
}

void ZovCustomScanViewController::viewWillDisappear(bool) {
    if (auto nav = navigationController()) nav->navigationBarHidden = false;
    camera_->suspending();
}

void ZovCustomScanViewController::doSomethingWhenApplicationDidEnterBackgroundActive() { camera_->suspending(); }

platform::UIImagePtr ZovCustomScanViewController::customCutAreaImage(const platform::UIImagePtr& image) const {
    if (!image) return nullptr;
    return image->cropped(cutAreaImageRect(cutArea(), platform::Screen::mainBounds()));
}

ResultDictPtr ZovCustomScanViewController::decodeFrameImage(const platform::CGImagePtr& image, std::int32_t frameCount,
                                                            std::uint32_t formatMask) {
    return decodeFramePicture(image, frameCount, formatMask);
}

void ZovCustomScanViewController::applyZoomRequest(double z) {
    std::lock_guard<std::mutex> lock(mutex_);
    // z multiplies the current zoom: 1.2 with z = 1.5 asks for 1.8. The lock covers both reading
    // and storing, so no other change slips in between.
    currentZoomFactor_ = applyCameraZoom(*camera_, currentZoomFactor_, z);
}

void ZovCustomScanViewController::scanCameraOutput(const platform::CaptureVideoDataOutputPtr&,
                                                   const platform::CMSampleBufferPtr& sampleBuffer,
                                                   const platform::CaptureConnectionPtr&) {
    // Counted before any check, so frames that are skipped also use up a number.
    const std::int32_t frame = ++frameOptionCount_;
    if (!sampleBuffer || !sampleBuffer->imageBuffer() || closing_) return;
    const FrameCrop crop = cropCutArea(sampleBuffer, cutArea(), platform::Screen::mainBounds());
    if (!crop.image) return;
    const ResultDictPtr result = decodeFrameImage(crop.image, frame, scanOptions_->scanFormatType());
    if (!result) return;
    const std::optional<double> zoom = result->getNumber(ZovResultKey::zoomValue);
    // A factor of 1 means no change. The zoom is handled before the text, because a result without
    // text can still ask for one.
    if (zoom && std::fabs(*zoom - 1.0) > 1e-6) {
        std::weak_ptr<ZovCustomScanViewController> weak = self();
        const double z = *zoom;
        DispatchQueue::main()->async([weak, z] {
            if (auto s = weak.lock()) s->applyZoomRequest(z);
        });
    }
    const platform::Value* text = result->find(ZovResultKey::text);
    if (text == nullptr || CommonUtil::isEmptyString(*text)) return;
    // Read once, so that this check and the task below agree even if the setting changes in
    // between.
    const bool continuous = continuouslyScan_;
    // Without continuous scanning one result closes the screen; frames
    // already on their way deliver nothing more.
    if (!continuous && closing_.exchange(true)) return;
    {
        // The result is in the queue before its task starts, so each task finds one to take.
        std::lock_guard<std::mutex> lock(deliveryMutex_);
        pending_.push_back(result);
    }
    // A strong reference: the screen may be closed and released by others before the delivery, and
    // the result must still arrive.
    auto me = self();
    DispatchQueue::global()->async([me, continuous] {
        if (!continuous) DispatchQueue::main()->async([me] { me->backAction(); });
        // Each task hands on the oldest result waiting, so results reach the
        // delegate in frame order although the global queue is concurrent.
        std::lock_guard<std::mutex> lock(me->deliveryMutex_);
        if (me->pending_.empty()) return;
        const ResultDictPtr next = me->pending_.front();
        me->pending_.pop_front();
        // The delegate is called from the global queue with deliveryMutex_ held: calls come one at
        // a time, a slow one delays those after it, and work on views has to move to the main
        // queue.
        auto d = me->customizedScanDelegate();
        if (d && d->responds(CustomizedScanDelegate::Selector::customizedScanDelegateForResult))
            d->customizedScanDelegateForResult(next);
    });
}

void ZovCustomScanViewController::scanCameraStatus(std::uint64_t) {}

void ZovCustomScanViewController::zoomChangePinchGestureRecognizerClick(platform::UIPinchGestureRecognizer& recognizer) {
    // takePinchZoom calls the function before it returns, so capturing this is enough.
    takePinchZoom(recognizer, [this](double z) { applyZoomRequest(z); });
}

void ZovCustomScanViewController::backAction() {
    // The observer is passed separately because it must be the very address used at registration,
    // while the screen itself is passed as its base class.
    closeScanScreen(*this, this, *camera_);
}
