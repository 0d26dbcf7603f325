#pragma once

// The picture loader's codecs beyond PNG and JPEG (which live in Image.cpp):
// WebP (libwebp; the first frame of an animation), GIF (giflib; the first
// frame), TIFF (libtiff; the first page) and BMP (our own reader), and the
// EXIF orientation of JPEG photos. UIImage::imageWithData chooses among them
// by the first bytes of the data; these functions are its parts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Image.h"

namespace platform::codecs {

// Sets the error (kImageErrorDomain) and gives null.
UIImagePtr fail(Error* error, long code, const std::string& text);
std::string dimensionText(std::int64_t width, std::int64_t height);

// Pictures above 16 megapixels whose data hold under one byte per 4096
// pixels are refused before their memory is committed: no photo is that
// compressible, and a short file must not claim a huge picture.
bool claimsTooMuch(std::size_t dataSize, std::int64_t width, std::int64_t height);

UIImagePtr decodeWebp(const std::uint8_t* data, std::size_t size, Error* error);
UIImagePtr decodeGif(const std::uint8_t* data, std::size_t size, Error* error);
UIImagePtr decodeTiff(const std::uint8_t* data, std::size_t size, Error* error);
UIImagePtr decodeBmp(const std::uint8_t* data, std::size_t size, Error* error);

// The orientation (1 to 8) of an APP1 segment's payload ("Exif\0\0" and a
// TIFF structure): the value of the Orientation tag of its first image
// directory, or 1 when there is none or the segment is not EXIF or is
// damaged.
int exifOrientation(const std::uint8_t* payload, std::size_t size);

// A large picture's pixels are touched page by page as they are written,
// and each first touch of a 4 KiB page faults: for a 12-megapixel photo
// those cost about as much as decoding its luma. Buffers of 4 MB and more
// ask for transparent huge pages over the 2 MB pages lying wholly inside
// them, before they are written; a hint the system may ignore.
void adviseHugePages(void* memory, std::size_t bytes);

// Turns and mirrors pixels (straight RGBA, or one grey byte each with
// bytesPerPixel 1) stored with the given EXIF orientation into the upright
// picture, as a phone's picture loader shows it; width and height swap for
// orientations 5 to 8. Orientation 1 (or an unknown value) leaves the pixels
// as they are.
void orientPixels(std::vector<std::uint8_t>& pixels, int& width, int& height, int orientation, int bytesPerPixel = 4);

}  // namespace platform::codecs
