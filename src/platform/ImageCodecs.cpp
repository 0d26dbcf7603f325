/*
 * Turns the bytes of a WebP, GIF, TIFF or BMP held in memory into a UIImage of straight RGBA
 * pixels at scale 1. Each decoder takes the same path: read the header, check the claimed size,
 * allocate the pixels, fill them and hand them to picture(). A failure on that path goes through
 * fail(), which sets the error and gives the null result, so no half-filled picture is returned.
 * WebP, GIF and TIFF lean on their libraries, the last two pulling bytes through callbacks over a
 * cursor on the caller's data, while BMP is parsed here. The functions at the end are separate
 * from the decoders: they read an EXIF orientation and turn a pixel buffer upright.
 */
#include "platform/ImageCodecs.h"

#include <gif_lib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace platform::codecs {

// Gives back null so that a decoder can report and leave in one return statement; checkClaim calls
// it just to set the error and ignores the result.
UIImagePtr fail(Error* error, long code, const std::string& text) {
    setError(error, kImageErrorDomain, code, text);
    return nullptr;
}

std::string dimensionText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Pictures of up to 2^24 pixels always pass, since a small flat picture can compress to very
// little. Above that at least one byte per 4096 pixels is required: 8192 x 8192 is 67108864
// pixels, so fewer than 16384 bytes of data are refused. The product relies on the dimensions
// having been range-checked first.
bool claimsTooMuch(std::size_t dataSize, std::int64_t width, std::int64_t height) {
    const std::int64_t pixels = width * height;
    return pixels > (std::int64_t{1} << 24) && static_cast<std::int64_t>(dataSize) < pixels / 4096;
}

namespace {

// width x height straight RGBA pixels, or false when memory runs out.
bool allocate(std::vector<std::uint8_t>& pixels, std::int64_t width, std::int64_t height) {
    try {
        // The zero fill matters to the GIF decoder: pixels it never paints stay transparent black.
        pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The checks every codec makes on the size a header claims.
bool checkClaim(const char* format, std::size_t size, std::int64_t width, std::int64_t height, Error* error) {
    // The range check comes first because claimsTooMuch multiplies the two sides. Both run before
    // the buffers are allocated, so a short file cannot demand a huge one.
    if (!UIImage::validDimensions(width, height)) {
        fail(error, kImageErrorTooLarge, std::string(format) + " dimensions out of range: " + dimensionText(width, height));
        return false;
    }
    if (claimsTooMuch(size, width, height)) {
        fail(error, kImageErrorCorrupt, std::string(format) + " data too short for " + dimensionText(width, height));
        return false;
    }
    return true;
}

// The narrowing to int relies on validDimensions having passed, and the vector must hold width *
// height * 4 bytes. It is moved in, not copied.
UIImagePtr picture(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> pixels) {
    return std::make_shared<const UIImage>(static_cast<int>(width), static_cast<int>(height), std::move(pixels), 1.0);
}

// ---- WebP -----------------------------------------------------------------

std::string webpStatusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the data ends early";
        default: return "status " + std::to_string(static_cast<int>(status));
    }
}

// Lets a unique_ptr free the decoder on every return path of decodeWebp.
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

}  // namespace

