// Seeded randomized robustness runs through the public entries: damaged PNG
// and JPEG bytes, and random pixel and sample buffers. Nothing may crash or
// read outside a buffer; a refused input gives nothing (with an error for
// the picture decoders), and a clean code still decodes afterwards.

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "api/ApiTestUtil.h"
#include "api/ZovBitMap.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"
#include "support/Degrade.h"
#include "support/GreyImage.h"

namespace api_robustness_test {

namespace {

using apitest::qrSymbol;
using apitest::toUIImage;

class Rng {
public:
    explicit Rng(uint32_t seed) : gen_(seed) {}
    uint32_t next() { return gen_(); }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
    bool chance(int percent) { return range(0, 99) < percent; }
    uint8_t byte() { return static_cast<uint8_t>(next() & 0xFF); }

private:
    std::mt19937 gen_;
};

const std::string kText = "http://example.com/robust";

// A small picture with a QR Code on a white canvas.
zovtest::GreyImage codePicture() { return apitest::placeOnCanvas(qrSymbol(kText, 3), 160, 140, 20, 10); }

std::vector<uint8_t> encodeJpeg(const zovtest::GreyImage& img, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(img.width);
    cinfo.image_height = static_cast<JDIMENSION>(img.height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(img.pixels.data()) +
                       static_cast<std::size_t>(cinfo.next_scanline) * static_cast<std::size_t>(img.width);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> encodePng(const zovtest::GreyImage& img) {
    const auto bytes = toUIImage(img)->pngData();
    if (bytes.empty()) throw std::runtime_error("cannot encode a PNG");
    return bytes;
}

uint32_t crc32(const uint8_t* p, std::size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void putBig32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The PNG with its IHDR width and height replaced and the chunk's CRC
// recomputed, so the header passes its checks.
std::vector<uint8_t> pngWithSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // Signature (8), length (4), "IHDR" (4), then width, height.
    putBig32(png, 16, width);
    putBig32(png, 20, height);
    putBig32(png, 29, crc32(png.data() + 12, 17));
    return png;
}

// The JPEG with the frame header's height and width replaced.
std::vector<uint8_t> jpegWithSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

std::vector<uint8_t> mutate(const std::vector<uint8_t>& base, Rng& rng) {
    std::vector<uint8_t> b = base;
    const int kind = rng.range(0, 4);
    // Keep the signature most of the time, so the decoders get past it.
    const std::size_t from = rng.chance(85) ? std::min<std::size_t>(8, b.size()) : 0;
    switch (kind) {
        case 0: {  // bit flips
            const int flips = rng.range(1, 24);
            for (int i = 0; i < flips; ++i) {
                const std::size_t at = from + rng.next() % (b.size() - from);
                b[at] ^= static_cast<uint8_t>(1u << rng.range(0, 7));
            }
            break;
        }
        case 1:  // truncation
            b.resize(from + rng.next() % (b.size() - from));
            break;
        case 2: {  // extension with junk
            const int extra = rng.range(1, 400);
            for (int i = 0; i < extra; ++i) b.push_back(rng.byte());
            break;
        }
        case 3: {  // a range overwritten
            const std::size_t at = from + rng.next() % (b.size() - from);
            const std::size_t len = std::min<std::size_t>(b.size() - at, static_cast<std::size_t>(rng.range(1, 64)));
            for (std::size_t i = 0; i < len; ++i) b[at + i] = rng.byte();
            break;
        }
        default: {  // a range removed from the middle
            const std::size_t at = from + rng.next() % (b.size() - from);
            const std::size_t len = std::min<std::size_t>(b.size() - at, static_cast<std::size_t>(rng.range(1, 200)));
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + len));
            break;
        }
    }
    return b;
}

// A decoded picture is whole: sizes within the limits and one RGBA quad per
// pixel. A refusal carries an error.
void expectPictureOrError(const platform::UIImagePtr& image, const platform::Error& error) {
    if (image) {
        EXPECT_TRUE(platform::UIImage::validDimensions(image->width(), image->height()));
        EXPECT_EQ(image->rgba().size(),
                  static_cast<std::size_t>(image->width()) * static_cast<std::size_t>(image->height()) * 4);
    } else {
        EXPECT_NE(error.code, 0);
        EXPECT_FALSE(error.description.empty());
    }
}

// A dictionary always begins with the zoom, the time and the text.
void expectWellFormed(const ResultDictPtr& dict) {
    if (!dict) return;
    const auto keys = dict->keys();
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "zoomValue");
    EXPECT_EQ(keys[1], "time");
    EXPECT_EQ(keys[2], "text");
}

std::string textOf(const ResultDictPtr& dict) { return dict ? dict->getString("text").value_or("") : ""; }

constexpr int kByteCases = 120;

struct Encoded {
    const char* name;
    std::vector<uint8_t> (*make)();
};

// Readable in test listings and failure messages.
void PrintTo(const Encoded& c, std::ostream* os) { *os << c.name; }

const Encoded kEncodings[] = {
    {"png", [] { return encodePng(codePicture()); }},
    {"jpeg", [] { return encodeJpeg(codePicture(), false); }},
    {"progressive_jpeg", [] { return encodeJpeg(codePicture(), true); }},
};

class DamagedPictureBytes : public ::testing::TestWithParam<Encoded> {};

// Damaged files either decode to a whole picture (which then goes through
// the decoder) or are refused with an error.
TEST_P(DamagedPictureBytes, DecodeToAWholePictureOrFailWithAnError) {
    const std::vector<uint8_t> good = GetParam().make();
    {
        // The undamaged file reads back and decodes.
        platform::Error error;
        const auto image = platform::UIImage::imageWithData(good, &error);
        ASSERT_TRUE(image) << error.description;
        EXPECT_EQ(textOf(ZovBitMap::bitMapForImage(image, nullptr)), kText);
    }
    int refused = 0;
    for (int i = 0; i < kByteCases; ++i) {
        Rng rng(static_cast<uint32_t>(i) * 7919u + 3u);
        const std::vector<uint8_t> bytes = mutate(good, rng);
        SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(bytes.size()) + " bytes");
        platform::Error error;
        const auto image = platform::UIImage::imageWithData(bytes, &error);
        expectPictureOrError(image, error);
        if (!image) {
            ++refused;
            continue;
        }
        // Only every fourth picture is decoded, to keep the run short.
        if (i % 4 == 0) expectWellFormed(ZovBitMap::bitMapForImage(image, nullptr));
    }
    EXPECT_GT(refused, 0);
    // Nothing was left broken.
    EXPECT_EQ(textOf(ZovBitMap::bitMapForImage(platform::UIImage::imageWithData(good), nullptr)), kText);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedPictureBytes, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

// A file cut short still gives the picture the codec recovers, with a
// warning, and the code in its upper part decodes.
// A code at the top of a tall picture whose lower part is noise, so the
// compressed data are long and a cut falls well below the code.
zovtest::GreyImage codeAboveNoise() {
    zovtest::GreyImage picture = apitest::placeOnCanvas(qrSymbol(kText, 3), 160, 400, 20, 10);
    Rng rng(99);
    for (int y = 150; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.at(x, y) = rng.byte();
    return picture;
}

TEST(CutShortJpeg, KeepsWhatTheCodecRecoversAndDecodes) {
    const zovtest::GreyImage picture = codeAboveNoise();
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<uint8_t> whole = encodeJpeg(picture, progressive);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 6 / 10));
        platform::Error error, warning;
        const auto image = platform::UIImage::imageWithData(bytes, &error, &warning);
        ASSERT_TRUE(image) << error.description;
        EXPECT_EQ(warning.code, platform::kImageErrorCorrupt);
        EXPECT_NE(warning.description.find("Damaged JPEG data"), std::string::npos) << warning.description;
        EXPECT_EQ(textOf(ZovBitMap::bitMapForImage(image, nullptr)), kText);
    }
}

