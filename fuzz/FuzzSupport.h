#pragma once
// Shared helpers of the fuzz targets: pictures and bit matrices from fuzz
// bytes, and the binary bitmaps the readers take.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Array.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace zovfuzz {

// Grey bytes of a width x height picture: the fuzz bytes, repeated to fill it
// (so a short input still makes a picture with structure).
inline zxing::SharedArray<char> greyPixels(FuzzedDataProvider& in, int width, int height) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    zxing::SharedArray<char> grey = zxing::makeSharedArray<char>(static_cast<int>(count));
    std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    if (bytes.empty()) bytes.push_back(255);
    for (std::size_t i = 0; i < count; ++i) grey->data()[i] = static_cast<char>(bytes[i % bytes.size()]);
    return grey;
}

// A small grey picture through either binarizer.
inline zxing::Ref<zxing::BinaryBitmap> smallPicture(FuzzedDataProvider& in, int maxSide = 160) {
    const bool hybrid = in.ConsumeBool();
    const int width = in.ConsumeIntegralInRange<int>(1, maxSide);
    const int height = in.ConsumeIntegralInRange<int>(1, maxSide);
    zxing::SharedArray<char> grey = greyPixels(in, width, height);
    zxing::Ref<zxing::LuminanceSource> source(
        new zxing::PlanarYUVLuminanceSource(grey, width, height, 0, 0, width, height, false));
    zxing::Ref<zxing::Binarizer> binarizer;
    if (hybrid)
        binarizer = zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source));
    else
        binarizer = zxing::Ref<zxing::Binarizer>(new zxing::GlobalHistogramBinarizer(source));
    return zxing::Ref<zxing::BinaryBitmap>(new zxing::BinaryBitmap(binarizer));
}

// A width x height bit matrix filled from the remaining bytes, one bit per
// module (missing bits are light).
inline zxing::Ref<zxing::BitMatrix> bitMatrix(FuzzedDataProvider& in, int width, int height) {
    zxing::Ref<zxing::BitMatrix> bits(new zxing::BitMatrix(width, height));
    const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    std::size_t bit = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, ++bit) {
            if (bit / 8 >= bytes.size()) return bits;
            if ((bytes[bit / 8] >> (bit % 8)) & 1) bits->set(x, y);
        }
    }
    return bits;
}

// Hints of the reader's own formats, sometimes with try-harder.
inline zxing::DecodeHints hints(FuzzedDataProvider& in, const zxing::DecodeHints& base) {
    zxing::DecodeHints h = base;
    h.setTryHarder(in.ConsumeBool());
    return h;
}

// The process-wide strategy flags the readers consult, set from one byte
// (as a request of the pipeline would leave them).
inline void strategyState(FuzzedDataProvider& in) {
    using zxing::DecodeMultiCodes;
    DecodeMultiCodes::resetConfig();
    const auto flags = in.ConsumeIntegral<std::uint16_t>();
    DecodeMultiCodes::photoMode = flags & 1;
    DecodeMultiCodes::pureBarcode = flags & 2;
    DecodeMultiCodes::secondPriority = flags & 4;
    DecodeMultiCodes::thirdPriority = flags & 8;
    DecodeMultiCodes::qrSpecialMethod = flags & 16;
    DecodeMultiCodes::qrHybridMethod = flags & 32;
    DecodeMultiCodes::globalBinaryTarget = flags & 64;
    DecodeMultiCodes::qrSpecialCase = flags & 128;
    DecodeMultiCodes::qrSquareFilled = flags & 256;
    DecodeMultiCodes::singlePoint = flags & 512;
    DecodeMultiCodes::isDetect = flags & 1024;
    DecodeMultiCodes::fifthPriority = flags & 2048;
}

}  // namespace zovfuzz
