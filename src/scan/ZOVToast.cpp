/*
 * Shows toasts and a spinner on a view by keeping their state on the view itself, as associated
 * objects that stateOf and infoOf create when first asked for. makeToast builds a toast view and
 * hands it to showToast, which either puts it on screen through rq_showToast or queues it behind
 * the active one. A timer started after the fade-in, or a tap, leads to rq_hideToast; the end of
 * its fade-out clears the state, runs the completion and shows the next toast waiting. HasHidden
 * is one flag for all views, while queue and spinner belong to one view.
 */
#include "scan/ZOVToast.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/Bundle.h"

using platform::Point;
using platform::Rect;
using platform::UIView;
using platform::UIViewPtr;

const char* const RQToastPositionTop = "RQToastPositionTop";
const char* const RQToastPositionCenter = "RQToastPositionCenter";
const char* const RQToastPositionBottom = "RQToastPositionBottom";
const char* const MyCenter = "MyCenter";
// Starts at 1 so that the first makeToast gets through; being global, a toast on one view also
// holds back makeToast on every other view.
std::int32_t HasHidden = 1;

namespace {

constexpr const char* kViewStateKey = "ZOVToastViewState";
constexpr const char* kToastInfoKey = "ZOVToastInfo";

// What a view keeps: its active toast, the toasts waiting and its spinner.
struct ViewState {
    // Set before the fade-in and cleared after the fade-out, so with queueing on, a toast that is
    // still fading counts as active and later ones wait behind it.
    UIViewPtr active;
    std::deque<UIViewPtr> queue;
    UIViewPtr spinner;
};

// What a toast view keeps.
struct ToastInfo {
    platform::TimerPtr timer;
    // Duration and position are filled in only for a toast that has to wait; one shown at once
    // gets them as arguments.
    double duration = 0;
    ToastPosition position;
    // Taken out when the toast is hidden, so it runs at most once per showToast.
    ZOVToast::Completion completion;
};

// The view owns the state, so the reference is good only while the view lives. Even a mere query
// such as activeToast attaches an empty state to a view that had none.
ViewState& stateOf(const UIViewPtr& view) {
    auto state = std::static_pointer_cast<ViewState>(view->associatedObject(kViewStateKey));
    if (!state) {
        state = std::make_shared<ViewState>();
        view->setAssociatedObject(kViewStateKey, state);
    }
    return *state;
}

ToastInfo& infoOf(const UIViewPtr& toast) {
    auto info = std::static_pointer_cast<ToastInfo>(toast->associatedObject(kToastInfoKey));
    if (!info) {
        info = std::make_shared<ToastInfo>();
        toast->setAssociatedObject(kToastInfoKey, info);
    }
    return *info;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::string_view bv(b);
    // std::tolower is undefined for negative char values, hence the casts to unsigned char below.
    if (a.size() != bv.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(bv[i])))
            return false;
    return true;
}

constexpr unsigned kFlexibleMargins = platform::kAutoresizingFlexibleLeftMargin |
                                      platform::kAutoresizingFlexibleRightMargin |
                                      platform::kAutoresizingFlexibleTopMargin |
                                      platform::kAutoresizingFlexibleBottomMargin;

void applyShadow(const platform::CALayerPtr& layer, const ZOVRQToastStyle& style) {
    layer->shadowColor = style.shadowColor;
    layer->shadowOpacity = style.shadowOpacity;
    layer->shadowRadius = style.shadowRadius;
    layer->shadowOffset = style.shadowOffset;
}

}  // namespace

ZOVRQToastManager::ZOVRQToastManager() : sharedStyle_(ZOVRQToastStyle::createWithDefaultStyle()) {}

ZOVRQToastManager& ZOVRQToastManager::sharedManager() {
    static ZOVRQToastManager manager;
    return manager;
}

