/*
 * Models layers, views, buttons, timers, view controllers and notifications as plain objects in
 * memory. In the trees a parent owns its children and a child points back weakly; adding a child
 * first takes it from its old parent. Views pass their frame and nesting on to their layers.
 * Animation completions, timer callbacks and the completions of presenting and dismissing go
 * through the main dispatch queue, whereas animation blocks, button actions and notification
 * handlers run at once on the calling thread.
 */
#include "platform/UIKit.h"

#include <algorithm>
#include <chrono>

#include "platform/Dispatch.h"
#include "platform/Screen.h"
#include "platform/Text.h"

namespace platform {
namespace {

Clock::Duration seconds(double s) {
    // Written as a negated test so that NaN gives zero too, like negative values.
    if (!(s > 0)) return Clock::Duration::zero();
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(s));
}

}  // namespace

// ---------------------------------------------------------------- layers

void CALayer::addSublayer(const CALayerPtr& layer) {
    if (!layer || layer.get() == this) return;
    // Leaving the old parent first keeps the layer in one list only; adding it again to the same
    // parent moves it to the end.
    layer->removeFromSuperlayer();
    sublayers_.push_back(layer);
    layer->superlayer_ = weak_from_this();
}

void CALayer::removeFromSuperlayer() {
    CALayerPtr parent = superlayer_.lock();
    superlayer_.reset();
    if (!parent) return;
    auto& list = parent->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const CALayerPtr& l) { return l.get() == this; }),
               list.end());
}

// Looks at direct children only, not deeper in the tree.
bool CALayer::hasSublayer(const CALayer* layer) const {
    return std::any_of(sublayers_.begin(), sublayers_.end(), [layer](const CALayerPtr& l) { return l.get() == layer; });
}

void CALayer::addAnimation(const CAAnimationPtr& animation, const std::string& key) {
    if (!animation) return;
    // An animation already stored under the key is replaced.
    animations_[key] = animation;
}

CAAnimationPtr CALayer::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : animations_) keys.push_back(k);
    return keys;
}

namespace {
std::mutex gTransactionMutex;
// A stack of durations, one per open transaction, with the innermost at the back.
std::vector<double> gOpenTransactions;
double gLastCommittedDuration = 0;
int gCommitCount = 0;
}  // namespace

void CATransaction::begin() {
    std::lock_guard<std::mutex> lock(gTransactionMutex);
    // Holds until setAnimationDuration() replaces it for this transaction.
    gOpenTransactions.push_back(0.25);
}

void CATransaction::setAnimationDuration(double s) {
    std::lock_guard<std::mutex> lock(gTransactionMutex);
    if (!gOpenTransactions.empty()) gOpenTransactions.back() = s;
}

void CATransaction::commit() {
    std::lock_guard<std::mutex> lock(gTransactionMutex);
    // A commit without a matching begin is ignored and not counted. With an outer transaction set
    // to 1 and an untouched inner one, the first commit records 0.25 and the second records 1.
    if (gOpenTransactions.empty()) return;
    gLastCommittedDuration = gOpenTransactions.back();
    gOpenTransactions.pop_back();
    ++gCommitCount;
}

double CATransaction::lastCommittedDuration() {
    std::lock_guard<std::mutex> lock(gTransactionMutex);
    return gLastCommittedDuration;
}

int CATransaction::commitCount() {
    std::lock_guard<std::mutex> lock(gTransactionMutex);
    return gCommitCount;
}

// ----------------------------------------------------------------- views

UIView::UIView(Rect frame) : frame_(frame), layer_(CALayer::create()) { layer_->frame = frame; }

void UIView::setFrame(const Rect& frame) {
    frame_ = frame;
    layer_->frame = frame;
}

// Keeps the size and moves the origin: a 40 x 20 view centred on (100, 50) gets the origin (80,
// 40).
void UIView::setCenter(Point c) { setFrame({c.x - frame_.width / 2, c.y - frame_.height / 2, frame_.width, frame_.height}); }

void UIView::addSubview(const UIViewPtr& view) {
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    subviews_.push_back(view);
    view->superview_ = weak_from_this();
    // Must follow removeFromSuperview(), which also detaches the layer.
    layer_->addSublayer(view->layer_);
}

void UIView::removeFromSuperview() {
    UIViewPtr parent = superview_.lock();
    superview_.reset();
    layer_->removeFromSuperlayer();
    if (!parent) return;
    auto& list = parent->subviews_;
    // Keep this view alive until it is out of the list.
    const UIViewPtr self = shared_from_this();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
}

void UIView::addGestureRecognizer(const UIGestureRecognizerPtr& recognizer) {
    if (!recognizer) return;
    // The view owns the recognizer, so the way back is weak; two owning pointers would keep both
    // alive for good.
    recognizer->view_ = weak_from_this();
    recognizers_.push_back(recognizer);
}