UIImagePtr decodeWebp(const std::uint8_t* data, std::size_t size, Error* error) {
    WebPBitstreamFeatures features;
    // Reads just the bitstream header, so a good status here does not mean that the pixels will
    // decode; that is found out below.
    const VP8StatusCode status = WebPGetFeatures(data, size, &features);
    if (status != VP8_STATUS_OK) return fail(error, kImageErrorCorrupt, "Corrupt WebP data: " + webpStatusText(status));
    const std::int64_t w = features.width, h = features.height;
    if (!checkClaim("WebP", size, w, h, error)) return nullptr;
    std::vector<std::uint8_t> pixels;
    if (!features.has_animation) {
        if (!allocate(pixels, w, h)) return fail(error, kImageErrorTooLarge, "Not enough memory for a WebP of " + dimensionText(w, h));
        // The stride of w * 4 packs the rows without padding, which is the form UIImage keeps. A
        // null result covers truncated data too, so a partly decoded WebP is dropped.
        if (WebPDecodeRGBAInto(data, size, pixels.data(), pixels.size(), static_cast<int>(w * 4)) == nullptr) {
            return fail(error, kImageErrorCorrupt, "Corrupt or truncated WebP data");
        }
        return picture(w, h, std::move(pixels));
    }
    // An animation: its first frame on the canvas, as a still picture shows it.
    WebPAnimDecoderOptions options;
    // The initialiser fails when the library's ABI does not match the headers this was built with,
    // so it is checked before the options are used.
    if (!WebPAnimDecoderOptionsInit(&options)) return fail(error, kImageErrorCorrupt, "WebP animation decoder unavailable");
    // MODE_RGBA gives straight alpha; the library's MODE_rgbA would give premultiplied colours,
    // which UIImage does not hold.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // WebPData only points at the caller's bytes, so they must stay in place for as long as the
    // decoder lives.
    const WebPData input{data, size};
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&input, &options));
    if (!decoder) return fail(error, kImageErrorCorrupt, "Corrupt WebP animation");
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return fail(error, kImageErrorCorrupt, "Corrupt WebP animation");
    // The output is sized from the canvas reported by the animation decoder, so that size gets its
    // own check instead of relying on the one made on the features.
    const std::int64_t cw = info.canvas_width, ch = info.canvas_height;
    if (!checkClaim("WebP", size, cw, ch, error)) return nullptr;
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    // GetNext composes the frame onto the full canvas, so a frame smaller than the canvas needs no
    // placing here. An animation without frames fails at the first test.
    if (!WebPAnimDecoderHasMoreFrames(decoder.get()) || !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) ||
        frame == nullptr) {
        return fail(error, kImageErrorCorrupt, "Corrupt or truncated WebP animation: its first frame cannot be read");
    }
    if (!allocate(pixels, cw, ch)) return fail(error, kImageErrorTooLarge, "Not enough memory for a WebP of " + dimensionText(cw, ch));
    // The frame lies in a buffer owned by the decoder, which is freed on return, so it has to be
    // copied. pixels.size() is cw * ch * 4, exactly one canvas.
    std::memcpy(pixels.data(), frame, pixels.size());
    return picture(cw, ch, std::move(pixels));
}

// ---- GIF ------------------------------------------------------------------

namespace {

// Read cursor over the caller's bytes, reached by giflib through UserData. It owns nothing.
struct GifSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Gives giflib up to the wanted number of bytes. At the end of the data the count is short or 0,
// which giflib turns into a read error.
int gifRead(GifFileType* gif, GifByteType* out, int wanted) {
    auto* s = static_cast<GifSource*>(gif->UserData);
    if (wanted <= 0 || s->pos >= s->size) return 0;
    // The test above ensures that pos is below size, so the subtraction cannot wrap.
    const std::size_t n = std::min(static_cast<std::size_t>(wanted), s->size - s->pos);
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
}

// The close error is dropped: by then the picture is complete or another error has been reported.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// GifErrorString gives null for codes it does not know, and building a string from null would be
// undefined; the number is shown instead.
std::string gifErrorText(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "error " + std::to_string(code);
}

}  // namespace

