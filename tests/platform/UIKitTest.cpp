/*
 * Exercises the platform's view, controller, timer, notification and transaction classes through
 * their public calls. Timed behaviour runs on a virtual clock installed as the process clock: a
 * test moves the clock, then drains the main queue to run what has come due, so nothing sleeps.
 * The clock, main queue, screen bounds, animation records, notification centre and commit count
 * outlive a single test, so the tests restore them, clear them or measure from a starting value.
 */
#include "platform/UIKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Screen.h"

namespace platform {
namespace platform_uikit_test {
namespace {

// Fixture for time-dependent tests. A new clock per test means that times start afresh and do not
// depend on the test before.
class VirtualTime : public ::testing::Test {
protected:
    void SetUp() override { setProcessClock(clock_); }
    void TearDown() override {
        // Queued blocks may capture locals of the test or rely on the virtual clock, so leftovers
        // that are due run before the clock is taken away.
        DispatchQueue::main()->drain();
        setProcessClock(nullptr);
    }
    // Moving the clock alone runs no callback in the test; the drain afterwards executes the
    // blocks that are now due, on the calling thread. The cast turns fractional seconds into the
    // clock's own tick type.
    void advance(double seconds) {
        clock_->advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
        DispatchQueue::main()->drain();
    }
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
};

TEST(UIViewTree, SubviewsAndLayersFollowEachOther) {
    auto parent = UIView::create({0, 0, 100, 100});
    auto child = UIView::create({10, 20, 30, 40});
    parent->addSubview(child);
    EXPECT_EQ(child->superview(), parent);
    EXPECT_TRUE(parent->layer()->hasSublayer(child->layer().get()));
    EXPECT_EQ(child->layer()->frame, (Rect{10, 20, 30, 40}));
    // Moving the centre keeps the size and recomputes the origin: 50 - 30/2 = 35 and 50 - 40/2 =
    // 30. The bounds stay at origin 0, 0 because they are in the view's own coordinates.
    child->setCenter({50, 50});
    EXPECT_EQ(child->frame(), (Rect{35, 30, 30, 40}));
    EXPECT_EQ(child->bounds(), (Rect{0, 0, 30, 40}));

    // Moving a view to another parent takes it out of the first.
    auto other = UIView::create();
    other->addSubview(child);
    EXPECT_TRUE(parent->subviews().empty());
    EXPECT_FALSE(parent->layer()->hasSublayer(child->layer().get()));
    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
    child->removeFromSuperview();  // twice is harmless
    parent->addSubview(parent);    // a view is not its own subview
    EXPECT_TRUE(parent->subviews().empty());
}

TEST(UIViewTree, AssociatedObjectsLiveWithTheView) {
    auto view = UIView::create();
    auto thing = std::make_shared<int>(7);
    view->setAssociatedObject("k", thing);
    EXPECT_EQ(std::static_pointer_cast<int>(view->associatedObject("k")), thing);
    view->setAssociatedObject("k", nullptr);
    EXPECT_EQ(view->associatedObject("k"), nullptr);
    // The weak pointer watches the object without keeping it alive. Once the local reference is
    // dropped, the view holds the last one, so expiry proves that destroying the view releases its
    // associated objects.
    std::weak_ptr<int> weak = thing;
    view->setAssociatedObject("k", thing);
    thing.reset();
    view.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(VirtualTime, AnimationsApplyAtOnceAndCompleteOnTheMainQueueAfterTheirTime) {
    // The records are static and may hold entries from earlier tests, which would upset the count
    // of one below.
    UIView::clearAnimationRecords();
    auto view = UIView::create();
    bool done = false;
    UIView::animate(0.5, 0.25, kAnimationOptionCurveEaseOut, [&] { view->alpha = 0.3; }, [&](bool finished) {
        done = finished;
    });
    EXPECT_EQ(view->alpha, 0.3);
    ASSERT_EQ(UIView::animationRecords().size(), 1u);
    EXPECT_EQ(UIView::animationRecords()[0].options, static_cast<unsigned>(kAnimationOptionCurveEaseOut));
    // The two times passed to animate add up to 0.75 seconds. At 0.7 the completion is still
    // pending, and at 0.8 it has run, while the alpha changed right away.
    advance(0.7);
    EXPECT_FALSE(done);
    advance(0.1);
    EXPECT_TRUE(done);
}

TEST_F(VirtualTime, TimersFireOnceOnTheMainQueueUnlessInvalidated) {
    int fired = 0;
    auto timer = Timer::scheduledTimer(2.0, [&](const TimerPtr& t) {
        ++fired;
        // The timer is already invalid while its own callback runs, so a callback cannot take
        // isValid() as a sign that it is still scheduled.
        EXPECT_FALSE(t->isValid());
    });
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(timer->mode(), kRunLoopCommonModes);
    // 1.9 seconds is short of the 2.0 interval and 2.1 is past it; five more seconds show that it
    // does not repeat.
    advance(1.9);
    EXPECT_EQ(fired, 0);
    advance(0.2);
    EXPECT_EQ(fired, 1);
    advance(5);
    EXPECT_EQ(fired, 1);

    auto cancelled = Timer::scheduledTimer(1.0, [&](const TimerPtr&) { ++fired; });
    cancelled->invalidate();
    advance(2);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(cancelled->isValid());
}

TEST(UILabelSize, TextWrapsWithinTheLimitAndHonoursTheLineCount) {
    auto label = UILabel::create();
    label->font = Font::systemFont(10);  // 5.5 points per character, 12 per line
    label->text = "abcdefghij";
    label->numberOfLines = 0;
    EXPECT_EQ(label->sizeThatFits({1000, 1000}), (Size{55, 12}));
    // 30 / 5.5 leaves room for 5 whole characters, so the ten characters take two lines of 12
    // points, 24 in height.
    const Size wrapped = label->sizeThatFits({30, 1000});  // 5 characters per line
    EXPECT_EQ(wrapped.height, 24);
    EXPECT_LE(wrapped.width, 30);
    label->numberOfLines = 1;
    EXPECT_EQ(label->sizeThatFits({30, 1000}).height, 12);
    label->numberOfLines = 0;
    // Two lines need 24 points, but only one whole line of 12 fits into 13.
    EXPECT_EQ(label->sizeThatFits({30, 13}).height, 12);  // the height limit cuts lines
    label->text.clear();
    EXPECT_EQ(label->sizeThatFits({30, 30}), (Size{0, 0}));
}

TEST(UIButtonActions, OnlyTheMatchingEventRunsTheAction) {
    auto button = UIButton::create(ButtonType::Custom);
    int taps = 0;
    button->addTarget(kControlEventTouchUpInside, [&] { ++taps; });
    button->sendActions(1);
    EXPECT_EQ(taps, 0);
    button->sendActions(kControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button->actionCount(kControlEventTouchUpInside), 1u);
}

class Plain : public UIViewController {
public:
    int loads = 0;
    void viewDidLoad() override { ++loads; }
};

TEST(UIViewControllerTree, ViewLoadsOnceWithTheScreenBounds) {
    // The bounds must be set before view() is first called, because that call creates the view and
    // takes its frame from the screen. Later calls return the loaded view, so the load count stays
    // at 1.
    Screen::setMainBounds({320, 480});
    auto vc = std::make_shared<Plain>();
    EXPECT_FALSE(vc->isViewLoaded());
    EXPECT_EQ(vc->view()->frame(), (Rect{0, 0, 320, 480}));
    vc->view();
    EXPECT_EQ(vc->loads, 1);
    Screen::reset();
}

TEST(UIViewControllerTree, PresentDismissAndParents) {
    auto a = std::make_shared<Plain>();
    auto b = std::make_shared<Plain>();
    bool presented = false, dismissed = false;
    a->presentViewController(b, true, [&] { presented = true; });
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(b->presentingViewController(), a);
    // The dismissal is sent to the presented controller itself, and it clears the link held by its
    // presenter.
    b->dismissViewControllerAnimated(false, [&] { dismissed = true; });
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(b->dismissCount(), 1);
    EXPECT_FALSE(b->lastDismissAnimated());
    // The controller links change at once, but the completion blocks are checked only after the
    // main queue has been drained.
    DispatchQueue::main()->drain();
    EXPECT_TRUE(presented);
    EXPECT_TRUE(dismissed);

    auto nav = UINavigationController::create(a);
    EXPECT_EQ(a->parentViewController(), nav);
    EXPECT_EQ(a->navigationController(), nav);
    a->removeFromParentViewController();
    EXPECT_EQ(a->parentViewController(), nullptr);
    EXPECT_TRUE(nav->childViewControllers().empty());
}

TEST(NotificationCenterObservers, PostReachesObserversUntilRemoved) {
    auto& center = NotificationCenter::defaultCenter();
    // The address of owner serves as the observer's identity, and its value is not used. The block
    // captures a local by reference, so it has to be removed before the test returns.
    int owner = 0, seen = 0;
    center.addObserver(&owner, "zov.test", [&] { ++seen; });
    center.post("zov.test");
    center.post("zov.other");
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(center.observerCount("zov.test"), 1u);
    center.removeObserver(&owner);
    center.post("zov.test");
    EXPECT_EQ(seen, 1);
}

TEST(CATransactionRecord, TheInnermostDurationIsCommitted) {
    // The commit count is kept for the whole process, so the test compares against its value at
    // the start.
    const int before = CATransaction::commitCount();
    CATransaction::begin();
    CATransaction::setAnimationDuration(0.2);
    CATransaction::commit();
    EXPECT_EQ(CATransaction::lastCommittedDuration(), 0.2);
    EXPECT_EQ(CATransaction::commitCount(), before + 1);
    CATransaction::commit();  // nothing open
    EXPECT_EQ(CATransaction::commitCount(), before + 1);
}

}  // namespace
}  // namespace platform_uikit_test
}  // namespace platform