// Repeats the initial values of the members, so the two places must change together. The style is
// replaced, not altered: whoever still holds the old one keeps it as it was. HasHidden and the
// state of views stay untouched.
void ZOVRQToastManager::reset() {
    ZOVRQToastManager& m = sharedManager();
    m.sharedStyle_ = ZOVRQToastStyle::createWithDefaultStyle();
    m.tapToDismissEnabled_ = true;
    m.queueEnabled_ = true;
    m.defaultDuration_ = 3.0;
    m.defaultPosition_ = std::string(RQToastPositionBottom);
}

void ZOVToast::makeToast(const UIViewPtr& view, const std::optional<std::string>& message) {
    makeToast(view, message, ZOVRQToastManager::defaultDuration(), ZOVRQToastManager::defaultPosition(), nullptr);
}

void ZOVToast::makeToast(const UIViewPtr& view, const std::optional<std::string>& message, double duration,
                         const ToastPosition& position) {
    makeToast(view, message, duration, position, nullptr);
}

void ZOVToast::makeToast(const UIViewPtr& view, const std::optional<std::string>& message, double duration,
                         const ToastPosition& position, const ZOVRQToastStylePtr& style) {
    makeToast(view, message, duration, position, std::nullopt, nullptr, style, nullptr);
}

void ZOVToast::makeToast(const UIViewPtr& view, const std::optional<std::string>& message, double duration,
                         const ToastPosition& position, const std::optional<std::string>& title,
                         const platform::UIImagePtr& image, const ZOVRQToastStylePtr& style, Completion completion) {
    // A message that arrives while the gate is shut is dropped, not queued, and its completion is
    // never called.
    if (HasHidden == 0 || !view) return;
    const UIViewPtr toast = toastViewForMessage(view, message, title, image, style);
    showToast(view, toast, duration, position, std::move(completion));
    // The gate shuts only if a toast was built; without one no hide would follow to open it again.
    if (toast) HasHidden = 0;
}

void ZOVToast::showToast(const UIViewPtr& view, const UIViewPtr& toast) {
    showToast(view, toast, ZOVRQToastManager::defaultDuration(), ZOVRQToastManager::defaultPosition(), nullptr);
}

void ZOVToast::showToast(const UIViewPtr& view, const UIViewPtr& toast, double duration, const ToastPosition& position,
                         Completion completion) {
    if (!view || !toast) return;
    ToastInfo& info = infoOf(toast);
    info.completion = std::move(completion);
    ViewState& state = stateOf(view);
    // With queueing off, a new toast goes up at once even though another is active, and takes over
    // as the active one.
    if (ZOVRQToastManager::isQueueEnabled() && state.active) {
        info.duration = duration;
        info.position = position;
        state.queue.push_back(toast);
    } else {
        rq_showToast(view, toast, duration, position);
    }
}

void ZOVToast::rq_showToast(const UIViewPtr& view, const UIViewPtr& toast, double duration,
                            const ToastPosition& position) {
    // The centre depends on the toast's height, so its frame must be final before this call.
    toast->setCenter(rq_centerPointForPosition(view, position, toast));
    toast->alpha = 0;
    // Weak references, because the toast holds the recognizer and a strong capture of the toast in
    // its handler would keep both alive for ever.
    std::weak_ptr<UIView> weakView = view, weakToast = toast;
    if (ZOVRQToastManager::isTapToDismissEnabled()) {
        toast->addGestureRecognizer(platform::UITapGestureRecognizer::create([weakView, weakToast](auto&) {
            if (UIViewPtr v = weakView.lock())
                if (UIViewPtr t = weakToast.lock()) rq_handleToastTapped(v, t);
        }));
        toast->userInteractionEnabled = true;
        toast->exclusiveTouch = true;
    }
    stateOf(view).active = toast;
    view->addSubview(toast);
    const double fade = ZOVRQToastManager::getSharedStyle()->fadeDuration;
    UIView::animate(
        fade, 0, platform::kAnimationOptionCurveEaseOut | platform::kAnimationOptionAllowUserInteraction,
        [toast] { toast->alpha = 1; },
        [weakView, weakToast, duration](bool) {
            UIViewPtr t = weakToast.lock();
            if (!t) return;
            // The duration starts counting after the fade-in: with the defaults a toast takes 0.2
            // s to appear, stays 3 s and needs 0.2 s to go.
            infoOf(t).timer = platform::Timer::scheduledTimer(duration, [weakView, weakToast](const platform::TimerPtr&) {
                // rq_toastTimerDidFinish:
                UIViewPtr v = weakView.lock();
                UIViewPtr t2 = weakToast.lock();
                if (v && t2) rq_hideToast(v, t2);
            });
        });
}