UIImagePtr decodeGif(const std::uint8_t* data, std::size_t size, Error* error) {
    // Declared before the gif handle so that it is destroyed after it, as giflib keeps a pointer
    // to it.
    GifSource source{data, size, 0};
    int openError = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, gifRead, &openError));
    if (!gif) return fail(error, kImageErrorCorrupt, "Corrupt GIF data: " + gifErrorText(openError));
    // Reads gif->Error at the moment of the call, so it must be used right after the giflib call
    // that failed.
    auto broken = [&](const char* what) {
        return fail(error, kImageErrorCorrupt, std::string(what) + ": " + gifErrorText(gif->Error));
    };
    // Palette indices run from 0 to 255, so -1 matches none of them and every pixel is painted.
    int transparent = -1;
    // Walks the records up to the first image descriptor and stops there, leaving the stream at
    // the start of that frame's pixel data. Later frames are never read.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return broken("Corrupt or truncated GIF data");
        if (type == TERMINATE_RECORD_TYPE) return fail(error, kImageErrorCorrupt, "GIF data without a picture");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return broken("Corrupt or truncated GIF data");
            // The graphic control of the first frame names its transparent colour.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
            }
            // All sub-blocks have to be consumed, even those of extensions not used here, or the
            // next record type would be read from the middle of this one.
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return broken("Corrupt or truncated GIF data");
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return fail(error, kImageErrorCorrupt, "Corrupt GIF data: unknown record");
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return broken("Corrupt or truncated GIF data");
        break;
    }

    const GifImageDesc& frame = gif->Image;
    const std::int64_t fw = frame.Width, fh = frame.Height;
    if (fw <= 0 || fh <= 0) return fail(error, kImageErrorCorrupt, "Corrupt GIF data: a frame of " + dimensionText(fw, fh));
    // The frame is checked apart from the screen, because its width sizes the line buffer and both
    // of its sides drive the decoding.
    if (!checkClaim("GIF", size, fw, fh, error)) return nullptr;
    // The first frame on the logical screen; a screen of no size is the frame's.
    std::int64_t cw = gif->SWidth, ch = gif->SHeight;
    std::int64_t left = frame.Left, top = frame.Top;
    if (cw <= 0 || ch <= 0) {
        cw = fw;
        ch = fh;
        left = top = 0;
    }
    if (!checkClaim("GIF", size, cw, ch, error)) return nullptr;
    // A frame's own colour table takes precedence over the one shared by the whole file.
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr || colours->ColorCount <= 0) {
        return fail(error, kImageErrorCorrupt, "Corrupt GIF data: no colour table");
    }
    std::vector<std::uint8_t> pixels;
    if (!allocate(pixels, cw, ch)) return fail(error, kImageErrorTooLarge, "Not enough memory for a GIF of " + dimensionText(cw, ch));
    // Holds a full frame row, even when part of it falls off the screen: the compressed data cover
    // the whole frame and must be read in order.
    std::vector<GifPixelType> line(static_cast<std::size_t>(fw));

    // Paints the line buffer as frame row `row`, clipped to the screen. With left 10, a frame 20
    // wide and a screen 25 wide, columns 0 to 14 land on 10 to 24 and the last five are skipped.
    auto putRow = [&](std::int64_t row) {
        const std::int64_t y = top + row;
        if (y < 0 || y >= ch) return;
        std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cw) * 4;
        for (std::int64_t x = 0; x < fw; ++x) {
            const std::int64_t cx = left + x;
            if (cx < 0 || cx >= cw) continue;
            const int index = line[static_cast<std::size_t>(x)];
            if (index == transparent) continue;  // stays transparent
            std::uint8_t* p = out + static_cast<std::size_t>(cx) * 4;
            if (index < colours->ColorCount) {
                const GifColorType& c = colours->Colors[index];
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
            }  // an index past the table is black
            p[3] = 255;
        }
    };
    // Decodes the next row in file order and paints it at the given frame row; the two differ in
    // an interlaced picture.
    auto readRow = [&](std::int64_t row) {
        if (DGifGetLine(gif.get(), line.data(), static_cast<int>(fw)) == GIF_ERROR) return false;
        putRow(row);
        return true;
    };
    if (frame.Interlace) {
        // Interlaced rows are stored in four passes. For a frame of 10 rows the file holds 0, 8,
        // then 4, then 2, 6, then 1, 3, 5, 7, 9, so each row decoded goes straight to its final
        // place.
        static const int kOffset[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (std::int64_t row = kOffset[pass]; row < fh; row += kStep[pass]) {
                if (!readRow(row)) return broken("Corrupt or truncated GIF data");
            }
        }
    } else {
        for (std::int64_t row = 0; row < fh; ++row) {
            if (!readRow(row)) return broken("Corrupt or truncated GIF data");
        }
    }
    return picture(cw, ch, std::move(pixels));
}

// ---- TIFF -----------------------------------------------------------------