std::shared_ptr<void> UIView::associatedObject(const std::string& key) const {
    auto it = associated_.find(key);
    return it == associated_.end() ? nullptr : it->second;
}

void UIView::setAssociatedObject(const std::string& key, std::shared_ptr<void> object) {
    // Storing null removes the key, so lookups treat a cleared entry like one that was never set.
    if (object) {
        associated_[key] = std::move(object);
    } else {
        associated_.erase(key);
    }
}

namespace {
std::mutex gAnimationMutex;
std::vector<ViewAnimationRecord> gAnimationRecords;
}  // namespace

void UIView::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                     std::function<void(bool)> completion) {
    {
        // The lock ends before the blocks run, because an animation block may call animate()
        // itself and std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(gAnimationMutex);
        gAnimationRecords.push_back({duration, delay, options});
    }
    // The block runs right away, so its changes are in place before animate() returns; only the
    // completion waits. A delay of 0.1 and a duration of 0.3 run it after 0.4 seconds, with true
    // as its argument.
    if (animations) animations();
    if (completion) {
        DispatchQueue::main()->asyncAfter(seconds(delay + duration),
                                          [completion = std::move(completion)] { completion(true); });
    }
}

std::vector<ViewAnimationRecord> UIView::animationRecords() {
    std::lock_guard<std::mutex> lock(gAnimationMutex);
    return gAnimationRecords;
}

void UIView::clearAnimationRecords() {
    std::lock_guard<std::mutex> lock(gAnimationMutex);
    gAnimationRecords.clear();
}

Size UILabel::sizeThatFits(Size limit) const {
    const double charWidth = font.pointSize * (font.bold ? 0.6 : 0.55);
    const double lineHeight = font.pointSize * 1.2;
    const std::size_t chars = utf16Length(text);
    if (chars == 0 || charWidth <= 0 || limit.width <= 0 || limit.height <= 0) return {0, 0};
    // At least one character per line, even in a very narrow limit, which also keeps the next
    // division away from zero.
    const double perLine = std::max(1.0, std::floor(limit.width / charWidth));
    double lines = std::ceil(static_cast<double>(chars) / perLine);
    if (numberOfLines > 0) lines = std::min(lines, static_cast<double>(numberOfLines));
    // One line is always kept, even if the limit is lower than a line; the height is then cut to
    // the limit below.
    lines = std::min(lines, std::max(1.0, std::floor(limit.height / lineHeight)));
    const double width = std::min(limit.width, std::min(static_cast<double>(chars), perLine) * charWidth);
    const double height = std::min(limit.height, lines * lineHeight);
    return {width, height};
}

void UIButton::addTarget(unsigned events, std::function<void()> action) {
    if (action) actions_.emplace_back(events, std::move(action));
}

void UIButton::sendActions(unsigned events) {
    // A copy: an action may close the screen that owns the button.
    const auto actions = actions_;
    for (const auto& [mask, action] : actions)
        if ((mask & events) != 0) action();
}

std::size_t UIButton::actionCount(unsigned events) const {
    return static_cast<std::size_t>(
        std::count_if(actions_.begin(), actions_.end(), [events](const auto& a) { return (a.first & events) != 0; }));
}

// ------------------------------------------------------------------ timers

Timer::Timer(double interval, std::function<void(const TimerPtr&)> fire, std::string mode)
    : interval_(interval), fire_(std::move(fire)), mode_(std::move(mode)), clock_(processClock()) {}

Timer::~Timer() {
    // An id other than 0 stands for a clock call that has not been marked as done; fired() sets it
    // back to 0.
    if (ClockPtr clock = clock_.lock(); clock && clockId_ != 0) clock->cancel(clockId_);
}

TimerPtr Timer::scheduledTimer(double interval, std::function<void(const TimerPtr&)> fire, std::string mode) {
    TimerPtr timer(new Timer(interval, std::move(fire), std::move(mode)));
    // The run loop keeps the timer: the clock's call holds it until it fires.
    const ClockPtr clock = timer->clock_.lock();
    const Clock::TimerId id = clock->callAfter(seconds(interval), [timer] {
        // The clock's call only queues fired(), so the callback runs on the main queue. An
        // invalidate() that comes between the two steps still prevents it, since fired() checks
        // valid_ again.
        DispatchQueue::main()->async([timer] { timer->fired(); });
    });
    std::lock_guard<std::mutex> lock(timer->mutex_);
    timer->clockId_ = id;
    return timer;
}

bool Timer::isValid() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return valid_;
}

