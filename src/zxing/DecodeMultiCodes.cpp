// Pipeline-side operations of the decode strategy state.

#include "zxing/DecodeMultiCodes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "zxing/PipelineClock.h"

namespace zxing {

// Room for exactly "MM-DD hh:mm:ss.mmm", 5 + 1 + 12 = 18 characters, plus the terminator; a longer
// format would lose its tail in log_Time.
char DecodeMultiCodes::szTime[19] = {};

const char* DecodeMultiCodes::log_Time() {
    using namespace std::chrono;
    const PipelineClock::TimePoint t = PipelineClock::now();
    const int64_t ms = floor<milliseconds>(t.time_since_epoch()).count();
    int64_t seconds = ms / 1000;
    int64_t milli = ms % 1000;
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder: -1
    // ms splits into 0 s and -1 ms, which becomes -1 s and 999 ms.
    if (milli < 0) {
        milli += 1000;
        seconds -= 1;
    }
    const std::time_t tt = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A failed conversion gives an empty string, not null, so the result can still be printed.
    if (localtime_r(&tt, &local) == nullptr) {
        szTime[0] = '\0';
        return szTime;
    }
    // Formatted in full first, then cut to the 18 characters of szTime.
    char text[64];
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d.%03d", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(milli));
    const std::size_t length = std::min(std::strlen(text), sizeof szTime - 1);
    std::memcpy(szTime, text, length);
    szTime[length] = '\0';
    return szTime;
}

}  // namespace zxing
