/*
 * Creates and describes camera frames in one packed plane or in two 4:2:0 planes. create() rounds
 * the row lengths up and hands them to createWithBytesPerRow(), which puts all planes into one
 * allocated block; createWithPlanarBytes() wraps memory of the caller instead. Both ends take
 * their plane sizes from planeGeometry(). Readers have to lock a buffer before its address getters
 * give a pointer, while the size getters work without a lock. Sample buffers pair such a frame
 * with a dictionary, in which the EXIF brightness sits one level down.
 */
#include "platform/PixelBuffer.h"

#include <new>
#include <string>

#include "platform/Image.h"

namespace platform {
namespace {

// Sets the error and yields the null buffer in one expression, so a failed step can leave with a
// single return.
CVPixelBufferPtr fail(Error* error, int code, const std::string& text) {
    setError(error, kPixelBufferErrorDomain, code, text);
    return nullptr;
}

// An enum class can hold any 32-bit number after a cast, so the format is compared with the
// supported values.
bool knownFormat(PixelFormat f) {
    return f == PixelFormat::ARGB32 || f == PixelFormat::BGRA32 || f == PixelFormat::BiPlanar420FullRange;
}

}  // namespace

std::size_t CVPixelBuffer::bytesPerSample(PixelFormat format, std::size_t plane) {
    // Plane 0 holds one Y byte per sample, the other plane a Cb and Cr pair. Packed formats ignore
    // the plane index.
    if (format == PixelFormat::BiPlanar420FullRange) return plane == 0 ? 1 : 2;
    return 4;
}

// Fills in plane sizes only; base and bytesPerRow stay null and 0 until the calling creation
// method sets them. An unknown format leaves `planes` as it was.
bool CVPixelBuffer::planeGeometry(PixelFormat format, int width, int height, std::vector<Plane>& planes) {
    if (!knownFormat(format)) return false;
    planes.clear();
    if (format == PixelFormat::BiPlanar420FullRange) {
        planes.push_back(Plane{nullptr, width, height, 0});
        // Rounding up keeps a chroma sample for the last odd column and row: a 5 x 3 frame gets a
        // 3 x 2 chroma plane.
        planes.push_back(Plane{nullptr, (width + 1) / 2, (height + 1) / 2, 0});
    } else {
        planes.push_back(Plane{nullptr, width, height, 0});
    }
    return true;
}

CVPixelBufferPtr CVPixelBuffer::create(PixelFormat format, int width, int height, Error* error,
                                       std::size_t rowAlignment) {
    // The rounding below divides by this value; 1 means rows without padding.
    if (rowAlignment == 0) rowAlignment = 1;
    std::vector<Plane> planes;
    if (!planeGeometry(format, width, height, planes)) {
        return fail(error, kCVReturnInvalidPixelFormat, "Unsupported pixel format");
    }
    std::vector<std::size_t> rows;
    for (const Plane& p : planes) {
        // rows.size() is the index of the current plane, as one entry is added per pass. A
        // negative width counts as 0, because the cast would turn it into a huge number; the size
        // itself is judged in createWithBytesPerRow().
        const std::size_t packed =
            static_cast<std::size_t>(p.width > 0 ? p.width : 0) * bytesPerSample(format, rows.size());
        // Rounds up to the next multiple: 100 BGRA pixels are 400 bytes, and with alignment 64
        // this gives 463 / 64 = 7, times 64 = 448. The alignment need not be a power of two.
        rows.push_back((packed + rowAlignment - 1) / rowAlignment * rowAlignment);
    }
    return createWithBytesPerRow(format, width, height, rows, error);
}

CVPixelBufferPtr CVPixelBuffer::createWithBytesPerRow(PixelFormat format, int width, int height,
                                                      const std::vector<std::size_t>& bytesPerRow, Error* error) {
    if (!UIImage::validDimensions(width, height)) {
        return fail(error, kCVReturnInvalidSize,
                    "Invalid pixel buffer size " + std::to_string(width) + " x " + std::to_string(height));
    }
    std::vector<Plane> planes;
    if (!planeGeometry(format, width, height, planes)) {
        return fail(error, kCVReturnInvalidPixelFormat, "Unsupported pixel format");
    }
    // The loop below indexes bytesPerRow by plane, so the two lists must have the same length.
    if (bytesPerRow.size() != planes.size()) {
        return fail(error, kCVReturnInvalidArgument, "Wrong number of planes");
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const std::size_t packed = static_cast<std::size_t>(planes[i].width) * bytesPerSample(format, i);
        // A row of more than 1 MiB is no padding but a mistake.
        if (bytesPerRow[i] < packed || bytesPerRow[i] > packed + (std::size_t{1} << 20)) {
            return fail(error, kCVReturnInvalidArgument, "Bytes per row do not fit the plane width");
        }
        planes[i].bytesPerRow = bytesPerRow[i];
        total += bytesPerRow[i] * static_cast<std::size_t>(planes[i].height);
    }
    std::shared_ptr<std::uint8_t[]> memory;
    try {
        // The trailing () zero-fills the block. Running out of memory becomes an error code here
        // instead of an exception for the caller.
        memory = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[total]());
    } catch (const std::bad_alloc&) {
        return fail(error, kCVReturnAllocationFailed, "Not enough memory for the pixel buffer");
    }
    // Planes lie one after the other. A 4 x 4 4:2:0 frame with 64-byte rows has Y at offset 0 (256
    // bytes) and CbCr at 256 (128 bytes), 384 in total.
    std::size_t offset = 0;
    for (Plane& p : planes) {
        p.base = memory.get() + offset;
        offset += p.bytesPerRow * static_cast<std::size_t>(p.height);
    }
    CVPixelBufferPtr buffer(new CVPixelBuffer());
    buffer->format_ = format;
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->planes_ = std::move(planes);
    // Moving the shared pointer leaves the block where it is, so the plane addresses set above
    // stay right.
    buffer->owned_ = std::move(memory);
    return buffer;
}

