#pragma once

// The user-interface objects the scanning screens and the toasts build on:
// colours, fonts, layers, animations, views, labels, image views, buttons,
// gesture recognisers, timers, view controllers and notifications. There is
// no display on this platform: every object keeps what is set on it, and
// tests read that back. Everything here belongs to the main queue; work that
// arrives elsewhere is handed to the main queue first.
//
// Timed behaviour (view animations, timers) runs on the process clock and
// completes on the main queue, so tests drive it with a virtual clock and
// drain the main queue by hand.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Clock.h"
#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    // Components given out of 255.
    static Color rgb255(double r, double g, double b, double alpha = 1) { return {r / 255, g / 255, b / 255, alpha}; }
    bool operator==(const Color&) const = default;
};

struct Font {
    std::string name;
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size) { return {".SFUI-Regular", size, false}; }
    static Font boldSystemFont(double size) { return {".SFUI-Semibold", size, true}; }
    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };
enum class LineBreakMode { WordWrap = 0, CharWrap = 1, Clip = 2, TruncatingHead = 3, TruncatingTail = 4 };

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// ---------------------------------------------------------------- layers

enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

inline constexpr const char* kFillModeRemoved = "removed";
inline constexpr const char* kFillModeForwards = "forwards";

// A value an animation runs between.
using AnimationValue = std::variant<std::monostate, double, Point, Rect>;

class CAAnimation;
using CAAnimationPtr = std::shared_ptr<CAAnimation>;

// A basic animation (key path, from and to values) or, with sub-animations,
// an animation group.
class CAAnimation {
public:
    static CAAnimationPtr basic(std::string keyPath) {
        auto a = std::make_shared<CAAnimation>();
        a->keyPath = std::move(keyPath);
        return a;
    }
    static CAAnimationPtr group(std::vector<CAAnimationPtr> animations) {
        auto a = std::make_shared<CAAnimation>();
        a->animations = std::move(animations);
        return a;
    }
    bool isGroup() const { return !animations.empty(); }

    std::string keyPath;
    AnimationValue fromValue;
    AnimationValue toValue;
    double duration = 0;
    float repeatCount = 0;  // infinity: without end
    bool autoreverses = false;
    std::string fillMode = kFillModeRemoved;
    bool removedOnCompletion = true;
    TimingFunction timing = TimingFunction::Default;
    std::vector<CAAnimationPtr> animations;
};

inline constexpr float kRepeatForever = std::numeric_limits<float>::infinity();

class CALayer;
using CALayerPtr = std::shared_ptr<CALayer>;

class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    static CALayerPtr create() { return std::shared_ptr<CALayer>(new CALayer()); }
    virtual ~CALayer() = default;

    Rect frame;
    std::optional<Color> backgroundColor;
    double cornerRadius = 0;
    bool masksToBounds = false;
    float opacity = 1;
    std::optional<Color> shadowColor;
    double shadowOpacity = 0;
    double shadowRadius = 3;
    Size shadowOffset{0, -3};

    void addSublayer(const CALayerPtr& layer);
    void removeFromSuperlayer();
    const std::vector<CALayerPtr>& sublayers() const { return sublayers_; }
    CALayerPtr superlayer() const { return superlayer_.lock(); }
    bool hasSublayer(const CALayer* layer) const;

    void addAnimation(const CAAnimationPtr& animation, const std::string& key);
    CAAnimationPtr animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAllAnimations() { animations_.clear(); }

protected:
    CALayer() = default;

private:
    std::vector<CALayerPtr> sublayers_;
    std::weak_ptr<CALayer> superlayer_;
    std::map<std::string, CAAnimationPtr> animations_;
};

class CATextLayer final : public CALayer {
public:
    static std::shared_ptr<CATextLayer> create() { return std::shared_ptr<CATextLayer>(new CATextLayer()); }
    std::string string;
    std::string fontName;
    double fontSize = 36;
    std::string alignmentMode = "natural";
    bool wrapped = false;
    double contentsScale = 1;
    std::optional<Color> foregroundColor;

private:
    CATextLayer() = default;
};

