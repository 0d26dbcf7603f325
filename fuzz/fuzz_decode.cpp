// The decode entries: the engine's grey and ARGB entries and the public
// bridge and entry points, with buffers of random sizes (also shorter than
// the size says), every option (format mask, photo or camera mode with any
// frame count, quarter turn) and a scripted region detector that answers
// each detection with regions taken from the input (anywhere, any size and
// angle, any class label) or with an exception.

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FuzzSupport.h"
#include "api/ZovBitMap.h"
#include "api/ZovImageProcess.h"
#include "api/ZovScanOptions.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/RegionDetector.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/Result.h"

namespace {

// Turns one fuzz input into a picture size, options, an optional scripted detector and pixel
// bytes, then drives one of ten decode entries with them. The choices are drawn first, and the
// bytes left over become the pixels, repeated to fill the buffer. The detector is installed before
// the decode and taken out after it, so it can't affect the next input. No exception is caught
// here: one that escapes an entry, the detector's own failure included, ends the run as a crash.
struct ScriptedRegion {
    float left, top, width, height, centreX, centreY, side, angle, score, label;
};

// Answers the n-th detection with the n-th list of the script (cycling), or
// throws when that list says so.
class ScriptedDetector : public zxing::RegionDetector {
public:
    // Holds one list per detection. script and throws grow together, so an index valid in one is
    // valid in the other.
    std::vector<std::vector<ScriptedRegion>> script;
    std::vector<bool> throws;
    // Counts detections and is reduced modulo the list count when used: with 3 lists, five
    // detections get lists 0, 1, 2, 0, 1.
    std::size_t next = 0;

