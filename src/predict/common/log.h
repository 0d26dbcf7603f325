#pragma once
// The runtime's one log: a level filter read once from QXLOG, and lines of a
// fixed shape on standard output, written with a single printf call so that
// lines of different threads never interleave.

#include <cstdio>
#include <unistd.h>

namespace tessaloom::predict {

enum LogLevel : int {
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_WARNING = 3,
    LOG_ERROR = 4,
};

// True when a line of this level passes the threshold. The first call reads
// QXLOG (default "2"); a value outside the int range falls back to 2.
bool IsPrint(int level);

}  // namespace tessaloom::predict

#define QX_LOG_TAG "QX_PREDICT"

// The message must be a string literal: it becomes part of the format. The
// arguments are evaluated only when the line is printed.
#define QX_LOG_LINE(level, bracket, fmt, ...)                                                   \
    do {                                                                                        \
        if (::tessaloom::predict::IsPrint(level)) {                                             \
            std::printf(bracket "%s|%d|%s|%s[%d]|: \"" fmt "\"\r\n", QX_LOG_TAG,                \
                        static_cast<int>(::getpid()), __FILE__, __func__,                       \
                        __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                   \
        }                                                                                       \
    } while (0)

#define QXLOGD(fmt, ...) QX_LOG_LINE(1, "[DEBUG] ", fmt __VA_OPT__(, ) __VA_ARGS__)
#define QXLOGI(fmt, ...) QX_LOG_LINE(2, "[INFO]  ", fmt __VA_OPT__(, ) __VA_ARGS__)
#define QXLOGW(fmt, ...) QX_LOG_LINE(3, "[WARNING]  ", fmt __VA_OPT__(, ) __VA_ARGS__)
#define QXLOGE(fmt, ...) QX_LOG_LINE(4, "[ERROR]  ", fmt __VA_OPT__(, ) __VA_ARGS__)
