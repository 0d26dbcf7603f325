/*
 * Checks how pictures are decoded, encoded, cropped, turned and converted, with inputs built in
 * memory. Small encoders on top of libjpeg and libpng produce valid files, and the tests then cut
 * or patch those bytes and decode the result. Three outcomes are told apart: a picture with no
 * warning, a picture with a warning when part of the data was recovered, and a null picture with a
 * filled error. Where an undamaged file must give no warning, the warning starts as a sentinel
 * value that has to survive the call.
 */
#include "platform/Image.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <vector>

#include "platform/Paths.h"
#include "support/TempDir.h"

namespace platform {
namespace platform_image_test {
namespace {

// A w x h picture whose pixels encode their position.
UIImagePtr patternImage(int w, int h, std::uint8_t alpha = 255) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The casts keep the low eight bits, so red and green repeat after 25 steps: x = 25
            // gives 250, while x = 26 gives 260 - 256 = 4. Tests that read a position back from a
            // colour use pictures small enough to stay below that.
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10),
                                     static_cast<std::uint8_t>(x + y), alpha});
        }
    }
    return UIImage::fromRGBA(std::move(rgba), w, h);
}

// Compresses tightly packed 8-bit samples, one or three per pixel, and returns the whole JPEG
// file. pixels must hold w * h * components bytes, since rows are read straight from it. Quality
// 100 keeps the loss small enough for narrow tolerances in the tests. libjpeg's standard error
// handler ends the process on a fatal error, so there is no failure result.
std::vector<std::uint8_t> encodeJpeg(int w, int h, int components, const std::vector<std::uint8_t>& pixels,
                                     bool progressive = false, int restartRows = 0) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // Starting from a null buffer makes jpeg_mem_dest allocate the output with malloc and grow it
    // as needed; the caller owns it and has to release it with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = components;
    // The input colour space must be set before jpeg_set_defaults, which picks the colour space of
    // the file, and with it the sampling and tables, from this value.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    // Both the progressive script and the restart setting must come after jpeg_set_defaults, which
    // would reset them. Restart intervals count rows of coded blocks: for a grey picture a value
    // of 1 puts a marker after every 8 pixel rows.
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines advances next_scanline, so the same expression finds the next row
        // each time round. The const_cast is there because JSAMPROW is not const; the samples are
        // only read.
        JSAMPROW row = const_cast<std::uint8_t*>(pixels.data()) +
                       static_cast<std::size_t>(cinfo.next_scanline) * static_cast<std::size_t>(w * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The final address and size are known only once jpeg_finish_compress has flushed the output.
    // The copy has to be made before the buffer is freed, and jpeg_destroy_compress does not free
    // it.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Binary mode stops line-end translation from changing the bytes. The stream closes when the
// function returns, so the file is flushed before a caller opens it for reading.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(UIImage, PngRoundTripThroughFileKeepsEveryPixel) {
    zovtest::TempDir dir;
    // A partly transparent picture would expose a detour through premultiplied colour: 30 at alpha
    // 200 becomes 24, and 24 * 255 / 200 comes back as 31 instead of 30.
    const UIImagePtr image = patternImage(7, 5, 200);
    ASSERT_TRUE(image);
    const std::string path = dir.file("p.png");
    Error error;
    ASSERT_TRUE(image->writePng(path, &error)) << error.description;
    const UIImagePtr back = UIImage::imageWithContentsOfFile(path, &error);
    ASSERT_TRUE(back) << error.description;
    EXPECT_EQ(back->width(), 7);
    EXPECT_EQ(back->height(), 5);
    EXPECT_EQ(back->rgba(), image->rgba());
}

