/*
 * Tells the time and runs delayed calls, either in real time on a background thread or in a time
 * moved by hand. Both clocks keep waiting calls in a map ordered by due time and id, so the first
 * entry is the next to run; callAfter() adds entries, cancel() erases them, and run() or advance()
 * takes them out. Each call is removed and the clock's mutex released before it runs, so it may
 * schedule or cancel others.
 */
#include "platform/Clock.h"

#include <cstdio>
#include <exception>

namespace platform {

std::int64_t Clock::nowMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

namespace {

std::mutex& clockMutex() {
    static std::mutex m;
    return m;
}

ClockPtr& installedClock() {
    static ClockPtr clock;
    return clock;
}

ClockPtr systemClock() {
    static const ClockPtr clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace

// An exception that left the timer thread's function would end the process, so it is reported here
// and later timers still run.
static void runTimerCall(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "platform::Clock: delayed call threw: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "platform::Clock: delayed call threw\n");
    }
}

ClockPtr processClock() {
    {
        std::lock_guard<std::mutex> lock(clockMutex());
        if (installedClock()) return installedClock();
    }
    return systemClock();
}

void setProcessClock(ClockPtr clock) {
    std::lock_guard<std::mutex> lock(clockMutex());
    installedClock() = std::move(clock);
}

// ---- SystemClock ------------------------------------------------------------

SystemClock::SystemClock() = default;

SystemClock::~SystemClock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under mutex_ so that run() cannot miss the wake-up between testing the flag and
        // waiting. Calls still pending are dropped, while one already running is waited for by the
        // join.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

Clock::TimePoint SystemClock::now() const { return std::chrono::system_clock::now(); }

Clock::TimerId SystemClock::callAfter(Duration delay, std::function<void()> fn) {
    if (delay < Duration::zero()) delay = Duration::zero();
    std::lock_guard<std::mutex> lock(mutex_);
    const TimerId id = nextId_++;
    // Due times use the steady clock, so setting the wall clock neither hastens nor delays a call.
    timers_.emplace(std::make_pair(std::chrono::steady_clock::now() + delay, id), std::move(fn));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
    return id;
}

// False also covers a call that run() has already taken out, which may still be running on the
// timer thread.
bool SystemClock::cancel(TimerId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return true;
        }
    }
    return false;
}

void SystemClock::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (timers_.empty()) {
            wake_.wait(lock);
            continue;
        }
        // A copy, because cancel() can erase the entry while the wait has the lock released. After
        // every wake-up the loop looks at the first entry again, as a nearer timer may have been
        // added.
        const auto due = timers_.begin()->first.first;
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        std::function<void()> fn = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        lock.unlock();
        runTimerCall(fn);
        lock.lock();
    }
}

// ---- VirtualClock -----------------------------------------------------------

VirtualClock::VirtualClock(TimePoint start) : now_(start) {}

Clock::TimePoint VirtualClock::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

Clock::TimerId VirtualClock::callAfter(Duration delay, std::function<void()> fn) {
    if (delay < Duration::zero()) delay = Duration::zero();
    std::lock_guard<std::mutex> lock(mutex_);
    const TimerId id = nextId_++;
    timers_.emplace(std::make_pair(now_ + std::chrono::duration_cast<TimePoint::duration>(delay), id), std::move(fn));
    return id;
}

bool VirtualClock::cancel(TimerId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return true;
        }
    }
    return false;
}

std::size_t VirtualClock::advance(Duration by) {
    if (by < Duration::zero()) by = Duration::zero();
    std::unique_lock<std::mutex> lock(mutex_);
    const TimePoint target = now_ + std::chrono::duration_cast<TimePoint::duration>(by);
    std::size_t ran = 0;
    // With calls due at +10 ms and +20 ms, advance(15 ms) runs the first at +10 ms, leaves the
    // second waiting, ends at +15 ms and returns 1.
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto it = timers_.begin();
        if (it->first.first > now_) now_ = it->first.first;
        std::function<void()> fn = std::move(it->second);
        timers_.erase(it);
        lock.unlock();
        fn();
        ++ran;
        lock.lock();
    }
    // A call may itself have advanced the clock past this target, and time must not go back.
    if (target > now_) now_ = target;
    return ran;
}

std::size_t VirtualClock::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
}

}  // namespace platform