TEST(CutShortPng, KeepsTheRowsReadAndDecodes) {
    const std::vector<uint8_t> whole = encodePng(codeAboveNoise());
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    platform::Error error, warning;
    const auto image = platform::UIImage::imageWithData(bytes, &error, &warning);
    ASSERT_TRUE(image) << error.description;
    EXPECT_EQ(image->height(), 400);
    EXPECT_NE(warning.description.find("Damaged PNG data"), std::string::npos) << warning.description;
    EXPECT_EQ(textOf(ZovBitMap::bitMapForImage(image, nullptr)), kText);
}

// Random bytes behind each signature (and none) are refused.
TEST(RandomPictureBytes, AreRefusedWithAnError) {
    const std::vector<std::vector<uint8_t>> heads = {
        {}, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, {0xFF, 0xD8, 0xFF}, {0xFF, 0xD8, 0xFF, 0xC0}};
    for (int i = 0; i < 60; ++i) {
        Rng rng(static_cast<uint32_t>(i) + 500u);
        std::vector<uint8_t> bytes = heads[static_cast<std::size_t>(i) % heads.size()];
        const int n = rng.range(0, 300);
        for (int k = 0; k < n; ++k) bytes.push_back(rng.byte());
        SCOPED_TRACE("case " + std::to_string(i));
        platform::Error error;
        const auto image = platform::UIImage::imageWithData(bytes, &error);
        EXPECT_FALSE(image);
        EXPECT_NE(error.code, 0);
    }
    platform::Error error;
    EXPECT_FALSE(platform::UIImage::imageWithData(nullptr, 10, &error));
    EXPECT_EQ(error.code, platform::kImageErrorCorrupt);
}

