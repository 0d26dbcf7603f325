#pragma once

// Short messages (toasts) and a spinning activity indicator on any view.
// ZOVToast holds the operations on a view, ZOVRQToastStyle the look of a
// toast and ZOVRQToastManager the defaults every view shares.
//
// The gate HasHidden lets the message-making operations (makeToast) show
// one toast at a time: while a toast made by them is on screen they do
// nothing; showToast ignores the gate and queues behind the active toast.
// Everything here runs on the main queue.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/UIKit.h"

extern const char* const RQToastPositionTop;
extern const char* const RQToastPositionCenter;
extern const char* const RQToastPositionBottom;
extern const char* const MyCenter;
// 1 while no toast made by makeToast is on screen, 0 while one is.
extern std::int32_t HasHidden;

// A position: a name (compared ignoring case) or a point. The empty state
// stands for a value of another kind.
using ToastPosition = std::variant<std::monostate, std::string, platform::Point>;

class ZOVRQToastStyle;
using ZOVRQToastStylePtr = std::shared_ptr<ZOVRQToastStyle>;

class ZOVRQToastStyle {
public:
    static ZOVRQToastStylePtr createWithDefaultStyle() { return ZOVRQToastStylePtr(new ZOVRQToastStyle()); }

    platform::Color backgroundColor = platform::Color::black(0.8);
    platform::Color titleColor = platform::Color::white();
    platform::Color messageColor = platform::Color::white();
    double horizontalPadding = 10;
    double verticalPadding = 10;
    double cornerRadius = 10;
    platform::Font titleFont = platform::Font::boldSystemFont(16);
    platform::Font messageFont = platform::Font::systemFont(16);
    platform::TextAlignment titleAlignment = platform::TextAlignment::Left;
    platform::TextAlignment messageAlignment = platform::TextAlignment::Left;
    int titleNumberOfLines = 0;
    int messageNumberOfLines = 0;
    bool displayShadow = false;
    std::optional<platform::Color> shadowColor;
    double shadowOpacity = 0.8;
    double shadowRadius = 6;
    platform::Size shadowOffset{4, 4};
    platform::Size imageSize{80, 80};
    platform::Size activitySize{100, 100};  // kept; the spinner does not use it
    double fadeDuration = 0.2;

    double maxWidthPercentage() const { return maxWidthPercentage_; }
    double maxHeightPercentage() const { return maxHeightPercentage_; }
    // Kept within [0, 1].
    void setMaxWidthPercentage(double v) { maxWidthPercentage_ = clampPercentage(v); }
    void setMaxHeightPercentage(double v) { maxHeightPercentage_ = clampPercentage(v); }

private:
    ZOVRQToastStyle() = default;
    static double clampPercentage(double v) { return v > 1 ? 1 : (v > 0 ? v : 0); }
    double maxWidthPercentage_ = 0.8;
    double maxHeightPercentage_ = 0.8;
};

class ZOVRQToastManager {
public:
    static ZOVRQToastManager& sharedManager();

    static ZOVRQToastStylePtr getSharedStyle() { return sharedManager().sharedStyle_; }
    static void setSharedStyle(ZOVRQToastStylePtr style) {
        if (style) sharedManager().sharedStyle_ = std::move(style);
    }
    static bool isTapToDismissEnabled() { return sharedManager().tapToDismissEnabled_; }
    static void setTapToDismissEnabled(bool enabled) { sharedManager().tapToDismissEnabled_ = enabled; }
    static bool isQueueEnabled() { return sharedManager().queueEnabled_; }
    static void setQueueEnabled(bool enabled) { sharedManager().queueEnabled_ = enabled; }
    static double defaultDuration() { return sharedManager().defaultDuration_; }
    static void setDefaultDuration(double seconds) { sharedManager().defaultDuration_ = seconds; }
    static ToastPosition defaultPosition() { return sharedManager().defaultPosition_; }
    // Only a name or a point is taken; anything else is ignored.
    static void setDefaultPosition(const ToastPosition& position) {
        if (!std::holds_alternative<std::monostate>(position)) sharedManager().defaultPosition_ = position;
    }
    // Back to the defaults (for tests).
    static void reset();

private:
    ZOVRQToastManager();
    ZOVRQToastStylePtr sharedStyle_;
    bool tapToDismissEnabled_ = true;
    bool queueEnabled_ = true;
    double defaultDuration_ = 3.0;
    ToastPosition defaultPosition_ = std::string(RQToastPositionBottom);
};

// The operations on a view (the toast category of UIView).
class ZOVToast {
public:
    ZOVToast() = delete;
    using Completion = std::function<void(bool didTap)>;

    static void makeToast(const platform::UIViewPtr& view, const std::optional<std::string>& message);
    static void makeToast(const platform::UIViewPtr& view, const std::optional<std::string>& message, double duration,
                          const ToastPosition& position);
    static void makeToast(const platform::UIViewPtr& view, const std::optional<std::string>& message, double duration,
                          const ToastPosition& position, const ZOVRQToastStylePtr& style);
    static void makeToast(const platform::UIViewPtr& view, const std::optional<std::string>& message, double duration,
                          const ToastPosition& position, const std::optional<std::string>& title,
                          const platform::UIImagePtr& image, const ZOVRQToastStylePtr& style, Completion completion);

    static void showToast(const platform::UIViewPtr& view, const platform::UIViewPtr& toast);
    static void showToast(const platform::UIViewPtr& view, const platform::UIViewPtr& toast, double duration,
                          const ToastPosition& position, Completion completion);

    // A toast view; nothing when message, title and image are all missing.
    static platform::UIViewPtr toastViewForMessage(const platform::UIViewPtr& view,
                                                   const std::optional<std::string>& message,
                                                   const std::optional<std::string>& title,
                                                   const platform::UIImagePtr& image, const ZOVRQToastStylePtr& style);

    static void makeToastActivity(const platform::UIViewPtr& view, const ToastPosition& position);
    static void hideToastActivity(const platform::UIViewPtr& view);

    // Internal steps, public for the screens and tests.
    static void rq_showToast(const platform::UIViewPtr& view, const platform::UIViewPtr& toast, double duration,
                             const ToastPosition& position);
    static void rq_hideToast(const platform::UIViewPtr& view, const platform::UIViewPtr& toast);
    static void rq_hideToast(const platform::UIViewPtr& view, const platform::UIViewPtr& toast, bool fromTap);
    static void rq_handleToastTapped(const platform::UIViewPtr& view, const platform::UIViewPtr& toast);
    static platform::Point rq_centerPointForPosition(const platform::UIViewPtr& view, const ToastPosition& position,
                                                     const platform::UIViewPtr& toast);

    // Per-view state, for tests.
    static platform::UIViewPtr activeToast(const platform::UIViewPtr& view);
    static std::deque<platform::UIViewPtr> rq_toastQueue(const platform::UIViewPtr& view);
    static platform::UIViewPtr activityView(const platform::UIViewPtr& view);
    static platform::TimerPtr toastTimer(const platform::UIViewPtr& toast);

    static constexpr const char* kSpinnerImagePath = "QuorvelBundle.bundle/zov_scan_circle.png";
    static constexpr const char* kSpinnerAnimationKey = "ZOVToastActivityAnimation";
};
