/*
 * Checks the toast code against a fake platform: style limits, positions, layout, the gate of
 * makeToast, the queue of showToast, taps and the activity spinner. Tests that touch shared state
 * first create a ScanEnvironment, which installs a virtual clock, resets the toast manager and
 * sets the global HasHidden to 1, so one test's settings do not leak into the next. Toasts are
 * then driven by pump, which advances that clock in 10 ms steps and drains the main queue, so
 * fades and timers run without real waiting. Expected times therefore add up from the 0.2 s fades
 * and the given durations.
 */
#include "scan/ZOVToast.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "ScanTestUtil.h"

namespace scan_toast_test {

namespace {

using platform::Point;
using platform::Rect;
using platform::UIView;
using scantest::pump;
using scantest::ScanEnvironment;

// The expected numbers in the tests below derive from this size: the centre is (200, 400), and 80
// % of the width is 320.
platform::UIViewPtr host() { return UIView::create({0, 0, 400, 800}); }

// Percentages are clamped to the range 0 to 1 rather than rejected: 1.5 becomes 1 and -1 becomes
// 0, while 0.5 is kept as it is.
TEST(ToastStyle, DefaultsAndClampedPercentages) {
    auto style = ZOVRQToastStyle::createWithDefaultStyle();
    EXPECT_EQ(style->backgroundColor, platform::Color::black(0.8));
    EXPECT_EQ(style->titleFont, platform::Font::boldSystemFont(16));
    EXPECT_EQ(style->messageFont, platform::Font::systemFont(16));
    EXPECT_EQ(style->maxWidthPercentage(), 0.8);
    EXPECT_EQ(style->imageSize, (platform::Size{80, 80}));
    EXPECT_EQ(style->fadeDuration, 0.2);
    EXPECT_FALSE(style->shadowColor.has_value());
    style->setMaxWidthPercentage(1.5);
    EXPECT_EQ(style->maxWidthPercentage(), 1);
    style->setMaxWidthPercentage(-1);
    EXPECT_EQ(style->maxWidthPercentage(), 0);
    style->setMaxHeightPercentage(0.5);
    EXPECT_EQ(style->maxHeightPercentage(), 0.5);
}

TEST(ToastManager, DefaultsAndPositionsOfTheRightKindOnly) {
    ScanEnvironment env;
    EXPECT_TRUE(ZOVRQToastManager::isTapToDismissEnabled());
    EXPECT_TRUE(ZOVRQToastManager::isQueueEnabled());
    EXPECT_EQ(ZOVRQToastManager::defaultDuration(), 3.0);
    // std::get throws if the variant holds another kind, so this checks the kind as well as the
    // text.
    EXPECT_EQ(std::get<std::string>(ZOVRQToastManager::defaultPosition()), "RQToastPositionBottom");
    ZOVRQToastManager::setDefaultPosition(ToastPosition{});  // another kind: ignored
    EXPECT_EQ(std::get<std::string>(ZOVRQToastManager::defaultPosition()), "RQToastPositionBottom");
    ZOVRQToastManager::setDefaultPosition(Point{1, 2});
    EXPECT_EQ(std::get<Point>(ZOVRQToastManager::defaultPosition()), (Point{1, 2}));
    EXPECT_STREQ(MyCenter, "MyCenter");
    EXPECT_STREQ(RQToastPositionTop, "RQToastPositionTop");
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct PositionCase {
    const char* name;
    ToastPosition position;
    Point centre;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PositionCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }


class ToastPositions : public ::testing::TestWithParam<PositionCase> {};

// The toast is 100 by 40 and keeps 10 from the edge, so its centre lies at 10 + 20 = 30 for the
// top and 800 - 10 - 20 = 770 for the bottom. MyCenter sits 50 above the true centre: 400 - 50 =
// 350.
TEST_P(ToastPositions, CentreOfTheToastForEachPosition) {
    ScanEnvironment env;
    auto view = host();
    auto toast = UIView::create({0, 0, 100, 40});
    EXPECT_EQ(ZOVToast::rq_centerPointForPosition(view, GetParam().position, toast), GetParam().centre);
}

// Names match in any case and also in a short form, as CENTER shows. A name that is not known, or
// a variant that holds neither a name nor a point, falls back to the bottom instead of failing. A
// point is used unchanged as the centre.
INSTANTIATE_TEST_SUITE_P(
    Table, ToastPositions,
    ::testing::Values(PositionCase{"Top", std::string("RQToastPositionTop"), {200, 30}},
                      PositionCase{"TopAnyCase", std::string("rqtoastpositiontop"), {200, 30}},
                      PositionCase{"Center", std::string("RQToastPositionCenter"), {200, 400}},
                      PositionCase{"ShortCenterUpperCase", std::string("CENTER"), {200, 400}},
                      PositionCase{"MyCenter", std::string("MyCenter"), {200, 350}},
                      PositionCase{"Bottom", std::string("RQToastPositionBottom"), {200, 770}},
                      PositionCase{"UnknownNameIsBottom", std::string("middle"), {200, 770}},
                      PositionCase{"Point", Point{12, 34}, {12, 34}},
                      PositionCase{"OtherKindIsBottom", ToastPosition{}, {200, 770}}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

TEST(ToastView, GeometryOfMessageTitleAndImage) {
    ScanEnvironment env;
    auto view = host();
    // Message only: one label at the padding; the wrapper wraps it.
    auto toast = ZOVToast::toastViewForMessage(view, std::string("Hello"), std::nullopt, nullptr, nullptr);
    // ASSERT rather than EXPECT, because the lines that follow dereference the pointer and index
    // the subviews; going on after a failure would crash the test program.
    ASSERT_NE(toast, nullptr);
    ASSERT_EQ(toast->subviews().size(), 1u);
    const Rect m = toast->subviews()[0]->frame();
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.y, 10);
    EXPECT_GT(m.width, 0);
    EXPECT_EQ(toast->frame().width, m.x + m.width + 10);
    EXPECT_EQ(toast->frame().height, m.y + m.height + 10);
    EXPECT_EQ(toast->layer()->cornerRadius, 10);
    EXPECT_EQ(toast->backgroundColor, platform::Color::black(0.8));

    // Title, message and image: labels right of the image, message below.
    auto image = platform::UIImage::fromGrey(std::vector<std::uint8_t>(4, 0).data(), 2, 2);
    // The style has no shadow colour by default, so the test sets one along with the switch.
    auto style = ZOVRQToastStyle::createWithDefaultStyle();
    style->displayShadow = true;
    style->shadowColor = platform::Color::black();
    auto full = ZOVToast::toastViewForMessage(view, std::string("Message text"), std::string("Title"), image, style);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->subviews().size(), 3u);
    const Rect t = full->subviews()[0]->frame();
    const Rect msg = full->subviews()[1]->frame();
    const Rect img = full->subviews()[2]->frame();
    // The 2 by 2 picture is shown at the style's image size of 80 by 80. Labels then start at 10 +
    // 80 + 10 = 100.
    EXPECT_EQ(img, (Rect{10, 10, 80, 80}));
    EXPECT_EQ(t.x, 100);
    EXPECT_EQ(t.y, 10);
    EXPECT_EQ(msg.x, 100);
    EXPECT_EQ(msg.y, t.y + t.height + 10);
    // The taller of the two columns decides the height: the labels plus padding, or the image with
    // padding on both sides, 10 + 80 + 10 = 100.
    EXPECT_EQ(full->frame().height, std::max(msg.y + msg.height + 10, 100.0));
    EXPECT_EQ(full->layer()->shadowOpacity, 0.8);
    EXPECT_EQ(full->layer()->shadowOffset, (platform::Size{4, 4}));

    // A long message is kept within the width limit (80 % of the view).
    auto wide = ZOVToast::toastViewForMessage(view, std::string(500, 'x'), std::nullopt, nullptr, nullptr);
    // The limit applies to the label: 0.8 * 400 = 320. The toast itself may be wider by its
    // padding.
    EXPECT_LE(wide->subviews()[0]->frame().width, 320);

    // A title alone is wholly inside its toast.
    auto titled = ZOVToast::toastViewForMessage(view, std::nullopt, std::string("Only a title"), nullptr, nullptr);
    const Rect ti = titled->subviews()[0]->frame();
    EXPECT_GE(titled->frame().height, ti.y + ti.height + 10);

    // With no message, title or image there is nothing to build, and callers get null instead of
    // an empty toast.
    EXPECT_EQ(ZOVToast::toastViewForMessage(view, std::nullopt, std::nullopt, nullptr, nullptr), nullptr);
}

// HasHidden is the gate: makeToast sets it to 0 while its toast is up and drops further messages
// until the toast has faded out and the flag is 1 again.
TEST(ToastGate, ASecondMessageIsDroppedUntilTheFirstHides) {
    ScanEnvironment env;
    auto view = host();
    ZOVToast::makeToast(view, std::string("one"), 2.0, std::string("center"));
    EXPECT_EQ(HasHidden, 0);
    auto first = ZOVToast::activeToast(view);
    ASSERT_NE(first, nullptr);
    // The alpha already reads 1 although the clock has not moved, so it cannot tell whether the
    // fade in is over.
    EXPECT_EQ(first->alpha, 1);
    ZOVToast::makeToast(view, std::string("two"), 2.0, std::string("center"));
    EXPECT_EQ(ZOVToast::activeToast(view), first);
    EXPECT_TRUE(ZOVToast::rq_toastQueue(view).empty());  // dropped, not queued
    EXPECT_EQ(view->subviews().size(), 1u);

    // Fade in (0.2 s), then the 2 s timer starts, then the fade out.
    pump(*env.clock, 0.25);
    auto timer = ZOVToast::toastTimer(first);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->timeInterval(), 2.0);
    // In the common modes a timer also fires while the run loop is tracking touches, for example
    // during scrolling.
    EXPECT_EQ(timer->mode(), platform::kRunLoopCommonModes);
    // The timer started at about 0.2 s and fires at about 2.2 s; this stops near 2.15 s, just
    // before. The next 0.4 s covers the firing and the 0.2 s fade out.
    pump(*env.clock, 1.9);
    EXPECT_EQ(ZOVToast::activeToast(view), first);
    pump(*env.clock, 0.4);
    EXPECT_EQ(ZOVToast::activeToast(view), nullptr);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(HasHidden, 1);

    ZOVToast::makeToast(view, std::string("three"));
    EXPECT_NE(ZOVToast::activeToast(view), nullptr);
}

// If the gate closed here, no toast would ever hide to open it again, and later messages would be
// dropped.
TEST(ToastGate, NothingToShowLeavesTheGateOpen) {
    ScanEnvironment env;
    auto view = host();
    ZOVToast::makeToast(view, std::nullopt);
    EXPECT_EQ(HasHidden, 1);
    EXPECT_TRUE(view->subviews().empty());
}

// Unlike makeToast, showToast puts a toast behind the active one in a queue, and the end of one
// starts the next.
TEST(ToastQueue, ShownToastsWaitTheirTurnWithTheirOwnDurationAndPosition) {
    ScanEnvironment env;
    auto view = host();
    auto a = ZOVToast::toastViewForMessage(view, std::string("a"), std::nullopt, nullptr, nullptr);
    auto b = ZOVToast::toastViewForMessage(view, std::string("b"), std::nullopt, nullptr, nullptr);
    std::vector<std::string> done;
    ZOVToast::showToast(view, a, 1.0, std::string("RQToastPositionTop"), [&](bool) { done.push_back("a"); });
    ZOVToast::showToast(view, b, 5.0, Point{50, 60}, [&](bool) { done.push_back("b"); });
    EXPECT_EQ(HasHidden, 1);  // showToast ignores the gate
    EXPECT_EQ(ZOVToast::activeToast(view), a);
    ASSERT_EQ(ZOVToast::rq_toastQueue(view).size(), 1u);
    // The first toast takes 0.2 + 1 + 0.2 = 1.4 s, so 1.5 s is enough to finish it and bring up
    // the second.
    pump(*env.clock, 1.5);  // a: fade in, 1 s, fade out
    EXPECT_EQ(done, (std::vector<std::string>{"a"}));
    EXPECT_EQ(ZOVToast::activeToast(view), b);
    EXPECT_EQ(b->center(), (Point{50, 60}));
    // Now at about 6 s. The second toast started near 1.4 s and its 5 s timer fires near 6.6 s;
    // had it taken the first one's duration, it would be gone by now.
    pump(*env.clock, 4.5);
    EXPECT_EQ(ZOVToast::activeToast(view), b);
    pump(*env.clock, 1.0);
    EXPECT_EQ(done, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(view->subviews().empty());

    // With queueing off a second toast shows at once.
    ZOVRQToastManager::setQueueEnabled(false);
    ZOVToast::showToast(view, a, 1.0, std::string("center"), nullptr);
    ZOVToast::showToast(view, b, 1.0, std::string("center"), nullptr);
    // The toast shown last counts as the active one, though both are in the view.
    EXPECT_EQ(ZOVToast::activeToast(view), b);
    EXPECT_EQ(view->subviews().size(), 2u);
    ZOVToast::showToast(view, nullptr);  // ignored
}

// The 10 s duration is far longer than the time pumped before the flags are checked, so the tap
// alone can have ended the toast.
TEST(ToastTap, TappingHidesAtOnceWithTheTapFlag) {
    ScanEnvironment env;
    auto view = host();
    std::vector<bool> flags;
    ZOVToast::makeToast(view, std::string("tap me"), 10.0, std::string("center"), std::nullopt, nullptr, nullptr,
                        [&](bool tapped) { flags.push_back(tapped); });
    auto toast = ZOVToast::activeToast(view);
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->exclusiveTouch);
    ASSERT_EQ(toast->gestureRecognizers().size(), 1u);
    // The timer exists only once the fade in is over, so the clock must pass 0.2 s before it is
    // fetched.
    pump(*env.clock, 0.3);
    auto timer = ZOVToast::toastTimer(toast);
    ASSERT_NE(timer, nullptr);
    toast->gestureRecognizers()[0]->sendAction();
    // The tap must cancel the timer, or it would fire later on a toast that is already gone.
    EXPECT_FALSE(timer->isValid());
    pump(*env.clock, 0.3);
    EXPECT_EQ(flags, (std::vector<bool>{true}));
    EXPECT_EQ(HasHidden, 1);
    EXPECT_EQ(toast->superview(), nullptr);

    // Without tap-to-dismiss there is no recogniser; the timer ends it.
    ZOVRQToastManager::setTapToDismissEnabled(false);
    ZOVToast::makeToast(view, std::string("no tap"), 1.0, std::string("center"), std::nullopt, nullptr, nullptr,
                        [&](bool tapped) { flags.push_back(tapped); });
    EXPECT_TRUE(ZOVToast::activeToast(view)->gestureRecognizers().empty());
    pump(*env.clock, 1.5);
    // The flag is true for a tap and false for the timer. Comparing the whole list also shows that
    // each completion ran exactly once.
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

TEST(ToastActivity, OneSpinnerPerViewUntilHidden) {
    ScanEnvironment env;
    auto view = host();
    ZOVToast::makeToastActivity(view, std::string("RQToastPositionCenter"));
    auto spinner = ZOVToast::activityView(view);
    ASSERT_NE(spinner, nullptr);
    // A 50 by 50 view centred on (200, 400) starts at (175, 375).
    EXPECT_EQ(spinner->frame(), (Rect{175, 375, 50, 50}));
    EXPECT_EQ(spinner->layer()->cornerRadius, 50);
    EXPECT_EQ(spinner->alpha, 1);
    ASSERT_EQ(spinner->layer()->sublayers().size(), 1u);
    auto circle = std::dynamic_pointer_cast<platform::CAShapeLayer>(spinner->layer()->sublayers()[0]);
    ASSERT_NE(circle, nullptr);
    // The ring is centred in the spinner: 12 + 26 + 12 = 50.
    EXPECT_EQ(circle->ovalPath, (Rect{12, 12, 26, 26}));
    EXPECT_EQ(circle->lineWidth, 4);
    EXPECT_EQ(circle->strokeColor, platform::Color::rgb255(33, 150, 243));
    EXPECT_FALSE(circle->fillColor.has_value());
    auto group = circle->animationForKey(ZOVToast::kSpinnerAnimationKey);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->animations.size(), 2u);
    EXPECT_EQ(group->animations[0]->keyPath, "strokeStart");
    EXPECT_EQ(std::get<double>(group->animations[0]->fromValue), -1.0);
    EXPECT_EQ(group->animations[1]->keyPath, "strokeEnd");
    EXPECT_EQ(group->duration, 0.75);
    // The spinner has no duration of its own, so the animation repeats without end until the view
    // is hidden.
    EXPECT_TRUE(std::isinf(group->repeatCount));
    EXPECT_FALSE(group->removedOnCompletion);

    ZOVToast::makeToastActivity(view, std::string("top"));  // ignored
    EXPECT_EQ(ZOVToast::activityView(view), spinner);
    EXPECT_EQ(view->subviews().size(), 1u);

    // Hiding fades the spinner out first, so the clock has to move before the view is gone.
    ZOVToast::hideToastActivity(view);
    pump(*env.clock, 0.3);
    EXPECT_EQ(ZOVToast::activityView(view), nullptr);
    EXPECT_TRUE(view->subviews().empty());
    ZOVToast::hideToastActivity(view);  // nothing to hide
}

}  // namespace

}  // namespace scan_toast_test