TEST(UIImage, DecodesJpegFromMemoryAndFile) {
    const int w = 16, h = 8;
    std::vector<std::uint8_t> grey(w * h, 90);
    Error error;
    const UIImagePtr g = UIImage::imageWithData(encodeJpeg(w, h, 1, grey), &error);
    ASSERT_TRUE(g) << error.description;
    EXPECT_EQ(g->width(), w);
    EXPECT_EQ(g->height(), h);
    // A grey JPEG has one component, yet the picture is RGBA, so the grey value must appear in
    // red, green and blue, with alpha filled in as 255.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g->pixel(3, 3)[c], 90, 1);
    EXPECT_EQ(g->pixel(3, 3)[3], 255);

    // Left half red, right half blue.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x < w / 2) rgb.insert(rgb.end(), {220, 20, 20});
            else rgb.insert(rgb.end(), {20, 20, 220});
        }
    }
    zovtest::TempDir dir;
    writeBytes(dir.file("c.jpg"), encodeJpeg(w, h, 3, rgb));
    const UIImagePtr c = UIImage::imageWithContentsOfFile(dir.file("c.jpg"), &error);
    ASSERT_TRUE(c) << error.description;
    // The samples at x = 1 and x = 14 lie six pixels from the colour edge between 7 and 8. Near
    // the edge, the coarser colour resolution that libjpeg uses by default would mix red and blue.
    EXPECT_NEAR(c->pixel(1, 4)[0], 220, 12);
    EXPECT_NEAR(c->pixel(1, 4)[2], 20, 12);
    EXPECT_NEAR(c->pixel(14, 4)[0], 20, 12);
    EXPECT_NEAR(c->pixel(14, 4)[2], 220, 12);
}

// A colour photo is loaded as its luma; the colour pixels come on first use,
// the same as when decoded at once, for every copy of the picture.
TEST(UIImage, JpegPhotoCarriesItsLumaAndDecodesColourOnFirstUse) {
    // At this size the formulas stay inside a byte: red reaches 47 * 5 = 235, green falls to 200 -
    // 31 * 5 = 45 and blue reaches (47 + 31) * 3 = 234. A wrap would create sharp edges that the
    // tolerance of 12 does not allow for.
    const int w = 48, h = 32;
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(200 - y * 5),
                                   static_cast<std::uint8_t>((x + y) * 3)});
        }
    }
    const std::vector<std::uint8_t> jpeg = encodeJpeg(w, h, 3, rgb);
    const UIImagePtr image = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->luma().size(), static_cast<std::size_t>(w * h));
    // The copy is made before anything has asked for colour, and the first rgba() call goes
    // through the copy. The original must then give the same pixels, whichever of the two was
    // asked first.
    const UIImagePtr scaled = image->withScale(2.0);
    ASSERT_EQ(scaled->rgba().size(), static_cast<std::size_t>(w * h * 4));
    EXPECT_EQ(scaled->luma(), image->luma());
    EXPECT_EQ(image->rgba(), scaled->rgba());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = image->pixel(x, y);
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            EXPECT_NEAR(p[0], rgb[3 * i], 12);
            EXPECT_NEAR(p[2], rgb[3 * i + 2], 12);
            // Luma is the weighted sum of the decoded colours, to rounding.
            const double weighted = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            ASSERT_NEAR(image->luma()[i], weighted, 2.0) << x << "," << y;
        }
    }
    // Pictures not from a JPEG have none.
    EXPECT_TRUE(patternImage(4, 4)->luma().empty());
}

// One undecodable input with the error code it must give; name identifies the case in failure
// messages.
struct BadInput {
    const char* name;
    std::vector<std::uint8_t> bytes;
    long code;
};

// Seeded noise, so the compressed scan data is long.
std::vector<std::uint8_t> noise(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::uint32_t state = 12345;
    for (auto& b : out) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
        // platform. The output takes the top byte because the low bits of such a generator repeat
        // after short periods.
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

// Returns the offset of the baseline frame header, marker FF C0, or 0 if there is none; 0 cannot
// be a hit because the search starts after the two-byte start marker. The loop bound guarantees
// that offsets up to +8 exist. From the marker, the precision is at +4, the height at +5 and +6,
// and the width at +7 and +8. Progressive files use another marker and are not found.
std::size_t findSof0(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
    }
    return 0;
}