namespace {

// State shared with the libtiff callbacks: the read cursor over the caller's bytes and the text
// for the error message.
struct TiffSource {
    const std::uint8_t* data;
    std::size_t size;
    std::uint64_t pos;
    std::string message;  // the first error libtiff reported
};

tmsize_t tiffRead(thandle_t handle, void* out, tmsize_t wanted) {
    auto* s = static_cast<TiffSource*>(handle);
    // pos may lie past the end after a seek, so it is compared before the subtraction below, which
    // would otherwise wrap.
    if (wanted <= 0 || s->pos >= s->size) return 0;
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), s->size - s->pos));
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
    return static_cast<tmsize_t>(n);
}

// The picture is opened for reading, so this stub just fills libtiff's required slot and reports
// nothing written.
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<TiffSource*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = s->pos;
    else if (whence == SEEK_END) base = s->size;
    else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
    // A sum that does not fit in 64 bits is refused; wrapped round, it would land on an unrelated
    // position inside the data.
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    s->pos = base + offset;  // beyond the end reads nothing
    return s->pos;
}

// The bytes belong to the caller, so there is nothing to release.
int tiffClose(thandle_t) { return 0; }

toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

// Returning 0 says that no mapping is available, which leaves tiffRead as the way to the data.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* s = static_cast<TiffSource*>(user);
    // Just the first message is kept, as later ones often follow from it. Text beyond 511
    // characters is cut by vsnprintf.
    if (s != nullptr && s->message.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        s->message = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
    }
    return 1;  // handled: libtiff prints nothing
}

// Warnings are swallowed and do not fail the decode; 1 marks them as handled so that libtiff does
// not print them.
int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

}  // namespace

UIImagePtr decodeTiff(const std::uint8_t* data, std::size_t size, Error* error) {
    // The handlers and callbacks hold a pointer to this object, and closing the TIFF may still use
    // it, so it is declared before the handle and outlives it.
    TiffSource source{data, size, 0, {}};
    const std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return fail(error, kImageErrorTooLarge, "Not enough memory to read a TIFF");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffWarning, &source);
    // No single buffer of the codec may be larger than the largest picture.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(UIImage::kMaxPixels) * 4);
    // "m": read through the functions above, never a mapping of the data.
    const std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("picture", "rm", &source, tiffRead, tiffWrite, tiffSeek,
                                                                  tiffClose, tiffSize, tiffMap, tiffUnmap, options.get()));
    if (!tif) return fail(error, kImageErrorCorrupt, "Corrupt TIFF data: " + source.message);
    std::uint32_t width = 0, height = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) != 1) {
        return fail(error, kImageErrorCorrupt, "Corrupt TIFF data: no picture size");
    }
    const std::int64_t w = width, h = height;
    if (!checkClaim("TIFF", size, w, h, error)) return nullptr;
    // TIFFRGBAImageOK writes its reason into a buffer that must hold 1024 characters.
    char why[1024] = {0};
    if (!TIFFRGBAImageOK(tif.get(), why)) {
        return fail(error, kImageErrorUnsupportedFormat, std::string("TIFF picture of a kind not read: ") + why);
    }
    std::vector<std::uint32_t> raster;
    try {
        // One 32-bit word per pixel. The raster is still alive when the RGBA bytes are allocated,
        // so a TIFF needs 8 bytes per pixel at its peak.
        raster.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        return fail(error, kImageErrorTooLarge, "Not enough memory for a TIFF of " + dimensionText(w, h));
    }
    // ORIENTATION_TOPLEFT puts the top row first, where libtiff's default is bottom-up. The final
    // 1 stops at the first error, so a damaged file gives an error and not a picture with gaps.
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
        return fail(error, kImageErrorCorrupt,
                    "Corrupt or truncated TIFF data" + (source.message.empty() ? std::string() : ": " + source.message));
    }
    std::vector<std::uint8_t> pixels;
    if (!allocate(pixels, w, h)) return fail(error, kImageErrorTooLarge, "Not enough memory for a TIFF of " + dimensionText(w, h));
    // libtiff gives colours premultiplied by alpha.
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t v = raster[i];
        const unsigned a = TIFFGetA(v);
        std::uint8_t* p = pixels.data() + i * 4;
        p[0] = unpremultiplyChannel(TIFFGetR(v), a);
        p[1] = unpremultiplyChannel(TIFFGetG(v), a);
        p[2] = unpremultiplyChannel(TIFFGetB(v), a);
        p[3] = static_cast<std::uint8_t>(a);
    }
    return picture(w, h, std::move(pixels));
}

