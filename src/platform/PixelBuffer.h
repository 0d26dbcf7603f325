#pragma once

// CVPixelBuffer: a frame in one of the camera's pixel formats, with planes,
// plane sizes, bytes per row (rows may be padded) and base-address lock
// counting. CMSampleBuffer: a frame with its attachments dictionary.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dict.h"
#include "platform/Error.h"

namespace platform {

enum class PixelFormat : std::uint32_t {
    ARGB32 = 0x00000020,                // A, R, G, B bytes
    BGRA32 = 0x42475241,                // 'BGRA': B, G, R, A bytes
    BiPlanar420FullRange = 0x34323066,  // '420f': Y plane, interleaved CbCr plane at half size
};

// Status codes of the pixel-buffer calls.
enum CVReturn : int {
    kCVReturnSuccess = 0,
    kCVReturnError = -6660,
    kCVReturnInvalidArgument = -6661,
    kCVReturnAllocationFailed = -6662,
    kCVReturnInvalidPixelFormat = -6680,
    kCVReturnInvalidSize = -6681,
};

using CVPixelBufferLockFlags = std::uint32_t;
inline constexpr CVPixelBufferLockFlags kCVPixelBufferLock_ReadOnly = 1;

class CVPixelBuffer;
using CVPixelBufferPtr = std::shared_ptr<CVPixelBuffer>;

// Caller's memory for one plane.
struct PlaneBytes {
    std::uint8_t* base = nullptr;
    std::size_t bytesPerRow = 0;
};

class CVPixelBuffer {
public:
    // A new zero-filled buffer; each row is padded to a multiple of
    // rowAlignment bytes. Null with the error set for a bad size or format.
    static CVPixelBufferPtr create(PixelFormat format, int width, int height, Error* error = nullptr,
                                   std::size_t rowAlignment = 64);
    // A new zero-filled buffer with the given bytes per row for each plane
    // (one entry for packed formats, two for 4:2:0).
    static CVPixelBufferPtr createWithBytesPerRow(PixelFormat format, int width, int height,
                                                  const std::vector<std::size_t>& bytesPerRow, Error* error = nullptr);
    // A buffer over the caller's planes, without copying. The planes must
    // stay valid while the buffer is used; `keepAlive` (may be null) is held
    // until the buffer goes away.
    static CVPixelBufferPtr createWithPlanarBytes(PixelFormat format, int width, int height,
                                                  const std::vector<PlaneBytes>& planes,
                                                  std::shared_ptr<const void> keepAlive = nullptr,
                                                  Error* error = nullptr);
    static CVPixelBufferPtr createWithBytes(PixelFormat format, int width, int height, std::uint8_t* base,
                                            std::size_t bytesPerRow, std::shared_ptr<const void> keepAlive = nullptr,
                                            Error* error = nullptr) {
        return createWithPlanarBytes(format, width, height, {PlaneBytes{base, bytesPerRow}}, std::move(keepAlive),
                                     error);
    }

    PixelFormat pixelFormat() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool isPlanar() const { return format_ == PixelFormat::BiPlanar420FullRange; }
    // 2 for 4:2:0, 0 for the packed formats (as the platform reports them).
    std::size_t planeCount() const { return isPlanar() ? planes_.size() : 0; }
    // Plane geometry; 0 for a plane that does not exist.
    int widthOfPlane(std::size_t plane) const;
    int heightOfPlane(std::size_t plane) const;
    std::size_t bytesPerRowOfPlane(std::size_t plane) const;
    // Plane memory: null unless the base address is locked, and for a plane
    // that does not exist.
    std::uint8_t* baseAddressOfPlane(std::size_t plane) const;
    // Packed formats: the pixels and their bytes per row (null / 0 when
    // unlocked). Planar buffers answer null and 0; use the plane calls.
    std::uint8_t* baseAddress() const;
    std::size_t bytesPerRow() const;
    std::size_t dataSize() const;  // bytes of all planes, padding included

    // Lock and unlock nest; unlocking a buffer that is not locked answers
    // kCVReturnError and changes nothing.
    int lockBaseAddress(CVPixelBufferLockFlags flags = 0);
    int unlockBaseAddress(CVPixelBufferLockFlags flags = 0);
    int lockCount() const { return lockCount_.load(); }
    int totalLockCalls() const { return totalLocks_.load(); }  // successful locks ever made
    bool ownsMemory() const { return owned_ != nullptr; }

    // Bytes per pixel sample of a plane of the format (4:2:0 chroma: 2).
    static std::size_t bytesPerSample(PixelFormat format, std::size_t plane);

private:
    friend struct PixelBufferAccess;  // the platform's converters read planes without locking
    struct Plane {
        std::uint8_t* base = nullptr;
        int width = 0;
        int height = 0;
        std::size_t bytesPerRow = 0;
    };

    CVPixelBuffer() = default;
    static bool planeGeometry(PixelFormat format, int width, int height, std::vector<Plane>& planes);
    const Plane* planeAt(std::size_t plane) const;

    PixelFormat format_ = PixelFormat::BGRA32;
    int width_ = 0;
    int height_ = 0;
    std::vector<Plane> planes_;  // packed formats: one
    std::shared_ptr<std::uint8_t[]> owned_;
    std::shared_ptr<const void> keepAlive_;
    std::atomic<int> lockCount_{0};
    std::atomic<int> totalLocks_{0};
};

// Attachment keys of a sample buffer.
inline constexpr const char* kExifDictionaryKey = "{Exif}";
inline constexpr const char* kExifBrightnessValueKey = "BrightnessValue";

class CMSampleBuffer;
using CMSampleBufferPtr = std::shared_ptr<CMSampleBuffer>;

class CMSampleBuffer {
public:
    static CMSampleBufferPtr create(CVPixelBufferPtr imageBuffer, Dict attachments = {},
                                    double presentationSeconds = 0.0);

    // May be null: a sample buffer without an image.
    const CVPixelBufferPtr& imageBuffer() const { return imageBuffer_; }
    const Dict& attachments() const { return attachments_; }
    void setAttachment(std::string key, Value value) { attachments_.set(std::move(key), std::move(value)); }
    double presentationSeconds() const { return presentationSeconds_; }

    // The EXIF brightness value: attachments["{Exif}"]["BrightnessValue"].
    std::optional<double> exifBrightness() const;
    void setExifBrightness(double value);

private:
    CVPixelBufferPtr imageBuffer_;
    Dict attachments_;
    double presentationSeconds_ = 0.0;
};

}  // namespace platform