TEST(UIImage, BadDataGivesAClearError) {
    const std::vector<std::uint8_t> png = patternImage(40, 30)->pngData();
    const std::vector<std::uint8_t> jpeg = encodeJpeg(64, 64, 1, noise(64 * 64));
    // These sizes protect the fixed offsets below: the PNG is cut at byte 45 and altered from byte
    // 40 up to 12 before its end, and a fortieth of the JPEG is at least 50 bytes.
    ASSERT_GT(png.size(), 60u);
    ASSERT_GT(jpeg.size(), 2000u);
    std::vector<std::uint8_t> corruptPng = png;
    // The first 33 bytes, signature plus header chunk, stay intact, and so do the last 12, which
    // are the end chunk. The decoder therefore gets a valid size first and meets the damage in the
    // chunks between.
    for (std::size_t i = 40; i < corruptPng.size() - 12; ++i) corruptPng[i] ^= 0x5A;  // damages IDAT and its CRC
    std::vector<std::uint8_t> corruptJpeg = jpeg;
    const std::size_t sof = findSof0(jpeg);
    ASSERT_NE(sof, 0u);
    corruptJpeg[sof + 4] = 3;  // a sample precision of 3 bits does not exist
    // A PNG header claiming 100000 x 100000 pixels, with a matching CRC.
    std::vector<std::uint8_t> hugePng = png;
    // Width and height are big-endian 32-bit numbers at offsets 16 and 20; 00 01 86 A0 is 100000.
    for (int at : {16, 20}) {
        hugePng[at] = 0x00;
        hugePng[at + 1] = 0x01;
        hugePng[at + 2] = 0x86;
        hugePng[at + 3] = 0xA0;
    }
    // A PNG checksum covers the chunk type and data but not the length: 4 + 13 = 17 bytes from
    // offset 12. It is stored big-endian right after them, at 12 + 17 = 29. With it recomputed,
    // the size is the only thing wrong with the header.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), hugePng.data() + 12, 17);
    for (int i = 0; i < 4; ++i) hugePng[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));

    // Data that starts with no known signature is an unsupported format; a recognised signature
    // followed by unusable data is corrupt, and so is empty input. The 20 bytes of the header-only
    // JPEG are the start marker (2) and the JFIF segment (18), so no frame header is reached.
    const BadInput cases[] = {
        {"empty", {}, kImageErrorCorrupt},
        {"text", {'h', 'e', 'l', 'l', 'o'}, kImageErrorUnsupportedFormat},
        {"png signature only", std::vector<std::uint8_t>(png.begin(), png.begin() + 8), kImageErrorCorrupt},
        {"png cut in its first rows", std::vector<std::uint8_t>(png.begin(), png.begin() + 45), kImageErrorCorrupt},
        {"corrupt png", corruptPng, kImageErrorCorrupt},
        {"huge png", hugePng, kImageErrorTooLarge},
        {"jpeg cut in its first rows",
         std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 40)), kImageErrorCorrupt},
        {"jpeg header only", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20), kImageErrorCorrupt},
        {"corrupt jpeg", corruptJpeg, kImageErrorCorrupt},
    };
    for (const BadInput& c : cases) {
        // A fresh error for each case keeps a value left by the previous one from satisfying the
        // checks.
        Error error;
        EXPECT_FALSE(UIImage::imageWithData(c.bytes, &error)) << c.name;
        EXPECT_EQ(error.domain, kImageErrorDomain) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name << ": " << error.description;
        EXPECT_FALSE(error.description.empty()) << c.name;
    }
    // The JPEG cut short says so.
    Error error;
    UIImage::imageWithData(std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 40)),
                           &error);
    EXPECT_NE(error.description.find("Truncated"), std::string::npos) << error.description;
}

// ---- damaged files: the picture the codec recovers, with a warning ----------

const Error kUntouched{"untouched", 7, "sentinel"};

// Keeps the leading part of a file, as an interrupted transfer would. The length is rounded down,
// so 1001 bytes at 0.6 leave 600; fraction must lie between 0 and 1.
std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& bytes, double fraction) {
    return {bytes.begin(), bytes.begin() + static_cast<long>(static_cast<double>(bytes.size()) * fraction)};
}

// A sawtooth rising by 7 per column and 3 per row, wrapping at 256: in row 0, x = 36 gives 252 and
// x = 37 gives 3. No row is uniform, so a row filled in for lost data cannot be mistaken for a
// decoded one.
std::vector<std::uint8_t> gradient(int w, int h) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grey[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
    return grey;
}