// ---- BMP ------------------------------------------------------------------
// Our own reader: uncompressed pictures of 1, 4, 8, 16, 24 and 32 bits per
// pixel and bit-field masks, rows bottom-up or top-down, with the headers
// of every Windows version and OS/2 1.x. Every size and offset of the file
// is checked against the data before it is used.

namespace {

// Built byte by byte, so it works at any alignment and on any machine. The caller must have
// checked that four bytes are there.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// One channel of a bit-field pixel: its mask, where it starts and how many
// bits it has (contiguous, as every writer makes them).
struct Channel {
    // For the mask 0x07E0 the constructor finds shift 5 and bits 6. A zero mask leaves bits at 0,
    // the mark of an absent channel.
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m) {
        // Without this return the search for the lowest set bit would never find one and would
        // shift past the width of the word.
        if (m == 0) return;
        while (((m >> shift) & 1u) == 0) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1u) != 0) ++bits;
    }
    std::uint8_t value(std::uint32_t pixel) const {
        // An absent channel reads as 0; going on would divide by a max of 0.
        if (bits == 0) return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
        // Scales to 0..255 rounded to nearest: 16 in a 5-bit channel gives (16 * 255 + 15) / 31 =
        // 132, and 31 gives 255. The 64-bit type is needed because a channel may have up to 32
        // bits.
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

constexpr std::uint32_t kBmpRgb = 0, kBmpBitFields = 3, kBmpAlphaBitFields = 6;

}  // namespace

