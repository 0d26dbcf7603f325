/*
 * Keeps the main screen's size, scale and status bar height as process-wide values. One mutex
 * guards all three, so reset() restores them in a single step.
 */
#include "platform/Screen.h"

#include <mutex>

namespace platform {
namespace {

constexpr Size kDefaultBounds{390, 844};
constexpr double kDefaultScale = 3.0;

// A function-local static is built on first use, so the mutex is ready even for calls made during
// static initialisation.
std::mutex& screenMutex() {
    static std::mutex m;
    return m;
}
Size gBounds = kDefaultBounds;
double gScale = kDefaultScale;
constexpr double kDefaultStatusBarHeight = 47;
double gStatusBar = kDefaultStatusBarHeight;

}  // namespace

Size Screen::mainBounds() {
    std::lock_guard<std::mutex> lock(screenMutex());
    return gBounds;
}

double Screen::mainScale() {
    std::lock_guard<std::mutex> lock(screenMutex());
    return gScale;
}

void Screen::setMainBounds(Size bounds) {
    std::lock_guard<std::mutex> lock(screenMutex());
    gBounds = bounds;
}

void Screen::setMainScale(double scale) {
    std::lock_guard<std::mutex> lock(screenMutex());
    // Zero, negative and NaN scales all fail this test and give the default.
    gScale = scale > 0 ? scale : kDefaultScale;
}

double Screen::statusBarHeight() {
    std::lock_guard<std::mutex> lock(screenMutex());
    return gStatusBar;
}

void Screen::setStatusBarHeight(double height) {
    std::lock_guard<std::mutex> lock(screenMutex());
    // Zero is accepted as a height; a negative one restores 47.
    gStatusBar = height >= 0 ? height : kDefaultStatusBarHeight;
}

void Screen::reset() {
    std::lock_guard<std::mutex> lock(screenMutex());
    gStatusBar = kDefaultStatusBarHeight;
    gBounds = kDefaultBounds;
    gScale = kDefaultScale;
}

}  // namespace platform
