// The picture formats beyond PNG: each written at test time with its own
// library's encoder (our own small writer for BMP), read back pixel for
// pixel, chosen by content, refused clearly when damaged; and the EXIF
// orientation of JPEG photos.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/ImageCodecs.h"
#include "support/TempDir.h"

namespace platform {
namespace platform_image_formats_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Straight RGBA pixels of a test picture.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes rgba;
    // Rows follow each other without padding and x and y are not checked. At width 37, pixel (2,
    // 1) starts at byte (37 + 2) * 4 = 156.
    const std::uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// Eight colours whose channels are 0 or 255, exact in every format and depth.
const std::uint8_t kColours[8][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                     {0, 0, 255},   {255, 255, 0},   {0, 255, 255}, {255, 0, 255}};

// Blocks of `colours` of the eight, in a layout that shows turns, mirrors
// and row order; odd sizes, so rows need padding.
Picture blocks(int colours, int width = 37, int height = 23) {
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks are 5 pixels wide and 4 high, and each row of blocks shifts the colours by 3.
            // Pixel (12, 9) lies in block (2, 2), so with 8 colours it gets (2 + 6) % 8 = 0, which
            // is black.
            const int c = (x / 5 + 3 * (y / 4)) % colours;
            p.rgba.insert(p.rgba.end(), {kColours[c][0], kColours[c][1], kColours[c][2], 255});
        }
    }
    return p;
}

// Finds the colour by an exact match of red, green and blue, ignoring alpha. A colour outside the
// table gives 0, the same as black, so callers should pass only table colours.
int colourIndex(const std::uint8_t* px) {
    for (int c = 0; c < 8; ++c) {
        if (std::memcmp(px, kColours[c], 3) == 0) return c;
    }
    return 0;
}

// A file that cannot be opened gives an empty result, not an error.
Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed on return, so the file is complete when the caller opens it.
void writeAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- writers ------------------------------------------------------------------

Bytes webpLossless(const Picture& p) {
    std::uint8_t* out = nullptr;
    const std::size_t n = WebPEncodeLosslessRGBA(p.rgba.data(), p.width, p.height, p.width * 4, &out);
    // The encoder allocates the output itself. It is copied into the vector first and then
    // released with the library's own function.
    Bytes bytes(out, out + n);
    WebPFree(out);
    return bytes;
}

// An animation of the given frames (lossless), each 100 ms.
Bytes webpAnimation(const std::vector<Picture>& frames) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // The first frame fixes the size of the canvas, so the list must not be empty and the other
    // frames need the same size.
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(frames[0].width, frames[0].height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const Picture& f : frames) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        // Keeps the pixels as ARGB. A conversion to YUV would lose colour before the lossless
        // encoder saw them.
        pic.use_argb = 1;
        pic.width = f.width;
        pic.height = f.height;
        WebPPictureImportRGBA(&pic, f.rgba.data(), f.width * 4);
        WebPAnimEncoderAdd(encoder, &pic, timestamp, &config);
        WebPPictureFree(&pic);
        timestamp += 100;
    }
    // The call without a picture marks the end of the last frame. With two frames the start times
    // are 0 and 100, and this closes the animation at 200 ms.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    // The assembled bytes belong to data, so they have to be copied before it is cleared.
    Bytes bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

// Output callback for giflib: appends the bytes to the vector that was passed to EGifOpen as user
// data. Returning n reports that all of them were written; a smaller number would count as a
// failure.
int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// One image of a GIF and its place on the screen. The offsets are in screen pixels, and a negative
// transparent index means that no colour is transparent.
struct GifFrame {
    Picture picture;
    int left = 0;
    int top = 0;
    bool interlaced = false;
    int transparent = -1;  // a colour index of the eight
};