// A layer that draws a path; the only paths used here are ellipses inside a
// rectangle.
class CAShapeLayer final : public CALayer {
public:
    static std::shared_ptr<CAShapeLayer> create() { return std::shared_ptr<CAShapeLayer>(new CAShapeLayer()); }
    Rect ovalPath;
    double lineWidth = 1;
    std::optional<Color> strokeColor;
    std::optional<Color> fillColor = Color::black();
    double strokeStart = 0;
    double strokeEnd = 1;

private:
    CAShapeLayer() = default;
};

// Groups of implicit layer changes: records the duration set on the
// innermost open transaction and counts commits.
class CATransaction {
public:
    static void begin();
    static void setAnimationDuration(double seconds);
    static void commit();
    static double lastCommittedDuration();
    static int commitCount();
};

// ----------------------------------------------------------------- views

class UIView;
using UIViewPtr = std::shared_ptr<UIView>;
class UIGestureRecognizer;
using UIGestureRecognizerPtr = std::shared_ptr<UIGestureRecognizer>;

enum AutoresizingMask : unsigned {
    kAutoresizingNone = 0,
    kAutoresizingFlexibleLeftMargin = 1 << 0,
    kAutoresizingFlexibleWidth = 1 << 1,
    kAutoresizingFlexibleRightMargin = 1 << 2,
    kAutoresizingFlexibleTopMargin = 1 << 3,
    kAutoresizingFlexibleHeight = 1 << 4,
    kAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum AnimationOptions : unsigned {
    kAnimationOptionAllowUserInteraction = 1 << 1,
    kAnimationOptionBeginFromCurrentState = 1 << 2,
    kAnimationOptionCurveEaseIn = 1 << 16,
    kAnimationOptionCurveEaseOut = 2 << 16,
};

// One call of UIView::animate, as recorded.
struct ViewAnimationRecord {
    double duration = 0;
    double delay = 0;
    unsigned options = 0;
};

class UIView : public std::enable_shared_from_this<UIView> {
public:
    static UIViewPtr create(Rect frame = {}) { return UIViewPtr(new UIView(frame)); }
    virtual ~UIView() = default;

    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }
    Point center() const { return {frame_.x + frame_.width / 2, frame_.y + frame_.height / 2}; }
    void setCenter(Point c);

    const CALayerPtr& layer() const { return layer_; }

    std::optional<Color> backgroundColor;
    double alpha = 1;
    bool userInteractionEnabled = true;
    bool exclusiveTouch = false;
    unsigned autoresizingMask = kAutoresizingNone;
    bool clipsToBounds() const { return layer_->masksToBounds; }
    void setClipsToBounds(bool clip) { layer_->masksToBounds = clip; }

    void addSubview(const UIViewPtr& view);
    void removeFromSuperview();
    const std::vector<UIViewPtr>& subviews() const { return subviews_; }
    UIViewPtr superview() const { return superview_.lock(); }

    void addGestureRecognizer(const UIGestureRecognizerPtr& recognizer);
    const std::vector<UIGestureRecognizerPtr>& gestureRecognizers() const { return recognizers_; }

    // Objects other code attaches to the view, by key (they live as long as
    // the view or until replaced).
    std::shared_ptr<void> associatedObject(const std::string& key) const;
    void setAssociatedObject(const std::string& key, std::shared_ptr<void> object);

    // Runs `animations` at once (the end state is what is recorded) and calls
    // `completion` with true on the main queue when `delay + duration` have
    // passed on the process clock.
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                        std::function<void(bool)> completion);
    static std::vector<ViewAnimationRecord> animationRecords();
    static void clearAnimationRecords();

protected:
    explicit UIView(Rect frame);

private:
    Rect frame_;
    CALayerPtr layer_;
    std::vector<UIViewPtr> subviews_;
    std::weak_ptr<UIView> superview_;
    std::vector<UIGestureRecognizerPtr> recognizers_;
    std::map<std::string, std::shared_ptr<void>> associated_;
};