UIImagePtr decodeBmp(const std::uint8_t* data, std::size_t size, Error* error) {
    auto corrupt = [&](const std::string& what) { return fail(error, kImageErrorCorrupt, "Corrupt BMP data: " + what); };
    // The file header takes 14 bytes and the next 4 hold the size of the header that follows, so
    // 18 bytes are needed to choose a layout.
    if (size < 18) return corrupt("the header is cut short");
    const std::uint64_t pixelOffset = le32(data + 10);
    const std::uint32_t headerSize = le32(data + 14);
    // Limiting the sizes to this list is what makes the fixed offsets below valid: apart from the
    // 12-byte form, each header has at least 40 bytes.
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
        headerSize != 108 && headerSize != 124) {
        return fail(error, kImageErrorUnsupportedFormat, "BMP header of " + std::to_string(headerSize) + " bytes is not read");
    }
    if (std::uint64_t{14} + headerSize > size) return corrupt("the header is cut short");
    const std::uint8_t* info = data + 14;

    std::int64_t w = 0, h = 0;
    int bpp = 0;
    std::uint32_t compression = kBmpRgb;
    std::uint32_t coloursUsed = 0;
    bool topDown = false;
    // The colour table follows the header directly, unless colour masks stand in between; those
    // move this on further down.
    std::uint64_t paletteStart = std::uint64_t{14} + headerSize;
    int paletteEntry = 4;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool haveAlphaMask = false;
    if (headerSize == 12) {  // OS/2 1.x
        w = le16(info + 4);
        h = le16(info + 6);
        bpp = le16(info + 10);
        paletteEntry = 3;
    } else {
        w = static_cast<std::int32_t>(le32(info + 4));
        // Widened to 64 bits before the sign is dropped, because negating the lowest 32-bit value
        // would overflow. A negative height means that the rows run from the top down.
        const std::int64_t signedHeight = static_cast<std::int32_t>(le32(info + 8));
        topDown = signedHeight < 0;
        h = topDown ? -signedHeight : signedHeight;
        bpp = le16(info + 14);
        compression = le32(info + 16);
        coloursUsed = le32(info + 32);
        // OS/2 2.x numbers its compressions otherwise.
        if (headerSize == 64 && compression != kBmpRgb) {
            return fail(error, kImageErrorUnsupportedFormat, "Compressed OS/2 BMP is not read");
        }
        if (compression == kBmpBitFields || compression == kBmpAlphaBitFields) {
            if (headerSize == 40) {
                // The masks follow the header.
                const int count = compression == kBmpAlphaBitFields ? 4 : 3;
                // With a 40-byte header the masks start at byte 54, so three of them move the
                // colour table to 66 and four to 70.
                if (paletteStart + 4u * count > size) return corrupt("the colour masks are cut short");
                for (int i = 0; i < count; ++i) masks[i] = le32(data + paletteStart + 4 * i);
                paletteStart += 4u * count;
            } else {
                // In the header itself (52 bytes and more); alpha from 56.
                for (int i = 0; i < 3; ++i) masks[i] = le32(info + 40 + 4 * i);
                if (headerSize >= 56) masks[3] = le32(info + 52);
            }
            // A zero alpha mask counts as none, and the picture stays opaque.
            haveAlphaMask = masks[3] != 0;
        }
    }
    if (w <= 0 || h <= 0) return corrupt("a picture of " + dimensionText(w, h));
    if (!UIImage::validDimensions(w, h)) {
        return fail(error, kImageErrorTooLarge, "BMP dimensions out of range: " + dimensionText(w, h));
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return fail(error, kImageErrorUnsupportedFormat, "BMP of " + std::to_string(bpp) + " bits per pixel is not read");
    }
    const bool bitFields = compression == kBmpBitFields || compression == kBmpAlphaBitFields;
    // Bit fields make sense just for 16 and 32 bits per pixel; every other compression, run-length
    // coding included, is turned away here.
    if (compression != kBmpRgb && !(bitFields && (bpp == 16 || bpp == 32))) {
        return fail(error, kImageErrorUnsupportedFormat,
                    "BMP compression " + std::to_string(compression) + " is not read (only uncompressed pictures are)");
    }
    // Without bit fields the layout is fixed: 5 bits per channel in 16, or 8 per channel in 32.
    // The left-over bits are ignored, and the alpha mask stays 0.
    if (!bitFields && bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (!bitFields && bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }

    // The palette of 1, 4 and 8 bits per pixel.
    std::vector<std::uint8_t> palette;  // RGB triples
    if (bpp <= 8) {
        const std::uint64_t most = std::uint64_t{1} << bpp;
        // A count of 0 means a full table, and a larger count than the depth can address is cut to
        // that.
        const std::uint64_t count = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
        if (paletteStart + count * paletteEntry > size) return corrupt("the colour table is cut short");
        // Sized for every index the depth can hold, not for the entries present, so the pixel loop
        // needs no range check: at 8 bits with 16 colours, index 200 reads black.
        palette.resize(static_cast<std::size_t>(most) * 3, 0);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* e = data + paletteStart + i * paletteEntry;  // blue, green, red
            palette[i * 3] = e[2];
            palette[i * 3 + 1] = e[1];
            palette[i * 3 + 2] = e[0];
        }
    }

    // Rows are padded to four bytes; the last one may lack its padding.
    const std::uint64_t rowBits = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(bpp);
    const std::uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    const std::uint64_t lastRowBytes = (rowBits + 7) / 8;
    // The offset is tested first so that size - pixelOffset cannot wrap. As every pixel byte must
    // be present before the buffer is allocated, this takes the place of checkClaim for BMP.
    if (pixelOffset >= size || (size - pixelOffset) < rowBytes * static_cast<std::uint64_t>(h - 1) + lastRowBytes) {
        return corrupt("the pixels are cut short (" + std::to_string(pixelOffset >= size ? 0 : size - pixelOffset) +
                       " of " + std::to_string(rowBytes * static_cast<std::uint64_t>(h)) + " bytes)");
    }

    std::vector<std::uint8_t> pixels;
    if (!allocate(pixels, w, h)) return fail(error, kImageErrorTooLarge, "Not enough memory for a BMP of " + dimensionText(w, h));
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    bool anyAlpha = false;
    for (std::int64_t row = 0; row < h; ++row) {
        const std::uint8_t* src = data + pixelOffset + rowBytes * static_cast<std::uint64_t>(row);
        // Bottom-up files store the lowest row first, so file row 0 goes to y = h - 1.
        const std::int64_t y = topDown ? row : h - 1 - row;
        std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
        for (std::int64_t x = 0; x < w; ++x, out += 4) {
            out[3] = 255;
            if (bpp <= 8) {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * bpp;
                const unsigned byte = src[bit / 8];
                // The leftmost pixel sits in the highest bits of its byte. At 4 bits per pixel, x
                // = 3 starts at bit 12: byte 1, shifted by 8 - 4 - 4 = 0, which is its low half.
                const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                std::memcpy(out, palette.data() + index * 3, 3);
            } else if (bpp == 24) {
                const std::uint8_t* p = src + x * 3;
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            } else {
                const std::uint32_t v = bpp == 16 ? le16(src + x * 2) : le32(src + x * 4);
                out[0] = red.value(v);
                out[1] = green.value(v);
                out[2] = blue.value(v);
                if (haveAlphaMask) {
                    out[3] = alpha.value(v);
                    anyAlpha = anyAlpha || out[3] != 0;
                }
            }
        }
    }
    // Writers that declare an alpha mask but leave it zero mean an opaque picture.
    if (haveAlphaMask && !anyAlpha) {
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    }
    return picture(w, h, std::move(pixels));
}

