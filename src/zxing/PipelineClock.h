#pragma once
// The one place the pipeline reads the wall clock. Some strategy choices
// (which crop the region detector sees) follow the time, so tests fix it
// here to make those choices repeatable.

#include <chrono>
#include <cstdint>
#include <optional>

namespace zxing {

class PipelineClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // The fixed time when one is set, else the system wall clock.
    static TimePoint now();

    // Fixes the time returned by now() until clearFixedTime().
    static void setFixedTime(TimePoint t);
    static void clearFixedTime();

    // Last decimal digit of the time in whole milliseconds since the epoch:
    // (seconds * 1000 + microseconds / 1000) mod 10, never negative.
    static int millisecondDigit();
    static int millisecondDigit(TimePoint t);

private:
    static std::optional<TimePoint> fixedTime;
};

}  // namespace zxing