// A GIF of the eight colours; the frames are in colour indices of kColours.
Bytes gif(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames) {
    Bytes out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, gifWrite, &err);
    GifColorType colours[8];
    for (int c = 0; c < 8; ++c) colours[c] = {kColours[c][0], kColours[c][1], kColours[c][2]};
    // The size of a GIF colour map has to be a power of two, which the eight colours meet.
    ColorMapObject* map = GifMakeMapObject(8, colours);
    // Selects the 89a version of the format, the one that defines the transparency extension used
    // below.
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, screenWidth, screenHeight, 8, 0, map);
    for (const GifFrame& f : frames) {
        if (f.transparent >= 0) {
            // The first byte turns transparency on, the next two are the delay in hundredths of a
            // second, low byte first (10 is 100 ms), and the last is the colour index. The block
            // applies to the image that follows, so it has to be written before the image
            // descriptor.
            const GifByteType control[4] = {1, 10, 0, static_cast<GifByteType>(f.transparent)};
            EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        const Picture& p = f.picture;
        EGifPutImageDesc(g, f.left, f.top, p.width, p.height, f.interlaced, nullptr);
        std::vector<int> order;
        // giflib writes lines in the order it is given them, so the interlaced order is made here.
        // For 23 rows the passes take rows 0, 8, 16, then 4, 12, 20, then 2, 6 up to 22, then the
        // odd rows: 3 + 3 + 6 + 11 = 23.
        if (f.interlaced) {
            for (int pass = 0; pass < 4; ++pass) {
                static const int kOffset[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
                for (int y = kOffset[pass]; y < p.height; y += kStep[pass]) order.push_back(y);
            }
        } else {
            for (int y = 0; y < p.height; ++y) order.push_back(y);
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(p.width));
        for (int y : order) {
            for (int x = 0; x < p.width; ++x) line[x] = static_cast<GifPixelType>(colourIndex(p.at(x, y)));
            EGifPutLine(g, line.data(), p.width);
        }
    }
    // Closing writes the end of the file into out and frees g, so the bytes are complete only
    // after this call.
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    return out;
}

enum class TiffKind { RgbPlain, RgbaLzw, GreyDeflate, BilevelG4 };

// Writes the picture to a temporary file with libtiff and returns its bytes. The two kinds with
// one sample take only the red channel, so they keep a picture intact only if it is black and
// white.
Bytes tiff(const Picture& p, TiffKind kind) {
    zovtest::TempDir dir;
    const std::string path = dir.file("t.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    const int samples = kind == TiffKind::RgbaLzw ? 4 : kind == TiffKind::RgbPlain ? 3 : 1;
    const int bits = kind == TiffKind::BilevelG4 ? 1 : 8;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(p.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(p.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Short strips make the reader join several: 23 rows become four strips of 5 and one of 3.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 5);
    if (samples >= 3) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    } else {
        // Zero means black here, which suits grey values as well as the single bits, where a set
        // bit is white.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    }
    if (samples == 4) {
        // Declares the fourth sample as alpha that has not been multiplied into the colours, which
        // matches the straight RGBA of Picture.
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    const int compression[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_CCITTFAX4};
    // The table is indexed by the enum value, so its order has to follow the order of TiffKind.
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression[static_cast<int>(kind)]);
    Bytes row(static_cast<std::size_t>(p.width) * samples);
    for (int y = 0; y < p.height; ++y) {
        // The one-bit case only sets bits, so without clearing, white pixels of the previous row
        // would stay.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = p.at(x, y);
            if (bits == 1) {
                // The leftmost pixel is the highest bit: x = 10 goes to byte 1 with the mask 0x80
                // >> 2 = 0x20.
                if (px[0] != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else {
                for (int c = 0; c < samples; ++c) row[x * samples + c] = samples == 1 ? px[0] : px[c];
            }
        }
        TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    // Closing writes out what is still buffered along with the directory, so it must come before
    // the file is read.
    TIFFClose(t);
    return readAll(path);
}

// BMP numbers are stored low byte first: 0x1234 becomes 34 12.
void put16(Bytes& b, unsigned v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }
void put32(Bytes& b, std::uint32_t v) {
    b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                       static_cast<std::uint8_t>(v >> 24)});
}

// One BMP variant. With the 12-byte header topDown and bitFields must stay false, because the
// writer puts neither a negative height nor masks into that header.
struct BmpKind {
    int bpp;
    int headerSize;  // 12 (OS/2), 40, 124
    bool topDown;
    bool bitFields;  // 16 and 32 bits: masks 565 / with alpha
};

// Builds the info header, palette and pixels separately and joins them at the end, because the
// file header needs their sizes to give the pixel offset.
Bytes bmp(const Picture& p, const BmpKind& k) {
    Bytes info;
    const std::uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
    // Alpha comes first in memory, unlike the usual blue, green, red order, so a reader that
    // ignored the masks would return wrong colours.
    const std::uint32_t masks8888[4] = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF};  // r, g, b, a
    const std::uint32_t* masks = k.bpp == 16 ? masks565 : masks8888;
    if (k.headerSize == 12) {
        put32(info, 12);
        put16(info, static_cast<unsigned>(p.width));
        put16(info, static_cast<unsigned>(p.height));
        put16(info, 1);
        put16(info, static_cast<unsigned>(k.bpp));
    } else {
        put32(info, static_cast<std::uint32_t>(k.headerSize));
        put32(info, static_cast<std::uint32_t>(p.width));
        // A negative height says that the rows are stored from the top down.
        put32(info, static_cast<std::uint32_t>(k.topDown ? -p.height : p.height));
        put16(info, 1);
        put16(info, static_cast<unsigned>(k.bpp));
        // Compression 3 means that colour masks are given, and 0 means plain uncompressed pixels.
        put32(info, k.bitFields ? 3 : 0);
        for (int i = 0; i < 5; ++i) put32(info, 0);  // sizes, resolution, colours
        if (k.headerSize > 40) {
            // Longer headers hold four masks inside themselves. The 565 table has only three
            // entries, so the fourth is written as zero instead of being read past its end.
            for (int i = 0; i < 4; ++i) put32(info, k.bitFields ? (k.bpp == 16 && i == 3 ? 0 : masks[i]) : 0);
            info.resize(static_cast<std::size_t>(k.headerSize), 0);
        } else if (k.bitFields) {
            // After a 40-byte header the masks follow as three extra numbers. They are kept in
            // info, so its size, and with it the pixel offset, includes their 12 bytes.
            for (int i = 0; i < 3; ++i) put32(info, masks[i]);
        }
    }
    Bytes palette;
    if (k.bpp <= 8) {
        // The palette has all 2^bpp entries, repeating the eight colours when there are more.
        // Entries are blue, green, red, plus a fourth byte except with the 12-byte header.
        for (int c = 0; c < (1 << k.bpp); ++c) {
            const int i = c % 8;
            palette.insert(palette.end(), {kColours[i][2], kColours[i][1], kColours[i][0]});
            if (k.headerSize != 12) palette.push_back(0);
        }
    }
    // Each row is rounded up to a multiple of 4 bytes. At 24 bits, 37 pixels take 111 bytes and
    // the row 112; at 1 bit they take 5 bytes and the row 8.
    const std::size_t rowBytes = (static_cast<std::size_t>(p.width) * k.bpp + 31) / 32 * 4;
    Bytes pixels(rowBytes * p.height, 0);
    for (int y = 0; y < p.height; ++y) {
        // In a bottom-up file the top row of the picture is the last one stored.
        std::uint8_t* row = pixels.data() + rowBytes * (k.topDown ? y : p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = p.at(x, y);
            if (k.bpp <= 8) {
                const unsigned index = static_cast<unsigned>(colourIndex(px));
                const std::size_t bit = static_cast<std::size_t>(x) * k.bpp;
                // Pixels fill each byte from its high end. At 4 bits, x = 2 starts at bit 8 and is
                // shifted by 4 into the high half of byte 1, and x = 3 goes unshifted into the low
                // half. The index has to fit in bpp bits, so 1-bit files allow only black and
                // white.
                row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - k.bpp - bit % 8));
            } else if (k.bpp == 24) {
                row[x * 3] = px[2];
                row[x * 3 + 1] = px[1];
                row[x * 3 + 2] = px[0];
            } else if (k.bpp == 16) {
                // Keeps the top 5, 6 and 5 bits of the channels. Values of 0 and 255 become all
                // zeros or all ones, which is why they can be read back exactly.
                const unsigned v = (px[0] >> 3) << 11 | (px[1] >> 2) << 5 | (px[2] >> 3);
                row[x * 2] = static_cast<std::uint8_t>(v);
                row[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
            } else {
                // 32 bits: a, r, g, b in memory with the masks above, or b, g, r, x.
                std::uint8_t* q = row + x * 4;
                if (k.bitFields) {
                    q[0] = px[3];
                    q[1] = px[0];
                    q[2] = px[1];
                    q[3] = px[2];
                } else {
                    q[0] = px[2];
                    q[1] = px[1];
                    q[2] = px[0];
                    // The fourth byte is unused without masks. The test expects alpha 255, so a
                    // reader that took this zero for alpha would fail.
                    q[3] = 0;
                }
            }
        }
    }
    Bytes file = {'B', 'M'};
    // The file header takes 14 bytes: the two letters and three 32-bit numbers.
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size() + palette.size());
    put32(file, static_cast<std::uint32_t>(offset + pixels.size()));
    put32(file, 0);
    put32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), palette.begin(), palette.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// ---- the table ------------------------------------------------------------------