// ---- EXIF orientation -------------------------------------------------------

int exifOrientation(const std::uint8_t* payload, std::size_t size) {
    static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The 8 bytes after the signature are the TIFF header; requiring them covers the reads at
    // offsets 0 to 7 below.
    if (payload == nullptr || size < 6 + 8 || std::memcmp(payload, kExif, 6) != 0) return 1;
    const std::uint8_t* t = payload + 6;  // the TIFF structure
    const std::uint64_t n = size - 6;
    bool little;
    if (t[0] == 'I' && t[1] == 'I') little = true;
    else if (t[0] == 'M' && t[1] == 'M') little = false;
    else return 1;
    // Neither reader checks its range; each call relies on a bound tested before it.
    auto u16 = [&](std::uint64_t at) -> unsigned {
        return little ? t[at] | t[at + 1] << 8 : t[at] << 8 | t[at + 1];
    };
    auto u32 = [&](std::uint64_t at) -> std::uint32_t {
        return little ? le32(t + at)
                      : std::uint32_t{t[at]} << 24 | std::uint32_t{t[at + 1]} << 16 | std::uint32_t{t[at + 2]} << 8 | t[at + 3];
    };
    if (u16(2) != 42) return 1;
    // Kept in 64 bits so that adding to an offset near 2^32 cannot wrap past the bound checks.
    const std::uint64_t ifd = u32(4);
    if (ifd + 2 > n) return 1;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::uint64_t at = ifd + 2 + std::uint64_t{12} * i;
        // The entry count comes from the data, so each 12-byte entry is checked before it is read.
        if (at + 12 > n) return 1;
        if (u16(at) != 0x0112) continue;
        // SHORT, at least one value, held in the entry itself.
        if (u16(at + 2) != 3 || u32(at + 4) < 1) return 1;
        // A SHORT fills the first two bytes of the value field in either byte order, so big-endian
        // 00 06 00 00 reads as 6; reading four bytes would not.
        const unsigned v = u16(at + 8);
        return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
    return 1;
}