    zxing::RegionList detect(const zxing::SharedArray<char>& grey, int width, int height, int, bool) override {
        // The contract: the image the pipeline hands over is whole.
        if (!grey || width <= 0 || height <= 0 ||
            static_cast<std::size_t>(grey->size()) < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            __builtin_trap();
        zxing::RegionList regions(0);
        // Leaving here on an empty script also avoids a modulo by zero below.
        if (script.empty()) return regions;
        // The step is taken before the throw, so a failing list is used up and the next detection
        // moves on.
        const std::size_t i = next++ % script.size();
        if (throws[i]) throw std::runtime_error("scripted detector failure");
        for (const ScriptedRegion& r : script[i]) {
            // Coordinates are fractions of the detection image.
            const float w = static_cast<float>(width), h = static_cast<float>(height);
            // Fractions below 0 or above 1 can land outside the image: left = -0.5 at a width of
            // 200 gives -100. The side is scaled by the width alone, and angle, score and label
            // pass through unscaled.
            regions->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(new zxing::MultiDetectorResult(
                r.left * w, r.top * h, r.width * w, r.height * h, r.centreX * w, r.centreY * h, r.side * w, r.angle,
                r.score, r.label)));
        }
        return regions;
    }
};

// Maps a draw from 0..1 linearly onto lo..hi: for -0.5 and 1.2, a draw of 0.5 gives 0.35.
float fraction(FuzzedDataProvider& in, float lo, float hi) {
    return lo + (hi - lo) * in.ConsumeProbability<float>();
}

// Draws up to four lists of up to five regions. An empty list stands for a detection that finds
// nothing, as does a script with no lists.
std::shared_ptr<ScriptedDetector> scriptedDetector(FuzzedDataProvider& in) {
    auto detector = std::make_shared<ScriptedDetector>();
    const int lists = in.ConsumeIntegralInRange<int>(0, 4);
    for (int l = 0; l < lists; ++l) {
        std::vector<ScriptedRegion> list;
        const int count = in.ConsumeIntegralInRange<int>(0, 5);
        for (int i = 0; i < count; ++i) {
            ScriptedRegion r{};
            r.left = fraction(in, -0.5f, 1.2f);
            r.top = fraction(in, -0.5f, 1.2f);
            r.width = fraction(in, 0.0f, 1.6f);
            r.height = fraction(in, 0.0f, 1.6f);
            r.centreX = fraction(in, -0.5f, 1.5f);
            r.centreY = fraction(in, -0.5f, 1.5f);
            r.side = fraction(in, 0.0f, 1.6f);
            r.angle = fraction(in, -360.0f, 360.0f);
            r.score = in.ConsumeProbability<float>();
            r.label = static_cast<float>(in.ConsumeIntegralInRange<int>(0, 6));
            list.push_back(r);
        }
        detector->script.push_back(std::move(list));
        // One value in ten makes the list throw. Once the input has run out, the draw returns its
        // minimum, 0, so lists made then throw as well.
        detector->throws.push_back(in.ConsumeIntegralInRange<int>(0, 9) == 0);
    }
    return detector;
}

// Reads everything a caller would read of a result.
void checkResult(const zxing::Ref<zxing::Result>& result) {
    if (result.empty()) return;
    ZovImageProcess::dictionaryForResult(*result, 100.0f, 100.0f, false, std::nullopt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int entry = in.ConsumeIntegralInRange<int>(0, 9);
    const int width = in.ConsumeIntegralInRange<int>(0, 260);
    const int height = in.ConsumeIntegralInRange<int>(0, 260);
    // Options.
    int mask = static_cast<int>(in.ConsumeIntegral<std::uint16_t>());
    // Values with the top bit clear stay as 15-bit masks; the others are replaced by a full int,
    // which can be negative.
    if (mask & 0x8000) mask = in.ConsumeIntegral<int>();
    const bool photo = in.ConsumeBool();
    const bool turn = in.ConsumeBool();
    const int frameCount = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 64) : in.ConsumeIntegral<int>();
    // Sometimes the buffer is shorter than the size says.
    const bool shortBuffer = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    zxing::RegionDetector::setActive(in.ConsumeBool() ? scriptedDetector(in) : nullptr);

    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A short buffer holds 0 to pixels - 1 elements: with 100 pixels, a draw of 30 leaves 69. The
    // pixels > 0 test keeps pixels - 1 from wrapping round.
    const std::size_t count = shortBuffer && pixels > 0 ? pixels - 1 - in.ConsumeIntegralInRange<std::size_t>(0, pixels - 1) : pixels;
    // Takes all that is left, so every other draw has to come before it.
    std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    // fill takes its index modulo this length, so it must not be zero.
    if (bytes.empty()) bytes.push_back(255);
    auto fill = [&](std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = bytes[i % bytes.size()];
    };
    // Gives the full size even when the buffer is short, so the two can disagree.
    const platform::Size sizeInPoints{static_cast<double>(width), static_cast<double>(height)};

    switch (entry) {
    case 0:
    case 1: {
        // No pixels: no buffer (an array never has length 0).
        zxing::SharedArray<char> grey;
        if (count > 0) {
            grey = zxing::makeSharedArray<char>(static_cast<int>(count));
            fill(reinterpret_cast<std::uint8_t*>(grey->data()), count);
        }
        zxing::Ref<zxing::ScanAlgDecodeOption> option(new zxing::ScanAlgDecodeOption(width, height, mask, turn, photo));
        option->setFrameCount(frameCount);
        if (entry == 0) {
            checkResult(zxing::DecodeMultiCodes::decodeSingleCode(grey, option));
        } else {
            zxing::ArrayRef<zxing::Ref<zxing::Result>> all = zxing::DecodeMultiCodes::decodeMultiCode(grey, option);
            for (int i = 0; i < all.size(); ++i) checkResult(all[i]);
        }
        break;
    }
    case 2:
    case 3: {
        zxing::SharedArray<int> argb;
        if (count > 0) {
            argb = zxing::makeSharedArray<int>(static_cast<int>(count));
            // fill counts bytes while count is in pixels, hence the factor of four.
            fill(reinterpret_cast<std::uint8_t*>(argb->data()), count * 4);
        }
        zxing::Ref<zxing::ScanAlgDecodeOption> option(new zxing::ScanAlgDecodeOption(width, height, mask, turn, photo));
        option->setFrameCount(frameCount);
        if (entry == 2) {
            checkResult(zxing::DecodeMultiCodes::decodeSingleCode(argb, option));
        } else {
            zxing::ArrayRef<zxing::Ref<zxing::Result>> all = zxing::DecodeMultiCodes::decodeMultiCode(argb, option);
            for (int i = 0; i < all.size(); ++i) checkResult(all[i]);
        }
        break;
    }
    case 4: {
        std::vector<std::uint8_t> rgba(count * 4);
        fill(rgba.data(), rgba.size());
        ZovImageProcess::dataFromCPlusBitmapARGB(rgba, sizeInPoints, photo, frameCount, mask);
        break;
    }
    case 5: {
        std::vector<std::uint8_t> grey(count);
        fill(grey.data(), grey.size());
        ZovImageProcess::dataFromCPlusImageByteRawData(grey, sizeInPoints, photo, frameCount);
        break;
    }
    case 6:
    case 7: {
        // A picture (always whole) through the public entry points.
        std::vector<std::uint8_t> grey(pixels);
        fill(grey.data(), grey.size());
        const platform::UIImagePtr image = platform::UIImage::fromGrey(grey.data(), width, height);
        // Leaves the switch rather than the function, so the detector is still removed at the end.
        if (!image) break;
        const ZovScanOptionsPtr options = ZovScanOptions::createWithScanFormatType(static_cast<std::uint32_t>(mask), photo);
        // These calls take no turn argument, so the flag chooses between null and real options.
        if (entry == 6)
            ZovBitMap::bitMapForImage(image, turn ? nullptr : options);
        else
            ZovBitMap::multiDecodeBitMapForImage(image, turn ? nullptr : options);
        break;
    }
    default: {
        // Camera frames: a 4:2:0 buffer through the bridge, or 4:2:0 and
        // packed sample buffers through the entry points.
        const bool planar = entry == 8 || turn;
        const platform::PixelFormat format =
            planar ? platform::PixelFormat::BiPlanar420FullRange : platform::PixelFormat::BGRA32;
        platform::CVPixelBufferPtr buffer = platform::CVPixelBuffer::create(format, width, height);
        if (!buffer) break;
        buffer->lockBaseAddress();
        // With a planeCount of 0 the bound becomes 1, and the body runs once through the
        // whole-buffer accessors.
        for (std::size_t plane = 0; plane < std::max<std::size_t>(1, buffer->planeCount()); ++plane) {
            std::uint8_t* base = buffer->planeCount() ? buffer->baseAddressOfPlane(plane) : buffer->baseAddress();
            const std::size_t rows = buffer->planeCount() ? buffer->heightOfPlane(plane) : buffer->height();
            const std::size_t rowBytes =
                buffer->planeCount() ? buffer->bytesPerRowOfPlane(plane) : buffer->bytesPerRow();
            // Whole rows are filled, including any padding, and each plane starts again at the
            // first fuzz byte.
            if (base) fill(base, rows * rowBytes);
        }
        buffer->unlockBaseAddress();
        if (entry == 8) {
            ZovImageProcess::dataFromCPlusImageBuffer(buffer, photo, frameCount, mask);
        } else {
            const ZovScanOptionsPtr options =
                ZovScanOptions::createWithScanFormatType(static_cast<std::uint32_t>(mask), photo);
            const platform::CMSampleBufferPtr sample = platform::CMSampleBuffer::create(buffer);
            // These calls take no frame count, so its lowest bit picks single or multiple
            // decoding.
            if (frameCount & 1)
                ZovBitMap::bitMapForSampleBuffer(sample, options);
            else
                ZovBitMap::multiDecodeBitMapForSampleBuffer(sample, options);
        }
        break;
    }
    }
    zxing::RegionDetector::setActive(nullptr);
    return 0;
}