void ZOVToast::rq_hideToast(const UIViewPtr& view, const UIViewPtr& toast) { rq_hideToast(view, toast, false); }

void ZOVToast::rq_hideToast(const UIViewPtr& view, const UIViewPtr& toast, bool fromTap) {
    if (!view || !toast) return;
    std::weak_ptr<UIView> weakView = view;
    // The second block holds the toast strongly, so it outlives its removal from the view until
    // the clean-up is done, while the view may be gone by then.
    UIView::animate(
        ZOVRQToastManager::getSharedStyle()->fadeDuration, 0,
        platform::kAnimationOptionCurveEaseIn | platform::kAnimationOptionBeginFromCurrentState,
        [toast] { toast->alpha = 0; },
        [weakView, toast, fromTap](bool) {
            toast->removeFromSuperview();
            // The gate opens before the completion runs, so a makeToast call made from within it
            // is let through.
            HasHidden = 1;
            UIViewPtr v = weakView.lock();
            ToastInfo& info = infoOf(toast);
            if (info.timer) info.timer->invalidate();
            info.timer.reset();
            Completion completion = std::move(info.completion);
            info.completion = nullptr;
            if (v) {
                ViewState& state = stateOf(v);
                // With queueing off another toast may have become active meanwhile, and its entry
                // must stay.
                if (state.active == toast) state.active.reset();
            }
            if (completion) completion(fromTap);
            if (!v) return;
            ViewState& state = stateOf(v);
            if (!state.queue.empty()) {
                UIViewPtr next = state.queue.front();
                state.queue.pop_front();
                // showToast stored these when it queued the toast; waiting toasts come up in the
                // order they were added.
                const ToastInfo& nextInfo = infoOf(next);
                rq_showToast(v, next, nextInfo.duration, nextInfo.position);
            }
        });
}

void ZOVToast::rq_handleToastTapped(const UIViewPtr& view, const UIViewPtr& toast) {
    ToastInfo& info = infoOf(toast);
    // Stopping the timer now keeps it from starting a second hide while this one fades.
    if (info.timer) info.timer->invalidate();
    rq_hideToast(view, toast, true);
}

Point ZOVToast::rq_centerPointForPosition(const UIViewPtr& view, const ToastPosition& position,
                                          const UIViewPtr& toast) {
    const Rect b = view ? view->bounds() : Rect{};
    const double w = b.width, h = b.height;
    const double t = toast ? toast->frame().height : 0;
    // This is the shared style's padding, even for a toast built with a style of its own.
    const double padding = ZOVRQToastManager::getSharedStyle()->verticalPadding;
    if (const auto* p = std::get_if<Point>(&position)) return *p;
    if (const auto* s = std::get_if<std::string>(&position)) {
        // The toast's edge, not its centre, keeps the padding: a height of 40 with padding 10
        // gives y = 30 at the top, and in a view 600 high y = 570 at the bottom.
        if (equalsIgnoringCase(*s, RQToastPositionTop)) return {w / 2, t / 2 + padding};
        if (equalsIgnoringCase(*s, RQToastPositionCenter) || equalsIgnoringCase(*s, "center")) return {w / 2, h / 2};
        if (equalsIgnoringCase(*s, MyCenter)) return {w / 2, h / 2 - 50};
    }
    // Reached by the bottom name, by unknown names and by the empty position.
    return {w / 2, h - t / 2 - padding};
}

