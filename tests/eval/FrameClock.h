#pragma once
// The camera road's detection crop follows the clock's millisecond digit, so
// a camera frame decoded at an arbitrary moment reads one of three crops at
// random and two runs of the program differ. While one of these is alive the
// clock is fixed: frame counts 0 to 5 get the digits 0, 2, 3, 9, 1, 5, so that
// the plain frames (0, 2, 4) and the others each see the centre crop, its
// central 75 % and the padded frame once. Photos get the digit 0.

#include <chrono>

#include "zxing/PipelineClock.h"

namespace zoveval {

class FrameClock {
public:
    FrameClock(bool photo, int frameCount) {
        static constexpr int kFrameDigits[6] = {0, 2, 3, 9, 1, 5};
        const int digit = photo || frameCount < 0 ? 0 : kFrameDigits[frameCount % 6];
        zxing::PipelineClock::setFixedTime(
            zxing::PipelineClock::TimePoint(std::chrono::milliseconds(1765000000000LL + digit)));
    }
    ~FrameClock() { zxing::PipelineClock::clearFixedTime(); }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;
};

}  // namespace zoveval