struct SizePatch {
    const char* name;
    uint32_t width;
    uint32_t height;
    long code;  // expected error
    const char* says = "";  // part of the error text
};

// Headers that claim sizes the data cannot hold: out of the limits (too
// large), or within them but far beyond the few bytes that follow (corrupt;
// a PNG header that the data cannot possibly fill is refused before the
// picture's memory is committed).
const SizePatch kPngPatches[] = {
    {"zero_width", 0, 140, platform::kImageErrorCorrupt},
    {"wider_than_allowed", 30001, 10, platform::kImageErrorTooLarge},
    {"int_max", 0x7FFFFFFFu, 0x7FFFFFFFu, platform::kImageErrorCorrupt},
    {"within_limits_huge", 20000, 20000, platform::kImageErrorCorrupt, "too short"},
    {"taller", 160, 5000, platform::kImageErrorCorrupt},
};

TEST(PatchedPictureSize, PngHeaderSizeBeyondItsDataIsRefused) {
    const std::vector<uint8_t> good = encodePng(codePicture());
    for (const SizePatch& p : kPngPatches) {
        SCOPED_TRACE(p.name);
        platform::Error error;
        const auto image = platform::UIImage::imageWithData(pngWithSize(good, p.width, p.height), &error);
        EXPECT_FALSE(image);
        EXPECT_EQ(error.code, p.code) << error.description;
        EXPECT_NE(error.description.find(p.says), std::string::npos) << error.description;
    }
}

const SizePatch kJpegPatches[] = {
    {"zero_height", 160, 0, platform::kImageErrorCorrupt},
    {"wider_than_allowed", 40000, 40000, platform::kImageErrorTooLarge},
    {"within_limits_huge", 20000, 20000, platform::kImageErrorCorrupt},
    {"taller", 160, 5000, platform::kImageErrorCorrupt},
};

TEST(PatchedPictureSize, JpegFrameSizeBeyondItsDataIsRefused) {
    for (bool progressive : {false, true}) {
        const std::vector<uint8_t> good = encodeJpeg(codePicture(), progressive);
        for (const SizePatch& p : kJpegPatches) {
            SCOPED_TRACE(std::string(p.name) + (progressive ? " progressive" : ""));
            platform::Error error;
            const auto image = platform::UIImage::imageWithData(
                jpegWithSize(good, static_cast<uint16_t>(p.width), static_cast<uint16_t>(p.height)), &error);
            EXPECT_FALSE(image);
            EXPECT_EQ(error.code, p.code) << error.description;
        }
    }
}

// ---------------------------------------------------------------------------
// Pixel and sample buffers