UIViewPtr ZOVToast::toastViewForMessage(const UIViewPtr& view, const std::optional<std::string>& message,
                                        const std::optional<std::string>& title, const platform::UIImagePtr& image,
                                        const ZOVRQToastStylePtr& styleGiven) {
    if (!message && !title && !image) return nullptr;
    const ZOVRQToastStyle& style = styleGiven ? *styleGiven : *ZOVRQToastManager::getSharedStyle();
    const Rect bounds = view ? view->bounds() : Rect{};
    const double hp = style.horizontalPadding, vp = style.verticalPadding;

    UIViewPtr wrapper = UIView::create();
    wrapper->autoresizingMask = kFlexibleMargins;
    wrapper->layer()->cornerRadius = style.cornerRadius;
    wrapper->backgroundColor = style.backgroundColor;
    if (style.displayShadow) applyShadow(wrapper->layer(), style);

    Rect imageRect;
    std::shared_ptr<platform::UIImageView> imageView;
    if (image) {
        imageView = platform::UIImageView::create(image);
        imageView->contentMode = platform::ContentMode::ScaleAspectFit;
        imageView->setFrame({hp, vp, style.imageSize.width, style.imageSize.height});
        imageRect = imageView->frame();
    }

    auto makeLabel = [&](const std::string& text, int lines, const platform::Font& font, platform::TextAlignment align,
                         const platform::Color& colour) {
        auto label = platform::UILabel::create();
        label->numberOfLines = lines;
        label->font = font;
        label->textAlignment = align;
        label->lineBreakMode = platform::LineBreakMode::TruncatingTail;
        label->textColor = colour;
        label->backgroundColor = platform::Color::clear();
        label->alpha = 1;
        label->text = text;
        // The labels share the width with the image: in a view of 320 x 480 with both limits at
        // 0.8, an image 80 wide leaves 256 - 80 = 176 across and 384 down.
        const platform::Size limit{bounds.width * style.maxWidthPercentage() - imageRect.width,
                                   bounds.height * style.maxHeightPercentage()};
        platform::Size need = label->sizeThatFits(limit);
        need.width = std::min(need.width, limit.width);
        need.height = std::min(need.height, limit.height);
        label->setFrame({0, 0, need.width, need.height});
        return label;
    };

    Rect titleRect;
    std::shared_ptr<platform::UILabel> titleLabel;
    if (title) {
        titleLabel = makeLabel(*title, style.titleNumberOfLines, style.titleFont, style.titleAlignment, style.titleColor);
        titleRect = {imageRect.x + imageRect.width + hp, vp, titleLabel->frame().width, titleLabel->frame().height};
        titleLabel->setFrame(titleRect);
    }
    Rect messageRect;
    std::shared_ptr<platform::UILabel> messageLabel;
    if (message) {
        messageLabel = makeLabel(*message, style.messageNumberOfLines, style.messageFont, style.messageAlignment,
                                 style.messageColor);
        // Below the title if there is one: with padding 10 and a title 20 high, y is 10 + 20 + 10
        // = 40, without a title just 10.
        messageRect = {imageRect.x + imageRect.width + hp, titleRect.y + titleRect.height + vp,
                       messageLabel->frame().width, messageLabel->frame().height};
        messageLabel->setFrame(messageRect);
    }

    const double longerWidth = std::max(titleRect.width, messageRect.width);
    const double longerX = std::max(titleRect.x, messageRect.x);
    // With padding 10, an image 80 wide and a label 120 wide at x = 100, the labels decide: 100 +
    // 120 + 10 = 230. An image alone gives 80 + 20 = 100.
    const double width = std::max(imageRect.width + 2 * hp, longerX + longerWidth + hp);
    // The lower of the two labels decides, so a toast with a title and no
    // message is not cut above its title's end.
    const double longerY = std::max(titleRect.y + titleRect.height, messageRect.y + messageRect.height);
    const double height = std::max(longerY + vp, imageRect.height + 2 * vp);
    wrapper->setFrame({0, 0, width, height});
    if (titleLabel) wrapper->addSubview(titleLabel);
    if (messageLabel) wrapper->addSubview(messageLabel);
    if (imageView) wrapper->addSubview(imageView);
    return wrapper;
}

