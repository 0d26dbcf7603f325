/*
 * Decides whether a log line is printed: the first query reads the threshold from the environment
 * under a once flag, and later queries compare against the stored value.
 */
#include "predict/common/log.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace tessaloom::predict {

namespace {

std::once_flag gLogOnce;
long gEnvValue = 2;
std::atomic<int> gLogThreshold{2};
std::atomic<bool> gThresholdChecked{false};

void ReadThreshold() {
    const char* env = std::getenv("QXLOG");
    // strtol with base 0: hex, octal and leading blanks as C reads them; a
    // text without digits is 0.
    gEnvValue = std::strtol(env != nullptr ? env : "2", nullptr, 0);
    if (gEnvValue > INT_MIN && gEnvValue < INT_MAX) {
        gLogThreshold.store(static_cast<int>(gEnvValue), std::memory_order_relaxed);
    } else {
        gLogThreshold.store(2, std::memory_order_relaxed);
    }
}

}  // namespace

bool IsPrint(int level) {
    std::call_once(gLogOnce, ReadThreshold);
    if (!gThresholdChecked.load(std::memory_order_acquire)) {
        bool expected = false;
        // The flag is claimed before logging because QXLOGE calls IsPrint again; the nested call
        // finds it set and goes straight to the comparison, so the message appears once at most.
        if (gThresholdChecked.compare_exchange_strong(expected, true)) {
            if (gEnvValue <= INT_MIN || gEnvValue >= INT_MAX) {
                QXLOGE("env exceeded the value that type int is able to represent");
            }
        }
    }
    return level >= gLogThreshold.load(std::memory_order_relaxed);
}

}  // namespace tessaloom::predict