struct FormatCase {
    const char* name;
    PictureFormat format;
    std::function<Bytes(const Picture&)> write;
    int colours;  // of the eight that the format variant can hold
};

// GoogleTest prints a parameter through this function, so messages show the case name and not the
// raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. The animation case adds a second, different picture, which makes a reader that returns
// any frame but the first fail. Grey and one-bit variants are limited to two colours, black and
// white.
const std::vector<FormatCase>& formatCases() {
    static const std::vector<FormatCase> cases = {
        {"WebpLossless", PictureFormat::WebP, webpLossless, 8},
        {"WebpAnimation", PictureFormat::WebP, [](const Picture& p) { return webpAnimation({p, blocks(2, p.width, p.height)}); }, 8},
        {"Gif", PictureFormat::Gif, [](const Picture& p) { return gif(p.width, p.height, {{p}}); }, 8},
        {"GifInterlaced", PictureFormat::Gif,
         [](const Picture& p) {
             GifFrame f{p};
             f.interlaced = true;
             return gif(p.width, p.height, {f});
         },
         8},
        {"TiffRgb", PictureFormat::Tiff, [](const Picture& p) { return tiff(p, TiffKind::RgbPlain); }, 8},
        {"TiffRgbaLzw", PictureFormat::Tiff, [](const Picture& p) { return tiff(p, TiffKind::RgbaLzw); }, 8},
        {"TiffGreyDeflate", PictureFormat::Tiff, [](const Picture& p) { return tiff(p, TiffKind::GreyDeflate); }, 2},
        {"TiffBilevelG4", PictureFormat::Tiff, [](const Picture& p) { return tiff(p, TiffKind::BilevelG4); }, 2},
        {"Bmp24BottomUp", PictureFormat::Bmp, [](const Picture& p) { return bmp(p, {24, 40, false, false}); }, 8},
        {"Bmp32TopDownV5Alpha", PictureFormat::Bmp, [](const Picture& p) { return bmp(p, {32, 124, true, true}); }, 8},
        {"Bmp32Rgb", PictureFormat::Bmp, [](const Picture& p) { return bmp(p, {32, 40, false, false}); }, 8},
        {"Bmp16Masks565", PictureFormat::Bmp, [](const Picture& p) { return bmp(p, {16, 40, true, true}); }, 8},
        {"Bmp8Palette", PictureFormat::Bmp, [](const Picture& p) { return bmp(p, {8, 40, false, false}); }, 8},
        {"Bmp4Palette", PictureFormat::Bmp, [](const Picture& p) { return bmp(p, {4, 40, false, false}); }, 8},
        {"Bmp1Os2", PictureFormat::Bmp, [](const Picture& p) { return bmp(p, {1, 12, false, false}); }, 2},
    };
    return cases;
}