void ZOVToast::makeToastActivity(const UIViewPtr& view, const ToastPosition& position) {
    if (!view) return;
    ViewState& state = stateOf(view);
    // One spinner per view: a further call changes nothing, not even the position.
    if (state.spinner) return;
    const ZOVRQToastStyle& style = *ZOVRQToastManager::getSharedStyle();

    platform::UIImagePtr image;
    // The picture is optional, as the ring drawn below does not depend on it. With the error code,
    // a failed file check counts as no file instead of throwing.
    if (platform::BundlePtr main = platform::Bundle::mainBundle()) {
        const std::filesystem::path path = std::filesystem::path(main->bundlePath()) / kSpinnerImagePath;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) image = platform::UIImage::imageWithContentsOfFile(path.string());
    }
    auto spinner = platform::UIImageView::create(image);
    spinner->setFrame({0, 0, 50, 50});
    spinner->layer()->cornerRadius = 50;
    spinner->setCenter(rq_centerPointForPosition(view, position, spinner));
    spinner->backgroundColor = style.backgroundColor;
    spinner->alpha = 0;
    spinner->autoresizingMask = kFlexibleMargins;

    auto circle = platform::CAShapeLayer::create();
    circle->ovalPath = {12, 12, 26, 26};
    circle->lineWidth = 4;
    circle->strokeColor = platform::Color::rgb255(33, 150, 243);
    circle->fillColor = std::nullopt;
    auto start = platform::CAAnimation::basic("strokeStart");
    // The start runs from -1, twice as fast as the end, and so trails it. Halfway through, start
    // is 0 and end 0.5: the arc has only grown. At three quarters they are 0.5 and 0.75, and at
    // the end they meet at 1 and the arc is gone.
    start->fromValue = -1.0;
    start->toValue = 1.0;
    auto end = platform::CAAnimation::basic("strokeEnd");
    end->fromValue = 0.0;
    end->toValue = 1.0;
    auto group = platform::CAAnimation::group({start, end});
    group->duration = 0.75;
    group->repeatCount = platform::kRepeatForever;
    group->fillMode = platform::kFillModeForwards;
    group->removedOnCompletion = false;
    circle->addAnimation(group, kSpinnerAnimationKey);
    spinner->layer()->addSublayer(circle);
    if (style.displayShadow) applyShadow(spinner->layer(), style);

    state.spinner = spinner;
    view->addSubview(spinner);
    UIView::animate(style.fadeDuration, 0, platform::kAnimationOptionCurveEaseOut, [spinner] { spinner->alpha = 1; },
                    nullptr);
}

void ZOVToast::hideToastActivity(const UIViewPtr& view) {
    if (!view) return;
    ViewState& state = stateOf(view);
    if (!state.spinner) return;
    UIViewPtr spinner = state.spinner;
    std::weak_ptr<UIView> weakView = view;
    UIView::animate(
        ZOVRQToastManager::getSharedStyle()->fadeDuration, 0,
        platform::kAnimationOptionCurveEaseIn | platform::kAnimationOptionBeginFromCurrentState,
        [spinner] { spinner->alpha = 0; },
        [weakView, spinner](bool) {
            spinner->removeFromSuperview();
            if (UIViewPtr v = weakView.lock()) {
                ViewState& s = stateOf(v);
                // A second hide during the fade runs this block again; by then a new spinner may
                // be registered, which must not be forgotten.
                if (s.spinner == spinner) s.spinner.reset();
            }
        });
}

UIViewPtr ZOVToast::activeToast(const UIViewPtr& view) { return view ? stateOf(view).active : nullptr; }

std::deque<UIViewPtr> ZOVToast::rq_toastQueue(const UIViewPtr& view) {
    return view ? stateOf(view).queue : std::deque<UIViewPtr>{};
}

UIViewPtr ZOVToast::activityView(const UIViewPtr& view) { return view ? stateOf(view).spinner : nullptr; }

platform::TimerPtr ZOVToast::toastTimer(const UIViewPtr& toast) { return toast ? infoOf(toast).timer : nullptr; }
