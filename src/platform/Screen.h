#pragma once

// The main screen: its bounds in points and its scale (pixels per point).
// There is no real screen on this platform; the values are set by the
// application or by tests.

#include "platform/Geometry.h"

namespace platform {

class Screen {
public:
    // Default 390 x 844 points at scale 3.
    static Size mainBounds();
    static double mainScale();
    static void setMainBounds(Size bounds);
    static void setMainScale(double scale);
    // Height of the status bar in points (default 47).
    static double statusBarHeight();
    static void setStatusBarHeight(double height);
    static void reset();
};

}  // namespace platform