class UILabel final : public UIView {
public:
    static std::shared_ptr<UILabel> create(Rect frame = {}) { return std::shared_ptr<UILabel>(new UILabel(frame)); }

    std::string text;
    Font font = Font::systemFont(17);
    std::optional<Color> textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    int numberOfLines = 1;  // 0: as many as needed
    LineBreakMode lineBreakMode = LineBreakMode::TruncatingTail;

    // The size the text needs within `limit`, never more than the limit. The
    // glyphs are taken at a fixed width per character (0.55 of the point
    // size, bold 0.6) and lines at 1.2 times the point size, with lines
    // broken where a line is full.
    Size sizeThatFits(Size limit) const;

private:
    explicit UILabel(Rect frame) : UIView(frame) {}
};

enum class ContentMode { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4 };

class UIImageView final : public UIView {
public:
    static std::shared_ptr<UIImageView> create(UIImagePtr image = nullptr) {
        auto v = std::shared_ptr<UIImageView>(new UIImageView());
        v->image = std::move(image);
        return v;
    }
    UIImagePtr image;
    ContentMode contentMode = ContentMode::ScaleToFill;

private:
    UIImageView() : UIView({}) {}
};

enum class ButtonType { Custom = 0, System = 1 };
enum ControlEvents : unsigned { kControlEventTouchUpInside = 1 << 6 };
enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };

class UIButton final : public UIView {
public:
    static std::shared_ptr<UIButton> create(ButtonType type) {
        return std::shared_ptr<UIButton>(new UIButton(type));
    }
    ButtonType buttonType() const { return type_; }

    std::string title;
    std::optional<Color> titleColor;
    Font titleFont = Font::systemFont(15);
    UIImagePtr image;
    ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::Center;
    EdgeInsets titleEdgeInsets;

    void addTarget(unsigned events, std::function<void()> action);
    // Runs the actions registered for any of the events (as a touch does).
    void sendActions(unsigned events);
    std::size_t actionCount(unsigned events) const;

private:
    explicit UIButton(ButtonType type) : UIView({}), type_(type) {}
    ButtonType type_;
    std::vector<std::pair<unsigned, std::function<void()>>> actions_;
};

// ------------------------------------------------------ gesture recognisers

enum class GestureState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };

class UIGestureRecognizer {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;
    virtual ~UIGestureRecognizer() = default;

    GestureState state = GestureState::Possible;
    UIViewPtr view() const { return view_.lock(); }
    // Runs the action, as the system does on each state change.
    void sendAction() {
        if (action_) action_(*this);
    }

protected:
    explicit UIGestureRecognizer(Action action) : action_(std::move(action)) {}

private:
    friend class UIView;
    Action action_;
    std::weak_ptr<UIView> view_;
};

class UIPinchGestureRecognizer final : public UIGestureRecognizer {
public:
    static std::shared_ptr<UIPinchGestureRecognizer> create(Action action) {
        return std::shared_ptr<UIPinchGestureRecognizer>(new UIPinchGestureRecognizer(std::move(action)));
    }
    double scale = 1;

private:
    using UIGestureRecognizer::UIGestureRecognizer;
};

class UITapGestureRecognizer final : public UIGestureRecognizer {
public:
    static std::shared_ptr<UITapGestureRecognizer> create(Action action) {
        return std::shared_ptr<UITapGestureRecognizer>(new UITapGestureRecognizer(std::move(action)));
    }

private:
    using UIGestureRecognizer::UIGestureRecognizer;
};

// ------------------------------------------------------------------ timers

class Timer;
using TimerPtr = std::shared_ptr<Timer>;

inline constexpr const char* kRunLoopCommonModes = "kCFRunLoopCommonModes";