void Timer::invalidate() {
    Clock::TimerId id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!valid_) return;
        valid_ = false;
        id = clockId_;
        // Releases whatever the callback captured, even while others still hold the timer.
        fire_ = nullptr;
    }
    // The id was copied under the lock so that the clock is called without holding the timer's
    // mutex.
    if (ClockPtr clock = clock_.lock(); clock && id != 0) clock->cancel(id);
}

void Timer::fired() {
    std::function<void(const TimerPtr&)> fire;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!valid_) return;
        // A timer fires once. It is already invalid when the callback runs, so invalidate() from
        // inside it does nothing.
        valid_ = false;
        // Moved out to be called without the lock, because the callback receives this timer and
        // may call isValid() or invalidate(), which take the same mutex.
        fire = std::move(fire_);
        clockId_ = 0;
    }
    if (fire) fire(shared_from_this());
}

// -------------------------------------------------------- view controllers

const UIViewPtr& UIViewController::view() {
    if (!view_) {
        const Size screen = Screen::mainBounds();
        // view_ is set before viewDidLoad(), so an override that calls view() gets this view
        // instead of starting the loading again.
        view_ = UIView::create({0, 0, screen.width, screen.height});
        viewDidLoad();
    }
    return view_;
}

void UIViewController::addChildViewController(const UIViewControllerPtr& child) {
    if (!child || child.get() == this) return;
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void UIViewController::removeFromParentViewController() {
    UIViewControllerPtr parent = parent_.lock();
    parent_.reset();
    if (!parent) return;
    // Keeps the controller alive while its entry leaves the parent's list, which may be its last
    // owner.
    const UIViewControllerPtr self = shared_from_this();
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // Starts at the parent, so a navigation controller does not find itself, and the nearest one
    // up the chain wins.
    for (UIViewControllerPtr p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(p)) return nav;
    return nullptr;
}

void UIViewController::presentViewController(const UIViewControllerPtr& controller, bool /*animated*/,
                                             std::function<void()> completion) {
    // While something is presented, a further request is dropped together with its completion.
    if (!controller || presented_) return;
    presented_ = controller;
    controller->presenting_ = weak_from_this();
    if (completion) DispatchQueue::main()->async(std::move(completion));
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    // Counts every call, even when there is nothing to dismiss; the completion is queued in that
    // case as well.
    ++dismissCount_;
    lastDismissAnimated_ = animated;
    // A controller that presents another one dismisses that one and stays itself. Only without one
    // does it ask its own presenter to let it go.
    if (presented_) {
        presented_->presenting_.reset();
        presented_.reset();
    } else if (UIViewControllerPtr presenter = presenting_.lock()) {
        presenting_.reset();
        // This may release the last owner of this controller. What follows uses only the
        // parameter, so no members should be touched after this point.
        presenter->presented_.reset();
    }
    if (completion) DispatchQueue::main()->async(std::move(completion));
}

std::shared_ptr<UINavigationController> UINavigationController::create(const UIViewControllerPtr& root) {
    auto nav = std::shared_ptr<UINavigationController>(new UINavigationController());
    // As a child of the new controller, the root finds it through navigationController().
    if (root) nav->addChildViewController(root);
    return nav;
}

void UIImagePickerController::choose(const UIImagePtr& image) {
    // The delegate is held weakly, so a choice made after it is gone has no effect. The picker
    // does not dismiss itself here.
    if (auto d = delegate.lock()) {
        auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
        d->imagePickerControllerDidFinishPickingMedia(self, PickedMediaInfo{image, nullptr});
    }
}

void UIImagePickerController::cancel() {
    if (auto d = delegate.lock())
        d->imagePickerControllerDidCancel(std::static_pointer_cast<UIImagePickerController>(shared_from_this()));
}

// ----------------------------------------------------------- notifications

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* owner, const std::string& name, std::function<void()> handler) {
    if (!handler) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The owner is only a key for removeObserver() and is not kept alive, so it should unregister
    // before it goes away. The shared handler lets post() hold on to it without copying the
    // function.
    entries_.push_back({owner, name, std::make_shared<std::function<void()>>(std::move(handler))});
}

void NotificationCenter::removeObserver(const void* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removes the owner's entries under all names at once.
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [owner](const Entry& e) { return e.owner == owner; }),
        entries_.end());
}

void NotificationCenter::post(const std::string& name) {
    std::vector<std::shared_ptr<std::function<void()>>> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : entries_)
            if (e.name == name) handlers.push_back(e.handler);
    }
    // Called after the lock is released, in the order of registration, so a handler may add or
    // remove observers or post again. One that is removed during this loop still runs this time,
    // as the local list shares its ownership.
    for (const auto& h : handlers) (*h)();
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; }));
}

}  // namespace platform
