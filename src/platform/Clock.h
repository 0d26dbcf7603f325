#pragma once

// Wall time and delayed calls. Everything that waits or stamps time asks the
// process clock, so tests can install a virtual clock and move time by hand.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Duration = std::chrono::nanoseconds;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Calls fn once, on a thread of the clock's choosing, when `delay` has
    // passed (a negative delay counts as 0). Returns an id for cancel().
    virtual TimerId callAfter(Duration delay, std::function<void()> fn) = 0;
    // True when the call was still pending and will not happen.
    virtual bool cancel(TimerId id) = 0;

    // Whole milliseconds since 1 January 1970.
    std::int64_t nowMilliseconds() const;
};

using ClockPtr = std::shared_ptr<Clock>;

// The process clock: the system clock unless a test installed another one.
ClockPtr processClock();
// Installs a clock; null restores the system clock.
void setProcessClock(ClockPtr clock);

// Real time; delayed calls run on one timer thread, started on first use.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;

    TimePoint now() const override;
    TimerId callAfter(Duration delay, std::function<void()> fn) override;
    bool cancel(TimerId id) override;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    // Keyed by (due time, id) so equal times fire in the order they were asked.
    std::map<std::pair<std::chrono::steady_clock::time_point, TimerId>, std::function<void()>> timers_;
    TimerId nextId_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

// Time that moves only when advance() is called. Delayed calls run on the
// thread that advances, in order of their due time, each seeing now() equal
// to its due time.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(TimePoint start = TimePoint(std::chrono::seconds(1'700'000'000)));

    TimePoint now() const override;
    TimerId callAfter(Duration delay, std::function<void()> fn) override;
    bool cancel(TimerId id) override;

    // Moves time forward, running every call that falls due on the way
    // (including calls those calls schedule). Returns how many ran.
    std::size_t advance(Duration by);
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    TimePoint now_;
    std::map<std::pair<TimePoint, TimerId>, std::function<void()>> timers_;
    TimerId nextId_ = 1;
};

}  // namespace platform