platform::CVPixelBufferPtr randomBuffer(Rng& rng, platform::PixelFormat format, int width, int height) {
    const std::size_t bpp = format == platform::PixelFormat::BiPlanar420FullRange ? 1 : 4;
    std::vector<std::size_t> rows = {static_cast<std::size_t>(width) * bpp + static_cast<std::size_t>(rng.range(0, 67))};
    if (format == platform::PixelFormat::BiPlanar420FullRange)
        rows.push_back(static_cast<std::size_t>((width + 1) / 2) * 2 + static_cast<std::size_t>(rng.range(0, 67)));
    platform::CVPixelBufferPtr buffer = rng.chance(30) ? platform::CVPixelBuffer::create(format, width, height)
                                                       : platform::CVPixelBuffer::createWithBytesPerRow(format, width, height, rows);
    if (!buffer) return buffer;
    // Random content, padding included.
    buffer->lockBaseAddress();
    const std::size_t planes = buffer->isPlanar() ? 2 : 1;
    for (std::size_t p = 0; p < planes; ++p) {
        uint8_t* base = buffer->isPlanar() ? buffer->baseAddressOfPlane(p) : buffer->baseAddress();
        const std::size_t bytes = (buffer->isPlanar() ? buffer->bytesPerRowOfPlane(p) : buffer->bytesPerRow()) *
                                  static_cast<std::size_t>(buffer->isPlanar() ? buffer->heightOfPlane(p) : height);
        const int style = rng.range(0, 2);
        const uint8_t fill = rng.byte();
        for (std::size_t i = 0; i < bytes; ++i) base[i] = style == 0 ? rng.byte() : style == 1 ? fill : static_cast<uint8_t>(i * 7);
    }
    buffer->unlockBaseAddress();
    return buffer;
}

constexpr int kBufferCases = 90;

TEST(RandomSampleBuffers, GiveNothingOrAWellFormedDictionary) {
    const std::vector<std::pair<int, int>> extremes = {{1, 1},    {1, 2},     {2, 1},   {3, 3},   {29, 31},
                                                       {1, 1500}, {1500, 1}, {865, 3}, {7, 865}, {863, 865}};
    const std::vector<platform::PixelFormat> formats = {platform::PixelFormat::BGRA32,
                                                        platform::PixelFormat::BiPlanar420FullRange,
                                                        platform::PixelFormat::ARGB32};
    int buffers = 0;
    for (int i = 0; i < kBufferCases; ++i) {
        Rng rng(static_cast<uint32_t>(i) * 104729u + 11u);
        const platform::PixelFormat format = formats[static_cast<std::size_t>(rng.range(0, 2))];
        int width, height;
        if (rng.chance(35)) {
            std::tie(width, height) = extremes[static_cast<std::size_t>(rng.range(0, static_cast<int>(extremes.size()) - 1))];
        } else {
            width = rng.range(1, 400);
            height = rng.range(1, 300);
        }
        SCOPED_TRACE("case " + std::to_string(i) + ": " + std::to_string(width) + "x" + std::to_string(height) +
                     " format " + std::to_string(static_cast<uint32_t>(format)));
        const auto buffer = randomBuffer(rng, format, width, height);
        if (!buffer) continue;
        ++buffers;
        const auto sample = platform::CMSampleBuffer::create(buffer);
        if (rng.chance(30)) sample->setExifBrightness(rng.range(-20, 20) * 0.5);
        const auto options = ZovScanOptions::createWithScanFormatType(
            static_cast<uint32_t>(rng.chance(50) ? 8191 : rng.range(0, 8191)), rng.chance(50));
        const int lockCount = buffer->lockCount();
        if (rng.chance(70)) {
            expectWellFormed(ZovBitMap::bitMapForSampleBuffer(sample, rng.chance(80) ? options : nullptr));
        } else {
            const ResultArrayPtr all = ZovBitMap::multiDecodeBitMapForSampleBuffer(sample, options);
            if (all) {
                EXPECT_GT(all->size(), 0u);
            }
        }
        EXPECT_EQ(buffer->lockCount(), lockCount);  // every lock was undone
    }
    EXPECT_GT(buffers, kBufferCases / 2);
    // No image buffer: nothing.
    EXPECT_FALSE(ZovBitMap::bitMapForSampleBuffer(platform::CMSampleBuffer::create(nullptr), nullptr));
    EXPECT_FALSE(ZovBitMap::bitMapForSampleBuffer(nullptr, nullptr));

    // A clean frame still decodes in both layouts, with padded rows.
    const zovtest::GreyImage frame = codePicture();
    EXPECT_EQ(textOf(ZovBitMap::bitMapForSampleBuffer(platform::CMSampleBuffer::create(apitest::toBiPlanar(frame, 13, 0x55)),
                                                      ZovScanOptions::createWithScanFormatType(8191, true))),
              kText);
    EXPECT_EQ(textOf(ZovBitMap::bitMapForSampleBuffer(platform::CMSampleBuffer::create(apitest::toBGRA(frame, 20, 0xAA)),
                                                      nullptr)),
              kText);
}

}  // namespace

}  // namespace api_robustness_test
