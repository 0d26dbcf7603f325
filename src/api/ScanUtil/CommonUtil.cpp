/*
 * Small stateless helpers for texts, camera frames and picture conversions. Frames and pixel
 * buffers are read between a lock and its matching unlock, and a picture is built from the base
 * address inside that pair. Missing input gives null, or leaves the torch as it was. The byte
 * order named in each conversion has to match the buffer it reads, because nothing later corrects
 * swapped channels.
 */
#include "api/ScanUtil/CommonUtil.h"

#include <cmath>

#include "platform/ImageConversion.h"
#include "platform/Text.h"
#include "zxing/common/FloatToInt.h"

using platform::UIImagePtr;
using zxing::common::truncateToInt;

bool CommonUtil::isEmptyString(const std::string& text) { return platform::isEmptyText(text); }

// Null is tested first because building a std::string from a null pointer is undefined behaviour.
bool CommonUtil::isEmptyString(const char* text) { return text == nullptr || isEmptyString(std::string(text)); }

bool CommonUtil::isEmptyString(const platform::Value& value) {
    // A value that holds no text gives a null pointer here, so the number 5 counts as empty and
    // the text "5" does not.
    const std::string* text = value.stringIf();
    return text == nullptr || isEmptyString(*text);
}

UIImagePtr CommonUtil::imageFromSampleBuffer(const platform::CMSampleBufferPtr& sampleBuffer) {
    if (!sampleBuffer || !sampleBuffer->imageBuffer()) return nullptr;
    const platform::CVPixelBufferPtr& buffer = sampleBuffer->imageBuffer();
    if (buffer->isPlanar()) return nullptr;  // packed frames only
    buffer->lockBaseAddress();
    UIImagePtr image;
    // A missing base address skips the picture but does not return early, so the unlock below
    // still runs.
    if (const std::uint8_t* base = buffer->baseAddress()) {
        image = platform::UIImage::fromPixels(base, buffer->width(), buffer->height(), buffer->bytesPerRow(),
                                              platform::PixelLayout::BGRA8Premultiplied);
    }
    buffer->unlockBaseAddress();
    return image;
}

UIImagePtr CommonUtil::cutAreaImage(const UIImagePtr& image) {
    if (!image) return nullptr;
    const platform::Size size = image->size();
    // A 1920 x 1080 picture gives the origin (528, 108). A side shorter than 864 gives a negative
    // origin, for example -112 at width 640, and the crop then clips to the picture.
    const platform::Rect rect{(size.width - kCutAreaSide) * 0.5, (size.height - kCutAreaSide) * 0.5,
                              static_cast<double>(kCutAreaSide), static_cast<double>(kCutAreaSide)};
    return image->cropped(rect);
}

void CommonUtil::getCaptureTorchModeForSampleBuffer(const platform::CMSampleBufferPtr& sampleBuffer,
                                                    CaptureTorchDevice* captureDevice) {
    if (!sampleBuffer || captureDevice == nullptr) return;
    const std::optional<double> brightness = sampleBuffer->exifBrightness();
    if (!brightness || !captureDevice->hasTorch()) return;
    // The platform reads the brightness as a 32-bit float.
    const float value = static_cast<float>(*brightness);
    // Two comparisons are used so that NaN, like 0, leaves the torch alone. The narrowing to float
    // comes first, so a tiny value such as 1e-60 also counts as 0. Deciding this before the lock
    // means that such frames never touch the device's configuration.
    if (!(value < 0) && !(value > 0)) return;
    if (!captureDevice->lockForConfiguration()) return;
    captureDevice->setTorchMode(value < 0 ? CaptureTorchDevice::TorchMode::On : CaptureTorchDevice::TorchMode::Off);
    captureDevice->unlockForConfiguration();
}

platform::CVPixelBufferPtr CommonUtil::pixelBufferFromCGImage(const platform::CGImagePtr& image) {
    if (!image) return nullptr;
    return platform::pixelBufferFromImage(*image, platform::PixelFormat::ARGB32);
}

UIImagePtr CommonUtil::imageFromPixelBuffer(const platform::CVPixelBufferPtr& buffer) {
    if (!buffer || buffer->isPlanar()) return nullptr;
    buffer->lockBaseAddress(platform::kCVPixelBufferLock_ReadOnly);
    UIImagePtr image;
    if (const std::uint8_t* base = buffer->baseAddress()) {
        // This layout fits the ARGB32 buffers that pixelBufferFromCGImage makes, unlike the BGRA
        // order of the camera frames above.
        image = platform::UIImage::fromPixels(base, buffer->width(), buffer->height(), buffer->bytesPerRow(),
                                              platform::PixelLayout::XRGB8);
    }
    buffer->unlockBaseAddress(platform::kCVPixelBufferLock_ReadOnly);
    return image;
}

UIImagePtr CommonUtil::getGrayImage(const UIImagePtr& image) {
    if (!image) return nullptr;
    const std::size_t n = static_cast<std::size_t>(image->width()) * static_cast<std::size_t>(image->height());
    std::vector<std::uint32_t> words(n);
    if (!image->drawPremultipliedWords(words.data(), words.size())) return nullptr;
    std::vector<std::uint8_t> bytes(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        // Shifts take the bytes out in R, G, B, A order whatever the machine's byte order:
        // 0x11223344 becomes 11, 22, 33, 44. All three colour channels are kept.
        bytes[i * 4] = static_cast<std::uint8_t>(words[i] >> 24);
        bytes[i * 4 + 1] = static_cast<std::uint8_t>(words[i] >> 16);
        bytes[i * 4 + 2] = static_cast<std::uint8_t>(words[i] >> 8);
        bytes[i * 4 + 3] = static_cast<std::uint8_t>(words[i]);
    }
    return platform::UIImage::fromPixels(bytes.data(), image->width(), image->height(), 0,
                                         platform::PixelLayout::RGBA8Premultiplied);
}

UIImagePtr CommonUtil::image(const UIImagePtr& image, std::int64_t /*rotation*/) {
    if (!image) return nullptr;
    return image->rotatedQuarterTurn(true);
}

platform::CVPixelBufferPtr CommonUtil::createCroppedPixelBufferCoreImage(const platform::CVPixelBufferPtr& buffer,
                                                                         const platform::Rect& crop,
                                                                         platform::Size scale) {
    if (!buffer) return nullptr;
    const int outWidth = truncateToInt(scale.width), outHeight = truncateToInt(scale.height);
    // The test follows the conversion to whole pixels, so a scale of 0.5 is refused as zero. The
    // position of the crop is left to the call below.
    if (outWidth <= 0 || outHeight <= 0) return nullptr;
    return platform::cropAndScalePixelBuffer(*buffer, crop, outWidth, outHeight);
}