// The result becomes part of the test name, so case names have to be unique and made of letters,
// digits or underscores.
std::string caseName(const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; }

class PictureFormatTest : public ::testing::TestWithParam<FormatCase> {
protected:
    static void SetUpTestSuite() {
        // The writer's own complaints (none expected) stay off the test log.
        TIFFSetWarningHandler(nullptr);
    }
};

TEST_P(PictureFormatTest, ReadsEveryPixelBackChosenByContent) {
    const FormatCase& c = GetParam();
    const Picture p = blocks(c.colours);
    const Bytes bytes = c.write(p);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(pictureFormatOf(bytes.data(), bytes.size()), c.format);

    // Named as another format: the content decides.
    zovtest::TempDir dir;
    writeAll(dir.file("picture.png"), bytes);
    Error error;
    const UIImagePtr image = UIImage::imageWithContentsOfFile(dir.file("picture.png"), &error);
    ASSERT_TRUE(image) << error.description;
    ASSERT_EQ(image->width(), p.width);
    ASSERT_EQ(image->height(), p.height);
    int wrong = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The counter goes up only for pixels that differ, because the comparison is evaluated
            // first. Every wrong pixel is counted, but only the first three are reported in
            // detail.
            if (std::memcmp(image->pixel(x, y), p.at(x, y), 4) != 0 && wrong++ < 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(image->pixel(x, y)[0]) << " "
                              << int(image->pixel(x, y)[1]) << " " << int(image->pixel(x, y)[2]) << " "
                              << int(image->pixel(x, y)[3]);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_P(PictureFormatTest, CutShortOrDamagedDataGiveAClearErrorAndNoCrash) {
    const FormatCase& c = GetParam();
    const Bytes bytes = c.write(blocks(c.colours));
    const std::string formatName = pictureFormatName(c.format);
    for (const double keep : {0.05, 0.3, 0.6, 0.9}) {
        // Never shorter than the signature, so the format is still chosen.
        const std::size_t n = std::max<std::size_t>(16, static_cast<std::size_t>(bytes.size() * keep));
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        Error error;
        const UIImagePtr image = UIImage::imageWithData(cut, &error);
        EXPECT_FALSE(image) << keep;
        EXPECT_EQ(error.domain, kImageErrorDomain) << keep;
        // The description has to name the format, which shows that the right decoder was chosen
        // and then failed, rather than the data being taken for something unknown.
        EXPECT_NE(error.description.find(formatName), std::string::npos) << keep << ": " << error.description;
    }
    // Bytes overwritten in the middle: a picture of the claimed size or an error.
    for (std::size_t at = bytes.size() / 8; at < bytes.size(); at += bytes.size() / 8 + 1) {
        Bytes damaged = bytes;
        // XOR with a nonzero value changes each byte it touches, whatever was there before. The
        // upper bound keeps the run inside the data.
        for (std::size_t i = at; i < std::min(bytes.size(), at + 6); ++i) damaged[i] ^= 0xA5;
        Error error;
        const UIImagePtr image = UIImage::imageWithData(damaged, &error);
        // Damage in pixel data may go unnoticed by a format, so an image is accepted here as long
        // as its size and its buffer agree.
        if (image) {
            EXPECT_TRUE(UIImage::validDimensions(image->width(), image->height()));
            EXPECT_EQ(image->rgba().size(), static_cast<std::size_t>(image->width()) * image->height() * 4);
        } else {
            EXPECT_FALSE(error.description.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFormatTest, ::testing::ValuesIn(formatCases()), caseName);

TEST(PictureFormats, GifFirstFrameSitsOnItsScreenWithItsTransparency) {
    const Picture frame = blocks(8, 10, 6);
    GifFrame first{frame, 3, 2};
    first.transparent = colourIndex(frame.at(0, 0));
    // The second frame covers the whole screen with opaque pixels. If it were drawn too, the
    // pixels expected to be transparent would have alpha 255.
    const Bytes bytes = gif(20, 12, {first, {blocks(2, 20, 12)}});
    Error error;
    const UIImagePtr image = UIImage::imageWithData(bytes, &error);
    ASSERT_TRUE(image) << error.description;
    ASSERT_EQ(image->width(), 20);
    ASSERT_EQ(image->height(), 12);
    EXPECT_EQ(image->pixel(0, 0)[3], 0);    // outside the frame: transparent
    EXPECT_EQ(image->pixel(3, 2)[3], 0);    // the frame's transparent colour
    // Column 5 of the frame is the start of its second block, which is white, and the frame's
    // offset moves it to (8, 2) on the screen.
    const std::uint8_t* inside = image->pixel(3 + 5, 2 + 0);  // block 1 of the frame
    EXPECT_EQ(std::memcmp(inside, frame.at(5, 0), 4), 0);
}

TEST(PictureFormats, ClaimsBeyondTheLimitsOrTheDataAreRefused) {
    // A BMP header claiming a side over the limit, and one claiming a picture
    // its pixels cannot fill.
    Picture small = blocks(8, 8, 8);
    Bytes wide = bmp(small, {24, 40, false, false});
    // The width starts at byte 18: 14 bytes of file header and 4 for the size of the info header.
    // The low byte comes first.
    wide[18] = 0x31;  // width 30001 (0x7531)
    wide[19] = 0x75;
    Error error;
    EXPECT_FALSE(UIImage::imageWithData(wide, &error));
    EXPECT_EQ(error.code, kImageErrorTooLarge) << error.description;
    Bytes tall = bmp(small, {24, 40, false, false});
    // This side is within the limit, so the data decide. The header now asks for 20000 rows of 24
    // bytes, 480000 in all, while the file has 192 bytes of pixels.
    tall[22] = 0x20;  // height 20000 (0x4E20)
    tall[23] = 0x4E;
    EXPECT_FALSE(UIImage::imageWithData(tall, &error));
    EXPECT_EQ(error.code, kImageErrorCorrupt) << error.description;
    EXPECT_NE(error.description.find("cut short"), std::string::npos) << error.description;

    // A GIF whose screen is 65535 x 65535.
    Bytes huge = gif(8, 8, {{small}});
    // The screen width and height are the four bytes after the 6-byte signature. The frame itself
    // stays 8 x 8, so it is the screen that must be checked.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    EXPECT_FALSE(UIImage::imageWithData(huge, &error));
    EXPECT_EQ(error.code, kImageErrorTooLarge) << error.description;

    // Not a picture at all.
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    EXPECT_FALSE(UIImage::imageWithData(text, &error));
    EXPECT_EQ(error.code, kImageErrorUnsupportedFormat);
}

TEST(PictureFormats, ClaimRuleRefusesOnlyHugePicturesOnTinyData) {
    // The first picture passes even on 10 bytes, so the ratio alone does not decide. 8192 x 8192
    // is 67,108,864 pixels, which at 4096 pixels a byte makes 16384 bytes: exactly that much
    // passes and 4095 bytes do not.
    EXPECT_FALSE(codecs::claimsTooMuch(10, 4096, 4096));        // 16 MP: never
    EXPECT_TRUE(codecs::claimsTooMuch(4095, 8192, 8192));       // 64 MP on 4 KB
    EXPECT_FALSE(codecs::claimsTooMuch(16384, 8192, 8192));     // one byte per 4096 pixels
}

// ---- EXIF orientation ----------------------------------------------------------

// An APP1 payload holding only the Orientation tag.
Bytes exifPayload(int orientation, bool littleEndian) {
    // Offsets inside the payload count from the end of this 6-byte prefix, not from its start.
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto p16 = [&](unsigned v) {
        if (littleEndian) b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
        else b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    };
    // The halves are swapped along with the bytes: 8 is written as 08 00 00 00 in little-endian
    // form and as 00 00 00 08 in big-endian form.
    auto p32 = [&](std::uint32_t v) {
        if (littleEndian) {
            p16(v & 0xFFFF);
            p16(v >> 16);
        } else {
            p16(v >> 16);
            p16(v & 0xFFFF);
        }
    };
    b.insert(b.end(), littleEndian ? std::initializer_list<std::uint8_t>{'I', 'I'} : std::initializer_list<std::uint8_t>{'M', 'M'});
    p16(42);
    // The directory follows directly on the 8 bytes of byte order mark, 42 and this offset.
    p32(8);
    p16(2);  // two entries: one before the orientation
    // The entry in front makes the reader step over 12 bytes to find the orientation instead of
    // taking the first entry.
    p16(0x010F);  // Make, ASCII, 4 bytes held in the entry
    p16(2);
    p32(4);
    b.insert(b.end(), {'z', 'o', 'v', 0});
    p16(0x0112);
    // Type 3 is a 16-bit number and the count is 1. The value fills the first two bytes of its
    // 4-byte field in either byte order, and the zero after it is padding.
    p16(3);
    p32(1);
    p16(static_cast<unsigned>(orientation));
    p16(0);
    p32(0);  // no next directory
    return b;
}

// A grey JPEG of the picture with an EXIF segment.
Bytes jpegWithExif(const std::vector<std::uint8_t>& grey, int w, int h, const Bytes& exif) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler has to be in place before the compressor is created, since creating it can
    // already report an error.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that has to be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // An extra marker is allowed only after compression has started and before the first row is
    // written.
    if (!exif.empty()) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(grey.data()) + static_cast<std::size_t>(cinfo.next_scanline) * w;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer and its size are final only after jpeg_finish_compress. libjpeg allocated the
    // buffer with malloc and leaves it to the caller, hence the free below.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

class ExifOrientationTest : public ::testing::TestWithParam<int> {};

// The upright picture: 4 x 3 blocks of 8 pixels, each its own grey. For each
// orientation the stored picture is the upright one turned and mirrored the
// way that orientation says the camera stored it.
TEST_P(ExifOrientationTest, JpegPhotoComesUpright) {
    const int orientation = GetParam();
    const int uw = 32, uh = 24;
    // The 12 greys run from 20 to 20 + 18 * 11 = 218. They lie 18 apart, so the tolerance of 3
    // used below cannot mistake one block for another. The blocks match JPEG's own 8 x 8 blocks,
    // which keeps the loss small.
    auto upright = [](int x, int y) { return static_cast<std::uint8_t>(20 + 18 * ((x / 8) + 4 * (y / 8))); };
    // Orientations 5 to 8 swap the axes, so the stored picture is 24 x 32.
    const bool turned = orientation >= 5;
    const int sw = turned ? uh : uw, sh = turned ? uw : uh;
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(sw) * sh);
    for (int sy = 0; sy < sh; ++sy) {
        for (int sx = 0; sx < sw; ++sx) {
            // Where the stored pixel (sx, sy) shows in the upright picture.
            int x = sx, y = sy;
            // With orientation 6, for example, stored pixel (0, 0) maps to x = 32 - 1 - 0 = 31 and
            // y = 0, the top right corner, whose grey is 20 + 18 * 3 = 74.
            switch (orientation) {
                case 2: x = sw - 1 - sx; break;
                case 3: x = sw - 1 - sx; y = sh - 1 - sy; break;
                case 4: y = sh - 1 - sy; break;
                case 5: x = sy; y = sx; break;
                case 6: x = sh - 1 - sy; y = sx; break;
                case 7: x = sh - 1 - sy; y = sw - 1 - sx; break;
                case 8: x = sy; y = sw - 1 - sx; break;
                default: break;
            }
            stored[static_cast<std::size_t>(sy) * sw + sx] = upright(x, y);
        }
    }
    // Odd orientations use little-endian EXIF data and even ones big-endian, so both byte orders
    // go through the whole decoder.
    const Bytes jpeg = jpegWithExif(stored, sw, sh, exifPayload(orientation, orientation % 2 == 1));
    Error error;
    const UIImagePtr image = UIImage::imageWithData(jpeg, &error);
    ASSERT_TRUE(image) << error.description;
    ASSERT_EQ(image->width(), uw);
    ASSERT_EQ(image->height(), uh);
    for (int by = 0; by < 3; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            // Samples the middle of each block, away from edges where compression could blur
            // neighbours together.
            const int x = bx * 8 + 4, y = by * 8 + 4;
            EXPECT_NEAR(image->pixel(x, y)[0], upright(x, y), 3) << "block " << bx << "," << by;
        }
    }
    // The luma that photo decoding reads stands upright too.
    const UIImagePtr fresh = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->luma().size(), static_cast<std::size_t>(uw) * uh);
    for (int by = 0; by < 3; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            const int x = bx * 8 + 4, y = by * 8 + 4;
            EXPECT_NEAR(fresh->luma()[static_cast<std::size_t>(y) * uw + x], upright(x, y), 3)
                << "luma block " << bx << "," << by;
        }
    }
}

// The upper end of Range is left out, so this runs 1 to 8.
INSTANTIATE_TEST_SUITE_P(AllEight, ExifOrientationTest, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& info) { return "Orientation" + std::to_string(info.param); });

