/*
 * Runs a full-screen scanning screen from loading its view to closing it. viewDidLoad draws the
 * overlay and, if camera use is permitted, attaches the camera, whose frames arrive in
 * scanCameraOutput. There a frame is cropped and decoded, may change the zoom, and its text goes
 * to the delegate while the screen closes. Atomic flags steer this across queues: permission and
 * picture mode decide whether the camera may start, and the delivery flag lets one result through
 * per appearance. Zoom and delegate each have their own mutex.
 */
#include "scan/ZovDefaultScanViewController.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "api/ImageHelper.h"
#include "api/ScanUtil/CommonUtil.h"
#include "api/ScanUtil/ScanUtil.h"
#include "platform/Dispatch.h"
#include "platform/Screen.h"
#include "scan/ScanFrames.h"
#include "scan/ScanScreenSteps.h"
#include "scan/ZOVToast.h"

using platform::Color;
using platform::DispatchQueue;
using platform::Rect;

namespace {

const Color kScanLineColour = Color::rgb255(77, 149, 236);

}  // namespace

// Codes without a message give nullopt, on which scanCameraStatus returns before it queues a
// toast.
std::optional<std::string> scanStatusMessage(std::uint64_t status) {
    switch (status) {
    case ScanCamera::kStatusNoBackCamera:
        return ScanUtil::QuorvellocalizedStringForKey("quorvel_1", "Rear camera cannot be enabled");
    case ScanCamera::kStatusNoExposure:
        return ScanUtil::QuorvellocalizedStringForKey("quorvel_2", "The phone does not support exposure mode");
    case ScanCamera::kStatusOperationFailed:
        return ScanUtil::QuorvellocalizedStringForKey("quorvel_3", "Camera operation failed");
    default:
        return std::nullopt;
    }
}

std::shared_ptr<ZovDefaultScanViewController> ZovDefaultScanViewController::createDefaultScanWithFormatType(
    const ZovScanOptionsPtr& options) {
    // The constructor is protected, so std::make_shared could not reach it. The returned
    // shared_ptr is also what makes self() usable.
    return std::shared_ptr<ZovDefaultScanViewController>(new ZovDefaultScanViewController(options));
}

std::shared_ptr<ZovDefaultScanViewController> ZovDefaultScanViewController::create() {
    return createDefaultScanWithFormatType(ZovScanOptions::createWithScanFormatType(ZovScanOptions::kAllFormats, false));
}

// Null options are replaced by default ones, so later code reads scanOptions_ without a null
// check. Nothing here may call self(), because no shared_ptr owns the object yet.
ZovDefaultScanViewController::ZovDefaultScanViewController(ZovScanOptionsPtr options)
    : scanOptions_(options ? std::move(options) : ZovScanOptions::create()), camera_(ScanCamera::getInstance()) {}

// Takes back the observation begun in viewDidLoad. It passes the raw pointer because
// shared_from_this no longer works during destruction.
ZovDefaultScanViewController::~ZovDefaultScanViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Works only while a shared_ptr owns the object, so not from the constructor or destructor.
std::shared_ptr<ZovDefaultScanViewController> ZovDefaultScanViewController::self() {
    return std::static_pointer_cast<ZovDefaultScanViewController>(shared_from_this());
}

