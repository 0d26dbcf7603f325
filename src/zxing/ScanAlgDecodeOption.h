#pragma once
// The options of one decode request. The pipeline reads the fields directly;
// turning the image by a quarter turn rewrites width and height in place, so
// afterwards the option describes the turned image.

#include "zxing/common/Counted.h"

namespace zxing {

class ScanAlgDecodeOption : public Counted {
public:
    static constexpr int kAllFormats = 8191;  // bits 1 << format of the thirteen formats

    int width = 0;
    int height = 0;
    int formatMask = kAllFormats;  // bit 1 << BarcodeFormat per requested format
    bool rotate90 = false;         // turn the grey image a quarter turn clockwise first
    bool photoMode = false;        // still picture (true) or camera frame (false)
    int frameCount = 0;            // camera frame counter; 0 until setFrameCount

    ScanAlgDecodeOption() = default;
    explicit ScanAlgDecodeOption(int mask) : formatMask(mask) {}
    ScanAlgDecodeOption(int mask, bool photo) : formatMask(mask), photoMode(photo) {}
    ScanAlgDecodeOption(int w, int h, int mask) : width(w), height(h), formatMask(mask) {}
    ScanAlgDecodeOption(int w, int h, int mask, bool turn, bool photo)
        : width(w), height(h), formatMask(mask), rotate90(turn), photoMode(photo) {}
    // (mask, photo) takes a real bool only: (width, height) with two ints
    // would otherwise silently become a photo-mode option without a size.
    template <typename T>
    ScanAlgDecodeOption(int, T) = delete;
    ~ScanAlgDecodeOption() override = default;

    // Stores the counter in this option and returns a copy of the whole
    // option (which callers may ignore).
    ScanAlgDecodeOption setFrameCount(int count) {
        frameCount = count;
        return *this;
    }
};

}  // namespace zxing