TEST(ExifOrientation, DamagedOrForeignSegmentsMeanUpright) {
    const Bytes good = exifPayload(6, true);
    EXPECT_EQ(codecs::exifOrientation(good.data(), good.size()), 6);
    EXPECT_EQ(codecs::exifOrientation(exifPayload(8, false).data(), exifPayload(8, false).size()), 8);
    // Cut anywhere: upright until the whole entry is there (40 bytes), never
    // a read past the end.
    for (std::size_t n = 0; n <= good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(codecs::exifOrientation(cut.data(), cut.size()), n >= 40 ? 6 : 1) << n;
    }
    Bytes outOfRange = good;
    // The index adds up prefix, header, count and first entry, then 8 bytes into the second entry,
    // where the value starts.
    outOfRange[6 + 8 + 2 + 12 + 8] = 9;  // orientation 9
    EXPECT_EQ(codecs::exifOrientation(outOfRange.data(), outOfRange.size()), 1);
    Bytes wrongType = good;
    wrongType[6 + 8 + 2 + 12 + 2] = 4;  // LONG instead of SHORT
    EXPECT_EQ(codecs::exifOrientation(wrongType.data(), wrongType.size()), 1);
    Bytes farDirectory = good;
    // The directory offset becomes 240, while only 38 bytes follow the prefix.
    farDirectory[6 + 4] = 0xF0;  // first directory past the end
    EXPECT_EQ(codecs::exifOrientation(farDirectory.data(), farDirectory.size()), 1);
    Bytes manyEntries = good;
    // The count sits right after the header and is far larger than the data can hold. The
    // orientation is the second entry, so the search ends before it reaches the end of the
    // payload.
    manyEntries[6 + 8] = 0xFF;  // 0xFF02 entries claimed
    manyEntries[6 + 9] = 0xFF;
    EXPECT_EQ(codecs::exifOrientation(manyEntries.data(), manyEntries.size()), 6);  // found before the end
    // XMP data travels in the same kind of JPEG segment, so the prefix has to be checked before
    // anything is read as EXIF.
    const Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e'};
    EXPECT_EQ(codecs::exifOrientation(xmp.data(), xmp.size()), 1);

    // A JPEG whose EXIF segment is damaged still loads, as stored.
    const std::vector<std::uint8_t> grey(16 * 8, 100);
    // Twenty bytes end inside the first entry, so the orientation of 6 is lost. Had it been
    // applied, the picture would come out as 8 x 16 instead of 16 x 8.
    const Bytes cutExif(good.begin(), good.begin() + 20);
    Error error;
    const UIImagePtr image = UIImage::imageWithData(jpegWithExif(grey, 16, 8, cutExif), &error);
    ASSERT_TRUE(image) << error.description;
    EXPECT_EQ(image->width(), 16);
    EXPECT_EQ(image->height(), 8);
}

}  // namespace
}  // namespace platform_image_formats_test
}  // namespace platform
