#include "zxing/PipelineClock.h"

namespace zxing {

std::optional<PipelineClock::TimePoint> PipelineClock::fixedTime;

PipelineClock::TimePoint PipelineClock::now() {
    return fixedTime ? *fixedTime : std::chrono::system_clock::now();
}

void PipelineClock::setFixedTime(TimePoint t) { fixedTime = t; }

void PipelineClock::clearFixedTime() { fixedTime.reset(); }

int PipelineClock::millisecondDigit() { return millisecondDigit(now()); }

int PipelineClock::millisecondDigit(TimePoint t) {
    using namespace std::chrono;
    const int64_t us = duration_cast<microseconds>(t.time_since_epoch()).count();
    // Split like a timeval: whole seconds (floored) and a non-negative
    // microsecond part, so times before the epoch still give a digit 0..9.
    int64_t seconds = us / 1000000;
    int64_t micro = us % 1000000;
    if (micro < 0) {
        micro += 1000000;
        seconds -= 1;
    }
    int64_t digit = (seconds * 1000 + micro / 1000) % 10;
    if (digit < 0) digit += 10;
    return static_cast<int>(digit);
}

}  // namespace zxing
