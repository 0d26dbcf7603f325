/*
 * Supplies the defaults and window helpers that concrete luminance sources build on. Cropping,
 * rotation and padding throw unless a subclass overrides them, whereas inversion works for any
 * source by wrapping it. The window helpers assume a rectangle that checkWindow has accepted:
 * readWindowRow checks just the row index, and copyWindow checks nothing.
 */
#include "zxing/common/LuminanceSource.h"

#include <cstdint>
#include <cstring>

#include "zxing/common/Exception.h"
#include "zxing/common/InvertedLuminanceSource.h"

namespace zxing {

LuminanceSource::LuminanceSource(int width, int height) : width(width), height(height) {}

LuminanceSource::~LuminanceSource() = default;

bool LuminanceSource::isCropSupported() const { return false; }

Ref<LuminanceSource> LuminanceSource::crop(int, int, int, int) const {
    throw IllegalArgumentException("This luminance source does not support cropping.");
}

bool LuminanceSource::isRotateSupported() const { return false; }

// The wrapper refers to this object instead of copying pixels, so its reads come back to this
// source.
Ref<LuminanceSource> LuminanceSource::invert() {
    return Ref<LuminanceSource>(new InvertedLuminanceSource(Ref<LuminanceSource>(this)));
}

Ref<LuminanceSource> LuminanceSource::rotateCounterClockwise() const {
    throw IllegalArgumentException("This luminance source does not support rotation.");
}

Ref<LuminanceSource> LuminanceSource::padding(int, int, int, int) const { throw Exception("Not call this!!!"); }

LuminanceSource::operator std::string() const {
    std::shared_ptr<SmartArray<char>> row;
    std::string result;
    // A negative height counts as zero here, since converting it to size_t would request an
    // enormous reservation.
    result.reserve(static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height > 0 ? height : 0));
    for (int y = 0; y < height; ++y) {
        // The holder starts empty and is passed back in for each row, so one buffer can serve the
        // whole image.
        row = getRow(y, row);
        // The bands need unsigned values: where char is signed, a luminance of 200 would read as
        // -56 and print as dark.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(row->data());
        for (int x = 0; x < width; ++x) {
            int luminance = p[x];
            char c;
            // Four equal bands of 64 levels: 63 gives "#", 64 gives "+", 191 gives "." and 192
            // gives a blank.
            if (luminance < 0x40)
                c = '#';
            else if (luminance < 0x80)
                c = '+';
            else if (luminance < 0xC0)
                c = '.';
            else
                c = ' ';
            result.push_back(c);
        }
        result.push_back('\n');
    }
    return result;
}

void LuminanceSource::checkWindow(const std::shared_ptr<SmartArray<char>>& buffer, int dataWidth, int dataHeight,
                                  int left, int top, int width, int height) {
    // The sums are 64-bit so that a large left plus width cannot wrap round and pass. A window may
    // touch the edge (left 60, width 40, data width 100) or be empty.
    if (left < 0 || top < 0 || width < 0 || height < 0 || static_cast<int64_t>(left) + width > dataWidth ||
        static_cast<int64_t>(top) + height > dataHeight)
        throw IllegalArgumentException("Crop rectangle does not fit within image data.");
    // Rows are read straight from the buffer, so it must hold every one.
    if (!buffer || static_cast<int64_t>(buffer->size_) < static_cast<int64_t>(dataWidth) * dataHeight)
        throw IllegalArgumentException("Image data is smaller than its dimensions.");
}

void LuminanceSource::checkRowIndex(int y, int height) {
    if (y < 0 || y >= height) throw IllegalArgumentException("Requested row is outside the image.");
}

// A larger buffer is kept as it is, so size_ can exceed width and callers must count by width.
void LuminanceSource::prepareRow(std::shared_ptr<SmartArray<char>>& row, int width) {
    if (!row || row->size_ < width) row = std::make_shared<SmartArray<char>>(width);
}

std::shared_ptr<SmartArray<char>> LuminanceSource::readWindowRow(const std::shared_ptr<SmartArray<char>>& buffer,
                                                                 int dataWidth, int left, int top, int y,
                                                                 std::shared_ptr<SmartArray<char>>& row) const {
    checkRowIndex(y, height);
    prepareRow(row, width);
    // y counts from the top of the window. With dataWidth 10, left 2, top 3 and y 1, the row
    // starts at byte 42.
    std::size_t offset = static_cast<std::size_t>(top + y) * static_cast<std::size_t>(dataWidth) +
                         static_cast<std::size_t>(left);
    std::memcpy(row->data(), buffer->data() + offset, static_cast<std::size_t>(width));
    return row;
}

std::shared_ptr<SmartArray<char>> LuminanceSource::copyWindow(const std::shared_ptr<SmartArray<char>>& buffer,
                                                              int dataWidth, int left, int top) const {
    auto matrix = std::make_shared<SmartArray<char>>(width * height);
    const char* src = buffer->data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(dataWidth) +
                      static_cast<std::size_t>(left);
    char* dst = matrix->data();
    const std::size_t w = static_cast<std::size_t>(width);
    // An accepted window as wide as the data has left equal to 0, so its rows follow each other
    // without gaps.
    if (width == dataWidth) {
        std::memcpy(dst, src, w * static_cast<std::size_t>(height));
        return matrix;
    }
    // The source advances by dataWidth and the copy by width: with 10 and 4, row 2 goes from src +
    // 20 to dst + 8.
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * w, src + static_cast<std::size_t>(y) * dataWidth, w);
    return matrix;
}

}  // namespace zxing