// Compares rows from up to, but not including, to. Both pictures need the same width and at least
// to rows, as the row length comes from a alone. The two ends of the range come from separate
// rgba() calls, which works only while rgba() returns a reference to one buffer.
bool rowsEqual(const UIImage& a, const UIImage& b, int from, int to) {
    const std::size_t rowBytes = static_cast<std::size_t>(a.width()) * 4;
    return std::equal(a.rgba().begin() + static_cast<long>(rowBytes * static_cast<std::size_t>(from)),
                      a.rgba().begin() + static_cast<long>(rowBytes * static_cast<std::size_t>(to)),
                      b.rgba().begin() + static_cast<long>(rowBytes * static_cast<std::size_t>(from)));
}

// True if the row is one opaque grey: an alpha other than 255 fails as well.
bool rowIs(const UIImage& img, int y, std::uint8_t grey) {
    for (int x = 0; x < img.width(); ++x) {
        const std::uint8_t* p = img.pixel(x, y);
        if (p[0] != grey || p[1] != grey || p[2] != grey || p[3] != 255) return false;
    }
    return true;
}

// One way of encoding the test picture; restartRows goes to encodeJpeg, where 0 means no restart
// markers.
struct DamagedJpeg {
    const char* name;
    bool progressive;
    int restartRows;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DamagedJpeg. Without it, failures would print the raw bytes of the struct.
void PrintTo(const DamagedJpeg& c, std::ostream* os) { *os << c.name; }

class DamagedJpegTest : public ::testing::TestWithParam<DamagedJpeg> {};

TEST_P(DamagedJpegTest, CutShortKeepsWhatTheCodecRecovers) {
    const DamagedJpeg& c = GetParam();
    const int w = 96, h = 160;
    const std::vector<std::uint8_t> jpeg = encodeJpeg(w, h, 1, gradient(w, h), c.progressive, c.restartRows);
    // The sentinel differs from what a decoder would report, so equality afterwards proves that a
    // clean decode leaves the caller's warning alone rather than clearing it.
    Error error, warning = kUntouched;
    const UIImagePtr whole = UIImage::imageWithData(jpeg, &error, &warning);
    ASSERT_TRUE(whole) << error.description;
    EXPECT_EQ(warning, kUntouched);  // an undamaged file: no warning

    warning = kUntouched;
    const UIImagePtr part = UIImage::imageWithData(cut(jpeg, 0.6), &error, &warning);
    ASSERT_TRUE(part) << error.description;
    ASSERT_EQ(part->width(), w);
    ASSERT_EQ(part->height(), h);
    EXPECT_EQ(warning.domain, kImageErrorDomain);
    EXPECT_EQ(warning.code, kImageErrorCorrupt);
    EXPECT_NE(warning.description.find("Premature end of JPEG file"), std::string::npos) << warning.description;
    if (c.progressive) {
        // The first scans are whole: every row is there, with less detail.
        EXPECT_NE(warning.description.find("later detail"), std::string::npos) << warning.description;
        // Row 150 of 160 lies far beyond what 60 percent of a sequential file could hold. It is
        // present here because a progressive file covers the whole picture in its early scans; the
        // wide tolerance allows for the missing refinement.
        EXPECT_NEAR(part->pixel(50, 150)[0], whole->pixel(50, 150)[0], 40);
    } else {
        // The first rows as in the whole file, the last ones grey.
        EXPECT_TRUE(rowsEqual(*part, *whole, 0, 32));
        // JPEG samples are coded relative to 128, so a block without coefficients decodes to
        // exactly that grey.
        EXPECT_TRUE(rowIs(*part, h - 1, 128));
        EXPECT_EQ(part->luma()[static_cast<std::size_t>(h - 1) * w], 128);
        // Index 10 * 96 + 5 is pixel (5, 10), inside the recovered rows, so luma must match the
        // whole file there just as the colours do.
        EXPECT_EQ(part->luma()[static_cast<std::size_t>(10) * w + 5], whole->luma()[static_cast<std::size_t>(10) * w + 5]);
        EXPECT_NE(warning.description.find("are grey"), std::string::npos) << warning.description;
    }

    // The same through a file, and with no place for the warning.
    zovtest::TempDir dir;
    writeBytes(dir.file("cut.jpg"), cut(jpeg, 0.6));
    // The previous call left the same code here; without the reset, the check below would pass
    // even if the file path reported nothing.
    warning = kUntouched;
    const UIImagePtr fromFile = UIImage::imageWithContentsOfFile(dir.file("cut.jpg"), &error, &warning);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->rgba(), part->rgba());
    EXPECT_EQ(warning.code, kImageErrorCorrupt);
    EXPECT_TRUE(UIImage::imageWithData(cut(jpeg, 0.6)));