void ZovDefaultScanViewController::setDefaultScanDelegate(std::weak_ptr<DefaultScanDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

// The lock covers only the copy into a shared_ptr. The caller then holds a strong reference, so
// the delegate lives through the callback, and it may call setDefaultScanDelegate from there
// without blocking on this mutex.
std::shared_ptr<DefaultScanDelegate> ZovDefaultScanViewController::defaultScanDelegate() const {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    return delegate_.lock();
}

float ZovDefaultScanViewController::currentZoomFactor() const {
    std::lock_guard<std::mutex> lock(zoomMutex_);
    return currentZoomFactor_;
}

// ------------------------------------------------------------- life cycle

void ZovDefaultScanViewController::viewDidLoad() {
    view()->backgroundColor = Color::black();
    backBarButtonTitle = "< ";
    if (auto nav = navigationController()) nav->navigationBarTintColor = Color::white();
    observeApplicationActivity(self());
    {
        // The lock ends with this block, before the query below: its block reaches
        // currentZoomFactor(), which takes the same non-recursive mutex. The value must also be
        // set by then, as it becomes the camera's starting zoom.
        std::lock_guard<std::mutex> lock(zoomMutex_);
        currentZoomFactor_ = 1.2f;
    }
    frameOptiont_ = 0;
    ScanCamera::queryCameraAuthorizationStatusWithBlock([this](platform::AuthorizationStatus status) {
        // Any status other than these two counts as permission.
        if (status == platform::AuthorizationStatus::Restricted || status == platform::AuthorizationStatus::Denied) {
            hasAuthorization_ = false;
        } else {
            hasAuthorization_ = true;
            avfoundationQRcode();
        }
    });
    initUI();
}

void ZovDefaultScanViewController::avfoundationQRcode() {
    // The handler holds a weak pointer because this object keeps the recognizer in pinch_; a
    // strong one would form a cycle and the screen would never be freed.
    std::weak_ptr<ZovDefaultScanViewController> weak = self();
    pinch_ = attachScanCamera(*camera_, std::static_pointer_cast<ScanCameraDelegate>(self()), view(),
                              currentZoomFactor(), [weak](platform::UIPinchGestureRecognizer& recognizer) {
                                  if (auto s = weak.lock()) s->zoomChangePinchGestureRecognizerClick(recognizer);
                              });
}

void ZovDefaultScanViewController::viewWillAppear(bool) {
    if (auto nav = navigationController()) nav->navigationBarHidden = true;
    // Shown again after it closed on a result: it delivers anew.
    resultDelivered_ = false;
    doSomethingWhenApplicationDidBecomeActive();
}

void ZovDefaultScanViewController::doSomethingWhenApplicationDidBecomeActive() {
    // Reached both when the view appears and when the application becomes active. The picture mode
    // test keeps the camera off while the album is open, even if the application leaves and
    // returns meanwhile.
    if (hasAuthorization_ && !camera_->isRunning() && !pictureMode_) camera_->startRunning();
}

void ZovDefaultScanViewController::viewDidAppear(bool) {
    // Without permission the screen closes itself after half a second. The weak pointer lets it be
    // freed earlier, in which case the block does nothing.
    if (hasAuthorization_) return;
    std::weak_ptr<ZovDefaultScanViewController> weak = self();
    DispatchQueue::main()->asyncAfter(std::chrono::milliseconds(500), [weak] {
        if (auto s = weak.lock()) s->backAction();
    });
}

void ZovDefaultScanViewController::viewWillDisappear(bool) {
    if (auto nav = navigationController()) nav->navigationBarHidden = false;
    camera_->suspending();
}

void ZovDefaultScanViewController::doSomethingWhenApplicationDidEnterBackgroundActive() { camera_->suspending(); }

// ---------------------------------------------------------------- overlay

void ZovDefaultScanViewController::initUI() {
    const platform::Size screen = platform::Screen::mainBounds();
    const double W = screen.width, S = W - 120;
    scanLine_ = platform::CALayer::create();
    // The y of 100 is only the resting place; the position animation added below moves the line
    // over the scan window. The width equals the window's side: 255 on a screen 375 wide.
    scanLine_->frame = {60, 100, S, 2};
    scanLine_->backgroundColor = kScanLineColour;
    scanLine_->opacity = 1;
    view()->layer()->addSublayer(scanLine_);
    scanLine_->addAnimation(positionAnimation(), "position");
    // Added after the scan line, so the dimming and corners lie above it, and before the two
    // buttons, so that these stay on top.
    view()->addSubview(scaneView());
    _creatBackButton();

    const double bar = platform::Screen::statusBarHeight();
    albumButton_ = platform::UIButton::create(platform::ButtonType::Custom);
    platform::UIImagePtr album;
    // A missing bundle, file or picture leaves album null, and the button then falls back to a
    // text title with a wider frame. At a width of 375 the icon spans x 325 to 350, the text
    // button 225 to 375.
    if (platform::BundlePtr bundle = ScanUtil::quorvelBundleWithName(platform::kResourceBundleName))
        if (auto path = bundle->pathForResource("quorvel_album", "png"))
            album = platform::UIImage::imageWithContentsOfFile(*path);
    if (album) {
        albumButton_->setFrame({W - 50, bar + 15, 25, 25});
        albumButton_->image = album;
    } else {
        albumButton_->setFrame({W - 150, bar, 150, 50});
        albumButton_->title = "....";
        albumButton_->titleFont = platform::Font::boldSystemFont(22);
        albumButton_->titleColor = Color::white();
        albumButton_->contentHorizontalAlignment = platform::ContentHorizontalAlignment::Center;
        albumButton_->titleEdgeInsets = {0, 60, 0, 0};
    }
    std::weak_ptr<ZovDefaultScanViewController> weak = self();
    albumButton_->addTarget(platform::kControlEventTouchUpInside, [weak] {
        if (auto s = weak.lock()) s->requestCodeButtonAction();
    });
    view()->addSubview(albumButton_);
}

platform::CAAnimationPtr ZovDefaultScanViewController::positionAnimation() const {
    const platform::Size screen = platform::Screen::mainBounds();
    // S and T must match those in scaneView(), or the line leaves the window. On a 375 x 667
    // screen S is 255 and T is 206, so the line runs from y 206 to 461 in 4 seconds and back in
    // another 4.
    const double W = screen.width, H = screen.height, S = W - 120, T = H / 2 - S / 2;
    auto a = platform::CAAnimation::basic("position");
    // Only x and y matter here: they give the layer's position, so the zero width and height do
    // not shrink the line.
    a->fromValue = Rect{W / 2, T, 0, 0};
    a->toValue = Rect{W / 2, T + S, 0, 0};
    a->duration = 4;
    a->timing = platform::TimingFunction::Linear;
    a->autoreverses = true;
    a->repeatCount = platform::kRepeatForever;
    a->fillMode = platform::kFillModeForwards;
    a->removedOnCompletion = false;
    return a;
}

const platform::UIViewPtr& ZovDefaultScanViewController::scaneView() {
    // Built on the first call and reused, so the geometry stays that of the screen size read then.
    if (scaneView_) return scaneView_;
    const platform::Size screen = platform::Screen::mainBounds();
    const double W = screen.width, H = screen.height, S = W - 120, T = H / 2 - S / 2;
    scaneView_ = platform::UIView::create(view()->frame());
    // The four masks meet without overlapping, as a doubled half-black would show as a darker
    // strip. On 375 x 667 the top one ends at y 205, the side ones cover 205 to 460 and the bottom
    // one starts at 460. The right and bottom masks run past the screen edge, which does no harm.
    const Rect masks[4] = {
        {0, -1, W, T},                   // top
        {W - 60, T - 1, S / 2, S},       // right
        {0, T + S - 1, W, H - S - 98},   // bottom
        {0, T - 1, 60, S},               // left
    };
    for (const Rect& r : masks) {
        auto mask = platform::CALayer::create();
        mask->frame = r;
        mask->backgroundColor = Color::black(0.5);
        scaneView_->layer()->addSublayer(mask);
    }
    auto window = platform::CALayer::create();
    window->frame = {60, T, S, S};
    window->backgroundColor = Color::clear();
    scaneView_->layer()->addSublayer(window);
    // Offsets are relative to the window layer, and each mark has a 20 x 20 box straddling a
    // corner. With S at 255 the right-hand marks span x 246 to 266, around the edge at 255. They
    // stick out of the window, so that layer must not clip its sublayers.
    const struct {
        const char* mark;
        double x, y;
    } corners[4] = {{"┌", -9, -11}, {"┐", S - 9, -11}, {"└", -9, S - 12}, {"┘", S - 9, S - 12}};
    const platform::Font font = platform::Font::systemFont(18);
    for (const auto& c : corners) {
        auto text = platform::CATextLayer::create();
        text->frame = {c.x, c.y, 20, 20};
        text->string = c.mark;
        text->fontName = font.name;
        text->fontSize = font.pointSize;
        text->alignmentMode = "left";
        text->wrapped = true;
        // A text layer does not take the screen's scale by itself; without this the marks look
        // blurred on high-density screens.
        text->contentsScale = platform::Screen::mainScale();
        text->foregroundColor = kScanLineColour;
        window->addSublayer(text);
    }
    return scaneView_;
}

void ZovDefaultScanViewController::_creatBackButton() {
    backButton_ = platform::UIButton::create(platform::ButtonType::Custom);
    backButton_->setFrame({15, platform::Screen::statusBarHeight() + 5, 75, 40});
    backButton_->title = "< ";
    backButton_->titleFont = platform::Font::boldSystemFont(22);
    backButton_->titleColor = Color::white();
    backButton_->contentHorizontalAlignment = platform::ContentHorizontalAlignment::Center;
    backButton_->titleEdgeInsets = {0, -30, 0, 0};
    // Weak for the same reason as the pinch handler: backButton_ is a member, and its action must
    // not keep its owner alive.
    std::weak_ptr<ZovDefaultScanViewController> weak = self();
    backButton_->addTarget(platform::kControlEventTouchUpInside, [weak] {
        if (auto s = weak.lock()) s->backAction();
    });
    view()->addSubview(backButton_);
}

// ----------------------------------------------------------------- frames

ResultDictPtr ZovDefaultScanViewController::decodeFrameImage(const platform::CGImagePtr& image,
                                                             std::int32_t frameCount, std::uint32_t formatMask) {
    // Being virtual, this step can be replaced by a subclass while cropping, zoom and delivery
    // stay as they are.
    return decodeFramePicture(image, frameCount, formatMask);
}

void ZovDefaultScanViewController::applyZoomRequest(double z) {
    // Pinches come from the main queue and decoder requests from the frame queue. The lock spans
    // reading, applying and storing, so neither factor is lost: from 1.2, requests of 1.5 and 2
    // lead to 3.6 if the camera's range allows it.
    std::lock_guard<std::mutex> lock(zoomMutex_);
    currentZoomFactor_ = applyCameraZoom(*camera_, currentZoomFactor_, z);
}

void ZovDefaultScanViewController::scanCameraOutput(const platform::CaptureVideoDataOutputPtr&,
                                                    const platform::CMSampleBufferPtr& sampleBuffer,
                                                    const platform::CaptureConnectionPtr&) {
    // Counted before any test, so frames dropped below also advance the number passed to the
    // decoder.
    const std::int32_t frame = ++frameOptiont_;
    if (!sampleBuffer || !sampleBuffer->imageBuffer() || resultDelivered_) return;
    ResultDictPtr result;
    {
        const FrameCrop crop = cropCentreSquare(sampleBuffer, kCropSide);
        if (!crop.image) return;
        result = decodeFrameImage(crop.image, frame, scanOptions_->scanFormatType());
    }
    if (!result) return;
    const std::optional<double> zoom = result->getNumber(ZovResultKey::zoomValue);
    // Handled before the text test, because a frame without text can still ask for a closer view.
    // A factor of 1 would change nothing and is skipped.
    if (zoom && std::fabs(*zoom - 1.0) > 1e-6) applyZoomRequest(*zoom);
    const platform::Value* text = result->find(ZovResultKey::text);
    if (text == nullptr || CommonUtil::isEmptyString(*text)) return;
    // One result per screen: frames already on their way when the first
    // text was found are not delivered again.
    if (resultDelivered_.exchange(true)) return;
    // A strong pointer, so that the screen survives until the delegate has been called, even if
    // closing drops its other owners.
    auto me = self();
    DispatchQueue::global()->async([me, result] {
        // Closing touches views and so goes to the main queue, while the delegate is called
        // directly on the global one. Their order is not fixed: the delegate must not count on the
        // screen being open or already closed.
        DispatchQueue::main()->async([me] { me->backAction(); });
        auto d = me->defaultScanDelegate();
        if (d && d->responds(DefaultScanDelegate::Selector::defaultScanDelegateForDicResult))
            d->defaultScanDelegateForDicResult(result);
    });
}

void ZovDefaultScanViewController::scanCameraStatus(std::uint64_t status) {
    const std::optional<std::string> message = scanStatusMessage(status);
    if (!message) return;
    // Status codes may arrive off the main queue, but the toast needs it; a screen freed by then
    // shows none.
    std::weak_ptr<ZovDefaultScanViewController> weak = self();
    DispatchQueue::main()->async([weak, message] {
        if (auto s = weak.lock()) ZOVToast::makeToast(s->view(), message, 2.0, std::string(RQToastPositionCenter));
    });
}

void ZovDefaultScanViewController::zoomChangePinchGestureRecognizerClick(platform::UIPinchGestureRecognizer& recognizer) {
    takePinchZoom(recognizer, [this](double z) { applyZoomRequest(z); });
}

// ---------------------------------------------------------- photo library

void ZovDefaultScanViewController::requestCodeButtonAction() {
    auto picker = platform::UIImagePickerController::create();
    picker->delegate = std::static_pointer_cast<platform::UIImagePickerControllerDelegate>(self());
    picker->allowsEditing = false;
    picker->sourceType = platform::ImagePickerSourceType::PhotoLibrary;
    picker->modalPresentationStyle = 0;
    presentViewController(picker, true, nullptr);
    // Blocks camera starts until the picker is cancelled or the delegate has returned from taking
    // the picture.
    pictureMode_ = true;
}

void ZovDefaultScanViewController::imagePickerControllerDidFinishPickingMedia(
    const std::shared_ptr<platform::UIImagePickerController>& picker, const platform::PickedMediaInfo& info) {
    const platform::UIImagePtr image = info.originalImage;
    // Shown on the navigation controller's view, since this screen closes at the end of the
    // method. Without a navigation controller there is no spinner.
    if (auto nav = navigationController()) ZOVToast::makeToastActivity(nav->view(), std::string(RQToastPositionCenter));
    auto me = self();
    // The spinner stays until the application has finished with the picture
    // and calls hideToastActivity on that view.
    picker->dismissViewControllerAnimated(false, [me, image] {
        // Leaves the main queue so that slow work in the delegate does not freeze the interface.
        // The captured pointer keeps the screen alive until then, although backAction below does
        // not wait for it.
        DispatchQueue::global()->async([me, image] {
            me->imageSeleteSuccess(image);
            me->pictureMode_ = false;
        });
    });
    backAction();
}

void ZovDefaultScanViewController::imagePickerControllerDidCancel(
    const std::shared_ptr<platform::UIImagePickerController>& picker) {
    // Cleared before the dismissal, so that a viewWillAppear caused by it can start the camera
    // again.
    pictureMode_ = false;
    picker->dismissViewControllerAnimated(true, nullptr);
}

void ZovDefaultScanViewController::imageSeleteSuccess(const platform::UIImagePtr& image) {
    auto d = defaultScanDelegate();
    if (d && d->responds(DefaultScanDelegate::Selector::defaultScanImagePickerDelegateForImage))
        d->defaultScanImagePickerDelegateForImage(image);
}

// ---------------------------------------------------------------- closing

void ZovDefaultScanViewController::backAction() {
    // The back button, the delay after missing permission, the first result and a picked picture
    // all end here. Call it on the main queue.
    closeScanScreen(*this, this, *camera_);
}

// Adds a quarter of each point, so the sum is the centre only for exactly four dictionaries:
// (0,0), (100,0), (100,100) and (0,100) give (50,50). Other entries are skipped without changing
// the weight, and an empty array gives (0,0).
platform::Point ZovDefaultScanViewController::getScanCenter(const platform::Array& points) {
    double x = 0, y = 0;
    for (const platform::Value& v : points) {
        const platform::Dict* d = v.dictIf();
        if (d == nullptr) continue;
        // Accepts a coordinate as a number or as text, so "12.5" reads as 12.5. A missing key,
        // another type or text that does not start with a number counts as 0.
        auto read = [d](std::string_view key) {
            const platform::Value* p = d->find(key);
            if (p == nullptr) return 0.0;
            if (p->isNumber()) return p->asDouble();
            if (const std::string* s = p->stringIf()) return std::strtod(s->c_str(), nullptr);
            return 0.0;
        };
        x += read(ZovResultKey::posX) * 0.25;
        y += read(ZovResultKey::posY) * 0.25;
    }
    return {x, y};
}