// Asks the kernel to back a large buffer with huge pages. It is a hint: its result is ignored, and
// on platforms without it the function does nothing.
void adviseHugePages(void* memory, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (memory == nullptr || bytes < 2 * kHugePage) return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
    // The start is rounded up and the end down, so that just the whole 2 MiB pages inside the
    // block are advised and neighbouring memory is left alone. A block of 6 MiB starting at 3 MiB
    // gives the range from 4 to 8 MiB.
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

namespace {

// Orientations 5 to 8 of a w x h picture of N-byte pixels into the h x w
// upright one, tile by tile: a row of the result is a column of the stored
// picture, and column by column over a whole photo every read would miss
// the cache.
template <std::size_t N>
void turnPixels(const std::uint8_t* from, std::uint8_t* to, std::size_t w, std::size_t h, int orientation) {
    constexpr std::size_t kTile = 64;
    // Upright pixel (x, y) of the h x w result comes from the stored pixel
    // (sx, sy): 5 transposed (sx = y, sy = x), 6 turned a quarter clockwise
    // to stand upright (y, h - 1 - x), 7 transversed (w - 1 - y, h - 1 - x),
    // 8 a quarter anticlockwise (w - 1 - y, x).
    const bool columnIsY = orientation == 5 || orientation == 6;
    const bool rowIsX = orientation == 5 || orientation == 8;
    // Going right in the result moves one stored row down or, for 6 and 7, one up, so the step
    // must be signed.
    const std::ptrdiff_t rowStep = static_cast<std::ptrdiff_t>(w * N) * (rowIsX ? 1 : -1);
    for (std::size_t y0 = 0; y0 < w; y0 += kTile) {
        const std::size_t y1 = std::min(w, y0 + kTile);
        for (std::size_t x0 = 0; x0 < h; x0 += kTile) {
            const std::size_t x1 = std::min(h, x0 + kTile);
            // Stored row for the tile's first column. In orientation 6 with w = 3 and h = 2,
            // result pixel (0, 0) comes from stored (0, 1) and (1, 0) from (0, 0): the left column
            // read upwards becomes the top row.
            const std::size_t sy0 = rowIsX ? x0 : h - 1 - x0;
            for (std::size_t y = y0; y < y1; ++y) {
                const std::size_t sx = columnIsY ? y : w - 1 - y;
                const std::uint8_t* src = from + (sy0 * w + sx) * N;
                std::uint8_t* dst = to + (y * h + x0) * N;
                for (std::size_t x = x0; x < x1; ++x, src += rowStep, dst += N) std::memcpy(dst, src, N);
            }
        }
    }
}

}  // namespace

// Turns the buffer upright and updates width and height to match. Orientations 2 to 4 work in
// place, while 5 to 8 need a second buffer of the same size; 1 and unknown values change nothing.
void orientPixels(std::vector<std::uint8_t>& pixels, int& width, int& height, int orientation, int bytesPerPixel) {
    if (orientation < 2 || orientation > 8) return;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const std::size_t n = static_cast<std::size_t>(bytesPerPixel);
    auto swapPixels = [&](std::size_t a, std::size_t b) {
        for (std::size_t c = 0; c < n; ++c) std::swap(pixels[a * n + c], pixels[b * n + c]);
    };
    // Orientation 3 runs both this step and the next, which together make a half turn. Stopping at
    // w / 2 keeps pairs from being swapped back and leaves an odd middle column where it is.
    if (orientation == 2 || orientation == 3) {  // mirrored left-right (3: also upside down)
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t x = 0; x < w / 2; ++x) swapPixels(y * w + x, y * w + (w - 1 - x));
        }
    }
    if (orientation == 3 || orientation == 4) {  // upside down
        for (std::size_t y = 0; y < h / 2; ++y) {
            for (std::size_t x = 0; x < w; ++x) swapPixels(y * w + x, (h - 1 - y) * w + x);
        }
    }
    if (orientation <= 4) return;
    // 5 to 8: the stored rows become columns.
    std::vector<std::uint8_t> out;
    // The order matters: reserve gets the memory without writing it, the advice is given, and
    // resize then touches the pages. Advice given after resize would come when the pages are
    // already in place.
    out.reserve(pixels.size());
    adviseHugePages(out.data(), pixels.size());
    out.resize(pixels.size());
    // Any pixel size other than 1 takes the 4-byte path, so bytesPerPixel has to be 1 or 4 for
    // these orientations.
    if (n == 1) {
        turnPixels<1>(pixels.data(), out.data(), w, h, orientation);
    } else {
        turnPixels<4>(pixels.data(), out.data(), w, h, orientation);
    }
    pixels.swap(out);
    // The result is h pixels wide: a stored 4000 x 3000 picture is now 3000 x 4000, and the
    // caller's variables must say so.
    std::swap(width, height);
}

}  // namespace platform::codecs