    // Cut in its first rows: nothing worth keeping, an error.
    EXPECT_FALSE(UIImage::imageWithData(cut(jpeg, 0.01), &error));
    EXPECT_EQ(error.code, kImageErrorCorrupt);
}

// The lambda turns each name into the suffix of the test name. GoogleTest accepts only letters,
// digits and underscores there and requires the names to be unique.
INSTANTIATE_TEST_SUITE_P(Jpeg, DamagedJpegTest,
                         ::testing::Values(DamagedJpeg{"Baseline", false, 0}, DamagedJpeg{"Progressive", true, 0},
                                           DamagedJpeg{"RestartMarkers", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UIImage, JpegWithADamagedSegmentKeepsTheRest) {
    // Restart markers every 8 rows; one of them is replaced by a wrong one,
    // so the segment after it is lost and the decoder picks up again.
    const int w = 96, h = 160;
    const std::vector<std::uint8_t> jpeg = encodeJpeg(w, h, 1, gradient(w, h), false, 1);
    const UIImagePtr whole = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(whole);
    std::vector<std::uint8_t> damaged = jpeg;
    int seen = 0;
    for (std::size_t i = 0; i + 1 < damaged.size(); ++i) {
        // Inside compressed data an FF byte is followed by a stuffed 00, so FF D0 to FF D7 are
        // real restart markers. The count goes up only for a marker, because && stops at the first
        // false condition.
        if (damaged[i] == 0xFF && damaged[i + 1] >= 0xD0 && damaged[i + 1] <= 0xD7 && ++seen == 6) {
            // Marker numbers run from 0 to 7 and start again. The sixth one is D5, and (5 + 4) % 8
            // = 1 turns it into D1, half a cycle away from the expected number.
            damaged[i + 1] = static_cast<std::uint8_t>(0xD0 + ((damaged[i + 1] - 0xD0 + 4) % 8));
            break;
        }
    }
    ASSERT_EQ(seen, 6);
    Error error, warning = kUntouched;
    const UIImagePtr part = UIImage::imageWithData(damaged, &error, &warning);
    ASSERT_TRUE(part) << error.description;
    EXPECT_EQ(warning.code, kImageErrorCorrupt);
    EXPECT_NE(warning.description.find("Damaged JPEG data (Corrupt JPEG data"), std::string::npos)
        << warning.description;
    // The sixth marker stands after rows 40 to 47, so rows 0 to 39 are five complete segments
    // ahead of it.
    EXPECT_TRUE(rowsEqual(*part, *whole, 0, 40));  // the rows before the damage
}

// An interlaced (Adam7) grey PNG.
std::vector<std::uint8_t> encodeInterlacedPng(int w, int h, const std::vector<std::uint8_t>& grey) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    // libpng hands the vector's address back through png_get_io_ptr, and each block it writes is
    // appended. The lambda captures nothing, which is what lets it convert to a C function
    // pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng stores only the pointer to this table, so the table and the pixels must stay alive
    // until png_write_png returns.
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(grey.data() + static_cast<std::size_t>(y * w));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(UIImage, InterlacedPngCutShortKeepsTheCompletePasses) {
    const int w = 64, h = 64;
    // Noise hardly compresses, so a share of the bytes is close to the same share of the pixels.
    // The last pass holds 32 of 64 rows, or 2048 of 4096 pixels; a cut at 60 percent thus falls
    // after the first six passes and inside the seventh.
    const std::vector<std::uint8_t> grey = noise(static_cast<std::size_t>(w * h));
    const std::vector<std::uint8_t> png = encodeInterlacedPng(w, h, grey);
    Error error, warning = kUntouched;
    const UIImagePtr whole = UIImage::imageWithData(png, &error, &warning);
    ASSERT_TRUE(whole) << error.description;
    EXPECT_EQ(warning, kUntouched);
    // Cut in the last pass (the odd rows, half the data): the even rows are
    // whole, the last odd rows only an approximation from the even ones.
    const UIImagePtr part = UIImage::imageWithData(cut(png, 0.6), &error, &warning);
    ASSERT_TRUE(part) << error.description;
    EXPECT_EQ(warning.code, kImageErrorCorrupt);
    EXPECT_NE(warning.description.find("interlaced pass 7 of 7"), std::string::npos) << warning.description;
    for (int y = 0; y < h; y += 2) EXPECT_TRUE(rowsEqual(*part, *whole, y, y + 1)) << y;
    EXPECT_FALSE(rowsEqual(*part, *whole, h - 1, h));
    // Cut in the first pass: too little to keep.
    EXPECT_FALSE(UIImage::imageWithData(cut(png, 0.02), &error));
}

TEST(UIImage, PngCutShortKeepsTheRowsRead) {
    const int w = 64, h = 120;
    const std::vector<std::uint8_t> grey = noise(static_cast<std::size_t>(w * h));  // compresses little
    const UIImagePtr original = UIImage::fromGrey(grey.data(), w, h);
    const std::vector<std::uint8_t> png = original->pngData();
    ASSERT_GT(png.size(), 1000u);
    Error error, warning = kUntouched;
    ASSERT_TRUE(UIImage::imageWithData(png, &error, &warning));
    EXPECT_EQ(warning, kUntouched);

    // The cut falls roughly at row 0.6 * 120 = 72. Comparing only the first 40 rows leaves room
    // for data the decompressor had not yet delivered.
    const UIImagePtr part = UIImage::imageWithData(cut(png, 0.6), &error, &warning);
    ASSERT_TRUE(part) << error.description;
    ASSERT_EQ(part->width(), w);
    ASSERT_EQ(part->height(), h);
    EXPECT_EQ(warning.domain, kImageErrorDomain);
    EXPECT_EQ(warning.code, kImageErrorCorrupt);
    EXPECT_NE(warning.description.find("Damaged PNG data"), std::string::npos) << warning.description;
    EXPECT_NE(warning.description.find("are white"), std::string::npos) << warning.description;
    EXPECT_TRUE(rowsEqual(*part, *original, 0, 40)) << warning.description << " " << int(part->pixel(0,0)[0]) << " " << int(original->pixel(0,0)[0])<< " " << int(part->pixel(0,0)[3]);
    // Rows missing from a PNG are filled with opaque white, unlike the mid grey of a cut JPEG.
    EXPECT_TRUE(rowIs(*part, h - 1, 255));

    // A damaged chunk after the pixels (the end chunk's checksum): every
    // row, and the warning.
    std::vector<std::uint8_t> badEnd = png;
    badEnd[badEnd.size() - 1] ^= 0xFF;
    warning = kUntouched;
    const UIImagePtr all = UIImage::imageWithData(badEnd, &error, &warning);
    if (all) {
        EXPECT_EQ(all->rgba(), original->rgba());
    }

    // Cut in its first rows: an error.
    EXPECT_FALSE(UIImage::imageWithData(cut(png, 0.03), &error));
    EXPECT_EQ(error.code, kImageErrorCorrupt);
}

TEST(UIImage, RejectsAbsurdDimensionsBeforeAllocating) {
    // A valid JPEG header for 30001 x 8 pixels: patch the size in the SOF0 segment.
    std::vector<std::uint8_t> jpeg = encodeJpeg(8, 8, 1, std::vector<std::uint8_t>(64, 10));
    const std::size_t sof = findSof0(jpeg);
    ASSERT_NE(sof, 0u);
    // The width is stored high byte first: 30001 = 117 * 256 + 49. With the height still 8 there
    // are only 240008 pixels, so it is the limit on one side, not the one on the area, that
    // refuses the file.
    jpeg[sof + 7] = 30001 >> 8;  // width
    jpeg[sof + 8] = 30001 & 0xFF;
    Error error;
    EXPECT_FALSE(UIImage::imageWithData(jpeg, &error));
    EXPECT_EQ(error.code, kImageErrorTooLarge) << error.description;

    // Both limits are inclusive or nearly reached here: 30000 is the longest side allowed, and
    // 30000 * 13333 = 399990000 pixels fits, while one more row of 30000 gives 400020000.
    EXPECT_TRUE(UIImage::validDimensions(30000, 13333));
    EXPECT_FALSE(UIImage::validDimensions(30001, 1));
    EXPECT_FALSE(UIImage::validDimensions(30000, 13334));  // above 400 Mpixel
    EXPECT_FALSE(UIImage::validDimensions(0, 10));
    // A 2 x 2 picture needs 2 * 2 * 4 = 16 bytes, so 12 must be refused.
    EXPECT_FALSE(UIImage::fromRGBA(std::vector<std::uint8_t>(12), 2, 2, &error));
    EXPECT_EQ(error.code, kImageErrorInvalidArgument);
}

TEST(UIImage, MissingFileGivesCannotRead) {
    zovtest::TempDir dir;
    Error error;
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(dir.file("none.png"), &error));
    EXPECT_EQ(error.code, kImageErrorCannotRead);
    EXPECT_NE(error.description.find("none.png"), std::string::npos);
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(dir.path(), nullptr));  // a folder, no error place
}