// A timer of the main run loop: fires on the main queue when its interval
// has passed on the process clock.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    // Made and scheduled at once; the run loop keeps it until it fires (once)
    // or is invalidated.
    static TimerPtr scheduledTimer(double interval, std::function<void(const TimerPtr&)> fire,
                                   std::string mode = kRunLoopCommonModes);
    ~Timer();

    double timeInterval() const { return interval_; }
    const std::string& mode() const { return mode_; }
    bool isValid() const;
    void invalidate();

private:
    Timer(double interval, std::function<void(const TimerPtr&)> fire, std::string mode);
    void fired();

    double interval_;
    std::function<void(const TimerPtr&)> fire_;
    std::string mode_;
    mutable std::mutex mutex_;
    bool valid_ = true;
    Clock::TimerId clockId_ = 0;
    // Weak: the clock's pending call holds the timer.
    std::weak_ptr<Clock> clock_;
};

// -------------------------------------------------------- view controllers

class UIViewController;
using UIViewControllerPtr = std::shared_ptr<UIViewController>;
class UINavigationController;

class UIViewController : public std::enable_shared_from_this<UIViewController> {
public:
    virtual ~UIViewController() = default;

    // The view, made (with the main screen's bounds) and loaded on first use.
    const UIViewPtr& view();
    bool isViewLoaded() const { return view_ != nullptr; }

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    UIViewControllerPtr parentViewController() const { return parent_.lock(); }
    const std::vector<UIViewControllerPtr>& childViewControllers() const { return children_; }
    void addChildViewController(const UIViewControllerPtr& child);
    void removeFromParentViewController();
    // The navigation controller this one lies in, if any.
    std::shared_ptr<UINavigationController> navigationController() const;

    // Presents modally; the completion runs on the main queue.
    void presentViewController(const UIViewControllerPtr& controller, bool animated, std::function<void()> completion);
    // Dismisses what this controller presents, or else this controller from
    // its presenter. The completion runs on the main queue.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion);
    UIViewControllerPtr presentedViewController() const { return presented_; }
    UIViewControllerPtr presentingViewController() const { return presenting_.lock(); }
    int dismissCount() const { return dismissCount_; }
    bool lastDismissAnimated() const { return lastDismissAnimated_; }

    // The back button title shown to screens pushed above this one.
    std::string backBarButtonTitle;
    int modalPresentationStyle = 0;

protected:
    UIViewController() = default;

private:
    UIViewPtr view_;
    std::weak_ptr<UIViewController> parent_;
    std::vector<UIViewControllerPtr> children_;
    UIViewControllerPtr presented_;
    std::weak_ptr<UIViewController> presenting_;
    int dismissCount_ = 0;
    bool lastDismissAnimated_ = false;
};

class UINavigationController final : public UIViewController {
public:
    static std::shared_ptr<UINavigationController> create(const UIViewControllerPtr& root);
    bool navigationBarHidden = false;
    std::optional<Color> navigationBarTintColor;
};

// What a photo-library pick hands back.
struct PickedMediaInfo {
    UIImagePtr originalImage;  // UIImagePickerControllerOriginalImage
    UIImagePtr editedImage;
};

class UIImagePickerController;

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMedia(const std::shared_ptr<UIImagePickerController>& picker,
                                                            const PickedMediaInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>& picker) = 0;
};

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

class UIImagePickerController final : public UIViewController {
public:
    static std::shared_ptr<UIImagePickerController> create() {
        return std::shared_ptr<UIImagePickerController>(new UIImagePickerController());
    }
    std::weak_ptr<UIImagePickerControllerDelegate> delegate;
    bool allowsEditing = false;
    ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;

    // What the person does in the picker (tests and hosts call these).
    void choose(const UIImagePtr& image);
    void cancel();

private:
    UIImagePickerController() = default;
};

// ----------------------------------------------------------- notifications

inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";

// Observers are called on the posting thread, in the order they were added.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();
    void addObserver(const void* owner, const std::string& name, std::function<void()> handler);
    void removeObserver(const void* owner);
    void post(const std::string& name);
    std::size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        const void* owner;
        std::string name;
        std::shared_ptr<std::function<void()>> handler;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace platform
