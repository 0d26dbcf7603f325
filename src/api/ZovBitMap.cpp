/*
 * Turns pictures and camera sample buffers into decoded codes. Both kinds of input are reduced to
 * an image, a photo mode flag and a format mask, which onDecodeQueue hands to the bridge on the
 * decode queue while the caller waits. The templates take SingleDecode or MultiDecode as a policy,
 * so the preparation is written once and the policy settles the bridge call, the answer type and
 * the filtering of answers without a text.
 */
#include "api/ZovBitMap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "api/ImageHelper.h"
#include "api/ScanUtil/CommonUtil.h"
#include "api/ZovImageProcess.h"
#include "platform/Dispatch.h"

namespace {

bool hasText(const platform::Dict& result) { return !result.getString(ZovResultKey::text).value_or("").empty(); }

// The single and the multi form differ only in the bridge call. The bridge
// also answers with dictionaries without a text: a camera frame's zoom or
// exposure hint for the scanning screens, a symbol located in a photo but
// not read. An application asking here gets nothing for those: nothing was
// decoded.
struct SingleDecode {
    using Answer = ResultDictPtr;
    static Answer run(const platform::CGImagePtr& image, bool photoMode, std::int32_t mask) {
        ResultDictPtr result = ZovImageProcess::dataFromCPlusMatImage(image, photoMode, 0, mask);
        return result && hasText(*result) ? result : nullptr;
    }
};

struct MultiDecode {
    using Answer = ResultArrayPtr;
    static Answer run(const platform::CGImagePtr& image, bool photoMode, std::int32_t mask) {
        ResultArrayPtr results = ZovImageProcess::multiDecodeMode(image, photoMode, 0, mask);
        if (!results) return nullptr;
        // Also drops entries that are not dictionaries. The list is edited in place, and one left
        // empty becomes null, so callers have a single "nothing" to test for.
        std::erase_if(*results, [](const platform::Value& v) { return v.dictIf() == nullptr || !hasText(*v.dictIf()); });
        return results->empty() ? nullptr : results;
    }
};

template <typename Decode>
typename Decode::Answer onDecodeQueue(const platform::CGImagePtr& image, bool photoMode, std::int32_t mask) {
    // Capturing by reference works because sync returns only after the lambda has run.
    return platform::decodeQueue()->sync([&] { return Decode::run(image, photoMode, mask); });
}

template <typename Decode>
typename Decode::Answer decodeImage(const platform::UIImagePtr& image, const ZovScanOptionsPtr& options) {
    bool photoMode = true;
    std::int32_t mask = static_cast<std::int32_t>(ZovScanOptions::kAllFormats);
    if (options) {
        // This comes before the check for a missing picture, so the caller's options change even
        // when nothing is decoded.
        if (!options->photoMode()) options->setPhotoMode(true);
        photoMode = options->photoMode();
        mask = static_cast<std::int32_t>(options->scanFormatType());
    }
    if (!image) return nullptr;
    return onDecodeQueue<Decode>(image, photoMode, mask);
}

// Holds a pixel buffer's base address locked for its scope.
class BaseAddressLock {
public:
    explicit BaseAddressLock(const platform::CVPixelBufferPtr& buffer) : buffer_(buffer) { buffer_->lockBaseAddress(); }
    ~BaseAddressLock() { buffer_->unlockBaseAddress(); }
    BaseAddressLock(const BaseAddressLock&) = delete;
    BaseAddressLock& operator=(const BaseAddressLock&) = delete;

private:
    // A reference, not a copy: the buffer pointer must outlive the lock and must not be reseated
    // meanwhile, or the unlock would reach another buffer.
    const platform::CVPixelBufferPtr& buffer_;
};

// The centre 864 x 864 of a frame, limited to the frame.
platform::Rect centreCrop(int width, int height) {
    // A 1920 x 1080 frame gives x 528, y 108 and 864 x 864. For 640 x 480 both offsets would be
    // negative and are held at 0, so the crop is the whole frame.
    const int side = CommonUtil::kCutAreaSide;
    const int w = std::min(side, width), h = std::min(side, height);
    return {static_cast<double>(std::max(0, (width - side) / 2)), static_cast<double>(std::max(0, (height - side) / 2)),
            static_cast<double>(w), static_cast<double>(h)};
}

template <typename Decode>
typename Decode::Answer decodeSampleBuffer(const platform::CMSampleBufferPtr& sampleBuffer,
                                           const ZovScanOptionsPtr& options) {
    if (!sampleBuffer) return nullptr;
    const platform::CVPixelBufferPtr buffer = sampleBuffer->imageBuffer();
    if (!buffer) return nullptr;
    // Without options the mask is 0, which the bridge turns into every format.
    const std::int32_t mask = options ? static_cast<std::int32_t>(options->scanFormatType()) : 0;

    // Declared before the view, so it is destroyed after it on every return path.
    BaseAddressLock frameLock(buffer);
    if (buffer->isPlanar()) {
        const platform::Rect crop = centreCrop(buffer->width(), buffer->height());
        // The view reads the frame's memory, which stays locked until the
        // view is gone.
        const platform::CVPixelBufferPtr view = ImageHelper::createBuffer(buffer, crop);
        if (!view) return nullptr;
        platform::CGImagePtr image;
        {
            // The inner scope ends the view's lock as soon as the image is made, before the wait
            // for the decode queue.
            BaseAddressLock viewLock(view);
            image = ImageHelper::yuv420ToImageRef(view, {crop.width, crop.height});
        }
        if (!image) return nullptr;
        return onDecodeQueue<Decode>(image, options && options->photoMode(), mask);
    }
    const platform::UIImagePtr cut = CommonUtil::cutAreaImage(CommonUtil::imageFromSampleBuffer(sampleBuffer));
    if (!cut) return nullptr;
    // The options' photo mode is not consulted on this packed path; they contribute just the
    // format mask.
    return onDecodeQueue<Decode>(cut, false, mask);
}

}  // namespace

ResultDictPtr ZovBitMap::bitMapForImage(const platform::UIImagePtr& image, const ZovScanOptionsPtr& options) {
    return decodeImage<SingleDecode>(image, options);
}

ResultArrayPtr ZovBitMap::multiDecodeBitMapForImage(const platform::UIImagePtr& image,
                                                    const ZovScanOptionsPtr& options) {
    return decodeImage<MultiDecode>(image, options);
}

ResultDictPtr ZovBitMap::bitMapForSampleBuffer(const platform::CMSampleBufferPtr& sampleBuffer,
                                               const ZovScanOptionsPtr& options) {
    return decodeSampleBuffer<SingleDecode>(sampleBuffer, options);
}

ResultArrayPtr ZovBitMap::multiDecodeBitMapForSampleBuffer(const platform::CMSampleBufferPtr& sampleBuffer,
                                                           const ZovScanOptionsPtr& options) {
    return decodeSampleBuffer<MultiDecode>(sampleBuffer, options);
}