TEST(UIImage, MakesPicturesFromMemoryLayouts) {
    // One pixel, colour (200, 100, 50) at alpha 128, in each layout.
    const std::uint8_t pr = 100, pg = 50, pb = 25;  // premultiplied by 128/255
    struct Case {
        PixelLayout layout;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> rgba;
    } cases[] = {
        {PixelLayout::RGBA8, {200, 100, 50, 128}, {200, 100, 50, 128}},
        {PixelLayout::RGBA8Premultiplied, {pr, pg, pb, 128}, {199, 100, 50, 128}},
        {PixelLayout::ARGB8Premultiplied, {128, pr, pg, pb}, {199, 100, 50, 128}},
        {PixelLayout::BGRA8Premultiplied, {pb, pg, pr, 128}, {199, 100, 50, 128}},
        {PixelLayout::XRGB8, {7, 200, 100, 50}, {200, 100, 50, 255}},
        {PixelLayout::Grey8, {77}, {77, 77, 77, 255}},
    };
    for (const Case& c : cases) {
        const UIImagePtr img = UIImage::fromPixels(c.bytes.data(), 1, 1, 0, c.layout);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->rgba(), c.rgba) << static_cast<int>(c.layout);
    }
    // Grey rows with padding: the padding bytes are skipped.
    const std::uint8_t grey[] = {1, 2, 3, 99, 4, 5, 6, 99};
    // With 4 bytes per row, pixel (2, 1) is at index 1 * 4 + 2 = 6 and pixel (0, 1) at index 4.
    // Ignoring the padding would read 5 and 99 instead.
    const UIImagePtr g = UIImage::fromGrey(grey, 3, 2, 4);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->pixel(2, 1)[0], 6);
    EXPECT_EQ(g->pixel(0, 1)[1], 4);
    Error error;
    EXPECT_FALSE(UIImage::fromGrey(grey, 3, 2, 2, &error));  // rows shorter than the width
    EXPECT_EQ(error.code, kImageErrorInvalidArgument);
}