CVPixelBufferPtr CVPixelBuffer::createWithPlanarBytes(PixelFormat format, int width, int height,
                                                      const std::vector<PlaneBytes>& planeBytes,
                                                      std::shared_ptr<const void> keepAlive, Error* error) {
    if (!UIImage::validDimensions(width, height)) {
        return fail(error, kCVReturnInvalidSize,
                    "Invalid pixel buffer size " + std::to_string(width) + " x " + std::to_string(height));
    }
    std::vector<Plane> planes;
    if (!planeGeometry(format, width, height, planes)) {
        return fail(error, kCVReturnInvalidPixelFormat, "Unsupported pixel format");
    }
    if (planeBytes.size() != planes.size()) return fail(error, kCVReturnInvalidArgument, "Wrong number of planes");
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const std::size_t packed = static_cast<std::size_t>(planes[i].width) * bytesPerSample(format, i);
        // Only a null base and short rows can be detected. The caller has to make sure that each
        // plane really holds bytesPerRow bytes for its rows. owned_ stays null on this path, so
        // ownsMemory() answers false.
        if (planeBytes[i].base == nullptr || planeBytes[i].bytesPerRow < packed) {
            return fail(error, kCVReturnInvalidArgument, "Plane memory missing or bytes per row too small");
        }
        planes[i].base = planeBytes[i].base;
        planes[i].bytesPerRow = planeBytes[i].bytesPerRow;
    }
    CVPixelBufferPtr buffer(new CVPixelBuffer());
    buffer->format_ = format;
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->planes_ = std::move(planes);
    buffer->keepAlive_ = std::move(keepAlive);
    return buffer;
}

const CVPixelBuffer::Plane* CVPixelBuffer::planeAt(std::size_t plane) const {
    // Packed buffers do have an entry in planes_, yet it is withheld here, so the plane getters
    // answer 0 or null for them even for plane 0.
    if (!isPlanar() || plane >= planes_.size()) return nullptr;
    return &planes_[plane];
}

int CVPixelBuffer::widthOfPlane(std::size_t plane) const {
    const Plane* p = planeAt(plane);
    return p ? p->width : 0;
}

int CVPixelBuffer::heightOfPlane(std::size_t plane) const {
    const Plane* p = planeAt(plane);
    return p ? p->height : 0;
}

std::size_t CVPixelBuffer::bytesPerRowOfPlane(std::size_t plane) const {
    const Plane* p = planeAt(plane);
    return p ? p->bytesPerRow : 0;
}

std::uint8_t* CVPixelBuffer::baseAddressOfPlane(std::size_t plane) const {
    const Plane* p = planeAt(plane);
    return (p && lockCount_.load() > 0) ? p->base : nullptr;
}

std::uint8_t* CVPixelBuffer::baseAddress() const {
    if (isPlanar() || lockCount_.load() <= 0) return nullptr;
    return planes_[0].base;
}

// Answers without a lock, unlike baseAddress().
std::size_t CVPixelBuffer::bytesPerRow() const { return isPlanar() ? 0 : planes_[0].bytesPerRow; }

std::size_t CVPixelBuffer::dataSize() const {
    std::size_t total = 0;
    for (const Plane& p : planes_) total += p.bytesPerRow * static_cast<std::size_t>(p.height);
    return total;
}

// Locking only counts: it keeps no other thread out, and the flags make no difference.
int CVPixelBuffer::lockBaseAddress(CVPixelBufferLockFlags) {
    ++lockCount_;
    ++totalLocks_;
    return kCVReturnSuccess;
}

int CVPixelBuffer::unlockBaseAddress(CVPixelBufferLockFlags) {
    int current = lockCount_.load();
    while (current > 0) {
        // A failed exchange reloads `current`, so the loop retries with the fresh count and stops
        // at 0. With a count of 1 and two threads unlocking, one moves it to 0 and the other gets
        // the error; a plain decrement could reach -1.
        if (lockCount_.compare_exchange_weak(current, current - 1)) return kCVReturnSuccess;
    }
    return kCVReturnError;
}

// ---- CMSampleBuffer ---------------------------------------------------------

CMSampleBufferPtr CMSampleBuffer::create(CVPixelBufferPtr imageBuffer, Dict attachments, double presentationSeconds) {
    auto buffer = std::make_shared<CMSampleBuffer>();
    buffer->imageBuffer_ = std::move(imageBuffer);
    buffer->attachments_ = std::move(attachments);
    buffer->presentationSeconds_ = presentationSeconds;
    return buffer;
}

std::optional<double> CMSampleBuffer::exifBrightness() const {
    const Dict* exif = attachments_.getDict(kExifDictionaryKey);
    if (exif == nullptr) return std::nullopt;
    return exif->getNumber(kExifBrightnessValueKey);
}

void CMSampleBuffer::setExifBrightness(double value) {
    Dict exif;
    // Works on a copy and stores it back, so other EXIF entries survive. Without an EXIF
    // dictionary a new one is started.
    if (const Dict* existing = attachments_.getDict(kExifDictionaryKey)) exif = *existing;
    exif.set(kExifBrightnessValueKey, value);
    attachments_.set(kExifDictionaryKey, std::move(exif));
}

}  // namespace platform
