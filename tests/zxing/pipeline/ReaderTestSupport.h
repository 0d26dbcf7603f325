#pragma once
// What the reader tests of every symbology need: a grey image as a bitmap
// through either binarizer, and guards for the process-wide decode modes
// the readers read.

#include "support/GreyImage.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace readertest {

// A bitmap over the image's bytes: planar source, hybrid or global
// histogram binarizer.
inline zxing::Ref<zxing::BinaryBitmap> bitmapOf(const zovtest::GreyImage& img, bool hybrid = true) {
    zxing::Ref<zxing::LuminanceSource> source(new zxing::PlanarYUVLuminanceSource(
        zovtest::toSmartArray(img), img.width, img.height, 0, 0, img.width, img.height, false));
    zxing::Ref<zxing::Binarizer> binarizer;
    if (hybrid)
        binarizer = zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source));
    else
        binarizer = zxing::Ref<zxing::Binarizer>(new zxing::GlobalHistogramBinarizer(source));
    return zxing::Ref<zxing::BinaryBitmap>(new zxing::BinaryBitmap(binarizer));
}

// Sets the photo mode and the grid sampler (one sample per module, or the
// five-sample majority), with single-point mode off, for one test and puts
// back what was there.
class ScopedDecodeModes {
public:
    explicit ScopedDecodeModes(bool photo, bool majoritySampling = false)
        : photo(zxing::DecodeMultiCodes::photoMode),
          hybrid(zxing::DecodeMultiCodes::qrHybridMethod),
          single(zxing::DecodeMultiCodes::singlePoint) {
        zxing::DecodeMultiCodes::photoMode = photo;
        zxing::DecodeMultiCodes::qrHybridMethod = majoritySampling;
        zxing::DecodeMultiCodes::singlePoint = false;
    }
    ~ScopedDecodeModes() {
        zxing::DecodeMultiCodes::photoMode = photo;
        zxing::DecodeMultiCodes::qrHybridMethod = hybrid;
        zxing::DecodeMultiCodes::singlePoint = single;
    }
    ScopedDecodeModes(const ScopedDecodeModes&) = delete;
    ScopedDecodeModes& operator=(const ScopedDecodeModes&) = delete;

private:
    bool photo;
    bool hybrid;
    bool single;
};

// Makes the readers decode as in a camera frame with secondPriority (as
// every other frame has it), which may read beyond a reader's one reading,
// or as in one without it, for one test, and puts back what was there.
class ScopedSecondPriority {
public:
    explicit ScopedSecondPriority(bool on = true) : previous(zxing::DecodeMultiCodes::secondPriority) {
        zxing::DecodeMultiCodes::secondPriority = on;
    }
    ~ScopedSecondPriority() { zxing::DecodeMultiCodes::secondPriority = previous; }
    ScopedSecondPriority(const ScopedSecondPriority&) = delete;
    ScopedSecondPriority& operator=(const ScopedSecondPriority&) = delete;

private:
    bool previous;
};

}  // namespace readertest