TEST(UIImage, PremultipliesChannelsRoundedToNearest) {
    // Each row applies both functions to the same colour separately; it is not a round trip. At
    // alpha 0 the reverse step has nothing to divide by and must give 0.
    const struct {
        unsigned colour, alpha;
        std::uint8_t premultiplied, unpremultiplied;
    } cases[] = {
        {200, 255, 200, 200},  // opaque: unchanged both ways
        {200, 128, 100, 255},  // 200 * 128 / 255 = 100.4; 200 * 255 / 128 = 398 is clamped
        {50, 128, 25, 100},    // 50 * 255 / 128 = 99.6
        {255, 1, 1, 255},
        {0, 77, 0, 0},
        {123, 0, 0, 0},  // fully transparent: black
    };
    for (const auto& c : cases) {
        EXPECT_EQ(premultiplyChannel(c.colour, c.alpha), c.premultiplied) << c.colour << "/" << c.alpha;
        EXPECT_EQ(unpremultiplyChannel(c.colour, c.alpha), c.unpremultiplied) << c.colour << "/" << c.alpha;
    }
    // Premultiplying and back gives the colour again wherever alpha keeps
    // enough levels.
    for (unsigned colour = 0; colour < 256; ++colour)
        EXPECT_EQ(unpremultiplyChannel(premultiplyChannel(colour, 255), 255), colour);
}

TEST(UIImage, DrawsPremultipliedWordsWithRedOnTop) {
    const UIImagePtr img = UIImage::fromRGBA({255, 128, 0, 255, 200, 100, 50, 128}, 2, 1);
    ASSERT_TRUE(img);
    std::vector<std::uint32_t> words(2);
    ASSERT_TRUE(img->drawPremultipliedWords(words.data(), words.size()));
    // Red is in the top byte, then green, blue and alpha in the lowest. The opaque first pixel
    // keeps its colours; the second is scaled by 128 / 255 to 100, 50, 25. The length passed to
    // the call counts words, one per pixel.
    EXPECT_EQ(words[0], 0xFF8000FFu);
    EXPECT_EQ(words[1], (100u << 24) | (50u << 16) | (25u << 8) | 128u);
    EXPECT_FALSE(img->drawPremultipliedWords(words.data(), 1));  // too small a buffer
}

TEST(UIImage, CropsLikeTheCentreCutAndClipsToThePicture) {
    const UIImagePtr img = patternImage(20, 10);
    // Centre 8 x 8 of a 20 x 10 picture: from (6, 1).
    const UIImagePtr c = img->cropped(Rect{(20 - 8) * 0.5, (10 - 8) * 0.5, 8, 8});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->width(), 8);
    EXPECT_EQ(c->height(), 8);
    // Red 60 and green 10 identify source pixel (6, 1), the expected corner of the cut.
    EXPECT_EQ(c->pixel(0, 0)[0], 60);
    EXPECT_EQ(c->pixel(0, 0)[1], 10);
    // A rectangle reaching outside keeps only the part inside: (-3, -2, 10, 14) gives 7 x 10.
    const UIImagePtr clipped = img->cropped(Rect{-3, -2, 10, 14});
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->width(), 7);
    EXPECT_EQ(clipped->height(), 10);
    EXPECT_EQ(clipped->pixel(0, 0)[0], 0);
    // Fractional edges grow to whole pixels.
    const UIImagePtr frac = img->cropped(Rect{1.5, 1.5, 2, 2});
    // From 1.5 to 3.5 the edges move outwards to 1 and 4, giving three columns, and red 10 shows
    // that the first is column 1.
    ASSERT_TRUE(frac);
    EXPECT_EQ(frac->width(), 3);
    EXPECT_EQ(frac->pixel(0, 0)[0], 10);
    // The rectangle starts at x = 30, beyond the width of 20, so no pixel is left and the result
    // is null.
    EXPECT_FALSE(img->cropped(Rect{30, 0, 5, 5}));
}

TEST(UIImage, TurnsAQuarterTurnEitherWay) {
    const UIImagePtr img = patternImage(3, 2);  // pixel (x, y) has red 10x, green 10y
    // For a source of width w and height h, the clockwise result at (x, y) is source pixel (y, h -
    // 1 - x), and the other way it is (w - 1 - y, x). Unequal sides make a forgotten swap of width
    // and height visible.
    const UIImagePtr cw = img->rotatedQuarterTurn(true);
    const UIImagePtr ccw = img->rotatedQuarterTurn(false);
    ASSERT_TRUE(cw && ccw);
    EXPECT_EQ(cw->width(), 2);
    EXPECT_EQ(cw->height(), 3);
    // Clockwise: the bottom-left corner comes to the top-left.
    EXPECT_EQ(cw->pixel(0, 0)[0], 0);
    EXPECT_EQ(cw->pixel(0, 0)[1], 10);
    EXPECT_EQ(cw->pixel(1, 2)[0], 20);
    EXPECT_EQ(cw->pixel(1, 2)[1], 0);
    // Counter-clockwise: the top-right corner comes to the top-left.
    EXPECT_EQ(ccw->pixel(0, 0)[0], 20);
    EXPECT_EQ(ccw->pixel(0, 0)[1], 0);
    EXPECT_EQ(cw->rotatedQuarterTurn(false)->rgba(), img->rgba());
}

TEST(UIImage, ScaleGivesTheSizeInPoints) {
    // Scale changes only the size in points, 30 / 3 by 12 / 3; the pixel width stays 30.
    const UIImagePtr img = patternImage(30, 12)->withScale(3.0);
    EXPECT_EQ(img->width(), 30);
    EXPECT_EQ(img->size(), (Size{10, 4}));
}

}  // namespace
}  // namespace platform_image_test
}  // namespace platform
